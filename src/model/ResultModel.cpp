#include "model/ResultModel.h"

#include "core/Jobs.h"

#include "db/ResultSet.h"
#include "model/CellText.h"

#include <QColor>
#include <QFutureWatcher>
#include <QPromise>
#include <QSysInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace quarvel::model {

static_assert(ResultModel::kMaxDisplayChars == kMaxShownChars &&
              ResultModel::kMaxPreviewBytes == kMaxPreviewBytes);

namespace {

bool isNumeric(db::FieldKind kind)
{
    return kind == db::FieldKind::Integer || kind == db::FieldKind::Decimal ||
           kind == db::FieldKind::Float;
}

} // namespace

// What a request asks the pool to work out, with the pieces of earlier ones it can use.
struct ResultModel::OrderRequest
{
    std::shared_ptr<const db::ResultSet> result;
    int rows = 0;
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    QLocale locale;
    QString filter;
    // By column and order, of rows that hold all those `filter` keeps; or no rows.
    Sorted sorted;
    SharedMask matched;    // the rows `filter` keeps, or null
    SharedMask narrowFrom; // when not: rows that hold all those `filter` keeps, or null
};

// What the pool worked out: the rows to show and the pieces kept for the next request.
struct ResultModel::Ordered
{
    SharedRows shown;
    QString filter;
    Sorted sorted;   // rows null: no sort asked for
    Matched matched; // rows null: no filter asked for
};

namespace {

// Whether every row that holds `narrower` holds `wider`: a text holding the one holds the other.
bool narrows(const QString& narrower, const QString& wider)
{
    return narrower.contains(wider, Qt::CaseInsensitive);
}

} // namespace

ResultModel::ResultModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    m_rowsTimer.setSingleShot(true);
    connect(&m_rowsTimer, &QTimer::timeout, this, &ResultModel::showAllRows);
}

ResultModel::~ResultModel()
{
    // Nothing is said on the way out: whoever listens may be half gone.
    if (m_stop)
        m_stop->store(true);
}

void ResultModel::setResult(std::shared_ptr<const db::ResultSet> result)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_rowsTimer.stop();
    cancelReorder();
    beginResetModel();
    m_result = std::move(result);
    m_shownRows = m_result ? m_result->rowCount() : 0;
    m_complete = false;
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    m_filterText.clear();
    m_shown.reset();
    m_shownFilter.clear();
    m_sorted = {};
    m_matched = {};
    endResetModel();
    m_sinceRows.invalidate();
}

void ResultModel::noteRowsArrived()
{
    if (m_rowsTimer.isActive())
        return;
    const qint64 since = m_sinceRows.isValid() ? m_sinceRows.elapsed() : kRowsInterval;
    if (since >= kRowsInterval || m_shownRows < kPromptRows)
        showAllRows();
    else
        m_rowsTimer.start(int(kRowsInterval - since));
}

void ResultModel::showAllRows()
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_rowsTimer.stop();
    const int available = m_result ? m_result->rowCount() : 0;
    if (available > m_shownRows) {
        if (m_shown || isReordering()) {
            // Rows after the result was taken as complete: ordered and filtered with the rest,
            // from scratch.
            m_shownRows = available;
            m_sorted = {};
            m_matched = {};
            reorder();
        } else {
            beginInsertRows(QModelIndex(), m_shownRows, available - 1);
            m_shownRows = available;
            endInsertRows();
        }
    }
    m_sinceRows.start();
}

void ResultModel::setComplete()
{
    showAllRows();
    m_complete = bool(m_result);
}

void ResultModel::sort(int column, Qt::SortOrder order)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_complete)
        return;
    m_sortColumn = column >= 0 && column < columnCount() ? column : -1;
    m_sortOrder = order;
    reorder();
}

void ResultModel::setFilterText(const QString& text)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_complete)
        return;
    m_filterText = text;
    reorder();
}

void ResultModel::cancelReorder()
{
    if (!m_watcher)
        return;
    // The work sees the flag within a chunk of rows and drops what it has; its result, if it
    // still comes, goes nowhere. The future itself is never cancelled: a job cancelled before it
    // starts would not run at all, and the flag says the same to a job that has not begun.
    m_stop->store(true);
    m_stop.reset();
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
    emit reorderingChanged(false);
}

void ResultModel::reorder()
{
    cancelReorder();
    if (!m_result)
        return;
    if (m_sortColumn < 0 && m_filterText.isEmpty()) {
        applyOrder({});
        return;
    }
    OrderRequest request;
    request.result = m_result;
    request.rows = m_shownRows;
    request.column = m_sortColumn;
    request.order = m_sortOrder;
    request.locale = QLocale(); // the user's, read here: QLocale's default is not for threads
    request.filter = m_filterText;
    if (m_sorted.rows && m_sorted.column == m_sortColumn && m_sorted.order == m_sortOrder &&
        narrows(m_filterText, m_sorted.filter))
        request.sorted = m_sorted;
    if (m_matched.rows) {
        if (m_matched.filter.compare(m_filterText, Qt::CaseInsensitive) == 0)
            request.matched = m_matched.rows;
        else if (narrows(m_filterText, m_matched.filter))
            request.narrowFrom = m_matched.rows;
    }

    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;
    auto* watcher = new QFutureWatcher<Ordered>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcher<Ordered>::finished, this, [this, watcher] {
        m_watcher = nullptr;
        m_stop.reset();
        watcher->deleteLater();
        emit reorderingChanged(false);
        if (watcher->future().resultCount() > 0)
            applyOrder(watcher->future().result());
    });
    watcher->setFuture(
        core::startJob<Ordered>(orderJobPool(), [request, stop](QPromise<Ordered>& promise) {
            const Canceled canceled = [&stop] { return stop->load(std::memory_order_relaxed); };
            Ordered ordered;
            ordered.filter = request.filter;
            ordered.matched = {request.matched, request.filter};
            if (!request.filter.isEmpty() && !ordered.matched.rows) {
                ordered.matched.rows = matchRows(*request.result, request.rows, request.filter,
                                                 request.narrowFrom, canceled);
                if (!ordered.matched.rows)
                    return;
            }
            if (request.column >= 0) {
                ordered.sorted = request.sorted;
                if (!ordered.sorted.rows) {
                    // Only the rows the filter keeps: a narrow filter sorts a few rows, not all.
                    ordered.sorted = {sortRows(*request.result, request.rows, request.column,
                                               request.order, request.locale, ordered.matched.rows,
                                               canceled),
                                      request.column, request.order, request.filter};
                    if (!ordered.sorted.rows)
                        return;
                }
            }
            const SharedRows& order = ordered.sorted.rows;
            // A sort of exactly the rows the filter keeps is the list shown as it is.
            const bool sortedAsFiltered =
                order && ordered.sorted.filter.compare(request.filter, Qt::CaseInsensitive) == 0;
            ordered.shown = sortedAsFiltered || request.filter.isEmpty()
                                ? order
                                : keepRows(request.rows, order, ordered.matched.rows);
            if (!canceled())
                promise.addResult(std::move(ordered));
        }));
    emit reorderingChanged(true);
}

void ResultModel::applyOrder(const Ordered& ordered)
{
    if (ordered.sorted.rows)
        m_sorted = ordered.sorted;
    if (ordered.matched.rows)
        m_matched = ordered.matched;
    const int rowsBefore = rowCount();
    const bool sameRows = m_shownFilter.compare(ordered.filter, Qt::CaseInsensitive) == 0 &&
                          (ordered.shown ? int(ordered.shown->size()) : m_shownRows) == rowsBefore;
    if (!sameRows) {
        // Other rows: the views start over (their column widths stay).
        beginResetModel();
        m_shown = ordered.shown;
        m_shownFilter = ordered.filter;
        endResetModel();
        emit orderChanged();
        return;
    }
    // The same rows in another order: indexes the views keep (the current cell) move with their
    // rows.
    emit aboutToReorder();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList kept = persistentIndexList();
    std::vector<int> placeOf; // stored row -> new place
    if (!kept.isEmpty()) {
        placeOf.assign(size_t(m_shownRows), -1);
        for (int place = 0; place < rowsBefore; ++place)
            placeOf[size_t(ordered.shown ? (*ordered.shown)[size_t(place)] : place)] = place;
    }
    QModelIndexList moved;
    moved.reserve(kept.size());
    for (const QModelIndex& index : kept)
        moved.append(this->index(placeOf[size_t(storedRow(index.row()))], index.column()));
    m_shown = ordered.shown;
    changePersistentIndexList(kept, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit orderChanged();
}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_result)
        return 0;
    return m_shown ? int(m_shown->size()) : m_shownRows;
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_result ? 0 : m_result->columnCount();
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const db::ResultSet& result = *m_result;
    const db::FieldKind kind = result.field(index.column()).kind;
    switch (role) {
    case Qt::DisplayRole: {
        const db::ResultSet::Cell cell = result.cell(storedRow(index.row()), index.column());
        return cell.isNull() ? nullText() : shownText(cell, kind);
    }
    case Qt::ForegroundRole:
        if (result.cell(storedRow(index.row()), index.column()).isNull())
            return QColor(Qt::gray);
        return {};
    case Qt::TextAlignmentRole:
        return isNumeric(kind) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                               : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

namespace {

void appendField(QByteArray& out, QByteArrayView value)
{
    bool quoted = false;
    for (const char c : value)
        if (c == '\t' || c == '\n' || c == '\r' || c == '"') {
            quoted = true;
            break;
        }
    if (!quoted) {
        out.append(value);
        return;
    }
    out.append('"');
    for (const char c : value) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

} // namespace

QString ResultModel::copyText(const QItemSelection& selection, bool withHeader,
                              const QList<int>& columnOrder) const
{
    return QString::fromUtf8(copyBytes(selection, withHeader, columnOrder));
}

QByteArray ResultModel::copyBytes(const QItemSelection& selection, bool withHeader,
                                  const QList<int>& columnOrder) const
{
    if (!m_result || selection.isEmpty())
        return {};
    // Rows and columns that hold a selected cell, from the ranges (a whole result is one range:
    // nothing is listed cell by cell).
    // Rows are places as shown; their cells are read from the rows stored there.
    const int rows = rowCount();
    std::vector<bool> rowTaken(size_t(rows), false);
    std::vector<bool> columnTaken(size_t(m_result->columnCount()), false);
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom() && row < rows; ++row)
            rowTaken[size_t(row)] = true;
        for (int column = range.left(); column <= range.right(); ++column)
            columnTaken[size_t(column)] = true;
    }
    QList<int> columns;
    const QList<int> order = columnOrder.isEmpty() ? [this] {
        QList<int> all;
        for (int column = 0; column < m_result->columnCount(); ++column)
            all.append(column);
        return all;
    }()
                                                   : columnOrder;
    for (const int column : order)
        if (columnTaken[size_t(column)])
            columns.append(column);
    const bool oneRange = selection.size() == 1;
    const auto selected = [&](int row, int column) {
        if (oneRange)
            return true;
        for (const QItemSelectionRange& range : selection)
            if (range.contains(row, column, QModelIndex()))
                return true;
        return false;
    };

    QByteArray out;
    // Room for every cell of the rows taken, their separators and line ends, at one go.
    out.reserve(qsizetype(double(m_result->memoryBytes()) *
                          double(std::count(rowTaken.begin(), rowTaken.end(), true)) /
                          double(qMax(1, m_shownRows))));
    const QByteArray lineEnd = QSysInfo::productType() == QLatin1String("windows") ? "\r\n" : "\n";
    if (withHeader) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out.append('\t');
            appendField(out, m_result->field(columns[i]).name.toUtf8());
        }
        out.append(lineEnd);
    }
    for (int row = 0; row < rows; ++row) {
        if (!rowTaken[size_t(row)])
            continue;
        const int stored = storedRow(row);
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out.append('\t');
            const int column = columns[i];
            if (!selected(row, column))
                continue;
            const db::ResultSet::Cell cell = m_result->cell(stored, column);
            if (cell.isNull())
                continue;
            if (db::isBinaryKind(m_result->field(column).kind))
                out.append(db::hexText(cell.bytes()));
            else
                appendField(out, cell.bytes());
        }
        out.append(lineEnd);
    }
    return out;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!m_result || section < 0 || section >= columnCount())
        return {};
    return m_result->field(section).name;
}

} // namespace quarvel::model
