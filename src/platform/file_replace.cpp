// Replacing a file in one step, with every step of the write checked.
#include "platform/file_encoding.h"
#include "platform/file_io.h"
#include "platform/file_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Result<> checkWritable(const QString &target)
{
    const QFileInfo file(target);
    if (file.isDir())
        return Failure{QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(target))};
    if (file.exists() && !file.isFile())
        return Failure{QStringLiteral("%1 is not an ordinary file").arg(QDir::toNativeSeparators(target))};
    if (file.exists() && !writableByUser(file))
        return Failure{QStringLiteral("%1 is read-only").arg(QDir::toNativeSeparators(target))};
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return Failure{
            QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath()))};
    if (!writableByUser(folder))
        return Failure{QStringLiteral("the folder %1 cannot be written")
                           .arg(QDir::toNativeSeparators(folder.filePath()))};
    return {};
}

// New files are named ".<file>.orvane-save-<pid>-<random>", so that one left
// behind by a killed save says what it is and whose it was.
QString savePrefix(const QFileInfo &target)
{
    return QLatin1Char('.') + target.fileName() + QStringLiteral(".orvane-save-");
}

QString randomTag()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return tag;
}

// The new file beside the old one, or -1 with errno set.
int createBeside(const QFileInfo &target, QByteArray &name)
{
    const QString stem = target.absolutePath() + QLatin1Char('/') + savePrefix(target)
                         + QString::number(::getpid()) + QLatin1Char('-');
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFile::encodeName(stem + randomTag());
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        data += done;
        size -= size_t(done);
    }
    return true;
}

// The new file takes the old one's owner and group where the process may set
// them (root always can, a user can keep a group they belong to), and its mode.
void takeOverOwnership(int fd, const struct stat &old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
}

// Makes the rename last through a power cut. A folder that cannot be synced
// still holds either the whole old file or the whole new one, so a failure
// here loses nothing and is not reported.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

bool processIsGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the new files of earlier saves of `target` that no live save owns:
// those of ended processes, and this process's own (its saves take turns, and
// its only one has just been renamed away).
void removeLeftovers(const QFileInfo &target)
{
    const QString prefix = savePrefix(target);
    QDir folder(target.absolutePath());
    const QStringList names =
        folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString rest = name.mid(prefix.size());
        const qsizetype dash = rest.indexOf(QLatin1Char('-'));
        bool isNumber = false;
        const qint64 pid = rest.left(dash).toLongLong(&isNumber);
        if (dash <= 0 || !isNumber)
            continue;
        if (pid == ::getpid() || processIsGone(pid))
            folder.remove(name);
    }
}

// Saves of this process take turns, so that one's clean-up never removes another's new file.
std::mutex &replaceTurn()
{
    static std::mutex turn;
    return turn;
}

// Whether the file at `path` is still the version this thread last read or
// wrote there; `current` is its version now.
bool unchangedSinceSeen(const QString &path, const FileStamp &current)
{
    const std::optional<FileStamp> seen = lastSeen(path);
    return !seen || *seen == current;
}

bool unchangedSinceSeen(const QString &path)
{
    const std::optional<FileStamp> now = FileStamp::at(path);
    return now && unchangedSinceSeen(path, *now);
}

void rememberOwnWrite(const QString &path, int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return;
    rememberSeen(path, FileStamp::of(info));
    rememberWritten(path, FileStamp::of(info));
}

Result<> writeAndRename(const QString &path, const QFileInfo &target, const QByteArray &bytes)
{
    struct stat old {};
    const bool oldExists = ::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &old) == 0;
    QByteArray tempName;
    const int fd = createBeside(target, tempName);
    if (fd < 0)
        return Failure{systemError(errno)};
    if (oldExists)
        takeOverOwnership(fd, old);

    struct stat written {};
    bool ok = writeAll(fd, bytes.constData(), size_t(bytes.size()));
    ok = ok && ::fsync(fd) == 0 && ::fstat(fd, &written) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // The last moment to see another program's save, which the rename would undo.
    if (ok && !unchangedSinceSeen(path)) {
        ::unlink(tempName.constData());
        return Failure{changedSinceReadReason()};
    }
    if (ok && ::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return Failure{systemError(error)};
    }
    rememberSeen(path, FileStamp::of(written));
    rememberWritten(path, FileStamp::of(written));
    syncFolder(target.absolutePath());
    return {};
}

// Fills `bytes` from the start of the file.
bool readAllAt(int fd, QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            errno = EIO;  // the file got shorter while it was read
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

bool writeAllAt(int fd, const QByteArray &bytes)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes.constData(), size_t(bytes.size()));
}

// Whether the file is written in place: its folder takes no new file beside
// it, but the file itself may be written.
bool writesInPlace(const QString &target)
{
    const QFileInfo file(target);
    return file.isFile() && writableByUser(file) && !folderTakesNewFiles(target);
}

// The new bytes over the old ones in the file itself. The room is taken
// first, so that a full disk fails before a byte is overwritten; a write that
// fails later puts the old bytes back.
Result<> writeInPlace(const QString &path, const QString &target, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failure{systemError(errno)};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        return Failure{systemError(error)};
    }
    if (!unchangedSinceSeen(path, FileStamp::of(info))) {
        ::close(fd);
        return Failure{changedSinceReadReason()};
    }
    QByteArray old(qsizetype(info.st_size), Qt::Uninitialized);
    if (!readAllAt(fd, old)) {
        const int error = errno;
        ::close(fd);
        return Failure{systemError(error)};
    }
    if (const int room = bytes.isEmpty() ? 0 : ::posix_fallocate(fd, 0, off_t(bytes.size()));
        room != 0 && room != EOPNOTSUPP && room != EINVAL) {
        (void)::ftruncate(fd, info.st_size);  // gives back what was taken beyond the old end
        ::close(fd);
        return Failure{systemError(room)};
    }
    if (!writeAllAt(fd, bytes) || ::fsync(fd) != 0 || ::ftruncate(fd, off_t(bytes.size())) != 0
        || ::fsync(fd) != 0) {
        const int error = errno;
        if (writeAllAt(fd, old))
            (void)::ftruncate(fd, off_t(old.size()));
        (void)::fsync(fd);
        ::close(fd);
        return Failure{systemError(error)};
    }
    rememberOwnWrite(path, fd);
    if (::close(fd) != 0)
        return Failure{systemError(errno)};
    return {};
}

}  // namespace

Result<> replaceFileAtomically(const QString &path, const QByteArray &bytes, FileEncoding encoding)
{
    if (Result<> links = checkLinkOwners(path); !links)
        return links;
    const QString target = resolvedFilePath(path);
    const std::lock_guard<std::mutex> turn(replaceTurn());
    if (writesInPlace(target))
        return writeInPlace(path, target, fromEightBit(bytes, encoding));
    if (Result<> writable = checkWritable(target); !writable)
        return writable;
    const QFileInfo info(target);
    if (Result<> written = writeAndRename(path, info, fromEightBit(bytes, encoding)); !written)
        return written;
    removeLeftovers(info);
    return {};
}
