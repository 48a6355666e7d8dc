#include "core/SqlText.h"

#include "core/SqlLexer.h"
#include "core/StatementSplitter.h"

#include <QLatin1StringView>
#include <QRegularExpression>

namespace quarvel::core {

namespace {

bool isControl(QChar c)
{
    return c.unicode() <= u' ';
}

qsizetype leadingControls(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isControl(text[begin]))
        ++begin;
    return begin;
}

} // namespace

QString trimControl(const QString& text)
{
    const qsizetype begin = leadingControls(text);
    qsizetype end = text.size();
    while (end > begin && isControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

int firstRunLine(QStringView raw, int firstLine)
{
    return firstLine + int(raw.first(leadingControls(raw)).count(u'\n'));
}

int errorLineOf(const QString& message)
{
    // The server's own comes last: the text it quotes may hold the words too.
    static const QRegularExpression atLine(QStringLiteral("\\bat line (\\d+)"));
    int line = 0;
    for (const QRegularExpressionMatch& found : atLine.globalMatch(message))
        line = found.captured(1).toInt();
    return line;
}

bool mayChangeSchema(const QString& text)
{
    static const QRegularExpression changes(QStringLiteral("\\b(create|alter|drop|rename)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return text.contains(changes);
}

const QStringList& forbiddenFragments()
{
    static const QStringList fragments{
        QStringLiteral("delete "),   QStringLiteral("update "), QStringLiteral("insert "),
        QStringLiteral("truncate "), QStringLiteral("drop "),   QStringLiteral("create "),
    };
    return fragments;
}

namespace {

struct Findings
{
    bool switches = false;
    bool dynamic = false;
};

bool isWord(QStringView token, QLatin1StringView word)
{
    return token.size() == word.size() && token.compare(word, Qt::CaseInsensitive) == 0;
}

bool namesAccessMode(QStringView name)
{
    if (name.size() < 12)
        return false;
    return name.contains(QLatin1StringView("tx_read_only"), Qt::CaseInsensitive) ||
           name.contains(QLatin1StringView("transaction_read_only"), Qt::CaseInsensitive);
}

const QLatin1StringView kExecuteProcedure("execute_prepared_stmt");

bool isDynamicWord(QStringView word)
{
    return isWord(word, QLatin1StringView("prepare")) ||
           isWord(word, QLatin1StringView("execute")) || isWord(word, kExecuteProcedure);
}

// Reads the tokens as the server does. Comments and the markers of executable comments only
// separate words: READ/**/WRITE is READ WRITE.
void readAsServer(QStringView text, Findings& found)
{
    SqlLexer lexer(text, SqlLexer::Reader::Server);
    bool afterRead = false;
    for (SqlToken t = lexer.next(); t.kind != SqlToken::End; t = lexer.next()) {
        const QStringView token = text.sliced(t.begin, t.end - t.begin);
        switch (t.kind) {
        case SqlToken::Word:
            found.switches |=
                (afterRead && isWord(token, QLatin1StringView("write"))) || namesAccessMode(token);
            found.dynamic |= isDynamicWord(token);
            afterRead = isWord(token, QLatin1StringView("read"));
            break;
        case SqlToken::Quote:
            // '...' is a string; `...` is a name, and so is "..." under ANSI_QUOTES.
            if (token.front() != u'\'') {
                const QStringView name = token.sliced(1, token.size() - (t.unterminated ? 1 : 2));
                found.switches |= namesAccessMode(name);
                found.dynamic |= isWord(name, kExecuteProcedure);
            }
            afterRead = false;
            break;
        case SqlToken::Punct:
            afterRead = false;
            break;
        default:
            break;
        }
    }
}

// "!" and a version number of five digits or more.
bool hasVersion(QStringView rest)
{
    if (rest.size() < 6 || rest[0] != u'!')
        return false;
    for (qsizetype k = 1; k <= 5; ++k)
        if (rest[k] < u'0' || rest[k] > u'9')
            return false;
    return true;
}

// Texts whose reading turns on the session or the server: the guard can't tell where a quoted
// text ends, or whether a comment's text runs.
bool readingIsUncertain(QStringView text)
{
    for (qsizetype k = 0; k + 1 < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        const char16_t after = text[k + 1].unicode();
        // A backslash escapes a quote unless NO_BACKSLASH_ESCAPES or ANSI_QUOTES say otherwise,
        // the query rewriting doubles it, or a Chinese client character set takes it for the
        // second byte of the character before it.
        if (c == u'\\' && (after == u'\'' || after == u'"'))
            return true;
        // The same character sets take a backquote after a character of theirs.
        if (c >= 0x80 && after == u'`')
            return true;
        if (c == u'/' && after == u'*' && k + 2 < text.size()) {
            const QStringView rest = text.sliced(k + 2);
            // A versioned comment runs only on servers at least that new; MySQL reads "/*M!"
            // as a comment, and "/*+" as optimizer hints, whose SET_VAR sets variables.
            if (rest.startsWith(u'+') || rest.startsWith(u"M!") || hasVersion(rest))
                return true;
        }
    }
    return false;
}

// The words alone, wherever they stand: in strings, in comments, glued to digits.
void readWordsAlone(QStringView text, Findings& found)
{
    auto isLetter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    };
    bool read = false;
    bool write = false;
    for (qsizetype k = 0; k < text.size();) {
        if (!isLetter(text[k].unicode())) {
            ++k;
            continue;
        }
        const qsizetype begin = k;
        while (k < text.size() && isLetter(text[k].unicode()))
            ++k;
        const QStringView word = text.sliced(begin, k - begin);
        read |= isWord(word, QLatin1StringView("read"));
        write |= isWord(word, QLatin1StringView("write"));
        found.dynamic |= isDynamicWord(word);
    }
    found.switches |= (read && write) || namesAccessMode(text);
}

Findings guardFindings(QStringView text)
{
    Findings found;
    readAsServer(text, found);
    // The splitter may cut where the server would not (a line comment ended by CR alone, a
    // DELIMITER line), and each statement is then read afresh.
    const QList<SqlPiece> statements = sqlStatements(text);
    const bool wholeText =
        statements.size() == 1 && statements[0].begin == 0 && statements[0].end == text.size();
    if (!wholeText)
        for (const SqlPiece& statement : statements)
            readAsServer(text.sliced(statement.begin, statement.end - statement.begin), found);
    if (readingIsUncertain(text))
        readWordsAlone(text, found);
    return found;
}

} // namespace

QString normalizedSql(const QString& text)
{
    SqlLexer lexer(text, SqlLexer::Reader::Server);
    QString normalized;
    qsizetype lastEnd = 0;
    for (SqlToken t = lexer.next(); t.kind != SqlToken::End; t = lexer.next()) {
        if (t.kind == SqlToken::Comment || t.kind == SqlToken::ExecOpen ||
            t.kind == SqlToken::ExecClose)
            continue;
        if (!normalized.isEmpty() && t.begin > lastEnd)
            normalized += u' ';
        normalized += QStringView(text).sliced(t.begin, t.end - t.begin);
        lastEnd = t.end;
    }
    return normalized;
}

bool switchesToWriting(const QString& text)
{
    return guardFindings(text).switches;
}

bool runsDynamicSql(const QString& text)
{
    return guardFindings(text).dynamic;
}

bool isRefusedInReadOnly(const QString& text)
{
    for (const QString& fragment : forbiddenFragments())
        if (text.contains(fragment, Qt::CaseSensitive))
            return true;
    const Findings found = guardFindings(text);
    return found.switches || found.dynamic;
}

bool isQueryText(const QString& text)
{
    return text.left(6).toLower() == QLatin1String("select");
}

QString rewriteBackslashes(const QString& text)
{
    for (const char* fragment : {"insert ", "update ", "delete "})
        if (text.contains(QLatin1String(fragment), Qt::CaseSensitive))
            return text;
    QString doubled = text;
    doubled.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    doubled.replace(QLatin1String("\\'"), QLatin1String("\\\\\\'"));
    return doubled;
}

} // namespace quarvel::core
