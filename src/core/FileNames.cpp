#include "core/FileNames.h"

#include <QFileInfo>

namespace quarvel::core {

QString withDefaultExtension(const QString& fileName, const QString& extension)
{
    if (fileName.isEmpty() || extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + extension;
}

} // namespace quarvel::core
