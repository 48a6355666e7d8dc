#pragma once

#include <QTableView>

namespace quarvel::results {

// A result's grid: a table view whose keyboard moves select the cell they reach, so that what
// is framed is what Ctrl+C copies, and whose columns are measured over the rows on screen only.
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

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

} // namespace quarvel::results
