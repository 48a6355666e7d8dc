// Saves a picture of the main window with a coloured script loaded through the open button.
// Usage: editor_shot <output.png> [find]
// With "find" the picture is of the whole screen, with the find and replace bar open and the
// completion list of a table's columns (a table of the test database made for it).

#include "FakePrompts.h"
#include "MainForm.h"
#include "TestDb.h"
#include "editor/FindBar.h"
#include "editor/SqlEditor.h"
#include "ui/Fonts.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace quarvel;
using namespace quarvel::editor;
using namespace quarvel::ui;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installFontSubstitutes();
    if (argc < 2)
        return 2;
    QTemporaryDir dir;
    test::writeConnectionConfig(dir.path(), test::testDb());
    const QString script = dir.filePath(QStringLiteral("demo.sql"));
    test::writeAll(script, QStringLiteral("-- 岚拓数据库脚本: 查询订单 https://mariadb.com/kb\r\n"
                                          "select id, name, price * 1.5 as 价格\r\n"
                                          "from 订单 o inner join customer c on c.id = o.cid\r\n"
                                          "where name like '%张%' and note <> \"it's\"\r\n"
                                          "  and total >= 100 # hash comment\r\n"
                                          "order by id;\r\n"
                                          "/* block comment\r\n"
                                          "   over two lines */ update t set a = 0x1F;\r\n"
                                          "{ brace comment } delete from t where b = 'x'\r\n"
                                          "' an unmatched apostrophe comments out the line\r\n")
                               .toUtf8());
    test::FakePrompts prompts;
    TfrmMain form(dir.path());
    form.setPrompts(&prompts);
    form.show();
    prompts.fileAnswers << script;
    form.findChild<QToolButton*>(QStringLiteral("btnOpenSql"))->click();
    QTest::qWait(300);
    const QString shot = QString::fromLocal8Bit(argv[1]);
    if (argc < 3 || qstrcmp(argv[2], "find") != 0)
        return form.grab().save(shot) ? 0 : 1;

    db::Connection admin;
    admin.open(test::testDb());
    test::execSql(admin, QStringLiteral("CREATE TABLE IF NOT EXISTS 客户 (编号 INT, 姓名 "
                                        "VARCHAR(20), 电话 VARCHAR(20), 地址 TEXT)"));
    form.move(0, 0);
    auto* editor = form.findChild<SqlEditor*>(QStringLiteral("mmoScript"));
    editor->setFocus();
    form.findChild<QAction*>(QStringLiteral("actReplace"))->trigger(); // Ctrl+H
    auto* bar = form.findChild<FindBar*>(QStringLiteral("barFind"));
    QTest::keyClicks(bar->findField(), QStringLiteral("name"));
    bar->replaceField()->setText(QStringLiteral("姓名"));
    bar->findNext();
    // Names are read in the background after connecting; the shot waits for them.
    editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Return);
    editor->insert(QStringLiteral("select 客户")); // keys carry ASCII only
    editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    for (int tries = 0; tries < 50 && !editor->isListActive(); ++tries) {
        if (tries > 0)
            QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, QStringLiteral("."));
        QTest::qWait(100);
    }
    QTest::qWait(300);
    return QGuiApplication::primaryScreen()->grabWindow(0).save(shot) ? 0 : 1;
}
