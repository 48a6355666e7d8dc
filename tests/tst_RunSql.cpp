// Running statements from the real window against the real test database: which text runs, the
// read-only mode (the text guard and the server's own), the query and command outcomes, and a
// connection lost in the middle of a session.

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "editor/SqlEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace quarvel;
using namespace quarvel::editor;

namespace {

// The exact box text the read-only guard shows when it refuses a text; rows in dispatch and the
// later tests compare the prompt against it.
const QString kRefusal = QStringLiteral(
    "只读模式下不能执行任何含有delete、update、insert、create、truncate、drop等关键字的SQL语句！");
// First line of the box shown when the window has no open connection; notConnectedEveryTime
// expects the reason and the server address on a second line after it.
const QString kNotConnected =
    QStringLiteral("数据库搜寻失败！请确认该程序是放在服务端安装目录之下。");
const QString kFailedStatus = QStringLiteral("执行SQL语句失败！");
const QString kReconnected = QStringLiteral(
    "数据库连接已断开，已重新连接：原会话中未提交的事务、USE 选择的数据库和会话变量均已失效。");
// Status-bar text after a query: elapsed seconds with exactly three decimals, then the row count
// in capture group 1, so tests can compare that count with the grid's row count.
const QRegularExpression
    kQueryStatus(QStringLiteral("^耗时 \\d+\\.\\d{3} 秒，共返回 (\\d+) 条数据库记录$"));

// Builds the message-page text a command leaves behind; for example affected(1) is expected after
// a delete that removes one row.
QString affected(int n)
{
    return QStringLiteral("SQL语句执行完毕！共影响了 %1 条数据库记录。").arg(n);
}

} // namespace

// Each test builds a fresh test::MainWindow over the connection config written into m_folder,
// while m_admin works on the same database through a session of its own, to seed the runs table
// and check what the window's statements really changed.
class tst_RunSql : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each test, so every test starts from the same three rows.
    void init();

    void dispatch_data();
    void dispatch();
    void blankTextDoesNothing();
    void refusalKeepsEverything();
    void outcomes_data();
    void outcomes();
    void backslashes();
    void queryWithoutRows();
    void failingCommandKeepsGrid();
    void selectionRuns();
    void nulByteDoesNotCutStatement();
    void modeToggle();
    void serverRefusesWritesInReadOnlyMode_data();
    void serverRefusesWritesInReadOnlyMode();
    void severalStatements();
    void notConnectedEveryTime_data();
    void notConnectedEveryTime();
    void lostConnectionIsRestored();
    void commandRowsAreShown_data();
    void commandRowsAreShown();
    void reconnectIsNeverSilent_data();
    void reconnectIsNeverSilent();
    void openTransactionKeepsWritableMode();
    void errorLineIsMarked_data();
    void errorLineIsMarked();
    void f6MovesTheFocus();

private:
    // Counts through m_admin, not through the window, so it sees the table as another session
    // does.
    int rowsInTable();
    void exec(const QString& sql);

    // Holds the connection config every window built from m_folder.path() reads; it lives as long
    // as the test object.
    QTemporaryDir m_folder;
    // Opened once in initTestCase and used for seeding, counting and for KILL CONNECTION against
    // the window's session.
    db::Connection m_admin;
};

void tst_RunSql::initTestCase()
{
    // The config must exist before any window is built, since each window connects from it when it
    // is created.
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    QVERIFY_THROWS_NO_EXCEPTION(m_admin.open(test::testDb()));
    // Procedures are dropped and created again, so a run after an earlier one starts from the same
    // definitions; the table is only created if missing, and init empties it.
    exec(QStringLiteral("DROP PROCEDURE IF EXISTS wipe_runs"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS runs (id INT PRIMARY KEY, note VARCHAR(50))"));
    // wipe_runs writes without the word delete showing in the caller's text, which lets tests
    // reach the server's own read-only refusal past the text guard.
    exec(QStringLiteral("CREATE PROCEDURE wipe_runs() DELETE FROM runs"));
    exec(QStringLiteral("DROP PROCEDURE IF EXISTS list_runs"));
    exec(QStringLiteral("CREATE PROCEDURE list_runs() SELECT * FROM runs ORDER BY id"));
}

void tst_RunSql::init()
{
    // Three rows with id 1 to 3; the NULL in row 3 is what the grid shows as "(NULL)", and the
    // non-ASCII note in row 1 checks text coming back unchanged.
    exec(QStringLiteral(
        "DELETE FROM runs; INSERT INTO runs VALUES (1, '一'), (2, 'two'), (3, NULL)"));
}

void tst_RunSql::exec(const QString& sql)
{
    test::execSql(m_admin, sql);
}

int tst_RunSql::rowsInTable()
{
    return test::firstCell(m_admin, QStringLiteral("SELECT COUNT(*) FROM runs")).toInt();
}

void tst_RunSql::dispatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("page");
    // Empty means no box is expected; otherwise exactly one box with this text.
    QTest::addColumn<QString>("box");     // the message box shown, if any
    QTest::addColumn<QString>("message"); // mmoResult when the message page shows
    QTest::addColumn<int>("rows");        // grid rows when the grid page shows
    QTest::addColumn<int>("tableRows");   // rows left in the table

    // Leading blanks must not stop the text being seen as a query: grid page, three rows, table
    // untouched.
    QTest::newRow("blanks then select") << "   select * from runs" << false << "GridPage"
                                        << ""
                                        << "" << 3 << 3;
    QTest::newRow("upper case select") << "SELECT * FROM runs" << false << "GridPage"
                                       << ""
                                       << "" << 3 << 3;
    QTest::newRow("select with line breaks") << "\r\n\tselect id\r\nfrom runs\r\n"
                                             << false << "GridPage"
                                             << ""
                                             << "" << 3 << 3;
    // Commands, but with rows: shown as a query's would be.
    QTest::newRow("parenthesised select is a command") << "(select 1)" << false << "GridPage"
                                                       << ""
                                                       << "" << 1 << 3;
    QTest::newRow("show tables is a command") << "show tables like 'runs'" << false << "GridPage"
                                              << ""
                                              << "" << 1 << 3;
    // do returns no rows, so the message page shows with zero rows affected.
    QTest::newRow("a command without rows") << "do 1" << false << "MsgPage"
                                            << "" << affected(0) << 0 << 3;
    // The guard is read-only mode's text check: no box on the grid page of a new window, grid
    // empty, table still three rows.
    QTest::newRow("guard refuses lower case")
        << "delete from runs" << false << "GridPage" << kRefusal << "" << 0 << 3;
    // The guard looks at the raw text, so a forbidden word inside a quoted literal is refused too.
    QTest::newRow("guard refuses a literal") << "select * from runs where note = 'drop here'"
                                             << false << "GridPage" << kRefusal << "" << 0 << 3;
    // Writable mode skips the guard: one row deleted, table goes from 3 to 2.
    QTest::newRow("writable mode refuses nothing")
        << "delete from runs where id = 1" << true << "MsgPage"
        << "" << affected(1) << 0 << 2;
    // In writable mode the keyword in the literal is harmless; the <> comparison drops the NULL
    // row 3 and the 'drop here' match is none, so rows 1 and 2 come back.
    QTest::newRow("writable select with a keyword")
        << "select * from runs where note <> 'drop here'" << true << "GridPage"
        << ""
        << "" << 2 << 3;
}

void tst_RunSql::dispatch()
{
    QFETCH(QString, text);
    QFETCH(bool, writable);
    QFETCH(QString, page);
    QFETCH(QString, box);
    QFETCH(QString, message);
    QFETCH(int, rows);
    QFETCH(int, tableRows);

    test::MainWindow r(m_folder.path());
    r.setWritable(writable);
    r.run(text);

    // With no box expected, the prompt list must stay empty, so a wrongly shown box also fails the
    // row.
    if (box.isEmpty()) {
        QVERIFY(r.prompts.messages.isEmpty());
    } else {
        QCOMPARE(r.prompts.messages.size(), 1);
        QCOMPARE(r.prompts.messages[0].text, box);
        QCOMPARE(r.prompts.messages[0].caption, QStringLiteral("岚拓数据库执行工具"));
        QCOMPARE(r.prompts.messages[0].icon, QMessageBox::Critical);
        QCOMPARE(r.prompts.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QCOMPARE(r.page(), page);
    if (page == QLatin1String("MsgPage"))
        QCOMPARE(r.message()->toPlainText(), message);
    // The grid and status checks only make sense when a query really ran; a refused text leaves
    // the grid page of a new window with nothing to count.
    if (box.isEmpty() && page == QLatin1String("GridPage")) {
        QCOMPARE(r.grid()->rowCount(), rows);
        QVERIFY(r.exportShown());
        const QRegularExpressionMatch m = kQueryStatus.match(r.status());
        QVERIFY2(m.hasMatch(), qPrintable(r.status()));
        QCOMPARE(m.captured(1).toInt(), rows);
    }
    // Checked through m_admin on every row, so a refused text is proven to have written nothing.
    QCOMPARE(rowsInTable(), tableRows);
}

void tst_RunSql::blankTextDoesNothing()
{
    test::MainWindow r(m_folder.path());
    r.run(QStringLiteral("select * from runs"));
    QVERIFY(r.exportShown());
    const QString status = r.status();
    // Both an empty text and whitespace only are ignored: status, page and export button stay as
    // the earlier query left them.
    for (const QString& blank : {QStringLiteral(""), QStringLiteral(" \r\n\t \n")}) {
        r.run(blank);
        QVERIFY(r.exportShown()); // not even the export button is touched
        QCOMPARE(r.status(), status);
        QCOMPARE(r.page(), QStringLiteral("GridPage"));
    }
    r.editor()->setText(QStringLiteral("select 1"));
    // An empty selection gives nothing to run, so status and prompts stay unchanged.
    r.editor()->setSelection(0, 0, 0, 0);
    r.trigger("actRunSel"); // nothing selected
    QCOMPARE(r.status(), status);
    QVERIFY(r.prompts.messages.isEmpty());
}

void tst_RunSql::refusalKeepsEverything()
{
    test::MainWindow r(m_folder.path());
    r.run(QStringLiteral("select * from runs"));
    const QString status = r.status();
    // Focus is moved away first, so the editor having focus afterwards is the refusal's doing;
    // QTRY waits because focus changes arrive as events.
    r.child<QWidget>(QStringLiteral("grdResult"))->setFocus();
    r.run(QStringLiteral("update runs set note = 'x'"));
    QCOMPARE(r.prompts.messages.size(), 1);
    // The refused text stays in the editor, and grid, status and export button still show the
    // earlier select.
    QCOMPARE(r.editor()->text(), QStringLiteral("update runs set note = 'x'"));
    QTRY_VERIFY(r.editor()->hasFocus());
    QVERIFY(r.exportShown());
    QCOMPARE(r.status(), status);
    QCOMPARE(r.grid()->rowCount(), 3);
}

void tst_RunSql::outcomes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("page");
    // Only a prefix is compared, since server error texts go on after the part checked here.
    QTest::addColumn<QString>("message"); // prefix of mmoResult's text
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("status"); // empty, the failure text, or "query" for the timing
    QTest::newRow("command succeeds") << "update runs set note = 'x' where id = 2"
                                      << "MsgPage" << affected(1) << false << "";
    QTest::newRow("command fails") << "update nowhere set a = 1"
                                   << "MsgPage"
                                   << "Table 'velmora.nowhere' doesn't exist" << true << "";
    // A successful query leaves the message page alone, so its text is still the "earlier text"
    // set before the run.
    QTest::newRow("query succeeds") << "select * from runs"
                                    << "GridPage"
                                    << "earlier text" << false << "query";
    QTest::newRow("query fails") << "select nope from runs"
                                 << "MsgPage"
                                 << "Unknown column 'nope'" << true << kFailedStatus;
}

void tst_RunSql::outcomes()
{
    QFETCH(QString, text);
    QFETCH(QString, page);
    QFETCH(QString, message);
    QFETCH(bool, red);
    QFETCH(QString, status);

    test::MainWindow r(m_folder.path());
    r.setWritable(true);
    // Start from a red error, so the colour and text are seen to change.
    r.message()->setPlainText(QStringLiteral("earlier text"));
    // A failing select makes the message red first, so rows expecting black show the colour is
    // reset.
    r.run(QStringLiteral("select broken"));
    QCOMPARE(r.messageColour(), QColor(Qt::red));
    // The text is reset after the failing run, so the prefix check sees only what the run under
    // test writes.
    r.message()->setPlainText(QStringLiteral("earlier text"));

    r.run(text);
    QCOMPARE(r.page(), page);
    QVERIFY2(r.message()->toPlainText().startsWith(message),
             qPrintable(r.message()->toPlainText()));
    QCOMPARE(r.messageColour() == QColor(Qt::red), red);
    if (status == QLatin1String("query"))
        QVERIFY2(kQueryStatus.match(r.status()).hasMatch(), qPrintable(r.status()));
    else
        QCOMPARE(r.status(), status);
    // The export button follows every query path, failed or not.
    QCOMPARE(r.exportShown(), text.startsWith(QLatin1String("select")));
}

void tst_RunSql::backslashes()
{
    test::MainWindow r(m_folder.path());
    // The C++ literal sends one backslash; the window doubles it, so the server returns a\b
    // unchanged.
    r.run(QStringLiteral("select 'a\\b'"));
    QCOMPARE(r.grid()->index(0, 0).data().toString(), QStringLiteral("a\\b"));

    // Doubled, then the escaped apostrophe grows to four backslashes: the server stumbles.
    r.run(QStringLiteral("select 'it\\'s'"));
    QCOMPARE(r.page(), QStringLiteral("MsgPage"));
    QVERIFY2(r.message()->toPlainText().contains(QStringLiteral("SQL syntax")),
             qPrintable(r.message()->toPlainText()));
    QCOMPARE(r.messageColour(), QColor(Qt::red));

    // With "update " in the text nothing is rewritten: the server reads \\ as one backslash.
    r.setWritable(true);
    // The server receives a\\b as typed and reads it as a\b, so the cell holds one backslash.
    r.run(QStringLiteral("select 'update ', 'a\\\\b'"));
    QCOMPARE(r.grid()->index(0, 1).data().toString(), QStringLiteral("a\\b"));
}

void tst_RunSql::queryWithoutRows()
{
    test::MainWindow r(m_folder.path());
    r.run(QStringLiteral("select id, note from runs where id < 0"));
    QCOMPARE(r.page(), QStringLiteral("GridPage"));
    QCOMPARE(r.grid()->rowCount(), 0);
    // Column headers come from the result even with no rows: two columns, the second named note.
    QCOMPARE(r.grid()->columnCount(), 2);
    QCOMPARE(r.grid()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("note"));
    const QRegularExpressionMatch m = kQueryStatus.match(r.status());
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1), QStringLiteral("0"));
}

void tst_RunSql::failingCommandKeepsGrid()
{
    test::MainWindow r(m_folder.path());
    r.run(QStringLiteral("select id, note from runs order by id"));
    // call runs on the command path; its failure shows on the message page while the grid keeps
    // the earlier three rows.
    r.run(QStringLiteral("call no_such_procedure()"));
    QCOMPARE(r.page(), QStringLiteral("MsgPage"));
    QCOMPARE(r.messageColour(), QColor(Qt::red));
    QCOMPARE(r.grid()->rowCount(), 3);
    QCOMPARE(r.grid()->index(0, 1).data().toString(), QStringLiteral("一"));
    // Row order by id puts id 3, whose note is NULL, last; the grid shows it as "(NULL)".
    QCOMPARE(r.grid()->index(2, 1).data().toString(), QStringLiteral("(NULL)"));
}

void tst_RunSql::selectionRuns()
{
    test::MainWindow r(m_folder.path());
    r.editor()->setText(QStringLiteral("delete from runs;\nselect note from runs where id = 2\n"));
    r.editor()->setSelection(1, 0, 1, 34);
    r.trigger("actRunSel");
    QVERIFY(r.prompts.messages.isEmpty()); // the guarded first line was not part of it
    QCOMPARE(r.grid()->rowCount(), 1);
    QCOMPARE(r.grid()->index(0, 0).data().toString(), QStringLiteral("two"));
}

void tst_RunSql::nulByteDoesNotCutStatement()
{
    // A script loaded from a file may hold a NUL; what follows it is still part of the
    // statement, so the where clause is never lost.
    test::MainWindow r(m_folder.path());
    r.setWritable(true);
    // The length is given explicitly so the embedded NUL does not end the byte array at that
    // point.
    const QByteArray script("update runs set note = 'x'\0 where id = 2", 41);
    r.editor()->setText(QString());
    // SCI_ADDTEXT inserts the raw bytes, NUL included, which a QString passed to setText would not
    // carry through.
    r.editor()->SendScintilla(QsciScintilla::SCI_ADDTEXT, uintptr_t(script.size()),
                              script.constData());
    const auto changedRows = [this] {
        return test::firstCell(m_admin,
                               QStringLiteral("SELECT COUNT(*) FROM runs WHERE note = 'x'"))
            .toInt();
    };

    r.trigger("actRun");
    // Had the statement been cut at the NUL, the update without its where clause would set all
    // three notes; a count of 0 proves nothing ran.
    QCOMPARE(r.messageColour(), QColor(Qt::red)); // the server refuses the NUL
    QCOMPARE(changedRows(), 0);

    // The selection comes with the NUL as a blank.
    r.editor()->SendScintilla(QsciScintilla::SCI_SELECTALL);
    r.trigger("actRunSel");
    QCOMPARE(r.message()->toPlainText(), affected(1));
    QCOMPARE(changedRows(), 1);
}

void tst_RunSql::modeToggle()
{
    test::MainWindow r(m_folder.path());
    auto* label = r.child<QLabel>(QStringLiteral("lblModal"));
    r.editor()->setFocus();
    QTRY_VERIFY(r.editor()->hasFocus());
    // Ctrl+Alt+W turns writable mode on; the label turns red.
    QTest::keyClick(r.editor(), Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(label->text(), QStringLiteral("可写模式"));
    QCOMPARE(label->palette().color(label->foregroundRole()), QColor(Qt::red));
    // The editor stays empty, so the shortcut did not type a character.
    QCOMPARE(r.editor()->text(), QString()); // the editor did not take the key
    // The same key turns read-only mode back on, with a blue label and no prompt either way.
    QTest::keyClick(r.editor(), Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(label->text(), QStringLiteral("只读模式"));
    QCOMPARE(label->palette().color(label->foregroundRole()), QColor(Qt::blue));
    QVERIFY(r.prompts.messages.isEmpty());
}

void tst_RunSql::serverRefusesWritesInReadOnlyMode_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("upper case delete") << "DELETE FROM runs";
    QTest::newRow("line break after delete") << "delete\nfrom runs";
    QTest::newRow("procedure that writes") << "call wipe_runs()";
    QTest::newRow("replace") << "REPLACE INTO runs VALUES (9, 'x')";
    // Each text passes the text guard, by upper case, a line break, a procedure, replace or a
    // second statement, so only the server's read-only session can refuse it.
    QTest::newRow("second statement") << "select 1; DELETE FROM runs";
}

void tst_RunSql::serverRefusesWritesInReadOnlyMode()
{
    QFETCH(QString, text);
    test::MainWindow r(m_folder.path());
    // Writable and back: the session follows the mode both ways.
    r.setWritable(true);
    r.setWritable(false);
    r.run(text);
    QVERIFY(r.prompts.messages.isEmpty()); // the text guard let it through
    QCOMPARE(r.page(), QStringLiteral("MsgPage"));
    QCOMPARE(r.messageColour(), QColor(Qt::red));
    QVERIFY2(r.message()->toPlainText().contains(QStringLiteral("READ ONLY")),
             qPrintable(r.message()->toPlainText()));
    // Said in the program's words before the server's: the mode, and how to switch (after the
    // number of the statement, in a text of several).
    const QString said = r.message()->toPlainText();
    // The program's own sentence must come before the server's READ ONLY text and must name
    // Ctrl+Alt+W.
    QVERIFY2(said.indexOf(QStringLiteral("当前为只读模式")) >= 0 &&
                 said.indexOf(QStringLiteral("当前为只读模式")) <
                     said.indexOf(QStringLiteral("READ ONLY")) &&
                 r.message()->toPlainText().contains(QStringLiteral("Ctrl+Alt+W")),
             qPrintable(r.message()->toPlainText()));
    QCOMPARE(rowsInTable(), 3);

    // A text that would turn the session writable is refused like the forbidden fragments.
    r.setWritable(true);
    r.setWritable(false);
    // Text that would turn the session writable is refused by the guard before it reaches the
    // server.
    r.run(QStringLiteral("select 1; SET SESSION TRANSACTION READ WRITE"));
    QCOMPARE(r.prompts.messages.size(), 1);
    QCOMPARE(r.prompts.messages[0].text, kRefusal);
    // The session is still read-only after that refusal: the next delete is refused by the server
    // and the table keeps its three rows.
    r.run(QStringLiteral("DELETE FROM runs"));
    QVERIFY(r.message()->toPlainText().contains(QStringLiteral("READ ONLY")));
    QCOMPARE(rowsInTable(), 3);
}

void tst_RunSql::severalStatements()
{
    test::MainWindow r(m_folder.path());
    r.setWritable(true);
    // id = 1 changes one row and id > 1 changes rows 2 and 3, so the sum is 3.
    r.run(QStringLiteral("update runs set note = 'a' where id = 1;\n"
                         "update runs set note = 'b' where id > 1;"));
    // The sum, then a line for each statement.
    QCOMPARE(r.message()->toPlainText(),
             affected(3) + QStringLiteral("\n第 1 条：update runs set note = 'a' where id = 1 —— "
                                          "影响了 1 条数据库记录\n第 2 条：update runs set note = "
                                          "'b' where id > 1 —— 影响了 2 条数据库记录"));
    // Only the first result fills the grid, one column and three rows; the second result gets a
    // tab of its own.
    r.run(QStringLiteral("select id from runs; select 1, 2"));
    QCOMPARE(r.grid()->columnCount(), 1);
    QCOMPARE(r.grid()->rowCount(), 3);
    QCOMPARE(r.child<QTabWidget>("tabResults")->count(), 2); // the second in a tab of its own
    // An error part-way: what ran before it stays done, the error shows in red.
    r.run(QStringLiteral("delete from runs where id = 1; delete from nowhere; delete from runs"));
    QCOMPARE(r.messageColour(), QColor(Qt::red));
    QCOMPARE(rowsInTable(), 2);
    // The message names the statement that failed, its line, and what ran before it.
    const QString message = r.message()->toPlainText();
    QVERIFY2(
        message.startsWith(QStringLiteral("第 2 条语句（第 1 行）执行失败：")) &&
            message.contains(QStringLiteral("nowhere")) &&
            message.endsWith(QStringLiteral("\n此前的 1 条语句已执行，共影响了 1 条数据库记录。")),
        qPrintable(message));
    // The first statement failing: nothing ran.
    r.run(QStringLiteral("delete from nowhere;\ndelete from runs"));
    QVERIFY2(
        r.message()->toPlainText().startsWith(QStringLiteral("第 1 条语句（第 1 行）执行失败：")),
        qPrintable(r.message()->toPlainText()));
    QCOMPARE(rowsInTable(), 2);
}

void tst_RunSql::notConnectedEveryTime_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("reason"); // in the box's second line
    const core::ConnectionParams db = test::testDb();
    QTest::newRow("wrong password") << "wrong" << db.port << "Access denied";
    // Port 9 stands for a server that is not listening, giving a connect error instead of a
    // refused login.
    QTest::newRow("server not running") << db.password << 9 << "Can't connect";
}

void tst_RunSql::notConnectedEveryTime()
{
    QFETCH(QString, password);
    QFETCH(int, port);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    core::ConnectionParams db = test::testDb();
    db.password = password;
    db.port = port;
    QVERIFY(test::writeConnectionConfig(dir.path(), db));
    test::MainWindow r(dir.path());
    // The window opens without a connection here; each run then tries again and fails.
    QVERIFY(!r.form->connection().isOpen());
    // Each run shows the box again, not just the first, so two runs give two boxes.
    for (const QString& text : {QStringLiteral("select 1"), QStringLiteral("show tables")}) {
        r.run(text);
        // The specified sentence first, then why and where.
        const QStringList lines = r.prompts.messages.last().text.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], kNotConnected);
        QVERIFY2(lines[1].contains(reason), qPrintable(lines[1]));
        // The second line ends with server, port and database in parentheses, built from the same
        // params written to the config.
        QVERIFY2(
            lines[1].endsWith(
                QStringLiteral("（%1:%2，数据库 %3）").arg(db.server).arg(port).arg(db.database)),
            qPrintable(lines[1]));
        QCOMPARE(r.prompts.messages.last().caption, QStringLiteral("提示"));
        QCOMPARE(r.prompts.messages.last().icon, QMessageBox::Critical);
        QVERIFY(!r.exportShown());
    }
    QCOMPARE(r.prompts.messages.size(), 2);
    // The guard comes first.
    r.run(QStringLiteral("drop table runs"));
    QCOMPARE(r.prompts.messages.last().text, kRefusal);
}

void tst_RunSql::lostConnectionIsRestored()
{
    test::MainWindow r(m_folder.path());
    r.run(QStringLiteral("select connection_id()"));
    const QString id = r.grid()->index(0, 0).data().toString();
    // The window's own session is killed from the admin side; QTRY waits until the window notices
    // it is stale.
    exec(QStringLiteral("KILL CONNECTION ") + id);
    QTRY_VERIFY(r.form->connection().isStale());

    // The next run finds the connection gone before sending anything, connects again, says so
    // first, and runs in the mode the window shows.
    r.run(QStringLiteral("select connection_id()"));
    QVERIFY2(r.page() == QStringLiteral("GridPage"), qPrintable(r.message()->toPlainText()));
    // A new connection id proves the window connected again.
    QVERIFY(r.grid()->index(0, 0).data().toString() != id);
    QVERIFY2(r.status().startsWith(kReconnected), qPrintable(r.status()));
    QVERIFY(r.prompts.messages.isEmpty());
    // The new session is read-only like the window, so the server refuses the procedure and the
    // table keeps three rows.
    r.run(QStringLiteral("call wipe_runs()"));
    QVERIFY2(r.message()->toPlainText().contains(QStringLiteral("READ ONLY")),
             qPrintable(r.message()->toPlainText()));
    // The notice belongs only to the first run on the new session.
    QVERIFY(!r.message()->toPlainText().startsWith(kReconnected)); // said once
    QCOMPARE(rowsInTable(), 3);
}

// The session's state goes with a lost connection; the run that connects again says so, and
// nothing of the old transaction is committed by it.
void tst_RunSql::reconnectIsNeverSilent_data()
{
    QTest::addColumn<QString>("before");   // run on the session that is then killed
    QTest::addColumn<QString>("after");    // run until it runs on a new session
    QTest::addColumn<QString>("expected"); // the outcome after the notice
    QTest::newRow("open transaction, then COMMIT")
        << "START TRANSACTION; UPDATE runs SET note = 'lost' WHERE id = 1"
        << "COMMIT" << affected(0);
    // USE is lost with the session, so database() on the new one returns the configured database,
    // not information_schema.
    QTest::newRow("USE, then a query") << "use information_schema"
                                       << "select database()"
                                       << "";
}

void tst_RunSql::reconnectIsNeverSilent()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    test::MainWindow r(m_folder.path());
    r.setWritable(true);
    r.run(before);
    // The message in the normal text colour shows the before text ran without error.
    QCOMPARE(r.messageColour(), r.message()->palette().color(QPalette::Text));
    exec(QStringLiteral("KILL CONNECTION %1").arg(r.form->connection().serverThreadId()));
    // The first run after the kill may only find the connection gone.
    r.run(after);
    // If the first run only found the connection gone, the second one connects again and runs.
    if (r.form->connection().lost())
        r.run(after);
    if (expected.isEmpty()) {
        QVERIFY2(r.status().startsWith(kReconnected), qPrintable(r.status()));
        QCOMPARE(r.grid()->index(0, 0).data().toString(), test::testDb().database);
    } else {
        QCOMPARE(r.message()->toPlainText(), kReconnected + u'\n' + expected);
    }
    // Row 1 keeps its seeded note, so nothing of the old transaction was committed.
    QCOMPARE(test::firstCell(m_admin, QStringLiteral("SELECT note FROM runs WHERE id = 1")),
             QStringLiteral("一").toUtf8());
}

// Read-only mode can't be switched on under an open transaction, which would stay writable.
void tst_RunSql::openTransactionKeepsWritableMode()
{
    test::MainWindow r(m_folder.path());
    r.setWritable(true);
    r.run(QStringLiteral("START TRANSACTION; UPDATE runs SET note = 'pending' WHERE id = 2"));
    // With a transaction open, switching to read-only is refused with an information box and the
    // mode stays writable.
    r.trigger("actModal");
    QVERIFY(r.writable());
    QCOMPARE(r.prompts.messages.size(), 1);
    QCOMPARE(r.prompts.messages[0].text,
             QStringLiteral("当前有未提交的事务，请先提交（COMMIT）或回滚（ROLLBACK）后再切换到只读"
                            "模式。"));
    QCOMPARE(r.prompts.messages[0].caption, QStringLiteral("岚拓数据库执行工具"));
    QCOMPARE(r.prompts.messages[0].icon, QMessageBox::Information);
    r.run(QStringLiteral("ROLLBACK"));
    // After ROLLBACK the switch succeeds with no new box, and row 2 keeps its seeded note.
    r.trigger("actModal");
    QVERIFY(!r.writable());
    QCOMPARE(r.prompts.messages.size(), 1);
    QCOMPARE(test::firstCell(m_admin, QStringLiteral("SELECT note FROM runs WHERE id = 2")),
             QByteArray("two"));
}

// Texts on the command path that return rows: the rows are shown, not dropped.
void tst_RunSql::commandRowsAreShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstCell");
    // desc lists the two columns of runs, id first.
    QTest::newRow("desc") << "desc runs" << 2 << "id";
    QTest::newRow("describe") << "DESCRIBE runs" << 2 << "id";
    // explain returns one plan row whose first column is 1.
    QTest::newRow("explain") << "explain select * from runs" << 1 << "1";
    QTest::newRow("with ... select") << "with t as (select 5 as a) select * from t" << 1 << "5";
    QTest::newRow("select after a comment")
        << "-- the runs\nselect * from runs order by id" << 3 << "1";
    QTest::newRow("call of a procedure that selects") << "call list_runs()" << 3 << "1";
}

void tst_RunSql::commandRowsAreShown()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    QFETCH(QString, firstCell);
    test::MainWindow r(m_folder.path());
    r.run(text);
    QCOMPARE(r.page(), QStringLiteral("GridPage"));
    QCOMPARE(r.grid()->rowCount(), rows);
    QCOMPARE(r.grid()->index(0, 0).data().toString(), firstCell);
    QVERIFY2(kQueryStatus.match(r.status()).hasMatch(), qPrintable(r.status()));
    QVERIFY(r.exportShown());
    QVERIFY(r.prompts.messages.isEmpty());
}

void tst_RunSql::errorLineIsMarked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selection"); // run lines 5 to the end as the selection
    QTest::addColumn<int>("marked");     // editor line, 0-based; -1: none
    // The server counts from the first line of what it got: after the trimmed blank lines.
    QTest::newRow("whole text after blank lines") << "\r\n\r\nselect 1,\r\n  from runs\r\n"
                                                  << false << 3;
    QTest::newRow("selection from line 5")
        << "select 1;\r\n-- 2\r\n-- 3\r\n-- 4\r\nselect 1,\r\n  from\r\n  runs" << true << 5;
    QTest::newRow("an error without a line") << "select * from nowhere" << false << -1;
}

void tst_RunSql::errorLineIsMarked()
{
    QFETCH(QString, text);
    QFETCH(bool, selection);
    QFETCH(int, marked);
    test::MainWindow r(m_folder.path());
    auto* editor = r.child<SqlEditor>(QStringLiteral("mmoScript"));
    editor->setText(text);
    if (selection) {
        editor->setSelection(4, 0, editor->lines() - 1, 6);
        r.trigger("actRunSel");
    } else {
        r.trigger("actRun");
    }
    QCOMPARE(r.messageColour(), QColor(Qt::red));
    QCOMPARE(editor->errorLine(), marked);
    if (marked >= 0) {
        int line = -1, index = -1;
        // The cursor is moved to the marked line as well.
        editor->getCursorPosition(&line, &index);
        QCOMPARE(line, marked);
        // Gone at the next run.
        editor->setText(QStringLiteral("select 1"));
        r.trigger("actRun");
        QCOMPARE(editor->errorLine(), -1);
    }
}

void tst_RunSql::f6MovesTheFocus()
{
    test::MainWindow r(m_folder.path());
    // Keyboard focus is only granted once the window is active, so the focus checks would fail
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(r.form.get()));
    r.editor()->setFocus();
    // On the grid page F6 moves between editor and grid, both ways.
    QTest::keyClick(r.editor(), Qt::Key_F6);
    QTRY_VERIFY(r.child<QTableView>(QStringLiteral("grdResult"))->hasFocus());
    QTest::keyClick(r.child<QTableView>(QStringLiteral("grdResult")), Qt::Key_F6);
    QTRY_VERIFY(r.editor()->hasFocus());
    // Once do 1 has put the message page up, F6 goes from the editor to the message box instead of
    // the grid.
    r.run(QStringLiteral("do 1")); // the message page shows
    r.editor()->setFocus();
    QTest::keyClick(r.editor(), Qt::Key_F6);
    QTRY_VERIFY(r.message()->hasFocus());
    QCOMPARE(r.editor()->accessibleName(), QStringLiteral("SQL脚本"));
    QCOMPARE(r.message()->accessibleName(), QStringLiteral("执行结果"));
}

QTEST_MAIN(tst_RunSql)
#include "tst_RunSql.moc"
