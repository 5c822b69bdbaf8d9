#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>

// How a file's text is stored on disk. Everything above this layer sees 8-bit
// text; a UTF-16 file is turned into UTF-8 on reading and back on writing.
enum class FileEncoding {
    EightBit,  // bytes as they are (UTF-8 or an 8-bit code page)
    Utf16LE,   // UTF-16, little-endian, with a byte-order mark
    Utf16BE,   // UTF-16, big-endian, with a byte-order mark
    // The same two without the mark (see encodingOf in file_encoding.h).
    Utf16LEUnmarked,
    Utf16BEUnmarked,
};

struct FileContents {
    bool exists = false;  // false: no file at the path
    QByteArray bytes;     // 8-bit text; a UTF-16 file comes as UTF-8 with a UTF-8 byte-order mark
    FileEncoding encoding = FileEncoding::EightBit;
    QString error;  // non-empty: something exists at the path but could not be read
};

// Reads the whole file at `path`. Only a regular file (or a link to one) is
// read: a FIFO, a device or a folder is reported in `error`, never opened for
// long or read without end.
FileContents readFileBytes(const QString &path);

// The same, for a caller that holds `known`, the 8-bit text a file read
// before gave: while the file still holds exactly those bytes, they are
// compared as they are read, without a second copy, and `known` itself is
// given back.
FileContents readFileBytes(const QString &path, const QByteArray &known);

// Replaces the file at `path` by `bytes` in one step: a new file in the same
// folder, every write, the sync and the close checked, then renamed over the
// old one and the folder synced. It keeps the old file's permissions, and its
// owner and group where the process may set them; a symbolic link is followed
// to its target; something there that is not a regular file is never replaced.
// `encoding` says how the bytes are stored (see FileEncoding). On failure the
// new file is removed, the old one is left as it was and the reason is
// returned. A successful replacement also removes new files that earlier saves
// of the same file left behind when they were killed.
Result<> replaceFileAtomically(const QString &path, const QByteArray &bytes,
                               FileEncoding encoding = FileEncoding::EightBit);

// Follows a chain of symbolic links to the file they finally name (which may
// not exist yet).
QString resolvedFilePath(const QString &path);
