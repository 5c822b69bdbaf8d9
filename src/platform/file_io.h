#pragma once

#include <QByteArray>
#include <QString>

struct FileContents {
    bool exists = false;   // false: no file at the path
    QByteArray bytes;
    QString error;         // non-empty: the file exists but could not be read
};

// Reads the whole file at `path`.
FileContents readFileBytes(const QString &path);

// Replaces the file at `path` by `bytes` in one step: a new file in the same
// folder, flushed to disk, then renamed over the old one, keeping its
// permissions; a symbolic link is followed to its target. On failure the old
// file is left as it was and the reason is returned; an empty text means success.
QString replaceFileAtomically(const QString &path, const QByteArray &bytes);
