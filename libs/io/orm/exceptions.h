#pragma once
// The exceptions of the record-mapping layer. Every one derives from orm::exception, so a caller can catch
// the whole family in one handler; database_exception also carries SQLite's own codes and message.
#include <exception>
#include <string>

namespace velmora::orm
{
class exception : public std::exception
{
public:
    explicit exception(std::string what) : _what(std::move(what)) {}
    const char* what() const noexcept override { return _what.c_str(); }

private:
    std::string _what;
};

// An insert refused for a key (primary key or unique) that is already stored.
struct object_already_persistent : exception
{
    object_already_persistent() : exception("object already persistent") {}
};

// An update, erase or pointer load that found no row for the key.
struct object_not_persistent : exception
{
    object_not_persistent() : exception("object not persistent") {}

protected:
    explicit object_not_persistent(std::string what) : exception(std::move(what)) {}
};

// A row loaded with an object pointer whose key names no row of the target table. what() names the table, the
// row (by its key, when the table has one), the pointer's column, the missing key and the target table.
class dangling_reference : public object_not_persistent
{
public:
    dangling_reference(const std::string& table, const std::string& row, const std::string& column,
                       const std::string& key, const std::string& target)
        : object_not_persistent(table + " row" + (row.empty() ? "" : " with " + row) + " names " + column +
                                " " + key + ", which is not in " + target),
          _table(table), _column(column), _key(key)
    {
    }
    const std::string& table() const { return _table; }
    const std::string& column() const { return _column; }
    // The missing key, as text.
    const std::string& key() const { return _key; }

private:
    std::string _table;
    std::string _column;
    std::string _key;
};

// A column value that the integer member it is read into cannot hold: a whole number beyond the member's range,
// or a value that is no whole number (text that is not one, a fraction, a blob). what() names the table, the row
// (by its key, when the table has one), the column, the value as stored and what was wrong with it. The column
// raises it without table and row; the load of the row adds them.
class value_out_of_range : public exception
{
public:
    // `fault` completes "which is": "outside 0..255", say.
    value_out_of_range(const std::string& column, const std::string& value, const std::string& fault)
        : value_out_of_range({}, {}, column, value, fault)
    {
    }
    value_out_of_range(const std::string& table, const std::string& row, const std::string& column,
                       const std::string& value, const std::string& fault)
        : exception((table.empty() ? "" : table + " row" + (row.empty() ? "" : " with " + row) + " holds ") +
                    column + " " + value + (table.empty() ? " is " : ", which is ") + fault),
          _table(table), _column(column), _value(value), _fault(fault)
    {
    }
    // The same value placed in a row of a table, under the column name the table gives it (when not empty).
    value_out_of_range in_row(const std::string& table, const std::string& row,
                              const std::string& column = {}) const
    {
        return value_out_of_range(table, row, column.empty() ? _column : column, _value, _fault);
    }
    // Empty until the row is known.
    const std::string& table() const { return _table; }
    const std::string& column() const { return _column; }
    // The stored value, as text.
    const std::string& value() const { return _value; }

private:
    std::string _table;
    std::string _column;
    std::string _value;
    std::string _fault;
};

// An empty object pointer written to a NOT NULL column.
struct null_pointer : exception
{
    null_pointer() : exception("NULL pointer") {}
};

// A database operation on a thread without a current transaction.
struct not_in_transaction : exception
{
    not_in_transaction() : exception("operation can only be performed in transaction") {}
};

// A transaction begun while the thread already has one.
struct already_in_transaction : exception
{
    already_in_transaction() : exception("transaction already in progress in this thread") {}
};

// A session opened while the thread already has one.
struct already_in_session : exception
{
    already_in_session() : exception("session already in effect in this thread") {}
};

// Loading an inverse container of weak pointers with nothing to keep its records alive.
struct session_required : exception
{
    session_required() : exception("session required to load this object relationship") {}
};

// A schema name without a registration in the schema catalog.
class unknown_schema : public exception
{
public:
    explicit unknown_schema(const std::string& name)
        : exception("unknown database schema '" + name + "'"), _name(name)
    {
    }
    const std::string& name() const { return _name; }

private:
    std::string _name;
};

// An error reported by SQLite. what() is "<extended code>: <message>".
class database_exception : public exception
{
public:
    database_exception(int error, int extended_error, const std::string& message)
        : exception(std::to_string(extended_error) + ": " + message), _error(error),
          _extended_error(extended_error), _message(message)
    {
    }
    int error() const { return _error; }
    int extended_error() const { return _extended_error; }
    const std::string& message() const { return _message; }

private:
    int _error;
    int _extended_error;
    std::string _message;
};

// SQLite answered busy or locked: the same operation may succeed when retried.
class recoverable : public database_exception
{
public:
    using database_exception::database_exception;
};
} // namespace velmora::orm
