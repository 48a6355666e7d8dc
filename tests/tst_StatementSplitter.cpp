// Splitting a script into statements: quotes, comments, DELIMITER, bodies written without
// DELIMITER, line numbers; the caret's statement; statements that give several results; and
// random scripts, both from a model that knows their statements and from loose fragments.

#include "core/StatementSplitter.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace quarvel;
using namespace quarvel::core;
using namespace Qt::Literals::StringLiterals;

// Tests the splitter's free functions. sqlStatements gives the statement pieces with their begin,
// end and line, splitSql gives every piece including delimiters and skipped text, statementAt maps
// a position to a statement index, and mayGiveSeveralResults judges one statement's text.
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
    void modelScripts();
    void looseFragments();
};

namespace {

// A piece's begin and end are UTF-16 offsets into the text, with end one past the last unit, so
// the length is end minus begin.
QStringList textsOf(const QString& text, const QList<SqlPiece>& pieces)
{
    QStringList texts;
    for (const SqlPiece& piece : pieces)
        texts << text.mid(piece.begin, piece.end - piece.begin);
    return texts;
}

// Lines before a position, counted apart from the splitter: CR LF, lone CR and LF are breaks.
int linesBefore(const QString& text, qsizetype position)
{
    // CR LF is turned into one LF first, so it is not counted twice, then each remaining lone CR
    // becomes LF. For example, "a\r\n\rb" counts 2.
    QString prefix = text.left(position);
    prefix.replace(u"\r\n"_s, u"\n"_s);
    prefix.replace(u'\r', u'\n');
    return int(prefix.count(u'\n'));
}

// Shows control characters and non-ASCII in failure messages.
QString visible(const QString& text)
{
    QString shown;
    for (QChar c : text) {
        if (c == u'\n')
            shown += u"\\n"_s;
        else if (c == u'\r')
            shown += u"\\r"_s;
        else if (c == u'\t')
            shown += u"\\t"_s;
        else if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            shown += u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

// The lines column holds the 0-based line of each statement's first character, counted from the
// start of the whole text.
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
    // Inside backquotes only a doubled backquote escapes, so `c\` closes at its second backquote.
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
    // Two dashes followed by a tab start a comment that hides the ;. Followed by a digit, as in
    // "1--1", they are minus signs.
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
    // The command is found in any case and after leading blanks. "$$" ends a statement even glued
    // to a word, and ; becomes plain text.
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
    // The rest of a DELIMITER line, "select 1;" here, is skipped as a whole.
    QTest::newRow("the rest of a DELIMITER line is skipped")
        << u"DELIMITER // select 1;\nselect 2//"_s << QStringList{u"select 2"_s} << QList<int>{1};
    // DELIMITER counts only at the start of a statement. Here "select 1" is still open, so the
    // line becomes its text, and ; stays the delimiter.
    QTest::newRow("DELIMITER while a statement is pending is its text")
        << u"select 1\nDELIMITER //\n;select 2"_s
        << QStringList{u"select 1\nDELIMITER //"_s, u"select 2"_s} << QList<int>{0, 2};
    QTest::newRow("DELIMITER after a comment on its line is statement text")
        << u"/* c */ DELIMITER //\nselect 1;"_s << QStringList{u"DELIMITER //\nselect 1"_s}
        << QList<int>{0};
    // Without an argument, DELIMITER is statement text that runs to the next ;.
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
    // Every ; inside the nested blocks must stay in the body. IF(, REPEAT( and the CASE expression
    // inside SET open no block, and @if and @loop are variables.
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
    // A trigger or procedure whose body is a single IF or CASE, with no BEGIN, must still keep its
    // inner ; up to END IF or END CASE.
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
    // The IF NOT EXISTS clause and the IF() and REPEAT () functions open no block, so the function
    // ends at the final ;.
    body("function: IF NOT EXISTS clause, IF() and REPEAT() functions",
         u"CREATE FUNCTION IF NOT EXISTS f(x INT) RETURNS TEXT DETERMINISTIC RETURN IF(x > 0, "
         u"REPEAT ('a', x), '')"_s);
    body("IF EXISTS clauses inside a body",
         u"CREATE PROCEDURE p() BEGIN DROP TEMPORARY TABLE IF EXISTS tmp; CREATE TABLE IF NOT "
         u"EXISTS tmp (a INT); IF NOT EXISTS (SELECT 1 FROM tmp) THEN SELECT 0; END IF; END"_s);
    // Begin and end used as column, table or schema names must not open or close blocks.
    body("names begin and end",
         u"CREATE PROCEDURE p() BEGIN INSERT INTO t (begin, end) VALUES (1, 2); SELECT CASE WHEN "
         u"a THEN end ELSE IF(t.begin, 1, 2) END, end FROM t; DELETE FROM begin.t; END"_s);
    // The open parenthesis inside the body does not stop END from closing it.
    body("an unbalanced parenthesis does not hide the body's end",
         u"CREATE PROCEDURE p() BEGIN SELECT (1; END"_s);
    body("definer, aggregate function, handler with a block",
         u"CREATE OR REPLACE DEFINER = `root`@`%` AGGREGATE FUNCTION agg(x INT) RETURNS INT BEGIN "
         u"DECLARE s INT DEFAULT 0; DECLARE CONTINUE HANDLER FOR NOT FOUND BEGIN RETURN s; END; "
         u"LOOP FETCH GROUP NEXT ROW; SET s = s + x; END LOOP; END"_s);
    body("event, its body after DO",
         u"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM log; END"_s);
    // FOR ... DO opens a loop, while FOR UPDATE does not.
    body("MariaDB FOR loop with a label, FOR UPDATE is not one",
         u"CREATE PROCEDURE p() BEGIN f: FOR i IN 1..3 DO SELECT a FROM t WHERE id = i FOR "
         u"UPDATE; END FOR f; END"_s);
    // A routine header written inside executable comments, as in a dump, is still seen, whether
    // the body is inside the comments or after them.
    body("header in executable comments",
         u"/*!50003 CREATE*/ /*!50020 DEFINER=`u`@`%`*/ /*!50003 PROCEDURE p() BEGIN SELECT 1; "
         u"SELECT 2; END */"_s);
    body("header in executable comments, body outside",
         u"/*!50003 CREATE*/ /*!50003 PROCEDURE p() */ BEGIN SELECT 1; SELECT 2; END"_s);
    body("block words in comments and quotes count for nothing",
         u"CREATE PROCEDURE p() BEGIN SELECT 'BEGIN'; /* IF */ SELECT `loop`; -- CASE\nEND"_s);
    // A view's DEFINER and SQL SECURITY, and the names event and begin, make it no routine, so it
    // ends at the first ;.
    QTest::newRow("a view is no routine")
        << u"CREATE DEFINER = admin@localhost SQL SECURITY INVOKER VIEW v AS SELECT * FROM event "
           u"WHERE begin > 0; select 1"_s
        << QStringList{u"CREATE DEFINER = admin@localhost SQL SECURITY INVOKER VIEW v AS SELECT * "
                       u"FROM event WHERE begin > 0"_s,
                       u"select 1"_s}
        << QList<int>{0, 0};
    // Outside a routine, BEGIN and "begin work" are plain statements that end at their ;.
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
    // An open block comment is sent as a statement of its own rather than dropped.
    QTest::newRow("unterminated block comment is sent, not skipped")
        << u"select 1; /* open; select 2;"_s << QStringList{u"select 1"_s, u"/* open; select 2;"_s}
        << QList<int>{0, 0};
    QTest::newRow("unterminated executable comment takes the rest")
        << u"/*!40101 SET a = 1; select 2"_s << QStringList{u"/*!40101 SET a = 1; select 2"_s}
        << QList<int>{0};
    // A backslash as the last character of an open quote must not read past the end.
    QTest::newRow("backslash at the very end of a quote")
        << u"select 1; select 'a\\"_s << QStringList{u"select 1"_s, u"select 'a\\"_s}
        << QList<int>{0, 0};
    // A routine whose END never comes takes the rest of the text, including the later ;.
    QTest::newRow("unterminated routine body takes the rest")
        << u"CREATE PROCEDURE p() BEGIN SELECT 1; select 2;"_s
        << QStringList{u"CREATE PROCEDURE p() BEGIN SELECT 1; select 2;"_s} << QList<int>{0};
}

void tst_StatementSplitter::statements()
{
    QFETCH(QString, text);
    QFETCH(QStringList, statements);
    QFETCH(QList<int>, lines);

    // sqlStatements is expected to return only statement pieces, in the order of the text.
    const QList<SqlPiece> found = sqlStatements(text);
    QCOMPARE(textsOf(text, found), statements);
    QList<int> foundLines;
    for (const SqlPiece& piece : found)
        foundLines << piece.line;
    QCOMPARE(foundLines, lines);
}

// In the layout, S marks a statement, D a delimiter and K skipped text, so the joined pieces give
// back the whole text. In the first row, the second ; is an empty statement and falls inside a K
// piece.
void tst_StatementSplitter::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layout");

    QTest::newRow("blanks before a delimiter, an empty statement, a comment")
        << u"select 1 ; ;\n-- x\nselect 2"_s << u"S[select 1]K[ ]D[;]K[ ;\n-- x\n]S[select 2]"_s;
    QTest::newRow("DELIMITER lines are skipped with their rest")
        << u"DELIMITER $$ rest\nselect 1$$\nDELIMITER ;\n"_s
        << u"K[DELIMITER $$ rest\n]S[select 1]D[$$]K[\nDELIMITER ;\n]"_s;
    // The comment stays in the statement, while the break after it is skipped and the ; is the
    // delimiter.
    QTest::newRow("a comment before the delimiter stays in the statement")
        << u"select 1 -- note\n;"_s << u"S[select 1 -- note]K[\n]D[;]"_s;
    QTest::newRow("blanks only") << u" \r\n\t"_s << u"K[ \r\n\t]"_s;
    // The open comment is a statement, not skipped text.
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

// A position belongs to the statement before it until the next statement's text begins, even on
// blanks after its delimiter or on the blank line below. Position 0 in the leading blanks falls to
// the first statement, and the end of the text to the last.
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
    // This literal must stay equal to the text in caret_data, since the positions were taken from
    // that one.
    const QList<SqlPiece> statements = sqlStatements(u"  select 1;\n\nselect 2 ;  \nselect 3;\n");
    QCOMPARE(statementAt(statements, position), statement);
}

void tst_StatementSplitter::noStatements()
{
    // statementAt gives -1 when there is no statement: for an empty list, or for a text holding
    // only a comment and an empty statement.
    QCOMPARE(statementAt({}, 0), -1);
    QCOMPARE(statementAt(sqlStatements(u"-- nothing\n;"), 5), -1);
}

// mayGiveSeveralResults is true for CALL or EXECUTE as the first word, even after comments or
// inside an executable comment, for a compound statement, and for a text holding several
// statements. It is false for a procedure's definition, for one statement with its ;, and for an
// empty text.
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
    // Under another delimiter, a statement's text can hold ;. Two statements separated by ; count
    // as several, while one statement followed by a single ; does not.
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

// Scripts built from statements known beforehand, joined by delimiters, blanks, comments,
// empty statements and DELIMITER lines: the splitter must give back exactly those statements.
void tst_StatementSplitter::modelScripts()
{
    // The fixed seed gives the same 1500 scripts on every run, so a failure shows up again. Its
    // message shows the round and the script with its control characters made visible.
    QRandomGenerator random(20240611);
    auto pick = [&](const QStringList& list) { return list.at(random.bounded(int(list.size()))); };

    const QStringList delimiters{u";"_s, u"//"_s, u"$$"_s, u";;"_s};
    // A statement starting with IF or CASE would be a compound statement.
    const QStringList firstWords{u"select"_s, u"x"_s, u"1"_s, u"表"_s, u"(1)"_s};
    // End and if appear only inside statements here, where they must open or close nothing.
    const QStringList words{u"select"_s, u"x"_s,   u"1"_s,  u"t.a"_s, u"表"_s,
                            u"😀"_s,      u"end"_s, u"if"_s, u"(1)"_s};
    // Statement text that never holds a delimiter outside quotes and comments.
    const QStringList inner{
        u"'a;b//$$'"_s,   uR"('it''s;')"_s, uR"('x\';')"_s,     uR"('\\')"_s,
        uR"("q"";\"")"_s, u"`c;``$$`"_s,    uR"(`d\`)"_s,       u"/* ; // $$ */"_s,
        u"-- ; //\n"_s,   u"#$$;\r\n"_s,    u"/*!40101 ; */"_s, u"/*M!100100 // */"_s,
        u"1--1"_s,        u"'表;'"_s,       u"'😀'"_s,           u"--\t;\r"_s};
    // CR LF, lone CR and LF all occur, so the line counting is tested with each kind of break.
    const QStringList blanks{u" "_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\t"_s, u"  "_s};
    // Each routine holds ; inside its blocks that must not split it.
    const QStringList routines{
        u"CREATE PROCEDURE p() BEGIN DECLARE i INT DEFAULT 0; lbl: LOOP SET i = i + 1; IF i > "
        u"3 THEN LEAVE lbl; END IF; END LOOP lbl; END"_s,
        u"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW IF NEW.x IS NULL THEN SET NEW.x = "
        u"CASE WHEN 1 THEN 2 ELSE 3 END; END IF"_s,
        u"BEGIN NOT ATOMIC REPEAT SET @i = @i + 1; UNTIL @i > 2 END REPEAT; SELECT 'x;'; END"_s,
        u"CREATE FUNCTION f() RETURNS INT BEGIN WHILE @a DO SET @a = IF(@a > 0, 0, 1); END "
        u"WHILE; RETURN 1; END"_s};

    for (int round = 0; round < 1500; ++round) {
        QString text;
        QStringList expected;
        QList<int> expectedLines;
        // The delimiter in force is carried through one script, since DELIMITER lines change it,
        // and is reset to ; for each new round.
        QString delimiter = u";"_s;
        // From zero to five statements. A script of zero gives only separators and expects no
        // statement.
        const int count = random.bounded(6);
        for (int s = 0; s < count; ++s) {
            // Between statements: blanks, comments, empty statements, DELIMITER lines.
            for (int k = random.bounded(4); k > 0; --k) {
                switch (random.bounded(4)) {
                case 0:
                    text += pick(blanks);
                    break;
                case 1:
                    text += pick({u"-- c;\n"_s, u"# $$\r"_s, u"/* // ; */"_s}) + u' ';
                    break;
                case 2:
                    // The delimiter alone between blanks is an empty statement, which must give no
                    // piece of its own.
                    text += u' ' + delimiter + u' ';
                    break;
                default:
                    delimiter = pick(delimiters);
                    // The line starts with a break so that DELIMITER opens a line of its own. It
                    // ends with LF or with " rest\r", whose rest the splitter skips with the line.
                    text += pick({u"\n"_s, u"\r\n"_s}) + pick({u"DELIMITER "_s, u"delimiter\t"_s}) +
                            delimiter + pick({u"\n"_s, u" rest\r"_s});
                    break;
                }
            }
            QString statement;
            // One statement in four is a routine. Its spaces are walked from the last one back, so
            // each replacement changes only text after the position, and the positions still to
            // visit stay valid.
            if (random.bounded(4) == 0) {
                statement = pick(routines);
                // Any blank, or a comment, where the body has a space.
                for (qsizetype at = statement.lastIndexOf(u' '); at > 0;
                     at = statement.lastIndexOf(u' ', at - 1))
                    if (random.bounded(3) == 0)
                        statement.replace(at, 1, pick({u"\r\n"_s, u" /* ; */ "_s, u"\t"_s}));
            } else {
                // A statement starts with a plain word and gets zero to four more parts. Each part
                // is either a quote or comment holding delimiter-like text, or a plain word.
                statement = pick(firstWords);
                for (int k = random.bounded(5); k > 0; --k) {
                    statement += pick(blanks);
                    statement += random.bounded(2) ? pick(inner) : pick(words);
                    // Under another delimiter, ';' is plain text.
                    if (delimiter != u";" && delimiter != u";;" && random.bounded(4) == 0)
                        statement += u"; "_s;
                }
                // Ending on a word makes the expected text end on a non-blank, as the splitter's
                // statements do. Otherwise an inner part such as "-- ; //\n" would leave a
                // trailing break.
                statement += pick(blanks) + pick(words);
            }
            // The expected line is the number of breaks written before the statement's first
            // character.
            expectedLines << linesBefore(text, text.size());
            expected << statement;
            text += statement;
            // A delimiter follows every statement but the last, and the last one half the time, so
            // scripts without a final delimiter are covered too. A blank may come before it.
            if (s + 1 < count || random.bounded(2)) {
                if (random.bounded(2))
                    text += pick(blanks);
                text += delimiter;
            }
            if (random.bounded(2))
                text += pick(blanks);
        }

        const QList<SqlPiece> found = sqlStatements(text);
        QList<int> foundLines;
        for (const SqlPiece& piece : found)
            foundLines << piece.line;
        const QString context = u"round %1: %2"_s.arg(round).arg(visible(text));
        QVERIFY2(textsOf(text, found) == expected, qPrintable(context));
        QVERIFY2(foundLines == expectedLines, qPrintable(context));
    }
}

namespace {

// Whether every code unit in the text is a control character or the space.
bool blanksOnly(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= u' '; });
}

// Whether a Skipped piece holds only blanks, complete ordinary comments, the delimiter in
// force (an empty statement) and DELIMITER lines, which change it.
bool onlySkippable(const QString& text, qsizetype begin, qsizetype end, QString& delimiter)
{
    auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r'; };
    auto isBlankInLine = [&](qsizetype i) {
        return text[i].unicode() <= u' ' && !isBreak(text[i]);
    };
    auto lineEnd = [&](qsizetype i) {
        while (i < end && !isBreak(text[i]))
            ++i;
        return i;
    };
    qsizetype i = begin;
    while (i < end) {
        const QStringView rest = QStringView(text).sliced(i, end - i);
        // Any code unit up to the space is skipped as a blank, line breaks included.
        if (text[i].unicode() <= u' ') {
            ++i;
        } else if (rest.startsWith(delimiter)) { // before comments, as in the mysql client
            i += delimiter.size();
        } else if (rest.startsWith(u'#') ||
                   (rest.startsWith(u"--") && (rest.size() == 2 || rest[2].unicode() <= u' '))) {
            i = lineEnd(i);
        } else if (rest.startsWith(u"/*") && !rest.startsWith(u"/*!") &&
                   !rest.startsWith(u"/*M!")) {
            const qsizetype close = rest.indexOf(u"*/", 2);
            if (close < 0)
                return false;
            i += close + 2;
        } else if (rest.startsWith(u"delimiter", Qt::CaseInsensitive) && rest.size() > 9 &&
                   isBlankInLine(i + 9)) {
            // The walk back over in-line blanks may reach text before the piece. The command
            // counts only when a line break or the start of the text comes before it.
            qsizetype lineStart = i;
            while (lineStart > 0 && isBlankInLine(lineStart - 1))
                --lineStart;
            if (lineStart > 0 && !isBreak(text[lineStart - 1]))
                return false;
            qsizetype argument = i + 9;
            while (argument < end && isBlankInLine(argument))
                ++argument;
            qsizetype argumentEnd = argument;
            while (argumentEnd < end && text[argumentEnd].unicode() > u' ')
                ++argumentEnd;
            // DELIMITER without an argument is statement text, so it cannot be in a skipped piece.
            if (argumentEnd == argument)
                return false;
            // The caller's delimiter changes here, so any later Delimiter piece in the same text
            // is checked against the new one.
            delimiter = text.mid(argument, argumentEnd - argument);
            i = lineEnd(argumentEnd);
        } else {
            // Anything else would be text to run lying in a skipped piece.
            return false;
        }
    }
    return true;
}

} // namespace

// Texts of loose fragments, unterminated ones among them: the pieces must cover the text in
// order, statements start and end with a non-blank, delimiters are the one in force, skipped
// pieces hold nothing to run, lines are right.
void tst_StatementSplitter::looseFragments()
{
    // The fixed seed gives the same 4000 texts on every run.
    QRandomGenerator random(77031);
    // The fragments include broken quotes and comments, lone delimiters, DELIMITER lines with and
    // without arguments, and block words out of order, so the texts need not be valid SQL.
    QStringList fragments{
        // blanks
        u" "_s, u"\n"_s, u"\r\n"_s, u"\r"_s, u"\t"_s, u"\x01"_s,
        // quotes, whole and broken
        u"'a;b'"_s, u"'it''s'"_s, uR"('x\'y')"_s, uR"('\\')"_s, u"\"q;\""_s, uR"("a\"b")"_s,
        u"`c;d`"_s, u"`e``f`"_s, uR"(`g\`)"_s, u"'"_s, u"\""_s, u"`"_s, u"\\"_s,
        // comments, whole and broken
        u"-- c;\n"_s, u"--x"_s, u"-- "_s, u"#h;\n"_s, u"/* k; */"_s, u"/*!40101 x; */"_s,
        u"/*M!100100 y */"_s, u"/*"_s, u"*/"_s,
        // delimiters
        u";"_s, u";;"_s, u"//"_s, u"$$"_s, u"DELIMITER //\n"_s, u"delimiter $$\r"_s,
        u"DELIMITER ;;\n"_s, u"DELIMITER ;\n"_s, u"DELIMITER"_s,
        // block words
        u"CREATE PROCEDURE p()"_s, u"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW"_s,
        u"BEGIN"_s, u"END"_s, u"IF"_s, u"IF("_s, u"THEN"_s, u"ELSE"_s, u"CASE"_s, u"WHEN"_s,
        u"LOOP"_s, u"WHILE"_s, u"REPEAT"_s, u"UNTIL"_s, u"DO"_s, u"NOT"_s, u"ATOMIC"_s, u"EXISTS"_s,
        u"FOR"_s, u"("_s, u")"_s, u":"_s, u"lbl"_s,
        // the rest
        u"select"_s, u"x"_s, u"1"_s, u"."_s, u"@"_s, u"表"_s, u"😀"_s};
    // A lone high surrogate checks that the splitter copes with invalid UTF-16.
    fragments << QString(QChar(char16_t(0xd83d))); // half a surrogate pair

    for (int round = 0; round < 4000; ++round) {
        QString text;
        // Up to 39 fragments make one text.
        for (int k = random.bounded(40); k > 0; --k) {
            text += fragments.at(random.bounded(int(fragments.size())));
            if (random.bounded(2)) // else words run together
                text += u' ';
        }
        const QString context = u"round %1: %2"_s.arg(round).arg(visible(text));

        const QList<SqlPiece> pieces = splitSql(text);
        // This starts as ; and is updated by onlySkippable as the skipped pieces are walked in
        // order. So each Delimiter piece is compared with the delimiter in force at its place.
        QString delimiter = u";"_s;
        qsizetype covered = 0;
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            const SqlPiece& piece = pieces.at(p);
            // The pieces must follow one another with no gap or overlap, and none may be empty.
            QVERIFY2(piece.begin == covered && piece.end > piece.begin, qPrintable(context));
            covered = piece.end;
            // Each piece's line must match an independent count of the breaks before its begin.
            QVERIFY2(piece.line == linesBefore(text, piece.begin), qPrintable(context));
            const QString pieceText = text.mid(piece.begin, piece.end - piece.begin);
            switch (piece.kind) {
            case SqlPiece::Statement:
                // The piece is not empty here, since QVERIFY2 returns from the test on failure and
                // the check above has passed. A statement must start and end on a code unit above
                // the space.
                QVERIFY2(pieceText.front().unicode() > u' ' && pieceText.back().unicode() > u' ',
                         qPrintable(context));
                break;
            case SqlPiece::Delimiter: {
                QVERIFY2(pieceText == delimiter, qPrintable(context));
                // Right after a statement, or after the blanks that follow one.
                auto isStatement = [&](qsizetype q) {
                    return q >= 0 && pieces.at(q).kind == SqlPiece::Statement;
                };
                // A delimiter may also come after a skipped piece of blanks only, provided a
                // statement lies just before those blanks.
                const bool blanksBefore =
                    p > 0 && pieces.at(p - 1).kind == SqlPiece::Skipped &&
                    blanksOnly(QStringView(text).sliced(
                        pieces.at(p - 1).begin, pieces.at(p - 1).end - pieces.at(p - 1).begin));
                QVERIFY2(isStatement(p - 1) || (blanksBefore && isStatement(p - 2)),
                         qPrintable(context));
                break;
            }
            case SqlPiece::Skipped:
                QVERIFY2(onlySkippable(text, piece.begin, piece.end, delimiter),
                         qPrintable(context));
                break;
            }
        }
        // Together, the pieces must reach the end of the text.
        QVERIFY2(covered == text.size(), qPrintable(context));
    }
}

// No QApplication is created. The splitter's functions run without one.
QTEST_APPLESS_MAIN(tst_StatementSplitter)
#include "tst_StatementSplitter.moc"
