#pragma once

#include "db/FieldKind.h"
#include "db/ResultSet.h"

#include <QString>

namespace quarvel::model {

// What the grid shows of a value (not NULL): text cut to kMaxShownChars characters and "…",
// binary as 0x and the hex digits of its first kMaxPreviewBytes bytes (and "…" when longer).
// The filter looks for its text in the same.
//
// Threads: any.
inline constexpr int kMaxShownChars = 4000;
inline constexpr int kMaxPreviewBytes = 32;

QString shownText(const db::ResultSet::Cell& cell, db::FieldKind kind);
QString hexPreview(QByteArrayView bytes);

} // namespace quarvel::model
