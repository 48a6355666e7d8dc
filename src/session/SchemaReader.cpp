#include "session/SchemaReader.h"

#include "core/Jobs.h"
#include "db/Statement.h"
#include "session/HelperConnections.h"

namespace quarvel::session {

namespace {

// Read/write time-out of the connection that reads the names.
constexpr unsigned int kSchemaTimeoutSeconds = 30;
// No identifier is longer (64 characters of up to 4 bytes).
constexpr qsizetype kMaxNameBytes = 256;

// The name in a cell, or an empty string for NULL and for what can't be a name.
QString nameIn(const db::ResultSet& result, int row, int column)
{
    if (column >= result.columnCount())
        return {};
    const db::ResultSet::Cell cell = result.cell(row, column);
    if (cell.isNull() || cell.bytes().isEmpty() || cell.bytes().size() > kMaxNameBytes)
        return {};
    return QString::fromUtf8(cell.bytes());
}

} // namespace

SchemaNames schemaNamesOf(const db::ResultSet& tables, const db::ResultSet& columns)
{
    SchemaNames names;
    for (int row = 0; row < tables.rowCount(); ++row)
        if (const QString table = nameIn(tables, row, 0); !table.isEmpty())
            names.tables << table;
    for (int row = 0; row < columns.rowCount(); ++row) {
        const QString table = nameIn(columns, row, 0);
        const QString column = nameIn(columns, row, 1);
        if (!table.isEmpty() && !column.isEmpty())
            names.columns[table.toLower()] << column;
    }
    return names;
}

QFuture<SchemaNames> readSchemaNames(QThreadPool* pool, const db::ConnectionParams& params,
                                     std::shared_ptr<HelperConnections> helpers)
{
    return core::startJob<SchemaNames>(pool, [params, helpers](QPromise<SchemaNames>& promise) {
        try {
            HelperConnection reader(helpers);
            reader.open(params, kSchemaTimeoutSeconds);
            const auto tables = db::openResult(
                reader.connection(),
                QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES"
                               " WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME"));
            const auto columns = db::openResult(
                reader.connection(),
                QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS"
                               " WHERE TABLE_SCHEMA = DATABASE()"
                               " ORDER BY TABLE_NAME, ORDINAL_POSITION"));
            promise.addResult(schemaNamesOf(*tables, *columns));
        } catch (const std::exception&) {
            // No names this time (a server busy for a moment must not empty the list).
        }
    });
}

} // namespace quarvel::session
