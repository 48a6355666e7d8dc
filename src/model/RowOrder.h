#pragma once

#include "db/FieldKind.h"

#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

namespace quarvel::db {
class ResultSet;
}

namespace quarvel::model {

// Rows of a result by their place in the store (the server's order).
using RowList = std::vector<int>;
using SharedRows = std::shared_ptr<const RowList>;
// One flag a row: non-zero when the row holds a filter's text.
using RowMask = std::vector<quint8>;
using SharedMask = std::shared_ptr<const RowMask>;

// Asked now and then while working; true gives the work up, which then returns null.
using Canceled = std::function<bool()>;

// The orders and filters of a result's rows, worked out without copying a row: each returns
// rows by their place in the store. They read the first `rows` rows of `result` only, which
// never change once stored.
//
// Threads: any, several at once over one result; each spreads its pieces over a pool of its own
// and waits for them, so call them from orderJobPool() or any thread outside that pool (never
// from a thread of Qt's global pool, which the painter waits on). `canceled` is asked from the
// pieces' threads too.

// Where work that calls the functions below runs, off the user-interface thread.
QThreadPool* orderJobPool();

// The first `rows` rows of `result` (those `among` keeps, when given) by `column`: NULL first,
// then the values ascending; descending puts the values in reverse and NULL last. Equal values
// keep the stored order either way. Numbers compare as numbers (DECIMAL and BIGINT UNSIGNED
// exactly, by their digits), dates and times as such, text by `locale`'s collation (its first
// kMaxShownChars characters, as shown), binary byte by byte. A value the server should not
// have sent for its type (not a number in a number column, ...) counts as greater than the
// others, and those compare byte by byte.
SharedRows sortRows(const db::ResultSet& result, int rows, int column, Qt::SortOrder order,
                    const QLocale& locale, const SharedMask& among, const Canceled& canceled);

// Which of the first `rows` rows of `result` (of those `among` keeps, when given) show
// `needle` in a cell, ignoring case: in the text the grid shows, NULL never matching.
SharedMask matchRows(const db::ResultSet& result, int rows, const QString& needle,
                     const SharedMask& among, const Canceled& canceled);

// The rows of `order` (null: 0 to rows - 1) that `mask` keeps (null: all); null when that is
// every row in the stored order.
SharedRows keepRows(int rows, const SharedRows& order, const SharedMask& mask);

// What a click on the header of `clicked` asks for, the grid being sorted as `column` and
// `order` say (column below 0: the server's order): a new column ascending, the same one
// descending, then the server's order again.
struct SortKey
{
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    friend bool operator==(const SortKey&, const SortKey&) = default;
};
SortKey nextSort(SortKey shown, int clicked);

// How two values of a column of `kind` compare (neither NULL), as sortRows() orders them:
// negative, zero or positive. For tests; sortRows() works with keys made once per value.
int compareValues(db::FieldKind kind, QByteArrayView a, QByteArrayView b, const QLocale& locale);

} // namespace quarvel::model
