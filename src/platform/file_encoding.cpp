/*
 * Converts stored file bytes to 8-bit text and back. The byte-order mark picks the encoding, which
 * the caller must keep and hand back when writing; UTF-16 becomes UTF-8 behind a mark of its own,
 * and 8-bit text passes through unchanged.
 */
#include "platform/file_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QByteArray utf8Mark("\xEF\xBB\xBF");
const QByteArray utf16LEMark("\xFF\xFE");
const QByteArray utf16BEMark("\xFE\xFF");

QStringConverter::Encoding utf16Of(FileEncoding encoding)
{
    return encoding == FileEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

}  // namespace

FileEncoding encodingOf(const QByteArray &stored)
{
    if (stored.startsWith(utf16LEMark))
        return FileEncoding::Utf16LE;
    if (stored.startsWith(utf16BEMark))
        return FileEncoding::Utf16BE;
    // Bytes with a UTF-8 mark land here too and keep it.
    return FileEncoding::EightBit;
}

std::optional<QByteArray> toEightBit(const QByteArray &stored, FileEncoding encoding)
{
    if (encoding == FileEncoding::EightBit)
        return stored;
    // Needs the encoding that encodingOf gave for these bytes, since cutting off two bytes
    // requires that they exist.
    const QByteArrayView body = QByteArrayView(stored).sliced(2);  // after the byte-order mark
    if (body.size() % 2 != 0)
        return std::nullopt;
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
    // The text "A" stored as Utf16LE gives FF FE 41 00.
    return (encoding == FileEncoding::Utf16LE ? utf16LEMark : utf16BEMark)
           + QByteArray(encode(QString::fromUtf8(body)));
}
