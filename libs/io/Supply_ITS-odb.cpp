/*
 * Binds each Supply_ITS record class to its table: for every member, the column name it is stored
 * under and the SQL definition that column gets when the table is created. Container members get
 * tables of their own, and one member is an inverse that is filled from another table. The
 * mappings are then gathered into the schema object at the end, whose order decides the order in
 * which tables are created.
 */
#include "io/Supply_ITS-odb.h"

#include "io/orm/schema_catalog.h"

namespace velmora::io
{
VELMORA_ORM_MAP(LinkList, "LinkList")
{
    // No AUTOINCREMENT is omitted here, so SQLite never reuses the id of a deleted list.
    t.column("id", &LinkList::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    // The links live in a separate container table, one row per element; the SQL text types each
    // element, so a link id can never be NULL.
    t.container("links", &LinkList::links, "INTEGER NOT NULL");
}

VELMORA_ORM_MAP(Component, "Component")
{
    // Unlike the other integer keys here, this one has no AUTOINCREMENT, so SQLite may hand out
    // again the id of a deleted row.
    t.column("id", &Component::id, "INTEGER NOT NULL PRIMARY KEY");
    t.column("name", &Component::name, "TEXT NOT NULL DEFAULT ''");
    t.column("icon", &Component::icon, "TEXT NOT NULL DEFAULT ''");
    // This member has no column: the list is rebuilt from the Action rows whose component column
    // holds this component's id.
    t.inverse("actions", &Component::actions, &Action::component);
}

VELMORA_ORM_MAP(VMS, "VMS")
{
    t.column("id", &VMS::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &VMS::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &VMS::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("offset", &VMS::offset, "REAL NULL DEFAULT 0");
    t.column("setback", &VMS::setback, "REAL NULL DEFAULT 0");
    // The SQL default applies only to rows inserted without this column; a record built in C++
    // starts with the member at 0, not -1.
    t.column("initial_event", &VMS::initial_event, "INTEGER NOT NULL DEFAULT -1");
}

VELMORA_ORM_MAP(HAR, "HAR")
{
    t.column("id", &HAR::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &HAR::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &HAR::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("offset", &HAR::offset, "REAL NULL DEFAULT 0");
    t.column("setback", &HAR::setback, "REAL NULL DEFAULT 0");
    t.column("initial_event", &HAR::initial_event, "INTEGER NOT NULL DEFAULT -1");
}

VELMORA_ORM_MAP(VSS, "VSS")
{
    t.column("id", &VSS::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &VSS::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &VSS::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("offset", &VSS::offset, "REAL NULL DEFAULT 0");
    t.column("setback", &VSS::setback, "REAL NULL DEFAULT 0");
    // As with initial_event, the default of 35 applies only to rows inserted without the column;
    // the member starts at 0.
    t.column("initial_speed", &VSS::initial_speed, "INTEGER NOT NULL DEFAULT 35");
    // The default is stored as plain text in a string member; nothing here parses it.
    t.column("speed", &VSS::speed, "TEXT NOT NULL DEFAULT 'list(35,40,45,55,60)'");
}

VELMORA_ORM_MAP(Depot, "Depot")
{
    t.column("id", &Depot::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    // NOT NULL means an empty component pointer cannot be written; it raises null_pointer.
    t.column("component", &Depot::component, "INTEGER NOT NULL");
    t.column("link", &Depot::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("dir", &Depot::dir, "INTEGER NOT NULL DEFAULT 0");
    t.column("offset", &Depot::offset, "REAL NULL DEFAULT 0");
    t.column("setback", &Depot::setback, "REAL NULL DEFAULT 0");
    // NULL is allowed, so a depot may point to no link list.
    t.column("links", &Depot::links, "INTEGER NULL");
    t.column("fleet_size", &Depot::fleet_size, "INTEGER NOT NULL DEFAULT 99999");
    t.column("available", &Depot::available, "INTEGER NOT NULL DEFAULT 99999");
}

VELMORA_ORM_MAP(OpenShoulder, "OpenShoulder")
{
    t.column("id", &OpenShoulder::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("component", &OpenShoulder::component, "INTEGER NOT NULL");
    t.column("links", &OpenShoulder::links, "INTEGER NULL");
    // The bool is stored as an INTEGER column.
    t.column("open", &OpenShoulder::open, "INTEGER NOT NULL DEFAULT 0");
}

VELMORA_ORM_MAP(Action, "Action")
{
    t.column("id", &Action::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("component", &Action::component, "INTEGER NOT NULL");
    // TEXT matches Action_Key's text key; NULL lets an element be an empty pointer, which NOT NULL
    // would refuse.
    t.container("keys", &Action::keys, "TEXT NULL");
    t.column("name", &Action::name, "TEXT NOT NULL DEFAULT ''");
    t.column("note", &Action::note, "TEXT NOT NULL DEFAULT ''");
}

VELMORA_ORM_MAP(Action_Key, "Action_Key")
{
    // The key is text and is not assigned by the database, so it must be set before the record is
    // persisted.
    t.column("key", &Action_Key::key, "TEXT NOT NULL PRIMARY KEY");
    t.column("value_type", &Action_Key::value_type, "TEXT NOT NULL DEFAULT ''");
    t.column("value_constraint", &Action_Key::value_constraint, "TEXT NOT NULL DEFAULT ''");
    // There is no default, so every insert has to supply this value.
    t.column("required", &Action_Key::required, "INTEGER NOT NULL");
    t.column("note", &Action_Key::note, "TEXT NOT NULL DEFAULT ''");
}

namespace
{
// The Supply_ITS schema at version 2: 9 record tables and 2 container tables in creation order, each
// container table with its two indexes right after its owner; drops run in the exact reverse order. No run
// creates it: it serves callers that ask the catalog for it by name.
const orm::record_schema supply_its_schema("Supply_ITS", 2,
                                           {
                                               &orm::mapping_of<LinkList>,
                                               &orm::mapping_of<Component>,
                                               &orm::mapping_of<VMS>,
                                               &orm::mapping_of<HAR>,
                                               &orm::mapping_of<VSS>,
                                               &orm::mapping_of<Depot>,
                                               &orm::mapping_of<OpenShoulder>,
                                               &orm::mapping_of<Action>,
                                               &orm::mapping_of<Action_Key>,
                                           });
} // namespace
} // namespace velmora::io
