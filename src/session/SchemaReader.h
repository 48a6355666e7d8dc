#pragma once

#include "db/Connection.h"
#include "session/Outcome.h"

#include <QFuture>
#include <memory>

class QThreadPool;

namespace quarvel::session {

class HelperConnections;

// Reads the database's table and column names on a connection of its own. The future's one
// result is the names; a read that failed gives no result (completion keeps the names it has).
// Whatever shape the server's answers have (too few columns, NULLs, names longer than any
// identifier), the read only yields fewer names.
//
// Threads: call on any thread; the read runs on `pool`.
QFuture<SchemaNames> readSchemaNames(QThreadPool* pool, const db::ConnectionParams& params,
                                     std::shared_ptr<HelperConnections> helpers);

// The names in two answers: tables (TABLE_NAME) and columns (TABLE_NAME, COLUMN_NAME).
SchemaNames schemaNamesOf(const db::ResultSet& tables, const db::ResultSet& columns);

} // namespace quarvel::session
