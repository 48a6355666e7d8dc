// Find and replace and go-to-line in the real window's editor, from the keys: the bar shows under
// the editor only when asked, finds with and without case, whole words and regular expressions,
// forwards and backwards, replaces one or all (one undo step), and closes with Esc.

#include "MainWindowFixture.h"
#include "editor/FindBar.h"
#include "editor/SqlEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace quarvel;
using namespace quarvel::editor;

namespace {

// A window with three lines to search in, the caret at the start, the editor focused.
void setUp(const test::MainWindow& w)
{
    // Continuing after only a warning lets the remaining checks run; key clicks that depend on
    // focus may then fail on their own checks.
    if (!w.waitForActive())
        qWarning("the window did not become active");
    w.editor()->setText(QStringLiteral("select a1 from t;\r\nSELECT a22 from t;\r\n"
                                       "select selection from t;"));
    // Searches start from the caret, so the first match found is the first one in the text.
    w.editor()->setCursorPosition(0, 0);
    w.editor()->setFocus();
}

// The bar is looked up by its object name inside the window.
FindBar* bar(const test::MainWindow& w)
{
    return w.child<FindBar>("barFind");
}

// Where the selection (the match) starts, as line and index.
QPoint found(const test::MainWindow& w)
{
    // The -1 start values mean that if no selection is reported, the result reads as (-1, -1),
    // which the data tables use for "none".
    int lineFrom = -1, indexFrom = -1, lineTo = -1, indexTo = -1;
    w.editor()->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // x is the index and y is the line, the same order as the data tables' QPoint columns.
    return {indexFrom, lineFrom};
}

// The editor with its bar under it, as the window has them, in a window of their own.
struct EditorWithBar
{
    QWidget window;
    // The window is declared first, so it already exists when these initialisers pass it as the
    // parent. It then deletes the editor and the bar as its children.
    SqlEditor* editor = new SqlEditor(&window);
    FindBar* bar = new FindBar(*editor, &window);
    EditorWithBar()
    {
        // The vertical layout puts the bar under the editor.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        layout->addWidget(bar);
        window.resize(900, 400);
        window.show();
        // The window is shown and activated so that tests can wait for it to become active before
        // sending keys.
        window.activateWindow();
    }
};

} // namespace

class tst_FindBar : public QObject
{
    Q_OBJECT

private slots:
    void hiddenAtRest();
    void find_data();
    void find();
    void nextAndPrevious();
    void replaceOneAndAll();
    void replaceAll_data();
    void replaceAll();
    void goToLine();
    void escInTheEditorClosesTheBar();
    void tabOrder_data();
    void tabOrder();

private:
    // Each test builds its window over this one folder's path, which lasts as long as the test
    // object.
    QTemporaryDir m_folder;
};

void tst_FindBar::hiddenAtRest()
{
    test::MainWindow w(m_folder.path());
    setUp(w);
    QVERIFY(!bar(w)->isVisible());
    // Ctrl+F opens the bar for finding only, so the replace field must stay hidden.
    QTest::keyClick(w.editor(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar(w)->isVisible());
    QVERIFY(bar(w)->findField()->hasFocus());
    QVERIFY(!bar(w)->replaceField()->isVisible());
    // Esc in the find field both closes the bar and gives the focus back to the editor.
    QTest::keyClick(bar(w)->findField(), Qt::Key_Escape);
    QVERIFY(!bar(w)->isVisible());
    QVERIFY(w.editor()->hasFocus());
}

void tst_FindBar::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QPoint>("first"); // index, line; (-1, -1): none
    QTest::newRow("plain, any case") << "SELECT" << false << false << false << QPoint(0, 0);
    QTest::newRow("matching case") << "SELECT" << true << false << false << QPoint(0, 1);
    QTest::newRow("whole word") << "select" << false << true << false << QPoint(0, 0);
    QTest::newRow("part of a word") << "lection" << false << false << false << QPoint(9, 2);
    // "lection" only occurs inside a word, so a whole-word search finds nothing and leaves no
    // selection.
    QTest::newRow("whole word, none") << "lection" << false << true << false << QPoint(-1, -1);
    QTest::newRow("regular expression") << "a[0-9]{2}" << false << false << true << QPoint(7, 1);
}

void tst_FindBar::find()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(QPoint, first);
    test::MainWindow w(m_folder.path());
    setUp(w);
    // Ctrl+F focuses the find field, so the typed text below goes into it.
    QTest::keyClick(w.editor(), Qt::Key_F, Qt::ControlModifier);
    // The options are set before Return, so the search they shape is the one run by that key.
    bar(w)->matchCase()->setChecked(matchCase);
    bar(w)->wholeWord()->setChecked(wholeWord);
    bar(w)->regularExpression()->setChecked(regex);
    QTest::keyClicks(bar(w)->findField(), text);
    QTest::keyClick(bar(w)->findField(), Qt::Key_Return);
    // A negative x marks a row that expects no match, checked as the editor having no selected
    // text.
    if (first.x() < 0)
        QVERIFY(!w.editor()->hasSelectedText());
    else
        QCOMPARE(found(w), first);
}

void tst_FindBar::nextAndPrevious()
{
    test::MainWindow w(m_folder.path());
    setUp(w);
    QTest::keyClick(w.editor(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(bar(w)->findField(), QStringLiteral("from"));
    QTest::keyClick(bar(w)->findField(), Qt::Key_Return);
    QCOMPARE(found(w), QPoint(10, 0));
    // The focus goes back to the editor so that F3 is handled there, searching again for the bar's
    // last term.
    w.editor()->setFocus();
    QTest::keyClick(w.editor(), Qt::Key_F3);
    QCOMPARE(found(w), QPoint(11, 1));
    QTest::keyClick(w.editor(), Qt::Key_F3);
    QCOMPARE(found(w), QPoint(17, 2));
    QTest::keyClick(w.editor(), Qt::Key_F3); // round to the first again
    QCOMPARE(found(w), QPoint(10, 0));
    // From the first match, Shift+F3 searches backwards and wraps to the last match, (17, 2).
    QTest::keyClick(w.editor(), Qt::Key_F3, Qt::ShiftModifier); // and back
    QCOMPARE(found(w), QPoint(17, 2));
}

void tst_FindBar::replaceOneAndAll()
{
    test::MainWindow w(m_folder.path());
    setUp(w);
    const QString original = w.editor()->text();
    // Ctrl+H opens the bar with its replace field shown.
    QTest::keyClick(w.editor(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bar(w)->replaceField()->isVisible());
    QTest::keyClicks(bar(w)->findField(), QStringLiteral("from t"));
    QTest::keyClicks(bar(w)->replaceField(), QStringLiteral("from runs"));
    QVERIFY(bar(w)->replaceCurrent()); // finds the first
    QVERIFY(bar(w)->replaceCurrent()); // replaces it, finds the next
    // "from t" occurs three times, and after the two calls only the first one has been replaced.
    QVERIFY(w.editor()->text().startsWith(QStringLiteral("select a1 from runs;")));
    // The two occurrences left are both replaced, so all three now read "from runs".
    QCOMPARE(bar(w)->replaceAll(), 2);
    QCOMPARE(w.editor()->text().count(QStringLiteral("from runs")), 3);
    w.editor()->undo(); // all of them, at once
    QCOMPARE(w.editor()->text().count(QStringLiteral("from runs")), 1);
    // The second undo takes back the single replace made by replaceCurrent.
    w.editor()->undo();
    QCOMPARE(w.editor()->text(), original);
}

void tst_FindBar::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("count");
    // The ^ anchor matches at the start of each of the four lines, including the empty third line.
    QTest::newRow("^, every line commented out")
        << "select 1;\r\nselect 2;\r\n\r\nselect 3"
        << "^" << true << "-- "
        << "-- select 1;\r\n-- select 2;\r\n-- \r\n-- select 3" << 4;
    // The $ anchor matches at the end of each line, before its \r\n, so the break stays after the
    // inserted ";".
    QTest::newRow("$") << "a\r\nb"
                       << "$" << true << ";"
                       << "a;\r\nb;" << 2;
    // There are four word boundaries: before and after "ab", and before and after "cd".
    QTest::newRow("\\b") << "ab cd"
                         << "\\b" << true << "|"
                         << "|ab| |cd|" << 4;
    // Tracing "axb": there is an empty match before "a", "x" itself, an empty match right after
    // "x", and an empty match at the end, giving four matches and "-a--b-".
    QTest::newRow("empty or not") << "axb"
                                  << "x*" << true << "-"
                                  << "-a--b-" << 4;
    // Even an empty text has one line start, so one replacement is made.
    QTest::newRow("^ in an empty text") << ""
                                        << "^" << true << "-- "
                                        << "-- " << 1;
    // The second "a" of "aa" has no boundary before it, so only the first "a" and the lone "a"
    // match.
    QTest::newRow("\\b inside a word is none") << "aa a"
                                               << "\\ba" << true << "b"
                                               << "ba b" << 2;
    // "Selected" has a "t" after "Select", so only the word "SELECT" ends at a boundary.
    QTest::newRow("any case, to a word's end") << "Selected SELECT"
                                               << "select\\b" << true << "X"
                                               << "Selected X" << 1;
    // Positions are counted in characters: 选 at 0, a at 3 and 选 at 4 give three matches.
    QTest::newRow("characters, not bytes") << "选择 a选"
                                           << "选|a" << true << "X"
                                           << "X择 XX" << 3;
    QTest::newRow("line breaks put in") << "a\r\nb"
                                        << "$" << true << "\\r\\n"
                                        << "a\r\n\r\nb\r\n"
                                        << 2;
    QTest::newRow("a pattern") << "a1 a2 b3"
                               << "a[0-9]" << true << "x"
                               << "x x b3" << 2;
    // "\2=\1" puts each pair's second group before its first.
    QTest::newRow("groups") << "a=b, c=d"
                            << "(\\w+)=(\\w+)" << true << "\\2=\\1"
                            << "b=a, d=c" << 2;
    // With regular expressions off, "." is literal, so "abc" does not match.
    QTest::newRow("not a pattern") << "abc a.c ^"
                                   << "a.c" << false << "X"
                                   << "abc X ^" << 1;
    QTest::newRow("^ as plain text") << "abc a.c ^"
                                     << "^" << false << "X"
                                     << "abc a.c X" << 1;
    // When nothing is found the count is 0 and the text is unchanged, and the undo check below is
    // skipped.
    QTest::newRow("none") << "abc"
                          << "^x" << true << "-"
                          << "abc" << 0;
}

// All at once, as one undo step, also where what is found is empty.
void tst_FindBar::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(bool, regex);
    QFETCH(QString, replace);
    QFETCH(QString, after);
    QFETCH(int, count);
    // A bare editor and bar, not shown and outside the main window, are enough here because only
    // the fields and replaceAll are used.
    SqlEditor editor;
    FindBar findBar(editor);
    editor.setText(text);
    findBar.open(true);
    findBar.findField()->setText(find);
    findBar.replaceField()->setText(replace);
    // The option is set after the fields are filled and before replaceAll, which reads all three.
    findBar.regularExpression()->setChecked(regex);
    QCOMPARE(findBar.replaceAll(), count);
    QCOMPARE(editor.text(), after);
    // The status label must report the same count that replaceAll returned.
    QCOMPARE(findBar.findChild<QLabel*>(QStringLiteral("lblFindStatus"))->text(),
             QStringLiteral("已替换 %1 处").arg(count));
    if (count > 0) {
        // A single undo restores the original text, which shows that every replacement was one
        // step.
        editor.undo();
        QCOMPARE(editor.text(), text);
    }
}

void tst_FindBar::goToLine()
{
    test::MainWindow w(m_folder.path());
    setUp(w);
    // The fixture's prompt answers 3 to the next question for a line.
    w.prompts.lineAnswers << 3;
    QTest::keyClick(w.editor(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(w.prompts.lineQuestions.size(), 1);
    // The pair the window asked with is (1, 3), for a text of three lines with the caret on its
    // first line.
    QCOMPARE(w.prompts.lineQuestions.first(), qMakePair(1, 3));
    int line = -1, index = -1;
    w.editor()->getCursorPosition(&line, &index);
    QCOMPARE(line, 2);
}

// Esc in the editor closes the bar once it has closed the editor's own list; a shortcut of the
// window on Esc (stopping a run) comes first while it is enabled.
void tst_FindBar::escInTheEditorClosesTheBar()
{
    EditorWithBar w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    // This window-level action on Esc plays the part of the stop shortcut.
    QAction stop(&w.window);
    stop.setShortcut(Qt::Key_Escape);
    w.window.addAction(&stop);
    QSignalSpy stopped(&stop, &QAction::triggered);

    w.bar->open(false);
    w.editor->setFocus();
    // While it is enabled, the shortcut takes Esc before the editor, so the bar stays open.
    stop.setEnabled(true); // a run in flight
    QTest::keyClick(w.editor, Qt::Key_Escape);
    QCOMPARE(stopped.size(), 1);
    QVERIFY(w.bar->isOpen());

    // Once the shortcut is disabled, Esc reaches the editor.
    stop.setEnabled(false);
    w.editor->showCompletion();
    QVERIFY(w.editor->isListActive());
    QTest::keyClick(w.editor, Qt::Key_Escape); // the list first
    QVERIFY(!w.editor->isListActive());
    QVERIFY(w.bar->isOpen());
    QTest::keyClick(w.editor, Qt::Key_Escape);
    QVERIFY(!w.bar->isOpen());
    QVERIFY(w.editor->hasFocus());
    // With the shortcut still disabled the spy stays at one trigger.
    QTest::keyClick(w.editor, Qt::Key_Escape); // nothing open: nothing happens
    QVERIFY(!w.bar->isOpen());
    QCOMPARE(stopped.size(), 1);
}

void tst_FindBar::tabOrder_data()
{
    QTest::addColumn<bool>("withReplace");
    // The names are the object names, separated by spaces, in the order Tab should reach them.
    QTest::addColumn<QString>("focusedNames"); // after each Tab from the find field
    QTest::newRow("find and replace")
        << true << "edtReplace btnFindPrevious btnFindNext btnReplace btnReplaceAll";
    QTest::newRow("find") << false << "btnFindPrevious btnFindNext";
}

void tst_FindBar::tabOrder()
{
    QFETCH(bool, withReplace);
    QFETCH(QString, focusedNames);
    const QStringList focused = focusedNames.split(u' ');
    EditorWithBar w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.bar->open(withReplace);
    QVERIFY(w.bar->findField()->hasFocus());
    QStringList seen;
    // Each Tab goes to whichever widget holds the focus, and the name of the widget reached is
    // recorded.
    for (qsizetype i = 0; i < focused.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, focused);
    // Shift+Tab steps back one, to the second-to-last name, or to the find field when only one
    // name was reached. For example, in the "find" row it goes back from btnFindNext to
    // btnFindPrevious.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(),
             focused.size() > 1 ? focused[focused.size() - 2] : QStringLiteral("edtFind"));
}

QTEST_MAIN(tst_FindBar)
#include "tst_FindBar.moc"
