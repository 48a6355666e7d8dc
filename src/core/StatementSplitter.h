#pragma once

#include <QList>
#include <QStringView>

// Splitting a script into the statements sent to the server one by one.
//
// Lexical rules, as MySQL and MariaDB read them:
// - ';' (or the delimiter set by DELIMITER) ends a statement outside quotes and comments.
// - In '...' and "..." a doubled quote and a backslash escape do not end the quote; in `...`
//   only a doubled backquote does not, a backslash is an ordinary character.
// - "-- " (two dashes and a character at or below the space, or the end), and '#', run to the
//   end of the line (LF or CR); "/* */" does not nest. "/*!" and "/*M!" (with an optional
//   version number) are executable: statement text, read as code up to their "*/", and never
//   holding a delimiter.
// - An unterminated quote or comment runs to the end of the text; what it starts is a
//   statement, so that the server reports it rather than the script losing it quietly.
//
// DELIMITER: a line whose first non-blank word is DELIMITER (any case), followed by a blank
// and an argument, and standing where no statement is pending, sets the delimiter to the first
// run of non-blank characters after the word, as the mysql client does. The line is skipped
// whole. Without an argument the line is ordinary statement text (and the server's error says
// so). A delimiter other than ';' is matched literally, anywhere outside quotes and comments,
// even inside a word.
//
// Bodies written without DELIMITER: a statement that starts with CREATE [OR REPLACE]
// [DEFINER = ...] [AGGREGATE] PROCEDURE|FUNCTION|TRIGGER|EVENT, or with a compound statement
// MariaDB runs outside programs (BEGIN NOT ATOMIC, IF, CASE, LOOP, WHILE, REPEAT), counts
// blocks, and ';' ends it only outside every block. Under another delimiter nothing is
// counted: the delimiter always ends the statement, as in the mysql client. Counting, on words
// outside quotes, comments and parentheses, and not after '.' or '@' or before '.':
// - A statement can start after BEGIN, DO, LOOP, REPEAT, ';', a label's ':', THEN and ELSE
//   of an IF or CASE statement, and, outside every block, where a routine's header may end:
//   ')', a quoted text, ROW, DETERMINISTIC, SQL, DATA, DEFINER, INVOKER.
// - BEGIN, WHILE and LOOP always open a block (inside a program BEGIN is never a transaction).
// - IF opens where a statement can start, or when the next token is none of '(', EXISTS, NOT:
//   elsewhere it is the IF() function or an IF [NOT] EXISTS clause. REPEAT likewise, unless
//   followed by '(' (the REPEAT() function). FOR opens (MariaDB's loop) only where a statement
//   can start and not before EACH, UPDATE, SHARE or SYSTEM_TIME.
// - CASE always opens; where a statement can start it is a statement, elsewhere an
//   expression, whose THEN and ELSE are followed by values, not statements.
// - END closes a CASE expression unless it stands where a value is expected (after THEN,
//   ELSE, WHEN, CASE or an operator: a column named `end`). It closes any other block where a
//   statement can start or before IF, CASE, LOOP, WHILE, REPEAT or FOR, which it then consumes.
// - ELSEIF, UNTIL and everything else open and close nothing.
namespace quarvel::core {

struct SqlPiece
{
    enum Kind
    {
        Statement, // sent to the server
        Delimiter, // the delimiter that ended the statement before it
        Skipped,   // blanks, comments between statements, DELIMITER lines, empty statements
    };
    Kind kind;
    qsizetype begin; // index into the text, in UTF-16 units
    qsizetype end;   // one past the last
    int line;        // 0-based line of begin: CR LF, LF and a lone CR each end a line
};

// Pieces covering the text exactly, in order, none empty. A statement starts and ends with a
// non-blank character (a comment before its delimiter stays in it); a Delimiter piece follows
// a statement, with at most blanks between. The delimiter of a statement that holds only
// blanks and comments is skipped with it.
QList<SqlPiece> splitSql(QStringView text);

// Only the Statement pieces of splitSql().
QList<SqlPiece> sqlStatements(QStringView text);

// The statement (an index into statements) holding a caret at position: from its begin up to
// the next statement's; before the first, the first; -1 when there are none.
int statementAt(const QList<SqlPiece>& statements, qsizetype position);

// True for a statement whose answer may come in more than one result, so that it must be sent
// on its own: CALL, EXECUTE (the prepared statement may be a CALL), a compound statement
// outside a program, and a text holding several statements (under another delimiter). Leading
// blanks and comments and the case of the words do not matter.
bool mayGiveSeveralResults(QStringView statement);

} // namespace quarvel::core
