#include "sheet/WorkbookCheck.h"

#include <QByteArray>
#include <QFile>
#include <unzip.h>

namespace quarvel::sheet {

namespace {

constexpr qsizetype kChunk = 256 * 1024;
// Enough of a part's start to name its root element, and of its end to see that element closed.
constexpr qsizetype kHeadBytes = 1024;
constexpr qsizetype kTailBytes = 256;

// minizip reads the workbook through a QFile the check has opened: its own fopen() takes no
// Unicode file names on Windows, and the target's folder may have any name.
QFile* fileOf(voidpf stream)
{
    return static_cast<QFile*>(stream);
}

voidpf ZCALLBACK openFile(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buffer, uLong size)
{
    const qint64 got = fileOf(stream)->read(static_cast<char*>(buffer), qint64(size));
    return got < 0 ? 0 : uLong(got);
}

uLong ZCALLBACK writeFile(voidpf, voidpf, const void*, uLong)
{
    return 0; // read only
}

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream)
{
    return ZPOS64_T(fileOf(stream)->pos());
}

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    QFile* file = fileOf(stream);
    qint64 from = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        from = file->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        from = file->size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    return file->seek(from + qint64(offset)) ? 0 : -1;
}

int ZCALLBACK closeFile(voidpf, voidpf)
{
    return 0; // the check closes it
}

int ZCALLBACK fileError(voidpf, voidpf stream)
{
    return fileOf(stream)->error() == QFileDevice::NoError ? 0 : 1;
}

// The element a document opens first, after its declaration and comments.
QByteArray rootName(const QByteArray& head)
{
    qsizetype at = 0;
    for (;;) {
        at = head.indexOf('<', at);
        if (at < 0 || at + 1 >= head.size())
            return {};
        const char next = head[at + 1];
        if (next != '?' && next != '!')
            break;
        ++at;
    }
    qsizetype end = at + 1;
    while (end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '/' &&
           head[end] != '\r' && head[end] != '\n' && head[end] != '\t')
        ++end;
    return head.sliced(at + 1, end - at - 1);
}

// The current part, read whole: minizip inflates it and, once it has all of the part's declared
// size, compares its CRC (unzCloseCurrentFile says UNZ_CRCERROR); a part that inflates to less
// is told by its size.
QString checkPart(unzFile zip, QByteArray& buffer)
{
    unz_file_info64 info{};
    char name[1024] = {};
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return QStringLiteral("damaged zip directory");
    const QString part = QString::fromUtf8(name);
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return QStringLiteral("part %1: damaged").arg(part);
    QByteArray head;
    QByteArray tail;
    quint64 produced = 0;
    int got = 0;
    while ((got = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
        produced += quint64(got);
        if (head.size() < kHeadBytes)
            head.append(buffer.constData(), qMin<qsizetype>(got, kHeadBytes - head.size()));
        tail.append(buffer.constData(), got);
        if (tail.size() > kTailBytes)
            tail.remove(0, tail.size() - kTailBytes);
    }
    const int closed = unzCloseCurrentFile(zip);
    if (got < 0 || closed != UNZ_OK || produced != info.uncompressed_size)
        return QStringLiteral("part %1: damaged").arg(part);

    // A working file cut short on a full disk leaves a part that is a sound zip entry but a
    // truncated document.
    if (part.endsWith(QLatin1String(".xml")) || part.endsWith(QLatin1String(".rels"))) {
        const QByteArray root = rootName(head);
        if (root.isEmpty() || !tail.trimmed().endsWith("</" + root + '>'))
            return QStringLiteral("part %1: cut short").arg(part);
    }
    return {};
}

QString checkParts(unzFile zip)
{
    int status = unzGoToFirstFile(zip);
    if (status != UNZ_OK)
        return QStringLiteral("damaged zip directory");
    QByteArray buffer(kChunk, '\0');
    for (; status == UNZ_OK; status = unzGoToNextFile(zip))
        if (const QString defect = checkPart(zip, buffer); !defect.isEmpty())
            return defect;
    return status == UNZ_END_OF_LIST_OF_FILE ? QString() : QStringLiteral("damaged zip directory");
}

} // namespace

QString workbookDefect(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return file.errorString();
    zlib_filefunc64_def io{openFile, readFile,  writeFile, tellFile,
                           seekFile, closeFile, fileError, &file};
    const unzFile zip = unzOpen2_64(&file, &io);
    if (!zip)
        return QStringLiteral("no zip directory");
    const QString defect = checkParts(zip);
    if (unzClose(zip) != UNZ_OK && defect.isEmpty())
        return QStringLiteral("damaged zip directory");
    return defect;
}

} // namespace quarvel::sheet
