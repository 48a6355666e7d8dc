#pragma once

#include <QStackedWidget>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QTableView;

namespace quarvel::db {
class ResultSet;
}
namespace quarvel::model {
class ResultModel;
}

namespace quarvel::results {

// nbMain: the page book below the editor. "GridPage" holds grdResult over its model dsSelect and
// the status bar (stpResult, the Num Lock pane, the clock); "MsgPage" holds mmoResult, the
// message text. It shows a result and its rows while they arrive, a message in the normal
// colour or in red, the status text, and copies the grid's selection.
//
// Threads: the user-interface thread.
class ResultPane : public QStackedWidget
{
    Q_OBJECT
public:
    explicit ResultPane(QWidget* parent = nullptr);

    // "GridPage" or "MsgPage".
    void showPage(const QString& name);
    QString pageName() const;

    QTableView* grid() const { return m_grid; }
    model::ResultModel* model() const { return m_model; }
    QLabel* statusPane() const { return m_status; }
    QPlainTextEdit* messageView() const { return m_message; }

    // The grid shows `result` (null: nothing) with the rows it has; more may follow.
    void showResult(std::shared_ptr<const db::ResultSet> result);
    // More rows are in the result; the first ones fit the columns.
    void noteRowsArrived();
    // The result is complete (or will get no more rows).
    void showAllRows();
    // Fits the columns on screen to their content, to a cap.
    void fitColumns();
    // The selection as tab-separated text on the clipboard, optionally under the column names.
    void copySelection(bool withNames);

    void setStatus(const QString& text);
    void clearMessage();
    void showMessage(const QString& text);
    void showError(const QString& text);
    // The colour the message text is drawn in from now on.
    void setMessageColour(const QColor& colour);

    // What the focus goes to in the results: the grid or the message text.
    QWidget* focusTarget() const;

private:
    void buildGridPage();
    void buildMessagePage();

    QWidget* m_gridPage = nullptr;
    QWidget* m_messagePage = nullptr;
    QTableView* m_grid = nullptr;
    model::ResultModel* m_model = nullptr;
    QLabel* m_status = nullptr;
    QPlainTextEdit* m_message = nullptr;
    bool m_columnsFitted = false; // to the first rows of the result arriving
};

} // namespace quarvel::results
