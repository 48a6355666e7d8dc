#pragma once

// Results made in memory, cell by cell as the server sends them (text, NULL as no value), for
// tests and benchmarks of the grid that need no server.

#include "db/FieldKind.h"
#include "db/ResultSet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace quarvel::test {

using MemoryCell = std::optional<QByteArray>;
using MemoryRow = std::vector<MemoryCell>;

inline db::Field memoryField(const QString& name, db::FieldKind kind, unsigned int decimals = 0)
{
    const bool binary = db::isBinaryKind(kind);
    return {name, kind, 0, 0, binary ? db::kBinaryCharset : 45u, decimals};
}

// Appends `row` (as many cells as the result has columns); false when the store refused it.
inline bool appendRow(db::ResultSet& result, const MemoryRow& row)
{
    std::vector<const char*> data(row.size());
    std::vector<unsigned long> lengths(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        // An empty value is not NULL: it points somewhere.
        data[i] = row[i] ? (row[i]->isEmpty() ? "" : row[i]->constData()) : nullptr;
        lengths[i] = row[i] ? static_cast<unsigned long>(row[i]->size()) : 0;
    }
    return result.append(data.data(), lengths.data());
}

inline std::shared_ptr<db::ResultSet> memoryResult(QList<db::Field> fields,
                                                   const std::vector<MemoryRow>& rows = {})
{
    auto result = std::make_shared<db::ResultSet>(std::move(fields));
    for (const MemoryRow& row : rows)
        appendRow(*result, row);
    return result;
}

} // namespace quarvel::test
