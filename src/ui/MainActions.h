#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace quarvel::ui {

// The main window's actions, in ActionList1, with their captions, hints and keys. Every shortcut
// lives on the window, also for those no control shows; the window connects the handlers.
//
// Threads: the user-interface thread.
struct MainActions
{
    QObject* ActionList1 = nullptr;
    QAction* actRun = nullptr;
    QAction* actRunSel = nullptr;
    QAction* actRunCurrent = nullptr; // also in the editor's context menu
    QAction* actModal = nullptr;
    QAction* actStop = nullptr; // enabled only while a statement runs
    QAction* actOpenScript = nullptr;
    QAction* actSaveScript = nullptr;   // to the script's own file, or as the save button
    QAction* actSaveScriptAs = nullptr; // the save button's dialog
    QAction* actExport = nullptr;       // enabled exactly while the export button can be pressed
    QAction* actSwitchFocus = nullptr;
};

MainActions buildMainActions(QWidget* window);

// Keeps `action` enabled exactly while `button` is shown (not hidden by its own flag) and
// enabled, so that a key does what the button would, and nothing when the button is gone.
void followButton(QAction* action, QWidget* button);

} // namespace quarvel::ui
