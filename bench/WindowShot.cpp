// Saves a picture of the main window on the test database: at rest, or after doing what the
// further arguments say, in turn:
//   --writable       switch to writable mode
//   --status=<text>  a status text of its own
//   sort:<column>    a click on that column's header (twice: descending)
//   filter:<text>    Ctrl+F in the grid and the text typed
//   view:<row>:<column>  Shift+Enter on that cell; the viewer goes to <output>-viewer.png
//   anything else    a text run as Ctrl+R runs it, waiting for its outcome
// Run it under Xvfb.
// Usage: window_shot <output.png> [select ...] [sort:1] [filter:abc] [view:0:2]

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "model/ResultModel.h"
#include "results/ResultPane.h"
#include "results/ValueViewer.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace quarvel;

namespace {

void settle(QTableView* grid)
{
    const auto* model = qobject_cast<const model::ResultModel*>(grid->model());
    if (!QTest::qWaitFor([model] { return !model || !model->isReordering(); }, 20000))
        qWarning("the order did not show");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFontSubstitutes();
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    test::MainWindow w;
    if (!w.waitForActive())
        qWarning("the window did not become active");
    QTableView* grid = w.gridView();
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const QStringList step = arg.split(u':');
        if (arg == QStringLiteral("--writable")) {
            w.setWritable(true);
        } else if (arg.startsWith(QStringLiteral("--status="))) {
            w.form->findChild<results::ResultPane*>()->setStatus(arg.mid(9));
        } else if (step.first() == QStringLiteral("sort") && step.size() >= 2) {
            QHeaderView* header = grid->horizontalHeader();
            const int column = step[1].toInt();
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
            settle(grid);
        } else if (step.first() == QStringLiteral("filter") && step.size() >= 2) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
            w.child<QLineEdit>("edtFilter")->setText(step.mid(1).join(u':'));
            settle(grid);
        } else if (step.first() == QStringLiteral("view") && step.size() >= 3) {
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(step[1].toInt(), step[2].toInt()));
            QTest::keyClick(grid, Qt::Key_Return, Qt::ShiftModifier);
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* viewer = qobject_cast<results::ValueViewer*>(widget);
                if (!viewer || !viewer->isVisible())
                    continue;
                if (!QTest::qWaitFor([viewer] { return viewer->isReady(); }, 10000))
                    qWarning("the value did not show");
                QTest::qWait(200);
                viewer->grab().save(
                    QString(out).replace(QStringLiteral(".png"), QStringLiteral("-viewer.png")));
            }
        } else {
            w.run(arg);
            QTest::qWait(300); // the last rows and the fitted columns are painted
        }
    }
    QTest::qWait(200);
    return w.form->grab().save(out) ? 0 : 1;
}
