/*
 * Gives chosen file names their default extensions, and turns workbook names typed with ".xls"
 * into ".xlsx".
 */
#include "core/FileNames.h"

#include <QFileInfo>

namespace quarvel::core {

QString withDefaultExtension(const QString& fileName, const QString& extension)
{
    if (fileName.isEmpty() || extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + extension;
}

QString withWorkbookExtension(const QString& fileName)
{
    // A ".xls" suffix in any case gets an "x" appended, so "Report.XLS" becomes "Report.XLSx".
    if (QFileInfo(fileName).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return fileName + u'x';
    return withDefaultExtension(fileName, QStringLiteral(".xlsx"));
}

} // namespace quarvel::core
