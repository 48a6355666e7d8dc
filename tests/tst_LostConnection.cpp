// A connection that dies, against the real server behind a relay: one dropped while idle is made
// again before the next statement is sent, a statement that reached the server is never sent a
// second time, and rows received before the connection went stay in the grid.

#include "MainWindowFixture.h"
#include "TcpRelay.h"
#include "TestDb.h"

#include <QAction>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;

namespace {

const QString kReconnected = QStringLiteral(
    "数据库连接已断开，已重新连接：原会话中未提交的事务、USE 选择的数据库和会话变量均已失效。");

} // namespace

class tst_LostConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstRunAfterTheServerWentSucceeds();
    void statementThatReachedTheServerIsNotSentAgain();
    void rowsReceivedStay_data();
    void rowsReceivedStay();

private:
    QByteArray first(const QString& sql) { return test::firstCell(m_admin, sql); }
    // How many statements of other sessions hold `marker`.
    int running(const QString& marker)
    {
        return first(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE "
                                    "INFO LIKE '%%%1%%' AND ID <> CONNECTION_ID()")
                         .arg(marker))
            .toInt();
    }

    db::Connection m_admin;
    std::unique_ptr<test::TcpRelay> m_relay;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_LostConnection::initTestCase()
{
    QVERIFY_THROWS_NO_EXCEPTION(m_admin.open(test::testDb()));
    test::execSql(m_admin, QStringLiteral("CREATE TABLE IF NOT EXISTS lost_counter (n INT)"));
}

void tst_LostConnection::init()
{
    const core::ConnectionParams db = test::testDb();
    m_relay = std::make_unique<test::TcpRelay>(db.server, quint16(db.port));
    core::ConnectionParams viaRelay = db;
    viaRelay.port = m_relay->port();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(test::writeConnectionConfig(m_folder->path(), viaRelay));
    test::execSql(m_admin,
                  QStringLiteral("DELETE FROM lost_counter; INSERT INTO lost_counter VALUES (0)"));
}

void tst_LostConnection::cleanup()
{
    m_relay.reset();
    m_folder.reset();
}

// The server went down and came back while the window was idle (the relay hangs up, as a
// restart does): the next run connects again first and runs, with the notice.
void tst_LostConnection::firstRunAfterTheServerWentSucceeds()
{
    test::MainWindow w(m_folder->path());
    w.run(QStringLiteral("select 1"));
    const unsigned long before = w.form->connection().serverThreadId();
    m_relay->cut();
    QTRY_VERIFY(w.form->connection().isStale());
    w.run(QStringLiteral("select 2 as again"));
    QCOMPARE(w.page(), QStringLiteral("GridPage"));
    QCOMPARE(w.grid()->index(0, 0).data().toString(), QStringLiteral("2"));
    QVERIFY2(w.status().startsWith(kReconnected + QStringLiteral(" 耗时 ")),
             qPrintable(w.status()));
    QVERIFY(w.form->connection().serverThreadId() != before);
}

// The link dies while the statement runs on the server: the window says the connection went,
// and the next run does not send it again.
void tst_LostConnection::statementThatReachedTheServerIsNotSentAgain()
{
    test::MainWindow w(m_folder->path());
    w.setWritable(true);
    w.start(QStringLiteral("UPDATE lost_counter SET n = n + 1 WHERE SLEEP(0.5) = 0"));
    QTRY_COMPARE(running(QStringLiteral("UPDATE lost_counter")), 1);
    m_relay->cut();
    QVERIFY(w.waitForRun(5000));
    QCOMPARE(w.messageColour(), QColor(Qt::red));
    QVERIFY2(!w.messageText().contains(QStringLiteral("执行完毕")), qPrintable(w.messageText()));
    // The server finishes it on its own, once.
    QTRY_COMPARE(running(QStringLiteral("UPDATE lost_counter")), 0);
    QCOMPARE(first(QStringLiteral("SELECT n FROM lost_counter")), QByteArray("1"));
    w.run(QStringLiteral("select n from lost_counter"));
    QVERIFY2(w.status().startsWith(kReconnected), qPrintable(w.status()));
    QCOMPARE(w.grid()->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(first(QStringLiteral("SELECT n FROM lost_counter")), QByteArray("1"));
}

void tst_LostConnection::rowsReceivedStay_data()
{
    QTest::addColumn<bool>("killed"); // KILL CONNECTION; else the server goes away
    QTest::newRow("KILL CONNECTION") << true;
    QTest::newRow("the server went away") << false;
}

void tst_LostConnection::rowsReceivedStay()
{
    QFETCH(bool, killed);
    test::MainWindow w(m_folder->path());
    const unsigned long id = w.form->connection().serverThreadId();
    w.start(QStringLiteral("select seq, repeat('x', 200) as pad from seq_1_to_5000000"));
    QTRY_VERIFY_WITH_TIMEOUT(w.grid()->rowCount() > 0, 20000);
    if (killed)
        test::execSql(m_admin, QStringLiteral("KILL CONNECTION %1").arg(id));
    else
        m_relay->cut();
    QVERIFY(w.waitForRun(20000));
    QCOMPARE(w.page(), QStringLiteral("GridPage"));
    const int kept = w.grid()->rowCount();
    QVERIFY(kept > 0 && kept < 5000000);
    QCOMPARE(w.status(), QStringLiteral("连接中断，已返回 %1 条数据库记录").arg(kept));
    QCOMPARE(w.messageColour(), QColor(Qt::red));
    QVERIFY(!w.messageText().isEmpty());
    QVERIFY(!w.messageText().startsWith(QStringLiteral("数据库连接已断开，已重新连接")));
    // The next run connects again and says so.
    w.run(QStringLiteral("select 3"));
    QVERIFY2(w.status().startsWith(kReconnected), qPrintable(w.status()));
}

QTEST_MAIN(tst_LostConnection)
#include "tst_LostConnection.moc"
