// Saves a picture of the main window on the test database: at rest, or after running a text
// (Ctrl+R) and waiting for its outcome, in turn, in writable mode once asked; or with a status
// text of its own. Run it under Xvfb.
// Usage: window_shot <output.png> [--writable | --status=<text> | text to run]...

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "results/ResultPane.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QTest>

using namespace quarvel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFontSubstitutes();
    if (argc < 2)
        return 2;
    test::MainWindow w;
    if (!w.waitForActive())
        qWarning("the window did not become active");
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--writable"))
            w.setWritable(true);
        else if (arg.startsWith(QStringLiteral("--status=")))
            w.form->findChild<results::ResultPane*>()->setStatus(arg.mid(9));
        else
            w.run(arg);
    }
    QTest::qWait(300); // the last rows and the fitted columns are painted
    return w.form->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
