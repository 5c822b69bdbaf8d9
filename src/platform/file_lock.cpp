#include "platform/file_lock.h"

#include "platform/file_io.h"
#include "platform/file_state.h"
#include "platform/file_wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock file beside a file whose folder takes new files; a lock file
// made by another user, or one left in a folder that no longer takes new
// files, still locks when opened for reading.
Result<int> openLockFile(const QString &lockPath, bool mayCreate)
{
    const QByteArray name = QFile::encodeName(lockPath);
    int opened = -1;
    int error = ENOENT;
    if (mayCreate) {
        opened = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        error = errno;
    }
    if (opened < 0 && error != ELOOP)
        opened = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (opened >= 0)
        return opened;
    return Failure{QStringLiteral("its lock file %1 cannot be made (%2)")
                       .arg(QDir::toNativeSeparators(lockPath), systemError(mayCreate ? error : errno))};
}

// In a folder that takes no new files, the file itself is the lock: it is
// then written in place, so every program locks the same file.
Result<int> openFileAsLock(const QString &target)
{
    const int opened = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (opened >= 0 && ::fstat(opened, &info) == 0 && S_ISREG(info.st_mode))
        return opened;
    if (opened >= 0)
        ::close(opened);
    return Failure{QStringLiteral("the folder %1 cannot be written")
                       .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()))};
}

Result<int> openLock(const QString &path)
{
    const QString target = resolvedFilePath(path);
    const QString lockPath = FileLock::lockFilePath(path);
    if (folderTakesNewFiles(target))
        return openLockFile(lockPath, true);
    if (QFileInfo(lockPath).isFile())
        return openLockFile(lockPath, false);
    return openFileAsLock(target);
}

}  // namespace

FileLock::~FileLock()
{
    release();
}

QString FileLock::lockFilePath(const QString &path)
{
    // Links are resolved first, so that a link and its target share one lock.
    return resolvedFilePath(path) + QStringLiteral(".lock");
}

Result<> FileLock::acquire(const QString &path, int timeoutMs)
{
    release();
    if (Result<> links = checkLinkOwners(path); !links)
        return links;
    Result<int> opened = openLock(path);
    if (!opened)
        return Failure{opened.reason()};

    const int lockFd = opened.value();
    FileWait wait;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            fd = lockFd;
            return {};
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            ::close(lockFd);
            return Failure{QStringLiteral("it cannot be locked (%1)").arg(systemError(error))};
        }
        if (deadline.hasExpired()) {
            ::close(lockFd);
            return Failure{
                QStringLiteral("another program has kept it locked for %1 seconds").arg(timeoutMs / 1000)};
        }
        wait.pause(5);
    }
}

void FileLock::release()
{
    if (fd < 0)
        return;
    ::close(fd);  // closing drops the lock
    // Keeps a second release from closing a number that another file may have by then.
    fd = -1;
}
