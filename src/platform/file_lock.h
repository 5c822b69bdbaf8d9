#pragma once

#include "platform/result.h"

#include <QString>

// An advisory lock that the programs sharing a file take before they read it
// to change it, and keep until the changed file has replaced it. It is an
// flock(2) on a lock file beside the file ("<file>.lock"), not on the file
// itself, whose replacement by rename would leave the lock on the old copy.
// The system drops the lock when its holder ends, however it ends, so the
// lock of a killed program is taken over at once, and a live holder's lock
// is never taken from it. In a folder that takes no new files (and holds no
// lock file), the lock is on the file itself, which is then written in place.
// A link that another user owns to a file that is not theirs is refused
// before anything is made.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Takes the lock of the file at `path` (links followed), waiting at most
    // `timeoutMs`. Fails with why it was not taken.
    Result<> acquire(const QString &path, int timeoutMs = 10000);
    void release();
    bool held() const { return fd >= 0; }

    // The lock file of the file at `path`.
    static QString lockFilePath(const QString &path);

private:
    int fd = -1;
};
