// A script of 200 small selects run in the real window, each result in a tab (20 shown, the
// rest read and counted), against the same script run by a bare session that shows nothing.
// Alternated, forty rounds each (a round takes milliseconds); also the longest gap in the window's
// event loop while the window runs it. Targets: ratio <= 1.5, longest gap <= 100 ms.

#include "MainWindowFixture.h"
#include "Median.h"
#include "TestDb.h"
#include "editor/SqlEditor.h"
#include "ui/Fonts.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarvel;
using quarvel::bench::median;

namespace {

constexpr int kSelects = 200;
constexpr int kRounds = 40;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFontSubstitutes();
    QString script;
    for (int i = 0; i < kSelects; ++i)
        script += QStringLiteral("select %1 as n, 'row %1' as note;\n").arg(i);

    test::MainWindow w;
    // The script is in the editor, as a user's would be; each round runs it again.
    w.editor()->setText(script);
    session::Session bare;
    bare.open(test::testDb());
    std::vector<double> shown, plain;
    qint64 longestGap = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        timer.start();
        sinceTick.start();
        ticker.start();
        w.child<QAction>("actRun")->trigger();
        if (!w.waitForRun())
            return 1;
        ticker.stop();
        shown.push_back(double(timer.nsecsElapsed()) / 1e9);

        QSignalSpy finished(&bare, &session::Session::finished);
        timer.start();
        bare.start(session::RunKind::Query, script, true);
        if (!finished.wait(60000))
            return 1;
        plain.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::printf("%d selects: window with tabs %.3f s, bare session %.3f s (medians of %d), ratio "
                "%.3f (target <= 1.5); longest event-loop gap in the window %lld ms (target <= "
                "100)\n",
                kSelects, median(shown), median(plain), kRounds, median(shown) / median(plain),
                static_cast<long long>(longestGap));
    return 0;
}
