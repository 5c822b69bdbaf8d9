#include "platform/file_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <utility>

namespace {

const QByteArray utf8Mark("\xEF\xBB\xBF");
const QByteArray utf16LEMark("\xFF\xFE");
const QByteArray utf16BEMark("\xFE\xFF");

bool isLittleEndian(FileEncoding encoding)
{
    return encoding == FileEncoding::Utf16LE || encoding == FileEncoding::Utf16LEUnmarked;
}

bool isUnmarked(FileEncoding encoding)
{
    return encoding == FileEncoding::Utf16LEUnmarked || encoding == FileEncoding::Utf16BEUnmarked;
}

QStringConverter::Encoding utf16Of(FileEncoding encoding)
{
    return isLittleEndian(encoding) ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

// How many of the first 256 characters have a NUL as their byte `half` (0
// or 1), and how many characters were looked at.
std::pair<int, int> nulsAt(QByteArrayView bytes, int half)
{
    const int characters = int(std::min<qsizetype>(bytes.size() / 2, 256));
    int nuls = 0;
    for (int i = 0; i < characters; ++i)
        nuls += bytes[2 * i + half] == '\0' ? 1 : 0;
    return {nuls, characters};
}

}  // namespace

FileEncoding encodingOf(const QByteArray &stored)
{
    if (stored.startsWith(utf16LEMark))
        return FileEncoding::Utf16LE;
    if (stored.startsWith(utf16BEMark))
        return FileEncoding::Utf16BE;
    if (stored.size() >= 2 && (stored[0] == '\0' || stored[1] == '\0')) {
        // ASCII characters have their NUL second in little-endian order.
        return nulsAt(stored, 1).first >= nulsAt(stored, 0).first ? FileEncoding::Utf16LEUnmarked
                                                                  : FileEncoding::Utf16BEUnmarked;
    }
    return FileEncoding::EightBit;
}

std::optional<QByteArray> toEightBit(const QByteArray &stored, FileEncoding encoding)
{
    if (encoding == FileEncoding::EightBit)
        return stored;
    const QByteArrayView body =
        isUnmarked(encoding) ? QByteArrayView(stored) : QByteArrayView(stored).sliced(2);
    if (body.size() % 2 != 0)
        return std::nullopt;
    if (isUnmarked(encoding)) {
        const auto [nuls, characters] = nulsAt(body, isLittleEndian(encoding) ? 1 : 0);
        if (2 * nuls < characters)
            return std::nullopt;
    }
    QStringDecoder decode(utf16Of(encoding), QStringConverter::Flag::Stateless);
    const QString text = decode(body);
    // A lone surrogate could not be written back as it was.
    if (decode.hasError() || !QStringView(text).isValidUtf16())
        return std::nullopt;
    return utf8Mark + text.toUtf8();
}

QByteArray fromEightBit(const QByteArray &text, FileEncoding encoding)
{
    if (encoding == FileEncoding::EightBit)
        return text;
    const QByteArrayView body =
        text.startsWith(utf8Mark) ? QByteArrayView(text).sliced(3) : QByteArrayView(text);
    QStringEncoder encode(utf16Of(encoding), QStringConverter::Flag::Stateless);
    const QByteArray mark = isUnmarked(encoding)                ? QByteArray()
                            : encoding == FileEncoding::Utf16LE ? utf16LEMark
                                                                : utf16BEMark;
    return mark + QByteArray(encode(QString::fromUtf8(body)));
}
