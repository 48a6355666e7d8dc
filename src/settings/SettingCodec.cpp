/*
 * Scrambles bytes into hexadecimal text and back, XORing each byte with a fixed eight-byte key
 * that repeats from the start of the value. Any output of EncodeSetting decodes back to the
 * original bytes, because both functions pick the key byte from the same position k.
 */
#include "settings/SettingCodec.h"

#include <array>

namespace quarvel::settings {

namespace {

constexpr std::array<unsigned char, 8> kSettingKey = {0x3C, 0x71, 0xE5, 0x0D,
                                                      0x2A, 0x98, 0xF6, 0x1B};

// -1 for anything that is not an ASCII hexadecimal digit, including non-ASCII characters.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QByteArray DecodeSetting(const QString& stored)
{
    // Integer division drops a trailing odd character: five characters give two pairs.
    const qsizetype pairs = stored.size() / 2;
    QByteArray plain;
    plain.reserve(pairs);
    for (qsizetype k = 0; k < pairs; ++k) {
        const int hi = hexValue(stored.at(2 * k));
        const int lo = hexValue(stored.at(2 * k + 1));
        if (hi < 0 || lo < 0)
            continue; // dropped, but the key position still advances with k
        // For example, the pair "A5" at k = 9 gives 0xA5, XORed with key byte 9 % 8 = 1.
        const unsigned value =
            (unsigned(hi) << 4 | unsigned(lo)) ^ kSettingKey[k % kSettingKey.size()];
        plain.append(char(value & 0xFF));
    }
    return plain;
}

QString EncodeSetting(const QByteArray& plain)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    QString stored;
    stored.reserve(plain.size() * 2);
    for (qsizetype k = 0; k < plain.size(); ++k) {
        const unsigned value =
            (static_cast<unsigned char>(plain.at(k)) ^ kSettingKey[k % kSettingKey.size()]) & 0xFF;
        stored.append(QChar(kDigits[value >> 4]));
        stored.append(QChar(kDigits[value & 0x0F]));
    }
    return stored;
}

} // namespace quarvel::settings
