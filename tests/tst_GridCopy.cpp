// Copying from the result grid of the real window: the selection of any shape as tab-separated
// text, whole values, NULL empty, binary in hex, quoting as spreadsheets read it, with and
// without the column names, from the keys and from the context menu; after keyboard moves, the
// cell moved to.

#include "MainWindowFixture.h"
#include "TestDb.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;

// The metatype is declared so that test data columns and QFETCH can hold a list of rectangles.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// Key is one key press with its modifiers, so that a data row can hold a sequence of moves.
struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

} // namespace

Q_DECLARE_METATYPE(QList<Key>)

class tst_GridCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void copy_data();
    void copy();
    void contextMenuOffersCopies();
    void heldAsUtf8();
    void keysSelectTheCellMovedTo_data();
    void keysSelectTheCellMovedTo();

private:
    QTemporaryDir m_folder;
    // One window is built in initTestCase and shared by every test, along with the grid pointer
    // into it.
    std::unique_ptr<test::MainWindow> m_window;
    QTableView* m_grid = nullptr;
};

void tst_GridCopy::initTestCase()
{
    // The connection settings are written into the folder the window is built over, so the window
    // reaches the test database.
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    db::Connection admin;
    admin.open(test::testDb());
    // The table is dropped first so that each run starts from the same six rows.
    test::execSql(admin, QStringLiteral("DROP TABLE IF EXISTS copied"));
    test::execSql(admin, QStringLiteral("CREATE TABLE copied (id INT, note VARCHAR(6000),"
                                        " b VARBINARY(4))"));
    // The \t and \n escapes put a real tab and a real line break into the stored notes. Row 6's
    // note is 5002 characters long.
    test::execSql(admin, QStringLiteral("INSERT INTO copied VALUES (1, 'plain', x'00FF'),"
                                        " (2, 'tab\\there', NULL), (3, 'line\\nbreak', x''),"
                                        " (4, 'say \"hi\"', x'41'), (5, NULL, NULL),"
                                        " (6, CONCAT('中文', REPEAT('长', 5000)), x'01')"));
    m_window = std::make_unique<test::MainWindow>(m_folder.path());
    // The test waits for the window to be active so that the key clicks reach the grid.
    QVERIFY(QTest::qWaitForWindowActive(m_window->form.get()));
    m_window->child<QsciScintilla>(QStringLiteral("mmoScript"))
        ->setText(QStringLiteral("select * from copied order by id"));
    m_window->trigger("actRun");
    m_grid = m_window->child<QTableView>(QStringLiteral("grdResult"));
    // The query must have filled the grid with all six rows before any copy test runs.
    QCOMPARE(m_grid->model()->rowCount(), 6);
}

void tst_GridCopy::copy_data()
{
    // Each rectangle is x column, y row, width and height, in cells.
    QTest::addColumn<QList<QRect>>("ranges"); // cells: x column, y row
    QTest::addColumn<bool>("withNames");
    QTest::addColumn<QString>("text");
    const QString longText = QStringLiteral("中文") + QString(5000, QChar(0x957F));
    QTest::newRow("one cell") << QList<QRect>{{1, 0, 1, 1}} << false << "plain\n";
    // Rows 0–1 and columns 0–1 are copied, and the embedded tab forces quotes around its value.
    QTest::newRow("a block, a tab quoted")
        << QList<QRect>{{0, 0, 2, 2}} << false << "1\tplain\n2\t\"tab\there\"\n";
    // The empty binary value x'' is copied as "0x".
    QTest::newRow("a row: line break quoted, empty binary")
        << QList<QRect>{{0, 2, 3, 1}} << false << "3\t\"line\nbreak\"\t0x\n";
    QTest::newRow("quotes doubled, binary in hex")
        << QList<QRect>{{1, 3, 2, 1}} << false << "\"say \"\"hi\"\"\"\t0x41\n";
    // Row 5's NULLs copy as empty fields, leaving only the tabs.
    QTest::newRow("NULL is empty") << QList<QRect>{{0, 4, 3, 1}} << false << "5\t\t\n";
    // Only columns 0 and 2 and rows 0 and 3 appear. Each line has two fields, and the crossings
    // that were not selected are empty.
    QTest::newRow("two cells apart: the cells between are empty")
        << QList<QRect>{{0, 0, 1, 1}, {2, 3, 1, 1}} << false << "1\t\n\t0x41\n";
    // The header "b" comes first, then 0x00FF, then row 1's NULL as an empty line.
    QTest::newRow("a column with its name")
        << QList<QRect>{{2, 0, 1, 2}} << true << "b\n0x00FF\n\n";
    QTest::newRow("whole values, not the grid's shortened one")
        << QList<QRect>{{1, 5, 1, 1}} << false << longText + u'\n';
}

void tst_GridCopy::copy()
{
    QFETCH(QList<QRect>, ranges);
    QFETCH(bool, withNames);
    QFETCH(QString, text);
    QItemSelection selection;
    // QRect's bottom and right are inclusive, so {1, 0, 1, 1} selects just the cell at row 0,
    // column 1.
    for (const QRect& r : ranges)
        selection.select(m_grid->model()->index(r.top(), r.left()),
                         m_grid->model()->index(r.bottom(), r.right()));
    m_grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_grid->setFocus();
    // The clipboard is cleared first so that text left by an earlier test cannot pass the check.
    QApplication::clipboard()->clear();
    QTest::keyClick(m_grid, Qt::Key_C,
                    withNames ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void tst_GridCopy::contextMenuOffersCopies()
{
    QStringList captions;
    // The captions are compared in order, because the indices used below rely on it.
    for (const QAction* action : m_grid->actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{QStringLiteral("复制"), QStringLiteral("复制（含列名）"),
                                    QStringLiteral("全选"), QStringLiteral("调整列宽"),
                                    QStringLiteral("筛选"), QStringLiteral("查看值")}));
    QCOMPARE(m_grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    // Select all, then copy with the names: every row under the header.
    m_grid->actions().at(2)->trigger();
    m_grid->actions().at(1)->trigger();
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    QCOMPARE(lines.first(), QStringLiteral("id\tnote\tb"));
    // The split gives 9 pieces: the header, six records, one more from row 3's embedded line
    // break, and the empty piece after the final newline.
    QCOMPARE(lines.size(), 1 + 6 + 2); // header, six rows (one holding a line break), the end
}

// The clipboard holds the text's UTF-8 bytes, under both names of plain text, not a QString of
// twice their size.
void tst_GridCopy::heldAsUtf8()
{
    m_grid->setFocus();
    m_grid->selectionModel()->select(
        QItemSelection(m_grid->model()->index(5, 1), m_grid->model()->index(5, 1)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(m_grid, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* held = QApplication::clipboard()->mimeData();
    QVERIFY(held);
    const QByteArray expected =
        (QStringLiteral("中文") + QString(5000, QChar(0x957F))).toUtf8() + '\n';
    QCOMPARE(held->data(QStringLiteral("text/plain;charset=utf-8")), expected);
    QCOMPARE(held->data(QStringLiteral("text/plain")), expected);
    QCOMPARE(held->text(), QString::fromUtf8(expected));
}

void tst_GridCopy::keysSelectTheCellMovedTo_data()
{
    QTest::addColumn<QList<Key>>("keys"); // from the first cell
    QTest::addColumn<QString>("text");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The last cell is row 5, column 2, which holds x'01'.
    QTest::newRow("Ctrl+End: the last cell") << QList<Key>{{Qt::Key_End, ctrl}} << "0x01\n";
    QTest::newRow("Ctrl+End, Ctrl+Home: the first again")
        << QList<Key>{{Qt::Key_End, ctrl}, {Qt::Key_Home, ctrl}} << "1\n";
    QTest::newRow("Ctrl+Down: the cell below") << QList<Key>{{Qt::Key_Down, ctrl}} << "2\n";
    QTest::newRow("Ctrl+Right: the cell beside") << QList<Key>{{Qt::Key_Right, ctrl}} << "plain\n";
    QTest::newRow("arrows") << QList<Key>{{Qt::Key_Down}, {Qt::Key_Right}} << "\"tab\there\"\n";
    // The window shows all six rows, so PageDown lands on the row with id 6.
    QTest::newRow("PageDown: the last row on screen") << QList<Key>{{Qt::Key_PageDown}} << "6\n";
    // The moves reach row 1, then rows 2 and 3 with Shift, so rows 1–3 of column 0 are copied.
    QTest::newRow("Shift, with or without Ctrl, extends from the cell moved to")
        << QList<Key>{{Qt::Key_Down},
                      {Qt::Key_Down, ctrl | Qt::ShiftModifier},
                      {Qt::Key_Down, Qt::ShiftModifier}}
        << "2\n3\n4\n";
}

void tst_GridCopy::keysSelectTheCellMovedTo()
{
    QFETCH(QList<Key>, keys);
    QFETCH(QString, text);
    m_grid->setFocus();
    // Every case starts from cell (0, 0), with only that cell selected.
    m_grid->selectionModel()->setCurrentIndex(m_grid->model()->index(0, 0),
                                              QItemSelectionModel::ClearAndSelect);
    for (const Key& key : keys)
        QTest::keyClick(m_grid, key.key, key.modifiers);
    QApplication::clipboard()->clear();
    QTest::keyClick(m_grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), text);
    // What is copied is what is framed: the current cell is among the selected.
    QVERIFY(m_grid->selectionModel()->isSelected(m_grid->currentIndex()));
}

QTEST_MAIN(tst_GridCopy)
#include "tst_GridCopy.moc"
