// Column widths of the result grid: fitted to the header and the values on screen when the
// first rows arrive, again when the fetch ends and on demand (the grid's menu, a double-click
// on a header border), to a cap; columns off screen are left alone.

#include "MemoryResult.h"
#include "results/ResultPane.h"
#include "ui/Design.h"

#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace quarvel;

namespace {

constexpr int kRows = 100000;
constexpr int kWideRow = 10;   // on screen
constexpr int kWiderRow = 150; // below the screen

QByteArray valueAt(int row)
{
    if (row == kWideRow)
        return QByteArray(24, 'W');
    if (row == kWiderRow)
        return QByteArray(200, 'W');
    return "x";
}

} // namespace

class tst_ColumnWidths : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fittedToTheRowsOnScreenAtTheEnd();
    void onDemandToTheRowsScrolledTo();
    void doubleClickOnABorderFitsThatColumn();
    void onlyColumnsOnScreenAreMeasured();

private:
    int width(int column) const { return m_pane->grid()->columnWidth(column); }
    int advance(const QByteArray& text) const
    {
        return m_pane->grid()->fontMetrics().horizontalAdvance(QString::fromLatin1(text));
    }
    // A result of kRows rows that arrives in two parts: three short rows, then the rest.
    void showArriving();

    std::unique_ptr<results::ResultPane> m_pane;
};

void tst_ColumnWidths::init()
{
    m_pane = std::make_unique<results::ResultPane>();
    m_pane->resize(800, 400);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
}

void tst_ColumnWidths::cleanup()
{
    m_pane.reset();
}

void tst_ColumnWidths::showArriving()
{
    auto result = test::memoryResult(
        {test::memoryField(QStringLiteral("v"), db::FieldKind::PlainString),
         test::memoryField(QStringLiteral("a rather long title"), db::FieldKind::PlainString)});
    m_pane->showResult(result);
    for (int row = 0; row < 3; ++row)
        test::appendRow(*result, {valueAt(row), QByteArray("1")});
    m_pane->noteRowsArrived();
    QCOMPARE(m_pane->grid()->model()->rowCount(), 3);
    // Fitted to the first rows: far narrower than the wide value to come.
    QVERIFY(width(0) < advance(valueAt(kWideRow)));
    for (int row = 3; row < kRows; ++row)
        test::appendRow(*result, {valueAt(row), QByteArray("1")});
    m_pane->noteRowsArrived();
    m_pane->showAllRows();
    QCOMPARE(m_pane->grid()->model()->rowCount(), kRows);
    // The view takes in the new rows when it next lays itself out.
    QTRY_VERIFY(m_pane->grid()->verticalScrollBar()->maximum() > kRows / 2);
}

void tst_ColumnWidths::fittedToTheRowsOnScreenAtTheEnd()
{
    showArriving();
    // The wide value on screen fits; the wider one far below did not count.
    QVERIFY2(width(0) >= advance(valueAt(kWideRow)), qPrintable(QString::number(width(0))));
    QVERIFY2(width(0) < qMin(ui::design::kMaxAutoColumnWidth, advance(valueAt(kWiderRow))),
             qPrintable(QString::number(width(0))));
    // The title counts too, with room for the arrow a sort shows: a sorted title is not cut.
    QHeaderView* header = m_pane->grid()->horizontalHeader();
    header->setSortIndicatorShown(true);
    QCOMPARE(width(1), header->sectionSizeHint(1));
    header->setSortIndicatorShown(false);
}

void tst_ColumnWidths::onDemandToTheRowsScrolledTo()
{
    showArriving();
    QTableView* grid = m_pane->grid();
    const int before = width(0);
    grid->scrollTo(grid->model()->index(kWiderRow, 0), QAbstractItemView::PositionAtCenter);
    // Scrolling alone changes nothing; the menu's entry fits to what is on screen now, to the cap.
    QCOMPARE(width(0), before);
    QAction* fit = grid->findChild<QAction*>(QStringLiteral("actFitColumns"));
    QVERIFY(fit);
    QCOMPARE(fit->text(), QStringLiteral("调整列宽"));
    QVERIFY(grid->actions().contains(fit)); // in the grid's context menu
    fit->trigger();
    QCOMPARE(width(0), ui::design::kMaxAutoColumnWidth);
    // And back at the top, narrower again.
    grid->scrollToTop();
    fit->trigger();
    QCOMPARE(width(0), before);
}

void tst_ColumnWidths::doubleClickOnABorderFitsThatColumn()
{
    showArriving();
    QTableView* grid = m_pane->grid();
    QHeaderView* header = grid->horizontalHeader();
    const int fitted = width(0);
    grid->setColumnWidth(0, 30);
    grid->setColumnWidth(1, 30);
    const int narrow = width(1); // the header's least, maybe more than asked
    const QPoint border(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                        header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, border);
    QCOMPARE(width(0), fitted);
    QCOMPARE(width(1), narrow); // the other column as it was
    // Scrolled down to the wider value: to the cap, not to its whole width.
    grid->scrollTo(grid->model()->index(kWiderRow, 0), QAbstractItemView::PositionAtCenter);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                              header->height() / 2));
    QCOMPARE(width(0), ui::design::kMaxAutoColumnWidth);
}

void tst_ColumnWidths::onlyColumnsOnScreenAreMeasured()
{
    QList<db::Field> fields;
    test::MemoryRow row;
    for (int column = 0; column < 300; ++column) {
        fields.append(
            test::memoryField(QStringLiteral("c%1").arg(column), db::FieldKind::PlainString));
        row.push_back(QByteArray(column % 2 ? 30 : 3, 'm'));
    }
    auto result = test::memoryResult(fields, {row, row});
    m_pane->showResult(result);
    m_pane->showAllRows();
    const QHeaderView* header = m_pane->grid()->horizontalHeader();
    const int lastOnScreen = header->logicalIndexAt(m_pane->grid()->viewport()->width() - 1);
    QVERIFY(lastOnScreen > 1 && lastOnScreen < 100);
    for (int column = 0; column <= lastOnScreen; ++column)
        QVERIFY2(width(column) >=
                     qMin(ui::design::kMaxAutoColumnWidth, advance(row[size_t(column)].value())),
                 qPrintable(QString::number(column)));
    for (int column = lastOnScreen + 2; column < 300; ++column)
        QCOMPARE(width(column), header->defaultSectionSize());
}

QTEST_MAIN(tst_ColumnWidths)
#include "tst_ColumnWidths.moc"
