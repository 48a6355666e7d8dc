// The main window's script handling: the save button following the editor, opening, saving and
// dropping script files through the dialogs, and what a failed read or write leaves behind.

#include "Faults.h"
#include "MainForm.h"
#include "MainWindowFixture.h"
#include "TestDb.h"
#include "editor/SqlEditor.h"
#include "ui/AppInfo.h"
#include "ui/Fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace quarvel;
using namespace quarvel::editor;
using namespace quarvel::ui;
using test::FakePrompts;
using test::gbk;
using test::readAll;
using test::writeAll;

namespace {

// The filter in pipe form, label and pattern separated by '|'; toQtFilter turns it into Qt's form.
const QString kFilter = QStringLiteral("脚本文件(*.sql)|*.sql");
// The question asked before typed, unsaved text would be lost.
const QString kSaveQuestion = QStringLiteral("脚本已修改，是否保存？");

} // namespace

// Each private slot is one test; FakePrompts answers message boxes and file dialogs from queues
// the test fills in advance and records every one shown.
class tst_MainFormScript : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the substitutes are in place before any window is built.
    void initTestCase() { installFontSubstitutes(); }
    void saveButtonFollowsEmptiness();
    void openReplacesText();
    void cancelledDialogsChangeNothing();
    void dialogsStartInTheLastFolder();
    void keysOpenAndSave();
    void ctrlSSavesToTheScriptsFile_data();
    void ctrlSSavesToTheScriptsFile();
    void unsavedTextIsAskedFor_data();
    void unsavedTextIsAskedFor();
    void filtersShowTheirPatternsOnce_data();
    void filtersShowTheirPatternsOnce();
    void saveAsksAndWritesCrLfLines();
    void emptyEditorIsNotSaved();
    void gbkScriptIsSavedBackInGbk();
    void droppedFilesLoadInTurn();
    void openThenSaveIsByteIdentical_data();
    void openThenSaveIsByteIdentical();
    void failedSaveKeepsOldFileAndText_data();
    void failedSaveKeepsOldFileAndText();
    void failedOpenKeepsText();
};

void tst_MainFormScript::saveButtonFollowsEmptiness()
{
    // Built without a folder argument; w.path() names files inside the window's folder.
    test::MainWindow w;
    SqlEditor* editor = w.editor();
    QVERIFY(!w.saveShown());
    // One typed character is enough to show the save button; deleting it hides the button again.
    QTest::keyClick(editor, Qt::Key_A);
    QVERIFY(w.saveShown());
    QTest::keyClick(editor, Qt::Key_Backspace);
    QVERIFY(!w.saveShown());
    QTest::keyClick(editor, Qt::Key_Return); // two empty lines are not empty
    QVERIFY(w.saveShown());
    // Select-all and Delete empty the editor completely, so the button goes again.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QVERIFY(!w.saveShown());
}

void tst_MainFormScript::openReplacesText()
{
    test::MainWindow w;
    w.editor()->setText(QStringLiteral("old text"));
    // Tab and LF line ends, with a final line break.
    QVERIFY(writeAll(w.path(QStringLiteral("a.sql")), "select\t1;\nselect 2;\n"));
    // Queued answers are used in order: the file dialog returns this name, and the save question
    // is answered Discard.
    w.prompts.fileAnswers << w.path(QStringLiteral("a.sql"));
    w.prompts.messageAnswers << QMessageBox::Discard; // the typed text may go
    w.button("btnOpenSql")->click();
    // takeFirst removes the question, so the isEmpty check at the end shows that no other message
    // followed.
    QCOMPARE(w.prompts.messages.size(), 1);
    QCOMPARE(w.prompts.messages.takeFirst().text, kSaveQuestion);

    QCOMPARE(w.prompts.dialogs.size(), 1);
    const FakePrompts::Dialog& dialog = w.prompts.dialogs.first();
    QVERIFY(!dialog.save);
    QCOMPARE(dialog.options.title, QStringLiteral("打开SQL脚本文件"));
    QCOMPARE(dialog.options.filter, kFilter);
    // Loading expands the tab to four spaces, turns LF into CRLF and drops the final line break:
    // "select\t1;\nselect 2;\n" becomes "select    1;\r\nselect 2;".
    QCOMPARE(w.editor()->text(), QStringLiteral("select    1;\r\nselect 2;"));
    QVERIFY(w.saveShown());
    QVERIFY(w.prompts.messages.isEmpty());
}

void tst_MainFormScript::cancelledDialogsChangeNothing()
{
    test::MainWindow w;
    const QString text = QStringLiteral("select 1   ");
    w.editor()->setText(text);
    // No file answer is queued, so both dialogs come back without a name.
    w.button("btnOpenSql")->click();
    w.button("btnSaveSql")->click();
    QCOMPARE(w.prompts.dialogs.size(), 2);
    QCOMPARE(w.editor()->text(), text);
    // No .sql file was written anywhere in the window's folder.
    QCOMPARE(QDir(w.form->baseFolder()).entryList({QStringLiteral("*.sql")}, QDir::Files),
             QStringList());
}

void tst_MainFormScript::dialogsStartInTheLastFolder()
{
    test::MainWindow w;
    QVERIFY(writeAll(w.path(QStringLiteral("scripts/a.sql")), "select 1;\r\n"));
    // The empty second answer cancels the save dialog after its start folder has been recorded.
    w.prompts.fileAnswers << w.path(QStringLiteral("scripts/a.sql")) << QString();
    w.button("btnOpenSql")->click();
    w.button("btnSaveSql")->click();
    QCOMPARE(w.prompts.dialogs.size(), 2);
    QCOMPARE(w.prompts.dialogs[0].options.folder, QString()); // the first: the dialog's choice
    // The save dialog starts in the folder of the file just opened.
    QCOMPARE(w.prompts.dialogs[1].options.folder,
             QFileInfo(w.path(QStringLiteral("scripts/a.sql"))).absolutePath());
}

void tst_MainFormScript::keysOpenAndSave()
{
    test::MainWindow w;
    // Shortcuts reach actions only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    w.editor()->setText(QStringLiteral("select 1"));
    w.editor()->setFocus();
    w.prompts.fileAnswers << w.path(QStringLiteral("k.sql"));
    // With no file yet, Ctrl+S asks for a name, then writes the line with a CRLF added: "select 1"
    // becomes "select 1\r\n".
    QTest::keyClick(w.editor(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(readAll(w.path(QStringLiteral("k.sql"))), QByteArray("select 1\r\n"));
    // No file answer is left, so this open dialog is cancelled; no question comes first because
    // the text was just saved.
    QTest::keyClick(w.editor(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.prompts.dialogs.size(), 2);
    QVERIFY(w.prompts.dialogs[0].save);
    QVERIFY(!w.prompts.dialogs[1].save);
    QVERIFY(w.prompts.messages.isEmpty()); // saved: nothing to ask
}

void tst_MainFormScript::ctrlSSavesToTheScriptsFile_data()
{
    // How the script came to its file: opened, saved under a name, dropped.
    QTest::addColumn<QString>("origin");
    QTest::newRow("opened") << "open";
    QTest::newRow("saved as") << "save as";
    QTest::newRow("dropped") << "drop";
}

void tst_MainFormScript::ctrlSSavesToTheScriptsFile()
{
    QFETCH(QString, origin);
    test::MainWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    const QString file = w.path(QStringLiteral("own.sql"));
    // GBK bytes on disk, so the test can tell whether the file's own encoding is kept.
    const QByteArray original = gbk(QStringLiteral("select '岚拓';\r\n"));
    QVERIFY(writeAll(file, original));
    if (origin == QStringLiteral("open")) {
        w.prompts.fileAnswers << file;
        w.button("btnOpenSql")->click();
    } else if (origin == QStringLiteral("save as")) {
        w.editor()->setText(QStringLiteral("select '岚拓';"));
        w.prompts.fileAnswers << file;
        w.button("btnSaveSql")->click();
    } else {
        // A drop on the viewport loads the file the same way the open button does.
        QVERIFY(test::dropFiles(w.editor()->viewport(), {file}));
    }
    // Opening and dropping leave the file untouched; save-as rewrites it as UTF-8, because the
    // text did not come from it.
    QCOMPARE(readAll(file), origin == QStringLiteral("save as")
                                ? QStringLiteral("select '岚拓';\r\n").toUtf8()
                                : original);
    // Snapshot of the dialog count, so the check below proves that Ctrl+S opened no new dialog.
    const qsizetype dialogs = w.prompts.dialogs.size();

    w.editor()->insertAt(QStringLiteral("-- 改\r\n"), 0, 0);
    w.editor()->setFocus();
    QTest::keyClick(w.editor(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w.prompts.dialogs.size(), dialogs);
    const QString saved = QStringLiteral("-- 改\r\nselect '岚拓';\r\n");
    // Ctrl+S keeps the encoding each file was last read or written in: GBK for opened and dropped
    // files, UTF-8 for the one saved under a name.
    QCOMPARE(readAll(file), origin == QStringLiteral("save as") ? saved.toUtf8() : gbk(saved));
    QVERIFY(!w.editor()->hasUnsavedText());

    // Ctrl+Shift+S is the save button: it always asks for the name.
    QTest::keyClick(w.editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The extra dialog is a save dialog, even though the file already has a name.
    QCOMPARE(w.prompts.dialogs.size(), dialogs + 1);
    QVERIFY(w.prompts.dialogs.last().save);
    QVERIFY(w.prompts.messages.isEmpty());
}

void tst_MainFormScript::unsavedTextIsAskedFor_data()
{
    QTest::addColumn<QString>("way"); // "close" or "open"
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveDialogCancelled");
    QTest::addColumn<bool>("goesOn"); // the window closes, or the file is loaded
    // Two ways times four answers gives eight rows.
    for (const char* way : {"close", "open"}) {
        const QByteArray w(way);
        QTest::newRow(w + ", save")
            << QString::fromLatin1(way) << int(QMessageBox::Save) << false << true;
        QTest::newRow(w + ", save, dialog cancelled")
            << QString::fromLatin1(way) << int(QMessageBox::Save) << true << false;
        QTest::newRow(w + ", don't save")
            << QString::fromLatin1(way) << int(QMessageBox::Discard) << false << true;
        QTest::newRow(w + ", cancel")
            << QString::fromLatin1(way) << int(QMessageBox::Cancel) << false << false;
    }
}

void tst_MainFormScript::unsavedTextIsAskedFor()
{
    QFETCH(QString, way);
    QFETCH(int, answer);
    QFETCH(bool, saveDialogCancelled);
    QFETCH(bool, goesOn);
    test::MainWindow w;
    QVERIFY(writeAll(w.path(QStringLiteral("other.sql")), "select 2;\r\n"));
    const QString typed = QStringLiteral("select 'typed'");
    w.editor()->setText(typed);
    // The answer to the save question; only Save leads to a file dialog, and an empty name there
    // is a cancel.
    w.prompts.messageAnswers << QMessageBox::StandardButton(answer);
    if (answer == QMessageBox::Save)
        w.prompts.fileAnswers << (saveDialogCancelled ? QString()
                                                      : w.path(QStringLiteral("typed.sql")));
    // For an open, the file name is queued after any save name, since the save dialog comes first.
    if (way == QStringLiteral("open"))
        w.prompts.fileAnswers << w.path(QStringLiteral("other.sql"));
    if (way == QStringLiteral("close"))
        w.form->close();
    else
        w.button("btnOpenSql")->click();

    QCOMPARE(w.prompts.messages.size(), 1);
    const FakePrompts::Message& asked = w.prompts.messages.first();
    QCOMPARE(asked.text, kSaveQuestion);
    QCOMPARE(asked.caption, QStringLiteral("岚拓数据库执行工具"));
    QCOMPARE(asked.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // typed.sql exists only when Save was chosen and its dialog was not cancelled.
    QCOMPARE(QFileInfo::exists(w.path(QStringLiteral("typed.sql"))),
             answer == QMessageBox::Save && !saveDialogCancelled);
    // Going on means the window is hidden after a close, or the editor holds other.sql's text,
    // without its final line break, after an open.
    if (way == QStringLiteral("close"))
        QCOMPARE(w.form->isVisible(), !goesOn);
    else
        QCOMPARE(w.editor()->text(), goesOn ? QStringLiteral("select 2;") : typed);
}

void tst_MainFormScript::filtersShowTheirPatternsOnce_data()
{
    QTest::addColumn<QString>("pipe");
    QTest::addColumn<QString>("qt");
    QTest::newRow("scripts") << "脚本文件(*.sql)|*.sql"
                             << "脚本文件(*.sql)";
    QTest::newRow("workbooks") << "电子表格文件(*.xlsx)|*.xlsx"
                               << "电子表格文件(*.xlsx)";
    // Patterns missing from the label are added in parentheses, and several filters are joined
    // with ";;".
    QTest::newRow("patterns not in the text, two filters") << "SQL|*.sql|All|*.*"
                                                           << "SQL (*.sql);;All (*.*)";
}

void tst_MainFormScript::filtersShowTheirPatternsOnce()
{
    QFETCH(QString, pipe);
    QFETCH(QString, qt);
    QCOMPARE(toQtFilter(pipe), qt);
}

void tst_MainFormScript::saveAsksAndWritesCrLfLines()
{
    test::MainWindow w;
    // Trailing spaces and a tab at the line ends, and a final CRLF.
    w.editor()->setText(QStringLiteral("select 1  \r\nfrom 表\t\r\n"));
    w.prompts.fileAnswers << w.path(QStringLiteral("out")); // no extension typed
    w.button("btnSaveSql")->click();

    QCOMPARE(w.prompts.dialogs.size(), 1);
    const FakePrompts::Dialog& dialog = w.prompts.dialogs.first();
    QVERIFY(dialog.save);
    QCOMPARE(dialog.options.title, QStringLiteral("脚本文件另存为..."));
    QCOMPARE(dialog.options.filter, kFilter);
    // The default extension is added because the typed name has none, so the file is written as
    // out.sql, never as out.
    QCOMPARE(dialog.options.defaultExtension, QStringLiteral(".sql"));
    QVERIFY(dialog.options.overwritePrompt);

    // A new text is UTF-8; the empty last line is a line too.
    QCOMPARE(readAll(w.path(QStringLiteral("out.sql"))),
             QStringLiteral("select 1\r\nfrom 表\r\n\r\n").toUtf8());
    QVERIFY(!QFileInfo::exists(w.path(QStringLiteral("out"))));
    // The editor shows the stripped text, keeping its final line break.
    QCOMPARE(w.editor()->text(), QStringLiteral("select 1\r\nfrom 表\r\n"));
    QVERIFY(w.prompts.messages.isEmpty());
}

void tst_MainFormScript::emptyEditorIsNotSaved()
{
    test::MainWindow w;
    w.button("btnSaveSql")->click();
    // An empty editor has nothing to save, so no dialog is shown.
    QVERIFY(w.prompts.dialogs.isEmpty());
}

void tst_MainFormScript::gbkScriptIsSavedBackInGbk()
{
    test::MainWindow w;
    const QByteArray bytes = gbk(QStringLiteral("-- 岚拓\r\nselect '中文';\r\n"));
    QVERIFY(writeAll(w.path(QStringLiteral("gbk.sql")), bytes));
    // The same name answers both dialogs: open, then save over the same file.
    w.prompts.fileAnswers << w.path(QStringLiteral("gbk.sql")) << w.path(QStringLiteral("gbk.sql"));
    w.button("btnOpenSql")->click();
    // The final CRLF is not shown in the editor, yet the save below writes it back.
    QCOMPARE(w.editor()->text(), QStringLiteral("-- 岚拓\r\nselect '中文';"));
    w.button("btnSaveSql")->click();
    QCOMPARE(readAll(w.path(QStringLiteral("gbk.sql"))), bytes);

    // After an edit the file is still written in GBK, not UTF-8.
    w.editor()->insertAt(QStringLiteral("表"), 0, 0);
    w.prompts.fileAnswers << w.path(QStringLiteral("gbk.sql"));
    w.button("btnSaveSql")->click();
    QCOMPARE(readAll(w.path(QStringLiteral("gbk.sql"))),
             gbk(QStringLiteral("表-- 岚拓\r\nselect '中文';\r\n")));
}

void tst_MainFormScript::droppedFilesLoadInTurn()
{
    test::MainWindow w;
    QVERIFY(writeAll(w.path(QStringLiteral("first.sql")), "select 1;\r\n"));
    QVERIFY(writeAll(w.path(QStringLiteral("second.sql")), "select 2;\r\n"));
    QVERIFY(test::dropFiles(w.editor()->viewport(), {w.path(QStringLiteral("first.sql")),
                                                     w.path(QStringLiteral("second.sql"))}));
    // Each dropped file loads in turn, so the last one's text stays; no question comes up between
    // them.
    QCOMPARE(w.editor()->text(), QStringLiteral("select 2;"));
    QVERIFY(w.saveShown());
    QVERIFY(w.prompts.messages.isEmpty());
}

void tst_MainFormScript::openThenSaveIsByteIdentical_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString script = QStringLiteral("-- 岚拓\r\nselect '中' from 表;\r\n");
    // Each row's bytes must come back unchanged after an open and a save.
    QTest::newRow("gbk") << gbk(script);
    QTest::newRow("gb18030 bom") << "\x84\x31\x95\x33" + gbk(script);
    QTest::newRow("utf-8 bom") << "\xEF\xBB\xBF" + script.toUtf8();
    QTest::newRow("utf-8, doubled bom") << "\xEF\xBB\xBF\xEF\xBB\xBF" + script.toUtf8();
    // The explicit length keeps the NUL and the bytes after it; without it the array would end at
    // the NUL.
    QTest::newRow("utf-8, nul inside") << QByteArray("select 'a\0b';\r\n", 15);
}

void tst_MainFormScript::openThenSaveIsByteIdentical()
{
    QFETCH(QByteArray, bytes);
    test::MainWindow w;
    QVERIFY(writeAll(w.path(QStringLiteral("in.sql")), bytes));
    // Open in.sql, then save the loaded text as out.sql.
    w.prompts.fileAnswers << w.path(QStringLiteral("in.sql")) << w.path(QStringLiteral("out.sql"));
    w.button("btnOpenSql")->click();
    w.button("btnSaveSql")->click();
    QVERIFY(w.prompts.messages.isEmpty());
    QCOMPARE(readAll(w.path(QStringLiteral("out.sql"))), bytes);
}

void tst_MainFormScript::failedSaveKeepsOldFileAndText_data()
{
    QTest::addColumn<int>("textSize");
    // One text larger and one smaller than the write buffer, both far beyond the 8-byte limit, so
    // the failure appears at different points of the write.
    QTest::newRow("beyond the write buffer") << 100000;
    QTest::newRow("within the write buffer") << 40;
}

void tst_MainFormScript::failedSaveKeepsOldFileAndText()
{
    QFETCH(int, textSize);
    QUARVEL_REQUIRE_FAULTS();
    test::MainWindow w;
    const QByteArray old = "select 'old';\r\n";
    QVERIFY(writeAll(w.path(QStringLiteral("a.sql")), old));
    // Trailing spaces that a successful save would strip from the editor.
    const QString text = QString(textSize, u'x') + QStringLiteral("   ");
    w.editor()->setText(text);
    w.prompts.fileAnswers << w.path(QStringLiteral("a.sql"));
    {
        // A full disk: the file may not grow past 8 bytes.
        test::FileSizeLimit limit(8);
        w.button("btnSaveSql")->click();
    }

    // Exactly one report, critical, under the program's title.
    QCOMPARE(w.prompts.messages.size(), 1);
    const FakePrompts::Message& report = w.prompts.messages.first();
    QCOMPARE(report.icon, QMessageBox::Critical);
    QCOMPARE(report.caption, appTitle());
    QVERIFY2(report.text.contains(QDir::toNativeSeparators(w.path(QStringLiteral("a.sql")))),
             qPrintable(report.text));
    // In the program's words, and saying what is wrong.
    QVERIFY2(report.text.startsWith(QStringLiteral("无法写入文件")) &&
                 report.text.contains(QStringLiteral("磁盘已满")),
             qPrintable(report.text));
    // The old 15-byte file is still whole, even though the limit allows only 8 bytes.
    QCOMPARE(readAll(w.path(QStringLiteral("a.sql"))), old);
    // After a failed save the editor keeps its text, trailing spaces included.
    QCOMPARE(w.editor()->text(), text);
}

void tst_MainFormScript::failedOpenKeepsText()
{
    test::MainWindow w;
    const QString text = QStringLiteral("select 1");
    w.editor()->setText(text);
    QVERIFY(
        writeAll(w.path(QStringLiteral("binary.sql")), QByteArray("select \xFF\xFE\x00 1", 12)));
    w.prompts.fileAnswers << w.path(QStringLiteral("binary.sql"))
                          << w.path(QStringLiteral("missing.sql"));
    // Answers in order: Discard for the first question, Ok for the first error, Discard for the
    // second question.
    w.prompts.messageAnswers << QMessageBox::Discard << QMessageBox::Ok << QMessageBox::Discard;
    w.button("btnOpenSql")->click();
    w.button("btnOpenSql")->click();
    // Each open asks first about the typed text; the errors follow.
    QCOMPARE(w.prompts.messages.size(), 4);
    // Index 2 is taken before index 0, so removing the first question does not shift the second;
    // the two errors are left at 0 and 1.
    QCOMPARE(w.prompts.messages.takeAt(2).text, kSaveQuestion);
    QCOMPARE(w.prompts.messages.takeAt(0).text, kSaveQuestion);
    QVERIFY(w.prompts.messages[0].text.contains(QStringLiteral("binary.sql")));
    QVERIFY(w.prompts.messages[1].text.contains(QStringLiteral("missing.sql")));
    QVERIFY2(w.prompts.messages[0].text.startsWith(QStringLiteral("无法打开文件")),
             qPrintable(w.prompts.messages[0].text));
    QVERIFY2(w.prompts.messages[1].text.contains(QStringLiteral("文件或文件夹不存在")),
             qPrintable(w.prompts.messages[1].text));
    // Neither failed open touched the editor's text.
    QCOMPARE(w.editor()->text(), text);
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(tst_MainFormScript)
#include "tst_MainFormScript.moc"
