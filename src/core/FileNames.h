#pragma once

#include <QString>

namespace quarvel::core {

// `extension` (".sql") appended to a chosen file name that has none, as a save dialog does; a
// name with an extension of its own, an empty name or an empty extension leave it as it is.
QString withDefaultExtension(const QString& fileName, const QString& extension);

} // namespace quarvel::core
