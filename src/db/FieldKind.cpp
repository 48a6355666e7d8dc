/*
 * Maps the client library's column descriptions to FieldKind and renders binary values as hex
 * text. fieldKindOf decides bytes versus text by the character set number alone, so the same type
 * code can yield either kind. hexText builds a "0x" string, optionally cut short and ended with an
 * ellipsis.
 */
#include "db/FieldKind.h"

#include <mysql.h>

namespace quarvel::db {

FieldKind fieldKindOf(int type, unsigned int flags, unsigned int charsetNumber)
{
    // A non-binary character set on a BLOB type yields Text; charset 63 yields Blob.
    const bool binary = charsetNumber == kBinaryCharset;
    switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return FieldKind::Integer;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return FieldKind::Decimal;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return FieldKind::Float;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return FieldKind::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP2:
        return FieldKind::DateTime;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return FieldKind::Time;
    case MYSQL_TYPE_BIT:
        return FieldKind::Bit;
    case MYSQL_TYPE_JSON:
        return FieldKind::Json;
    case MYSQL_TYPE_NULL:
        return FieldKind::Null;
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        return FieldKind::EnumSet;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return binary ? FieldKind::Blob : FieldKind::Text;
    case MYSQL_TYPE_GEOMETRY:
        return FieldKind::Blob;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        return binary ? FieldKind::VarBytes : FieldKind::PlainString;
    case MYSQL_TYPE_STRING:
        // ENUM and SET columns arrive as STRING with a flag.
        if (flags & (ENUM_FLAG | SET_FLAG))
            return FieldKind::EnumSet;
        return binary ? FieldKind::Bytes : FieldKind::FixedChar;
    // Any type not listed is read as a variable string, as bytes or as text by its character set.
    default:
        return binary ? FieldKind::VarBytes : FieldKind::PlainString;
    }
}

QByteArray hexText(QByteArrayView bytes, qsizetype maxBytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // A negative maxBytes shows every byte; 10 bytes with maxBytes 4 show only the first 4.
    const qsizetype shown = maxBytes < 0 ? bytes.size() : qMin(bytes.size(), maxBytes);
    QByteArray text;
    // This reserves room for "0x", two digits per byte and the three UTF-8 bytes of the ellipsis,
    // so 4 shown bytes reserve 13.
    text.reserve(2 + 2 * shown + 3);
    text.append("0x");
    for (const char c : bytes.first(shown)) {
        const auto byte = static_cast<unsigned char>(c);
        // The high nibble comes first, so byte 0xA5 gives "A5".
        text.append(kDigits[byte >> 4]).append(kDigits[byte & 0x0F]);
    }
    if (shown < bytes.size())
        text.append("\xE2\x80\xA6"); // "…" in UTF-8
    return text;
}

} // namespace quarvel::db
