/*
 * Matches a std::wregex against one line of UTF-8 text and reports each match as a byte range
 * within the line, together with its expanded replacement text. wideLine decodes the bytes into
 * wide characters with decodeUtf8 and records the byte offset of each one, so the regex iterators
 * map back to byte positions in the line. The replacement template is expanded once per match,
 * with \0 to \9 group references and C-style escapes.
 */
#include "editor/LineRegex.h"

namespace quarvel::editor {

namespace {

// The line in wide characters, as Scintilla hands it to the expression, with the byte each one
// starts at (and, last, the line's length).
struct WideLine
{
    std::wstring text;
    // Holds one entry per wchar_t plus a final one for the line's length, so an iterator at
    // text.end() also maps to a byte.
    std::vector<long> bytes;
};

// One UTF-8 character at `s` (of `left` bytes); a byte that starts none stands for itself.
int decodeUtf8(const unsigned char* s, long left, char32_t* ch)
{
    const unsigned char lead = s[0];
    // Continuation bytes, 0xC0, 0xC1 and lead bytes from 0xF5 up give 0 and are taken as single
    // bytes.
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
    *ch = lead;
    // An invalid or truncated sequence yields its lead byte as the character: a lone 0xFF becomes
    // U+00FF and consumes one byte.
    if (length <= 1 || length > left)
        return 1;
    // The mask keeps the lead byte's payload bits: for "é", C3 A9, 0xC3 & 0x1F = 3, and (3 << 6) |
    // 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        // A byte that is not a continuation rejects the whole sequence; the following bytes are
        // decoded on their own.
        if ((s[i] & 0xC0) != 0x80)
            return 1;
        value = (value << 6) | (s[i] & 0x3F);
    }
    *ch = value;
    return length;
}

WideLine wideLine(QByteArrayView utf8)
{
    WideLine line;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const long size = long(utf8.size());
    line.text.reserve(size_t(size));
    line.bytes.reserve(size_t(size) + 1);
    for (long i = 0; i < size;) {
        char32_t ch = 0;
        const int length = decodeUtf8(s + i, size - i, &ch);
        // U+1F600 gives 0xF600 after the subtraction, so the halves are 0xD83D and 0xDE00, and
        // both halves map to byte i.
        if (sizeof(wchar_t) == 2 && ch > 0xFFFF) {
            // Windows: a surrogate pair; a place between its halves is before the character.
            line.text += wchar_t(0xD800 + ((ch - 0x10000) >> 10));
            line.bytes.push_back(i);
            line.text += wchar_t(0xDC00 + ((ch - 0x10000) & 0x3FF));
        } else {
            line.text += wchar_t(ch);
        }
        line.bytes.push_back(i);
        i += length;
    }
    line.bytes.push_back(size);
    return line;
}

} // namespace

LineRegex::LineRegex(const QString& pattern, bool matchCase)
    : m_regex(pattern.toStdWString(),
              matchCase ? std::regex_constants::ECMAScript
                        : std::regex_constants::ECMAScript | std::regex_constants::icase)
{
}

std::vector<LineRegex::Replacement> LineRegex::replace(QByteArrayView line,
                                                       QByteArrayView replacement) const
{
    const WideLine wide = wideLine(line);
    std::vector<Replacement> found;
    const auto bytes = [&wide](std::wstring::const_iterator at) {
        return wide.bytes[size_t(at - wide.text.begin())];
    };
    for (auto it = std::wsregex_iterator(wide.text.begin(), wide.text.end(), m_regex);
         it != std::wsregex_iterator(); ++it) {
        const std::wsmatch& match = *it;
        Replacement r{bytes(match[0].first), bytes(match[0].second), {}};
        for (qsizetype i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            // A trailing lone backslash is copied as it is.
            if (c != '\\' || i + 1 == replacement.size()) {
                r.text += c;
                continue;
            }
            const char next = replacement[++i];
            // Only one digit is read, so "\12" is group 1 followed by "2"; \0 is the whole match,
            // and a group that is absent or did not match adds nothing.
            if (next >= '0' && next <= '9') {
                const size_t group = size_t(next - '0');
                if (group < match.size() && match[group].matched) {
                    const long from = bytes(match[group].first);
                    // The group is copied from the original bytes rather than from the wide text,
                    // so its bytes come back unchanged, including undecodable ones.
                    r.text += line.sliced(from, bytes(match[group].second) - from);
                }
                continue;
            }
            switch (next) {
            case 'a':
                r.text += '\a';
                break;
            case 'b':
                r.text += '\b';
                break;
            case 'f':
                r.text += '\f';
                break;
            case 'n':
                r.text += '\n';
                break;
            case 'r':
                r.text += '\r';
                break;
            case 't':
                r.text += '\t';
                break;
            case 'v':
                r.text += '\v';
                break;
            case '\\':
                r.text += '\\';
                break;
            default:
                // An unknown escape keeps both characters, so "\x" stays "\x".
                r.text += '\\';
                r.text += next;
                break;
            }
        }
        found.push_back(std::move(r));
    }
    return found;
}

} // namespace quarvel::editor
