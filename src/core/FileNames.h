#pragma once

#include <QString>

namespace quarvel::core {

// `extension` (".sql") appended to a chosen file name that has none, as a save dialog does; a
// name with an extension of its own, an empty name or an empty extension leave it as it is.
QString withDefaultExtension(const QString& fileName, const QString& extension);

// A workbook's name: it is Office Open XML, so a name typed with ".xls" gets ".xlsx" (under
// .xls, Excel warns and some readers refuse it), and one without an extension gets it too.
QString withWorkbookExtension(const QString& fileName);

} // namespace quarvel::core
