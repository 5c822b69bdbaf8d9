#pragma once

#include "platform/file_io.h"

#include <QByteArray>
#include <optional>

// The encoding a file's bytes announce by their byte-order mark. Without one,
// a NUL byte in the first two (or a file of one NUL byte) is taken as UTF-16
// without a mark (no text file of ours starts with a NUL; UTF-16 text has one
// in every other byte of its ASCII characters), in the byte order its NULs
// fall in most.
FileEncoding encodingOf(const QByteArray &stored);

// The 8-bit text of stored bytes: unchanged for EightBit; UTF-16 as UTF-8
// behind a UTF-8 byte-order mark (a U+FEFF that starts the text itself stays,
// after that mark). nullopt when the UTF-16 is broken (an odd byte count or a
// lone surrogate), or, without a mark, when fewer than half of its first 256
// characters have their NUL byte, since it could not be written back as it
// was or is not UTF-16 at all.
std::optional<QByteArray> toEightBit(const QByteArray &stored, FileEncoding encoding);

// The encoding fromEightBit stores `text` in: `encoding`, except that
// unmarked UTF-16 whose bytes would not be taken for the same encoding again
// (by encodingOf and toEightBit) gets the mark of its byte order, so that no
// save writes a file that reads in another encoding or not at all.
FileEncoding storedEncoding(const QByteArray &text, FileEncoding encoding);

// The bytes to store for 8-bit text, in storedEncoding: the inverse of
// toEightBit. One UTF-8 byte-order mark at the start stands for the UTF-16
// one (which is written whether the text has it or not); a second one is
// the text's own. Unmarked UTF-16 stays without a mark where it can.
QByteArray fromEightBit(const QByteArray &text, FileEncoding encoding);
