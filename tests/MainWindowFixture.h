#pragma once

#include "FakePrompts.h"
#include "MainForm.h"
#include "db/Connection.h"
#include "session/Session.h"

#include <QAnyStringView>
#include <QColor>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QAbstractItemModel;
class QPlainTextEdit;
class QTableView;
class QToolButton;

namespace quarvel::editor {
class SqlEditor;
}
namespace quarvel {
class ExportRun;
}

namespace quarvel::test {

// The main window, started on a base folder, with scripted prompts, and the ways the tests drive
// it and look at it. Without a folder it makes one of its own, set up for the test server.
class MainWindow
{
public:
    explicit MainWindow(const QString& folder = {});
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Declared before the window, so that it outlives it: the window asks it on closing.
    FakePrompts prompts;

private:
    std::unique_ptr<QTemporaryDir> m_ownFolder;

public:
    std::unique_ptr<TfrmMain> form;

    // A file in the window's base folder.
    QString path(const QString& name) const;

    template <typename T>
    T* child(QAnyStringView name) const
    {
        return form->findChild<T*>(name.toString());
    }
    // Shortcuts reach only the active window; false when it did not become active.
    bool waitForActive() const;

    // Triggers the action and, when it started a statement, waits for its outcome.
    void trigger(const char* actionName) const;
    // Lets the window work until no statement runs; false when one still runs after `ms`.
    bool waitForRun(int ms = 60000) const;
    // Runs the whole text as Ctrl+R does and waits for the outcome; start() does not wait.
    void run(const QString& text) const;
    void start(const QString& text) const;

    editor::SqlEditor* editor() const;
    QToolButton* button(QAnyStringView name) const;
    // Whether each named action or widget is enabled.
    QList<bool> enabled(const QStringList& names) const;

    QString page() const; // "GridPage" or "MsgPage"
    QPlainTextEdit* message() const;
    QString messageText() const;
    QColor messageColour() const;
    QString status() const;
    QTableView* gridView() const;
    QAbstractItemModel* grid() const;
    bool exportShown() const;
    bool saveShown() const;

    bool writable() const;
    void setWritable(bool on) const;

    // Clicks the export button and picks `fileName` in the save dialog: the export that started,
    // or null. It runs on in the background; waitForExport() waits for its end.
    ExportRun* startExport(const QString& fileName);
    // Lets the window work until no export runs; false when one still runs after `ms`.
    bool waitForExport(int ms = 300000) const;
    // Both: an export to its end.
    void exportTo(const QString& fileName);
};

// Files dropped on `target` as a file manager drops them; true when the widget took both the
// entering drag and the drop.
bool dropFiles(QWidget* target, const QStringList& paths);

} // namespace quarvel::test
