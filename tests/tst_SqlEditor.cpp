// The script editor as the user meets it: its settings read back from the real QScintilla, the
// looks of the styles, the context menu, completion, auto-correct, parameter hints, smart tabs
// and the gutter's marks.

#include "TestFiles.h"
#include "editor/ScriptFile.h"
#include "editor/SqlEditor.h"
#include "editor/SqlStyler.h"
#include "ui/Fonts.h"

#include <QAccessible>
#include <QClipboard>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>

using namespace quarvel;
using namespace quarvel::editor;
using namespace quarvel::ui;
using Sci = QsciScintillaBase;

namespace {

QColor fromBgr(long value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString styleFont(const SqlEditor& editor, int style)
{
    QByteArray name(64, '\0');
    editor.SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(style),
                         static_cast<void*>(name.data()));
    return QString::fromLatin1(name.constData());
}

int stylePixels(const SqlEditor& editor, int style)
{
    const double points = editor.SendScintilla(Sci::SCI_STYLEGETSIZEFRACTIONAL, style) / 100.0;
    return qRound(points * editor.screen()->logicalDotsPerInchY() / 72.0);
}

// Lines holding `marker`, top to bottom.
QList<int> markedLines(const SqlEditor& editor, int marker)
{
    QList<int> lines;
    for (long line = 0;; ++line) {
        line = editor.SendScintilla(Sci::SCI_MARKERNEXT, line, long(1 << marker));
        if (line < 0)
            return lines;
        lines << int(line);
    }
}

// Whether Scintilla reported an insert to QScintilla, which makes its accessibility notice of it
// (with the position in characters) from that report.
bool insertReported(const QSignalSpy& notices)
{
    for (const QList<QVariant>& notice : notices)
        if (notice.at(1).toInt() & QsciScintillaBase::SC_MOD_INSERTTEXT)
            return true;
    return false;
}

struct ShownEditor
{
    SqlEditor editor;
    ShownEditor()
    {
        editor.resize(600, 400);
        editor.show();
    }
};

} // namespace

class tst_SqlEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installFontSubstitutes(); }
    void settings();
    void gutter();
    void styleLooks_data();
    void styleLooks();
    void contextMenuTexts();
    void completion_data();
    void completion();
    void completionListKeepsWordOrder();
    void columnsAfterAnAlias_data();
    void columnsAfterAnAlias();
    void autoCorrect_data();
    void autoCorrect();
    void parameterHintAfterDelay();
    void smartTabs();
    void modifiedAndActiveLineMarks();
    void saveStripsEditorOnlyWhenWritten();
    void loadKeepsEveryByteAndCanBeUndone();
    void unsavedTextAndErrorLine();
    void dropsAreCopiesAndAltDragSelectsABlock();
    void editNoticesWithoutScreenReader_data();
    void editNoticesWithoutScreenReader();
    void screenReaderFollowsTextAndCaret();
    void pasteIsStyledAtOnce_data();
    void pasteIsStyledAtOnce();
    void blockPaste();
};

void tst_SqlEditor::settings()
{
    SqlEditor editor;
    QCOMPARE(editor.lines(), 1);
    QVERIFY(editor.text().isEmpty());
    QVERIFY(editor.IsEditorEmpty());
    QCOMPARE(editor.eolMode(), QsciScintilla::EolWindows);
    QCOMPARE(editor.wrapMode(), QsciScintilla::WrapNone);
    QCOMPARE(editor.tabWidth(), 4);
    QVERIFY(!editor.indentationsUseTabs());
    QCOMPARE(editor.folding(), QsciScintilla::NoFoldStyle);
    QCOMPARE(editor.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE), 0L);
    // A long line on the screen is laid out once, not at every paint.
    QCOMPARE(editor.SendScintilla(Sci::SCI_GETLAYOUTCACHE), long(Sci::SC_CACHE_PAGE));
    QCOMPARE(editor.edgeMode(), QsciScintilla::EdgeLine);
    QCOMPARE(editor.edgeColumn(), 80);
    QCOMPARE(editor.edgeColor(), QColor(0xE2, 0xE2, 0xE2));
    QCOMPARE(editor.frameShape(), QFrame::Box);
    QCOMPARE(editor.frameShadow(), QFrame::Plain);
    QCOMPARE(editor.palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
    QVERIFY(editor.acceptDrops());

    editor.setText(QStringLiteral("x"));
    QVERIFY(!editor.IsEditorEmpty());
    editor.setText(QStringLiteral("\r\n")); // two empty lines
    QVERIFY(!editor.IsEditorEmpty());
}

void tst_SqlEditor::gutter()
{
    SqlEditor editor;
    long total = 0;
    for (int margin = 0; margin < editor.margins(); ++margin)
        total += editor.SendScintilla(Sci::SCI_GETMARGINWIDTHN, margin);
    QCOMPARE(total, 75L);
    QCOMPARE(editor.marginType(SqlEditor::LineNumberMargin), QsciScintilla::NumberMargin);
    const long numbers = editor.SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0);
    QCOMPARE(numbers + editor.SendScintilla(Sci::SCI_GETMARGINWIDTHN, 1), 60L);
    QVERIFY(editor.SendScintilla(Sci::SCI_TEXTWIDTH, long(Sci::STYLE_LINENUMBER), "99999") <=
            numbers);
    QCOMPARE(styleFont(editor, Sci::STYLE_LINENUMBER), QStringLiteral("Courier New"));
    QCOMPARE(stylePixels(editor, Sci::STYLE_LINENUMBER), 13);
    QCOMPARE(fromBgr(editor.SendScintilla(Sci::SCI_GETMARGINBACKN, SqlEditor::BorderMargin)),
             QColor(0xC0, 0xC0, 0xC0));

    // The gradient's steps get lighter from left to right, between its two end colours.
    QList<QColor> steps{
        fromBgr(editor.SendScintilla(Sci::SCI_STYLEGETBACK, long(Sci::STYLE_LINENUMBER)))};
    for (int margin : {SqlEditor::ModifiedMargin, SqlEditor::ActiveLineMargin})
        steps << fromBgr(editor.SendScintilla(Sci::SCI_GETMARGINBACKN, margin));
    const QColor from(0x7D, 0xA5, 0xE0);
    const QColor to(0xCB, 0xE1, 0xFC);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QVERIFY(steps[i].red() > from.red() && steps[i].red() < to.red());
        if (i > 0)
            QVERIFY(steps[i].red() > steps[i - 1].red());
    }
}

void tst_SqlEditor::styleLooks_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("flags"); // b bold, i italic, u underline
    QTest::addColumn<QColor>("fore");
    const QString courier = QStringLiteral("Courier New");
    const QString text = QStringLiteral("COURIER NEW");
    QTest::newRow("text") << int(SqlDefault) << text << 13 << "" << QColor(Qt::black);
    QTest::newRow("keyword") << int(SqlKeyword) << courier << 11 << "b" << QColor(Qt::blue);
    QTest::newRow("double quote") << int(SqlDoubleQuote) << courier << 11 << "" << QColor(Qt::red);
    QTest::newRow("single quote") << int(SqlSingleQuote) << courier << 11 << "" << QColor(Qt::red);
    QTest::newRow("symbol") << int(SqlSymbol) << courier << 11 << "" << QColor(0, 0x80, 0x80);
    QTest::newRow("line comment") << int(SqlLineComment) << text << 13 << "i" << QColor(0, 0, 0x80);
    QTest::newRow("brace comment")
        << int(SqlBraceComment) << text << 13 << "i" << QColor(0, 0, 0x80);
    QTest::newRow("c comment") << int(SqlCComment) << text << 13 << "i" << QColor(0, 0, 0x80);
    QTest::newRow("number") << int(SqlNumber) << text << 13 << "b" << QColor(Qt::magenta);
    QTest::newRow("url") << int(SqlUrl) << text << 13 << "u" << QColor(Qt::blue);
}

void tst_SqlEditor::styleLooks()
{
    QFETCH(int, style);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(QString, flags);
    QFETCH(QColor, fore);
    SqlEditor editor;
    QCOMPARE(styleFont(editor, style), family);
    QCOMPARE(stylePixels(editor, style), pixels);
    // QScintilla hands Qt's weight over negated.
    QCOMPARE(qAbs(editor.SendScintilla(Sci::SCI_STYLEGETWEIGHT, style)) >= QFont::Bold,
             flags.contains(u'b'));
    QCOMPARE(editor.SendScintilla(Sci::SCI_STYLEGETITALIC, style) != 0, flags.contains(u'i'));
    QCOMPARE(editor.SendScintilla(Sci::SCI_STYLEGETUNDERLINE, style) != 0, flags.contains(u'u'));
    QCOMPARE(fromBgr(editor.SendScintilla(Sci::SCI_STYLEGETFORE, style)), fore);
    QCOMPARE(fromBgr(editor.SendScintilla(Sci::SCI_STYLEGETBACK, style)), QColor(Qt::white));
}

void tst_SqlEditor::contextMenuTexts()
{
    SqlEditor editor;
    editor.setText(QStringLiteral("select 1"));
    editor.selectAll();
    const std::unique_ptr<QMenu> menu(editor.createEditorContextMenu(nullptr));
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts,
             (QStringList{QStringLiteral("撤销"), QStringLiteral("重做"), QStringLiteral("剪切"),
                          QStringLiteral("复制"), QStringLiteral("粘贴"), QStringLiteral("删除"),
                          QStringLiteral("全选")}));

    // The menu's delete works on the editor it belongs to.
    menu->actions().at(6)->trigger();
    QVERIFY(editor.IsEditorEmpty());
}

void tst_SqlEditor::completion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ctrlSpace");
    QTest::addColumn<int>("down"); // presses of the down key in the list
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("afterEnter");
    QTest::newRow("ctrl+space completes the word") << "SEL" << true << 0 << true << "select";
    // Enter takes an entry only when the user moved to it or typed a prefix of it.
    QTest::newRow("ctrl+space on nothing, Enter is a line break")
        << "" << true << 0 << true << "\r\n";
    QTest::newRow("ctrl+space on nothing, moved down") << "" << true << 1 << true << "all";
    QTest::newRow("ctrl+space on a word nothing starts with")
        << "zqx" << true << 0 << false << "zqx\r\n";
    // After "(" and "." the list waits for a prefix that matches.
    QTest::newRow("after (, Enter is a line break")
        << "select count(" << false << 0 << false << "select count(\r\n";
    QTest::newRow("after ( and a prefix") << "count(sel" << false << 0 << true << "count(select";
    QTest::newRow("after ( and no match") << "count(zq" << false << 0 << false << "count(zq\r\n";
    QTest::newRow("after .") << "t." << false << 0 << false << "t.\r\n";
    QTest::newRow("after . and a prefix") << "t.ad" << false << 0 << true << "t.add";
    QTest::newRow("not while typing a word") << "sel" << false << 0 << false << "sel\r\n";
}

void tst_SqlEditor::completion()
{
    QFETCH(QString, typed);
    QFETCH(bool, ctrlSpace);
    QFETCH(int, down);
    QFETCH(bool, shown);
    QFETCH(QString, afterEnter);
    ShownEditor shownEditor;
    SqlEditor& editor = shownEditor.editor;
    QTest::keyClicks(&editor, typed);
    if (ctrlSpace)
        QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(editor.isListActive(), shown);
    for (int i = 0; i < down; ++i)
        QTest::keyClick(&editor, Qt::Key_Down);
    if (shown) {
        auto* list = editor.findChild<QListWidget*>();
        QVERIFY(list);
        QCOMPARE(list->font().family(), QStringLiteral("Tahoma"));
        QCOMPARE(list->font().pixelSize(), 11);
    }
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.text(), afterEnter);
}

void tst_SqlEditor::completionListKeepsWordOrder()
{
    ShownEditor shownEditor;
    SqlEditor& editor = shownEditor.editor;
    editor.showCompletion();
    auto* list = editor.findChild<QListWidget*>();
    QVERIFY(list);
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        items << list->item(row)->text();
    // Not re-sorted: "sql_big_result" stays after "sqlwarning", as given.
    QCOMPARE(items, SqlStyler::completionWords());
    QVERIFY(!list->item(0)->icon().isNull());
}

void tst_SqlEditor::columnsAfterAnAlias_data()
{
    QTest::addColumn<QString>("before"); // the caret
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("columns");
    const QStringList orders{QStringLiteral("id"), QStringLiteral("amount")};
    const QStringList customers{QStringLiteral("cid"), QStringLiteral("name")};
    QTest::newRow("a table") << "select orders."
                             << "" << orders;
    QTest::newRow("an alias") << "select o."
                              << " from orders o" << orders;
    QTest::newRow("as") << "select c."
                        << " from orders o join customers as c on 1" << customers;
    QTest::newRow("backquotes") << "select c."
                                << " from `customers` `c`" << customers;
    QTest::newRow("update") << "update orders u set u."
                            << "" << orders;
    QTest::newRow("a database's table") << "select v."
                                        << " from velmora.orders v" << orders;
    QTest::newRow("a database's table, backquoted") << "select v."
                                                    << " from `velmora` . `orders` as v" << orders;
    QTest::newRow("a comma join") << "select * from customers, orders c where c."
                                  << "" << orders;
    QTest::newRow("a comma join, the first") << "select * from orders o,customers c where o."
                                             << "" << orders;
    QTest::newRow("a column named so in the select list")
        << "select amount, name c from customers c where c."
        << "" << customers;
    QTest::newRow("the nearest") << "select o."
                                 << " from orders o;\r\nselect * from customers o" << orders;
    QTest::newRow("no such table") << "select x."
                                   << " from nothing x" << QStringList();
}

// The columns listed after "alias.": the alias's table found near the caret.
void tst_SqlEditor::columnsAfterAnAlias()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, columns);
    ShownEditor shown;
    SqlEditor& editor = shown.editor;
    editor.setSchema(
        {QStringLiteral("orders"), QStringLiteral("customers")},
        {{QStringLiteral("orders"), {QStringLiteral("id"), QStringLiteral("amount")}},
         {QStringLiteral("customers"), {QStringLiteral("cid"), QStringLiteral("name")}}});
    editor.setText(before + after);
    editor.SendScintilla(Sci::SCI_GOTOPOS, long(before.toUtf8().size()));
    editor.showCompletion();
    QStringList listed;
    const QList<QListWidget*> lists = editor.findChildren<QListWidget*>();
    if (editor.isListActive() && !lists.isEmpty())
        for (int row = 0; row < lists.last()->count(); ++row)
            listed << lists.last()->item(row)->text();
    if (columns.isEmpty())
        QVERIFY(!listed.contains(QStringLiteral("id")) && !listed.contains(QStringLiteral("cid")));
    else
        QCOMPARE(listed, columns);
}

void tst_SqlEditor::autoCorrect_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("space") << "select Postion "
                           << "select Position ";
    QTest::newRow("parenthesis") << "Postion("
                                 << "Position(";
    QTest::newRow("comma") << "a,Postion,"
                           << "a,Position,";
    QTest::newRow("not before the word ends") << "Postion"
                                              << "Postion";
    QTest::newRow("longer word") << "Postions "
                                 << "Postions ";
    QTest::newRow("other case") << "postion "
                                << "postion ";
    QTest::newRow("inside a word") << "xPostion "
                                   << "xPostion ";
    // Inside quotes and comments the word is data.
    QTest::newRow("in a string") << "select 'Postion '"
                                 << "select 'Postion '";
    QTest::newRow("in double quotes") << "where a = \"Postion,\""
                                      << "where a = \"Postion,\"";
    QTest::newRow("in a comment") << "-- Postion "
                                  << "-- Postion ";
    QTest::newRow("after a closed string") << "'x' Postion "
                                           << "'x' Position ";
}

void tst_SqlEditor::autoCorrect()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    ShownEditor shownEditor;
    QTest::keyClicks(&shownEditor.editor, typed);
    shownEditor.editor.cancelList();
    QCOMPARE(shownEditor.editor.text(), text);
}

void tst_SqlEditor::parameterHintAfterDelay()
{
    ShownEditor shownEditor;
    SqlEditor& editor = shownEditor.editor;
    editor.styler()->setParameterHint(QStringLiteral("SUBSTRING"), QStringLiteral("str, pos, len"));
    auto hintShown = [&] { return editor.SendScintilla(Sci::SCI_CALLTIPACTIVE) != 0; };

    QTest::keyClicks(&editor, QStringLiteral("select substring("));
    QTest::qWait(300);
    QVERIFY(!hintShown());
    QTRY_VERIFY_WITH_TIMEOUT(hintShown(), 1000);
    QTest::keyClicks(&editor, QStringLiteral("a)"));
    QVERIFY(!hintShown());

    // No hint for a name without one.
    QTest::keyClicks(&editor, QStringLiteral(" and count("));
    QTest::qWait(800);
    QVERIFY(!hintShown());
}

void tst_SqlEditor::smartTabs()
{
    ShownEditor shownEditor;
    SqlEditor& editor = shownEditor.editor;
    editor.setText(QStringLiteral("select  name,   id\r\n\r\n"));
    editor.setCursorPosition(2, 0);
    QList<int> columns;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&editor, Qt::Key_Tab);
        int line = 0;
        int index = 0;
        editor.getCursorPosition(&line, &index);
        columns << index;
    }
    // Under "name", under "id", then an ordinary tab stop, in spaces.
    QCOMPARE(columns, (QList<int>{8, 16, 20}));
    QCOMPARE(editor.text(2), QString(20, u' '));

    // Trailing blanks go when the line is left with Enter.
    QTest::keyClicks(&editor, QStringLiteral("x  "));
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(editor.text(2), QString(20, u' ') + QStringLiteral("x\r\n"));
}

void tst_SqlEditor::modifiedAndActiveLineMarks()
{
    QTemporaryDir dir;
    QVERIFY(
        test::writeAll(dir.filePath(QStringLiteral("a.sql")), "l0\r\nl1\r\nl2\r\nl3\r\nl4\r\n"));
    ShownEditor shownEditor;
    SqlEditor& editor = shownEditor.editor;
    editor.loadScript(dir.filePath(QStringLiteral("a.sql")));
    QCOMPARE(markedLines(editor, SqlEditor::ModifiedLineMarker), QList<int>{});
    QCOMPARE(markedLines(editor, SqlEditor::ActiveLineMarker), QList<int>{0});

    editor.setCursorPosition(2, 2);
    QTest::keyClick(&editor, Qt::Key_X);
    QCOMPARE(markedLines(editor, SqlEditor::ModifiedLineMarker), QList<int>{2});
    QTRY_COMPARE(markedLines(editor, SqlEditor::ActiveLineMarker), QList<int>{2});

    // Enter at a line's start moves the line, with its marks, down.
    editor.setCursorPosition(3, 0);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTRY_COMPARE(markedLines(editor, SqlEditor::ActiveLineMarker), QList<int>{4});
    QCOMPARE(markedLines(editor, SqlEditor::ModifiedLineMarker), (QList<int>{2, 3, 4}));
    QTest::keyClick(&editor, Qt::Key_Up);
    QTRY_COMPARE(markedLines(editor, SqlEditor::ActiveLineMarker), QList<int>{3});

    // Deleting the lines above the caret.
    editor.setSelection(0, 0, 3, 0);
    QTest::keyClick(&editor, Qt::Key_Delete);
    QTRY_COMPARE(markedLines(editor, SqlEditor::ActiveLineMarker), QList<int>{0});

    editor.saveScript(dir.filePath(QStringLiteral("b.sql")));
    QCOMPARE(markedLines(editor, SqlEditor::ModifiedLineMarker), QList<int>{});
}

void tst_SqlEditor::saveStripsEditorOnlyWhenWritten()
{
    QTemporaryDir dir;
    SqlEditor editor;
    const QString text = QStringLiteral("select 1   \r\nfrom t\t");
    editor.setText(text);
    QVERIFY_THROWS_EXCEPTION(ScriptFileError,
                             editor.saveScript(dir.filePath(QStringLiteral("no/such.sql"))));
    QCOMPARE(editor.text(), text);

    editor.saveScript(dir.filePath(QStringLiteral("a.sql")));
    QCOMPARE(editor.text(), QStringLiteral("select 1\r\nfrom t"));
    QCOMPARE(test::readAll(dir.filePath(QStringLiteral("a.sql"))),
             QByteArray("select 1\r\nfrom t\r\n"));
    editor.undo(); // one step brings the blanks back
    QCOMPARE(editor.text(), text);
}

void tst_SqlEditor::loadKeepsEveryByteAndCanBeUndone()
{
    QTemporaryDir dir;
    const char raw[] = "select 1;\0 -- after a NUL\r\nselect 2;\r\n";
    const QByteArray bytes(raw, sizeof(raw) - 1);
    QVERIFY(test::writeAll(dir.filePath(QStringLiteral("nul.sql")), bytes));
    SqlEditor editor;
    editor.setText(QStringLiteral("typed before"));
    editor.loadScript(dir.filePath(QStringLiteral("nul.sql")));
    QCOMPARE(editor.length(), int(bytes.size()) - 2);
    editor.saveScript(dir.filePath(QStringLiteral("out.sql")));
    QCOMPARE(test::readAll(dir.filePath(QStringLiteral("out.sql"))), bytes);

    editor.undo(); // an accidental open or drop is not the end of the typed text
    QCOMPARE(editor.text(), QStringLiteral("typed before"));
}

void tst_SqlEditor::unsavedTextAndErrorLine()
{
    QTemporaryDir dir;
    SqlEditor editor;
    QVERIFY(!editor.hasUnsavedText()); // a fresh, empty editor has nothing to lose
    editor.setText(QStringLiteral("select 1"));
    QVERIFY(editor.hasUnsavedText());
    const QString path = dir.filePath(QStringLiteral("a.sql"));
    editor.saveScript(path);
    QVERIFY(!editor.hasUnsavedText());
    editor.append(QStringLiteral(" "));
    QVERIFY(editor.hasUnsavedText());
    editor.setText(QStringLiteral("select 1"));
    QVERIFY(!editor.hasUnsavedText()); // the same text again
    editor.loadScript(path);
    QVERIFY(!editor.hasUnsavedText());

    editor.setText(QStringLiteral("a\r\nb\r\nc"));
    editor.markErrorLine(1);
    QCOMPARE(editor.errorLine(), 1);
    QVERIFY(editor.markersAtLine(1) & (1u << SqlEditor::ErrorLineMarker));
    QVERIFY(editor.markersAtLine(1) & (1u << SqlEditor::ErrorLineGutterMarker));
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    editor.insertAt(QStringLiteral("x"), 2, 0); // the next edit takes the mark away
    QCOMPARE(editor.errorLine(), -1);
    QCOMPARE(editor.markersAtLine(1) & (1u << SqlEditor::ErrorLineMarker), 0u);
}

void tst_SqlEditor::dropsAreCopiesAndAltDragSelectsABlock()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.sql"));
    QVERIFY(test::writeAll(path, "select 1;\r\n"));
    SqlEditor editor;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(editor.viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);

    // Alt+drag over two lines selects the block between the two points.
    ShownEditor shown;
    SqlEditor& target = shown.editor;
    target.setText(QStringLiteral("abcdef\r\nghijkl\r\nmnopqr"));
    const auto at = [&target](int line, int index) {
        const long pos = target.positionFromLineIndex(line, index);
        return QPoint(int(target.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, pos)),
                      int(target.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2);
    };
    QTest::mousePress(target.viewport(), Qt::LeftButton, Qt::AltModifier, at(0, 1));
    QTest::mouseMove(target.viewport(), at(1, 3));
    QMouseEvent move(QEvent::MouseMove, at(1, 3), target.viewport()->mapToGlobal(at(1, 3)),
                     Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    QCoreApplication::sendEvent(target.viewport(), &move);
    QTest::mouseRelease(target.viewport(), Qt::LeftButton, Qt::AltModifier, at(1, 3));
    QVERIFY(target.SendScintilla(Sci::SCI_SELECTIONISRECTANGLE) != 0);
    QCOMPARE(target.selectedText(), QStringLiteral("bc\r\nhi\r\n"));
}

void tst_SqlEditor::editNoticesWithoutScreenReader_data()
{
    QTest::addColumn<std::function<void(SqlEditor&)>>("edit");
    QTest::addColumn<bool>("atOnce"); // or when the event loop runs
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("lineChanges");
    QTest::addColumn<QList<int>>("marked");
    using Edit = std::function<void(SqlEditor&)>;
    const auto key = [](Qt::Key k) { return Edit([k](SqlEditor& e) { QTest::keyClick(&e, k); }); };
    QTest::newRow("key") << key(Qt::Key_X) << true << "ab\r\ncdx" << 1 << 0 << QList<int>{1};
    QTest::newRow("Enter") << key(Qt::Key_Return) << true << "ab\r\ncd\r\n"
                           << 1 << 1 << QList<int>{1, 2};
    QTest::newRow("Backspace") << key(Qt::Key_Backspace) << true << "ab\r\nc" << 1 << 0
                               << QList<int>{1};
    QTest::newRow("Backspace at a line's start") << Edit([](SqlEditor& e) {
        e.setCursorPosition(1, 0);
        QTest::keyClick(&e, Qt::Key_Backspace);
    }) << true << "abcd" << 1 << 1 << QList<int>{0};
    QTest::newRow("insertAt") << Edit([](SqlEditor& e) {
        e.insertAt(QStringLiteral("x\r\n"), 0, 0);
    }) << true << "x\r\nab\r\ncd"
                              << 1 << 1 << QList<int>{0, 1};
    QTest::newRow("key and undo") << Edit([](SqlEditor& e) {
        QTest::keyClick(&e, Qt::Key_Return);
        e.undo();
    }) << true << "ab\r\ncd" << 2 << 2
                                  << QList<int>{1};
    QTest::newRow("Scintilla's own call") << Edit([](SqlEditor& e) {
        e.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t(0), "y");
    }) << false << "yab\r\ncd" << 1 << 0 << QList<int>{0};
}

// Without an assistive technology the editor asks QScintilla only for the notices before an
// edit; what listened to the others still learns of every edit, after it.
void tst_SqlEditor::editNoticesWithoutScreenReader()
{
    QFETCH(std::function<void(SqlEditor&)>, edit);
    QFETCH(bool, atOnce);
    QFETCH(QString, text);
    QFETCH(int, edits);
    QFETCH(int, lineChanges);
    QFETCH(QList<int>, marked);
    ShownEditor shown;
    SqlEditor& editor = shown.editor;
    QVERIFY(!QAccessible::isActive());
    QCOMPARE(editor.SendScintilla(Sci::SCI_GETMODEVENTMASK) & Sci::SC_MOD_INSERTTEXT, 0L);
    editor.setText(QStringLiteral("ab\r\ncd"));
    editor.markerDeleteAll(SqlEditor::ModifiedLineMarker);
    editor.markErrorLine(0);
    editor.SendScintilla(Sci::SCI_DOCUMENTEND);
    QStringList seen; // the text as each textChanged() finds it
    connect(&editor, &SqlEditor::textChanged, &editor, [&] { seen << editor.text(); });
    QSignalSpy lines(&editor, &SqlEditor::linesChanged);

    edit(editor);
    QCOMPARE(editor.errorLine(), -1); // at once, whatever the edit
    if (!atOnce)
        QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty(); }));
    QCOMPARE(seen.size(), edits);
    QCOMPARE(seen.last(), text);
    QCOMPARE(lines.size(), lineChanges);
    QCOMPARE(markedLines(editor, SqlEditor::ModifiedLineMarker), marked);
    QVERIFY(editor.hasUnsavedText());
}

// Qt hands accessibility events on only while the platform's accessibility is active, which the
// offscreen platform never is: the test starts a screen reader as Qt tells its observers and
// checks what QScintilla makes its notices from.
void tst_SqlEditor::screenReaderFollowsTextAndCaret()
{
    ShownEditor shown;
    SqlEditor& editor = shown.editor;
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setText(QStringLiteral("选 1")); // the first character takes three bytes
    editor.SendScintilla(Sci::SCI_DOCUMENTEND);
    const auto stop = qScopeGuard([] { QAccessible::setActive(false); });
    QSignalSpy changed(&editor, &SqlEditor::textChanged);
    QSignalSpy scintilla(&editor, &QsciScintillaBase::SCN_MODIFIED);

    // No one listens: the editor's name and role, nothing of its text.
    QTest::keyClick(&editor, Qt::Key_A);
    editor.viewport()->repaint();
    QVERIFY(!insertReported(scintilla));
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(&editor);
    QVERIFY(!plain->textInterface());
    QCOMPARE(plain->role(), QAccessible::EditableText);
    QCOMPARE(changed.size(), 1);

    // A screen reader starts: the text, every insert, the caret in characters.
    QAccessible::setActive(true);
    QAccessibleInterface* full = QAccessible::queryAccessibleInterface(&editor);
    QAccessibleTextInterface* text = full->textInterface();
    QVERIFY(text);
    QVERIFY(full->editableTextInterface());
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("选 1a"));
    scintilla.clear();
    QTest::keyClick(&editor, Qt::Key_B);
    QVERIFY(insertReported(scintilla));
    QCOMPARE(changed.size(), 2);
    editor.viewport()->repaint(); // QScintilla follows the caret after a paint
    QCOMPARE(text->cursorPosition(), 5);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("选 1ab"));

    // It stops: back to the name alone.
    QAccessible::setActive(false);
    scintilla.clear();
    QTest::keyClick(&editor, Qt::Key_C);
    editor.viewport()->repaint();
    QVERIFY(!insertReported(scintilla));
    QVERIFY(!QAccessible::queryAccessibleInterface(&editor)->textInterface());
    QCOMPARE(changed.size(), 3);
    QCOMPARE(editor.text(), QStringLiteral("选 1abc"));
}

void tst_SqlEditor::pasteIsStyledAtOnce_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QPoint>("selected"); // from, to (positions)
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caret");
    const QKeySequence ctrlV(Qt::CTRL | Qt::Key_V);
    QTest::newRow("at the caret") << "ab" << QPoint(1, 1) << "select 1" << ctrlV << "aselect 1b"
                                  << 9;
    QTest::newRow("over a selection")
        << "abc" << QPoint(1, 2) << "X\nY" << ctrlV << "aX\r\nYc" << 5;
    QTest::newRow("line ends as the editor's")
        << "" << QPoint(0, 0) << "1\r2\n3\r\n4" << QKeySequence(Qt::SHIFT | Qt::Key_Insert)
        << "1\r\n2\r\n3\r\n4" << 10;
    const QString rows = QStringLiteral("(1, 'a'), ").repeated(20000) + QStringLiteral("select");
    QTest::newRow("a long line") << "-- x\r\n"
                                 << QPoint(6, 6) << rows << ctrlV
                                 << QStringLiteral("-- x\r\n") + rows << int(6 + rows.size());
}

// The pasted text is styled before anything lays it out, and it comes out in one undo step.
void tst_SqlEditor::pasteIsStyledAtOnce()
{
    QFETCH(QString, before);
    QFETCH(QPoint, selected);
    QFETCH(QString, pasted);
    QFETCH(QKeySequence, key);
    QFETCH(QString, after);
    QFETCH(int, caret);
    ShownEditor shown;
    SqlEditor& editor = shown.editor;
    editor.setText(before);
    editor.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    editor.SendScintilla(Sci::SCI_SETSEL, long(selected.x()), long(selected.y()));
    QGuiApplication::clipboard()->setText(pasted);
    QSignalSpy changed(&editor, &SqlEditor::textChanged);
    QTest::keySequence(&editor, key);
    QCOMPARE(editor.text(), after);
    QCOMPARE(editor.SendScintilla(Sci::SCI_GETCURRENTPOS), long(caret));
    QVERIFY(changed.size() >= 1);
    QVERIFY(editor.SendScintilla(Sci::SCI_GETENDSTYLED) >= caret);
    if (after.endsWith(u"select"))
        QCOMPARE(editor.SendScintilla(Sci::SCI_GETSTYLEAT, long(caret - 1)), long(SqlKeyword));
    editor.undo();
    QCOMPARE(editor.text(), before);
}

// A block (Alt+drag, then copy) pastes as a block.
void tst_SqlEditor::blockPaste()
{
    ShownEditor shown;
    SqlEditor& editor = shown.editor;
    editor.setText(QStringLiteral("abc\r\ndef\r\nghi"));
    editor.SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONANCHOR, 0L);
    editor.SendScintilla(Sci::SCI_SETRECTANGULARSELECTIONCARET, 6L); // line 1, column 1
    editor.copy();
    editor.SendScintilla(Sci::SCI_GOTOPOS, 3L);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(editor.text(), QStringLiteral("abca\r\ndefd\r\nghi"));
}

QTEST_MAIN(tst_SqlEditor)
#include "tst_SqlEditor.moc"
