// A transaction left open in the window: the pane that says so, and the question before the
// window closes, each answer checked against what the server then holds.

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "db/Connection.h"
#include "session/OutcomeText.h"

#include <QLabel>
#include <QTest>

using namespace quarvel;

class tst_OpenTransaction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paneFollowsTheServer();
    void closingAsks_data();
    void closingAsks();
    void lostTransactionKeepsTheWindow();

private:
    int rows();
    // A window in writable mode with a row inserted in an open transaction.
    void openTransaction(test::MainWindow& w);

    db::Connection m_admin;
};

void tst_OpenTransaction::initTestCase()
{
    QVERIFY_THROWS_NO_EXCEPTION(m_admin.open(test::testDb()));
    test::execSql(m_admin, QStringLiteral("CREATE TABLE IF NOT EXISTS open_tx (id INT)"));
}

int tst_OpenTransaction::rows()
{
    return test::firstCell(m_admin, QStringLiteral("SELECT COUNT(*) FROM open_tx")).toInt();
}

void tst_OpenTransaction::openTransaction(test::MainWindow& w)
{
    test::execSql(m_admin, QStringLiteral("DELETE FROM open_tx"));
    QVERIFY(w.waitForActive());
    w.setWritable(true);
    w.run(QStringLiteral("START TRANSACTION; INSERT INTO open_tx VALUES (1)"));
    QVERIFY2(w.messageText().startsWith(QStringLiteral("SQL语句执行完毕")),
             qPrintable(w.messageText()));
    QVERIFY(w.child<QLabel>("lblTransaction")->isVisible());
    QCOMPARE(rows(), 0); // not yet seen by other sessions
}

void tst_OpenTransaction::paneFollowsTheServer()
{
    test::MainWindow w;
    auto* pane = w.child<QLabel>("lblTransaction");
    QVERIFY(w.waitForActive());
    QVERIFY(!pane->isVisible());
    openTransaction(w);
    QCOMPARE(pane->text(), QStringLiteral("事务未提交"));
    QCOMPARE(pane->palette().color(QPalette::WindowText), QColor(Qt::red));
    w.run(QStringLiteral("SELECT * FROM open_tx"));
    QVERIFY(pane->isVisible()); // a query inside the transaction leaves it open
    w.run(QStringLiteral("COMMIT"));
    QVERIFY(!pane->isVisible());
    QCOMPARE(rows(), 1);
    // A statement that ends the transaction implicitly is seen as well.
    w.run(QStringLiteral("BEGIN; INSERT INTO open_tx VALUES (2)"));
    QVERIFY(pane->isVisible());
    w.run(QStringLiteral("CREATE TABLE IF NOT EXISTS open_tx (id INT)"));
    QVERIFY(!pane->isVisible());
    QCOMPARE(rows(), 2);
}

void tst_OpenTransaction::closingAsks_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("提交") << QMessageBox::Yes << true << 1;
    QTest::newRow("回滚") << QMessageBox::No << true << 0;
    QTest::newRow("取消") << QMessageBox::Cancel << false << 0;
}

void tst_OpenTransaction::closingAsks()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, closes);
    QFETCH(int, rowsAfter);
    test::MainWindow w;
    openTransaction(w);
    w.prompts.messageAnswers << QMessageBox::Discard << answer; // the script, the transaction
    w.form->close();
    QVERIFY(w.waitForRun());
    QTRY_COMPARE(w.form->isVisible(), !closes);
    QCOMPARE(w.prompts.messages.size(), 2); // the script asked about once
    QCOMPARE(w.prompts.messages[1].text, session::commitBeforeClosing());
    QCOMPARE(w.prompts.messages[1].buttons,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(rows(), rowsAfter);
    if (closes)
        return;
    // Still open, and still asked about.
    QVERIFY(w.child<QLabel>("lblTransaction")->isVisible());
    w.prompts.messageAnswers << QMessageBox::Discard << QMessageBox::Yes;
    w.form->close();
    QVERIFY(w.waitForRun());
    QTRY_VERIFY(!w.form->isVisible());
    QCOMPARE(rows(), 1);
}

// The server dropped the session, and its transaction with it: the COMMIT on a new session
// commits nothing, and the window stays to say so.
void tst_OpenTransaction::lostTransactionKeepsTheWindow()
{
    test::MainWindow w;
    QVERIFY(w.waitForActive());
    w.run(QStringLiteral("SELECT CONNECTION_ID()"));
    const QString id = w.grid()->index(0, 0).data().toString();
    openTransaction(w);
    test::execSql(m_admin, QStringLiteral("KILL CONNECTION %1").arg(id));
    w.prompts.messageAnswers << QMessageBox::Discard << QMessageBox::Yes;
    w.form->close();
    QVERIFY(w.waitForRun());
    QTest::qWait(50); // a close would be on its way now
    QVERIFY(w.form->isVisible());
    QVERIFY2(w.messageText().contains(QStringLiteral("重新连接")), qPrintable(w.messageText()));
    QCOMPARE(rows(), 0);
    QVERIFY(!w.child<QLabel>("lblTransaction")->isVisible());
}

QTEST_MAIN(tst_OpenTransaction)
#include "tst_OpenTransaction.moc"
