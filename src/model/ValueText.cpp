/*
 * Lays out JSON text, splits long text into pages, draws hex-dump lines and recognizes picture
 * formats by their first bytes; no function keeps state between calls. prettyJson makes a single
 * pass over the text. It tracks what token may come next and keeps a stack of the containers still
 * open. It copies strings, numbers and literals byte for byte, and the helpers stringEnd,
 * numberEnd and scalarEnd only find where such a token ends, or return -1 on anything malformed.
 * pageStarts, the hex-dump pair and the picture checks stand apart from it and from one another.
 */
#include "model/ValueText.h"

#include <vector>

namespace quarvel::model {

namespace {

bool isSpace(char c)
{
    // Only the four whitespace characters JSON allows between tokens; a form feed or a
    // non-breaking space makes the text fail as JSON.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The end of the string that starts at `at` (a quote), past its closing quote; -1 when it is
// not a valid JSON string.
qsizetype stringEnd(QByteArrayView text, qsizetype at)
{
    // Starts just past the opening quote; each escape is checked and skipped, never decoded.
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"')
            return i + 1;
        // A raw control character must be escaped inside a JSON string, so finding one makes the
        // whole text invalid.
        if (c < 0x20)
            return -1;
        if (c != '\\')
            continue;
        // A backslash as the very last byte has no escape character after it.
        if (++i >= text.size())
            return -1;
        switch (text[i]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            break;
        case 'u':
            // The four characters after 'u' must all exist and be hex digits; they are only
            // checked, and whatever they encode is left as written.
            if (i + 4 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]) ||
                !isHex(text[i + 3]) || !isHex(text[i + 4]))
                return -1;
            // Together with the loop's ++i, this steps past the four digits.
            i += 4;
            break;
        default:
            return -1;
        }
    }
    // The text ended before a closing quote.
    return -1;
}

// The end of the number that starts at `at`, or -1.
qsizetype numberEnd(QByteArrayView text, qsizetype at)
{
    qsizetype i = at;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i > from;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    // JSON allows a single leading 0 only: for "012", the number ends after the 0, and prettyJson
    // then fails on the '1', which is not a comma or a close.
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (!digits())
        return -1;
    // A fraction needs at least one digit, so "1." is rejected; "-0.5e+3" runs through every
    // branch and ends 7 bytes on.
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits())
            return -1;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return -1;
    }
    return i;
}

// The end of a string, number or literal at `at`, or -1.
qsizetype scalarEnd(QByteArrayView text, qsizetype at)
{
    // The caller has already checked that `at` is inside the text.
    const char c = text[at];
    if (c == '"')
        return stringEnd(text, at);
    if (c == '-' || isDigit(c))
        return numberEnd(text, at);
    // The literals are matched as prefixes only: for "trueish", the token ends after "true", and
    // the leftover 'i' then fails in prettyJson as neither a comma nor a close.
    for (const QByteArrayView word :
         {QByteArrayView("true"), QByteArrayView("false"), QByteArrayView("null")}) {
        if (text.sliced(at).startsWith(word))
            return at + word.size();
    }
    return -1;
}

} // namespace

std::optional<QByteArray> prettyJson(QByteArrayView text)
{
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && isSpace(text[i]))
            ++i;
    };
    skipSpace();
    // A bare scalar at the top level is not laid out.
    if (i >= text.size() || (text[i] != '{' && text[i] != '['))
        return std::nullopt;

    QByteArray out;
    // A guess at the room the added line breaks and indents take; the buffer still grows if that
    // is too little.
    out.reserve(text.size() + text.size() / 4);
    std::vector<char> open; // the containers we are in: '{' or '['
    const auto newLine = [&] {
        out.append('\n');
        // The indent depends on the current stack depth, so callers push or pop before calling
        // this. Tracing {"a":[1,2]} gives {, a line break, two spaces and "a": [, then 1, and 2,
        // each on its own line indented by four spaces, then ] indented by two, then } at the
        // margin.
        out.append(qsizetype(open.size()) * 2, ' ');
    };
    enum class Expect
    {
        Value,        // after a colon, a comma in an array, or at the start
        ValueOrClose, // just after '['
        Key,          // after a comma in an object
        KeyOrClose,   // just after '{'
        Colon,
        CommaOrClose,
    };
    Expect expect = Expect::Value;
    while (true) {
        skipSpace();
        if (i >= text.size())
            return std::nullopt; // a container left open
        const char c = text[i];
        // A bracket counts as a close only when it matches the innermost open container: in "[1}",
        // the '}' falls through to CommaOrClose and fails.
        const bool closes = (c == ']' && !open.empty() && open.back() == '[') ||
                            (c == '}' && !open.empty() && open.back() == '{');
        // A close is accepted only right after the opening bracket or after a value, so "[1,]"
        // fails: after the comma a value is expected, and scalarEnd rejects ']'.
        if (closes && (expect == Expect::ValueOrClose || expect == Expect::KeyOrClose ||
                       expect == Expect::CommaOrClose)) {
            // An empty container stays on one line as "{}" or "[]". Popping before newLine puts
            // the closing bracket at its parent's indent.
            const bool empty = expect != Expect::CommaOrClose;
            open.pop_back();
            if (!empty)
                newLine();
            out.append(c);
            ++i;
            // Closing the outermost container ends the loop; only whitespace may follow it.
            if (open.empty())
                break;
            expect = Expect::CommaOrClose;
            continue;
        }
        switch (expect) {
        case Expect::Colon:
            if (c != ':')
                return std::nullopt;
            out.append(": ");
            ++i;
            expect = Expect::Value;
            continue;
        case Expect::CommaOrClose:
            if (c != ',')
                return std::nullopt;
            out.append(',');
            ++i;
            newLine();
            // After a comma, an object expects a key and an array expects a value.
            expect = open.back() == '{' ? Expect::Key : Expect::Value;
            continue;
        case Expect::Key:
        case Expect::KeyOrClose: {
            // The line break before a container's first member is written here, not when it opens,
            // so that an empty container gets none.
            if (expect == Expect::KeyOrClose)
                newLine();
            if (c != '"')
                return std::nullopt;
            const qsizetype end = stringEnd(text, i);
            if (end < 0)
                return std::nullopt;
            // The key is copied with its quotes and escapes exactly as written.
            out.append(text.sliced(i, end - i));
            i = end;
            expect = Expect::Colon;
            continue;
        }
        case Expect::Value:
        case Expect::ValueOrClose:
            if (expect == Expect::ValueOrClose)
                newLine();
            if (c == '{' || c == '[') {
                open.push_back(c);
                out.append(c);
                ++i;
                expect = c == '{' ? Expect::KeyOrClose : Expect::ValueOrClose;
                continue;
            }
            if (open.empty())
                return std::nullopt;
            const qsizetype end = scalarEnd(text, i);
            if (end < 0)
                return std::nullopt;
            out.append(text.sliced(i, end - i));
            i = end;
            expect = Expect::CommaOrClose;
            continue;
        }
    }
    skipSpace();
    // Anything after the top-level value, such as "{} x", makes the whole text invalid.
    if (i != text.size())
        return std::nullopt;
    return out;
}

std::vector<qsizetype> pageStarts(const QString& text, qsizetype pageChars)
{
    // With pageChars of 1, stepping back over a high surrogate would leave end equal to start, so
    // the loop would never advance; with 2 or more, each page holds at least one character.
    Q_ASSERT(pageChars >= 2);
    std::vector<qsizetype> starts{0};
    qsizetype start = 0;
    // The last page takes whatever remains (at most pageChars), and an empty text yields just {0}.
    while (text.size() - start > pageChars) {
        qsizetype end = start + pageChars;
        // Looked for in the second half only: a text without line breaks is not searched back to
        // its start for every page.
        const qsizetype half = start + pageChars / 2;
        const qsizetype lineBreak = QStringView(text).sliced(half, end - half).lastIndexOf(u'\n');
        // The page ends just past the break. With pageChars 10 and start 0, the search covers
        // characters 5 to 9; a break at 7 makes the next page start at 8.
        if (lineBreak >= 0)
            end = half + lineBreak + 1;
        else if (text[end - 1].isHighSurrogate())
            --end;
        starts.push_back(end);
        start = end;
    }
    return starts;
}

qint64 hexDumpLines(qint64 size)
{
    // Rounds up: 16 bytes take 1 line, 17 take 2, and 0 take none.
    return (size + kHexDumpWidth - 1) / kHexDumpWidth;
}

QString hexDumpLine(QByteArrayView bytes, qint64 line)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const qint64 from = line * kHexDumpWidth;
    // A line before the first or past the last byte gives an empty string.
    if (line < 0 || from >= bytes.size())
        return {};
    const QByteArrayView part =
        bytes.sliced(from, qMin<qint64>(kHexDumpWidth, bytes.size() - from));
    QByteArray text = QByteArray::number(from, 16).rightJustified(8, '0');
    text.append("  ");
    for (int k = 0; k < kHexDumpWidth; ++k) {
        // An extra space after the eighth byte splits the hex into two groups of eight.
        if (k == kHexDumpWidth / 2)
            text.append(' ');
        if (k < part.size()) {
            const auto byte = static_cast<unsigned char>(part[k]);
            text.append(kDigits[byte >> 4]).append(kDigits[byte & 0x0F]).append(' ');
        } else {
            // Missing bytes of a short last line are padded, so its ASCII column lines up with the
            // full lines above it.
            text.append("   ");
        }
    }
    text.append(" |");
    for (const char c : part)
        text.append(c >= 0x20 && c < 0x7F ? c : '.');
    text.append('|');
    return QString::fromLatin1(text);
}

PictureFormat pictureFormat(QByteArrayView bytes)
{
    // Only the leading signatures are checked, in this order; the first one that matches decides
    // the format, and the rest of the bytes are not looked at.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return PictureFormat::Png;
    if (bytes.startsWith("\xff\xd8\xff"))
        return PictureFormat::Jpeg;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return PictureFormat::Gif;
    // "BM", then the file's size, two reserved words and where the pixels start.
    if (bytes.size() >= 26 && bytes.startsWith("BM"))
        return PictureFormat::Bmp;
    return PictureFormat::None;
}

const char* pictureFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::None:
        break;
    }
    // None, and any value not listed above, give null.
    return nullptr;
}

} // namespace quarvel::model
