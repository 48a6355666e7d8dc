#include "results/ResultGrid.h"

#include <QKeyEvent>

namespace quarvel::results {

ResultGrid::ResultGrid(QWidget* parent)
    : QTableView(parent)
{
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
