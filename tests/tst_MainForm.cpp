// The main window against the real test database: its component tree and start state, the saved
// editor height, and what a good or failed connection leaves behind.

#include "Faults.h"
#include "MainWindowFixture.h"
#include "TestDb.h"
#include "settings/ConnectionSettings.h"
#include "ui/Fonts.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace quarvel;
using namespace quarvel::settings;
using namespace quarvel::ui;
using quarvel::test::FakePrompts;

namespace {

// Returns the first line that starts with the key followed directly by '=', trimmed so the '\r' of
// a CRLF file goes too; a longer key that merely begins with the same letters does not match.
QByteArray iniValueLine(const QString& path, const QByteArray& key)
{
    for (const QByteArray& line : test::readAll(path).split('\n'))
        if (line.startsWith(key + '='))
            return line.trimmed();
    // No such key: the empty array makes the QCOMPARE against "TopHeight=175" fail instead of
    // reading a stale line.
    return {};
}

// Drags the sizing bar below pnlMain by dy pixels, as the user does with the mouse.
void dragSizingBar(QSplitter* splitter, int dy)
{
    // Handle 1 is the bar between the splitter's first and second widgets; QSplitter keeps handle
    // 0 hidden.
    QWidget* handle = splitter->handle(1);
    const QPoint local = handle->rect().center();
    // Local and global points are both moved by dy, so the drag covers the same distance whichever
    // position the handle reads.
    const QPoint global = handle->mapToGlobal(local);
    // Press and release name the left button as the one that changed; the move names no button but
    // holds the left one in its buttons, as a real drag reports it.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the drag is over when the function returns and the caller can
    // read topHeight and the ini file straight away.
    QCoreApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, local + QPoint(0, dy), global + QPoint(0, dy), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + QPoint(0, dy), global + QPoint(0, dy),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name runs once per row.
class tst_MainForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the substitutes are in place before any form is built.
    void initTestCase() { installFontSubstitutes(); }

    void componentTree_data();
    void componentTree();
    void startState();
    void actions_data();
    void actions();
    void topHeightSavedOnResizeAndRestored();
    void sizingBarOnFullDiskKeepsSettings();
    void exportButtonAnchoredToBottom();
    void missingConfFolderReportsAndStillConnects();
    void connectsToTestDatabase();
    void failedConnection_data();
    void failedConnection();
};

void tst_MainForm::componentTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // empty: not checked (laid out)
    // These rows carry a null QRect, so only the widget's presence under that object name is
    // checked.
    for (const char* name :
         {"pnlMain", "pnlTop", "pnl1", "mmoScript", "nbMain", "GridPage", "MsgPage", "grdResult",
          "RzStatusBar1", "stpResult", "RzKeyStatus1", "RzClockStatus1", "mmoResult"})
        QTest::newRow(name) << QString::fromLatin1(name) << QRect();
    // Exact rectangles, relative to each widget's parent, for the controls that have fixed
    // positions.
    QTest::newRow("btnOpenSql") << "btnOpenSql" << QRect(0, 3, 27, 23);
    QTest::newRow("btnSaveSql") << "btnSaveSql" << QRect(0, 27, 27, 23);
    QTest::newRow("btnRun") << "btnRun" << QRect(37, 4, 121, 42);
    QTest::newRow("btnRunSel") << "btnRunSel" << QRect(38, 56, 121, 42);
    QTest::newRow("lblModal") << "lblModal" << QRect(41, 148, 64, 15);
}

void tst_MainForm::componentTree()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // An empty folder with no connection settings written; the form is built directly, without the
    // test window wrapper.
    QTemporaryDir dir;
    TfrmMain form(dir.path());
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // QRect() is null, which marks the rows whose geometry is left to the layout.
    if (!geometry.isNull())
        QCOMPARE(widget->geometry(), geometry);
}

void tst_MainForm::startState()
{
    QTemporaryDir dir;
    // Points the window at the test database, so it starts connected.
    QVERIFY(test::writeConnectionConfig(dir.path(), test::testDb()));
    test::MainWindow s(dir.path());

    QCOMPARE(s.form->windowTitle(), QStringLiteral("岚拓数据库执行工具"));
    QCOMPARE(s.form->size(), QSize(1004, 750));
    QCOMPARE(s.child<QStackedWidget>("nbMain")->currentWidget()->objectName(),
             QStringLiteral("GridPage"));
    auto* grid = s.child<QTableView>("grdResult");
    // Before any run the grid may have no model at all, or one with no rows.
    QVERIFY(!grid->model() || grid->model()->rowCount() == 0);
    // The save button is hidden while the editor is empty.
    QVERIFY(!s.child<QToolButton>("btnExportFile")->isVisible());
    QVERIFY(!s.child<QToolButton>("btnSaveSql")->isVisible());
    QVERIFY(s.child<QToolButton>("btnOpenSql")->isVisible());
    QCOMPARE(s.child<QToolButton>("btnOpenSql")->toolTip(), QStringLiteral("打开sql脚本文件"));
    QCOMPARE(s.child<QToolButton>("btnExportFile")->toolTip(),
             QStringLiteral("导出查询结果为EXCEL文件"));

    auto* label = s.child<QLabel>("lblModal");
    QCOMPARE(label->text(), QStringLiteral("只读模式"));
    // The read-only label is bold and drawn in blue through its foreground palette role.
    QVERIFY(label->font().bold());
    QCOMPARE(label->palette().color(label->foregroundRole()), QColor(Qt::blue));

    // The run buttons: light yellow, bold 15 px, showing their actions.
    auto* run = s.child<QPushButton>("btnRun");
    QCOMPARE(run->text(), QStringLiteral("执行(CTRL+R)"));
    QCOMPARE(run->toolTip(), QStringLiteral("执行文本框中的SQL语句"));
    // Its face, inside the border, as drawn.
    QCOMPARE(run->grab().toImage().pixelColor(4, run->height() / 2), QColor(0xFF, 0xFF, 0x80));
    // pixelSize, not pointSize: the size is set in pixels.
    QCOMPARE(run->font().pixelSize(), 15);
    QVERIFY(run->font().bold());
    QCOMPARE(s.child<QPushButton>("btnRunSel")->text(), QStringLiteral("执行选中的SQL"));

    // The editor is a real QScintilla; the clock shows the time, the offscreen Num Lock pane
    // nothing.
    QVERIFY(qobject_cast<QsciScintilla*>(s.child<QWidget>("mmoScript")));
    // The clock text must parse in exactly this format; any other layout gives an invalid
    // QDateTime.
    QVERIFY(QDateTime::fromString(s.child<QLabel>("RzClockStatus1")->text(),
                                  QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                .isValid());
    QCOMPARE(s.child<QLabel>("RzKeyStatus1")->text(), QString());
    // A good start shows no message box.
    QVERIFY(s.prompts.messages.isEmpty());
}

void tst_MainForm::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::newRow("actRun") << "actRun"
                            << "执行(CTRL+R)"
                            << "执行文本框中的SQL语句" << QKeySequence(Qt::CTRL | Qt::Key_R);
    QTest::newRow("actRunSel") << "actRunSel"
                               << "执行选中的SQL"
                               << "执行文本框中选中的SQL"
                               << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
    // actModal has its object name as its caption and no status tip; only its shortcut matters.
    QTest::newRow("actModal") << "actModal"
                              << "actModal"
                              << "" << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W);
}

void tst_MainForm::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QKeySequence, shortcut);
    QTemporaryDir dir;
    QVERIFY(test::writeConnectionConfig(dir.path(), test::testDb()));
    test::MainWindow s(dir.path());
    // Shortcuts reach actions only in the active window, so the test waits for activation before
    // sending keys.
    QVERIFY(QTest::qWaitForWindowActive(s.form.get()));

    auto* action = s.child<QAction>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->statusTip(), hint);
    QCOMPARE(action->shortcut(), shortcut);

    // The shortcut reaches the action while the editor has the focus.
    auto* editor = s.child<QWidget>("mmoScript");
    editor->setFocus();
    // Focus can arrive through the event loop, so this polls instead of checking once.
    QTRY_VERIFY(editor->hasFocus());
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(editor, shortcut);
    // Exactly one trigger: the shortcut is neither lost nor delivered twice.
    QCOMPARE(triggered.count(), 1);
}

void tst_MainForm::topHeightSavedOnResizeAndRestored()
{
    QTemporaryDir dir;
    QVERIFY(test::writeConnectionConfig(dir.path(), test::testDb()));
    // The settings file the window reads TopHeight from and writes it back to.
    const QString ini = configIniPath(dir.path());
    {
        // The window is destroyed at the closing brace, so the second window below reads only what
        // this one left on disk.
        test::MainWindow s(dir.path());
        // No TopHeight yet: the panel takes 175 and that is written back.
        QCOMPARE(s.form->topHeight(), 175);
        QCOMPARE(iniValueLine(ini, "TopHeight"), QByteArray("TopHeight=175"));

        // Dragging the bar 40 px down grows the top panel: 175 + 40 = 215.
        dragSizingBar(s.child<QSplitter>("splMain"), 40);
        QCOMPARE(s.form->topHeight(), 215);
        // Each drag writes the new height straight away.
        QCOMPARE(iniValueLine(ini, "TopHeight"), QByteArray("TopHeight=215"));

        // A smaller window squeezes the grid, not the editor: no write.
        s.form->resize(1004, 600);
        QCOMPARE(s.form->topHeight(), 215);
        // No message box: no write was attempted and none failed.
        QVERIFY(s.prompts.messages.isEmpty());
    }
    // Snapshot taken before the second window starts; restoring a saved height must not rewrite
    // the file.
    const QByteArray before = test::readAll(ini);
    test::MainWindow again(dir.path());
    QCOMPARE(again.form->topHeight(), 215);
    QCOMPARE(test::readAll(ini), before);
}

void tst_MainForm::sizingBarOnFullDiskKeepsSettings()
{
    QUARVEL_REQUIRE_FAULTS();
    QTemporaryDir dir;
    QVERIFY(test::writeConnectionConfig(dir.path(), test::testDb()));
    const QString ini = configIniPath(dir.path());
    test::MainWindow s(dir.path());
    const QByteArray before = test::readAll(ini);
    {
        // The limit holds only until the closing brace, so the checks below read the file without
        // it.
        test::FileSizeLimit diskFull(8);
        dragSizingBar(s.child<QSplitter>("splMain"), 40);
    }
    // Exactly one report for the failed write, shown as a critical message box.
    QCOMPARE(s.prompts.messages.size(), 1);
    const FakePrompts::Message& report = s.prompts.messages.first();
    QCOMPARE(report.icon, QMessageBox::Critical);
    // The path in the text uses the platform's native separators.
    QCOMPARE(report.text, QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(ini));
    // The failed write leaves the earlier settings file byte for byte as it was.
    QCOMPARE(test::readAll(ini), before);
}

void tst_MainForm::exportButtonAnchoredToBottom()
{
    QTemporaryDir dir;
    test::MainWindow s(dir.path());
    auto* button = s.child<QToolButton>("btnExportFile");
    // The button moves one for one with the top height: 179 gives y = 142, 175 gives 138, 260
    // gives 223.
    for (const int height : {179, 175, 260}) {
        s.form->setTopHeight(height);
        QCOMPARE(s.form->topHeight(), height);
        QCOMPARE(button->pos(), QPoint(1, 142 + height - 179));
    }
}

void tst_MainForm::missingConfFolderReportsAndStillConnects()
{
    // Beside the product's executable, with its server's port in my.ini but no conf folder:
    // restoring the default height tries to write conf/config.ini, which fails and is reported;
    // the connection is still attempted with the sibling defaults.
    QTemporaryDir dir;
    const core::ConnectionParams db = test::testDb();
    // A two-byte file under the executable's name, next to the server folder written below.
    QVERIFY(test::writeAll(dir.path() + QStringLiteral("/Velmora.exe"), "MZ"));
    // The server folder's my.ini carries the test server's port, written with CRLF line ends.
    QVERIFY(test::writeAll(dir.path() + QStringLiteral("/kavromysql/my.ini"),
                           "[mysqld]\r\nport=" + QByteArray::number(db.port) + "\r\n"));
    test::MainWindow s(dir.path());

    // Only the failed settings write is reported; the failed login is not.
    QCOMPARE(s.prompts.messages.size(), 1);
    const FakePrompts::Message& report = s.prompts.messages.first();
    QCOMPARE(report.icon, QMessageBox::Critical);
    QCOMPARE(report.caption, QStringLiteral("岚拓数据库执行工具"));
    QCOMPARE(report.text, QStringLiteral("Unable to write to ") +
                              QDir::toNativeSeparators(configIniPath(dir.path())));
    // The failed write does not create the conf folder.
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/conf")));

    const db::ConnectionParams& used = s.form->connection().params();
    // With no settings file, server, port and database come from the defaults and from my.ini.
    QCOMPARE(used.server, QStringLiteral("127.0.0.1"));
    QCOMPARE(used.port, db.port);
    QCOMPARE(used.database, QStringLiteral("velmora"));
    // No user configured: the server refuses, the run buttons are disabled.
    QVERIFY(!s.form->connection().isOpen());
    QVERIFY(!s.child<QPushButton>("btnRun")->isEnabled());
}

void tst_MainForm::connectsToTestDatabase()
{
    QTemporaryDir dir;
    QVERIFY(test::writeConnectionConfig(dir.path(), test::testDb()));
    test::MainWindow s(dir.path());
    QVERIFY2(s.form->connection().isOpen(), "is scripts/testdb.sh running?");
    QVERIFY(s.child<QPushButton>("btnRun")->isEnabled());
    QVERIFY(s.child<QPushButton>("btnRunSel")->isEnabled());
    QVERIFY(s.prompts.messages.isEmpty());
}

void tst_MainForm::failedConnection_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    const core::ConnectionParams db = test::testDb();
    // Two ways to fail: a server that rejects the password, and a port where nothing listens.
    QTest::newRow("wrong password") << "not-the-password" << db.port;
    QTest::newRow("server not running") << db.password << 9; // discard port: nothing listens
}

void tst_MainForm::failedConnection()
{
    QFETCH(QString, password);
    QFETCH(int, port);
    core::ConnectionParams db = test::testDb();
    db.password = password;
    db.port = port;
    QTemporaryDir dir;
    QVERIFY(test::writeConnectionConfig(dir.path(), db));
    test::MainWindow s(dir.path());
    // The window must be active so the Ctrl+R below reaches the action.
    QVERIFY(QTest::qWaitForWindowActive(s.form.get()));

    QVERIFY(!s.form->connection().isOpen());
    QVERIFY(!s.child<QPushButton>("btnRun")->isEnabled());
    QVERIFY(!s.child<QPushButton>("btnRunSel")->isEnabled());
    QVERIFY(s.prompts.messages.isEmpty()); // the reason is not shown at start

    // Only the buttons are disabled: the actions and their shortcuts stay live.
    auto* run = s.child<QAction>("actRun");
    QVERIFY(run->isEnabled());
    QVERIFY(s.child<QAction>("actRunSel")->isEnabled());
    auto* editor = s.child<QWidget>("mmoScript");
    editor->setFocus();
    QSignalSpy triggered(run, &QAction::triggered);
    // Ctrl+R still triggers actRun even though btnRun is disabled.
    QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1);
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(tst_MainForm)
#include "tst_MainForm.moc"
