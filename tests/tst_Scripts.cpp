// Scripts run as lists of statements from the real window against the real server: errors name
// the statement and the editor line, a procedure's CALL is one statement however many results it
// gives, DELIMITER scripts create routines and triggers, a stop sends nothing more, and Ctrl+Enter
// runs the statement under the caret.

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "editor/SqlEditor.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;
using namespace quarvel::editor;

class tst_Scripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void errorPointsAtStatementAndLine_data();
    void errorPointsAtStatementAndLine();
    void callIsOneStatement_data();
    void callIsOneStatement();
    void delimiterScript();
    void stopSendsNothingMore();
    void runStatementAtCaret_data();
    void runStatementAtCaret();

private:
    void exec(const QString& sql) { test::execSql(m_admin, sql); }
    QByteArray first(const QString& sql) { return test::firstCell(m_admin, sql); }

    QTemporaryDir m_folder;
    db::Connection m_admin;
};

void tst_Scripts::initTestCase()
{
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    QVERIFY_THROWS_NO_EXCEPTION(m_admin.open(test::testDb()));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS script_t (id INT, v INT)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS script_log (v INT)"));
    exec(QStringLiteral("DROP PROCEDURE IF EXISTS p_sel"));
    exec(QStringLiteral("CREATE PROCEDURE p_sel() BEGIN SELECT 1 AS a; SELECT 2 AS b; END"));
}

void tst_Scripts::init()
{
    exec(QStringLiteral("DELETE FROM script_t; INSERT INTO script_t VALUES (1, 10), (2, 20);"
                        "DELETE FROM script_log"));
    exec(QStringLiteral("DROP TRIGGER IF EXISTS trg_log; DROP PROCEDURE IF EXISTS p_add"));
}

void tst_Scripts::errorPointsAtStatementAndLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectFrom"); // run from this line to the end as the selection; -1
    QTest::addColumn<QString>("said");   // how the message starts
    QTest::addColumn<int>("marked");     // the editor line marked, 0-based
    // The server counts the lines of the statement it failed, not of the script.
    QTest::newRow("after a three-line first statement")
        << "select 1,\n2,\n3;\nselect * fro script_t" << -1
        << QStringLiteral("第 2 条语句（第 4 行）执行失败：") << 3;
    QTest::newRow("a selection from line 5")
        << "select 0;\n-- b\n-- c\n-- d\nselect 1;\n\nselect\n  * fro script_t" << 4
        << QStringLiteral("第 2 条语句（第 7 行）执行失败：") << 7;
    QTest::newRow("a single statement keeps the server's text")
        << "\n\nselect *\nfro script_t" << -1 << QStringLiteral("You have an error") << 3;
}

void tst_Scripts::errorPointsAtStatementAndLine()
{
    QFETCH(QString, text);
    QFETCH(int, selectFrom);
    QFETCH(QString, said);
    QFETCH(int, marked);
    test::MainWindow w(m_folder.path());
    w.editor()->setText(text);
    if (selectFrom >= 0) {
        const int last = w.editor()->lines() - 1;
        w.editor()->setSelection(selectFrom, 0, last, w.editor()->text(last).size());
        w.trigger("actRunSel");
    } else {
        w.trigger("actRun");
    }
    QVERIFY2(w.messageText().startsWith(said), qPrintable(w.messageText()));
    QCOMPARE(w.messageColour(), QColor(Qt::red));
    QCOMPARE(w.editor()->errorLine(), marked);
}

void tst_Scripts::callIsOneStatement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::newRow("after one CALL") << "call p_sel(); select nosuchcol from script_t"
                                    << QStringLiteral("第 2 条语句（第 1 行）执行失败：");
    QTest::newRow("after two CALLs") << "call p_sel();\ncall p_sel();\nselect x from nosuch"
                                     << QStringLiteral("第 3 条语句（第 3 行）执行失败：");
}

void tst_Scripts::callIsOneStatement()
{
    QFETCH(QString, text);
    QFETCH(QString, said);
    test::MainWindow w(m_folder.path());
    w.run(text);
    QVERIFY2(w.messageText().startsWith(said), qPrintable(w.messageText()));
    const int before = said.section(u' ', 1, 1).toInt() - 1;
    QVERIFY2(w.messageText().endsWith(
                 QStringLiteral("此前的 %1 条语句已执行，共影响了 0 条数据库记录。").arg(before)),
             qPrintable(w.messageText()));
}

// Routines and triggers as the mysql client's scripts and dump files write them.
void tst_Scripts::delimiterScript()
{
    test::MainWindow w(m_folder.path());
    w.setWritable(true);
    w.run(QStringLiteral("DELIMITER //\n"
                         "CREATE PROCEDURE p_add(IN n INT)\n"
                         "BEGIN\n"
                         "  INSERT INTO script_log VALUES (n);\n"
                         "  IF n > 0 THEN\n"
                         "    INSERT INTO script_log VALUES (n + 1);\n"
                         "  END IF;\n"
                         "END//\n"
                         "CREATE TRIGGER trg_log BEFORE INSERT ON script_log FOR EACH ROW\n"
                         "BEGIN\n"
                         "  SET NEW.v = NEW.v * 10;\n"
                         "END//\n"
                         "DELIMITER ;\n"
                         "CALL p_add(1);\n"
                         "SELECT COUNT(*) FROM script_log;"));
    QCOMPARE(w.page(), QStringLiteral("GridPage")); // the last statement's rows
    QCOMPARE(first(QStringLiteral("SELECT GROUP_CONCAT(v ORDER BY v) FROM script_log")),
             QByteArray("10,20"));
    QCOMPARE(w.grid()->index(0, 0).data().toString(), QStringLiteral("2"));
}

// A stop ends the statement that runs and sends none after it.
void tst_Scripts::stopSendsNothingMore()
{
    test::MainWindow w(m_folder.path());
    w.setWritable(true);
    w.start(QStringLiteral("do sleep(0.2); do sleep(30); insert into script_log values (99)"));
    QTRY_COMPARE_WITH_TIMEOUT(
        first(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO "
                             "LIKE 'do sleep(30)%'")),
        QByteArray("1"), 10000);
    w.child<QAction>("actStop")->trigger();
    QVERIFY(w.waitForRun(5000));
    QVERIFY2(w.messageText().startsWith(QStringLiteral("已停止：前 1 条语句已执行。")),
             qPrintable(w.messageText()));
    QCOMPARE(w.messageColour(), QColor(Qt::red));
    // Nothing reaches the server after the stop.
    QCOMPARE(first(QStringLiteral("SELECT COUNT(*) FROM script_log")), QByteArray("0"));
}

void tst_Scripts::runStatementAtCaret_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selected"); // the statement that runs, as selected
    QTest::addColumn<QString>("cell");     // the first cell it shows
    // select 1 / (blank) / select 20 ... spread over two lines / (blank) / select 3
    QTest::newRow("in the first") << 0 << 3 << "select 1 as a"
                                  << "1";
    QTest::newRow("on its delimiter") << 0 << 14 << "select 1 as a"
                                      << "1";
    QTest::newRow("a blank line below it") << 1 << 0 << "select 1 as a"
                                           << "1";
    QTest::newRow("in the second, on its second line") << 3 << 2 << "select 20\n  as b"
                                                       << "20";
    QTest::newRow("in the third") << 5 << 0 << "select 3 as c"
                                  << "3";
    QTest::newRow("after the last delimiter") << 5 << 14 << "select 3 as c"
                                              << "3";
}

void tst_Scripts::runStatementAtCaret()
{
    QFETCH(int, line);
    QFETCH(int, index);
    QFETCH(QString, selected);
    QFETCH(QString, cell);
    test::MainWindow w(m_folder.path());
    QVERIFY(w.waitForActive());
    w.editor()->setText(QStringLiteral("select 1 as a;\n\nselect 20\n  as b;\n\nselect 3 as c;"));
    w.editor()->setCursorPosition(line, index);
    w.editor()->setFocus();
    QTest::keyClick(w.editor(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(w.waitForRun());
    QCOMPARE(w.editor()->selectedText(), selected);
    QCOMPARE(w.page(), QStringLiteral("GridPage"));
    QCOMPARE(w.grid()->rowCount(), 1);
    QCOMPARE(w.grid()->index(0, 0).data().toString(), cell);
    QCOMPARE(w.editor()->text(), // nothing typed: the key ran, it inserted no line break
             QStringLiteral("select 1 as a;\n\nselect 20\n  as b;\n\nselect 3 as c;"));
}

QTEST_MAIN(tst_Scripts)
#include "tst_Scripts.moc"
