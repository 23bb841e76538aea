#include "io/orm/transaction.h"

namespace velmora::orm
{
namespace
{
thread_local transaction* current_transaction = nullptr;
}

transaction::transaction(database& db) : _db(db)
{
    if (current_transaction)
        throw already_in_transaction();
    _db.execute("BEGIN");
    current_transaction = this;
}

transaction::~transaction()
{
    if (_finished)
        return;
    try
    {
        rollback();
    }
    catch (...)
    {
        // A destructor must not throw; the connection rolls the transaction back when it closes anyway.
    }
}

void transaction::finish()
{
    _finished = true;
    if (current_transaction == this)
        current_transaction = nullptr;
}

void transaction::commit()
{
    if (_finished)
        throw exception("transaction already finalized");
    try
    {
        _db.execute("COMMIT");
    }
    catch (...)
    {
        // SQLite keeps the transaction open after a refused COMMIT (a deferred foreign key): end it here.
        try
        {
            _db.execute("ROLLBACK");
        }
        catch (...)
        {
        }
        finish();
        throw;
    }
    finish();
}

void transaction::rollback()
{
    if (_finished)
        throw exception("transaction already finalized");
    finish();
    _db.execute("ROLLBACK");
}

transaction& transaction::current()
{
    if (!current_transaction)
        throw not_in_transaction();
    return *current_transaction;
}

bool transaction::has_current()
{
    return current_transaction != nullptr;
}
} // namespace velmora::orm
