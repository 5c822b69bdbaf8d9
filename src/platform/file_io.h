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
    Result<> read;  // failed: something exists at the path but could not be read
};

// The largest file that is read: a schedule of about a million objectives.
constexpr qint64 maxScheduleFileSize = qint64(256) * 1024 * 1024;

// Reads the whole file at `path`. Only a regular file (or a link to one) is
// read: a FIFO, a device or a folder is reported in `read`, never opened for
// long or read without end; so is a file larger than maxScheduleFileSize
// (before any memory is taken for it) or one that does not fit in memory,
// and a link that another user owns to a file that is not theirs.
//
// A program that writes the file without taking its lock may be in the
// middle of writing it, so a read is taken only when the file's size and
// modification time did not change while it was read, and either its bytes
// are those the caller already knows, this process wrote this version of the
// file, the file was last changed at least 100 ms ago, or two reads 100 ms
// apart agree. A file that keeps changing for 5 seconds is reported in
// `read`. The waits go through FileWait.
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
//
// Right before the rename it checks that the file at `path` is still the one
// this thread last read or wrote there (the same file, size and modification
// time): if another program saved it meanwhile, nothing is replaced and the
// failure is changedSinceRead().
//
// In a folder that takes no new files, a file that may be written is written
// in place instead: the room is taken first, then the new bytes go over the
// old ones, are synced and the file is cut to length; a write that fails puts
// the old bytes back. This one case cannot survive a power cut in the middle.
Result<> replaceFileAtomically(const QString &path, const QByteArray &bytes,
                               FileEncoding encoding = FileEncoding::EightBit);

// Whether `result` failed because another program saved the file after this
// thread last read it: the caller may read it again and make its change anew.
bool changedSinceRead(const Result<> &result);
const QString &changedSinceReadReason();

// Follows a chain of symbolic links to the file they finally name (which may
// not exist yet).
QString resolvedFilePath(const QString &path);
