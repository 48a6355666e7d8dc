// Sorting by a header click and filtering with Ctrl+F in the real window over the test server:
// the three states of a header with its arrow, numbers, NULL and Chinese text in their order;
// copy and export in the order shown; the filter field, its status and Esc; each result tab with
// its own order and filter.

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "editor/SqlEditor.h"
#include "model/ResultModel.h"
#include "results/FilterBar.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;
using namespace Qt::StringLiterals;

namespace {

// The first column of every row, as shown.
QList<int> idsShown(const QTableView* grid)
{
    // Reads through the view's own model, so the order checked is the order the model itself holds
    // after sorting or filtering; a NULL id would read as 0.
    QList<int> ids;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        ids.append(grid->model()->index(row, 0).data().toInt());
    return ids;
}

model::ResultModel* modelOf(const QTableView* grid)
{
    // qobject_cast gives nullptr when the view's model is not a ResultModel; settle and the filter
    // calls dereference the result directly.
    return qobject_cast<model::ResultModel*>(grid->model());
}

void clickHeader(QTableView* grid, int column)
{
    QHeaderView* header = grid->horizontalHeader();
    // Aims at the middle of the section in header viewport coordinates; sectionViewportPosition
    // already accounts for horizontal scrolling, so a scrolled grid still gets the intended
    // column.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The first cells of the workbook's first sheet, rows 2 ... 1 + count.
QList<int> exportedIds(const QString& path, int count)
{
    // For count 3 this asks for rows "2,3,4"; the same strings are later used as keys into the
    // JSON rows.
    QStringList rows;
    for (int row = 2; row <= count + 1; ++row)
        rows.append(QString::number(row));
    QProcess reader;
    reader.start(QStringLiteral(QUARVEL_XLSX_PYTHON),
                 {QStringLiteral(QUARVEL_XLSX_DUMP), path, rows.join(u',')});
    // A failed or timed-out reader only logs a warning; parsing goes on with whatever output came,
    // and the caller's comparison decides the result.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        qWarning() << "reader failed:" << reader.readAllStandardError();
    const QJsonObject sheet = QJsonDocument::fromJson(reader.readAllStandardOutput())
                                  .object()[u"sheets"_s]
                                  .toArray()
                                  .first()
                                  .toObject();
    QList<int> ids;
    for (const QString& row : rows)
        ids.append(sheet[u"rows"_s][row][0].toObject()[u"value"_s].toVariant().toInt());
    return ids;
}

// Types `text` into `field`: keys for ASCII, Chinese as an input method commits it.
void type(QWidget* field, const QString& text)
{
    // Each QChar is handled on its own, so ASCII keys and committed characters can be mixed in one
    // string.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, char(c.unicode()));
        } else {
            // QTest::keyClick with a char cannot produce a non-ASCII character, so it arrives the
            // way an input method delivers finished text.
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(field, &commit);
        }
    }
}

} // namespace

// Test functions run in declaration order with init before each; all share one window, and init's
// fresh run is what clears any sort or filter a previous function left.
class tst_GridOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void headerClicks_data();
    void headerClicks();
    void copyAndExportFollowTheOrderShown();
    void filter_data();
    void filter();
    void filterKeysBelongToTheGrid();
    void eachTabHasItsOwnOrderAndFilter();
    void newRunDropsOrderAndFilter();

private:
    QTableView* grid() const { return m_window->gridView(); }
    void settle(QTableView* view) const
    {
        // QTRY_VERIFY_WITH_TIMEOUT keeps the event loop running while it polls, so reordering that
        // completes through events can finish; the test fails if the model is still busy after 20
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!modelOf(view)->isReordering(), 20000);
    }

    // Holds the connection config the window is built from; declared before m_window, so it is
    // destroyed after the window.
    QTemporaryDir m_folder;
    std::unique_ptr<test::MainWindow> m_window;
};

void tst_GridOrder::initTestCase()
{
    // Text compares by the user's collation: Chinese here.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The config must exist before the window below is built from the same folder.
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    db::Connection admin;
    admin.open(test::testDb());
    // Dropping first lets every run start from the same six rows.
    test::execSql(admin, u"DROP TABLE IF EXISTS ordered"_s);
    // Each column exercises one comparison: name mixes numeric-looking text, a NULL and two equal
    // Chinese values; amount holds two 30-digit values that differ only in the tenth decimal; note
    // differs by case; big reaches 18446744073709551615, above the signed 64-bit range.
    test::execSql(admin, u"CREATE TABLE ordered (id INT, name VARCHAR(20), amount DECIMAL(40,10),"
                         " note VARCHAR(20), big BIGINT UNSIGNED)"_s);
    test::execSql(admin, u"INSERT INTO ordered VALUES"
                         " (1, '10', 10.5, 'Alpha', 18446744073709551615),"
                         " (2, '9', -2, 'beta', 9),"
                         " (3, NULL, 100, 'ALPHABET', 18446744073709551614),"
                         " (4, '张三', NULL, 'gamma', 10),"
                         " (5, '阿', 123456789012345678901234567890.0000000001, 'Delta', NULL),"
                         " (6, '阿', 123456789012345678901234567890, 'beta', 0)"_s);
    m_window = std::make_unique<test::MainWindow>(m_folder.path());
    QVERIFY(m_window->waitForActive());
}

void tst_GridOrder::init()
{
    // Shortcuts reach the active window only; an export's progress window took it for a while.
    m_window->form->activateWindow();
    QVERIFY(m_window->waitForActive());
    // Every test function starts from this unsorted, unfiltered result in id order, 1 through 6.
    m_window->run(u"select * from ordered order by id"_s);
    QCOMPARE(grid()->model()->rowCount(), 6);
}

void tst_GridOrder::headerClicks_data()
{
    // Each row gives a column index, in declaration order from id at 0 to big at 4, and the ids
    // expected after one and after two clicks.
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("ascending");
    QTest::addColumn<QList<int>>("descending");
    // NULL first ascending; "10" before "9" as text; pinyin: 阿 (a) before 张 (zhang); equal
    // values in the server's order both ways.
    QTest::newRow("text") << 1 << QList<int>{3, 1, 2, 5, 6, 4} << QList<int>{4, 5, 6, 2, 1, 3};
    // DECIMAL exactly, past a double's digits; negative first.
    QTest::newRow("DECIMAL") << 2 << QList<int>{4, 2, 1, 3, 6, 5} << QList<int>{5, 6, 3, 1, 2, 4};
    // Ascending: NULL (5), 0 (6), 9 (2), 10 (4), then ...614 (3) and ...615 (1); the top two only
    // order correctly when compared as unsigned 64-bit values.
    QTest::newRow("BIGINT UNSIGNED")
        << 4 << QList<int>{5, 6, 2, 4, 3, 1} << QList<int>{1, 3, 4, 2, 6, 5};
    // Ignoring case gives Alpha, ALPHABET, beta, beta, Delta, gamma; a plain code-unit comparison
    // would put the upper-case ALPHABET and Delta ahead of every lower-case note.
    QTest::newRow("text ignoring case")
        << 3 << QList<int>{1, 3, 2, 6, 5, 4} << QList<int>{4, 5, 2, 6, 3, 1};
}

void tst_GridOrder::headerClicks()
{
    QFETCH(int, column);
    QFETCH(QList<int>, ascending);
    QFETCH(QList<int>, descending);
    QHeaderView* header = grid()->horizontalHeader();
    // init's run leaves no sort, so there is no arrow before the first click.
    QVERIFY(!header->isSortIndicatorShown());

    clickHeader(grid(), column);
    settle(grid());
    // For DECIMAL, ids 6 and 5 differ by 0.0000000001 at 30 integer digits; as doubles they would
    // compare equal and keep the server order 5, 6, so the expected 6, 5 requires an exact
    // comparison.
    QCOMPARE(idsShown(grid()), ascending);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    clickHeader(grid(), column);
    settle(grid());
    QCOMPARE(idsShown(grid()), descending);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // The third click returns to the server's order and hides the arrow, completing the cycle
    // ascending, descending, none.
    clickHeader(grid(), column);
    settle(grid());
    QCOMPARE(idsShown(grid()), (QList<int>{1, 2, 3, 4, 5, 6}));
    QVERIFY(!header->isSortIndicatorShown());

    // Another column after a sort starts ascending again.
    clickHeader(grid(), column);
    // No settle between the two clicks, so the switch to column 0 has to hold even while the first
    // sort may still be running; id ascending matches the server order, hence 1 to 6.
    clickHeader(grid(), 0);
    settle(grid());
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(idsShown(grid()), (QList<int>{1, 2, 3, 4, 5, 6}));
}

void tst_GridOrder::copyAndExportFollowTheOrderShown()
{
    // Two clicks on amount give descending order, with the NULL amount (id 4) last.
    clickHeader(grid(), 2);
    clickHeader(grid(), 2);
    settle(grid());
    QCOMPARE(idsShown(grid()), (QList<int>{5, 6, 3, 1, 2, 4}));
    // The current cell moved by keys after the sort is what is copied.
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(0, 0));
    // Row 0 holds id 5 after the sort and Down moves to row 1, id 6; in the server's order row 1
    // would be id 2, so the copied 6 shows the copy follows the displayed order.
    QTest::keyClick(grid(), Qt::Key_Down);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), u"6\n"_s);
    // Ctrl+A selects every cell; the copy is then one tab-separated line per row, and only each
    // line's first field is compared.
    QTest::keyClick(grid(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    QStringList firstCells;
    for (const QString& line : QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts))
        firstCells.append(line.section(u'\t', 0, 0));
    QCOMPARE(firstCells, (QStringList{u"5"_s, u"6"_s, u"3"_s, u"1"_s, u"2"_s, u"4"_s}));

    const QString sorted = m_window->path(u"sorted.xlsx"_s);
    m_window->exportTo(sorted);
    QCOMPARE(exportedIds(sorted, 6), (QList<int>{5, 6, 3, 1, 2, 4}));

    // Filtered: only the rows shown, in their order.
    modelOf(grid())->setFilterText(u"beta"_s);
    // The model's filter is set directly, bypassing the bar; "beta" matches the notes of ids 2 and
    // 6.
    settle(grid());
    const QString filtered = m_window->path(u"filtered.xlsx"_s);
    m_window->exportTo(filtered);
    // Ids 6 and 2 stay in descending amount order; the third requested sheet row does not exist,
    // and its missing cell reads as 0, so only two rows were exported.
    QCOMPARE(exportedIds(filtered, 3), (QList<int>{6, 2, 0}));
}

void tst_GridOrder::filter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("ids");
    // "ALPHA" matches Alpha (1) and ALPHABET (3) in the note column, though neither is stored in
    // that case.
    QTest::newRow("any case, any column") << u"ALPHA"_s << QList<int>{1, 3};
    QTest::newRow("Chinese") << u"阿"_s << QList<int>{5, 6};
    // DECIMAL(40,10) displays -2 with ten decimals, and the filter matches that displayed text.
    QTest::newRow("a number as shown") << u"-2.0000000000"_s << QList<int>{2};
    // The NULL cells (name of 3, amount of 4, big of 5) do not count as the text "null", and no
    // other cell contains it.
    QTest::newRow("NULL is no text") << u"null"_s << QList<int>{};
}

void tst_GridOrder::filter()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, ids);
    const QString runStatus = m_window->status();
    // Kept so that, after Esc, the status can be checked to be exactly the run's status again.
    QVERIFY(runStatus.startsWith(u"耗时"_s));
    auto* bar = m_window->child<results::FilterBar>("pnlFilter");
    QVERIFY(bar && !bar->isVisible());

    grid()->setFocus();
    // With the grid focused, Ctrl+F opens the bar and moves focus into its field.
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    auto* field = m_window->child<QLineEdit>("edtFilter");
    QCOMPARE(QApplication::focusWidget(), field);
    type(field, typed);
    settle(grid());
    QCOMPARE(idsShown(grid()), ids);
    // While a filter is active, the status shows the visible count over the 6 fetched rows.
    QCOMPARE(m_window->status(), u"显示 %1 / 6 条记录"_s.arg(ids.size()));
    // Above the status bar.
    const auto* statusBar = m_window->child<QWidget>("RzStatusBar1");
    // The bar's bottom edge, mapped into the window, must meet the status bar's top edge.
    QCOMPARE(bar->mapTo(m_window->form.get(), QPoint(0, bar->height())).y(),
             statusBar->mapTo(m_window->form.get(), QPoint(0, 0)).y());

    // Esc clears it: every row, the run's status, the focus back in the grid.
    QTest::keyClick(field, Qt::Key_Escape);
    settle(grid());
    QVERIFY(!bar->isVisible());
    QCOMPARE(idsShown(grid()), (QList<int>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(m_window->status(), runStatus);
    QCOMPARE(QApplication::focusWidget(), grid());
    QCOMPARE(modelOf(grid())->filterText(), QString());
}

void tst_GridOrder::filterKeysBelongToTheGrid()
{
    auto* bar = m_window->child<results::FilterBar>("pnlFilter");
    // In the editor Ctrl+F is the editor's find.
    m_window->editor()->setFocus();
    // With the editor focused, the same shortcut opens the editor's find bar and leaves the grid's
    // filter bar hidden.
    QTest::keyClick(m_window->editor(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!bar->isVisible());
    QVERIFY(m_window->child<QWidget>("barFind")->isVisible());
    // Esc is sent to whichever widget holds focus once the find bar has opened.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

void tst_GridOrder::eachTabHasItsOwnOrderAndFilter()
{
    // Two statements give two result tabs over the same table; the second selects only id and
    // note, so its column 1 is note.
    m_window->run(u"select * from ordered order by id; select id, note from ordered order by id"_s);
    auto* tabs = m_window->child<QTabWidget>("tabResults");
    QCOMPARE(tabs->count(), 2);
    // The first tab's page is itself a QTableView; the second tab's view is found below its page.
    auto* first = qobject_cast<QTableView*>(tabs->widget(0));
    auto* bar = m_window->child<results::FilterBar>("pnlFilter");
    auto* field = m_window->child<QLineEdit>("edtFilter");

    first->setFocus();
    QTest::keyClick(first, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(field, u"beta"_s);
    settle(first);
    // Without a sort the filter keeps the server order: 2, then 6.
    QCOMPARE(idsShown(first), (QList<int>{2, 6}));

    tabs->setCurrentIndex(1);
    auto* second = tabs->widget(1)->findChild<QTableView*>(); // made when first shown
    QVERIFY(second);
    // The filter belongs to the first tab only: on the second the bar is hidden and the status is
    // the run's again.
    QVERIFY(!bar->isVisible());
    QCOMPARE(idsShown(second), (QList<int>{1, 2, 3, 4, 5, 6}));
    QVERIFY(m_window->status().startsWith(u"耗时"_s));
    clickHeader(second, 1);
    settle(second);
    // Same order as the case-insensitive note row of headerClicks_data.
    QCOMPARE(idsShown(second), (QList<int>{1, 3, 2, 6, 5, 4}));

    tabs->setCurrentIndex(0);
    // Back on the first tab its filter text and count return, and each tab's header keeps its own
    // arrow state.
    QVERIFY(bar->isVisible());
    QCOMPARE(field->text(), u"beta"_s);
    QCOMPARE(m_window->status(), u"显示 2 / 6 条记录"_s);
    QVERIFY(!first->horizontalHeader()->isSortIndicatorShown());
    QVERIFY(second->horizontalHeader()->isSortIndicatorShown());
    QTest::keyClick(field, Qt::Key_Escape);
}

void tst_GridOrder::newRunDropsOrderAndFilter()
{
    // Sort, open the bar and type, all without settling.
    clickHeader(grid(), 1);
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(m_window->child<QLineEdit>("edtFilter"), u"a"_s);
    // Straight away, while the work may be in flight.
    m_window->run(u"select * from ordered order by id desc"_s);
    settle(grid());
    // The new query's descending ids stand as they are: neither the name sort nor the filter "a"
    // from before survives.
    QCOMPARE(idsShown(grid()), (QList<int>{6, 5, 4, 3, 2, 1}));
    QVERIFY(!grid()->horizontalHeader()->isSortIndicatorShown());
    QVERIFY(!m_window->child<results::FilterBar>("pnlFilter")->isVisible());
    QVERIFY(m_window->status().startsWith(u"耗时"_s));
}

// QTEST_MAIN creates a QApplication, which the widgets need, and runs every test function.
QTEST_MAIN(tst_GridOrder)
#include "tst_GridOrder.moc"
