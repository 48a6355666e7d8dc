// Saves a picture of the main window on the test database: at rest, or after running a text
// (Ctrl+R) and waiting for its outcome. Run it under Xvfb.
// Usage: window_shot <output.png> [text to run]

#include "MainWindowFixture.h"
#include "TestDb.h"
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
    if (argc >= 3) {
        w.run(QString::fromLocal8Bit(argv[2]));
        QTest::qWait(300); // the last rows and the fitted columns are painted
    }
    return w.form->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
