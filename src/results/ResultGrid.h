#pragma once

#include <QTableView>

namespace quarvel::results {

// A result's grid: a table view whose keyboard moves select the cell they reach, so that what
// is framed is what Ctrl+C copies.
//
// Threads: the user-interface thread.
class ResultGrid : public QTableView
{
    Q_OBJECT
public:
    explicit ResultGrid(QWidget* parent = nullptr);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
};

} // namespace quarvel::results
