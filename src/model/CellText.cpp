/*
 * Turns a result cell into the text the grid shows: binary values become a hex preview, and text
 * is decoded from UTF-8, then cut to kMaxShownChars characters with "…" added.
 */
#include "model/CellText.h"

namespace quarvel::model {

QString hexPreview(QByteArrayView bytes)
{
    return QString::fromUtf8(db::hexText(bytes, kMaxPreviewBytes));
}

QString shownText(const db::ResultSet::Cell& cell, db::FieldKind kind)
{
    if (db::isBinaryKind(kind))
        return hexPreview(cell.bytes());
    // Cut before decoding: a 4000-character text needs at most 4 bytes a character.
    const qsizetype byteLimit = qsizetype(kMaxShownChars) * 4;
    const bool longBytes = qsizetype(cell.length) > byteLimit;
    QString text = QString::fromUtf8(longBytes ? cell.bytes().first(byteLimit) : cell.bytes());
    // A byte cut always marks the text as shortened, since the kept bytes decode to at least
    // kMaxShownChars characters.
    if (longBytes || text.size() > kMaxShownChars) {
        text.truncate(kMaxShownChars);
        text += QStringLiteral("…");
    }
    return text;
}

} // namespace quarvel::model
