#pragma once

#include <QTableView>

namespace quarvel::results {

// A result's grid: a table view whose keyboard moves select the cell they reach, so that what
// is framed is what Ctrl+C copies, and whose columns are measured over the rows on screen only.
//
// Over a model::ResultModel, a click on a column's header sorts by it: ascending, descending,
// then the server's order again, the header showing the arrow; the model works the order out in
// the background (a busy cursor meanwhile). Shift+Enter or a double-click on a cell asks for its
// whole value (valueRequested()).
//
// Threads: the user-interface thread.
class ResultGrid : public QTableView
{
    Q_OBJECT
public:
    explicit ResultGrid(QWidget* parent = nullptr);

    // The widest a column's header or a value of it on screen is drawn, at most
    // ui::design::kMaxAutoColumnWidth (the user can still widen it).
    int fittedWidth(int column) const;
    // Fits the columns on screen to fittedWidth(), from the left edge on, as far as the viewport
    // reaches once the ones before have their new widths.
    void fitColumnsOnScreen();
    // Fits one column, as a double-click on its header border does.
    void fitColumn(int column);

    // The rows on screen, or {0, -1} without any.
    std::pair<int, int> rowsOnScreen() const;

    // Measured over the rows on screen, whatever the header's precision says: a million rows
    // are never walked for one width.
    int sizeHintForColumn(int column) const override;

    void setModel(QAbstractItemModel* model) override;
    // What a click on the header of `column` does (a result still arriving is not sorted).
    void sortBy(int column);

signals:
    // Shift+Enter or a double-click on `index`.
    void valueRequested(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void showSortIndicator();
    void orderShown();
};

} // namespace quarvel::results
