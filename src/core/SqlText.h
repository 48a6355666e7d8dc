#pragma once

#include <QString>
#include <QStringList>

// The rules the run actions apply to a statement text before it reaches the server.
namespace quarvel::core {

// Removes leading and trailing characters at or below the space: blanks, tabs, line breaks and
// other control characters.
QString trimControl(const QString& text);

// The fragments that read-only mode refuses, in the order they are tested. Lower case, each
// ending in exactly one space; the test is a plain, case-sensitive substring search.
const QStringList& forbiddenFragments();

// The text as the server reads it: each comment ("-- ", '#', "/* */") becomes a blank, an
// executable comment ("/*!", "/*M!") keeps its text as code, without its markers and version
// number, and runs of blanks become one. Quoted texts stay as they are.
QString normalizedSql(const QString& text);

// The checks below read the text as the server does (see normalizedSql), both whole, as the
// server gets it now, and statement by statement, as the splitter cuts it; words match in any
// case. Where the server's reading turns on what the program can't see (NO_BACKSLASH_ESCAPES
// and ANSI_QUOTES against a backslash before a quote, a client character set that takes a
// backslash or backquote for half a character, the server's version against a versioned
// comment, MySQL against "/*M!" and its optimizer hints), the words alone decide, wherever
// they stand, strings and comments included.

// True for a text that would put the session back into writing: READ WRITE as two words (SET
// [SESSION] TRANSACTION, START TRANSACTION), or a name holding tx_read_only or
// transaction_read_only (SET, SET STATEMENT ... FOR); a quoted name counts, a string does not.
bool switchesToWriting(const QString& text);

// True for a text that runs SQL built while it runs, which no reading of the text can check:
// the words PREPARE and EXECUTE (EXECUTE IMMEDIATE too), and sys.execute_prepared_stmt.
bool runsDynamicSql(const QString& text);

// True when read-only mode refuses the text: a forbidden fragment, a switch back to writing, or
// dynamic SQL.
bool isRefusedInReadOnly(const QString& text);

// A text whose first six characters, in any case, spell "select" is run as a query.
bool isQueryText(const QString& text);

// The editor line of the first character that trimControl(raw) keeps, `raw` starting at editor
// line `firstLine` (0-based): the server counts the lines of an error from there.
int firstRunLine(QStringView raw, int firstLine);

// The line an error message names ("... near 'x' at line 3"), counted from the first line of
// what ran (1-based); 0 when it names none.
int errorLineOf(const QString& message);

// True for a text that may have created, changed or dropped tables (their names are read again
// afterwards).
bool mayChangeSchema(const QString& text);

// Backslash rewriting of a query text: unless it contains "insert ", "update " or "delete ",
// every backslash is doubled, then every backslash-apostrophe of that result becomes three
// backslashes and an apostrophe.
QString rewriteBackslashes(const QString& text);

} // namespace quarvel::core
