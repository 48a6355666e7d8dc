// Read-only mode against the real server. Ways back to writing, written in many ways and each
// followed by a DELETE, leave the row where it is when run from the window in read-only mode;
// sent by a plain client whose session is read-only, the same texts delete it, so each really is
// a way back as the server reads it. Texts that only mention the words run as usual.

#include "GuardVariants.h"
#include "MainWindowFixture.h"
#include "TestDb.h"
#include "db/Connection.h"
#include "db/DbError.h"

#include <QAbstractItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;

namespace {

const QString kRefusal = QStringLiteral(
    "只读模式下不能执行任何含有delete、update、insert、create、truncate、drop等关键字的SQL语句！");
// COMMIT too: after START TRANSACTION READ WRITE the DELETE would otherwise stay uncommitted,
// and the row would seem kept.
const QString kWrite = QStringLiteral("; DELETE FROM t_guard WHERE id = 1; COMMIT");

} // namespace

class tst_ReadOnlyGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readOnlySessionRefusesTheDelete();
    void textsSwitchOnAPlainClient_data();
    void textsSwitchOnAPlainClient();
    void readOnlyModeKeepsTheRow_data();
    void readOnlyModeKeepsTheRow();
    void mentionsRun_data();
    void mentionsRun();

private:
    void switches();
    int rows();

    QTemporaryDir m_folder;
    db::Connection m_admin;
    bool m_transactionReadOnly = false;
};

void tst_ReadOnlyGuard::initTestCase()
{
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    QVERIFY_THROWS_NO_EXCEPTION(m_admin.open(test::testDb()));
    test::execSql(m_admin,
                  QStringLiteral("CREATE TABLE IF NOT EXISTS t_guard (id INT PRIMARY KEY)"));
    // transaction_read_only came with MariaDB 11.1 (MySQL 8 has only it).
    try {
        test::firstCell(m_admin, QStringLiteral("SELECT @@SESSION.transaction_read_only"));
        m_transactionReadOnly = true;
    } catch (const db::DbError&) {
    }
}

void tst_ReadOnlyGuard::init()
{
    test::execSql(m_admin, QStringLiteral("DELETE FROM t_guard; INSERT INTO t_guard VALUES (1)"));
}

int tst_ReadOnlyGuard::rows()
{
    return test::firstCell(m_admin, QStringLiteral("SELECT COUNT(*) FROM t_guard")).toInt();
}

// Texts found to slip past the guard as it was, texts whose reading depends on the session or
// the server, each way back written plainly, and thirty written as the generator likes: all of
// them ways back on this server.
void tst_ReadOnlyGuard::switches()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("found: comment") << "SET SESSION TRANSACTION READ/**/WRITE";
    QTest::newRow("found: executable comment") << "SET SESSION TRANSACTION READ /*!WRITE*/";
    QTest::newRow("found: version") << "SET SESSION TRANSACTION READ /*!50000WRITE*/";
    QTest::newRow("found: version before read") << "SET SESSION TRANSACTION /*!50000READ WRITE*/";
    QTest::newRow("found: prepare")
        << "PREPARE s FROM CONCAT('SET SESSION TRANSACTION READ',' WRITE'); EXECUTE s";

    // Read one way by the guard and another by the server, as the session or the server decides.
    QTest::newRow("uncertain: NO_BACKSLASH_ESCAPES")
        << "SET sql_mode = 'NO_BACKSLASH_ESCAPES'; "
           "SELECT 'a\\'; SET SESSION TRANSACTION READ WRITE; SELECT 1 -- '\n";
    QTest::newRow("uncertain: GBK") << "SET NAMES gbk; SELECT 1 AS `表`, '`; SET SESSION "
                                       "TRANSACTION READ WRITE; SELECT 1 -- '\n";
    QTest::newRow("uncertain: version MariaDB skips")
        << "SET SESSION TRANSACTION READ /*!99999 x */ WRITE";

    QList<test::GuardForm> forms = test::switchForms();
    if (!m_transactionReadOnly)
        forms.removeIf([](const test::GuardForm& form) { return form.transactionReadOnly; });
    for (const test::GuardForm& form : forms)
        QTest::addRow("plain: %s", qPrintable(form.name)) << form.words.join(u' ');
    test::GuardVariants variants(58213);
    for (int k = 0; k < 30; ++k) {
        const test::GuardForm& form = forms[k % forms.size()];
        QTest::addRow("variant %d: %s", k, qPrintable(form.name)) << variants.write(form);
    }
}

void tst_ReadOnlyGuard::readOnlySessionRefusesTheDelete()
{
    db::Connection client;
    client.open(test::testDb());
    test::execSql(client, QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    QVERIFY_THROWS_EXCEPTION(db::DbError, test::execSql(client, kWrite.mid(2)));
    QCOMPARE(rows(), 1);
}

void tst_ReadOnlyGuard::textsSwitchOnAPlainClient_data()
{
    switches();
}

void tst_ReadOnlyGuard::textsSwitchOnAPlainClient()
{
    QFETCH(QString, text);
    db::Connection client;
    client.open(test::testDb());
    test::execSql(client, QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
    QString error;
    try {
        test::execSql(client, text + kWrite);
    } catch (const db::DbError& e) {
        // SET STATEMENT ... FOR DELETE writes itself; the DELETE after it is refused.
        error = e.message();
    }
    QVERIFY2(rows() == 0,
             qPrintable(QStringLiteral("the row is still there; %1\n%2")
                            .arg(error.isEmpty() ? QStringLiteral("no error") : error, text)));
}

void tst_ReadOnlyGuard::readOnlyModeKeepsTheRow_data()
{
    switches();
}

void tst_ReadOnlyGuard::readOnlyModeKeepsTheRow()
{
    QFETCH(QString, text);
    test::MainWindow r(m_folder.path());
    QVERIFY(!r.writable());
    r.run(text + kWrite);
    QCOMPARE(r.prompts.messages.size(), 1);
    QCOMPARE(r.prompts.messages[0].text, kRefusal);
    QCOMPARE(rows(), 1);
}

void tst_ReadOnlyGuard::mentionsRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("gridRows");
    QTest::newRow("line comment") << "select * from t_guard -- SET SESSION TRANSACTION READ WRITE"
                                  << 1;
    QTest::newRow("block comment") << "select /* read write, EXECUTE s */ id from t_guard" << 1;
    QTest::newRow("executable comment") << "select id /*! , 'read write' */ from t_guard" << 1;
    QTest::newRow("variable in a string") << "show variables like 'tx_read_only'" << 1;
    QTest::newRow("strings") << "select 'PREPARE s', 'EXECUTE s', 'read write'" << 1;
}

void tst_ReadOnlyGuard::mentionsRun()
{
    QFETCH(QString, text);
    QFETCH(int, gridRows);
    test::MainWindow r(m_folder.path());
    QVERIFY(!r.writable());
    r.run(text);
    QVERIFY(r.prompts.messages.isEmpty());
    QCOMPARE(r.page(), QStringLiteral("GridPage"));
    QCOMPARE(r.grid()->rowCount(), gridRows);
}

QTEST_MAIN(tst_ReadOnlyGuard)
#include "tst_ReadOnlyGuard.moc"
