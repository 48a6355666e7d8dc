// Sorting and filtering 1,000,000 rows x 10 columns in the grid's model, with a grid on
// screen: from the request to the new order shown, by a text column (Chinese collation) and by
// a DECIMAL column, against a plain std::sort of the same keys already in memory (collation
// keys, doubles); a filter over every cell; and the longest the user-interface thread went
// without handling a timer meanwhile (what the user would feel as a stall).
//
// Needs no server. Run: QT_QPA_PLATFORM=offscreen build/release/bin/bench_GridOrder

#include "Median.h"
#include "MemoryResult.h"
#include "model/ResultModel.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarvel;
using quarvel::bench::median;

namespace {

constexpr int kRows = 1000000;

// The bench table of bench_OpenQuery, its rows in a scrambled order (a result is seldom
// sorted by the column clicked).
std::shared_ptr<db::ResultSet> makeResult()
{
    using K = db::FieldKind;
    auto result = test::memoryResult({test::memoryField(QStringLiteral("id"), K::Integer),
                                      test::memoryField(QStringLiteral("code"), K::FixedChar),
                                      test::memoryField(QStringLiteral("name"), K::PlainString),
                                      test::memoryField(QStringLiteral("amount"), K::Decimal, 2),
                                      test::memoryField(QStringLiteral("ratio"), K::Float),
                                      test::memoryField(QStringLiteral("created"), K::DateTime),
                                      test::memoryField(QStringLiteral("day"), K::Date),
                                      test::memoryField(QStringLiteral("note"), K::PlainString),
                                      test::memoryField(QStringLiteral("flag"), K::Integer),
                                      test::memoryField(QStringLiteral("big"), K::Integer)});
    test::MemoryRow row(10);
    for (int i = 0; i < kRows; ++i) {
        const qint64 seq = 1 + (qint64(i) * 7919) % kRows;
        row[0] = QByteArray::number(seq);
        row[1] = QByteArray::number(seq % 100000).rightJustified(8, '0');
        row[2] = QStringLiteral("名称-%1").arg(seq).toUtf8();
        row[3] = QByteArray::number(double(seq) / 100, 'f', 2);
        row[4] = QByteArray::number(double(seq) / 7, 'g', 17);
        row[5] = QDateTime(QDate(2024, 1, 1), QTime(0, 0))
                     .addSecs(seq)
                     .toString(Qt::ISODate)
                     .replace(u'T', u' ')
                     .toLatin1();
        row[6] = QDate(2024, 1, 1).addDays(seq % 3000).toString(Qt::ISODate).toLatin1();
        row[7] = seq % 5 == 0 ? test::MemoryCell()
                              : test::MemoryCell(QByteArray("note ").repeated(1 + seq % 8));
        row[8] = QByteArray::number(seq % 2);
        row[9] = QByteArray::number(seq * 1000003);
        test::appendRow(*result, row);
    }
    return result;
}

struct Timed
{
    double seconds = 0;
    double longestStall = 0;
};

// Runs `request` and runs the event loop until the model shows the outcome; a 1 ms timer
// measures the longest gap between its ticks meanwhile.
template <typename Request>
Timed timed(model::ResultModel& model, Request request)
{
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = qMax(longest, double(sinceTick.nsecsElapsed()) / 1e9);
        sinceTick.start();
    });
    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(&model, &model::ResultModel::reorderingChanged, &loop, [&](bool busy) {
            if (!busy && !model.isReordering())
                loop.quit();
        });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start();
    request();
    if (model.isReordering())
        loop.exec();
    // The new rows painted.
    QCoreApplication::sendPostedEvents();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    longest = qMax(longest, double(sinceTick.nsecsElapsed()) / 1e9);
    QObject::disconnect(done);
    return {seconds, longest};
}

double plainSortSeconds(std::vector<QCollatorSortKey> keys)
{
    QElapsedTimer timer;
    timer.start();
    std::sort(keys.begin(), keys.end(),
              [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a < b; });
    return double(timer.nsecsElapsed()) / 1e9;
}

double plainSortSeconds(std::vector<double> keys)
{
    QElapsedTimer timer;
    timer.start();
    std::sort(keys.begin(), keys.end());
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    std::printf("making 1,000,000 x 10 rows...\n");
    const auto result = makeResult();

    // The baselines: the keys made beforehand, sorted by std::sort alone.
    std::vector<QCollatorSortKey> textKeys;
    std::vector<double> numberKeys;
    {
        QCollator collator;
        textKeys.reserve(kRows);
        numberKeys.reserve(kRows);
        for (int row = 0; row < kRows; ++row) {
            textKeys.push_back(collator.sortKey(QString::fromUtf8(result->cell(row, 2).bytes())));
            numberKeys.push_back(result->cell(row, 3).bytes().toByteArray().toDouble());
        }
    }

    model::ResultModel model;
    model.setResult(result);
    model.setComplete();
    QTableView grid;
    // As the result pane sets its grids up.
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 4);
    grid.setModel(&model);
    grid.resize(1000, 600);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid))
        std::printf("the grid was not exposed\n");

    struct Case
    {
        const char* what;
        int column;
        bool text;
    };
    for (const Case& c : {Case{"text (name, Chinese collation)", 2, true},
                          Case{"number (amount, DECIMAL)", 3, false}}) {
        std::vector<double> ours, plain, stalls;
        for (int round = 0; round < 3; ++round) {
            // A result shown afresh: nothing of an earlier sort to reuse.
            model.setResult(result);
            model.setComplete();
            const Timed ascending = timed(model, [&] { model.sort(c.column); });
            ours.push_back(ascending.seconds);
            if (round == 0)
                std::printf("  first rows: %s, %s, %s; shown %d, ordered %d\n",
                            qPrintable(model.index(0, c.column).data().toString()),
                            qPrintable(model.index(1, c.column).data().toString()),
                            qPrintable(model.index(kRows - 1, c.column).data().toString()),
                            model.rowCount(), int(bool(model.shownOrder())));
            stalls.push_back(ascending.longestStall);
            plain.push_back(c.text ? plainSortSeconds(textKeys) : plainSortSeconds(numberKeys));
        }
        std::printf("sort by %s: %.3f s (target <= 1.0 s), plain std::sort of its keys %.3f s, "
                    "ratio %.2f; longest stall %.1f ms\n",
                    c.what, median(ours), median(plain), median(ours) / median(plain),
                    median(stalls) * 1e3);
    }

    for (const QString& needle : {QStringLiteral("名称-9999"), QStringLiteral("zzz")}) {
        std::vector<double> ours, stalls;
        int shown = 0;
        for (int round = 0; round < 3; ++round) {
            model.setResult(result);
            model.setComplete();
            const Timed filtered = timed(model, [&] { model.setFilterText(needle); });
            ours.push_back(filtered.seconds);
            stalls.push_back(filtered.longestStall);
            shown = model.rowCount();
            if (round == 0) {
                const Timed cleared = timed(model, [&] { model.setFilterText(QString()); });
                std::printf("  cleared: %.3f s, longest stall %.1f ms\n", cleared.seconds,
                            cleared.longestStall * 1e3);
            }
        }
        std::printf("filter \"%s\" over every cell: %.3f s (target <= 1.0 s), %d rows kept; "
                    "longest stall %.1f ms\n",
                    qPrintable(needle), median(ours), shown, median(stalls) * 1e3);
    }
    {
        // Sorted and filtered: the filter's rows only are sorted.
        model.setResult(result);
        model.setComplete();
        const Timed both = timed(model, [&] {
            model.setFilterText(QStringLiteral("名称-12"));
            model.sort(2, Qt::DescendingOrder);
        });
        std::printf("filter \"名称-12\" and sort by name: %.3f s, %d rows kept; longest stall "
                    "%.1f ms\n",
                    both.seconds, model.rowCount(), both.longestStall * 1e3);
    }
    return 0;
}
