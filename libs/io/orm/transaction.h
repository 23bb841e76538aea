#pragma once
// A transaction on a database; it becomes the calling thread's current transaction until it is committed or
// rolled back. One that goes out of scope unfinished is rolled back.
#include "io/orm/database.h"

namespace velmora::orm
{
class transaction
{
public:
    // Begins the transaction; raises already_in_transaction when the thread has one.
    explicit transaction(database& db);
    ~transaction();
    transaction(const transaction&) = delete;
    transaction& operator=(const transaction&) = delete;

    // A commit that SQLite refuses (a deferred foreign key, say) rolls back and raises database_exception.
    void commit();
    void rollback();
    database& db() const { return _db; }

    // The thread's current transaction; raises not_in_transaction when there is none.
    static transaction& current();
    static bool has_current();

private:
    void finish();
    database& _db;
    bool _finished = false;
};
} // namespace velmora::orm
