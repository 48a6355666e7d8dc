// A server that answers in shapes no real server would (too few columns, NULLs, names longer
// than any identifier, a NUL byte in a column name, 100,000 columns): the program yields fewer
// names or shows what came, and never reads past what it was sent.

#include "MainWindowFixture.h"
#include "RogueServer.h"
#include "TestDb.h"
#include "db/ResultSet.h"
#include "session/SchemaReader.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;
using namespace Qt::StringLiterals;

namespace {

using Rows = QList<QList<QByteArray>>;

// A result made by hand, as the connection fills one.
std::shared_ptr<db::ResultSet> resultOf(int columns, const Rows& rows)
{
    // Every column gets the same plain-string description; only the names c0, c1, ... differ.
    QList<db::Field> fields;
    for (int column = 0; column < columns; ++column)
        fields.append({QStringLiteral("c%1").arg(column), db::FieldKind::PlainString, 253, 0, 45});
    auto result = std::make_shared<db::ResultSet>(fields);
    for (const QList<QByteArray>& row : rows) {
        std::vector<const char*> data;
        std::vector<unsigned long> lengths;
        for (int column = 0; column < columns; ++column) {
            // row.value returns a null QByteArray for a column the row lacks, so short rows are
            // padded with NULLs; a null cell passes nullptr with length 0, while an empty ""
            // passes a non-null pointer with length 0.
            const QByteArray cell = row.value(column);
            // The pointer is taken from the row in `rows`, which outlives the append below, not
            // from `cell`, which ends with this column's iteration.
            data.push_back(cell.isNull() ? nullptr : row[column].constData());
            lengths.push_back(static_cast<unsigned long>(cell.size()));
        }
        // A row the result refuses stops the whole run at once through qFatal.
        if (!result->append(data.data(), lengths.data()))
            qFatal("the test result did not take a row");
    }
    return result;
}

core::ConnectionParams rogueParams(const test::RogueServer& rogue)
{
    core::ConnectionParams params;
    params.database = QStringLiteral("velmora");
    params.server = QStringLiteral("127.0.0.1");
    // The rogue server's local port, so the window connects to it rather than to a real database.
    params.port = rogue.port();
    params.user = QStringLiteral("operator");
    params.password = QStringLiteral("secret");
    return params;
}

} // namespace

class tst_HostileServer : public QObject
{
    Q_OBJECT

private slots:
    void namesFromAnyShape_data();
    void namesFromAnyShape();
    void windowOnAOneColumnServer();
    void resultsOfAnyShape_data();
    void resultsOfAnyShape();
};

void tst_HostileServer::namesFromAnyShape_data()
{
    // tableColumns and tableRows build the table-name result, columnColumns and columnRows the
    // (table, column) result; the last two give the expected tables and the expected columns of
    // t1.
    QTest::addColumn<int>("tableColumns");
    QTest::addColumn<Rows>("tableRows");
    QTest::addColumn<int>("columnColumns");
    QTest::addColumn<Rows>("columnRows");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("columnsOfT1");

    const Rows tables{{"t1"}, {"T2"}};
    const Rows columns{{"t1", "id"}, {"T1", "name"}, {"t2", "x"}};
    // The column row for "T1" still lands under t1, so columns are grouped by table regardless of
    // case, while table names keep their own case, as T2 shows.
    QTest::newRow("as a server answers")
        << 1 << tables << 2 << columns << QStringList{u"t1"_s, u"T2"_s}
        << QStringList{u"id"_s, u"name"_s};
    // A column result of one column has no pairs to give, so no table gets columns while the
    // tables still come through.
    QTest::newRow("one column where two are read")
        << 1 << tables << 1 << Rows{{"t1"}, {"t2"}} << QStringList{u"t1"_s, u"T2"_s}
        << QStringList{};
    QTest::newRow("no columns at all")
        << 0 << Rows{{}, {}} << 0 << Rows{{}} << QStringList{} << QStringList{};
    QTest::newRow("more columns than asked")
        << 3 << Rows{{"t1", "x", "y"}} << 3 << Rows{{"t1", "id", "z"}} << QStringList{u"t1"_s}
        << QStringList{u"id"_s};
    // The NULL and the empty table names are dropped; in the column result a NULL table or a NULL
    // column drops that pair.
    QTest::newRow("NULLs and empty names are skipped")
        << 1 << Rows{{QByteArray()}, {""}, {"t1"}} << 2
        << Rows{{QByteArray(), "a"}, {"t1", QByteArray()}, {"t1", "id"}} << QStringList{u"t1"_s}
        << QStringList{u"id"_s};
    // A 1 MiB name, used both as a table name and as a column name.
    const QByteArray huge(1 << 20, 'x');
    QTest::newRow("names longer than any identifier")
        << 1 << Rows{{huge}, {"t1"}} << 2 << Rows{{huge, "a"}, {"t1", huge}, {"t1", "id"}}
        << QStringList{u"t1"_s} << QStringList{u"id"_s};
}

void tst_HostileServer::namesFromAnyShape()
{
    QFETCH(int, tableColumns);
    QFETCH(Rows, tableRows);
    QFETCH(int, columnColumns);
    QFETCH(Rows, columnRows);
    QFETCH(QStringList, tables);
    QFETCH(QStringList, columnsOfT1);
    // Both results are built in memory, so these shapes are checked without any connection.
    const session::SchemaNames names = session::schemaNamesOf(*resultOf(tableColumns, tableRows),
                                                              *resultOf(columnColumns, columnRows));
    QCOMPARE(names.tables, tables);
    QCOMPARE(names.columns.value(QStringLiteral("t1")), columnsOfT1);
}

// The names are read by the window itself as soon as it connects: a one-column answer to the
// read of (table, column) pairs once crashed the program before anything was typed.
void tst_HostileServer::windowOnAOneColumnServer()
{
    // Whatever is asked, this server answers with one column named TABLE_NAME and the rows t1 and
    // t2.
    test::RogueServer rogue(test::RogueResult{{"TABLE_NAME"}, {{"t1"}, {"t2"}}});
    QTemporaryDir folder;
    QVERIFY(test::writeConnectionConfig(folder.path(), rogueParams(rogue)));
    test::MainWindow w(folder.path());
    QSignalSpy names(&w.form->session(), &session::Session::schemaRead);
    // The window asked as it connected; asking again is what the spy can see for sure.
    w.form->session().readSchema();
    QVERIFY(names.wait(10000));
    // The last emission's first argument carries the names read.
    const auto got = names.last().first().value<session::SchemaNames>();
    QCOMPARE(got.tables, (QStringList{u"t1"_s, u"t2"_s}));
    // The pairs read got only one column, so no table has columns.
    QVERIFY(got.columns.isEmpty());
    // And a statement run on it shows what came.
    w.run(QStringLiteral("select 1"));
    // "select 1" gets the same answer, shown as a grid of one column and two rows.
    QCOMPARE(w.page(), QStringLiteral("GridPage"));
    QCOMPARE(w.grid()->columnCount(), 1);
    QCOMPARE(w.grid()->rowCount(), 2);
}

void tst_HostileServer::resultsOfAnyShape_data()
{
    QTest::addColumn<QList<QByteArray>>("columns");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("titles"); // of the first columns

    // The eight bytes hold a NUL after 'a'; the expected title is only the text before it.
    QTest::newRow("a NUL byte in a column name")
        << QList<QByteArray>{QByteArray("a\0hidden", 8), "b"} << Rows{{"1", "2"}}
        << QStringList{u"a"_s, u"b"_s};
    QList<QByteArray> many;
    for (int column = 0; column < 100000; ++column)
        many << "c" + QByteArray::number(column);
    // Each row's cells are the column names themselves, so cell (0, 1) is "c1".
    QTest::newRow("100,000 columns") << many << Rows{many, many} << QStringList{u"c0"_s, u"c1"_s};
}

void tst_HostileServer::resultsOfAnyShape()
{
    QFETCH(QList<QByteArray>, columns);
    QFETCH(Rows, rows);
    QFETCH(QStringList, titles);
    test::RogueServer rogue(test::RogueResult{columns, rows});
    QTemporaryDir folder;
    QVERIFY(test::writeConnectionConfig(folder.path(), rogueParams(rogue)));
    test::MainWindow w(folder.path());
    QElapsedTimer shown;
    shown.start();
    w.run(QStringLiteral("select * from t"));
    // The time to show is only logged, never compared.
    qInfo("shown after %lld ms", shown.elapsed());
    QCOMPARE(w.page(), QStringLiteral("GridPage"));
    QCOMPARE(w.grid()->columnCount(), columns.size());
    QCOMPARE(w.grid()->rowCount(), rows.size());
    for (int column = 0; column < titles.size(); ++column)
        QCOMPARE(w.grid()->headerData(column, Qt::Horizontal).toString(), titles[column]);
    // Cell (0, 1), "2" or "c1", shows the data arrived as well as the shape.
    QCOMPARE(w.grid()->index(0, 1).data().toString(), QString::fromUtf8(rows[0][1]));
}

QTEST_MAIN(tst_HostileServer)
#include "tst_HostileServer.moc"
