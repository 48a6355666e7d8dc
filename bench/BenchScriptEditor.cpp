// Opening a large script into the editor, against reading and decoding the same file and against
// a bare QsciScintilla showing it; typing with completion; and what a key, Backspace, an arrow, a
// pasted line and an undo cost at the end of a small and of a large script. Run it under
// xvfb-run for the figures of a real window (offscreen works too).

#include "Median.h"
#include "core/LegacyText.h"
#include "editor/SqlEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace quarvel;
using quarvel::bench::median;
using namespace quarvel::core;
using namespace quarvel::editor;

namespace {

QByteArray makeScript(int lines)
{
    QByteArray script;
    script.reserve(qsizetype(lines) * 52);
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0:
            script += "-- 第" + QByteArray::number(i) + "条 update of the order table\r\n";
            break;
        case 1:
            script +=
                "select id, name, price from orders where id = " + QByteArray::number(i) + ";\r\n";
            break;
        case 2:
            script += "insert into 订单 values (" + QByteArray::number(i) + ", 'it''s', 1.5);\r\n";
            break;
        case 3:
            script += "/* block */ update t set a = \"x\" where b > 0x1F;\r\n";
            break;
        default:
            script += "\tdelete from t where name like '%张%' and v <> 3;\r\n";
            break;
        }
    }
    return script;
}

// The best of `runs` runs; each returns the milliseconds of what it times.
double bestMs(int runs, const std::function<double()>& run)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, run());
    return best;
}

double elapsedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// A shown, exposed editor: what is timed is the work, not the window's creation.
template <typename Editor = SqlEditor>
std::unique_ptr<Editor> shownEditor()
{
    auto editor = std::make_unique<Editor>();
    editor->resize(1000, 700);
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor.get()))
        std::fprintf(stderr, "the editor's window was not exposed: paints are not timed\n");
    return editor;
}

// What the user does at the end of a script, each timed with what the event loop does after it
// (the editor's own work queued for later, styling and painting).
struct Action
{
    const char* name;
    std::function<void(SqlEditor&)> run;
};

// Milliseconds per action at the end of each script in `paths`: the median of single actions,
// each timed with the event loop's turn after it, taken in rounds that go from one script to the
// next so that both see the same load of the machine.
std::vector<std::vector<double>> actionMs(const QStringList& paths,
                                          const std::vector<Action>& actions)
{
    std::vector<std::unique_ptr<SqlEditor>> editors;
    std::vector<int> painted(size_t(paths.size()), 0);
    for (const QString& path : paths) {
        editors.push_back(shownEditor());
        SqlEditor* editor = editors.back().get();
        editor->loadScript(path);
        editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        int* count = &painted[editors.size() - 1];
        QObject::connect(editor, &QsciScintillaBase::SCN_PAINTED, [count] { ++*count; });
    }
    constexpr int kRounds = 5;
    constexpr int kRepeats = 20;
    std::vector<std::vector<double>> result(editors.size());
    for (const Action& action : actions) {
        std::vector<std::vector<double>> samples(editors.size());
        for (int round = 0; round < kRounds; ++round) {
            for (size_t e = 0; e < editors.size(); ++e) {
                SqlEditor& editor = *editors[e];
                editor.activateWindow();
                editor.setFocus();
                if (!QTest::qWaitForWindowActive(&editor))
                    std::fprintf(stderr, "the editor's window is not active\n");
                int unpainted = 0;
                for (int i = 0; i < kRepeats; ++i) {
                    const int paintedBefore = painted[e];
                    QElapsedTimer timer;
                    timer.start();
                    action.run(editor);
                    QCoreApplication::processEvents();
                    samples[e].push_back(timer.nsecsElapsed() / 1e6);
                    unpainted += painted[e] == paintedBefore;
                }
                if (unpainted > 0)
                    std::fprintf(stderr, "%s: %d of %d timed without a paint\n", action.name,
                                 unpainted, kRepeats);
            }
        }
        for (size_t e = 0; e < editors.size(); ++e)
            result[e].push_back(median(samples[e]));
    }
    return result;
}

// Per keystroke typing a statement that opens completion ("count(", "table."), with the
// names of `tables` tables of 10 columns each loaded, best of three rounds.
double typingWithSchemaMs(int tables)
{
    auto editor = shownEditor();
    editor->move(0, 0);
    QStringList names;
    QHash<QString, QStringList> columns;
    for (int t = 0; t < tables; ++t) {
        const QString name = QStringLiteral("tbl_%1").arg(t);
        names << name;
        QStringList cols;
        for (int c = 0; c < 10; ++c)
            cols << QStringLiteral("col_%1").arg(c);
        columns.insert(name, cols);
    }
    editor->setSchema(names, columns);
    const QString typed =
        QStringLiteral("select count(ta, tbl_5000.co) from tbl_5000 where x = 1 ");
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        editor->setText(QString());
        QElapsedTimer timer;
        timer.start();
        for (const QChar c : typed) {
            QTest::keyClicks(editor.get(), QString(c));
            editor->viewport()->repaint();
        }
        editor->SendScintilla(QsciScintillaBase::SCI_AUTOCCANCEL);
        best = std::min(best, timer.nsecsElapsed() / 1e6 / typed.size());
    }
    return best;
}

struct LongPaste
{
    double ms;           // from the key to the pasted line painted
    double longestGapMs; // the longest the event loop did not turn meanwhile
    int paints;          // of the editor meanwhile
};

// Pasting a single line of `bytes` into a small script, with a clock that ticks every 50 ms. The
// rows of the line hold other values each, or the same ones.
LongPaste longPaste(const QString& path, qsizetype bytes, bool sameRows)
{
    auto editor = shownEditor();
    editor->loadScript(path);
    editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    editor->setFocus();
    QString line;
    line.reserve(bytes + 64);
    for (int i = 0; line.size() < bytes; ++i)
        line += QStringLiteral("(%1, 'name %1', 2.5), ").arg(sameRows ? 7 : i);
    QGuiApplication::clipboard()->setText(line);
    QCoreApplication::processEvents();

    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer clock;
    clock.setInterval(50);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
    });
    int paints = 0;
    QObject::connect(editor.get(), &QsciScintillaBase::SCN_PAINTED, [&paints] { ++paints; });
    const qsizetype before = editor->length();
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    clock.start();
    QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
    // The paste may go on in the background: done when the whole line is in and painted.
    while (editor->length() - before < line.size() || paints == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double ms = timer.nsecsElapsed() / 1e6;
    longestGap = std::max(longestGap, sinceTick.nsecsElapsed() / 1e6);
    return {ms, longestGap, paints};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.sql"));
    const QString small = dir.filePath(QStringLiteral("small.sql"));
    {
        QFile file(big);
        file.open(QIODevice::WriteOnly);
        file.write(makeScript(400000));
        QFile smallFile(small);
        smallFile.open(QIODevice::WriteOnly);
        smallFile.write(makeScript(10000));
    }
    const double mb = QFileInfo(big).size() / 1e6;

    const double decodeMs = bestMs(3, [&] {
        return elapsedMs([&] {
            QFile file(big);
            file.open(QIODevice::ReadOnly);
            const QString text = decodeLegacyText(file.readAll());
            if (text.isEmpty())
                std::abort();
        });
    });
    const double openMs = bestMs(3, [&] {
        auto editor = shownEditor();
        return elapsedMs([&] {
            editor->loadScript(big);
            editor->viewport()->repaint(); // styles and paints the first screen
        });
    });
    // What a program that only shows the file would do: read, decode, set the text, paint.
    const double bareMs = bestMs(3, [&] {
        auto editor = shownEditor<QsciScintilla>();
        return elapsedMs([&] {
            QFile file(big);
            file.open(QIODevice::ReadOnly);
            editor->setText(QString::fromUtf8(file.readAll()));
            editor->viewport()->repaint();
        });
    });
    std::printf("open %.1f MB, 400000 lines: read+decode %.1f ms, into the editor %.1f ms, "
                "ratio %.2f (target <= 3)\n",
                mb, decodeMs, openMs, openMs / decodeMs);
    std::printf("open: a bare QsciScintilla (read, setText, paint) %.1f ms, the editor %.1f ms, "
                "ratio %.2f (target <= 1.5)\n",
                bareMs, openMs, openMs / bareMs);

    if (qEnvironmentVariableIsSet("BENCH_OPEN_ONLY"))
        return 0;
    for (const bool sameRows : {false, true}) {
        const LongPaste pasted = longPaste(small, 10'000'000, sameRows);
        std::printf("paste of a 10 MB line, %s: %.0f ms, the event loop stood still at most "
                    "%.0f ms, %d paints meanwhile (targets: under 1000 ms; the window lives)\n",
                    sameRows ? "the same row again and again" : "rows of other values", pasted.ms,
                    pasted.longestGapMs, pasted.paints);
    }
    if (qEnvironmentVariableIsSet("BENCH_PASTE_ONLY"))
        return 0;
    const double noSchema = typingWithSchemaMs(0);
    const double bigSchema = typingWithSchemaMs(10000);
    std::printf("typing with completion: no schema %.3f ms, 10000 tables x 10 columns %.3f ms "
                "per key, ratio %.2f\n",
                noSchema, bigSchema, bigSchema / noSchema);

    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](SqlEditor& editor) { QTest::keyClick(&editor, k, m); };
    };
    const std::vector<Action> actions{
        {"key", key(Qt::Key_X)},
        {"Backspace", key(Qt::Key_Backspace)},
        {"arrow", key(Qt::Key_Left)},
        {"paste a line",
         [](SqlEditor& editor) {
             QGuiApplication::clipboard()->setText(
                 QStringLiteral("select id, name from orders where id = 42;\r\n"));
             QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
         }},
        {"undo", key(Qt::Key_Z, Qt::ControlModifier)},
    };
    const std::vector<std::vector<double>> ms = actionMs({small, big}, actions);
    const std::vector<double>& smallMs = ms[0];
    const std::vector<double>& bigMs = ms[1];
    for (size_t a = 0; a < actions.size(); ++a)
        std::printf("%s at the end: 10000 lines %.3f ms, 400000 lines %.3f ms, ratio %.2f "
                    "(target <= 1.5)\n",
                    actions[a].name, smallMs[a], bigMs[a], bigMs[a] / smallMs[a]);
    return 0;
}
