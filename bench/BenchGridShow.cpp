// Showing a result of 1,000 rows in the result pane, 1,000 columns against 10 (the baseline):
// the rows arriving, the columns fitted when they first arrive and when the fetch ends, and the
// grid painted. Then the bytes the clipboard holds for a copy of a whole 1,000,000 x 10 result,
// as UTF-8 against the same text held as a QString.
//
// Needs no server. Run under a display (xvfb-run -a) or QT_QPA_PLATFORM=offscreen:
//   build/release/bin/bench_GridShow

#include "MainWindowFixture.h"
#include "Median.h"
#include "MemoryResult.h"
#include "TestDb.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "model/ResultModel.h"
#include "results/ResultPane.h"
#include "ui/Fonts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarvel;
using quarvel::bench::median;

namespace {

// Texts of some length, now and then a wider one, as a table's columns hold.
QByteArray value(int row, int column)
{
    switch (column % 4) {
    case 0:
        return QByteArray::number(qint64(row) * 7919 + column);
    case 1:
        return QStringLiteral("名称-%1").arg(row * 13 + column).toUtf8();
    case 2:
        return QByteArray("note ").repeated(1 + (row + column) % 6);
    default:
        return QByteArray("2024-01-") + QByteArray::number(10 + row % 20) + " 12:00:00";
    }
}

std::shared_ptr<db::ResultSet> makeResult(int rows, int columns)
{
    QList<db::Field> fields;
    for (int column = 0; column < columns; ++column)
        fields.append(
            test::memoryField(QStringLiteral("column_%1").arg(column), db::FieldKind::PlainString));
    auto result = test::memoryResult(fields);
    test::MemoryRow row(static_cast<size_t>(columns));
    for (int r = 0; r < rows; ++r) {
        for (int column = 0; column < columns; ++column)
            row[size_t(column)] = value(r, column);
        test::appendRow(*result, row);
    }
    return result;
}

// Copies row `r` of `from` to the end of `to`, as the reader does with the client library's row.
void copyRow(const db::ResultSet& from, int r, db::ResultSet& to)
{
    std::vector<const char*> data(size_t(from.columnCount()));
    std::vector<unsigned long> lengths(size_t(from.columnCount()));
    for (int column = 0; column < from.columnCount(); ++column) {
        const db::ResultSet::Cell cell = from.cell(r, column);
        data[size_t(column)] = cell.data;
        lengths[size_t(column)] = cell.length;
    }
    to.append(data.data(), lengths.data());
}

// The time from the first rows arriving to the grid painted with every row and fitted widths.
double showOnce(results::ResultPane& pane, const db::ResultSet& full)
{
    QList<db::Field> fields;
    for (int column = 0; column < full.columnCount(); ++column)
        fields.append(full.field(column));
    auto arriving = std::make_shared<db::ResultSet>(fields);
    pane.clearResults();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    pane.showResult(arriving);
    // The rows arrive in two parts, as they do from the server.
    for (int r = 0; r < full.rowCount(); ++r) {
        copyRow(full, r, *arriving);
        if (r == 99)
            pane.noteRowsArrived();
    }
    pane.noteRowsArrived();
    pane.showAllRows();
    pane.grid()->viewport()->repaint();
    pane.grid()->horizontalHeader()->viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFontSubstitutes();
    // Parts by name ("pane", "window", "clipboard"); all without any.
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&](const char* part) {
        return parts.isEmpty() || parts.contains(QLatin1String(part));
    };
    results::ResultPane pane;
    pane.resize(1004, 500);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane))
        std::printf("the pane was not exposed; figures are for an unpainted grid\n");

    if (wanted("pane")) {
        const auto tenColumns = makeResult(1000, 10);
        const auto thousandColumns = makeResult(1000, 1000);
        showOnce(pane, *tenColumns); // fonts and caches warmed
        showOnce(pane, *thousandColumns);
        std::vector<double> narrow, wide;
        for (int round = 0; round < 7; ++round) {
            narrow.push_back(showOnce(pane, *tenColumns));
            wide.push_back(showOnce(pane, *thousandColumns));
        }
        std::printf("show 1,000 rows: 10 columns %.1f ms, 1,000 columns %.1f ms, ratio %.2f "
                    "(target <= 3)\n",
                    median(narrow) * 1e3, median(wide) * 1e3, median(wide) / median(narrow));
    }

    // The same through the window, from the server, when it can be reached.
    if (wanted("window")) {
        QString wideSelect = QStringLiteral("select ");
        QString narrowSelect = QStringLiteral("select ");
        for (int column = 0; column < 1000; ++column) {
            const QString expression = QStringLiteral("%1concat('value ', seq * %2) as c%2")
                                           .arg(column ? QStringLiteral(", ") : QString())
                                           .arg(column);
            wideSelect += expression;
            if (column < 10)
                narrowSelect += expression;
        }
        wideSelect += QStringLiteral(" from seq_1_to_1000");
        narrowSelect += QStringLiteral(" from seq_1_to_1000");
        test::MainWindow w;
        w.form->resize(1004, 750);
        w.form->show();
        if (w.waitForActive() && !w.messageText().contains(QStringLiteral("连接"))) {
            const auto runOnce = [&](const QString& text) {
                QElapsedTimer timer;
                timer.start();
                w.run(text);
                w.gridView()->viewport()->repaint();
                return double(timer.nsecsElapsed()) / 1e9;
            };
            runOnce(narrowSelect);
            runOnce(wideSelect);
            std::vector<double> windowNarrow, windowWide;
            for (int round = 0; round < 5; ++round) {
                windowNarrow.push_back(runOnce(narrowSelect));
                windowWide.push_back(runOnce(wideSelect));
            }
            // The same rows read into the row store alone, without the window: what the server,
            // the link and the store take of it.
            db::Connection connection;
            connection.open(test::testDb());
            const auto fetchOnce = [&](const QString& text) {
                QElapsedTimer timer;
                timer.start();
                const auto result = db::openResult(connection, text);
                return double(timer.nsecsElapsed()) / 1e9;
            };
            std::vector<double> fetchNarrow, fetchWide;
            for (int round = 0; round < 5; ++round) {
                fetchNarrow.push_back(fetchOnce(narrowSelect));
                fetchWide.push_back(fetchOnce(wideSelect));
            }
            const double shownNarrow = median(windowNarrow) - median(fetchNarrow);
            const double shownWide = median(windowWide) - median(fetchWide);
            std::printf("window, 1,000 rows from the server: 10 columns %.1f ms, 1,000 columns "
                        "%.1f ms, ratio %.2f; fetching alone %.1f ms and %.1f ms; the window's "
                        "own part %.1f ms and %.1f ms, ratio %.2f (target <= 3)\n",
                        median(windowNarrow) * 1e3, median(windowWide) * 1e3,
                        median(windowWide) / median(windowNarrow), median(fetchNarrow) * 1e3,
                        median(fetchWide) * 1e3, shownNarrow * 1e3, shownWide * 1e3,
                        shownWide / shownNarrow);
        }
    }

    // The clipboard after Ctrl+A, Ctrl+C on a million rows.
    if (wanted("clipboard")) {
        const auto big = makeResult(1000000, 10);
        pane.showResult(big);
        pane.showAllRows();
        pane.grid()->selectAll();
        QElapsedTimer timer;
        timer.start();
        pane.copySelection(false);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const QMimeData* held = QApplication::clipboard()->mimeData();
        qint64 heldBytes = 0;
        const QByteArray utf8 = held->data(QStringLiteral("text/plain;charset=utf-8"));
        if (!utf8.isEmpty())
            heldBytes = utf8.size();
        else
            heldBytes = held->text().size() * qint64(sizeof(QChar));
        // The same text as a QString, as the clipboard held it before.
        const qint64 asString = held->text().size() * qint64(sizeof(QChar));
        std::printf("copy of 1,000,000 x 10: %.3f s, clipboard holds %.1f MiB, as a QString "
                    "%.1f MiB, ratio %.2f (target <= 0.55)\n",
                    seconds, double(heldBytes) / 1048576.0, double(asString) / 1048576.0,
                    double(heldBytes) / double(asString));
    }
    return 0;
}
