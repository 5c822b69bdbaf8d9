#pragma once

#include "platform/file_io.h"

#include <QByteArray>
#include <optional>

// The encoding a file's bytes announce by their byte-order mark. Without one,
// a NUL byte in the first two is taken as UTF-16 without a mark (no text file
// of ours starts with a NUL; UTF-16 text has one in every other byte of its
// ASCII characters), in the byte order its NULs fall in most.
FileEncoding encodingOf(const QByteArray &stored);

// The 8-bit text of stored bytes: unchanged for EightBit; UTF-16 as UTF-8
// behind a UTF-8 byte-order mark. nullopt when the UTF-16 is broken (an odd
// byte count or a lone surrogate), or, without a mark, when fewer than half
// of its first 256 characters have their NUL byte, since it could not be
// written back as it was or is not UTF-16 at all.
std::optional<QByteArray> toEightBit(const QByteArray &stored, FileEncoding encoding);

// The bytes to store for 8-bit text: the inverse of toEightBit. A UTF-8
// byte-order mark at the start becomes the UTF-16 one; without it, one is
// added. Unmarked UTF-16 stays without a mark.
QByteArray fromEightBit(const QByteArray &text, FileEncoding encoding);
