#pragma once

#include "TestFiles.h"
#include "db/Connection.h"

#include <QByteArray>
#include <QString>

namespace quarvel::test {

// The throwaway server that scripts/testdb.sh starts (QUARVEL_TEST_DB_* override the defaults).
core::ConnectionParams testDb();

// The authority that signed the test server's certificate (scripts/testdb.sh makes both).
QString testDbCaFile();

// Runs statements for a test's own setup or checks; throws DbError.
void execSql(db::Connection& connection, const QString& sql);

// The first cell of the first row of a query, as the server sent it.
QByteArray firstCell(db::Connection& connection, const QString& sql);

// Writes <folder>/conf/config.ini with the [Database] keys, scrambled as the program reads them.
bool writeConnectionConfig(const QString& folder, const core::ConnectionParams& db);

} // namespace quarvel::test
