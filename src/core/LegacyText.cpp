#include "core/LegacyText.h"

#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <limits>
#ifndef NOMINMAX
#define NOMINMAX // std::numeric_limits<int>::max, not the macro
#endif
#include <windows.h>
#endif

namespace quarvel::core {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr qsizetype kBomSize = 3;

#ifndef Q_OS_WIN
// The code page's converter, by name through ICU. Latin-1 keeps every byte when ICU is missing,
// so nothing is silently dropped.
//
// The converter is made in place and never moved: Qt 6.4 leaves a moved ICU converter
// reporting errors into the object it was moved from, so hasError() stays false and the report
// lands in a dead object.
template <typename Converter, typename Use>
auto withConverter(unsigned int codePage, Use use, QStringConverter::Flags flags = {})
{
    Converter converter(codePage == kCodePageGbk ? "GBK" : "GB18030", flags);
    if (!converter.isValid()) {
        Converter latin1(QStringConverter::Latin1, flags);
        return use(latin1);
    }
    return use(converter);
}
#endif

} // namespace

unsigned int legacyCodePage(unsigned int systemCodePage)
{
    return systemCodePage == kCodePageGbk || systemCodePage == kCodePageGb18030 ? systemCodePage
                                                                                : kCodePageGb18030;
}

unsigned int systemAnsiCodePage()
{
#ifdef Q_OS_WIN
    return GetACP();
#else
    return 0;
#endif
}

#ifdef Q_OS_WIN
// Windows has both code pages built in, while Qt reaches a code page by name only through ICU,
// which a Windows build of Qt may lack.
QString decodeCodePage(QByteArrayView bytes, unsigned int codePage, bool* lossless)
{
    if (lossless)
        *lossless = true;
    if (bytes.isEmpty())
        return {};
    if (bytes.size() > std::numeric_limits<int>::max()) {
        if (lossless)
            *lossless = false;
        return {};
    }
    const int size = int(bytes.size());
    DWORD flags = MB_ERR_INVALID_CHARS;
    int chars = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (chars == 0) {
        // Some bytes are no character (a character cut off at the end included): decode the rest,
        // with replacement characters for those.
        if (lossless)
            *lossless = false;
        flags = 0;
        chars = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
        if (chars == 0)
            return {};
    }
    QString text(chars, Qt::Uninitialized);
    if (MultiByteToWideChar(codePage, flags, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(text.data()), chars) != chars) {
        if (lossless)
            *lossless = false;
        return {};
    }
    return text;
}

QByteArray encodeCodePage(const QString& text, unsigned int codePage, bool* lossless)
{
    if (lossless)
        *lossless = true;
    if (text.isEmpty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const bool fits = text.size() <= std::numeric_limits<int>::max() / 4;
    const int size = int(text.size());
    const int length =
        fits ? WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr) : 0;
    QByteArray bytes(length, Qt::Uninitialized);
    if (length == 0 || WideCharToMultiByte(codePage, 0, wide, size, bytes.data(), length, nullptr,
                                           nullptr) != length) {
        if (lossless)
            *lossless = false;
        return {};
    }
    // Code pages put a substitute for what they lack, without an error: compare a decode.
    if (lossless)
        *lossless = decodeCodePage(bytes, codePage) == text;
    return bytes;
}
#else
QString decodeCodePage(QByteArrayView bytes, unsigned int codePage, bool* lossless)
{
    return withConverter<QStringDecoder>(
        codePage,
        [&](QStringDecoder& decoder) {
            QString text = decoder.decode(bytes);
            if (lossless)
                *lossless = !decoder.hasError();
            return text;
        },
        // Stateless: a character cut off at the end is an error, not state for a next call.
        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
}

QByteArray encodeCodePage(const QString& text, unsigned int codePage, bool* lossless)
{
    return withConverter<QStringEncoder>(codePage, [&](QStringEncoder& encoder) {
        QByteArray bytes = encoder.encode(text);
        // Code pages put a substitute for what they lack, often without an error: compare a
        // decode.
        if (lossless)
            *lossless = !encoder.hasError() && decodeCodePage(bytes, codePage) == text;
        return bytes;
    });
}
#endif

QString utf8Text(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString decodeLegacyText(const QByteArray& bytes, TextEncoding* used, bool* lossless)
{
    TextEncoding encoding = TextEncoding::Ansi;
    QString text;
    bool complete = true;
    if (bytes.startsWith(QByteArrayView(kBom, kBomSize))) {
        encoding = TextEncoding::Utf8Bom;
        const QByteArrayView rest = QByteArrayView(bytes).sliced(kBomSize);
        text = utf8Text(rest);
        if (lossless)
            complete = isValidUtf8(rest);
    } else if (isValidUtf8(bytes)) {
        encoding = TextEncoding::Utf8;
        text = utf8Text(bytes);
    } else {
        text = decodeCodePage(bytes, legacyCodePage(systemAnsiCodePage()), &complete);
    }
    if (used)
        *used = encoding;
    if (lossless)
        *lossless = complete;
    return text;
}

QByteArray encodeLegacyText(const QString& text, TextEncoding encoding, bool* lossless)
{
    if (lossless)
        *lossless = true;
    switch (encoding) {
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        return QByteArray(kBom, kBomSize) + text.toUtf8();
    case TextEncoding::Ansi:
        break;
    }
    return encodeCodePage(text, legacyCodePage(systemAnsiCodePage()), lossless);
}

} // namespace quarvel::core
