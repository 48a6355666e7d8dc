/*
 * Drives the main window for the tests and reads its state through child actions and widgets found
 * by object name. Given no folder, the constructor makes a temporary one holding the test server's
 * connection settings. It hands the scripted prompts to the window before showing it. Statement
 * runs are awaited on the session's finished signal, and exports by polling until the window holds
 * no export run.
 */
#include "MainWindowFixture.h"
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "TestDb.h"
#include "editor/SqlEditor.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace quarvel::test {

MainWindow::MainWindow(const QString& folder)
{
    QString base = folder;
    if (base.isEmpty()) {
        m_ownFolder = std::make_unique<QTemporaryDir>();
        base = m_ownFolder->path();
        if (!writeConnectionConfig(base, testDb()))
            qFatal("could not write the test server's settings to %s", qPrintable(base));
    }
    // The own temporary folder, when one was made, becomes the window's base folder, so path()
    // resolves names inside it.
    form = std::make_unique<TfrmMain>(base);
    // Set before show(), so every prompt the window raises from then on is answered by the script.
    form->setPrompts(&prompts);
    form->show();
    form->activateWindow();
}

// Members go in reverse order of declaration: the window first, then its temporary folder, then
// the prompts it may still ask while closing.
MainWindow::~MainWindow() = default;

QString MainWindow::path(const QString& name) const
{
    return QDir(form->baseFolder()).filePath(name);
}

bool MainWindow::waitForActive() const
{
    return QTest::qWaitForWindowActive(form.get());
}

void MainWindow::trigger(const char* actionName) const
{
    child<QAction>(actionName)->trigger();
    waitForRun();
}

bool MainWindow::waitForRun(int ms) const
{
    // Returns at once when nothing runs, so trigger() also suits actions that start no statement.
    if (!form->isRunning())
        return true;
    // The window shows the outcome on the same signal, before the spy hears it.
    QSignalSpy finished(&form->session(), &session::Session::finished);
    // A wait that timed out still counts as success when the run has ended meanwhile.
    return finished.wait(ms) || !form->isRunning();
}

void MainWindow::run(const QString& text) const
{
    start(text);
    waitForRun();
}

void MainWindow::start(const QString& text) const
{
    editor()->setText(text);
    child<QAction>("actRun")->trigger();
}

editor::SqlEditor* MainWindow::editor() const
{
    return child<editor::SqlEditor>("mmoScript");
}

QToolButton* MainWindow::button(QAnyStringView name) const
{
    return child<QToolButton>(name);
}

QList<bool> MainWindow::enabled(const QStringList& names) const
{
    QList<bool> states;
    for (const QString& name : names) {
        // A name that belongs to an action is read from the action; only otherwise is a widget of
        // that name looked up.
        if (const auto* action = child<QAction>(name))
            states << action->isEnabled();
        else
            states << child<QWidget>(name)->isEnabled();
    }
    return states;
}

QString MainWindow::page() const
{
    return child<QStackedWidget>("nbMain")->currentWidget()->objectName();
}

QPlainTextEdit* MainWindow::message() const
{
    return child<QPlainTextEdit>("mmoResult");
}

QString MainWindow::messageText() const
{
    return message()->toPlainText();
}

QColor MainWindow::messageColour() const
{
    return message()->palette().color(QPalette::Text);
}

QString MainWindow::status() const
{
    return child<QLabel>("stpResult")->text();
}

QTableView* MainWindow::gridView() const
{
    return child<QTableView>("grdResult");
}

QAbstractItemModel* MainWindow::grid() const
{
    return gridView()->model();
}

bool MainWindow::exportShown() const
{
    return !button("btnExportFile")->isHidden();
}

bool MainWindow::saveShown() const
{
    return !button("btnSaveSql")->isHidden();
}

bool MainWindow::writable() const
{
    return child<QLabel>("lblModal")->text() == QStringLiteral("可写模式");
}

void MainWindow::setWritable(bool on) const
{
    // actModal toggles the mode, so it is triggered only when the state differs; asking twice for
    // the same state changes nothing.
    if (writable() != on)
        trigger("actModal");
}

ExportRun* MainWindow::startExport(const QString& fileName)
{
    // Queued before the click, so the save dialog that the click opens takes this name from the
    // script.
    prompts.fileAnswers.enqueue(fileName);
    button("btnExportFile")->click();
    return form->exportRun();
}

bool MainWindow::waitForExport(int ms) const
{
    // The condition is already true when no export started, so the wait then ends at once.
    return QTest::qWaitFor([this] { return !form->exportRun(); }, ms);
}

void MainWindow::exportTo(const QString& fileName)
{
    if (startExport(fileName) && !waitForExport())
        qWarning("the export to %s did not end", qPrintable(fileName));
}

bool dropFiles(QWidget* target, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers each event before it returns, the entering drag before the drop, so both
    // acceptances can be read right after.
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return enter.isAccepted() && dropped.isAccepted();
}

} // namespace quarvel::test
