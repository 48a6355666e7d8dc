#pragma once

#include "model/RowOrder.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QTimer>
#include <atomic>
#include <memory>

class QFutureWatcherBase;

namespace quarvel::db {
class ResultSet;
}

namespace quarvel::model {

// The grid's view of a stored result, shared and never changed but for rows added at its end
// while they arrive: one column per field, titled with the field name, cells read on demand
// from the result itself. Read-only. Empty without a result.
//
// Once the result is complete (setComplete()), its rows can be sorted by a column and filtered
// by a text: the model then shows a list of stored rows (shownOrder()), never a copy of them.
// The list is worked out on Qt's thread pool while the window stays live; a later request, a
// new result or the model's end cancels the one in flight, and orderChanged() says when the
// last one asked for shows. While rows still arrive the server's order is all there is:
// sorting the rows there would leave later ones out of order.
//
// Threads: the user-interface thread (the result's rows may grow on another meanwhile).
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ResultModel(QObject* parent = nullptr);
    ~ResultModel() override;

    // Shows `result` (null: nothing), with the rows it has now, in the server's order.
    void setResult(std::shared_ptr<const db::ResultSet> result);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Display limits: long text is cut, binary values show their first bytes in hex.
    static constexpr int kMaxDisplayChars = 4000;
    static constexpr int kMaxPreviewBytes = 32;
    static QString nullText() { return QStringLiteral("(NULL)"); }

    // The result shown.
    const db::ResultSet* result() const { return m_result.get(); }
    const std::shared_ptr<const db::ResultSet>& sharedResult() const { return m_result; }

    // The result has grown: its new rows are inserted, at once while there are fewer than
    // kPromptRows (the first screenful shows without delay) and then at most every kRowsInterval
    // ms, so the grid repaints a few times a second while rows arrive.
    void noteRowsArrived();
    // Inserts every row the result has now.
    void showAllRows();
    // The result gets no more rows: every row it has is shown, and sorting and filtering are
    // offered from now on.
    void setComplete();
    bool isComplete() const { return m_complete; }

    // Sorts by `column` (below 0: the server's order again), in the background; see sortRows()
    // for how values compare. Ignored until the result is complete.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // Shows only the rows that hold `text` in a cell as the grid shows it, ignoring case (empty:
    // every row), in the background. Ignored until the result is complete.
    void setFilterText(const QString& text);
    const QString& filterText() const { return m_filterText; }
    // Whether the rows shown are those of a filter (the one asked for last, once worked out).
    bool isFiltered() const { return !m_shownFilter.isEmpty(); }
    // Whether a sort or filter asked for is still being worked out.
    bool isReordering() const { return bool(m_watcher); }

    // The stored row shown at `row` (below rowCount()).
    int storedRow(int row) const { return m_shown ? (*m_shown)[size_t(row)] : row; }
    // The stored rows in the order shown, as an immutable list any thread may read, or null
    // when that is every row (rowCount() of them) in the stored order. Taken on this thread
    // together with rowCount(), it stays valid whatever is sorted or filtered afterwards.
    const SharedRows& shownOrder() const { return m_shown; }
    // The rows of the result the model holds, shown or filtered out.
    int resultRowCount() const { return m_shownRows; }

    // The selected cells as tab-separated text for the clipboard, in row and column order as
    // shown, one line per row (rows and columns that hold a selected cell; other cells of them
    // empty), optionally under a line of column names. Cells whole (not the grid's preview), NULL
    // as an empty field, binary as 0x… hex, a value with a tab, line break or quote in quotes with
    // its quotes doubled, as spreadsheets read it. `columnOrder` lists the columns as the grid
    // shows them (empty: the result's order).
    QString copyText(const QItemSelection& selection, bool withHeader,
                     const QList<int>& columnOrder = {}) const;
    // The same text in UTF-8, half the size of the QString for most results: what the clipboard
    // is given.
    QByteArray copyBytes(const QItemSelection& selection, bool withHeader,
                         const QList<int>& columnOrder = {}) const;

    static constexpr int kRowsInterval = 250;
    static constexpr int kPromptRows = 100;

signals:
    // A new order is about to show; views drop their selection now, which would otherwise be
    // carried row by row to the new places.
    void aboutToReorder();
    // The order or the filter asked for last shows now.
    void orderChanged();
    // Work on an order or a filter began or ended.
    void reorderingChanged(bool busy);

private:
    // A sort worked out: the rows by `column` and `order`, of those `filter` keeps (all of them
    // when it is empty).
    struct Sorted
    {
        SharedRows rows;
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        QString filter;
    };
    // A filter worked out: which rows hold `filter`.
    struct Matched
    {
        SharedMask rows;
        QString filter;
    };
    struct OrderRequest;
    struct Ordered;

    // Starts working out the order and filter asked for, cancelling any in flight.
    void reorder();
    void cancelReorder();
    void applyOrder(const Ordered& ordered);

    std::shared_ptr<const db::ResultSet> m_result;
    int m_shownRows = 0; // rows of the result the model has announced
    bool m_complete = false;
    QTimer m_rowsTimer;
    QElapsedTimer m_sinceRows;

    // What is asked for.
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_filterText;
    // What shows: the stored rows in order (null: all, as stored), and the filter they are of.
    SharedRows m_shown;
    QString m_shownFilter;
    // Kept for the next request: the last sort and the last filter's rows.
    Sorted m_sorted;
    Matched m_matched;

    QFutureWatcherBase* m_watcher = nullptr;  // the work in flight, if any (a child)
    std::shared_ptr<std::atomic_bool> m_stop; // set to give that work up
};

} // namespace quarvel::model
