#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text from the original Windows systems is in the Chinese ANSI code page; newer text is UTF-8.
namespace quarvel::core {

enum class TextEncoding
{
    Utf8,
    Utf8Bom,
    Ansi
};

// True when the bytes are well-formed UTF-8 (an empty array is): no overlong forms, surrogates or
// code points beyond U+10FFFF.
inline bool isValidUtf8(QByteArrayView bytes)
{
    return bytes.isValidUtf8();
}

// UTF-8 bytes as text, a leading U+FEFF included (QString::fromUtf8 drops it as a byte-order
// mark, so a text starting with one would lose it).
QString utf8Text(QByteArrayView bytes);

// The code pages legacy text may be in: the Chinese ANSI code pages of Windows.
inline constexpr unsigned int kCodePageGbk = 936;
inline constexpr unsigned int kCodePageGb18030 = 54936;

// The code page legacy text is read and written in, given the system's ANSI code page (0: the
// system has none): that code page when it is a Chinese one, GB18030 otherwise. The program's
// files are Chinese; a Western (1252) or UTF-8 (65001) Windows must not read them as Latin
// letters.
unsigned int legacyCodePage(unsigned int systemCodePage);

// The system's ANSI code page: GetACP() on Windows, 0 elsewhere.
unsigned int systemAnsiCodePage();

// Text in one of the code pages legacyCodePage() chooses, and back. `lossless` tells whether
// every byte was decoded (a character cut off at the end is not), or whether the bytes decode
// back to the same text (false: the code page lacks some character).
QString decodeCodePage(QByteArrayView bytes, unsigned int codePage, bool* lossless = nullptr);
QByteArray encodeCodePage(const QString& text, unsigned int codePage, bool* lossless = nullptr);

// UTF-8 when the bytes are valid UTF-8, otherwise the code page of
// legacyCodePage(systemAnsiCodePage()). A leading UTF-8 BOM is stripped and reported through
// `used`. `lossless` tells whether every byte was decoded (false: some became replacement
// characters).
QString decodeLegacyText(const QByteArray& bytes, TextEncoding* used = nullptr,
                         bool* lossless = nullptr);

// The inverse: UTF-8 (with a BOM for Utf8Bom) or that code page. `lossless` tells whether
// the bytes decode back to the same text (false: the code page lacks some character).
QByteArray encodeLegacyText(const QString& text, TextEncoding encoding, bool* lossless = nullptr);

} // namespace quarvel::core
