#pragma once

#include "platform/file_io.h"

#include <QByteArray>
#include <optional>

// The encoding a file's bytes announce by their byte-order mark.
FileEncoding encodingOf(const QByteArray &stored);

// The 8-bit text of stored bytes: unchanged for EightBit; UTF-16 as UTF-8
// behind a UTF-8 byte-order mark. nullopt when the UTF-16 is broken (an odd
// byte count or a lone surrogate), since it could not be written back as it was.
std::optional<QByteArray> toEightBit(const QByteArray &stored, FileEncoding encoding);

// The bytes to store for 8-bit text: the inverse of toEightBit. A UTF-8
// byte-order mark at the start becomes the UTF-16 one; without it, one is added.
QByteArray fromEightBit(const QByteArray &text, FileEncoding encoding);
