#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <regex>
#include <vector>

namespace quarvel::editor {

// A regular expression as the editor's search takes it (C++11 ECMAScript on wide characters,
// as Scintilla's own), applied one line at a time, so that "^" and "$" are the line's ends.
// Unlike a search that starts where the last match ended, it sees what comes before each place
// ("\b" inside a word is no boundary) and finds an empty match once in each place.
class LineRegex
{
public:
    // Throws std::regex_error when `pattern` is none.
    LineRegex(const QString& pattern, bool matchCase);

    struct Replacement
    {
        long start; // bytes into the line
        long end;
        QByteArray text;
    };
    // Every match in `line` (the UTF-8 bytes of one line, without its line end), left to right,
    // with `replacement` expanded as Scintilla does: \0 to \9 stand for what the groups matched,
    // \a \b \f \n \r \t \v and \\ for those characters.
    std::vector<Replacement> replace(QByteArrayView line, QByteArrayView replacement) const;

private:
    std::wregex m_regex;
};

} // namespace quarvel::editor
