#include "core/SqlLexer.h"

namespace quarvel::core {

// A # always starts a comment; -- does only at the very end or before a blank, or under server
// rules before 0x7f.
bool SqlLexer::lineCommentAt(qsizetype k) const
{
    if (s[k] == u'#')
        return true;
    if (s[k] != u'-' || at(k + 1) != u'-')
        return false;
    if (k + 2 >= n)
        return true;
    const char16_t after = s[k + 2];
    return isSqlBlank(after) || (server && after == 0x7f);
}

// Backslash escapes the next character except in backquotes, and a doubled quote stays inside, so
// 'it''s' is one token; false means the text ended first.
bool SqlLexer::skipQuote(char16_t quote)
{
    ++i;
    while (i < n) {
        const char16_t c = s[i];
        if (c == u'\\' && quote != u'`') {
            i += 2;
            continue;
        }
        ++i;
        if (c == quote) {
            if (i < n && s[i] == quote) {
                ++i;
                continue;
            }
            return true;
        }
    }
    i = n;
    return false;
}

bool SqlLexer::skipBlockComment()
{
    for (i += 2; i + 1 < n; ++i)
        if (s[i] == u'*' && s[i + 1] == u'/') {
            i += 2;
            return true;
        }
    i = n;
    return false;
}

void SqlLexer::skipVersion()
{
    if (!server) {
        while (i < n && s[i] >= u'0' && s[i] <= u'9')
            ++i;
        return;
    }
    // The server takes five digits as a version, and a sixth when there is one; fewer are code.
    auto digitAt = [this](qsizetype k) { return at(k) >= u'0' && at(k) <= u'9'; };
    for (qsizetype k = 0; k < 5; ++k)
        if (!digitAt(i + k))
            return;
    i += digitAt(i + 5) ? 6 : 5;
}

SqlToken SqlLexer::next()
{
    while (i < n && isSqlBlank(s[i]))
        ++i;
    SqlToken t;
    t.begin = i;
    if (i >= n) {
        t.end = n;
        return t;
    }
    const char16_t c = s[i];
    // Delimiters inside an executable comment are not recognized.
    if (!inExec && delimiterAt(i)) {
        t.kind = SqlToken::Delimiter;
        i += delimiter.size();
    } else if (c == u'\'' || c == u'"' || c == u'`') {
        t.kind = SqlToken::Quote;
        t.unterminated = !skipQuote(c);
    } else if (lineCommentAt(i)) {
        t.kind = SqlToken::Comment;
        // Under server rules only a newline ends the comment; otherwise any line break does.
        while (i < n && !(server ? s[i] == u'\n' : isSqlLineBreak(s[i])))
            ++i;
    } else if (c == u'/' && at(i + 1) == u'*') {
        // Inside an executable comment only server rules open another; otherwise it is an ordinary
        // comment.
        if ((!inExec || server) &&
            (at(i + 2) == u'!' || (at(i + 2) == u'M' && at(i + 3) == u'!'))) {
            t.kind = SqlToken::ExecOpen;
            i += at(i + 2) == u'!' ? 3 : 4;
            skipVersion();
            inExec = true;
        } else {
            t.kind = SqlToken::Comment;
            t.unterminated = !skipBlockComment();
        }
    } else if (inExec && c == u'*' && at(i + 1) == u'/') {
        t.kind = SqlToken::ExecClose;
        i += 2;
        inExec = false;
    } else if (isSqlWordChar(c)) {
        t.kind = SqlToken::Word;
        // A delimiter such as $$ ends a word: END$$.
        for (++i; i < n && isSqlWordChar(s[i]) && !(wordyDelimiter && !inExec && delimiterAt(i));)
            ++i;
    } else {
        t.kind = SqlToken::Punct;
        ++i;
    }
    t.end = i;
    return t;
}

} // namespace quarvel::core
