/*
 * File helpers for the tests: read or write a whole file as bytes, and encode text as GB18030 so a
 * test can build input in that older Chinese code page.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace quarvel::test {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    // The result of mkpath is not checked; if the folder can't be made, the open below fails and
    // the function returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncate keeps a longer old file from leaving its tail behind, and a short write also counts
    // as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

} // namespace quarvel::test
