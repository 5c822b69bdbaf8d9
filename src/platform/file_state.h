#pragma once

// What the file operations share: which version of a file was last read or
// written, the rule for links that another user owns, and whether a folder
// may take new files.

#include "platform/result.h"

#include <QFileInfo>
#include <QString>

#include <optional>
#include <sys/stat.h>

// One version of a file: the same file (device and inode), size and
// modification time. A file that does not exist has a stamp of its own.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;

    static FileStamp of(const struct stat &info);
    // The version at `path` now (links followed); nullopt when it cannot be told.
    static std::optional<FileStamp> at(const QString &path);
    bool operator==(const FileStamp &other) const;
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

// The version of `path` that this thread last read or wrote.
void rememberSeen(const QString &path, const FileStamp &stamp);
std::optional<FileStamp> lastSeen(const QString &path);

// Whether this process (any thread) wrote this very version of `path`.
void rememberWritten(const QString &path, const FileStamp &stamp);
bool writtenHere(const QString &path, const FileStamp &stamp);

// A symbolic link that another user owns is followed only to an existing
// file of that same owner: otherwise anyone who may plant a link could make
// a program run by root (or by anyone) read or write a file of a third party.
Result<> checkLinkOwners(const QString &path);

// Write permission as the user set it: root may write anywhere, but a file or
// folder its owner made read-only is not to be written behind their back.
bool writableByUser(const QFileInfo &info);

// Whether new files (a lock file, the new copy of a save) may be made in the
// folder of `file`.
bool folderTakesNewFiles(const QString &file);

QString systemError(int error);
