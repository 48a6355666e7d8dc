#pragma once

#include <QFrame>

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QToolButton;

namespace quarvel::ui {

// The top panel: reports every change of its height, whatever the cause, once the window is up.
class ResizablePanel : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;

signals:
    void heightChanged(int newWidth, int newHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The main window's component tree, built with its design values: pnlMain (the editor pane, and
// at its right pnlTop with pnl1's glyph buttons, the run buttons, the stop button and lblModal)
// above the result pane; the bar between them is pnlMain's sizing bar. Every component carries
// its name as its object name.
struct MainLayout
{
    QSplitter* splMain = nullptr;
    ResizablePanel* pnlMain = nullptr;
    QFrame* pnlTop = nullptr;
    QFrame* pnl1 = nullptr;
    QToolButton* btnOpenSql = nullptr;
    QToolButton* btnSaveSql = nullptr;
    QToolButton* btnExportFile = nullptr;
    QPushButton* btnRun = nullptr;
    QPushButton* btnRunSel = nullptr;
    QPushButton* btnStop = nullptr; // shown only while a statement runs
    QLabel* lblModal = nullptr;
    QLabel* lblTransaction = nullptr; // shown while a transaction is open

    // pnlMain's height, as the sizing bar gives it.
    int topHeight() const;
    void setTopHeight(int height);
};

// Gives `form` its size, place, caption, font and face colour, and builds the tree in it around
// the two panes.
MainLayout buildMainLayout(QWidget* form, QWidget* editorPane, QWidget* resultPane);

// The button shows the action's caption and hint and runs it when clicked, but keeps its own
// enabled state: a failed connection disables the buttons while the shortcuts stay live.
void bindButtonToAction(QPushButton* button, QAction* action);

// The mode's look: lblModal's caption and colour.
void showMode(QLabel* label, bool readOnly);

} // namespace quarvel::ui
