/*
 * Carries out the record operations (find, load, persist, update, erase, erase by query, query)
 * over SQLite, and builds each mapping's statement texts on first use. Each operation first checks
 * that the thread's transaction is on this database, takes a kept statement from the database, and
 * binds member values through the mapping's column objects. Reading a row fills a new object and
 * collects pending pointer loads; complete() then resolves them and loads containers, but only
 * after the row's statement is reset. The thread's session, when there is one, is shared by every
 * load: a record enters it before its pointers load and leaves it again if loading fails.
 */
#include "io/orm/record.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <sqlite3.h>

#include "core/Runtime_Error.h"
#include "io/orm/database.h"
#include "io/orm/session.h"
#include "io/orm/transaction.h"

namespace velmora::orm
{
namespace
{
// Names are double-quoted as SQL identifiers, so that a keyword such as index can serve as a
// column name.
std::string quote(const std::string& name)
{
    return "\"" + name + "\"";
}

// Puts the separator only between items: {"a", "b", "c"} with ", " gives "a, b, c"; an empty list
// gives "".
std::string join(const std::vector<std::string>& items, const char* separator)
{
    std::string s;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i)
            s += separator;
        s += items[i];
    }
    return s;
}

// Builds a named table constraint: column "zone", table "Zone", key "zone" and "DEFERRABLE
// INITIALLY DEFERRED" give CONSTRAINT "zone_fk" FOREIGN KEY ("zone") REFERENCES "Zone" ("zone")
// DEFERRABLE INITIALLY DEFERRED.
std::string foreign_key(const std::string& column, const std::string& table, const std::string& key,
                        const char* action)
{
    return "  CONSTRAINT " + quote(column + "_fk") + "\n    FOREIGN KEY (" + quote(column) +
           ")\n    REFERENCES " + quote(table) + " (" + quote(key) + ")\n    " + action;
}

// The caller chooses the index name; only the table and the column are quoted here.
std::string create_index(const std::string& name, const std::string& table, const std::string& column)
{
    return "CREATE INDEX " + quote(name) + "\n  ON " + quote(table) + " (" + quote(column) + ")";
}

// A pointer is stored as its target's key, so a target class without a key cannot be referenced;
// callers pass only columns whose target() is set.
const column& target_key(const column& pointer)
{
    const column* k = pointer.target()->key();
    if (!k)
        throw std::logic_error("orm: pointer column " + pointer.name() + " targets a class without key");
    return *k;
}

// Every record operation needs the thread's transaction, on the database it works on.
void require_transaction(database& db)
{
    // Compares database addresses, so an open transaction on another database does not count.
    if (!transaction::has_current() || &transaction::current().db() != &db)
        throw not_in_transaction();
}

// Resets a kept statement after use, so that it can be stepped again and binds nothing stale.
struct statement_use
{
    // The destructor runs on every way out of the scope, early return and exception included, so a
    // kept statement never stays mid-step or keeps bindings.
    explicit statement_use(sqlite3_stmt* s) : stmt(s) {}
    ~statement_use()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    sqlite3_stmt* stmt;
};

// A statement prepared for one call (queries, erase by query).
struct statement_owner
{
    // The length includes the terminating NUL; any prepare failure goes to db.raise.
    statement_owner(database& db, const std::string& text)
    {
        int rc = sqlite3_prepare_v2(db.connection(), text.c_str(), static_cast<int>(text.size() + 1), &stmt,
                                    nullptr);
        if (rc != SQLITE_OK)
            db.raise(rc);
    }
    // The statement lives exactly as long as its owner; a query result keeps it open for the whole
    // iteration.
    ~statement_owner() { sqlite3_finalize(stmt); }
    statement_owner(const statement_owner&) = delete;
    statement_owner& operator=(const statement_owner&) = delete;
    sqlite3_stmt* stmt = nullptr;
};

// Parameters go to positions 1, 2, … in list order; combine() appends the right side's parameters
// after the left's, which matches the left-to-right order of the "?" marks in the combined text.
void bind_parameters(sqlite3_stmt* s, const query_base& q)
{
    int i = 1;
    for (const value& v : q.parameters())
    {
        // Query values may be temporaries: let SQLite copy texts.
        if (const auto* text = std::get_if<std::string>(&v))
            sqlite3_bind_text(s, i++, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else
            detail::bind_value(s, i++, v);
    }
}

// A key as a message shows it.
std::string text_of(const value& v)
{
    // The variant index decides the form: 0 is NULL, 1 an integer, 2 a real, and anything else
    // text in single quotes, so key 7 shows as 7 and key A as 'A'.
    switch (v.index())
    {
    case 0:
        return "NULL";
    case 1:
        return std::to_string(std::get<long long>(v));
    case 2:
    {
        std::ostringstream text;
        text << std::get<double>(v);
        return text.str();
    }
    default:
        return "'" + std::get<std::string>(v) + "'";
    }
}

// Runs the reading of columns of one row of `table`; a value out of its member's range is raised again
// naming the table and the row (row() describes it, on failure only) and, when given, the column.
template <class Read, class Row>
void in_row(const std::string& table, const Row& row, Read&& read, const std::string& column = {})
{
    // An error that already names a table comes from a deeper row and is rethrown unchanged, so
    // the message names the innermost row; row() is called only on this failure path.
    try
    {
        read();
    }
    catch (const value_out_of_range& e)
    {
        if (!e.table().empty())
            throw;
        throw e.in_row(table, row(), column);
    }
}

// The row of m that statement s stands on, by its key as stored (column `at` of s); empty without key.
std::string row_by_key(const mapping& m, sqlite3_stmt* s, int at)
{
    // With key column "node" holding 7 this gives "node 7".
    return m.key() ? m.key()->name() + " " + text_of(detail::column_value(s, at)) : std::string();
}

// Result column i is mapping column i, because every select text lists the columns in mapping
// order. Pointer columns do not load their target here; they add an entry to pending.
void read_row(const mapping& m, sqlite3_stmt* s, void* object, detail::pending_loads& pending)
{
    in_row(
        m.table(), [&] { return row_by_key(m, s, m.key_index()); },
        [&]
        {
            const auto& columns = m.columns();
            for (std::size_t i = 0; i < columns.size(); ++i)
                columns[i]->load(s, static_cast<int>(i), object, pending);
        });
}

// The key of the row of m that statement s stands on (column `at`), read as the key member would hold it.
value read_key(const mapping& m, sqlite3_stmt* s, int at)
{
    // Reads the key through the key column, so that the session lookup uses the key in the same
    // form that find and the stored member use.
    value key;
    in_row(
        m.table(), [&] { return row_by_key(m, s, at); }, [&] { key = m.key()->read(s, at); });
    return key;
}

// Loads the target of a pointer of a row of `table` (row() describes the row, on failure only); a key that
// names no target row is a dangling_reference that says so. A reference missing further down has already been
// described.
template <class Row>
void resolve_pointer(database& db, const detail::pending_load& p, void* object, const std::string& table,
                     const Row& row)
{
    // The column's resolve loads the target by key. A target row that is missing
    // (object_not_persistent) becomes a dangling_reference naming this table, row, column, key and
    // target table.
    try
    {
        p.col->resolve(object, db, p.key);
    }
    catch (const dangling_reference&)
    {
        throw;
    }
    catch (const object_not_persistent&)
    {
        throw dangling_reference(table, row(), p.col->name(), text_of(p.key), p.col->target()->table());
    }
}

// Loads the targets of the row's pointers, then the containers; runs after the row's statement is released.
void complete(database& db, const mapping& m, void* object, detail::pending_loads& pending)
{
    // Each pending entry carries the object its member lives in. This must run after the row's
    // statement is reset: resolving can run find_object on the same mapping, which takes the same
    // kept statement.
    for (const auto& p : pending)
        resolve_pointer(
            db, p, p.object, m.table(),
            [&] { return m.key() ? m.key()->name() + " " + text_of(m.key()->get(object)) : std::string(); });
    if (!m.containers().empty())
    {
        // Containers are keyed by the owner's key as the object now holds it; texts() refuses
        // containers on a class without key.
        const value key = m.key()->get(object);
        for (const auto& c : m.containers())
            c->load(db, m, object, key);
    }
}

// Returns SQLITE_ROW or SQLITE_DONE; any other result code goes to db.raise.
int step(database& db, sqlite3_stmt* s)
{
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        db.raise(rc);
    return rc;
}

// Runs an insert: a refused primary or unique key is already_persistent, any other failure a database error.
// A container row has no key of its own: any constraint that refuses it (above all its owner's foreign key,
// when the owner row is missing) is already_persistent.
void step_insert(database& db, sqlite3_stmt* s, bool element = false)
{
    // The extended code tells which constraint refused the row. (rc & 0xff) is the primary result
    // code, so any constraint failure on a container row, NOT NULL included, becomes
    // object_already_persistent, whereas on a record row it goes to db.raise.
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE)
        return;
    int extended = sqlite3_extended_errcode(db.connection());
    if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE ||
        extended == SQLITE_CONSTRAINT_ROWID || (element && (rc & 0xff) == SQLITE_CONSTRAINT))
        throw object_already_persistent();
    db.raise(rc);
}

// Owns its own prepared statement rather than a kept one, because rows are stepped lazily while
// the caller iterates and other operations may run in between.
class query_result final : public detail::result_impl
{
public:
    query_result(database& db, const mapping& m, const std::string& text, const query_base& q)
        : _db(db), _m(m), _statement(db, text)
    {
        bind_parameters(_statement.stmt, q);
    }

    bool next() override
    {
        // A stop signal ends a start-up that reads many rows as it goes.
        velmora::stop_point();
        // Drops the previous row's record so that current() loads the new row.
        _current.reset();
        return step(_db, _statement.stmt) == SQLITE_ROW;
    }

    std::shared_ptr<void> current() override
    {
        if (_current)
            return _current;
        sqlite3_stmt* s = _statement.stmt;
        value key;
        // The session is keyed by record key, so a class without a key bypasses it.
        session* cache = _m.key() ? session::current() : nullptr;
        if (cache)
        {
            key = read_key(_m, s, _m.key_index());
            // A record already in the session is answered as it is; this row's values do not
            // overwrite it.
            if (auto hit = cache->find(_db, _m, key))
                return _current = hit;
        }
        auto object = _m.create();
        if (!object)
            throw std::logic_error("orm: " + _m.table() + " has no default constructor");
        // Entered before the row is read so that a cycle back to it finds this record; on failure
        // it is removed again so that no half-loaded record stays in the session.
        if (cache)
            cache->insert(_db, _m, key, object);
        try
        {
            detail::pending_loads pending;
            read_row(_m, s, object.get(), pending);
            complete(_db, _m, object.get(), pending);
        }
        catch (...)
        {
            if (cache)
                cache->erase(_db, _m, key);
            throw;
        }
        return _current = object;
    }

private:
    database& _db;
    const mapping& _m;
    statement_owner _statement;
    std::shared_ptr<void> _current;
};
} // namespace

// ---- raw statement access ----

namespace detail
{
void bind_null(sqlite3_stmt* s, int i)
{
    sqlite3_bind_null(s, i);
}
void bind_integer(sqlite3_stmt* s, int i, long long v)
{
    sqlite3_bind_int64(s, i, v);
}
void bind_real(sqlite3_stmt* s, int i, double v)
{
    sqlite3_bind_double(s, i, v);
}
void bind_text(sqlite3_stmt* s, int i, const std::string& v)
{
    // SQLITE_STATIC: the string must stay alive and unchanged until the statement is reset or its
    // bindings are cleared, which statement_use does.
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}
// Text is copied (SQLITE_TRANSIENT) because keys and query values may be temporaries.
void bind_value(sqlite3_stmt* s, int i, const value& v)
{
    switch (v.index())
    {
    case 0:
        sqlite3_bind_null(s, i);
        break;
    case 1:
        sqlite3_bind_int64(s, i, std::get<long long>(v));
        break;
    case 2:
        sqlite3_bind_double(s, i, std::get<double>(v));
        break;
    default:
    {
        const auto& text = std::get<std::string>(v);
        sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    }
}
bool column_is_null(sqlite3_stmt* s, int i)
{
    return sqlite3_column_type(s, i) == SQLITE_NULL;
}
long long column_integer(sqlite3_stmt* s, int i)
{
    return sqlite3_column_int64(s, i);
}
double column_real(sqlite3_stmt* s, int i)
{
    return sqlite3_column_double(s, i);
}
// The length comes from sqlite3_column_bytes, so embedded NUL characters are kept; a NULL column
// gives a null pointer and an empty string.
void column_text(sqlite3_stmt* s, int i, std::string& out)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    if (text)
        out.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    else
        out.clear();
}
// NULL counts as whole. A real is whole when finite with no fraction: 3.0 is whole, 3.5 and
// infinity are not; blobs are not whole.
bool column_is_whole(sqlite3_stmt* s, int i)
{
    switch (sqlite3_column_type(s, i))
    {
    case SQLITE_NULL:
    case SQLITE_INTEGER:
        return true;
    case SQLITE_FLOAT:
    {
        const double x = sqlite3_column_double(s, i);
        return std::isfinite(x) && std::trunc(x) == x;
    }
    case SQLITE_TEXT:
    {
        // Tables imported from text files hold their numbers as text: " 12 ", "-3" and "12.0" are whole; "12a",
        // "1.5", "0x1A", "1e3" and "" are not.
        const auto* c = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        const auto blank = [](char x) { return x == ' ' || x == '\t'; };
        const auto digit = [](char x) { return x >= '0' && x <= '9'; };
        while (blank(*c)) ++c;
        if (*c == '+' || *c == '-') ++c;
        if (!digit(*c)) return false;
        while (digit(*c)) ++c;
        // Only zeros may follow the point: "12.00" is whole, "12.05" is not.
        if (*c == '.')
            for (++c; *c == '0'; ++c)
            {
            }
        while (blank(*c)) ++c;
        return *c == '\0';
    }
    default:
        return false;
    }
}
// NULL reads as NaN, which matches the NaN-to-NULL mapping of real members. Text must look like a
// decimal number, such as " -1.5e3 " or ".5", and is then converted by SQLite; ".", "1e" and blobs
// raise value_out_of_range.
double column_number(sqlite3_stmt* s, int i, const std::string& column)
{
    switch (sqlite3_column_type(s, i))
    {
    case SQLITE_NULL:
        return std::numeric_limits<double>::quiet_NaN();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, i);
    case SQLITE_TEXT:
    {
        // Sign, digits with at most one point, an optional exponent; blanks around.
        const auto* c = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        const auto blank = [](char x) { return x == ' ' || x == '\t'; };
        const auto digit = [](char x) { return x >= '0' && x <= '9'; };
        const auto digits = [&] {
            const char* from = c;
            while (digit(*c)) ++c;
            return c - from;
        };
        while (blank(*c)) ++c;
        if (*c == '+' || *c == '-') ++c;
        auto mantissa = digits();
        if (*c == '.')
        {
            ++c;
            mantissa += digits();
        }
        // Digits on either side of the point count, so ".5" and "5." are numbers and "." is not.
        bool number = mantissa > 0;
        if (number && (*c == 'e' || *c == 'E'))
        {
            ++c;
            if (*c == '+' || *c == '-') ++c;
            number = digits() > 0;
        }
        while (blank(*c)) ++c;
        if (number && *c == '\0') return sqlite3_column_double(s, i);
        break;
    }
    default:
        break;
    }
    throw value_out_of_range(column, text_of(column_value(s, i)), "not a number");
}
// The reason depends on whether the stored value is whole: for a caller's range 0..255, the value
// 300 gives "outside 0..255" and 2.5 gives "not a whole number".
[[noreturn]] void raise_out_of_range(sqlite3_stmt* s, int i, const std::string& column, long long low,
                                     unsigned long long high)
{
    throw value_out_of_range(column, text_of(column_value(s, i)),
                             column_is_whole(s, i) ? "outside " + std::to_string(low) + ".." + std::to_string(high)
                                                   : std::string("not a whole number"));
}
// Anything that is not NULL, an integer or a real, blobs included, is read as text.
value column_value(sqlite3_stmt* s, int i)
{
    switch (sqlite3_column_type(s, i))
    {
    case SQLITE_NULL:
        return value();
    case SQLITE_INTEGER:
        return value(sqlite3_column_int64(s, i));
    case SQLITE_FLOAT:
        return value(sqlite3_column_double(s, i));
    default:
    {
        std::string text;
        column_text(s, i, text);
        return value(std::move(text));
    }
    }
}

// ---- operations ----

std::shared_ptr<void> find_object(database& db, const mapping& m, const value& key)
{
    // A session hit returns before any SQL runs.
    require_transaction(db);
    if (!m.key())
        throw std::logic_error("orm: find on " + m.table() + ", a class without key");
    session* cache = session::current();
    if (cache)
        if (auto hit = cache->find(db, m, key))
            return hit;

    sqlite3_stmt* s = db.statement(m.find_statement());
    std::shared_ptr<void> object;
    pending_loads pending;
    {
        statement_use use(s);
        bind_value(s, 1, key);
        // A missing row gives nullptr; statement_use resets the statement on this return too.
        if (step(db, s) != SQLITE_ROW)
            return nullptr;
        // The object is created only once a row exists.
        object = m.create();
        if (!object)
            throw std::logic_error("orm: " + m.table() + " has no default constructor");
        // Entered before its pointers load, so that a cycle back to it finds this record.
        if (cache)
            cache->insert(db, m, key, object);
        read_row(m, s, object.get(), pending);
    }
    // Runs after the scope above has reset the kept find statement, because loading pointers and
    // containers may find records of this same mapping.
    try
    {
        complete(db, m, object.get(), pending);
    }
    catch (...)
    {
        if (cache)
            cache->erase(db, m, key);
        throw;
    }
    return object;
}

// Turns a missing row into object_not_persistent, for callers that need a record.
std::shared_ptr<void> load_object(database& db, const mapping& m, const value& key)
{
    auto object = find_object(db, m, key);
    if (!object)
        throw object_not_persistent();
    return object;
}

// Fills the caller's object in place; the session is neither consulted nor updated here.
bool find_into(database& db, const mapping& m, const value& key, void* object)
{
    require_transaction(db);
    if (!m.key())
        throw std::logic_error("orm: find on " + m.table() + ", a class without key");
    sqlite3_stmt* s = db.statement(m.find_statement());
    pending_loads pending;
    {
        statement_use use(s);
        bind_value(s, 1, key);
        if (step(db, s) != SQLITE_ROW)
            return false;
        read_row(m, s, object, pending);
    }
    complete(db, m, object, pending);
    return true;
}

// write_back false stands for a const record, which cannot receive a key assigned by the database,
// so that case is refused before any SQL runs.
void persist(database& db, const mapping& m, void* object, bool write_back)
{
    require_transaction(db);
    const column* key = m.key();
    const bool assigned = key && key->is_auto();
    if (assigned && !write_back)
        throw std::logic_error("orm: persist of a const " + m.table() +
                               " record cannot take its assigned key");
    sqlite3_stmt* s = db.statement(m.persist_statement());
    {
        statement_use use(s);
        const auto& columns = m.columns();
        for (std::size_t i = 0; i < columns.size(); ++i)
        {
            // The database assigns the key when it is bound as NULL.
            if (assigned && columns[i] == key)
                bind_null(s, static_cast<int>(i + 1));
            else
                columns[i]->bind(s, static_cast<int>(i + 1), object);
        }
        step_insert(db, s);
    }
    // The assigned key is read back only after the insert succeeds, and before the containers are
    // written, since their rows are keyed by it.
    if (assigned)
        key->set_key(object, sqlite3_last_insert_rowid(db.connection()));
    if (!m.containers().empty())
    {
        const value k = key->get(object);
        for (const auto& c : m.containers())
            c->persist(db, m, object, k);
    }
}

void update(database& db, const mapping& m, const void* object)
{
    require_transaction(db);
    const column* key = m.key();
    if (!key)
        throw std::logic_error("orm: update on " + m.table() + ", a class without key");
    // The key binds last, to the "?" of the WHERE clause that follows the SET list of non-key
    // columns.
    const value k = key->get(object);
    // A class whose only column is its key has nothing to update but its containers.
    if (!m.update_statement().empty())
    {
        sqlite3_stmt* s = db.statement(m.update_statement());
        statement_use use(s);
        int i = 1;
        for (const column* c : m.columns())
            if (c != key)
                c->bind(s, i++, object);
        bind_value(s, i, k);
        step(db, s);
        // No changed row means no row has this key.
        if (sqlite3_changes(db.connection()) == 0)
            throw object_not_persistent();
    }
    // Containers are replaced whole: old element rows are deleted and the current vector inserted
    // again.
    for (const auto& c : m.containers())
    {
        c->erase(db, m, k);
        c->persist(db, m, object, k);
    }
}

void erase(database& db, const mapping& m, const value& key)
{
    require_transaction(db);
    if (!m.key())
        throw std::logic_error("orm: erase on " + m.table() + ", a class without key");
    // Element rows go first, before their owner row disappears.
    for (const auto& c : m.containers())
        c->erase(db, m, key);
    sqlite3_stmt* s = db.statement(m.erase_statement());
    {
        statement_use use(s);
        bind_value(s, 1, key);
        step(db, s);
        // Exactly one row must go; a missing key raises object_not_persistent.
        if (sqlite3_changes(db.connection()) != 1)
            throw object_not_persistent();
    }
    // Removed from the session only after the delete succeeds, so a later find in the session does
    // not answer the erased record.
    if (session* cache = session::current())
        cache->erase(db, m, key);
}

// Prepares a statement for this call only, since the text varies with the query; returns the
// number of deleted rows.
unsigned long long erase_query(database& db, const mapping& m, const query_base& q)
{
    require_transaction(db);
    std::string text = m.erase_query_statement();
    if (!q.empty())
        text += " " + q.clause();
    statement_owner statement(db, text);
    bind_parameters(statement.stmt, q);
    step(db, statement.stmt);
    return static_cast<unsigned long long>(sqlite3_changes64(db.connection()));
}

// The result keeps references to db and m, so both must outlive the iteration.
std::unique_ptr<result_impl> query(database& db, const mapping& m, const query_base& q)
{
    require_transaction(db);
    std::string text = m.query_statement();
    if (!q.empty())
        text += (m.joined_query() ? "\n" : " ") + q.clause();
    return std::make_unique<query_result>(db, m, text, q);
}

// Enters a record created outside a load under its key; nothing happens without a session or a
// key.
void session_enter(database& db, const mapping& m, const std::shared_ptr<void>& object)
{
    session* cache = session::current();
    if (cache && m.key())
        cache->insert(db, m, m.key()->get(object.get()), object);
}
} // namespace detail

// ---- declarations ----

column::column(const char* name, const char* declaration, std::ptrdiff_t offset)
    : column(std::string(name), std::string(declaration), offset)
{
}

// The flags come from substring search: "INTEGER NOT NULL PRIMARY KEY" sets key and not-null but
// not auto; "INTEGER PRIMARY KEY AUTOINCREMENT" sets key and auto.
column::column(std::string name, std::string declaration, std::ptrdiff_t offset)
    : _name(std::move(name)), _declaration(std::move(declaration)),
      _key(_declaration.find("PRIMARY KEY") != std::string::npos),
      _auto(_declaration.find("AUTOINCREMENT") != std::string::npos),
      _not_null(_declaration.find("NOT NULL") != std::string::npos), _offset(offset)
{
}

// Columns without a target have nothing to load after the row.
void column::resolve(void*, database&, const value&) const {}

void mapping::add_column(const char* name, const char* declaration, std::ptrdiff_t offset,
                         column_factory make)
{
    adopt(make(name, declaration, offset));
}

// Ownership stays in _owned while _columns keeps declaration order. The key's position is recorded
// for reading the key straight from a result row, and a second key column is refused.
void mapping::adopt(std::unique_ptr<column> owned)
{
    const column* c = owned.get();
    _owned.push_back(std::move(owned));
    if (c->is_key())
    {
        if (_key)
            throw std::logic_error("orm: " + _table + " declares two keys");
        _key = c;
        _key_index = static_cast<int>(_columns.size());
    }
    _columns.push_back(c);
}

void mapping::add_index(std::string name, std::string column_name)
{
    _indexes.emplace_back(std::move(name), std::move(column_name));
}

// True only for a class with key and at least one pointer column.
bool mapping::joined_query() const
{
    if (!_key)
        return false;
    for (const column* c : _columns)
        if (c->target())
            return true;
    return false;
}

// Linear search by member offset; gives the first match, or nullptr when no column has it.
const column* mapping::column_at(std::ptrdiff_t offset) const
{
    for (const column* c : _columns)
        if (c->offset() == offset)
            return c;
    return nullptr;
}

// Built once under std::call_once, so every column, index and container must be declared before
// the first use of any statement text; later additions never appear.
const mapping::statement_texts& mapping::texts() const
{
    std::call_once(
        _once,
        [this]
        {
            const std::string table = quote(_table);
            std::vector<std::string> names, qualified, marks, sets, items, foreign_keys;
            for (const column* c : _columns)
            {
                names.push_back(quote(c->name()));
                qualified.push_back(table + "." + quote(c->name()));
                marks.push_back("?");
                // The key is not set; it only selects the row in the WHERE clause.
                if (c != _key)
                    sets.push_back(quote(c->name()) + "=?");
                items.push_back("  " + quote(c->name()) + " " + c->declaration());
                if (c->target())
                    foreign_keys.push_back(foreign_key(c->name(), c->target()->table(), target_key(*c).name(),
                                                       "DEFERRABLE INITIALLY DEFERRED"));
            }
            // Foreign key constraints follow every column definition, since CREATE TABLE takes
            // table constraints after the columns.
            items.insert(items.end(), foreign_keys.begin(), foreign_keys.end());

            statement_texts t;
            t.persist =
                "INSERT INTO " + table + " (" + join(names, ", ") + ") VALUES (" + join(marks, ", ") + ")";
            const std::string select = "SELECT " + join(qualified, ", ") + " FROM " + table;
            t.erase_query = "DELETE FROM " + table;
            if (_key)
            {
                const std::string key = quote(_key->name());
                t.find = select + " WHERE " + table + "." + key + "=?";
                if (!sets.empty())
                    t.update = "UPDATE " + table + " SET " + join(sets, ", ") + " WHERE " + key + "=?";
                t.erase = "DELETE FROM " + table + " WHERE " + key + "=?";
            }
            if (joined_query())
            {
                // The select list stays the owner's own columns, so positions still match
                // read_row.
                t.query = "SELECT\n" + join(qualified, ",\n") + "\nFROM " + table;
                for (const column* c : _columns)
                    if (c->target())
                    {
                        const std::string alias = quote(c->name());
                        // LEFT JOIN keeps rows whose pointer is NULL; each joined table takes its
                        // pointer column's name as alias.
                        t.query += "\nLEFT JOIN " + quote(c->target()->table()) + " AS " + alias + " ON " +
                                   alias + "." + quote(target_key(*c).name()) + "=" + table + "." + alias;
                    }
            }
            else
                t.query = select;

            t.create.push_back("CREATE TABLE " + table + " (\n" + join(items, ",\n") + ")");
            for (const auto& [name, column_name] : _indexes)
                t.create.push_back(create_index(name, _table, column_name));
            // Tables are listed in creation order: the record table first, then the container
            // tables.
            t.tables.push_back(_table);
            for (const auto& c : _containers)
            {
                // Element rows store the owner's key, so a container needs a class with key; the
                // error surfaces at the first use of the statement texts.
                if (!_key)
                    throw std::logic_error("orm: container " + c->member() + " needs a class with key");
                auto statements = c->create_statements(*this);
                t.create.insert(t.create.end(), statements.begin(), statements.end());
                if (!statements.empty())
                    t.tables.push_back(c->table(*this));
            }
            _texts = std::move(t);
        });
    return _texts;
}

// ---- containers ----

std::string ordered_container::table(const mapping& owner) const
{
    // Owner table "Zone" and member "nodes" give "Zone_nodes".
    return owner.table() + "_" + member();
}

std::vector<std::string> ordered_container::create_statements(const mapping& owner) const
{
    const std::string name = table(owner);
    const column& key = *owner.key();
    // The owner's key type, without its key clauses.
    const std::string key_type = key.declaration().substr(0, key.declaration().find(' '));
    std::vector<std::string> items{"  \"object_id\" " + key_type + " NOT NULL",
                                   "  \"index\" INTEGER NOT NULL"};
    for (const auto& [column_name, c] : _values)
        items.push_back("  " + quote(column_name) + " " + c->declaration());
    // ON DELETE CASCADE removes the element rows of an owner row that is deleted.
    items.push_back(foreign_key("object_id", owner.table(), key.name(), "ON DELETE CASCADE"));
    for (const auto& [column_name, c] : _values)
        if (c->target())
            items.push_back(foreign_key(column_name, c->target()->table(), target_key(*c).name(),
                                        "DEFERRABLE INITIALLY DEFERRED"));
    // The table comes first, then its two indexes, which need it.
    return {"CREATE TABLE " + quote(name) + " (\n" + join(items, ",\n") + ")",
            create_index(name + "_object_id_i", name, "object_id"),
            create_index(name + "_index_i", name, "index")};
}

const ordered_container::texts& ordered_container::statements(const mapping& owner) const
{
    std::call_once(_once,
                   [&]
                   {
                       const std::string name = quote(table(owner));
                       std::vector<std::string> names{"\"object_id\"", "\"index\""}, marks{"?", "?"},
                           selected{name + ".\"index\""};
                       for (const auto& [column_name, c] : _values)
                       {
                           names.push_back(quote(column_name));
                           marks.push_back("?");
                           selected.push_back(name + "." + quote(column_name));
                       }
                       // Value columns follow object_id and index, at parameter 3 onward; the
                       // select lists index first, so value column c is read at result column c +
                       // 1.
                       _texts.insert = "INSERT INTO " + name + " (" + join(names, ", ") + ") VALUES (" +
                                       join(marks, ", ") + ")";
                       _texts.select = "SELECT " + join(selected, ", ") + " FROM " + name + " WHERE " + name +
                                       ".\"object_id\"=? ORDER BY " + name + ".\"index\"";
                       _texts.erase = "DELETE FROM " + name + " WHERE \"object_id\"=?";
                   });
    return _texts;
}

std::string ordered_container::insert_statement(const mapping& owner) const
{
    return statements(owner).insert;
}
std::string ordered_container::select_statement(const mapping& owner) const
{
    return statements(owner).select;
}
std::string ordered_container::delete_statement(const mapping& owner) const
{
    return statements(owner).erase;
}

void ordered_container::persist(database& db, const mapping& owner, const void* object,
                                const value& key) const
{
    sqlite3_stmt* s = db.statement(statements(owner).insert);
    // One insert per element; the position i is stored as index and keeps the order.
    const std::size_t n = size(object);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Scoped per element so that the kept statement is reset before the next element binds.
        statement_use use(s);
        detail::bind_value(s, 1, key);
        detail::bind_integer(s, 2, static_cast<long long>(i));
        const void* e = element(object, i);
        int p = 3;
        for (const auto& entry : _values)
            entry.second->bind(s, p++, e);
        step_insert(db, s, true);
    }
}

void ordered_container::erase(database& db, const mapping& owner, const value& key) const
{
    sqlite3_stmt* s = db.statement(statements(owner).erase);
    statement_use use(s);
    detail::bind_value(s, 1, key);
    step(db, s);
}

// Clears the vector first, so a reload replaces the elements rather than adding to them.
void ordered_container::load(database& db, const mapping& owner, void* object, const value& key) const
{
    sqlite3_stmt* s = db.statement(statements(owner).select);
    // Elements may move while the vector grows: pointers are kept by element position and resolved once the
    // statement is released. Indexes only order the rows, so the vector counts from 0 whatever gaps they
    // have.
    std::vector<std::pair<std::size_t, detail::pending_load>> deferred;
    // Element `at` of the owner's vector, as a message names its row.
    const auto row_of = [&key](std::size_t at)
    { return [&key, at] { return "object_id " + text_of(key) + " (element " + std::to_string(at) + ")"; }; };
    clear(object);
    {
        statement_use use(s);
        detail::bind_value(s, 1, key);
        while (step(db, s) == SQLITE_ROW)
        {
            // append returns the position of the new element, which the messages and the deferred
            // pointers use.
            const std::size_t i = append(object);
            detail::pending_loads pending;
            // A composite's columns are named in the container table with a prefix.
            for (std::size_t c = 0; c < _values.size(); ++c)
                in_row(
                    table(owner), row_of(i),
                    [&] { _values[c].second->load(s, static_cast<int>(c + 1), element(object, i), pending); },
                    _values[c].first);
            for (auto& p : pending)
                deferred.emplace_back(i, std::move(p));
        }
    }
    // Resolving may find records through the same kept statements, so it waits until the select is
    // reset.
    for (const auto& [i, p] : deferred)
        resolve_pointer(db, p, element(object, i), table(owner), row_of(i));
}

// ---- inverse containers ----

const std::string& inverse_container::select_statement(const mapping&) const
{
    // Selects the keys of the target rows whose pointer column equals the owner's key; built once.
    std::call_once(_once,
                   [this]
                   {
                       const mapping& t = target();
                       const std::string table = quote(t.table());
                       _select = "SELECT " + table + "." + quote(t.key()->name()) + " FROM " + table +
                                 " WHERE " + table + "." + quote(pointer_column().name()) + "=?";
                   });
    return _select;
}

void inverse_container::load(database& db, const mapping& owner, void* object, const value& key) const
{
    const mapping& t = target();
    sqlite3_stmt* s = db.statement(select_statement(owner));
    // Keys are collected first and the select is reset before any record loads, since loading runs
    // further statements.
    std::vector<value> keys;
    {
        statement_use use(s);
        detail::bind_value(s, 1, key);
        while (step(db, s) == SQLITE_ROW)
            keys.push_back(read_key(t, s, 0));
    }
    clear(object);
    // With no pointing rows the vector ends empty and no session is needed.
    if (keys.empty())
        return;
    // The vector holds weak pointers only: without a session nothing would keep the records alive.
    if (!session::current())
        throw session_required();
    // Elements follow the order in which the select returned the rows; the select has no ORDER BY.
    for (const value& k : keys)
        append(object, detail::load_object(db, t, k));
}
} // namespace velmora::orm
