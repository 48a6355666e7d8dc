// Completion with the connected database's own names, read in the background by the real
// window: tables after the styler's words, a table's columns after "table." and "alias.", and
// the names read again after a statement that creates a table.

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "editor/SqlEditor.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;
using namespace quarvel::editor;

namespace {

QStringList listShown(SqlEditor* editor)
{
    // A list closed before may linger until deleted: the one shown is the last made.
    QStringList items;
    const QList<QListWidget*> lists = editor->findChildren<QListWidget*>();
    if (!lists.isEmpty() && editor->isListActive())
        for (int row = 0; row < lists.last()->count(); ++row)
            items << lists.last()->item(row)->text();
    return items;
}

// Types `text` at the end and opens the list as Ctrl+Space does.
QStringList completeAt(SqlEditor* editor, const QString& before, const QString& after = {})
{
    editor->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
    editor->setText(before + after);
    editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, long(before.toUtf8().size()));
    editor->showCompletion();
    return listShown(editor);
}

} // namespace

class tst_Completion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesOfTheDatabase();
    void namesReadAgainAfterCreate();
    void columnsAfterADatabasesTableAndACommaJoin();
    void enterAfterParenthesisIsALineBreak();
    void noListWhereThereIsNoScreen();

private:
    QTemporaryDir m_folder;
    db::Connection m_admin;
};

void tst_Completion::initTestCase()
{
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    m_admin.open(test::testDb());
    test::execSql(m_admin, QStringLiteral("DROP TABLE IF EXISTS comp_orders, comp_customers,"
                                          " comp_new"));
    test::execSql(m_admin, QStringLiteral("CREATE TABLE comp_orders (id INT, amount DECIMAL(8,2),"
                                          " customer INT)"));
    test::execSql(m_admin, QStringLiteral("CREATE TABLE comp_customers (cid INT, name TEXT)"));
}

void tst_Completion::namesOfTheDatabase()
{
    test::MainWindow w(m_folder.path());
    w.form->move(0, 0); // the list shows only where there is a screen
    auto* editor = w.child<SqlEditor>(QStringLiteral("mmoScript"));
    // Read in the background after connecting.
    QTRY_VERIFY(completeAt(editor, QStringLiteral("select * from comp_or"))
                    .contains(QStringLiteral("comp_orders")));
    const QStringList all = completeAt(editor, QString());
    QCOMPARE(all.first(), QStringLiteral("add")); // the styler's words come first
    QVERIFY(all.indexOf(QStringLiteral("comp_customers")) >
            all.indexOf(QStringLiteral("zerofill")));

    QCOMPARE(
        completeAt(editor, QStringLiteral("select comp_orders.")),
        (QStringList{QStringLiteral("id"), QStringLiteral("amount"), QStringLiteral("customer")}));
    QCOMPARE(
        completeAt(editor, QStringLiteral("select o."), QStringLiteral(" from comp_orders o")),
        (QStringList{QStringLiteral("id"), QStringLiteral("amount"), QStringLiteral("customer")}));
    QCOMPARE(completeAt(editor, QStringLiteral("select c."),
                        QStringLiteral(" from comp_orders o join comp_customers as c on 1")),
             (QStringList{QStringLiteral("cid"), QStringLiteral("name")}));

    // Typing "." after a table opens its columns at once.
    editor->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
    editor->setText(QStringLiteral("select "));
    editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("comp_customers."));
    QCOMPARE(listShown(editor), (QStringList{QStringLiteral("cid"), QStringLiteral("name")}));
}

void tst_Completion::namesReadAgainAfterCreate()
{
    test::MainWindow w(m_folder.path());
    w.form->move(0, 0); // the list shows only where there is a screen
    auto* editor = w.child<SqlEditor>(QStringLiteral("mmoScript"));
    QTRY_VERIFY(
        completeAt(editor, QStringLiteral("comp_or")).contains(QStringLiteral("comp_orders")));
    QVERIFY(!completeAt(editor, QStringLiteral("comp_n")).contains(QStringLiteral("comp_new")));
    w.trigger("actModal"); // writable
    editor->setText(QStringLiteral("create table comp_new (x int)"));
    w.trigger("actRun");
    QTRY_VERIFY(completeAt(editor, QStringLiteral("comp_n")).contains(QStringLiteral("comp_new")));
    QCOMPARE(completeAt(editor, QStringLiteral("comp_new.")), QStringList{QStringLiteral("x")});
}

void tst_Completion::columnsAfterADatabasesTableAndACommaJoin()
{
    test::MainWindow w(m_folder.path());
    w.form->move(0, 0); // the list shows only where there is a screen
    auto* editor = w.child<SqlEditor>(QStringLiteral("mmoScript"));
    const QStringList orders{QStringLiteral("id"), QStringLiteral("amount"),
                             QStringLiteral("customer")};
    QTRY_COMPARE(completeAt(editor, QStringLiteral("select comp_orders.")), orders);
    const QString database = test::testDb().database;
    QCOMPARE(completeAt(editor, QStringLiteral("select v."),
                        QStringLiteral(" from %1.comp_orders v").arg(database)),
             orders);
    QCOMPARE(
        completeAt(editor, QStringLiteral("select * from comp_customers, comp_orders c where c.")),
        orders);

    // Typing the dot opens them at once.
    editor->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
    editor->setText(QStringLiteral(" from %1.comp_orders v").arg(database));
    editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, 0L);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("select v."));
    QCOMPARE(listShown(editor), orders);
}

// After "(" the list waits for a prefix that matches: Enter and Tab stay a line break and a tab.
void tst_Completion::enterAfterParenthesisIsALineBreak()
{
    test::MainWindow w(m_folder.path());
    w.form->move(0, 0);
    auto* editor = w.child<SqlEditor>(QStringLiteral("mmoScript"));
    QTRY_VERIFY(
        completeAt(editor, QStringLiteral("comp_or")).contains(QStringLiteral("comp_orders")));
    editor->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
    editor->setText(QString());
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("select count("));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->text(), QStringLiteral("select count(\r\n"));
    QVERIFY(!editor->isListActive());
    // The whole list asked for with Ctrl+Space: still nothing taken unless chosen.
    QTest::keyClicks(editor, QStringLiteral("sum("));
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(editor->isListActive());
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->text(), QStringLiteral("select count(\r\nsum(\r\n"));
    QTest::keyClicks(editor, QStringLiteral("max("));
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(editor->text(), QStringLiteral("select count(\r\nsum(\r\nmax(all"));
}

// QScintilla places its list on the screen under the caret, and crashes when there is none.
void tst_Completion::noListWhereThereIsNoScreen()
{
    test::MainWindow w(m_folder.path());
    w.form->move(-5000, -5000);
    auto* editor = w.child<SqlEditor>(QStringLiteral("mmoScript"));
    editor->setText(QStringLiteral("sel"));
    editor->SendScintilla(QsciScintilla::SCI_DOCUMENTEND);
    editor->showCompletion();
    QVERIFY(!editor->isListActive());
}

QTEST_MAIN(tst_Completion)
#include "tst_Completion.moc"
