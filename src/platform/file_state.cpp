/*
 * Records file versions as stamps taken from stat, and keeps them in two tables keyed by path: one
 * per thread for the version last seen, one shared by the process for its own writes. A save
 * compares the current stamp with the thread's before it replaces the file, then enters the new
 * one in both tables. The link and permission checks run before a file is opened or made.
 */
#include "platform/file_state.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

FileStamp FileStamp::of(const struct stat &info)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

std::optional<FileStamp> FileStamp::at(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return of(info);
    // Only these two errors prove that nothing is there. After another, such as EACCES, the
    // version is unknown, and a save that asks treats the file as changed.
    if (errno == ENOENT || errno == ENOTDIR)
        return FileStamp{};
    return std::nullopt;
}

bool FileStamp::operator==(const FileStamp &other) const
{
    // Two missing files are equal whatever their other fields hold.
    if (!exists || !other.exists)
        return exists == other.exists;
    return device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs;
}

namespace {

QHash<QString, FileStamp> &seenStamps()
{
    // Per thread, so no lock is needed: if one thread reads version 1 and another then saves
    // version 2, the first thread's save is refused as changed.
    thread_local QHash<QString, FileStamp> seen;
    return seen;
}

struct WrittenStamps {
    std::mutex turn;
    QHash<QString, FileStamp> stamps;
};

WrittenStamps &writtenStamps()
{
    static WrittenStamps written;
    return written;
}

}  // namespace

void rememberSeen(const QString &path, const FileStamp &stamp)
{
    seenStamps().insert(path, stamp);
}

std::optional<FileStamp> lastSeen(const QString &path)
{
    const auto found = seenStamps().constFind(path);
    if (found == seenStamps().constEnd())
        return std::nullopt;
    return *found;
}

void rememberWritten(const QString &path, const FileStamp &stamp)
{
    WrittenStamps &written = writtenStamps();
    const std::lock_guard<std::mutex> turn(written.turn);
    written.stamps.insert(path, stamp);
}

bool writtenHere(const QString &path, const FileStamp &stamp)
{
    WrittenStamps &written = writtenStamps();
    const std::lock_guard<std::mutex> turn(written.turn);
    const auto found = written.stamps.constFind(path);
    // Two missing stamps compare equal, so the last test keeps an absent file from counting as
    // written.
    return found != written.stamps.constEnd() && *found == stamp && stamp.exists;
}

Result<> checkLinkOwners(const QString &path)
{
    const uid_t me = ::geteuid();
    std::vector<uid_t> otherOwners;
    QString current = path;
    // The bound ends a loop of links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link {};
        if (::lstat(QFile::encodeName(current).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            break;
        if (link.st_uid != me)
            otherOwners.push_back(link.st_uid);
        current = QFileInfo(current).symLinkTarget();
    }
    if (otherOwners.empty())
        return {};
    const QString shown = QDir::toNativeSeparators(path);
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return Failure{QStringLiteral("%1 is a link that another user owns to a file that does not exist, "
                                      "and such a link is not followed")
                           .arg(shown)};
    // The target must match every foreign owner: a chain with links of users 1001 and 1002 is
    // refused whoever owns the file.
    for (const uid_t owner : otherOwners) {
        if (target.st_uid != owner)
            return Failure{QStringLiteral("%1 is a link that another user owns to a file that is not "
                                          "theirs, and such a link is not followed")
                               .arg(shown)};
    }
    return {};
}

bool writableByUser(const QFileInfo &info)
{
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // For root, isWritable() holds even at mode 0444; the mask then gives 0 and the file counts as
    // read-only.
    return info.isWritable() && (info.permissions() & anyWrite);
}

bool folderTakesNewFiles(const QString &file)
{
    const QFileInfo folder(QFileInfo(file).absolutePath());
    return folder.isDir() && writableByUser(folder);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
