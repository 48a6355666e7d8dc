#pragma once

#include <QStringView>

// Tokens of MySQL and MariaDB text, read either as the mysql client cuts a script into
// statements or as the server itself reads a statement. The two differ in small ways that
// matter to anyone deciding what the server will run:
// - A line comment ("-- " and '#') ends at LF or CR for the client, at LF only for the server,
//   and for the server "--" followed by DEL starts one too.
// - The client skips any digits after "/*!" or "/*M!"; the server skips a version number only
//   when it has five or six digits, and otherwise reads the digits as code.
// - Inside an executable comment the client reads "/*!" as an ordinary comment; the server
//   reads its text as code as well (the first "*/" then ends both).
// - Only the client knows delimiters: for the server ';' is punctuation.
namespace quarvel::core {

// Blanks, line breaks and other control characters: whatever separates tokens.
inline bool isSqlBlank(char16_t c)
{
    return c <= u' ';
}

inline bool isSqlLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// What MySQL allows in an unquoted name; everything from U+0080 on counts, so that a Chinese
// name (or half of a surrogate pair) never splits a word.
inline bool isSqlWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c >= 0x80;
}

struct SqlToken
{
    enum Kind
    {
        End,
        Word,
        Quote, // '...', "..." or `...`, quotes included
        Punct,
        Comment,
        ExecOpen,  // "/*!" or "/*M!" and its version number
        ExecClose, // the "*/" of an executable comment
        Delimiter  // the client's only
    };
    Kind kind = End;
    qsizetype begin = 0;
    qsizetype end = 0;
    bool unterminated = false;
};

// Reads tokens; blanks are not tokens. Inside an executable comment its text is read as code,
// and no delimiter is seen.
class SqlLexer
{
public:
    enum class Reader
    {
        Client,
        Server
    };

    explicit SqlLexer(QStringView text, Reader reader = Reader::Client)
        : s(text.utf16())
        , n(text.size())
        , server(reader == Reader::Server)
    {
    }

    void setDelimiter(QStringView d)
    {
        delimiter = d;
        wordyDelimiter = isSqlWordChar(d.front().unicode());
    }
    void seek(qsizetype position) { i = position; }
    SqlToken next();

private:
    char16_t at(qsizetype k) const { return k < n ? s[k] : u'\0'; }
    bool delimiterAt(qsizetype k) const
    {
        return !server && s[k] == delimiter.front().unicode() && n - k >= delimiter.size() &&
               QStringView(s + k, delimiter.size()) == delimiter;
    }
    bool lineCommentAt(qsizetype k) const;
    bool skipQuote(char16_t quote);
    bool skipBlockComment();
    void skipVersion();

    const char16_t* s;
    qsizetype n;
    qsizetype i = 0;
    bool server;
    QStringView delimiter = u";";
    bool wordyDelimiter = false;
    bool inExec = false;
};

} // namespace quarvel::core
