#pragma once

#include "ui/StatusPanes.h"

#include <QStackedWidget>
#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableView;

namespace quarvel::db {
class ResultSet;
}
namespace quarvel::model {
class ResultModel;
}
namespace quarvel::session {
struct Outcome;
}

namespace quarvel::results {

class FilterBar;
class ResultGrid;

// The status of a filtered result: "显示 N / M 条记录".
QString filterStatus(int shown, int total);

// nbMain: the page book below the editor. "GridPage" holds the results and the status bar
// (stpResult, the Num Lock pane, the clock); "MsgPage" holds mmoResult, the message text.
//
// The results are tabs, "结果1", "结果2", ..., one per result set of a run, and a last tab "信息"
// with the run's message when it also changed rows; the tab bar shows only when there are two
// tabs or more, so a run of one result shows grdResult (over its model dsSelect) alone. Each tab
// has its own status text; the status pane shows the selected tab's. Copy acts on the selected
// tab's grid.
//
// Once a result is complete, each tab has its own order (a header click) and filter: Ctrl+F in
// a grid opens the filter field (pnlFilter) above the status bar, whose status then says how
// many rows show; Esc there clears and closes it. Shift+Enter or a double-click on a cell shows
// its whole value in a viewer.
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

    // The first result's grid and model, and the selected tab's.
    QTableView* grid() const;
    model::ResultModel* model() const { return m_first.model; }
    QTableView* currentGrid() const;
    model::ResultModel* currentModel() const;
    QLabel* statusPane() const { return m_status; }
    QPlainTextEdit* messageView() const { return m_message; }
    QTabWidget* tabs() const { return m_tabs; }
    // Where Tab takes the focus from a grid while `target` can be pressed (the export button);
    // else the next in the window's order. Arrows move within a grid, Tab leaves it.
    void setTabTarget(QWidget* target) { m_tabTarget = target; }

    // Back to the first tab alone, empty; for a new run.
    void clearResults();
    // The first tab shows `result` (null: nothing) with the rows it has; more may follow.
    void showResult(std::shared_ptr<const db::ResultSet> result);
    // One more result, in a tab of its own ("结果N", the statement's first line as its tooltip).
    void addResult(std::shared_ptr<const db::ResultSet> result, const QString& statementHead);
    // The tooltip of the first result's tab.
    void setFirstHead(const QString& statementHead);
    // The last result begun has more rows; the first ones fit its columns.
    void noteRowsArrived();
    // Every result is complete (or will get no more rows).
    void showAllRows();
    // A last tab "信息" with the run's message.
    void showInformation(const QString& message);
    // Each result's status line from the run's outcome; the selected tab's shows.
    void showStatuses(const session::Outcome& outcome);
    // Fits the columns on screen of the selected tab's grid to their header and the values on
    // screen, to a cap ("调整列宽" in the grid's menu).
    void fitColumns();
    // The selection as tab-separated text on the clipboard, optionally under the column names.
    void copySelection(bool withNames);
    // The next or previous tab, around.
    void moveTab(int step);
    // The filter field, for the selected tab's result; its text filters as it is typed.
    void openFilter();
    // Clears the selected tab's filter and closes the field.
    void closeFilter();
    FilterBar* filterBar() const { return m_filter; }
    // The whole value at `index` of the selected tab's grid, in a viewer of its own.
    void showValue(const QModelIndex& index);

    // The status text of the selected tab, or of result `tab`.
    void setStatus(const QString& text);
    void setResultStatus(int tab, const QString& text);
    int resultCount() const;

    void clearMessage();
    void showMessage(const QString& text);
    void showError(const QString& text);
    // The colour the message text is drawn in from now on.
    void setMessageColour(const QColor& colour);

    // What the focus goes to in the results: the selected tab's grid or the message text.
    QWidget* focusTarget() const;

    // More result tabs than this are not made.
    static constexpr int kMostTabs = 20;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ResultTab
    {
        QWidget* page = nullptr;    // the tab's page (the first tab's is its grid)
        ResultGrid* grid = nullptr; // made when the tab is first shown
        model::ResultModel* model = nullptr;
        QString status;
        QString head;               // the first line of the statement, the tab's tooltip
        bool columnsFitted = false; // to the first rows of the result arriving
        bool filterOpen = false;
    };

    void buildGridPage();
    void buildMessagePage();
    ResultGrid* makeGrid(QWidget* parent, model::ResultModel* model);
    static void fitColumns(ResultGrid* grid);
    ResultTab* currentTab();
    const ResultTab* currentTab() const;
    void showCurrentStatus();
    void showCurrentFilter();
    void watchOrder(const ResultTab& tab);
    void ensureGrid(ResultTab& tab);
    void placeTabs();
    void showTabBar();

    QWidget* m_gridPage = nullptr;
    QWidget* m_messagePage = nullptr;
    QTabWidget* m_tabs = nullptr;
    ResultTab m_first;
    std::vector<std::unique_ptr<ResultTab>> m_more; // the tabs after the first
    size_t m_onBar = 0;         // of m_more, those on the tab bar (the others come on placeTabs())
    bool m_placePosted = false; // placeTabs() is on its way
    QPlainTextEdit* m_information = nullptr; // the "信息" tab's text, while shown
    QString m_informationStatus;
    FilterBar* m_filter = nullptr;
    ui::TextPane* m_status = nullptr;
    QWidget* m_tabTarget = nullptr;
    QPlainTextEdit* m_message = nullptr;
};

} // namespace quarvel::results
