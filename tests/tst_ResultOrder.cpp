// Sorting and filtering a result through the grid's model, without a server: values compare as
// their type says (numbers as numbers, DECIMAL and BIGINT UNSIGNED exactly, dates and times,
// text by the user's collation, binary byte by byte), NULL first ascending and last
// descending, equal values in the stored order; a third state back to the server's order;
// filters on the text shown, ignoring case, with sorts; copies in the order shown; a later
// request cancelling one in flight.

#include "MemoryResult.h"
#include "model/ResultModel.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <algorithm>

using namespace quarvel;
using namespace Qt::StringLiterals;
using model::ResultModel;

// Waits until what was asked last shows.
#define SETTLE(model) QTRY_VERIFY_WITH_TIMEOUT(!(model).isReordering(), 20000)

namespace {

// A value as a test table writes it: "NULL" for NULL.
test::MemoryCell cellOf(const QString& text)
{
    // The exact text "NULL" becomes an empty optional, so a test table cannot hold those four
    // letters as a string. Any other text, the empty string included, becomes a present cell
    // holding its UTF-8 bytes.
    if (text == QLatin1String("NULL"))
        return std::nullopt;
    return text.toUtf8();
}

// The stored rows in the order shown.
QList<int> shownRows(const ResultModel& model)
{
    // Walks the view's rows from 0 to rowCount() and maps each through storedRow(). Under a filter
    // the list is shorter than the result, and it always comes in the order shown.
    QList<int> rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.storedRow(row));
    return rows;
}

// Gives 0, 1, …, rows-1: the server's order, which sort(-1) must bring back.
QList<int> storedOrder(int rows)
{
    QList<int> order;
    for (int row = 0; row < rows; ++row)
        order.append(row);
    return order;
}

} // namespace

// Registered so QTest data columns and QFETCH can carry a FieldKind.
Q_DECLARE_METATYPE(db::FieldKind)

class tst_ResultOrder : public QObject
{
    Q_OBJECT

private slots:
    // Locale set and the model tester created once for every test function.
    void initTestCase();
    void cleanupTestCase();
    void nextSort_data();
    void nextSort();
    void sort_data();
    void sort();
    void largeTextSortMatchesAStableSort();
    void sortWaitsForTheWholeResult();
    void filter_data();
    void filter();
    void filterAndSortCombine();
    void copyFollowsTheOrderShown();
    void laterRequestCancelsTheOneInFlight();
    void newResultDropsTheOrder();
    void currentCellMovesWithItsRow();

private:
    // A complete result of one column of `kind` holding `values`, and a second with the stored
    // row number; the model over it is tested as it changes.
    void show(db::FieldKind kind, const QStringList& values, unsigned int decimals = 0);

    // A single model shared by every test. Each test gives it a new result through setResult(), so
    // no order or filter may carry over from an earlier test.
    ResultModel m_model;
    // Checks each signal the model emits and fails the running test on a broken invariant. The
    // large tests drop it and then create it again.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void tst_ResultOrder::initTestCase()
{
    // Text compares by the user's collation: Chinese here, pinyin order.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    m_tester = std::make_unique<QAbstractItemModelTester>(
        &m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Restores the C locale that initTestCase replaced with Chinese.
void tst_ResultOrder::cleanupTestCase()
{
    m_tester.reset();
    QLocale::setDefault(QLocale::c());
}

// Each row is {value, its stored row number as text}. The second column lets a test read the
// stored row back through data(), and it gives the filter digits to match. Only the first field
// gets `decimals`.
void tst_ResultOrder::show(db::FieldKind kind, const QStringList& values, unsigned int decimals)
{
    std::vector<test::MemoryRow> rows;
    for (int row = 0; row < values.size(); ++row)
        rows.push_back({cellOf(values[row]), QByteArray::number(row)});
    m_model.setResult(
        test::memoryResult({test::memoryField(QStringLiteral("v"), kind, decimals),
                            test::memoryField(QStringLiteral("row"), db::FieldKind::Integer)},
                           rows));
    // Marks the result whole; sortWaitsForTheWholeResult shows that sorts and filters do nothing
    // before this.
    m_model.setComplete();
}

// Each row gives the current key (column, order), the clicked column and the expected key. Column
// -1 means no sort. For example, {2, down} clicked on 2 gives {-1, up}, which is the server's
// order.
void tst_ResultOrder::nextSort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("nextColumn");
    QTest::addColumn<Qt::SortOrder>("nextOrder");
    const auto up = Qt::AscendingOrder;
    const auto down = Qt::DescendingOrder;
    QTest::newRow("unsorted: ascending") << -1 << up << 2 << 2 << up;
    QTest::newRow("ascending: descending") << 2 << up << 2 << 2 << down;
    QTest::newRow("descending: the server's order") << 2 << down << 2 << -1 << up;
    QTest::newRow("another column: ascending") << 2 << down << 0 << 0 << up;
    QTest::newRow("another column, sorted up: ascending") << 1 << up << 3 << 3 << up;
    QTest::newRow("no column") << 1 << up << -1 << -1 << up;
}

void tst_ResultOrder::nextSort()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(int, clicked);
    QFETCH(int, nextColumn);
    QFETCH(Qt::SortOrder, nextOrder);
    // The extra parentheses keep the braced SortKey's comma from splitting the macro's arguments.
    QCOMPARE(model::nextSort({column, order}, clicked), (model::SortKey{nextColumn, nextOrder}));
}

void tst_ResultOrder::sort_data()
{
    QTest::addColumn<db::FieldKind>("kind");
    QTest::addColumn<QStringList>("values");   // stored rows 0, 1, ...
    QTest::addColumn<QList<int>>("ascending"); // stored rows
    QTest::addColumn<QList<int>>("descending");
    using K = db::FieldKind;
    // Stored rows 0–4 hold 10, 9, -3, 100, 0. Numerically: -3 (2), 0 (4), 9 (1), 10 (0), 100 (3).
    QTest::newRow("integers as numbers: 9 before 10")
        << K::Integer << QStringList{u"10"_s, u"9"_s, u"-3"_s, u"100"_s, u"0"_s}
        << QList<int>{2, 4, 1, 0, 3} << QList<int>{3, 0, 1, 4, 2};
    // As text by the collator: "-3", "10", "100", "9", giving stored rows 3, 0, 2, 1.
    QTest::newRow("the same digits as text: 10 before 9")
        << K::PlainString << QStringList{u"10"_s, u"9"_s, u"100"_s, u"-3"_s}
        << QList<int>{3, 0, 2, 1} << QList<int>{1, 2, 0, 3};
    // Through a double, the first two and the last two would be equal.
    QTest::newRow("DECIMAL exactly, past a double's digits")
        << K::Decimal
        << QStringList{u"0.30000000000000000001"_s,
                       u"0.3"_s,
                       u"12345678901234567890123456789.5"_s,
                       u"12345678901234567890123456789.4"_s,
                       u"-0.5"_s,
                       u"99999999999999999999999999999999999.000000000000000000000000000001"_s}
        << QList<int>{4, 1, 0, 3, 2, 5} << QList<int>{5, 2, 3, 0, 1, 4};
    // 18446744073709551615 is past qint64's range, and -9223372036854775808 is its minimum.
    // Ascending runs row 3, 0 (4), the qint64 maximum (5), then 9223372036854775808 (2), …614 (1),
    // …615 (0), across the signed limit.
    QTest::newRow("BIGINT UNSIGNED and signed limits")
        << K::Integer
        << QStringList{u"18446744073709551615"_s,
                       u"18446744073709551614"_s,
                       u"9223372036854775808"_s,
                       u"-9223372036854775808"_s,
                       u"0"_s,
                       u"9223372036854775807"_s}
        << QList<int>{3, 4, 5, 2, 1, 0} << QList<int>{0, 1, 2, 5, 4, 3};
    // -10.00 (1), then -1.50 and -1.5 as equals in stored order (0, 5), then 0.00 and -0.00 (2,
    // 3), then 2.00 (4). Descending keeps equals in stored order too: 4, 2, 3, 0, 5, 1.
    QTest::newRow("negatives, and -0 equal to 0 in stored order")
        << K::Decimal
        << QStringList{u"-1.50"_s, u"-10.00"_s, u"0.00"_s, u"-0.00"_s, u"2.00"_s, u"-1.5"_s}
        << QList<int>{1, 0, 5, 2, 3, 4} << QList<int>{4, 2, 3, 0, 5, 1};
    QTest::newRow("NULL first ascending, last descending, in stored order")
        << K::Integer << QStringList{u"5"_s, u"NULL"_s, u"-5"_s, u"NULL"_s}
        << QList<int>{1, 3, 2, 0} << QList<int>{0, 2, 1, 3};
    // -2.5 (1), -0 (4), 1e-3 (3), 3 (2), 1e3 (0): exponents are read as numbers, not text.
    QTest::newRow("doubles") << K::Float
                             << QStringList{u"1e3"_s, u"-2.5"_s, u"3"_s, u"1e-3"_s, u"-0"_s}
                             << QList<int>{1, 4, 3, 2, 0} << QList<int>{0, 2, 3, 4, 1};
    // The zero date 0000-00-00 comes before every real date.
    QTest::newRow("dates, the zero date first")
        << K::Date << QStringList{u"2024-01-02"_s, u"0000-00-00"_s, u"1999-12-31"_s}
        << QList<int>{1, 2, 0} << QList<int>{0, 2, 1};
    QTest::newRow("date-times, fractions after the whole second")
        << K::DateTime
        << QStringList{u"2024-01-01 10:00:00.5"_s, u"2024-01-01 10:00:00"_s,
                       u"2024-01-01 09:59:59.999999"_s, u"2023-12-31 23:59:59"_s}
        << QList<int>{3, 2, 1, 0} << QList<int>{0, 1, 2, 3};
    // As text, "-1" < "-10" and "100" < "9".
    QTest::newRow("times: signs and hours of three digits")
        << K::Time
        << QStringList{u"100:00:00"_s,       u"-01:00:00"_s, u"09:00:00"_s,  u"-10:00:00"_s,
                       u"00:00:00.500000"_s, u"838:59:59"_s, u"-838:59:59"_s}
        << QList<int>{6, 3, 1, 4, 2, 0, 5} << QList<int>{5, 0, 2, 4, 1, 3, 6};
    // By pinyin: 阿 a, 李 li, 王 wang, 张 zhang.
    QTest::newRow("Chinese by pinyin")
        << K::PlainString << QStringList{u"张三"_s, u"李四"_s, u"王五"_s, u"阿"_s}
        << QList<int>{3, 1, 2, 0} << QList<int>{0, 2, 1, 3};
    // Lower case sorts just before the upper case of the same letter, and both come before the
    // next letter. Code-point order would put every capital first.
    QTest::newRow("text: case after the letter, not by code")
        << K::PlainString << QStringList{u"b"_s, u"B"_s, u"a"_s, u"A"_s, u"Z"_s}
        << QList<int>{2, 3, 0, 1, 4} << QList<int>{4, 1, 0, 3, 2};
    // The empty value (1) is a prefix of all, so it comes first; then byte 0x01 (3), then 'a' (2).
    // U+00FF is stored as UTF-8 whose first byte 0xC3 is above 'a', so it comes last.
    QTest::newRow("binary byte by byte, a prefix first")
        << K::VarBytes
        << QStringList{QString::fromLatin1("\xff"), QString(), QStringLiteral("a"),
                       QString(QChar(1))}
        << QList<int>{1, 3, 2, 0} << QList<int>{0, 2, 3, 1};
    // x sits at 0, 2, 4 and y at 1, 3. Descending puts the ys first but still leaves each group in
    // stored order.
    QTest::newRow("equal values keep the stored order both ways")
        << K::PlainString << QStringList{u"x"_s, u"y"_s, u"x"_s, u"y"_s, u"x"_s}
        << QList<int>{0, 2, 4, 1, 3} << QList<int>{1, 3, 0, 2, 4};
    // "abc" does not parse as an integer. It sorts after every number ascending and before them
    // descending, while NULL stays at its own end.
    QTest::newRow("a value not of its type after the rest")
        << K::Integer << QStringList{u"abc"_s, u"2"_s, u"NULL"_s, u"1"_s} << QList<int>{2, 3, 1, 0}
        << QList<int>{0, 1, 3, 2};
}

// The spy is taken after show(), so only the three requests below count: one orderChanged each
// once settled.
void tst_ResultOrder::sort()
{
    QFETCH(db::FieldKind, kind);
    QFETCH(QStringList, values);
    QFETCH(QList<int>, ascending);
    QFETCH(QList<int>, descending);
    show(kind, values);
    QSignalSpy changed(&m_model, &ResultModel::orderChanged);
    // The header's three states: ascending, descending, the server's order.
    m_model.sort(0, Qt::AscendingOrder);
    SETTLE(m_model);
    QCOMPARE(shownRows(m_model), ascending);
    // Column 1 holds the stored row number, so this checks that data() follows the same mapping as
    // storedRow().
    QCOMPARE(m_model.index(0, 1).data().toString(), QString::number(ascending[0]));
    m_model.sort(0, Qt::DescendingOrder);
    SETTLE(m_model);
    QCOMPARE(shownRows(m_model), descending);
    m_model.sort(-1);
    SETTLE(m_model);
    QCOMPARE(shownRows(m_model), storedOrder(int(values.size())));
    // In the server's order the model holds no shown order at all, rather than an identity
    // permutation.
    QVERIFY(!m_model.shownOrder());
    QCOMPARE(changed.count(), 3);
    // The order of any two values as a lone comparison gives it too.
    for (int i = 1; i < ascending.size(); ++i) {
        const test::MemoryCell a = cellOf(values[ascending[i - 1]]);
        const test::MemoryCell b = cellOf(values[ascending[i]]);
        if (a && b)
            QVERIFY2(model::compareValues(kind, *a, *b, QLocale()) <= 0,
                     qPrintable(values[ascending[i - 1]] + u" > "_s + values[ascending[i]]));
    }
}

// Many values, sorted in buckets: the same order as a plain stable sort by the collator, both
// ways, with values that repeat (a bucket of their own), case and width differences the
// collation tells apart, and NULLs.
void tst_ResultOrder::largeTextSortMatchesAStableSort()
{
    constexpr int kRows = 40000;
    const QStringList common{u"甲"_s, u"乙"_s, u"a"_s, u"A"_s, QString(), u"NULL"_s};
    const QString letters = u"张李王阿中文aAbBzZ-0912 "_s;
    QStringList values;
    quint32 state = 12345;
    // A fixed-seed generator, so every run builds the same 40000 values. The shift drops the low
    // bits.
    const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int row = 0; row < kRows; ++row) {
        // About a third of rows repeat a common value. Among these, "NULL" becomes a NULL cell and
        // QString() an empty one, so both cases occur many times.
        if (next() % 3 == 0) {
            values.append(common[next() % common.size()]);
            continue;
        }
        QString value;
        for (int length = 1 + int(next() % 6); length > 0; --length)
            value.append(letters[next() % letters.size()]);
        values.append(value);
    }
    QList<int> nulls, others;
    for (int row = 0; row < kRows; ++row)
        (values[row] == u"NULL"_s ? nulls : others).append(row);
    const QCollator collator;
    QList<int> ascending = others, descending = others;
    // A stable sort keeps equal values in stored order. The descending sort compares with >
    // instead of reversing the ascending list, so equal values keep stored order there too, as the
    // model does.
    std::stable_sort(ascending.begin(), ascending.end(),
                     [&](int a, int b) { return collator.compare(values[a], values[b]) < 0; });
    std::stable_sort(descending.begin(), descending.end(),
                     [&](int a, int b) { return collator.compare(values[a], values[b]) > 0; });
    // NULLs go first ascending and last descending, in stored order both times.
    ascending = nulls + ascending;
    descending += nulls;

    m_tester.reset(); // it would read every cell on each change
    show(db::FieldKind::PlainString, values);
    m_model.sort(0, Qt::AscendingOrder);
    SETTLE(m_model);
    QCOMPARE(shownRows(m_model), ascending);
    m_model.sort(0, Qt::DescendingOrder);
    SETTLE(m_model);
    QCOMPARE(shownRows(m_model), descending);
    // Created again so the tests that follow are checked as before.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        &m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Two rows and not complete: a sort and a filter asked for now are ignored, not queued.
void tst_ResultOrder::sortWaitsForTheWholeResult()
{
    auto result = test::memoryResult(
        {test::memoryField(QStringLiteral("n"), db::FieldKind::Integer)}, {{"2"}, {"1"}});
    m_model.setResult(result);
    m_model.sort(0, Qt::AscendingOrder);
    m_model.setFilterText(QStringLiteral("2"));
    QVERIFY(!m_model.isReordering());
    // The "2" filter was dropped as well: both rows still show.
    QCOMPARE(shownRows(m_model), (QList<int>{0, 1}));
    QCOMPARE(m_model.sortColumn(), -1);
    // Complete, it sorts.
    test::appendRow(*result, {"0"});
    m_model.setComplete();
    // The appended row counts once the result is complete.
    QCOMPARE(m_model.rowCount(), 3);
    m_model.sort(0, Qt::AscendingOrder);
    SETTLE(m_model);
    // Values 2, 1, 0 sit at stored rows 0, 1, 2, so ascending gives 2, 1, 0.
    QCOMPARE(shownRows(m_model), (QList<int>{2, 1, 0}));
}

// The needles run against the six-row table built in filter().
void tst_ResultOrder::filter_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("nothing: every row") << QString() << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("case ignored") << u"hello"_s << QList<int>{0};
    QTest::newRow("case ignored, upper") << u"WORLD"_s << QList<int>{0};
    QTest::newRow("Chinese") << u"中文"_s << QList<int>{1};
    QTest::newRow("beyond ASCII, case ignored") << u"STRAßE"_s << QList<int>{3};
    // Row 4 matches only through "nullable"; NULL cells in it and in the other rows do not match.
    QTest::newRow("NULL never matches its text") << u"null"_s << QList<int>{4};
    // Row 2's bytes ab cd are matched as their hex text. Row 0's bytes 00 ff hold no "ab".
    QTest::newRow("binary as shown, in hex") << u"0xab"_s << QList<int>{2};
    QTest::newRow("numbers and dates as text") << u"-7"_s << QList<int>{3};
    QTest::newRow("a date") << u"2024-01"_s << QList<int>{0};
    // "4" is in row 0's "2024-01-01 …" and in row 1's "345".
    QTest::newRow("any column") << u"4"_s << QList<int>{0, 1};
    // Row 5 is 5000 'a's followed by "tail". Per the row name, the tail lies past the text shown,
    // so no row matches.
    QTest::newRow("past the text shown: not found") << u"tail"_s << QList<int>{};
    QTest::newRow("nowhere") << u"zzz"_s << QList<int>{};
}

void tst_ResultOrder::filter()
{
    QFETCH(QString, needle);
    QFETCH(QList<int>, rows);
    using K = db::FieldKind;
    m_model.setResult(test::memoryResult(
        {test::memoryField(u"text"_s, K::PlainString), test::memoryField(u"n"_s, K::Integer),
         test::memoryField(u"b"_s, K::VarBytes), test::memoryField(u"t"_s, K::DateTime)},
        {{"Hello World", "12", QByteArray("\x00\xff", 2), "2024-01-01 10:00:00"},
         {u"中文内容"_s.toUtf8(), "345", std::nullopt, std::nullopt},
         {std::nullopt, std::nullopt, QByteArray("\xab\xcd"), std::nullopt},
         {u"straße"_s.toUtf8(), "-7", std::nullopt, "1999-12-31 23:59:59"},
         {"nullable", std::nullopt, std::nullopt, std::nullopt},
         {QByteArray(5000, 'a') + "tail", "0", std::nullopt, std::nullopt}}));
    m_model.setComplete();
    m_model.setFilterText(needle);
    SETTLE(m_model);
    QCOMPARE(shownRows(m_model), rows);
    QCOMPARE(m_model.filterText(), needle);
    // resultRowCount() counts every stored row whatever the filter, while rowCount() counts only
    // the rows shown.
    QCOMPARE(m_model.resultRowCount(), 6);
    // Narrowed letter by letter, the same rows.
    if (needle.size() > 1) {
        m_model.setFilterText(needle.left(1));
        SETTLE(m_model);
        m_model.setFilterText(needle);
        SETTLE(m_model);
        QCOMPARE(shownRows(m_model), rows);
    }
}

void tst_ResultOrder::filterAndSortCombine()
{
    // Stored rows 0–5 hold b1, a2, c1, a1, NULL, b2.
    show(db::FieldKind::PlainString, {u"b1"_s, u"a2"_s, u"c1"_s, u"a1"_s, u"NULL"_s, u"b2"_s});
    m_model.sort(0, Qt::DescendingOrder);
    m_model.setFilterText(QStringLiteral("1"));
    SETTLE(m_model);
    // Rows holding "1" in a cell (the second column holds the row number: row 1 too).
    QCOMPARE(shownRows(m_model), (QList<int>{2, 0, 1, 3}));
    // Sorted the other way, the same rows; then wider, more rows, still sorted.
    m_model.sort(0, Qt::AscendingOrder);
    SETTLE(m_model);
    // Ascending: a1 (3), a2 (1), b1 (0), c1 (2).
    QCOMPARE(shownRows(m_model), (QList<int>{3, 1, 0, 2}));
    m_model.setFilterText(QString());
    SETTLE(m_model);
    // Unfiltered ascending puts NULL (4) first and fits b2 (5) in between.
    QCOMPARE(shownRows(m_model), (QList<int>{4, 3, 1, 0, 5, 2}));
    // The server's order, filtered.
    m_model.sort(-1);
    m_model.setFilterText(QStringLiteral("a"));
    SETTLE(m_model);
    QCOMPARE(shownRows(m_model), (QList<int>{1, 3}));
}

// Sorted ascending, the rows shown are stored rows 1, 2, 0. copyText's second argument adds the
// column names as a first line. Columns are joined by tabs and each row ends with a newline.
void tst_ResultOrder::copyFollowsTheOrderShown()
{
    show(db::FieldKind::Integer, {u"3"_s, u"1"_s, u"2"_s});
    m_model.sort(0, Qt::AscendingOrder);
    SETTLE(m_model);
    const QItemSelection all(m_model.index(0, 0), m_model.index(2, 1));
    QCOMPARE(m_model.copyText(all, true), u"v\trow\n1\t1\n2\t2\n3\t0\n"_s);
    const QItemSelection second(m_model.index(1, 0), m_model.index(1, 0));
    QCOMPARE(m_model.copyText(second, false), u"2\n"_s);
    m_model.setFilterText(QStringLiteral("3"));
    SETTLE(m_model);
    // "3" matches only stored row 0: the row column holds 0, 1, 2.
    QCOMPARE(m_model.copyText(QItemSelection(m_model.index(0, 0), m_model.index(0, 1)), false),
             u"3\t0\n"_s);
}

// Two requests in a row on a large result: only the last shows, and the first's work is
// dropped rather than shown on the way.
void tst_ResultOrder::laterRequestCancelsTheOneInFlight()
{
    // Large enough for a sort to still be running when the next request comes.
    constexpr int kRows = 300000;
    auto result = test::memoryResult({test::memoryField(u"name"_s, db::FieldKind::PlainString),
                                      test::memoryField(u"n"_s, db::FieldKind::Integer)});
    for (int row = 0; row < kRows; ++row)
        test::appendRow(*result,
                        {QStringLiteral("名称-%1").arg((qint64(row) * 7919) % kRows).toUtf8(),
                         QByteArray::number(kRows - row)});
    m_tester.reset(); // it would read every cell on each change
    m_model.setResult(result);
    m_model.setComplete();
    QSignalSpy changed(&m_model, &ResultModel::orderChanged);
    QSignalSpy busy(&m_model, &ResultModel::reorderingChanged);
    m_model.sort(0, Qt::AscendingOrder);
    // The sort runs in the background: right after the call, the model is still reordering.
    QVERIFY(m_model.isReordering());
    m_model.sort(1, Qt::AscendingOrder);
    SETTLE(m_model);
    // Only the second sort emitted orderChanged; the cancelled one never showed.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_model.storedRow(0), kRows - 1);
    QCOMPARE(m_model.storedRow(kRows - 1), 0);
    // Busy, cancelled, busy again, done.
    QCOMPARE(busy.count(), 4);
    QCOMPARE(busy.last().first().toBool(), false);
    // A filter typed over a sort in flight: both apply.
    m_model.sort(0, Qt::DescendingOrder);
    m_model.setFilterText(QStringLiteral("名称-1"));
    SETTLE(m_model);
    QVERIFY(m_model.rowCount() > 0 && m_model.rowCount() < kRows);
    QString previous;
    // Checks at most the first 50 shown rows: each holds the filter text, and no name sorts after
    // the one above it.
    for (int row = 0; row < qMin(50, m_model.rowCount()); ++row) {
        const QString name = m_model.index(row, 0).data().toString();
        QVERIFY(name.startsWith(QStringLiteral("名称-1")));
        QVERIFY(previous.isEmpty() || QCollator().compare(previous, name) >= 0);
        previous = name;
    }
    m_tester = std::make_unique<QAbstractItemModelTester>(
        &m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// A sort and a filter are asked for, and then a new result replaces the old one before their work
// has finished.
void tst_ResultOrder::newResultDropsTheOrder()
{
    show(db::FieldKind::Integer, {u"3"_s, u"1"_s, u"2"_s});
    m_model.sort(0, Qt::AscendingOrder);
    m_model.setFilterText(QStringLiteral("3"));
    // A new result before the work is done: it never shows.
    QSignalSpy changed(&m_model, &ResultModel::orderChanged);
    show(db::FieldKind::Integer, {u"5"_s, u"4"_s});
    // setResult() cleared the sort column and the filter text, and left nothing in flight.
    QVERIFY(!m_model.isReordering());
    QCOMPARE(m_model.sortColumn(), -1);
    QCOMPARE(m_model.filterText(), QString());
    QCOMPARE(shownRows(m_model), (QList<int>{0, 1}));
    // The old work done and anything it posted delivered: nothing came of it.
    model::orderJobPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(shownRows(m_model), (QList<int>{0, 1}));
}

void tst_ResultOrder::currentCellMovesWithItsRow()
{
    show(db::FieldKind::Integer, {u"3"_s, u"1"_s, u"2"_s});
    // Stored row 0 holds 3, so ascending order moves it to view row 2. The model must update
    // persistent indexes when it reorders.
    QPersistentModelIndex current(m_model.index(0, 1)); // stored row 0
    m_model.sort(0, Qt::AscendingOrder);
    SETTLE(m_model);
    QCOMPARE(current.row(), 2);
    QCOMPARE(current.column(), 1);
    // The row column still reads 0, so the index follows the same row, not the same position.
    QCOMPARE(current.data().toString(), QStringLiteral("0"));
    m_model.sort(-1);
    SETTLE(m_model);
    QCOMPARE(current.row(), 0);
}

QTEST_MAIN(tst_ResultOrder)
#include "tst_ResultOrder.moc"
