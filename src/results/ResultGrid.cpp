#include "results/ResultGrid.h"

#include "model/ResultModel.h"
#include "ui/Design.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QThread>

namespace quarvel::results {

ResultGrid::ResultGrid(QWidget* parent)
    : QTableView(parent)
{
    // A double-click on a header border fits that column as the rest are fitted, to the cap.
    // The table's own handler is replaced rather than run first and undone.
    QObject::disconnect(horizontalHeader(), SIGNAL(sectionHandleDoubleClicked(int)), this,
                        SLOT(resizeColumnToContents(int)));
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            &ResultGrid::fitColumn);
    // A header click sorts; it no longer selects the column, whose selection the new order
    // would drop at once anyway.
    QObject::disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this,
                        SLOT(selectColumn(int)));
    QObject::disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this,
                        SLOT(_q_selectColumn(int)));
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ResultGrid::sortBy);
    connect(this, &QAbstractItemView::doubleClicked, this, &ResultGrid::valueRequested);
}

void ResultGrid::setModel(QAbstractItemModel* source)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (auto* old = qobject_cast<model::ResultModel*>(model()))
        old->disconnect(this);
    QTableView::setModel(source);
    auto* results = qobject_cast<model::ResultModel*>(source);
    if (!results)
        return;
    // A new result comes unsorted.
    connect(results, &QAbstractItemModel::modelReset, this, &ResultGrid::showSortIndicator);
    // The selection would be carried row by row to the new places, a range of rows becoming
    // scattered cells: it goes, and the current cell, which moves with its row, is selected.
    connect(results, &model::ResultModel::aboutToReorder, this, [this] {
        if (selectionModel())
            selectionModel()->clearSelection();
    });
    connect(results, &model::ResultModel::orderChanged, this, &ResultGrid::orderShown);
    connect(results, &model::ResultModel::reorderingChanged, this, [this](bool busy) {
        if (busy)
            viewport()->setCursor(Qt::BusyCursor);
        else
            viewport()->unsetCursor();
    });
    showSortIndicator();
}

void ResultGrid::sortBy(int column)
{
    Q_ASSERT(QThread::currentThread() == thread());
    auto* results = qobject_cast<model::ResultModel*>(model());
    if (!results || !results->isComplete())
        return;
    const model::SortKey next =
        model::nextSort({results->sortColumn(), results->sortOrder()}, column);
    results->sort(next.column, next.order);
    showSortIndicator();
}

void ResultGrid::showSortIndicator()
{
    const auto* results = qobject_cast<const model::ResultModel*>(model());
    const int column = results ? results->sortColumn() : -1;
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    horizontalHeader()->setSortIndicator(column,
                                         results ? results->sortOrder() : Qt::AscendingOrder);
}

void ResultGrid::orderShown()
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel() && !selectionModel()->hasSelection())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
    if (current.isValid())
        scrollTo(current);
}

void ResultGrid::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        if (currentIndex().isValid())
            emit valueRequested(currentIndex());
        return;
    }
    QTableView::keyPressEvent(event);
}

std::pair<int, int> ResultGrid::rowsOnScreen() const
{
    const QAbstractItemModel* source = model();
    const int rows = source ? source->rowCount(rootIndex()) : 0;
    if (rows == 0)
        return {0, -1};
    const QHeaderView* header = verticalHeader();
    const int top = qMax(0, header->visualIndexAt(0));
    int bottom = header->visualIndexAt(qMax(0, viewport()->height() - 1));
    if (bottom < 0) {
        // The rows end above the viewport's bottom edge, or the view was never laid out: as
        // many rows as the viewport holds.
        const int rowHeight = qMax(1, header->defaultSectionSize());
        bottom = qMin(rows - 1, top + qMax(1, viewport()->height() / rowHeight));
    }
    return {header->logicalIndex(top), header->logicalIndex(bottom)};
}

int ResultGrid::sizeHintForColumn(int column) const
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QAbstractItemModel* source = model();
    if (!source || column < 0 || column >= source->columnCount(rootIndex()))
        return -1;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const auto [first, last] = rowsOnScreen();
    int hint = 0;
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row))
            continue;
        const QModelIndex index = source->index(row, column, rootIndex());
        hint = qMax(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return showGrid() ? hint + 1 : hint;
}

int ResultGrid::fittedWidth(int column) const
{
    const int content = sizeHintForColumn(column);
    const QHeaderView* header = horizontalHeader();
    int title = header->sectionSizeHint(column);
    // Room for the arrow a click on the title shows, as the header itself adds it while one
    // shows: a sorted column's title is not cut.
    if (!header->isSortIndicatorShown())
        title += header->sizeHint().height() +
                 style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return qMin(ui::design::kMaxAutoColumnWidth, qMax(content, title));
}

void ResultGrid::fitColumn(int column)
{
    if (column >= 0 && column < horizontalHeader()->count())
        setColumnWidth(column, fittedWidth(column));
}

void ResultGrid::fitColumnsOnScreen()
{
    // Only the columns on screen are measured: a result of thousands of columns would take
    // seconds, for widths nobody sees.
    const QHeaderView* header = horizontalHeader();
    const int visible = viewport()->width();
    int x = 0;
    for (int visual = qMax(0, header->visualIndexAt(0)); visual < header->count() && x < visible;
         ++visual) {
        const int column = header->logicalIndex(visual);
        if (isColumnHidden(column))
            continue;
        fitColumn(column);
        x += columnWidth(column);
    }
}

QItemSelectionModel::SelectionFlags ResultGrid::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const
{
    // With Ctrl the table moves the current cell and leaves the selection where it was, so
    // Ctrl+End then Ctrl+C would copy a cell no longer framed: the key is taken as if Ctrl were
    // not held (Shift still extends).
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (key->modifiers() & Qt::ControlModifier) {
                const QKeyEvent plain(QEvent::KeyPress, key->key(),
                                      key->modifiers() & ~Qt::ControlModifier, key->text());
                return QTableView::selectionCommand(index, &plain);
            }
            break;
        default:
            break;
        }
    }
    return QTableView::selectionCommand(index, event);
}

} // namespace quarvel::results
