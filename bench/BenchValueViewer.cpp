// Opening the value viewer on a 32 MB value: from the request to the window painted with the
// value in it, for one long line of text, JSON laid out, and bytes (hex dump); against decoding
// the same bytes to a QString (the least any viewer of text does), in the same run.
//
// Needs no server. Run under a display (xvfb-run -a) or QT_QPA_PLATFORM=offscreen:
//   build/release/bin/bench_ValueViewer

#include "Median.h"
#include "MemoryResult.h"
#include "results/ValueViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarvel;
using quarvel::bench::median;

namespace {

constexpr qsizetype kSize = 32 * 1024 * 1024;

QByteArray longLine()
{
    QByteArray text;
    text.reserve(kSize);
    const QByteArray words = QStringLiteral("一段很长的文字 with some words, ").toUtf8();
    while (text.size() + words.size() <= kSize)
        text.append(words);
    return text;
}

QByteArray json()
{
    QByteArray text("[");
    text.reserve(kSize + 200);
    for (int i = 0; text.size() < kSize - 100; ++i)
        text.append(QStringLiteral("{\"id\":%1,\"name\":\"名称-%1\",\"tags\":[\"a\",\"b\"],"
                                   "\"amount\":12345678901234567890.25},")
                        .arg(i)
                        .toUtf8());
    text.append("{}]");
    return text;
}

QByteArray bytes()
{
    QByteArray data(kSize, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), kSize / 4);
    return data;
}

// From showValue() to the window painted with the value.
double openSeconds(const std::shared_ptr<db::ResultSet>& result)
{
    results::ValueViewer viewer;
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer))
        std::printf("the viewer was not exposed\n");
    QEventLoop loop;
    QObject::connect(&viewer, &results::ValueViewer::ready, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    viewer.showValue(result, 0, 0, QStringLiteral("v"));
    if (!viewer.isReady())
        loop.exec();
    viewer.repaint();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    struct Case
    {
        const char* what;
        db::FieldKind kind;
        QByteArray value;
    };
    const std::vector<Case> cases{{"text, one 32 MB line", db::FieldKind::Text, longLine()},
                                  {"JSON laid out", db::FieldKind::Json, json()},
                                  {"bytes, hex dump", db::FieldKind::Blob, bytes()}};
    for (const Case& c : cases) {
        auto result =
            test::memoryResult({test::memoryField(QStringLiteral("v"), c.kind)}, {{c.value}});
        std::vector<double> ours, baseline;
        for (int round = 0; round < 3; ++round) {
            ours.push_back(openSeconds(result));
            QElapsedTimer timer;
            timer.start();
            const QString decoded = QString::fromUtf8(c.value);
            baseline.push_back(double(timer.nsecsElapsed()) / 1e9);
            if (decoded.isEmpty())
                std::printf("nothing decoded\n");
        }
        std::printf("%s (%.1f MB): opened in %.3f s (target <= 1.0 s); decoding alone %.3f s, "
                    "ratio %.1f\n",
                    c.what, double(c.value.size()) / (1024 * 1024), median(ours), median(baseline),
                    median(ours) / median(baseline));
    }
    return 0;
}
