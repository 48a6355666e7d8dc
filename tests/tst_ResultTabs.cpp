// Every result set of a run on screen, from the real window against the real server: a tab per
// result with its own status, the statements without rows in a last tab, at most 20 tabs, copy
// and keys acting on the selected tab, and a stop that keeps what arrived.

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "editor/SqlEditor.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;
using namespace Qt::StringLiterals;

namespace {

const QRegularExpression
    kStatus(QStringLiteral("^耗时 \\d+\\.\\d{3} 秒，共返回 (\\d+) 条数据库记录$"));

QTabWidget* tabsOf(const test::MainWindow& w)
{
    return w.child<QTabWidget>("tabResults");
}

// Tab `index` selected, as a click on it does, and its grid (made when the tab is first shown).
QTableView* gridOf(const test::MainWindow& w, int index)
{
    tabsOf(w)->setCurrentIndex(index);
    QWidget* page = tabsOf(w)->widget(index);
    if (auto* grid = qobject_cast<QTableView*>(page))
        return grid;
    return page->findChild<QTableView*>();
}

QString cell(const test::MainWindow& w, int tab, int row, int column)
{
    return gridOf(w, tab)->model()->index(row, column).data().toString();
}

} // namespace

class tst_ResultTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneResultHasNoTabBar();
    void aTabPerResult_data();
    void aTabPerResult();
    void rowsChangedAreNotLost();
    void atMostTwentyTabs();
    void copyActsOnTheSelectedTab();
    void keysMoveBetweenTabs();
    void stopKeepsWhatArrived();

private:
    QTemporaryDir m_folder;
    db::Connection m_admin;
};

void tst_ResultTabs::initTestCase()
{
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    QVERIFY_THROWS_NO_EXCEPTION(m_admin.open(test::testDb()));
    test::execSql(m_admin, QStringLiteral("DROP PROCEDURE IF EXISTS p_two"));
    test::execSql(m_admin,
                  QStringLiteral("CREATE PROCEDURE p_two() BEGIN SELECT 1 AS a; SELECT 'x' "
                                 "AS b, 'y' AS c UNION ALL SELECT 'z', 'w'; END"));
    test::execSql(m_admin, QStringLiteral("CREATE TABLE IF NOT EXISTS tabs_t (id INT)"));
    test::execSql(m_admin,
                  QStringLiteral("DELETE FROM tabs_t; INSERT INTO tabs_t VALUES (1), (2)"));
}

void tst_ResultTabs::oneResultHasNoTabBar()
{
    test::MainWindow w(m_folder.path());
    w.run(QStringLiteral("select 1 as a"));
    QCOMPARE(tabsOf(w)->count(), 1);
    QVERIFY(!tabsOf(w)->tabBar()->isVisible());
    QCOMPARE(gridOf(w, 0), w.gridView()); // grdResult is the first result's grid
}

void tst_ResultTabs::aTabPerResult_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("first"); // the first cell of each tab
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("tip"); // of the second tab
    QTest::newRow("two selects") << u"select 1 as a;\nselect 2 as b"_s
                                 << QStringList{u"1"_s, u"2"_s} << QList<int>{1, 1}
                                 << u"select 2 as b"_s;
    QTest::newRow("a procedure that selects twice")
        << u"call p_two()"_s << QStringList{u"1"_s, u"x"_s} << QList<int>{1, 2}
        << u"call p_two()"_s;
}

void tst_ResultTabs::aTabPerResult()
{
    QFETCH(QString, text);
    QFETCH(QStringList, first);
    QFETCH(QList<int>, rows);
    QFETCH(QString, tip);
    test::MainWindow w(m_folder.path());
    w.run(text);
    QTabWidget* tabs = tabsOf(w);
    QCOMPARE(tabs->count(), first.size());
    QVERIFY(tabs->tabBar()->isVisible());
    QCOMPARE(tabs->currentIndex(), 0);
    for (int tab = 0; tab < tabs->count(); ++tab) {
        QCOMPARE(tabs->tabText(tab), QStringLiteral("结果%1").arg(tab + 1));
        QAbstractItemModelTester tester(gridOf(w, tab)->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(cell(w, tab, 0, 0), first[tab]);
        QCOMPARE(gridOf(w, tab)->model()->rowCount(), rows[tab]);
        // Each tab's own status shows when it is selected.
        tabs->setCurrentIndex(tab);
        const QRegularExpressionMatch status = kStatus.match(w.status());
        QVERIFY2(status.hasMatch(), qPrintable(w.status()));
        QCOMPARE(status.captured(1).toInt(), rows[tab]);
    }
    QCOMPARE(tabs->tabToolTip(1), tip);
}

// An UPDATE between two selects: its affected rows are in a last tab.
void tst_ResultTabs::rowsChangedAreNotLost()
{
    test::MainWindow w(m_folder.path());
    w.setWritable(true);
    w.run(QStringLiteral(
        "select count(*) from tabs_t; update tabs_t set id = id where id > 0; select 2"));
    QTabWidget* tabs = tabsOf(w);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(2), QStringLiteral("信息"));
    const QString information = qobject_cast<QPlainTextEdit*>(tabs->widget(2))->toPlainText();
    QVERIFY2(information.startsWith(QStringLiteral("SQL语句执行完毕！共影响了 0 条数据库记录。")) &&
                 information.contains(QStringLiteral("第 2 条：update tabs_t set id = id where id "
                                                     "> 0 —— 影响了 0 条数据库记录")),
             qPrintable(information));
    // Selecting it leaves the run's status in the pane.
    tabs->setCurrentIndex(2);
    QVERIFY2(kStatus.match(w.status()).hasMatch(), qPrintable(w.status()));
}

void tst_ResultTabs::atMostTwentyTabs()
{
    test::MainWindow w(m_folder.path());
    QString script;
    for (int i = 1; i <= 25; ++i)
        script += QStringLiteral("select %1 as n;\n").arg(i);
    w.run(script);
    QTabWidget* tabs = tabsOf(w);
    QCOMPARE(tabs->count(), 20);
    QCOMPARE(cell(w, 19, 0, 0), QStringLiteral("20"));
    QVERIFY2(w.status().endsWith(QStringLiteral(" 另有 5 个结果集未显示")), qPrintable(w.status()));
}

void tst_ResultTabs::copyActsOnTheSelectedTab()
{
    test::MainWindow w(m_folder.path());
    w.run(QStringLiteral("call p_two()"));
    tabsOf(w)->setCurrentIndex(1);
    QTableView* second = gridOf(w, 1);
    second->selectAll();
    QApplication::clipboard()->clear();
    w.child<QAction>("actCopyWithNames")->trigger();
    QCOMPARE(QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("b\tc"), QStringLiteral("x\ty"), QStringLiteral("z\tw")}));
}

void tst_ResultTabs::keysMoveBetweenTabs()
{
    test::MainWindow w(m_folder.path());
    QVERIFY(w.waitForActive());
    w.run(QStringLiteral("select 1; select 2; select 3"));
    QTabWidget* tabs = tabsOf(w);
    // F6 from the editor: the selected tab's grid.
    w.editor()->setFocus();
    QTest::keyClick(w.editor(), Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), gridOf(w, 0));
    const auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return tabs->currentIndex();
    };
    QCOMPARE(key(Qt::Key_PageDown, Qt::ControlModifier), 1);
    QCOMPARE(QApplication::focusWidget(), gridOf(w, 1));
    QCOMPARE(key(Qt::Key_Tab, Qt::ControlModifier), 2);
    QCOMPARE(key(Qt::Key_PageDown, Qt::ControlModifier), 0); // around
    QCOMPARE(key(Qt::Key_PageUp, Qt::ControlModifier), 2);
    QCOMPARE(key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier), 1);
    // And back to the editor, then to the grid of the tab now selected.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QVERIFY(w.editor()->hasFocus());
    QTest::keyClick(w.editor(), Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), gridOf(w, 1));
}

// A stop while the second result streams: the first tab whole, the second's rows received.
void tst_ResultTabs::stopKeepsWhatArrived()
{
    test::MainWindow w(m_folder.path());
    w.start(QStringLiteral("select seq from seq_1_to_3;\n"
                           "select seq, sleep(0.01) from seq_1_to_100000"));
    QTRY_VERIFY_WITH_TIMEOUT(tabsOf(w)->count() == 2 && gridOf(w, 1)->model()->rowCount() >= 5,
                             20000);
    w.child<QAction>("actStop")->trigger();
    QVERIFY(w.waitForRun(5000));
    QTabWidget* tabs = tabsOf(w);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(gridOf(w, 0)->model()->rowCount(), 3);
    QVERIFY2(kStatus.match(w.status()).hasMatch(), qPrintable(w.status()));
    const int kept = gridOf(w, 1)->model()->rowCount();
    QVERIFY(kept >= 5 && kept < 100000);
    QCOMPARE(w.status(), QStringLiteral("已停止，已返回 %1 条数据库记录").arg(kept));
}

QTEST_MAIN(tst_ResultTabs)
#include "tst_ResultTabs.moc"
