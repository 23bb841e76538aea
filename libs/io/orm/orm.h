#pragma once
// velmora::orm — the record-mapping layer over SQLite.
//
// A record class is a plain class, one member per column in column order. It is declared once, and the CREATE
// TABLE text, the statement texts, binding and loading all derive from that one declaration:
//
//   struct Node { int node = 0; double x = 0; std::shared_ptr<Zone> zone; };    // record header, namespace
//   VELMORA_ORM_RECORD(Node);                                                   //   velmora::io
//   VELMORA_ORM_MAP(Node, "Node") {                                             // mapping unit (*-odb.cpp)
//       t.column("node", &Node::node, "INTEGER NOT NULL PRIMARY KEY");          // "PRIMARY KEY": the key
//       t.column("x", &Node::x, "REAL NULL DEFAULT 0");                         // text as the DDL has it
//       t.column("zone", &Node::zone, "INTEGER NULL"); t.index("node"); }       // pointer: fk "zone_fk"
//
// - Column declarations are copied verbatim into the CREATE TABLE text; "PRIMARY KEY" marks the key,
//   "PRIMARY KEY AUTOINCREMENT" a key the database assigns and persist writes back, "NOT NULL" on a pointer
//   column makes an empty pointer a null_pointer error. A class without a "PRIMARY KEY" column has no key.
// - Member types: bool and integers (INTEGER; unsigned zero-extended, narrow members keep the low bits),
//   float and double (REAL; NaN <-> NULL, float rounded to nearest), std::string (TEXT; NULL reads ""),
//   nullable<T> (NULL <-> null state), std::shared_ptr<Y> (object pointer stored as Y's key; Y needs its own
//   declaration, and the constraint "<column>_fk" is DEFERRABLE INITIALLY DEFERRED).
// - t.base<B>() first maps base class B's columns; t.index("c") adds "<table>_c_i".
// - t.container("m", &R::m, "INTEGER NOT NULL DEFAULT 0") stores a vector of values or pointers in the table
//   "<table>_m" (columns object_id, index, value); t.container("m", &R::m) a vector of a composite value
//   type (VELMORA_ORM_COMPOSITE and VELMORA_ORM_MAP_COMPOSITE; columns "value_<member>").
// - t.inverse("m", &R::m, &Y::pointer) maps a vector of weak pointers mirroring Y's pointer to R.
// - A schema is an orm::record_schema listing mapping_of<...> in creation order (see schema_catalog.h).
//
// Keys, pointers and containers in more detail:
// - A writer-supplied text key: t.column("key", &K::key, "TEXT NOT NULL PRIMARY KEY"); find<K>(std::string),
//   erase<K>(std::string); a pointer to K is stored as the key text (a "TEXT NULL" column, say).
// - A container of object pointers: t.container("keys", &A::keys, "TEXT NULL") over
//   std::vector<std::shared_ptr<K>>; an empty element is stored as NULL and loads as an empty pointer (a
//   "NOT NULL" value declaration makes it a null_pointer error instead). The value column gets the constraint
//   "value_fk", DEFERRABLE INITIALLY DEFERRED: the target rows may come later in the transaction.
// - A container row that the database refuses (any constraint: the owner row missing, say) raises
//   object_already_persistent, as a refused record row does.
// - An inverse container (t.inverse) is never written. Its load loads every pointing record by key and keeps
//   weak pointers, so it needs an orm::session (session_required without one, once it has an element).
//   Inside the session a load that comes back to a record already being loaded (A -> its component -> the
//   component's actions -> A) answers that record, and every record reached is complete before the
//   outermost find, load or query row returns.
// - Container rows go with their owner: erase<T>(key) deletes them first; erase_query<T>() and rows deleted
//   by other writers leave them to the container table's ON DELETE CASCADE key (foreign keys are on).
//
// Use: orm::transaction t(*db); for (auto& z : db->query<Zone>()) ...; db->persist(rec); t.commit();
#include "io/orm/database.h"
#include "io/orm/exceptions.h"
#include "io/orm/nullable.h"
#include "io/orm/query.h"
#include "io/orm/record.h"
#include "io/orm/schema_catalog.h"
#include "io/orm/session.h"
#include "io/orm/transaction.h"
