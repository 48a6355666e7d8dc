/*
 * Gives the tests the connection settings of the database server they run against, read from
 * QUARVEL_TEST_DB_* environment variables with built-in defaults, and small helpers around it.
 * execSql and firstCell run SQL on a connection the caller has already opened.
 * writeConnectionConfig writes those same settings into a program folder's conf/config.ini, so a
 * window started on that folder connects to the same server the test uses.
 */
#include "TestDb.h"

#include "db/Statement.h"
#include "settings/SettingCodec.h"

namespace quarvel::test {

using namespace quarvel::settings;

core::ConnectionParams testDb()
{
    core::ConnectionParams db;
    db.database = qEnvironmentVariable("QUARVEL_TEST_DB_NAME", QStringLiteral("velmora"));
    db.server = qEnvironmentVariable("QUARVEL_TEST_DB_HOST", QStringLiteral("127.0.0.1"));
    // qEnvironmentVariableIntValue returns 0 when the variable is unset or not a number, so unset,
    // "abc", "0" and "-1" all fall back to 33306.
    db.port = qEnvironmentVariableIntValue("QUARVEL_TEST_DB_PORT") > 0
                  ? qEnvironmentVariableIntValue("QUARVEL_TEST_DB_PORT")
                  : 33306;
    db.user = qEnvironmentVariable("QUARVEL_TEST_DB_USER", QStringLiteral("quarvel"));
    db.password = qEnvironmentVariable("QUARVEL_TEST_DB_PASSWORD", QStringLiteral("quarvel-test"));
    return db;
}

QString testDbCaFile()
{
    // QStringLiteral wraps the fallback, so QUARVEL_TEST_DB_CA_DEFAULT has to be a string literal
    // defined at build time.
    return qEnvironmentVariable("QUARVEL_TEST_DB_CA", QStringLiteral(QUARVEL_TEST_DB_CA_DEFAULT));
}

void execSql(db::Connection& connection, const QString& sql)
{
    db::Command command(connection);
    command.setSql(sql);
    command.execute();
}

QByteArray firstCell(db::Connection& connection, const QString& sql)
{
    db::Query query;
    query.setConnection(&connection);
    query.setSql(sql);
    query.open();
    // Returns the cell's raw bytes with no text decoding, so a caller compares them with bytes in
    // the server's own encoding.
    return query.result()->cell(0, 0).bytes().toByteArray();
}

bool writeConnectionConfig(const QString& folder, const core::ConnectionParams& db)
{
    // Each text value goes through EncodeSetting as UTF-8, while the port is written as plain
    // decimal (33306 gives "Port=33306"), and every line ends in CRLF.
    const QByteArray ini =
        "[Database]\r\nDatabaseName=" + EncodeSetting(db.database.toUtf8()).toLatin1() +
        "\r\nServer=" + EncodeSetting(db.server.toUtf8()).toLatin1() +
        "\r\nPort=" + QByteArray::number(db.port) +
        "\r\nUser=" + EncodeSetting(db.user.toUtf8()).toLatin1() +
        "\r\nPw=" + EncodeSetting(db.password.toUtf8()).toLatin1() + "\r\n";
    // writeAll creates the conf folder when it is missing, so a fresh temporary folder is enough.
    return writeAll(folder + QStringLiteral("/conf/config.ini"), ini);
}

} // namespace quarvel::test
