#pragma once

#include <QByteArray>
#include <QString>

namespace quarvel::test {

// Whole file as bytes; empty when it can't be read.
QByteArray readAll(const QString& path);

// Writes bytes to path, creating parent folders. Returns false on error.
bool writeAll(const QString& path, const QByteArray& bytes);

// Text in the Chinese code page of older Windows systems (GB18030, a superset of GBK).
QByteArray gbk(const QString& text);

} // namespace quarvel::test
