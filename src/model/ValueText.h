#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

// How the value viewer shows a whole value: JSON laid out, bytes as a hex dump, pictures known
// by their first bytes.
//
// Threads: any.
namespace quarvel::model {

// `text` laid out one member or element a line, indented by two spaces a level, when it is a
// JSON object or array (whitespace around it allowed); otherwise nothing. Strings, numbers and
// the order of members are kept exactly as written: nothing goes through a double or a map, so
// 12345678901234567890 stays itself and duplicate keys stay.
std::optional<QByteArray> prettyJson(QByteArrayView text);

// Where the pages of `text` start, at most `pageChars` characters each, the first at 0: a page
// ends after a line break when one is in its second half, and never between the two halves of
// a character. An empty text is one empty page.
std::vector<qsizetype> pageStarts(const QString& text, qsizetype pageChars);

// Lines of 16 bytes in a hex dump.
inline constexpr int kHexDumpWidth = 16;
// The number of lines of the dump of `size` bytes.
qint64 hexDumpLines(qint64 size);
// Line `line` of the dump of `bytes`: the offset of its first byte (8 hex digits, more when
// needed), its bytes in hex, and the printable ASCII ones between bars, others as dots.
// "00000010  48 65 6c 6c 6f 00 ...  |Hello.|"
QString hexDumpLine(QByteArrayView bytes, qint64 line);

// Picture formats a value is shown as, by the bytes it starts with.
enum class PictureFormat
{
    None,
    Png,
    Jpeg,
    Gif,
    Bmp,
};
PictureFormat pictureFormat(QByteArrayView bytes);
// The name Qt's image readers know the format by ("png", ...); null for None.
const char* pictureFormatName(PictureFormat format);

} // namespace quarvel::model
