/*
 * Cuts a script into statements as the mysql client does, using a SqlLexer in client mode, and
 * records what lies between them. splitSql walks the tokens. Leading comments, empty statements
 * and DELIMITER lines are passed over, and then tokens are collected up to the current delimiter.
 * Under ';' a fresh BlockTracker for each statement counts the BEGIN, IF, CASE and LOOP blocks of
 * stored programs and compound statements, so that a ';' inside a body does not end the statement.
 * One LineCounter, which only moves forward, gives each piece its 0-based first line.
 * sqlStatements, statementAt and mayGiveSeveralResults all build on splitSql's pieces.
 */
#include "core/StatementSplitter.h"

#include "core/SqlLexer.h"

#include <QLatin1StringView>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>

namespace quarvel::core {

namespace {

using Token = SqlToken;
using Lexer = SqlLexer;

// Lines of ascending positions, counted once.
class LineCounter
{
public:
    explicit LineCounter(QStringView text)
        : s(text.utf16())
        , n(text.size())
    {
    }
    // Counts LF, and CR only when no LF follows it, so CRLF is one break; the result is the
    // 0-based line of position. A position below one already asked for gets the line reached so
    // far, not its own.
    int lineAt(qsizetype position)
    {
        for (; counted < position; ++counted)
            if (s[counted] == u'\n' ||
                (s[counted] == u'\r' && (counted + 1 >= n || s[counted + 1] != u'\n')))
                ++line;
        return line;
    }

private:
    const char16_t* s;
    qsizetype n;
    // Every position before this one is already counted into line.
    qsizetype counted = 0;
    int line = 0;
};

enum class Kw
{
    None,
    Aggregate,
    Algorithm,
    Atomic,
    Begin,
    Call,
    Case,
    Create,
    Data,
    Definer,
    Deterministic,
    Do,
    Each,
    Else,
    End,
    Event,
    Execute,
    Exists,
    For,
    Function,
    If,
    Invoker,
    Loop,
    Not,
    Or,
    Procedure,
    Repeat,
    Replace,
    Row,
    Share,
    Sql,
    SystemTime,
    Then,
    Trigger,
    Update,
    View,
    When,
    While,
};

// Case-insensitive match against the table, checked by length first: "End" gives Kw::End, while
// "ending" gives Kw::None.
Kw keyword(QStringView word)
{
    struct Name
    {
        QLatin1StringView text;
        Kw kw;
    };
    static const Name names[] = {
        {QLatin1StringView("aggregate"), Kw::Aggregate},
        {QLatin1StringView("algorithm"), Kw::Algorithm},
        {QLatin1StringView("atomic"), Kw::Atomic},
        {QLatin1StringView("begin"), Kw::Begin},
        {QLatin1StringView("call"), Kw::Call},
        {QLatin1StringView("case"), Kw::Case},
        {QLatin1StringView("create"), Kw::Create},
        {QLatin1StringView("data"), Kw::Data},
        {QLatin1StringView("definer"), Kw::Definer},
        {QLatin1StringView("deterministic"), Kw::Deterministic},
        {QLatin1StringView("do"), Kw::Do},
        {QLatin1StringView("each"), Kw::Each},
        {QLatin1StringView("else"), Kw::Else},
        {QLatin1StringView("end"), Kw::End},
        {QLatin1StringView("event"), Kw::Event},
        {QLatin1StringView("execute"), Kw::Execute},
        {QLatin1StringView("exists"), Kw::Exists},
        {QLatin1StringView("for"), Kw::For},
        {QLatin1StringView("function"), Kw::Function},
        {QLatin1StringView("if"), Kw::If},
        {QLatin1StringView("invoker"), Kw::Invoker},
        {QLatin1StringView("loop"), Kw::Loop},
        {QLatin1StringView("not"), Kw::Not},
        {QLatin1StringView("or"), Kw::Or},
        {QLatin1StringView("procedure"), Kw::Procedure},
        {QLatin1StringView("repeat"), Kw::Repeat},
        {QLatin1StringView("replace"), Kw::Replace},
        {QLatin1StringView("row"), Kw::Row},
        {QLatin1StringView("share"), Kw::Share},
        {QLatin1StringView("sql"), Kw::Sql},
        {QLatin1StringView("system_time"), Kw::SystemTime},
        {QLatin1StringView("then"), Kw::Then},
        {QLatin1StringView("trigger"), Kw::Trigger},
        {QLatin1StringView("update"), Kw::Update},
        {QLatin1StringView("view"), Kw::View},
        {QLatin1StringView("when"), Kw::When},
        {QLatin1StringView("while"), Kw::While},
    };
    // The shortest entry is "do" (2 characters) and the longest is "deterministic" (13), so no
    // word outside that range can match.
    if (word.size() < 2 || word.size() > 13)
        return Kw::None;
    for (const Name& name : names)
        if (name.text.size() == word.size() && word.compare(name.text, Qt::CaseInsensitive) == 0)
            return name.kw;
    return Kw::None;
}

// Decides from the first words whether a statement holds blocks, and then counts them, so
// that ';' inside a body does not end it. Tokens are handled one behind, so that each sees
// the next (END IF, IF(, a label's ':').
class BlockTracker
{
public:
    explicit BlockTracker(QStringView text)
        : text(text)
    {
    }

    void feed(const Token& t);
    // Inside a block, where ';' does not end the statement.
    bool open() const { return !blocks.isEmpty(); }
    // Still reading the first words.
    bool undecided() const { return mode == Header; }
    // A compound statement outside a program: BEGIN NOT ATOMIC, IF, CASE, LOOP, WHILE, REPEAT.
    bool compound() const { return isCompound; }

private:
    enum Mode
    {
        Header,
        Plain,
        Routine
    };
    enum HeaderState
    {
        First,
        AfterCreate,
        AfterOr,
        InDefiner,
        AfterAggregate,
        AfterBegin,
        AfterNot
    };
    enum Block
    {
        Statements,
        CaseExpression
    };

    Kw wordOf(const Token& t) const
    {
        return t.kind == Token::Word ? keyword(text.sliced(t.begin, t.end - t.begin)) : Kw::None;
    }
    bool isPunct(const Token& t, char16_t c) const
    {
        return t.kind == Token::Punct && text[t.begin].unicode() == c;
    }
    void header(const Token& t);
    void enterRoutine(Kw kw);
    void process(const Token& t, const Token& next);
    bool word(Kw kw, bool startHere, const Token& next);
    void end(bool startHere, const Token& next);

    QStringView text;
    Mode mode = Header;
    HeaderState state = First;
    // Tokens read after DEFINER while looking for the routine word; past 16 the statement is taken
    // as plain.
    int definerTokens = 0;
    bool isCompound = false;

    Token pending;
    bool hasPending = false;
    bool atStart = false; // a statement can start at the pending token
    bool named = false;   // the pending token follows '.' or '@': a name, not a keyword
    // Set when END closes a block and IF, CASE, LOOP, WHILE, REPEAT or FOR follows, so that word
    // does not open a new block.
    bool skipWord = false;
    // The last processed token, which end() uses to tell whether a value is expected before END.
    Kw previousKw = Kw::None;
    Token::Kind previousKind = Token::End;
    char16_t previousPunct = 0;
    int beginTail = 0; // 1 after BEGIN, 2 after BEGIN NOT: ATOMIC still lets a statement start
    // Depth of parentheses; words inside them are never block words, and ';' resets the depth to
    // 0.
    int parens = 0;
    QVarLengthArray<Block, 16> blocks;
};

// Once a statement is plain, every later token is ignored. In Routine mode a token is processed
// only when the next one arrives, so the last token fed is never processed. splitSql relies on
// this: the ';' it feeds lets the token before it, such as END, be processed with ';' as its next.
void BlockTracker::feed(const Token& t)
{
    if (mode == Plain)
        return;
    if (mode == Header) {
        header(t);
        return;
    }
    if (hasPending)
        process(pending, t);
    pending = t;
    hasPending = true;
}

// The routine keyword itself is not processed. Recording it as the previous token lets end() see a
// word before the first body token.
void BlockTracker::enterRoutine(Kw kw)
{
    mode = Routine;
    previousKind = Token::Word;
    previousKw = kw;
}

void BlockTracker::header(const Token& t)
{
    const Kw kw = wordOf(t);
    switch (state) {
    case First:
        if (kw == Kw::Create) {
            state = AfterCreate;
        } else if (kw == Kw::Begin) {
            state = AfterBegin;
        } else if (kw == Kw::If || kw == Kw::Case || kw == Kw::Loop || kw == Kw::While ||
                   kw == Kw::Repeat) {
            // The opening word is kept pending and goes through process() at a statement start, so
            // it opens its own block like any IF or LOOP in a body.
            mode = Routine;
            isCompound = true;
            atStart = true;
            pending = t;
            hasPending = true;
        } else {
            mode = Plain;
        }
        return;
    case AfterCreate:
        if (kw == Kw::Or)
            state = AfterOr;
        else if (kw == Kw::Definer)
            state = InDefiner;
        else if (kw == Kw::Aggregate)
            state = AfterAggregate;
        else if (kw == Kw::Procedure || kw == Kw::Function || kw == Kw::Trigger || kw == Kw::Event)
            enterRoutine(kw);
        else
            mode = Plain;
        return;
    case AfterOr:
        if (kw == Kw::Replace)
            state = AfterCreate;
        else
            mode = Plain;
        return;
    case InDefiner:
        // The account: = 'u'@'h', u@h.example.com, CURRENT_USER(), a handful of tokens.
        if (kw == Kw::Aggregate)
            state = AfterAggregate;
        else if (kw == Kw::Procedure || kw == Kw::Function || kw == Kw::Trigger || kw == Kw::Event)
            enterRoutine(kw);
        else if (kw == Kw::View || kw == Kw::Sql || kw == Kw::Algorithm || ++definerTokens > 16)
            mode = Plain;
        return;
    case AfterAggregate:
        if (kw == Kw::Function)
            enterRoutine(kw);
        else
            mode = Plain;
        return;
    case AfterBegin:
        // BEGIN and BEGIN WORK start a transaction.
        state = AfterNot;
        if (kw != Kw::Not)
            mode = Plain;
        return;
    case AfterNot:
        // BEGIN NOT ATOMIC: the block is pushed here because BEGIN was never processed, and a
        // statement may start right after ATOMIC.
        if (kw == Kw::Atomic) {
            enterRoutine(kw);
            isCompound = true;
            blocks.append(Statements);
            atStart = true;
        } else {
            mode = Plain;
        }
        return;
    }
}

void BlockTracker::process(const Token& t, const Token& next)
{
    // startHere says whether the previous token allowed a statement to start at t; what t allows
    // is left in atStart for the next call.
    const bool startHere = atStart;
    bool startNext = false;
    bool namedNext = false;
    Kw kw = Kw::None;
    // A word after '.' or '@', or before '.', is part of a name (db.end, @if) and never a keyword.
    if (t.kind == Token::Word && !named && !isPunct(next, u'.'))
        kw = wordOf(t);
    if (skipWord) {
        skipWord = false;
        kw = Kw::None;
    }
    const int tail = beginTail;
    beginTail = 0;

    switch (t.kind) {
    case Token::Punct:
        switch (text[t.begin].unicode()) {
        case u'(':
            ++parens;
            break;
        case u')':
            if (parens > 0)
                --parens;
            // Where a routine's header may end: CREATE PROCEDURE p() IF ...
            startNext = parens == 0 && blocks.isEmpty();
            break;
        case u';':
            parens = 0;
            startNext = true;
            break;
        case u':':
            // After a label (after ":=" comes a value, and '=' is no block word).
            startNext = parens == 0;
            break;
        case u'.':
        case u'@':
            namedNext = true;
            break;
        default:
            break;
        }
        break;
    case Token::Quote:
        // COMMENT 'text' or a quoted name before a routine's body.
        startNext = parens == 0 && blocks.isEmpty();
        break;
    case Token::Word:
        if (parens > 0)
            break;
        // Inside a body, NOT keeps the statement start open only when it comes right after BEGIN
        // and ATOMIC follows; otherwise NOT is an ordinary word.
        if (kw == Kw::Not && tail == 1 && wordOf(next) == Kw::Atomic) {
            beginTail = 2;
            startNext = true;
        } else if (kw == Kw::Atomic && tail == 2) {
            startNext = true;
        } else {
            startNext = word(kw, startHere, next);
        }
        break;
    default:
        break;
    }

    previousKind = t.kind;
    previousKw = kw;
    previousPunct = t.kind == Token::Punct ? text[t.begin].unicode() : u'\0';
    atStart = startNext;
    named = namedNext;
}

// Handles a word outside parentheses; returns whether a statement can start after it.
bool BlockTracker::word(Kw kw, bool startHere, const Token& next)
{
    switch (kw) {
    case Kw::Begin:
        blocks.append(Statements);
        beginTail = 1;
        return true;
    case Kw::End:
        end(startHere, next);
        return false;
    // At a statement start IF always opens a block; elsewhere IF( is the function, and IF EXISTS
    // or IF NOT EXISTS is a clause.
    case Kw::If: {
        const Kw after = wordOf(next);
        if (startHere || !(isPunct(next, u'(') || after == Kw::Exists || after == Kw::Not))
            blocks.append(Statements);
        return false;
    }
    case Kw::Repeat:
        // Away from a statement start, REPEAT( is the string function. As a loop, REPEAT lets its
        // body start right after it.
        if (startHere || !isPunct(next, u'(')) {
            blocks.append(Statements);
            return true;
        }
        return false;
    // WHILE's condition comes first; the DO that follows is what lets a statement start.
    case Kw::While:
        blocks.append(Statements);
        return false;
    case Kw::Loop:
        blocks.append(Statements);
        return true;
    case Kw::For:
        // FOR opens a loop only at a statement start, and not as FOR EACH ROW, FOR UPDATE, FOR
        // SHARE or FOR SYSTEM_TIME.
        if (startHere && next.kind == Token::Word) {
            const Kw after = wordOf(next);
            if (after != Kw::Each && after != Kw::Update && after != Kw::Share &&
                after != Kw::SystemTime)
                blocks.append(Statements);
        }
        return false;
    case Kw::Case:
        // At a statement start CASE is the statement, whose branches hold statements; elsewhere it
        // is an expression that ends at END.
        blocks.append(startHere ? Statements : CaseExpression);
        return false;
    case Kw::Then:
    case Kw::Else:
        // THEN and ELSE start a statement only in an IF block or a CASE statement, never in a CASE
        // expression.
        return !blocks.isEmpty() && blocks.back() == Statements;
    case Kw::Do:
        return true;
    case Kw::Row:
    case Kw::Deterministic:
    case Kw::Sql:
    case Kw::Data:
    case Kw::Definer:
    case Kw::Invoker:
        // The end of a routine's header: FOR EACH ROW, READS SQL DATA, SQL SECURITY INVOKER.
        return blocks.isEmpty();
    default:
        return false;
    }
}

// Pops the innermost block when this END closes it; with no block open, END is simply a word.
void BlockTracker::end(bool startHere, const Token& next)
{
    if (blocks.isEmpty())
        return;
    const Kw after = wordOf(next);
    // In END IF, END CASE, END LOOP and the like, the closer word is marked for skipping, so it
    // opens nothing.
    const bool closerWord = after == Kw::If || after == Kw::Case || after == Kw::Loop ||
                            after == Kw::While || after == Kw::Repeat || after == Kw::For;
    // For example, in CASE WHEN a THEN b END the previous token is the word b, which is no listed
    // keyword, so END closes the expression.
    if (blocks.back() == CaseExpression) {
        // Where a value is expected, `end` is a column: THEN end, a + end.
        const bool valueExpected =
            (previousKind == Token::Word && (previousKw == Kw::Then || previousKw == Kw::Else ||
                                             previousKw == Kw::When || previousKw == Kw::Case)) ||
            (previousKind == Token::Punct && previousPunct != u')');
        if (valueExpected)
            return;
    } else if (!startHere && !closerWord) {
        // The last statement of a block ends with ';' (UNTIL's condition is followed by
        // END REPEAT): elsewhere END is a name.
        return;
    }
    blocks.removeLast();
    skipWord = closerWord;
}

// What the block counting reads: the edges of an executable comment are not, its text is.
bool isCode(const Token& t)
{
    return t.kind != Token::Comment && t.kind != Token::ExecOpen && t.kind != Token::ExecClose;
}

// delimiter points into the script text; lineEnd is the line break that ends the DELIMITER line,
// or the end of the text.
struct DelimiterCommand
{
    QStringView delimiter;
    qsizetype lineEnd;
};

// The DELIMITER line starting with the word t, if it is one.
std::optional<DelimiterCommand> delimiterCommand(QStringView text, const Token& t)
{
    // DELIMITER counts only as the first word on its line, blanks before it allowed, followed on
    // the same line by a blank and a non-blank argument. For example, "  delimiter $$ x" gives
    // "$$", and the rest of the line is skipped.
    if (text.sliced(t.begin, t.end - t.begin)
            .compare(QLatin1StringView("delimiter"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    qsizetype k = t.begin;
    while (k > 0 && isSqlBlank(text[k - 1].unicode()) && !isSqlLineBreak(text[k - 1].unicode()))
        --k;
    if (k > 0 && !isSqlLineBreak(text[k - 1].unicode()))
        return std::nullopt;
    const qsizetype n = text.size();
    qsizetype p = t.end;
    if (p >= n || !isSqlBlank(text[p].unicode()) || isSqlLineBreak(text[p].unicode()))
        return std::nullopt;
    while (p < n && isSqlBlank(text[p].unicode()) && !isSqlLineBreak(text[p].unicode()))
        ++p;
    const qsizetype argument = p;
    while (p < n && !isSqlBlank(text[p].unicode()))
        ++p;
    if (p == argument)
        return std::nullopt;
    qsizetype lineEnd = p;
    while (lineEnd < n && !isSqlLineBreak(text[lineEnd].unicode()))
        ++lineEnd;
    return DelimiterCommand{text.sliced(argument, p - argument), lineEnd};
}

} // namespace

// The pieces cover the whole text in order, with no overlaps: Statement, Delimiter, and Skipped
// for everything else. Empty text gives no pieces.
QList<SqlPiece> splitSql(QStringView text)
{
    QList<SqlPiece> pieces;
    LineCounter lines(text);
    auto add = [&](SqlPiece::Kind kind, qsizetype begin, qsizetype end) {
        if (begin >= end)
            return;
        // Adjacent Skipped ranges merge into one piece, which keeps the line of the first range.
        if (kind == SqlPiece::Skipped && !pieces.isEmpty() &&
            pieces.back().kind == SqlPiece::Skipped) {
            pieces.back().end = end;
            return;
        }
        // lineAt is called only here, with begin rising from piece to piece, as LineCounter needs.
        pieces.append(SqlPiece{kind, begin, end, lines.lineAt(begin)});
    };

    Lexer lexer(text);
    bool countBlocks = true; // only under ';', as the mysql client knows no blocks
    qsizetype done = 0;
    for (;;) {
        // Blanks, comments, empty statements and DELIMITER lines before a statement.
        Token t = lexer.next();
        if (t.kind == Token::End)
            break;
        // Terminated comments and bare delimiters are not statements. An unterminated comment
        // starts a statement, so its text is still kept.
        if ((t.kind == Token::Comment && !t.unterminated) || t.kind == Token::Delimiter)
            continue;
        if (t.kind == Token::Word) {
            if (const auto command = delimiterCommand(text, t)) {
                lexer.setDelimiter(command->delimiter);
                lexer.seek(command->lineEnd);
                // Block counting stays on only while the delimiter is ';'; with any other
                // delimiter the client ends a statement at the delimiter, whatever blocks are
                // open.
                countBlocks = command->delimiter == QStringView(u";");
                continue;
            }
        }
        add(SqlPiece::Skipped, done, t.begin);

        const qsizetype begin = t.begin;
        qsizetype end = t.end;
        // A fresh tracker for each statement, so its header reading starts at the statement's
        // first token.
        BlockTracker blocks(text);
        if (countBlocks && isCode(t))
            blocks.feed(t);
        for (;;) {
            t = lexer.next();
            if (t.kind == Token::End)
                break;
            // Under ';' the delimiter is fed as a ';' punctuation token and ends the statement
            // only when no block is open. Example: in "BEGIN NOT ATOMIC select 1; END;" the first
            // ';' stays inside the statement.
            if (t.kind == Token::Delimiter) {
                if (!countBlocks)
                    break;
                Token semicolon = t;
                semicolon.kind = Token::Punct;
                blocks.feed(semicolon);
                if (!blocks.open())
                    break;
            } else if (countBlocks && isCode(t)) {
                blocks.feed(t);
            }
            // A delimiter inside a block becomes part of the statement text.
            end = t.end;
        }
        // An unterminated quote or comment, or a line comment, may end in blanks.
        while (isSqlBlank(text[end - 1].unicode()))
            --end;
        add(SqlPiece::Statement, begin, end);
        done = end;
        if (t.kind == Token::End)
            break;
        // The blanks trimmed off the statement's end, and the delimiter, become pieces of their
        // own; done then moves past the delimiter.
        add(SqlPiece::Skipped, end, t.begin);
        add(SqlPiece::Delimiter, t.begin, t.end);
        done = t.end;
    }
    add(SqlPiece::Skipped, done, text.size());
    return pieces;
}

QList<SqlPiece> sqlStatements(QStringView text)
{
    QList<SqlPiece> statements = splitSql(text);
    // Only the statements are kept, still ordered by begin.
    statements.removeIf([](const SqlPiece& piece) { return piece.kind != SqlPiece::Statement; });
    return statements;
}

// Gives the index of the last statement beginning at or before position, so a position in the gap
// after a statement belongs to that statement. A position before the first statement gives 0, and
// only an empty list gives -1. The list must be sorted by begin, as splitSql returns it. Example:
// with begins 0 and 10, position 9 gives 0 and position 10 gives 1.
int statementAt(const QList<SqlPiece>& statements, qsizetype position)
{
    if (statements.isEmpty())
        return -1;
    const auto after = std::upper_bound(
        statements.begin(), statements.end(), position,
        [](qsizetype p, const SqlPiece& statement) { return p < statement.begin; });
    return after == statements.begin() ? 0 : int(after - statements.begin() - 1);
}

// True when the first word after comments and an executable comment's opening is CALL or EXECUTE,
// for a compound statement starting with BEGIN NOT ATOMIC, IF, CASE, LOOP, WHILE or REPEAT, or for
// a text that splits into more than one statement.
bool mayGiveSeveralResults(QStringView statement)
{
    Lexer lexer(statement);
    Token t = lexer.next();
    while ((t.kind == Token::Comment && !t.unterminated) || t.kind == Token::ExecOpen)
        t = lexer.next();
    if (t.kind == Token::Word) {
        const Kw first = keyword(statement.sliced(t.begin, t.end - t.begin));
        if (first == Kw::Call || first == Kw::Execute)
            return true;
    }
    BlockTracker blocks(statement);
    // The tracker is fed only until its header is decided, by which point compound() is known;
    // comments and executable-comment markers are not fed.
    for (; t.kind != Token::End && blocks.undecided(); t = lexer.next())
        if (isCode(t))
            blocks.feed(t);
    return blocks.compound() || sqlStatements(statement).size() > 1;
}

} // namespace quarvel::core
