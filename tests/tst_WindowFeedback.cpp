// What the window tells while it works and where the keys take the user: a long status text
// that leaves the window's size alone, the running text on the page that is shown, the export
// on Ctrl+E and within Tab's reach.

#include "MainWindowFixture.h"
#include "editor/SqlEditor.h"
#include "results/ResultPane.h"
#include "session/OutcomeText.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace quarvel;

class tst_WindowFeedback : public QObject
{
    Q_OBJECT

private slots:
    void longStatusKeepsTheWindowsWidth();
    void commandShowsThatItRunsOnItsPage();
    void exportByKeys();
};

void tst_WindowFeedback::longStatusKeepsTheWindowsWidth()
{
    test::MainWindow w;
    QVERIFY(w.waitForActive());
    const int width = w.form->width();
    const int minimum = w.form->minimumSizeHint().width();
    auto* pane = w.form->findChild<results::ResultPane*>();
    const QString text = QStringLiteral("已导出 1 条记录到 ") + QString(300, QChar(u'长'));
    pane->setStatus(text);
    QTest::qWait(50); // the layout settles on the next pass of the event loop
    QCOMPARE(w.form->width(), width);
    QCOMPARE(w.form->minimumSizeHint().width(), minimum);
    auto* status = w.child<QLabel>("stpResult");
    QVERIFY(status->width() < status->fontMetrics().horizontalAdvance(text));
    QCOMPARE(status->text(), text); // whole, for whoever reads it
    QCOMPARE(status->toolTip(), text);
}

void tst_WindowFeedback::commandShowsThatItRunsOnItsPage()
{
    test::MainWindow w;
    w.start(QStringLiteral("do sleep(0.5)"));
    QVERIFY(w.form->isRunning());
    QCOMPARE(w.page(), QStringLiteral("MsgPage"));
    QCOMPARE(w.messageText(), session::runningText());
    QVERIFY(w.waitForRun());
    QCOMPARE(w.messageText(), QStringLiteral("SQL语句执行完毕！共影响了 0 条数据库记录。"));
}

void tst_WindowFeedback::exportByKeys()
{
    test::MainWindow w;
    QVERIFY(w.waitForActive());
    auto* exportKey = w.child<QAction>("actExport");
    QVERIFY(!exportKey->isEnabled()); // no result yet, no button
    w.run(QStringLiteral("select 1 as a"));
    QVERIFY(w.exportShown());
    QVERIFY(exportKey->isEnabled());
    QCOMPARE(exportKey->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));

    // Tab leaves the grid for the export button.
    w.gridView()->setFocus();
    QTest::keyClick(w.gridView(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.button("btnExportFile"));

    w.gridView()->setFocus();
    QTest::keyClick(w.gridView(), Qt::Key_E, Qt::ControlModifier); // cancelled in the dialog
    QCOMPARE(w.prompts.dialogs.size(), 1);
    QCOMPARE(w.prompts.dialogs[0].options.title, QStringLiteral("结果导出为EXCEL文件"));

    // A command hides the button, and the key goes with it.
    w.run(QStringLiteral("do 1"));
    QVERIFY(!w.exportShown());
    QVERIFY(!exportKey->isEnabled());
    QTest::keyClick(w.editor(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(w.prompts.dialogs.size(), 1);
}

QTEST_MAIN(tst_WindowFeedback)
#include "tst_WindowFeedback.moc"
