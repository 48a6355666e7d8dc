// Statements run in the background of the real window against the real server: the window
// stays live, nothing is queued behind a run, and a run is stopped by Esc or the stop button —
// on a live server with KILL QUERY, on a frozen one by abandoning the connection — and when the
// window closes.

#include "MainWindowFixture.h"
#include "TcpRelay.h"
#include "TestDb.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "editor/SqlEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace quarvel;

namespace {

const QString kRunning = QStringLiteral("正在执行SQL语句，请稍候 ...");

// The controls that must not start anything during a run.
const QStringList kRunControls{QStringLiteral("actRun"),     QStringLiteral("actRunSel"),
                               QStringLiteral("actModal"),   QStringLiteral("btnRun"),
                               QStringLiteral("btnRunSel"),  QStringLiteral("btnOpenSql"),
                               QStringLiteral("btnSaveSql"), QStringLiteral("btnExportFile")};

// Shortcuts reach only the active window.
void waitUntilActive(const test::MainWindow& w)
{
    if (!w.waitForActive())
        qWarning("the window did not become active");
}

// Starts the text with Ctrl+R, as the user does, without waiting for it.
void startWithKeys(const test::MainWindow& w, const QString& text)
{
    w.editor()->setText(text);
    w.editor()->setFocus();
    QTest::keyClick(w.editor(), Qt::Key_R, Qt::ControlModifier);
}

QPushButton* stopButton(const test::MainWindow& w)
{
    return w.child<QPushButton>("btnStop");
}

} // namespace

class tst_StopRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowLiveAndLockedDuringRun();
    void pressedTwiceRunsOnce();
    void stop_data();
    void stop();
    void stoppedUpdateLeavesNoPartialWrite();
    void frozenServerIsAbandoned();
    void closingStopsTheStatement();
    void stopAtEveryMoment();
    void stopDoesNotReachTheNextRun();
    void closingDoesNotWaitForAFrozenNameRead();

private:
    int running(const QString& marker);
    QTemporaryDir m_folder;
    db::Connection m_admin;
};

void tst_StopRun::initTestCase()
{
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    QVERIFY_THROWS_NO_EXCEPTION(m_admin.open(test::testDb()));
    test::execSql(m_admin, QStringLiteral("CREATE TABLE IF NOT EXISTS presses (id INT)"));
}

// Statements of other sessions whose text holds `marker`.
int tst_StopRun::running(const QString& marker)
{
    return test::firstCell(m_admin, QStringLiteral("SELECT COUNT(*) FROM information_schema."
                                                   "PROCESSLIST WHERE INFO LIKE '%%%1%%' AND ID "
                                                   "<> CONNECTION_ID()")
                                        .arg(marker))
        .toInt();
}

void tst_StopRun::windowLiveAndLockedDuringRun()
{
    test::MainWindow w(m_folder.path());
    waitUntilActive(w);
    const QList<bool> before = w.enabled(kRunControls);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(100);
    startWithKeys(w, QStringLiteral("select sleep(2)"));
    QVERIFY(w.form->isRunning());
    QCOMPARE(w.status(), kRunning);
    QVERIFY(stopButton(w)->isVisible());
    QCOMPARE(stopButton(w)->text(), QStringLiteral("停止(Esc)"));
    QCOMPARE(w.enabled(kRunControls), QList<bool>(before.size(), false));
    QVERIFY(w.waitForRun());
    // The window's own timers went on while the statement ran.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(w.enabled(kRunControls), before);
    QVERIFY(!stopButton(w)->isVisible());
    QVERIFY2(w.status().startsWith(QStringLiteral("耗时 2.")), qPrintable(w.status()));
}

void tst_StopRun::pressedTwiceRunsOnce()
{
    test::execSql(m_admin, QStringLiteral("DELETE FROM presses"));
    test::MainWindow w(m_folder.path());
    waitUntilActive(w);
    w.trigger("actModal"); // writable
    startWithKeys(w, QStringLiteral("INSERT INTO presses VALUES (1); DO SLEEP(1)"));
    QTRY_COMPARE(running(QStringLiteral("DO SLEEP(1)")), 1);
    QTest::keyClick(w.editor(), Qt::Key_R, Qt::ControlModifier);
    w.child<QPushButton>(QStringLiteral("btnRun"))->click();
    QVERIFY(w.waitForRun());
    // Anything queued behind the run would start as soon as the window looks at its events.
    QCoreApplication::processEvents();
    QVERIFY(!w.form->isRunning());
    QCOMPARE(test::firstCell(m_admin, QStringLiteral("SELECT COUNT(*) FROM presses")),
             QByteArray("1"));
}

void tst_StopRun::stop_data()
{
    QTest::addColumn<bool>("withEsc");
    QTest::addColumn<bool>("query");
    QTest::newRow("Esc stops a command") << true << false;
    QTest::newRow("the button stops a query") << false << true;
}

void tst_StopRun::stop()
{
    QFETCH(bool, withEsc);
    QFETCH(bool, query);
    test::MainWindow w(m_folder.path());
    waitUntilActive(w);
    const unsigned long connectionId = w.form->connection().serverThreadId();
    const QString marker = QStringLiteral("stop-%1").arg(int(query));
    startWithKeys(w, (query ? QStringLiteral("select sleep(30) as `%1`")
                            : QStringLiteral("do sleep(30) /* %1 */"))
                         .arg(marker));
    QTRY_COMPARE(running(marker), 1);
    QElapsedTimer sinceStop;
    sinceStop.start();
    if (withEsc)
        QTest::keyClick(w.editor(), Qt::Key_Escape);
    else
        stopButton(w)->click();
    QVERIFY(w.waitForRun(5000));
    // Ended by the KILL, not by giving the connection up after the grace.
    QVERIFY2(sinceStop.elapsed() < session::Session::kAbandonAfterMs,
             qPrintable(QString::number(sinceStop.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(running(marker), 0, 1000); // the server clears it just after

    if (query) {
        // Stopped while its result came: what arrived stays in the grid, and the status says so.
        QCOMPARE(w.page(), QStringLiteral("GridPage"));
        QVERIFY2(w.status().startsWith(QStringLiteral("已停止，已返回 ")), qPrintable(w.status()));
    } else {
        // The server's own error, shown as every error of that runner.
        QCOMPARE(w.page(), QStringLiteral("MsgPage"));
        QCOMPARE(w.messageColour(), QColor(Qt::red));
        QVERIFY2(w.messageText().contains(QStringLiteral("interrupted")),
                 qPrintable(w.messageText()));
        QCOMPARE(w.status(), QString());
    }

    // Same connection, no reconnect.
    QCOMPARE(w.form->connection().serverThreadId(), connectionId);
    w.editor()->setText(QStringLiteral("select 5"));
    w.trigger("actRun");
    QCOMPARE(w.page(), QStringLiteral("GridPage"));
    QCOMPARE(w.form->connection().serverThreadId(), connectionId);
}

void tst_StopRun::stoppedUpdateLeavesNoPartialWrite()
{
    test::execSql(m_admin, QStringLiteral("DROP TABLE IF EXISTS slow"));
    test::execSql(m_admin,
                  QStringLiteral("CREATE TABLE slow (id INT PRIMARY KEY, v INT) ENGINE=InnoDB"));
    test::execSql(m_admin, QStringLiteral("INSERT INTO slow SELECT seq, 0 FROM seq_1_to_20"));
    test::MainWindow w(m_folder.path());
    waitUntilActive(w);
    w.trigger("actModal");
    // Each row takes a quarter of a second: stopped after a second, some rows were changed.
    startWithKeys(w, QStringLiteral("UPDATE slow SET v = v + 1 WHERE SLEEP(0.25) = 0"));
    const auto rowsLookedAt = [this] {
        return test::firstCell(m_admin, QStringLiteral("SELECT MAX(EXAMINED_ROWS) FROM "
                                                       "information_schema.PROCESSLIST WHERE INFO "
                                                       "LIKE 'UPDATE slow%'"))
            .toInt();
    };
    QTRY_VERIFY_WITH_TIMEOUT(rowsLookedAt() >= 3, 10000);
    stopButton(w)->click();
    QVERIFY(w.waitForRun(5000));
    QVERIFY2(w.messageText().contains(QStringLiteral("interrupted")), qPrintable(w.messageText()));
    QCOMPARE(test::firstCell(m_admin, QStringLiteral("SELECT SUM(v) FROM slow")), QByteArray("0"));
}

void tst_StopRun::frozenServerIsAbandoned()
{
    const core::ConnectionParams db = test::testDb();
    test::TcpRelay relay(db.server, quint16(db.port));
    core::ConnectionParams viaRelay = db;
    viaRelay.port = relay.port();
    QTemporaryDir folder;
    QVERIFY(test::writeConnectionConfig(folder.path(), viaRelay));
    test::MainWindow w(folder.path());
    waitUntilActive(w);
    QVERIFY(w.form->connection().isOpen());
    startWithKeys(w, QStringLiteral("select sleep(30) as frozen"));
    QTRY_COMPARE(running(QStringLiteral("frozen")), 1);
    relay.freeze();
    QElapsedTimer sinceStop;
    sinceStop.start();
    stopButton(w)->click();
    QVERIFY(w.waitForRun(5000));
    QVERIFY2(sinceStop.elapsed() < 5000, qPrintable(QString::number(sinceStop.elapsed())));
    QCOMPARE(w.page(), QStringLiteral("MsgPage"));
    QCOMPARE(w.messageColour(), QColor(Qt::red));
    QVERIFY(w.form->connection().lost());

    // Back again: the next run connects anew.
    relay.thaw();
    w.editor()->setText(QStringLiteral("select 6"));
    w.trigger("actRun");
    QCOMPARE(w.page(), QStringLiteral("GridPage"));
    QVERIFY(w.form->connection().isOpen());
}

void tst_StopRun::closingStopsTheStatement()
{
    test::MainWindow w(m_folder.path());
    waitUntilActive(w);
    startWithKeys(w, QStringLiteral("select sleep(30) as closing"));
    QTRY_COMPARE(running(QStringLiteral("closing")), 1);
    QElapsedTimer closing;
    closing.start();
    w.form->close();
    QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
    QVERIFY(!w.form->isRunning());
    QTRY_COMPARE(running(QStringLiteral("closing")), 0);
}

// A stop asked before the statement was sent, while it ran, just as it ended and after it:
// whatever the window says, the server did. The statement adds one to a counter.
void tst_StopRun::stopAtEveryMoment()
{
    test::execSql(m_admin, QStringLiteral("DROP TABLE IF EXISTS counter"));
    test::execSql(m_admin, QStringLiteral("CREATE TABLE counter (n INT) ENGINE=InnoDB"));
    test::execSql(m_admin, QStringLiteral("INSERT INTO counter VALUES (0)"));
    const auto counter = [this] {
        return test::firstCell(m_admin, QStringLiteral("SELECT n FROM counter")).toInt();
    };
    test::MainWindow w(m_folder.path());
    w.setWritable(true);
    int completed = 0, interrupted = 0;
    // The statement takes about 60 ms; the stops come from at once to well after its end.
    for (int delay = 0; delay <= 90; delay += 2) {
        const int before = counter();
        w.start(QStringLiteral("UPDATE counter SET n = n + 1 WHERE SLEEP(0.06) = 0"));
        if (delay > 0)
            QTest::qWait(delay);
        w.child<QAction>("actStop")->trigger();
        QVERIFY(w.waitForRun(5000));
        const int after = counter();
        QVERIFY2(after == before || after == before + 1, qPrintable(QString::number(after)));
        const QString said = w.messageText();
        if (after == before + 1) {
            ++completed;
            QVERIFY2(said.startsWith(QStringLiteral("SQL语句执行完毕！共影响了 1 条数据库记录。")),
                     qPrintable(QStringLiteral("%1 ms: %2").arg(delay).arg(said)));
            QCOMPARE(w.messageColour(), QApplication::palette().color(QPalette::Text));
        } else {
            ++interrupted;
            QVERIFY2(said.contains(QStringLiteral("interrupted")),
                     qPrintable(QStringLiteral("%1 ms: %2").arg(delay).arg(said)));
            QCOMPARE(w.messageColour(), QColor(Qt::red));
        }
    }
    qInfo("%d completed, %d interrupted", completed, interrupted);
    QVERIFY(completed > 0 && interrupted > 0);
}

// A stop that comes as the statement ends must not kill the next run's statement.
void tst_StopRun::stopDoesNotReachTheNextRun()
{
    test::MainWindow w(m_folder.path());
    for (int delay = 80; delay <= 130; delay += 5) {
        w.start(QStringLiteral("do sleep(0.1)"));
        QTest::qWait(delay);
        w.child<QAction>("actStop")->trigger();
        QVERIFY(w.waitForRun(5000));
        w.run(QStringLiteral("select sleep(0.3) as nobody_stops_this"));
        QVERIFY2(w.status().startsWith(QStringLiteral("耗时 0.")),
                 qPrintable(
                     QStringLiteral("%1 ms: %2 / %3").arg(delay).arg(w.status(), w.messageText())));
        QCOMPARE(w.page(), QStringLiteral("GridPage"));
    }
}

// The names are read on a helper connection that a frozen server leaves hanging: the window
// still goes at once.
void tst_StopRun::closingDoesNotWaitForAFrozenNameRead()
{
    const core::ConnectionParams db = test::testDb();
    test::TcpRelay relay(db.server, quint16(db.port));
    core::ConnectionParams viaRelay = db;
    viaRelay.port = relay.port();
    QTemporaryDir folder;
    QVERIFY(test::writeConnectionConfig(folder.path(), viaRelay));
    auto w = std::make_unique<test::MainWindow>(folder.path());
    QVERIFY(w->form->connection().isOpen());
    relay.freeze();
    w->form->session().readSchema();
    QTest::qWait(200); // the read is on its way, and hangs
    QElapsedTimer closing;
    closing.start();
    w->form->close();
    w.reset();
    QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
}

QTEST_MAIN(tst_StopRun)
#include "tst_StopRun.moc"
