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

// Whether unmarked UTF-16 has the NUL of its order in at least half of its
// first 256 characters, as the ASCII of a schedule file gives it.
bool enoughNuls(QByteArrayView bytes, FileEncoding encoding)
{
    const auto [nuls, characters] = nulsAt(bytes, isLittleEndian(encoding) ? 1 : 0);
    return 2 * nuls >= characters;
}

QByteArray markOf(FileEncoding encoding)
{
    return isLittleEndian(encoding) ? utf16LEMark : utf16BEMark;
}

FileEncoding markedOf(FileEncoding encoding)
{
    return isLittleEndian(encoding) ? FileEncoding::Utf16LE : FileEncoding::Utf16BE;
}

// The text of 8-bit text meant for UTF-16: one UTF-8 mark at the start is
// the stand-in for the UTF-16 one and goes; a second one is the text's own.
QString textOf(QByteArrayView text)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(text.startsWith(utf8Mark) ? text.sliced(3) : text);
}

QByteArray utf16Bytes(const QString &text, FileEncoding encoding)
{
    QStringEncoder encode(utf16Of(encoding), QStringConverter::Flag::Stateless);
    return encode(text);
}

}  // namespace

FileEncoding encodingOf(const QByteArray &stored)
{
    if (stored.startsWith(utf16LEMark))
        return FileEncoding::Utf16LE;
    if (stored.startsWith(utf16BEMark))
        return FileEncoding::Utf16BE;
    // A lone NUL byte too: text of ours never starts with one.
    if (stored.startsWith('\0') || (stored.size() >= 2 && stored[1] == '\0')) {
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
    if (body.size() % 2 != 0 || (isUnmarked(encoding) && !enoughNuls(body, encoding)))
        return std::nullopt;
    // A U+FEFF after the mark is the text's own first character.
    QStringDecoder decode(utf16Of(encoding),
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decode(body);
    // A lone surrogate could not be written back as it was.
    if (decode.hasError() || !QStringView(text).isValidUtf16())
        return std::nullopt;
    return utf8Mark + text.toUtf8();
}

FileEncoding storedEncoding(const QByteArray &text, FileEncoding encoding)
{
    if (!isUnmarked(encoding))
        return encoding;
    // Only the first 256 characters tell the encoding; each comes from at
    // most 4 bytes of UTF-8, after the mark.
    const QByteArrayView head = QByteArrayView(text).first(std::min<qsizetype>(text.size(), 3 + 4 * 256));
    const QByteArray start = utf16Bytes(textOf(head).left(256), encoding);
    return encodingOf(start) == encoding && enoughNuls(start, encoding) ? encoding : markedOf(encoding);
}

QByteArray fromEightBit(const QByteArray &text, FileEncoding encoding)
{
    if (encoding == FileEncoding::EightBit)
        return text;
    const FileEncoding stored = storedEncoding(text, encoding);
    const QByteArray bytes = utf16Bytes(textOf(text), stored);
    return isUnmarked(stored) ? bytes : markOf(stored) + bytes;
}
