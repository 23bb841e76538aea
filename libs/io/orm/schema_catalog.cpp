/*
 * Keeps a process-wide table of schemas by name, each with one create function and migration
 * functions keyed by version, filled by registration objects during static initialisation.
 * create_schema and migrate look a schema up and call its functions pass by pass until one returns
 * false. migrate reads the stored version from "schema_version" and runs every registered step
 * above it, up to the target. record_schema builds both kinds of function from its table mappings:
 * pass 1 creates tables, and pass 2 drops them or writes the version row.
 */
#include "io/orm/schema_catalog.h"

#include <map>

#include <sqlite3.h>

#include "io/orm/database.h"
#include "io/orm/transaction.h"

namespace velmora::orm
{
namespace
{
// The create function and the migration steps of one schema name.
struct schema_functions
{
    create_function create;
    // The map is ordered by version, so migrate runs steps in ascending order, and the first and
    // last keys give the base and current versions.
    std::map<unsigned long long, migrate_function> migrations; // by version; the base version has none
};

// Built on first use, so that registrations from any unit's static initialisation find it constructed.
std::map<std::string, schema_functions>& catalog()
{
    static std::map<std::string, schema_functions> schemas;
    return schemas;
}

// A name counts as registered only once its create function is set, so a name known only through
// migrate entries raises unknown_schema like an absent one.
const schema_functions& registered(const std::string& name)
{
    auto it = catalog().find(name);
    if (it == catalog().end() || !it->second.create)
        throw unknown_schema(name);
    return it->second;
}

// Calls pass with 1, 2, ... and stops after the first call that returns false, whose work is still
// done: a function answering true at pass 1 and false at pass 2 runs exactly two passes.
void run_passes(const std::function<bool(unsigned short)>& pass)
{
    for (unsigned short p = 1; pass(p); ++p)
    {
    }
}

// Appends the name as a single-quoted literal, e.g. name core gives ...WHERE "name" = 'core'.
std::string version_row(const std::string& name, const char* statement)
{
    return statement + ("'" + name + "'");
}
} // namespace

bool schema_catalog::exists(const std::string& name)
{
    auto it = catalog().find(name);
    return it != catalog().end() && it->second.create;
}

// All drop passes finish before the first create pass; with drop false only the create passes run.
void schema_catalog::create_schema(database& db, const std::string& name, bool drop)
{
    const schema_functions& s = registered(name);
    if (drop)
        run_passes([&](unsigned short p) { return s.create(db, p, true); });
    run_passes([&](unsigned short p) { return s.create(db, p, false); });
}

unsigned long long schema_catalog::current_version(const std::string& name)
{
    const auto& m = registered(name).migrations;
    // With record_schema version 3 the keys are 1 and 3, so current is 3 and base is 1; zero only
    // when no migration entry exists.
    return m.empty() ? 0 : m.rbegin()->first;
}

unsigned long long schema_catalog::base_version(const std::string& name)
{
    const auto& m = registered(name).migrations;
    return m.empty() ? 0 : m.begin()->first;
}

void schema_catalog::migrate(database& db, const std::string& name, unsigned long long version)
{
    const schema_functions& s = registered(name);
    // Zero asks for the latest registered version.
    if (version == 0)
        version = current_version(name);
    sqlite3_stmt* statement = nullptr;
    const std::string text = "SELECT \"version\" FROM \"schema_version\" WHERE \"name\"=?";
    int rc = sqlite3_prepare_v2(db.connection(), text.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        db.raise(rc);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the name for the bound parameter.
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(statement);
    // The column is read before finalize because its data is valid only until then; rc is checked
    // after finalizing so the statement is released even when raise throws.
    const bool found = rc == SQLITE_ROW;
    const unsigned long long from =
        found ? static_cast<unsigned long long>(sqlite3_column_int64(statement, 0)) : 0;
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        db.raise(rc);
    // Without a row there is no starting version, as when the schema was never created by a create
    // pass that writes the row.
    if (!found)
        throw exception("schema '" + name + "' has no version row to migrate from");
    // Only steps in (from, version] with a function run, e.g. from 1, target 3, keys {1, 3}: only
    // step 3 runs, all its pre passes then all its post passes.
    for (const auto& [v, step] : s.migrations)
    {
        if (v <= from || v > version || !step)
            continue;
        run_passes([&](unsigned short p) { return step(db, p, true); });
        run_passes([&](unsigned short p) { return step(db, p, false); });
    }
}

schema_catalog_create_entry::schema_catalog_create_entry(const std::string& name, create_function create)
{
    // operator[] creates the entry when absent, so create and migrate registrations for a name may
    // arrive in any order; a later create registration replaces an earlier one.
    catalog()[name].create = std::move(create);
}

schema_catalog_migrate_entry::schema_catalog_migrate_entry(const std::string& name,
                                                           unsigned long long version,
                                                           migrate_function migrate)
{
    // Registering the same version twice keeps the later function.
    catalog()[name].migrations[version] = std::move(migrate);
}

// ---- schemas built from record classes ----

record_schema::record_schema(std::string name, unsigned long long version,
                             std::vector<const mapping& (*)()> tables)
    : _name(std::move(name)), _version(version), _tables(std::move(tables)),
      _create_entry(_name,
                    [this](database& db, unsigned short pass, bool drop) { return create(db, pass, drop); }),
      _base_entry(_name, 1, nullptr),
      _current_entry(_name, _version,
                     [this](database& db, unsigned short pass, bool pre) { return migrate(db, pass, pre); })
{
}

// Built once on first call; IF NOT EXISTS lets both drop and create passes issue it whether or not
// the table is there.
const std::string& record_schema::version_table_statement()
{
    static const std::string text = "CREATE TABLE IF NOT EXISTS \"schema_version\" (\n"
                                    "  \"name\" TEXT NOT NULL PRIMARY KEY,\n"
                                    "  \"version\" INTEGER NOT NULL,\n"
                                    "  \"migration\" INTEGER NOT NULL)";
    return text;
}

// Each mapping's statements follow those of the mappings listed before it.
std::vector<std::string> record_schema::table_statements() const
{
    std::vector<std::string> statements;
    for (auto table : _tables)
    {
        const auto& s = table().create_statements();
        statements.insert(statements.end(), s.begin(), s.end());
    }
    return statements;
}

// Reverses both the mapping order and each mapping's table order, so tables are dropped in the
// opposite order to their creation.
std::vector<std::string> record_schema::drop_statements() const
{
    std::vector<std::string> statements;
    for (auto it = _tables.rbegin(); it != _tables.rend(); ++it)
    {
        const auto& tables = (*it)().tables();
        for (auto t = tables.rbegin(); t != tables.rend(); ++t)
            statements.push_back("DROP TABLE IF EXISTS \"" + *t + "\"");
    }
    return statements;
}

// Pass 1 creates the tables (nothing when dropping) and asks for pass 2, which drops the tables
// and deletes the version row, or inserts the row, then ends. INSERT OR IGNORE keeps an existing
// row, so creating again without drop leaves its version as it was.
bool record_schema::create(database& db, unsigned short pass, bool drop) const
{
    if (pass == 1)
    {
        if (!drop)
            for (const auto& s : table_statements())
                db.execute(s);
        return true;
    }
    if (pass != 2)
        return false;
    if (drop)
    {
        for (const auto& s : drop_statements())
            db.execute(s);
        db.execute(version_table_statement());
        db.execute(version_row(_name, "DELETE FROM \"schema_version\"\n  WHERE \"name\" = "));
    }
    else
    {
        db.execute(version_table_statement());
        db.execute("INSERT OR IGNORE INTO \"schema_version\" (\n  \"name\", \"version\", \"migration\")\n  "
                   "VALUES ('" +
                   _name + "', " + std::to_string(_version) + ", 0)");
    }
    return false;
}

// Pre pass 1 creates the tables, pre pass 2 sets the version to _version with migration 1, post
// pass 2 resets migration to 0; post pass 1 does nothing but asks for pass 2.
bool record_schema::migrate(database& db, unsigned short pass, bool pre) const
{
    if (pass == 1)
    {
        if (pre)
            for (const auto& s : table_statements())
                db.execute(s);
        return true;
    }
    if (pass != 2)
        return false;
    if (pre)
        db.execute(version_row(_name, ("UPDATE \"schema_version\"\n  SET \"version\" = " +
                                       std::to_string(_version) + ", \"migration\" = 1\n  WHERE \"name\" = ")
                                          .c_str()));
    else
        db.execute(
            version_row(_name, "UPDATE \"schema_version\"\n  SET \"migration\" = 0\n  WHERE \"name\" = "));
    return false;
}
} // namespace velmora::orm
