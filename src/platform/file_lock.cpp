/*
 * Holds an flock through an open descriptor on a lock file. acquire retries without blocking until
 * the deadline and stores the descriptor only once locked, which is what held() tests; release
 * closes it and leaves the lock file on disk.
 */
#include "platform/file_lock.h"

#include "platform/file_io.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    // A lock already held is dropped first, even if the new attempt then fails.
    release();
    const QString lockPath = lockFilePath(path);
    const QByteArray name = QFile::encodeName(lockPath);
    int opened = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    const int createError = errno;
    // One made by another user, or in a folder we cannot write, still locks when opened for reading.
    if (opened < 0 && createError != ENOENT && createError != ELOOP)
        opened = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (opened < 0)
        return Failure{
            QStringLiteral("its lock file %1 cannot be made (%2)")
                .arg(QDir::toNativeSeparators(lockPath), QString::fromLocal8Bit(std::strerror(createError)))};

    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::flock(opened, LOCK_EX | LOCK_NB) == 0) {
            fd = opened;
            return {};
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            ::close(opened);
            return Failure{
                QStringLiteral("it cannot be locked (%1)").arg(QString::fromLocal8Bit(std::strerror(error)))};
        }
        // Checked after a try, so a timeout of 0 still makes one.
        if (deadline.hasExpired()) {
            ::close(opened);
            return Failure{
                QStringLiteral("another program has kept it locked for %1 seconds").arg(timeoutMs / 1000)};
        }
        QThread::msleep(5);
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
