// Splitting a script into statements: quotes, comments, DELIMITER, bodies written without
// DELIMITER, line numbers; the caret's statement; statements that give several results.

#include "core/StatementSplitter.h"

#include <QTest>

using namespace quarvel;
using namespace quarvel::core;
using namespace Qt::Literals::StringLiterals;

class tst_StatementSplitter : public QObject
{
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void pieces_data();
    void pieces();
    void caret_data();
    void caret();
    void noStatements();
    void severalResults_data();
    void severalResults();
};

namespace {

QStringList textsOf(const QString& text, const QList<SqlPiece>& pieces)
{
    QStringList texts;
    for (const SqlPiece& piece : pieces)
        texts << text.mid(piece.begin, piece.end - piece.begin);
    return texts;
}

} // namespace

void tst_StatementSplitter::statements_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QList<int>>("lines");

    QTest::newRow("two statements")
        << u"select 1; select 2"_s << QStringList{u"select 1"_s, u"select 2"_s} << QList<int>{0, 0};
    QTest::newRow("blanks around, no final delimiter")
        << u"\n  select 1 ;\n\n\tselect 2  \n"_s << QStringList{u"select 1"_s, u"select 2"_s}
        << QList<int>{1, 3};
    QTest::newRow("empty text") << QString() << QStringList{} << QList<int>{};
    QTest::newRow("only blanks and comments")
        << u"  -- a;\n# b;\n/* c; */ \r\n"_s << QStringList{} << QList<int>{};
    QTest::newRow("empty statements skipped")
        << u";;select 1;; ; -- x\n;select 2;\n;"_s << QStringList{u"select 1"_s, u"select 2"_s}
        << QList<int>{0, 1};

    // Quotes.
    QTest::newRow("apostrophes: doubled, escaped, an escaped backslash before the end")
        << uR"(select 'a;b', 'it''s;', 'it\'s;', 'back\\'; select 2)"_s
        << QStringList{uR"(select 'a;b', 'it''s;', 'it\'s;', 'back\\')"_s, u"select 2"_s}
        << QList<int>{0, 0};
    QTest::newRow("double quotes: doubled, escaped")
        << uR"(select "a;b", "say ""hi"";", "q\";"; select 2)"_s
        << QStringList{uR"(select "a;b", "say ""hi"";", "q\";")"_s, u"select 2"_s}
        << QList<int>{0, 0};
    QTest::newRow("backquotes: doubled; a backslash does not escape")
        << uR"(select `a;b`, `x``;y`, `c\`; select 2)"_s
        << QStringList{uR"(select `a;b`, `x``;y`, `c\`)"_s, u"select 2"_s} << QList<int>{0, 0};
    QTest::newRow("quotes of one kind inside another")
        << uR"(select "it's;", '"q;"', '`;`'; select 2)"_s
        << QStringList{uR"(select "it's;", '"q;"', '`;`')"_s, u"select 2"_s} << QList<int>{0, 0};
    QTest::newRow("line breaks inside a quote")
        << u"select 'a;\n;b';\nselect 2"_s << QStringList{u"select 'a;\n;b'"_s, u"select 2"_s}
        << QList<int>{0, 2};

    // Comments.
    QTest::newRow("dash comment hides a delimiter")
        << u"select 1 -- a;b\n, 2; select 3"_s
        << QStringList{u"select 1 -- a;b\n, 2"_s, u"select 3"_s} << QList<int>{0, 1};
    QTest::newRow("dashes and a tab are a comment")
        << u"select 1 --\t;\n, 2; select 3"_s
        << QStringList{u"select 1 --\t;\n, 2"_s, u"select 3"_s} << QList<int>{0, 1};
    QTest::newRow("dashes before a digit are minus signs")
        << u"select 1--1; select 2"_s << QStringList{u"select 1--1"_s, u"select 2"_s}
        << QList<int>{0, 0};
    QTest::newRow("hash comment, up to a lone CR")
        << u"select 1 # a;b\r; select 2"_s << QStringList{u"select 1 # a;b"_s, u"select 2"_s}
        << QList<int>{0, 1};
    QTest::newRow("block comment, not nested")
        << u"select /* a; /* b; */ 1; select 2 */ 3"_s
        << QStringList{u"select /* a; /* b; */ 1"_s, u"select 2 */ 3"_s} << QList<int>{0, 0};
    QTest::newRow("leading comments are not the statement's")
        << u"-- intro;\n# more;\n/* c; */ select 1 /* trailing */ ;"_s
        << QStringList{u"select 1 /* trailing */"_s} << QList<int>{2};
    QTest::newRow("comment closing the text, no line break")
        << u"select 1; -- the end"_s << QStringList{u"select 1"_s} << QList<int>{0};
    QTest::newRow("executable comments hold no delimiter")
        << u"/*!40101 SET NAMES utf8 */;\n/* c */ /*M!100100 SET @a = 1; SET @b = 2 */;\n"
           u"/*!40101 SET @c = '*/;' */; select 2"_s
        << QStringList{u"/*!40101 SET NAMES utf8 */"_s, u"/*M!100100 SET @a = 1; SET @b = 2 */"_s,
                       u"/*!40101 SET @c = '*/;' */"_s, u"select 2"_s}
        << QList<int>{0, 1, 2, 2};
    QTest::newRow("executable comment without version, inside a statement")
        << u"select /*! STRAIGHT_JOIN; */ a from t; select 2"_s
        << QStringList{u"select /*! STRAIGHT_JOIN; */ a from t"_s, u"select 2"_s}
        << QList<int>{0, 0};

    // DELIMITER.
    QTest::newRow("DELIMITER // and back")
        << u"DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END//\n"
           u"DELIMITER ;\nselect 3; select 4"_s
        << QStringList{u"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END"_s, u"select 3"_s,
                       u"select 4"_s}
        << QList<int>{1, 3, 3};
    QTest::newRow("delimiter $$ ends a word, ; is plain text")
        << u"  delimiter $$\nselect 1; select 2 $$ select 3$$\nDelimiter ;\nselect 4"_s
        << QStringList{u"select 1; select 2"_s, u"select 3"_s, u"select 4"_s}
        << QList<int>{1, 1, 3};
    QTest::newRow("DELIMITER ;; as mysqldump writes triggers")
        << u"DELIMITER ;;\n/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON a FOR EACH ROW "
           u"BEGIN SET NEW.x = 1; END */;;\nselect 1; select 2;;\nDELIMITER ;\nselect 3;"_s
        << QStringList{u"/*!50003 CREATE*/ /*!50003 TRIGGER t BEFORE INSERT ON a FOR EACH ROW "
                       u"BEGIN SET NEW.x = 1; END */"_s,
                       u"select 1; select 2"_s, u"select 3"_s}
        << QList<int>{1, 2, 4};
    QTest::newRow("a delimiter inside quotes and comments is not one")
        << u"DELIMITER //\nselect '//', \"//\", `//` /* // */ -- //\n, 1 # //\n//"_s
        << QStringList{u"select '//', \"//\", `//` /* // */ -- //\n, 1 # //"_s} << QList<int>{1};
    QTest::newRow("the rest of a DELIMITER line is skipped")
        << u"DELIMITER // select 1;\nselect 2//"_s << QStringList{u"select 2"_s} << QList<int>{1};
    QTest::newRow("DELIMITER while a statement is pending is its text")
        << u"select 1\nDELIMITER //\n;select 2"_s
        << QStringList{u"select 1\nDELIMITER //"_s, u"select 2"_s} << QList<int>{0, 2};
    QTest::newRow("DELIMITER after a comment on its line is statement text")
        << u"/* c */ DELIMITER //\nselect 1;"_s << QStringList{u"DELIMITER //\nselect 1"_s}
        << QList<int>{0};
    QTest::newRow("DELIMITER without an argument is statement text")
        << u"DELIMITER\nselect 1; select 2"_s
        << QStringList{u"DELIMITER\nselect 1"_s, u"select 2"_s} << QList<int>{0, 1};
    QTest::newRow("DELIMITER after a comment line")
        << u"select 1; -- next\nDELIMITER $$\nselect 2; select 3$$"_s
        << QStringList{u"select 1"_s, u"select 2; select 3"_s} << QList<int>{0, 2};

    // Bodies written without DELIMITER: each is followed by "; select 9", which must come out
    // as a statement of its own.
    auto body = [](const char* name, const QString& routine) {
        QTest::newRow(name) << routine + u";\nselect 9"_s << QStringList{routine, u"select 9"_s}
                            << QList<int>{0, int(routine.count(u'\n')) + 1};
    };
    body("procedure with nested blocks and labels",
         u"CREATE PROCEDURE p(IN n INT)\n"
         u"BEGIN\n"
         u"  DECLARE i INT DEFAULT 0;\n"
         u"  outer_loop: LOOP\n"
         u"    SET i = i + 1;\n"
         u"    IF i > n THEN LEAVE outer_loop; ELSEIF i = 2 THEN ITERATE outer_loop;\n"
         u"    ELSE\n"
         u"      CASE i WHEN 3 THEN SELECT 'three'; ELSE BEGIN SELECT i; END; END CASE;\n"
         u"    END IF;\n"
         u"    SET @s = CASE WHEN i > 1 THEN REPEAT('x', i) ELSE IF(i, 'a', 'b') END;\n"
         u"    w: WHILE i < 10 DO SET i = i + 1; END WHILE w;\n"
         u"    r: REPEAT SET i = i - 1; UNTIL i <= 5 END REPEAT r;\n"
         u"    SET @t := IF(i > 0, REPEAT('x', i), 'none'), @if = 1, @loop = 2;\n"
         u"  END LOOP outer_loop;\n"
         u"END"_s);
    body("trigger with BEGIN", u"CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW BEGIN\n"
                               u"  IF NEW.a IS NULL THEN SET NEW.a = 0; END IF;\nEND"_s);
    body("trigger whose body is an IF", u"CREATE TRIGGER trg BEFORE UPDATE ON `t` FOR EACH ROW "
                                        u"IF NEW.a < 0 THEN SET NEW.a = 0; END IF"_s);
    body("trigger after FOLLOWS whose body is an IF",
         u"CREATE TRIGGER t2 AFTER INSERT ON t FOR EACH ROW FOLLOWS t1 IF NEW.a THEN SELECT 1 "
         u"INTO @x; END IF"_s);
    body("procedure whose body is IF (", u"CREATE PROCEDURE p() IF (@a) THEN SELECT 1; END IF"_s);
    body("procedure whose body is a CASE", u"CREATE PROCEDURE q(x INT) CASE x WHEN 1 THEN SELECT "
                                           u"1; ELSE SELECT 2; END CASE"_s);
    body("BEGIN NOT ATOMIC", u"begin not atomic declare x int default 0; while x < 3 do set x = "
                             u"x + 1; end while; select x; end"_s);
    body("compound IF outside a routine, with BEGIN NOT ATOMIC inside",
         u"IF (1>0) THEN BEGIN NOT ATOMIC SELECT 1; END; END IF"_s);
    body("function: IF NOT EXISTS clause, IF() and REPEAT() functions",
         u"CREATE FUNCTION IF NOT EXISTS f(x INT) RETURNS TEXT DETERMINISTIC RETURN IF(x > 0, "
         u"REPEAT ('a', x), '')"_s);
    body("IF EXISTS clauses inside a body",
         u"CREATE PROCEDURE p() BEGIN DROP TEMPORARY TABLE IF EXISTS tmp; CREATE TABLE IF NOT "
         u"EXISTS tmp (a INT); IF NOT EXISTS (SELECT 1 FROM tmp) THEN SELECT 0; END IF; END"_s);
    body("names begin and end",
         u"CREATE PROCEDURE p() BEGIN INSERT INTO t (begin, end) VALUES (1, 2); SELECT CASE WHEN "
         u"a THEN end ELSE IF(t.begin, 1, 2) END, end FROM t; DELETE FROM begin.t; END"_s);
    body("an unbalanced parenthesis does not hide the body's end",
         u"CREATE PROCEDURE p() BEGIN SELECT (1; END"_s);
    body("definer, aggregate function, handler with a block",
         u"CREATE OR REPLACE DEFINER = `root`@`%` AGGREGATE FUNCTION agg(x INT) RETURNS INT BEGIN "
         u"DECLARE s INT DEFAULT 0; DECLARE CONTINUE HANDLER FOR NOT FOUND BEGIN RETURN s; END; "
         u"LOOP FETCH GROUP NEXT ROW; SET s = s + x; END LOOP; END"_s);
    body("event, its body after DO",
         u"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM log; END"_s);
    body("MariaDB FOR loop with a label, FOR UPDATE is not one",
         u"CREATE PROCEDURE p() BEGIN f: FOR i IN 1..3 DO SELECT a FROM t WHERE id = i FOR "
         u"UPDATE; END FOR f; END"_s);
    body("header in executable comments",
         u"/*!50003 CREATE*/ /*!50020 DEFINER=`u`@`%`*/ /*!50003 PROCEDURE p() BEGIN SELECT 1; "
         u"SELECT 2; END */"_s);
    body("header in executable comments, body outside",
         u"/*!50003 CREATE*/ /*!50003 PROCEDURE p() */ BEGIN SELECT 1; SELECT 2; END"_s);
    body("block words in comments and quotes count for nothing",
         u"CREATE PROCEDURE p() BEGIN SELECT 'BEGIN'; /* IF */ SELECT `loop`; -- CASE\nEND"_s);
    QTest::newRow("a view is no routine")
        << u"CREATE DEFINER = admin@localhost SQL SECURITY INVOKER VIEW v AS SELECT * FROM event "
           u"WHERE begin > 0; select 1"_s
        << QStringList{u"CREATE DEFINER = admin@localhost SQL SECURITY INVOKER VIEW v AS SELECT * "
                       u"FROM event WHERE begin > 0"_s,
                       u"select 1"_s}
        << QList<int>{0, 0};
    QTest::newRow("BEGIN outside a routine starts a transaction")
        << u"BEGIN; update t set a = 1; COMMIT; begin work; select 1"_s
        << QStringList{u"BEGIN"_s, u"update t set a = 1"_s, u"COMMIT"_s, u"begin work"_s,
                       u"select 1"_s}
        << QList<int>{0, 0, 0, 0, 0};

    // Lines and text.
    QTest::newRow("CR LF and lone CR each end a line")
        << u"select 1;\r\nselect 2;\rselect 3;\n\r\n\r\rselect 4"_s
        << QStringList{u"select 1"_s, u"select 2"_s, u"select 3"_s, u"select 4"_s}
        << QList<int>{0, 1, 2, 6};
    QTest::newRow("Chinese and a surrogate pair")
        << u"select '表;格';\nselect 名称 from 表 -- 注释;\n;select '😀;', `😀`"_s
        << QStringList{u"select '表;格'"_s, u"select 名称 from 表 -- 注释;"_s,
                       u"select '😀;', `😀`"_s}
        << QList<int>{0, 1, 2};

    // Unterminated.
    QTest::newRow("unterminated quote takes the rest")
        << u"select 1; select 'abc; select 2;\n"_s
        << QStringList{u"select 1"_s, u"select 'abc; select 2;"_s} << QList<int>{0, 0};
    QTest::newRow("unterminated block comment is sent, not skipped")
        << u"select 1; /* open; select 2;"_s << QStringList{u"select 1"_s, u"/* open; select 2;"_s}
        << QList<int>{0, 0};
    QTest::newRow("unterminated executable comment takes the rest")
        << u"/*!40101 SET a = 1; select 2"_s << QStringList{u"/*!40101 SET a = 1; select 2"_s}
        << QList<int>{0};
    QTest::newRow("backslash at the very end of a quote")
        << u"select 1; select 'a\\"_s << QStringList{u"select 1"_s, u"select 'a\\"_s}
        << QList<int>{0, 0};
    QTest::newRow("unterminated routine body takes the rest")
        << u"CREATE PROCEDURE p() BEGIN SELECT 1; select 2;"_s
        << QStringList{u"CREATE PROCEDURE p() BEGIN SELECT 1; select 2;"_s} << QList<int>{0};
}

void tst_StatementSplitter::statements()
{
    QFETCH(QString, text);
    QFETCH(QStringList, statements);
    QFETCH(QList<int>, lines);

    const QList<SqlPiece> found = sqlStatements(text);
    QCOMPARE(textsOf(text, found), statements);
    QList<int> foundLines;
    for (const SqlPiece& piece : found)
        foundLines << piece.line;
    QCOMPARE(foundLines, lines);
}

void tst_StatementSplitter::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layout");

    QTest::newRow("blanks before a delimiter, an empty statement, a comment")
        << u"select 1 ; ;\n-- x\nselect 2"_s << u"S[select 1]K[ ]D[;]K[ ;\n-- x\n]S[select 2]"_s;
    QTest::newRow("DELIMITER lines are skipped with their rest")
        << u"DELIMITER $$ rest\nselect 1$$\nDELIMITER ;\n"_s
        << u"K[DELIMITER $$ rest\n]S[select 1]D[$$]K[\nDELIMITER ;\n]"_s;
    QTest::newRow("a comment before the delimiter stays in the statement")
        << u"select 1 -- note\n;"_s << u"S[select 1 -- note]K[\n]D[;]"_s;
    QTest::newRow("blanks only") << u" \r\n\t"_s << u"K[ \r\n\t]"_s;
    QTest::newRow("a lone unterminated comment") << u"\n/* open"_s << u"K[\n]S[/* open]"_s;
}

void tst_StatementSplitter::pieces()
{
    QFETCH(QString, text);
    QFETCH(QString, layout);

    QString found;
    for (const SqlPiece& piece : splitSql(text)) {
        const QChar kind = piece.kind == SqlPiece::Statement   ? u'S'
                           : piece.kind == SqlPiece::Delimiter ? u'D'
                                                               : u'K';
        found += kind + u'[' + text.mid(piece.begin, piece.end - piece.begin) + u']';
    }
    QCOMPARE(found, layout);
}

void tst_StatementSplitter::caret_data()
{
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<int>("statement");

    const QString text = u"  select 1;\n\nselect 2 ;  \nselect 3;\n"_s;
    QTest::newRow("before the first") << qsizetype(0) << 0;
    QTest::newRow("at the first's begin") << text.indexOf(u"select 1"_s) << 0;
    QTest::newRow("inside the first") << text.indexOf(u"select 1"_s) + 3 << 0;
    QTest::newRow("on its delimiter") << text.indexOf(u';') << 0;
    QTest::newRow("just after its delimiter") << text.indexOf(u';') + 1 << 0;
    QTest::newRow("on the blank line below") << text.indexOf(u"\n\n"_s) + 1 << 0;
    QTest::newRow("at the second's begin") << text.indexOf(u"select 2"_s) << 1;
    QTest::newRow("between the second and its delimiter") << text.indexOf(u" ;"_s) << 1;
    QTest::newRow("after the second's delimiter, same line") << text.indexOf(u" ;"_s) + 3 << 1;
    QTest::newRow("inside the third") << text.indexOf(u"select 3"_s) + 7 << 2;
    QTest::newRow("after the last") << text.size() << 2;
}

void tst_StatementSplitter::caret()
{
    QFETCH(qsizetype, position);
    QFETCH(int, statement);
    const QList<SqlPiece> statements = sqlStatements(u"  select 1;\n\nselect 2 ;  \nselect 3;\n");
    QCOMPARE(statementAt(statements, position), statement);
}

void tst_StatementSplitter::noStatements()
{
    QCOMPARE(statementAt({}, 0), -1);
    QCOMPARE(statementAt(sqlStatements(u"-- nothing\n;"), 5), -1);
}

void tst_StatementSplitter::severalResults_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("several");

    QTest::newRow("call") << u"call p()"_s << true;
    QTest::newRow("CALL after comments and blanks") << u"-- run\n/* it */\tCALL p(1)"_s << true;
    QTest::newRow("call on a line of its own") << u"call\np"_s << true;
    QTest::newRow("call inside an executable comment") << u"/*!50003 Call p() */"_s << true;
    QTest::newRow("a longer word") << u"callx()"_s << false;
    QTest::newRow("call in a literal") << u"select 'call p()'"_s << false;
    QTest::newRow("call in a comment") << u"/* call p() */ select 1"_s << false;
    QTest::newRow("execute") << u"EXECUTE stmt USING @a"_s << true;
    QTest::newRow("execute immediate") << u"execute immediate 'call p()'"_s << true;
    QTest::newRow("a query") << u"select * from calls"_s << false;
    QTest::newRow("a transaction start") << u"begin"_s << false;
    QTest::newRow("BEGIN NOT ATOMIC") << u"BEGIN NOT ATOMIC SELECT 1; SELECT 2; END"_s << true;
    QTest::newRow("compound IF") << u"IF @a THEN SELECT 1; END IF"_s << true;
    QTest::newRow("several statements under another delimiter") << u"select 1; select 2"_s << true;
    QTest::newRow("one statement and its ;") << u"select 1;"_s << false;
    QTest::newRow("a procedure's definition")
        << u"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_StatementSplitter::severalResults()
{
    QFETCH(QString, statement);
    QFETCH(bool, several);
    QCOMPARE(mayGiveSeveralResults(statement), several);
}

QTEST_APPLESS_MAIN(tst_StatementSplitter)
#include "tst_StatementSplitter.moc"
