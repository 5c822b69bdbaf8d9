#include "platform/code_page.h"

#include <QStringDecoder>

#include <array>

namespace {

bool isAscii(QByteArrayView bytes)
{
    // An OR over all bytes: the compiler turns this into a vector loop.
    unsigned char seen = 0;
    for (const char byte : bytes)
        seen |= static_cast<unsigned char>(byte);
    return seen < 0x80;
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    auto continuation = [&](const unsigned char *q, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return q < end && *q >= low && *q <= high;
    };
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!continuation(p + 1))
                return false;
            p += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            if (!continuation(p + 1, low, high) || !continuation(p + 2))
                return false;
            p += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(p + 1, low, high) || !continuation(p + 2) || !continuation(p + 3))
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

QString fromUtf8KeepingBom(QByteArrayView bytes)
{
    // QString::fromUtf8 drops a leading byte order mark; a value may begin with one.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F. Its five unassigned
// bytes there map to the C1 control of the same number, so every byte survives.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ = (code >= 0x80 && code < 0xA0) ? QChar(windows1252High[code - 0x80]) : QChar(char16_t(code));
    }
    return text;
}

}  // namespace

QByteArray toCodePage(const QString &text)
{
    return text.toUtf8();
}

QString fromCodePage(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (isValidUtf8(bytes))
        return fromUtf8KeepingBom(bytes);
    return fromWindows1252(bytes);
}

bool isUtf8Text(QByteArrayView bytes)
{
    return isAscii(bytes) || isValidUtf8(bytes);
}
