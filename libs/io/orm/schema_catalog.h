#pragma once
// The schema catalog: schemas registered by name at static initialisation, created (with drop passes first)
// and migrated on request. A schema's create function is called pass by pass (1, 2, ...) while it answers
// true.
#include <functional>
#include <string>
#include <vector>

#include "io/orm/record.h"

namespace velmora::orm
{
class database;

using create_function = std::function<bool(database& db, unsigned short pass, bool drop)>;
using migrate_function = std::function<bool(database& db, unsigned short pass, bool pre)>;

class schema_catalog
{
public:
    static bool exists(const std::string& name);
    // Runs the drop passes (when drop is set), then the create passes, in the caller's transaction; raises
    // unknown_schema for a name without registration.
    static void create_schema(database& db, const std::string& name, bool drop = true);
    // Migrates the schema from the version in "schema_version" to `version` (0: the latest), one version step
    // at a time, each step's pre passes then its post passes.
    static void migrate(database& db, const std::string& name, unsigned long long version = 0);
    static unsigned long long current_version(const std::string& name);
    static unsigned long long base_version(const std::string& name);
};

// Registration objects, constructed at static initialisation.
struct schema_catalog_create_entry
{
    schema_catalog_create_entry(const std::string& name, create_function create);
};
struct schema_catalog_migrate_entry
{
    // A version without function is the base version.
    schema_catalog_migrate_entry(const std::string& name, unsigned long long version,
                                 migrate_function migrate);
};

// A schema built from its record classes in creation order: registers the create function (drop passes drop
// every table in reverse order and clear the schema's "schema_version" row; create passes create tables and
// indexes, then record the version), base version 1 and the migration to `version` that creates every table.
class record_schema
{
public:
    record_schema(std::string name, unsigned long long version, std::vector<const mapping& (*)()> tables);

    const std::string& name() const { return _name; }
    bool create(database& db, unsigned short pass, bool drop) const;
    bool migrate(database& db, unsigned short pass, bool pre) const;
    // The statements of the create passes and of the first migration pass, in order.
    std::vector<std::string> table_statements() const;
    std::vector<std::string> drop_statements() const;

    static const std::string& version_table_statement();

private:
    std::string _name;
    unsigned long long _version;
    std::vector<const mapping& (*)()> _tables;
    schema_catalog_create_entry _create_entry;
    schema_catalog_migrate_entry _base_entry;
    schema_catalog_migrate_entry _current_entry;
};
} // namespace velmora::orm
