/*
 * Binds each of the three Network_Event record classes to its SQL table, one column per member,
 * giving each column's SQL type, nullability and default, and then collects the three mappings
 * into the named Network_Event schema. Each table's id column is its primary key. The event and
 * link columns are plain integers: no constraint in these definitions ties them to another table,
 * so nothing here checks that they point at an existing row.
 */
#include "io/Network_Event-odb.h"

#include "io/orm/schema_catalog.h"

namespace velmora::io
{
VELMORA_ORM_MAP(Event_Instance, "Event_Instance")
{
    t.column("id", &Event_Instance::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("event", &Event_Instance::event, "TEXT NOT NULL DEFAULT ''");
    // The two location columns are the only ones in these tables that accept NULL.
    t.column("location_x", &Event_Instance::location_x, "REAL NULL DEFAULT 0");
    t.column("location_y", &Event_Instance::location_y, "REAL NULL DEFAULT 0");
    t.column("reporter", &Event_Instance::reporter, "TEXT NOT NULL DEFAULT ''");
    t.column("confidence_level", &Event_Instance::confidence_level, "TEXT NOT NULL DEFAULT ''");
    t.column("time_detected", &Event_Instance::time_detected, "INTEGER NOT NULL DEFAULT 0");
    t.column("expected_duration", &Event_Instance::expected_duration, "INTEGER NOT NULL DEFAULT 0");
    // expired is the only column here declared NOT NULL without a DEFAULT, so every insert has to
    // supply it; the bool member is stored in an INTEGER column.
    t.column("expired", &Event_Instance::expired, "INTEGER NOT NULL");
    t.column("start_time", &Event_Instance::start_time, "INTEGER NOT NULL DEFAULT 0");
    t.column("end_time", &Event_Instance::end_time, "INTEGER NOT NULL DEFAULT 0");
    t.column("note", &Event_Instance::note, "TEXT NOT NULL DEFAULT ''");
}

VELMORA_ORM_MAP(Event_Variable, "Event_Variable")
{
    t.column("id", &Event_Variable::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("event", &Event_Variable::event, "INTEGER NOT NULL DEFAULT 0");
    t.column("key", &Event_Variable::key, "TEXT NOT NULL DEFAULT ''");
    t.column("value", &Event_Variable::value, "TEXT NOT NULL DEFAULT ''");
}

VELMORA_ORM_MAP(Affected_Link, "Affected_Link")
{
    t.column("id", &Affected_Link::id, "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT");
    t.column("link", &Affected_Link::link, "INTEGER NOT NULL DEFAULT 0");
    t.column("event", &Affected_Link::event, "INTEGER NOT NULL DEFAULT 0");
}

namespace
{
// The Network_Event schema, tables in creation order; it is never created or migrated at start, only on
// request through the catalog.
const orm::record_schema network_event_schema("Network_Event", 2,
                                              {
                                                  &orm::mapping_of<Event_Instance>,
                                                  &orm::mapping_of<Event_Variable>,
                                                  &orm::mapping_of<Affected_Link>,
                                              });
} // namespace
} // namespace velmora::io
