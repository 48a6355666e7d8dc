// The text rules of the run actions: trimming, the read-only guard (the text as the server reads
// it, switches back to writing, dynamic SQL, and generated ways of writing them), query
// classification and the backslash rewriting of queries.

#include "GuardVariants.h"
#include "core/SqlText.h"

#include <QSet>
#include <QTest>

using namespace quarvel;
using namespace quarvel::core;

// Test class for the functions of core/SqlText.h. Each _data slot fills a table that its twin slot
// runs row by row against one function, and harmlessTextsPassHoweverWritten builds its own texts.
class tst_SqlText : public QObject
{
    Q_OBJECT

private slots:
    void trim_data();
    void trim();
    void normalized_data();
    void normalized();
    void readOnlyGuard_data();
    void readOnlyGuard();
    void switchesAreRefusedHoweverWritten_data();
    void switchesAreRefusedHoweverWritten();
    void harmlessTextsPassHoweverWritten();
    void classify_data();
    void classify();
    void rewrite_data();
    void rewrite();
    void firstLine_data();
    void firstLine();
    void errorLine_data();
    void errorLine();
    void schemaChange_data();
    void schemaChange();
};

// trimControl strips code units from U+0000 up to the space at both ends, and nothing inside. For
// example, "\x01\x1fa\x7f\x02" loses its two leading units and the trailing \x02 but keeps DEL,
// which lies above the space.
void tst_SqlText::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks before a query") << "   select * from t"
                                           << "select * from t";
    QTest::newRow("tabs and line breaks") << "\t\r\nselect 1;\r\n\t "
                                          << "select 1;";
    // The literal is split after "\x1f" because a hex escape in C++ takes every hex digit that
    // follows, so "\x1fa" would be read as one escape and the "a" would be lost.
    QTest::newRow("other control characters") << QStringLiteral("\x01\x1f"
                                                                "a\x7f\x02")
                                              << QStringLiteral("a\x7f");
    QTest::newRow("inner blanks kept") << " a  b "
                                       << "a  b";
    QTest::newRow("only blanks and breaks") << " \r\n \n\t"
                                            << "";
    // U+3000 lies above the space, so it survives trimming although it shows as blank.
    QTest::newRow("ideographic space is not a control")
        << QStringLiteral("\u3000选择\u3000") << QStringLiteral("\u3000选择\u3000");
}

void tst_SqlText::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(trimControl(text), expected);
}

// isRefusedInReadOnly returns true for a text the read-only run action must not send. The rows
// from "delete" to "ends a word" expect a refusal wherever one of the lowercase words delete,
// update, insert, truncate, drop or create is followed by a space, even inside a literal or at the
// end of a longer word. Upper case, a line break after the word, or the word ending the text all
// pass.
void tst_SqlText::readOnlyGuard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("delete") << "delete from t" << true;
    QTest::newRow("update") << "update t set a=1" << true;
    QTest::newRow("insert") << "insert into t values (1)" << true;
    QTest::newRow("truncate") << "truncate table t" << true;
    QTest::newRow("drop") << "drop table t" << true;
    QTest::newRow("create") << "create table t (a int)" << true;
    QTest::newRow("upper case passes") << "DELETE FROM t" << false;
    QTest::newRow("line break after keyword") << "delete\nfrom t" << false;
    QTest::newRow("fragment inside a literal")
        << "select * from t where note = 'drop here'" << true;
    // No space follows the word here, because it ends the text, so the text passes even though the
    // word sits in a comment.
    QTest::newRow("keyword at the very end") << "select 1 -- delete" << false;
    QTest::newRow("plain select") << "select * from t" << false;
    // In "deleted" the word is followed by "d", not a space, so the text passes.
    QTest::newRow("part of a word") << "select deleted from t" << false;
    QTest::newRow("ends a longer word") << "select undelete from t" << true;
    QTest::newRow("ends a word") << "select x as recreate from t" << true;
    // Back to writing, which the server's read-only session would otherwise allow.
    QTest::newRow("read write") << "SET SESSION TRANSACTION READ WRITE" << true;
    QTest::newRow("read write, other blanks and case") << "start transaction Read\n\tWrite" << true;
    QTest::newRow("tx_read_only") << "set @@TX_READ_ONLY = 0" << true;
    QTest::newRow("transaction_read_only") << "SET SESSION transaction_read_only=OFF" << true;
    // Read and write refuse only when they stand next to each other as words. Here quotes and
    // other tokens lie between them.
    QTest::newRow("read and write apart") << "select 'read' as w, 'write' as r" << false;
    QTest::newRow("read_write as a name") << "select read_write from t" << false;
    // What the server skips between the words does not keep them apart.
    QTest::newRow("comment between read and write")
        << "SET SESSION TRANSACTION READ/**/WRITE; DELETE FROM t" << true;
    // Executable comments are run by the server, so their contents count as code with or without a
    // version, and READ stays next to WRITE.
    QTest::newRow("write in an executable comment")
        << "SET SESSION TRANSACTION READ /*!WRITE*/; DELETE FROM t" << true;
    QTest::newRow("write after a version")
        << "SET SESSION TRANSACTION READ /*!50000WRITE*/" << true;
    QTest::newRow("read right after a version")
        << "SET SESSION TRANSACTION /*!50000READ WRITE*/" << true;
    QTest::newRow("MariaDB's executable comment")
        << "SET SESSION TRANSACTION READ /*M!WRITE*/" << true;
    QTest::newRow("line comment between") << "SET SESSION TRANSACTION READ -- x\nWRITE" << true;
    QTest::newRow("hash comment between") << "SET SESSION TRANSACTION READ#\r\nWRITE" << true;
    QTest::newRow("next transaction") << "SET TRANSACTION READ WRITE; DELETE FROM t" << true;
    QTest::newRow("isolation and access") << "SET TRANSACTION ISOLATION LEVEL READ COMMITTED, READ "
                                             "WRITE"
                                          << true;
    // The variable counts however its name is qualified or quoted: after @@session., around a
    // comment, in backquotes or in double quotes.
    QTest::newRow("@@session.") << "SET @@session.tx_read_only=0" << true;
    QTest::newRow("comment inside @@session.") << "SET @@session./**/Tx_Read_Only=0" << true;
    QTest::newRow("transaction_read_only") << "SET SESSION transaction_read_only = 0" << true;
    QTest::newRow("set statement") << "SET STATEMENT tx_read_only=0 FOR DELETE FROM t" << true;
    QTest::newRow("backquoted name") << "SET SESSION `tx_read_only` = 0" << true;
    QTest::newRow("double-quoted name (ANSI_QUOTES)") << "SET SESSION \"tx_read_only\" = 0" << true;
    QTest::newRow("compound statement")
        << "BEGIN NOT ATOMIC SET SESSION TRANSACTION READ WRITE; END" << true;
    // SQL built while the text runs can't be read beforehand.
    QTest::newRow("prepare of a built string") << "PREPARE s FROM CONCAT('SET SESSION TRANSACTION "
                                                  "READ',' WRITE'); EXECUTE s; DELETE FROM t"
                                               << true;
    QTest::newRow("prepare of a hex string") << "PREPARE s FROM X'44454C455445'" << true;
    QTest::newRow("execute alone") << "Execute s" << true;
    QTest::newRow("execute immediate") << "EXECUTE IMMEDIATE @q" << true;
    QTest::newRow("execute after a label") << "l: LOOP EXECUTE s; LEAVE l; END LOOP" << true;
    QTest::newRow("execute in an executable comment") << "/*!execute*/ s" << true;
    QTest::newRow("sys.execute_prepared_stmt")
        << "CALL sys.execute_prepared_stmt('SET SESSION TRANSACTION READ WRITE')" << true;
    QTest::newRow("sys.execute_prepared_stmt quoted")
        << "CALL `sys`.`execute_prepared_stmt`(@q)" << true;
    // Not what the server runs.
    QTest::newRow("read write in a string") << "select * from t where note = 'read write'" << false;
    QTest::newRow("read write in a line comment")
        << "select 1 -- SET SESSION TRANSACTION READ WRITE" << false;
    QTest::newRow("read write in a block comment") << "select /* read write */ 1" << false;
    QTest::newRow("read write in a hash comment") << "select 1 # READ WRITE\nfrom t" << false;
    QTest::newRow("read only") << "SET SESSION TRANSACTION READ ONLY" << false;
    QTest::newRow("reader and writer") << "select reader, writer from read_writer" << false;
    QTest::newRow("variable in a string") << "show variables like 'tx_read_only'" << false;
    QTest::newRow("execute in a string") << "select 'EXECUTE s', 'PREPARE'" << false;
    QTest::newRow("words that hold execute") << "select executed, prepared_at from t" << false;
    QTest::newRow("execute as a quoted name") << "select `execute`, \"prepare\" from t" << false;
    // An executable comment without the words passes. Only its contents are read.
    QTest::newRow("plain executable comment") << "select 1 /*!, 2 */" << false;
    // The backslashes inside the quotes must not make either string run on and swallow code.
    // Neither holds the words anyway.
    QTest::newRow("a backslash in a string")
        << R"(select 'C:\temp' from t where a like '%\_%')" << false;
    QTest::newRow("Chinese name in backquotes") << "select `备注` from `订单`" << false;
    // The splitter cuts statements where the server would not; each is read as sent.
    QTest::newRow("statement after a delimiter")
        << "DELIMITER $$\nSET SESSION TRANSACTION READ WRITE$$\nDELETE FROM t$$" << true;
    // The server's hash comment would run past the lone CR to the next LF. The splitter ends it at
    // the CR and sends the rest as its own statement, so the text must be refused.
    QTest::newRow("statement after a comment that ends in CR")
        << "select 1 # x\r; SET SESSION TRANSACTION READ WRITE" << true;
    // Where the reading turns on the session or the server, the words decide wherever they stand.
    QTest::newRow("NO_BACKSLASH_ESCAPES")
        << R"(SET sql_mode='NO_BACKSLASH_ESCAPES'; SELECT 'a\'; SET SESSION TRANSACTION READ WRITE; -- ')"
        << true;
    QTest::newRow("backslash escapes in a string")
        << R"(SELECT 'a\'; SET SESSION TRANSACTION READ WRITE; -- ')" << true;
    QTest::newRow("GBK takes a backquote after a Chinese character")
        << "SELECT 1 AS `表`,'`; SET SESSION TRANSACTION READ WRITE; -- '" << true;
    QTest::newRow("version the server skips")
        << "SET SESSION TRANSACTION READ /*!99999 x */ WRITE" << true;
    QTest::newRow("MySQL skips /*M!") << "SET SESSION TRANSACTION READ /*M!x*/ WRITE" << true;
    QTest::newRow("MySQL's optimizer hints") << "DELETE /*+ SET_VAR(transaction_read_only=0) */ "
                                                "FROM t"
                                             << true;
    // Once a versioned comment appears, read and write decide wherever they stand, even apart and
    // in a line comment. The next two rows show that the versioned comment or the escaped quote
    // alone lets the text pass.
    QTest::newRow("words in a comment beside a version")
        << "/*!40101 SET NAMES utf8 */; select 1 -- read, then write" << true;
    QTest::newRow("escaped quote without the words") << R"(select 'it\'s' from t)" << false;
    QTest::newRow("version without the words") << "/*!40101 SET NAMES utf8 */; select 1" << false;
}

void tst_SqlText::readOnlyGuard()
{
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QCOMPARE(isRefusedInReadOnly(text), refused);
}

// normalizedSql drops comments, opens executable ones, turns each run of blanks into one space and
// trims the ends. Quoted texts are left exactly as written.
void tst_SqlText::normalized_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("blanks collapse") << " a \t\r\n  b\n"
                                     << "a b";
    QTest::newRow("block comment between words") << "READ/**/WRITE"
                                                 << "READ WRITE";
    QTest::newRow("block comment between blanks") << "a /* x */ b"
                                                  << "a b";
    QTest::newRow("line comment") << "a -- x\nb"
                                  << "a b";
    // A dash comment ends only at LF, so " b" after the lone CR goes with it, and only "c" follows
    // "a".
    QTest::newRow("line comment runs over CR") << "a -- x\r b\nc"
                                               << "a c";
    // The literal is split so that "b" is not read into the hex escape. DEL after the dashes still
    // starts a comment, like a blank would.
    QTest::newRow("line comment after DEL") << QStringLiteral("a --\x7f"
                                                              "b\nc")
                                            << "a c";
    // Without a blank or control character after them, two dashes are code and stay.
    QTest::newRow("two dashes without a blank") << "a --b"
                                                << "a --b";
    QTest::newRow("hash comment") << "a#x\nb"
                                  << "a b";
    // An unterminated block comment takes everything to the end, and the trailing blank is
    // trimmed.
    QTest::newRow("unterminated comment") << "a /* b"
                                          << "a";
    QTest::newRow("executable comment") << "READ /*!WRITE*/"
                                        << "READ WRITE";
    QTest::newRow("executable comment glued") << "READ/*!WRITE*/x"
                                              << "READ WRITE x";
    QTest::newRow("five-digit version") << "/*!50000READ WRITE*/"
                                        << "READ WRITE";
    QTest::newRow("six-digit version") << "/*M!100000WRITE*/"
                                       << "WRITE";
    // Four digits are too few for a version, so "5000x" stays as code. Of seven digits, the first
    // six are taken as the version, leaving "0x".
    QTest::newRow("four digits are code") << "/*!5000x */"
                                          << "5000x";
    QTest::newRow("a seventh digit is code") << "/*!1000000x */"
                                             << "0x";
    QTest::newRow("executable comment inside one") << "/*!a /*!b */ c"
                                                   << "a b c";
    QTest::newRow("comment inside an executable one") << "/*!a /* b */ c */"
                                                      << "a c";
    QTest::newRow("line comment inside an executable one") << "/*!a -- b */\nc */"
                                                           << "a c";
    QTest::newRow("empty executable comment") << "a/*!*/b"
                                              << "a b";
    QTest::newRow("quoted texts as written") << "select '/* x */', \"a -- b\", `c#d`"
                                             << "select '/* x */', \"a -- b\", `c#d`";
    QTest::newRow("escaped quote") << R"('it\'s -- x' y)"
                                   << R"('it\'s -- x' y)";
    // No blanks are put around punctuation, so a glued assignment stays as one token.
    QTest::newRow("no blank added") << "@@session.tx_read_only=0"
                                    << "@@session.tx_read_only=0";
}

void tst_SqlText::normalized()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(normalizedSql(text), normalized);
}

void tst_SqlText::switchesAreRefusedHoweverWritten_data()
{
    // Whether the generated forms may carry version numbers in their executable comments.
    QTest::addColumn<bool>("versioned");
    // Without versions nothing makes the reading uncertain: the server's reading alone refuses.
    QTest::newRow("executable comments without versions") << false;
    QTest::newRow("any executable comments") << true;
}

void tst_SqlText::switchesAreRefusedHoweverWritten()
{
    QFETCH(bool, versioned);
    // The constructor gets a different number for each row, together with the row's flag.
    test::GuardVariants variants(versioned ? 4471 : 9120, versioned);
    QSet<QString> seen;
    // There are 150 rounds over every switch form, and each written text must be refused. A
    // failure shows the form's name and the text.
    for (int round = 0; round < 150; ++round)
        for (const test::GuardForm& form : test::switchForms()) {
            const QString text = variants.write(form);
            seen.insert(text);
            QVERIFY2(isRefusedInReadOnly(text),
                     qPrintable(form.name + QStringLiteral(": ") + text));
        }
    // More than 2000 distinct texts shows that the rounds did not keep writing the same few
    // spellings.
    QVERIFY(seen.size() > 2000);
}

void tst_SqlText::harmlessTextsPassHoweverWritten()
{
    // The flag is false because, as the rows around "words in a comment beside a version" show, a
    // versioned comment lets read and write refuse wherever they stand, which would fail a
    // harmless text.
    test::GuardVariants variants(30517, false);
    for (int round = 0; round < 300; ++round)
        for (const test::GuardForm& form : test::harmlessForms()) {
            const QString text = variants.write(form);
            QVERIFY2(!isRefusedInReadOnly(text),
                     qPrintable(form.name + QStringLiteral(": ") + text));
        }
}

// isQueryText is true when the text begins with "select" in any case, even glued to what follows.
// A leading parenthesis, show, desc and call are all false.
void tst_SqlText::classify_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("query");
    QTest::newRow("select") << "select * from t" << true;
    QTest::newRow("upper case") << "SELECT * FROM t" << true;
    QTest::newRow("mixed case, no blank") << "Select1" << true;
    QTest::newRow("exactly six") << "sElEcT" << true;
    QTest::newRow("shorter") << "sel" << false;
    QTest::newRow("parenthesised") << "(select 1)" << false;
    QTest::newRow("show") << "show tables" << false;
    QTest::newRow("desc") << "desc t" << false;
    QTest::newRow("call") << "call p()" << false;
}

void tst_SqlText::classify()
{
    QFETCH(QString, text);
    QFETCH(bool, query);
    QCOMPARE(isQueryText(text), query);
}

// Each backslash is doubled, and one right before an apostrophe becomes four. For example, '\\'
// gives two for the first and four for the second, six in all. Texts holding lowercase update,
// insert or delete come back unchanged even with a backslash, while upper-case UPDATE is
// rewritten.
void tst_SqlText::rewrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    QTest::newRow("one backslash") << R"(select 'a\b')"
                                   << R"(select 'a\\b')";
    QTest::newRow("escaped apostrophe") << R"(select 'it\'s')"
                                        << R"(select 'it\\\\'s')";
    QTest::newRow("backslashes before an apostrophe") << R"(select '\\')"
                                                      << R"(select '\\\\\\')";
    QTest::newRow("update inside a literal") << R"(select 'update x', 'a\b')"
                                             << R"(select 'update x', 'a\b')";
    QTest::newRow("insert") << R"(select 'insert \n')"
                            << R"(select 'insert \n')";
    QTest::newRow("delete") << R"(select 1 from t where a='delete \')"
                            << R"(select 1 from t where a='delete \')";
    QTest::newRow("upper case keyword still rewritten") << R"(select 'UPDATE \')"
                                                        << R"(select 'UPDATE \\\\')";
    QTest::newRow("no backslash") << "select '表'"
                                  << "select '表'";
    QTest::newRow("Chinese beside a backslash")
        << QStringLiteral("select '表\\n'") << QStringLiteral("select '表\\\\n'");
}

void tst_SqlText::rewrite()
{
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QCOMPARE(rewriteBackslashes(text), sent);
}

// firstRunLine gives the line of the first non-blank, counting breaks onward from line `from`,
// with CR LF as one break. "\n\r\n  \n\tselect 1" from 0 gives 3. A text of blanks only counts all
// its breaks: " \n \n" from 2 gives 4. Breaks after the first non-blank do not count.
void tst_SqlText::firstLine_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("line");
    QTest::newRow("at once") << "select 1" << 0 << 0;
    QTest::newRow("after blank lines") << "\n\r\n  \n\tselect 1" << 0 << 3;
    QTest::newRow("a selection from line 5") << "\n select 1\n" << 4 << 5;
    QTest::newRow("blank only") << " \n \n" << 2 << 4;
    QTest::newRow("line breaks inside do not count") << "  a\nb\nc" << 7 << 7;
}

void tst_SqlText::firstLine()
{
    QFETCH(QString, raw);
    QFETCH(int, from);
    QFETCH(int, line);
    QCOMPARE(firstRunLine(raw, from), line);
}

void tst_SqlText::errorLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("line");
    QTest::newRow("syntax error") << "You have an error in your SQL syntax; check the manual that "
                                     "corresponds to your MariaDB server version for the right "
                                     "syntax to use near 'fro t1' at line 4"
                                  << 4;
    QTest::newRow("no line") << "Table 'velmora.nosuch' doesn't exist" << 0;
    QTest::newRow("a word ending in at") << "format line 3" << 0;
    QTest::newRow("the quoted text holds the words too") << "near 'x at line 9' at line 2" << 2;
}

void tst_SqlText::errorLine()
{
    QFETCH(QString, message);
    QFETCH(int, line);
    QCOMPARE(errorLineOf(message), line);
}

// mayChangeSchema is true for statements beginning with create, alter, drop or rename in any case.
// Words that merely start with them, such as created or dropped, and an insert do not count.
void tst_SqlText::schemaChange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changes");
    QTest::newRow("create") << "CREATE TABLE t (a INT)" << true;
    QTest::newRow("alter") << "alter table t add b int" << true;
    QTest::newRow("drop") << "drop view v" << true;
    QTest::newRow("rename") << "RENAME TABLE a TO b" << true;
    QTest::newRow("select") << "select created, dropped from t" << false;
    QTest::newRow("insert") << "insert into t values (1)" << false;
}

void tst_SqlText::schemaChange()
{
    QFETCH(QString, text);
    QFETCH(bool, changes);
    QCOMPARE(mayChangeSchema(text), changes);
}

// No QApplication is created. The functions tested here run without one.
QTEST_APPLESS_MAIN(tst_SqlText)
#include "tst_SqlText.moc"
