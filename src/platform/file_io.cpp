#include "platform/file_io.h"

#include "platform/file_encoding.h"
#include "platform/file_state.h"
#include "platform/file_wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a file must have been left alone to be read at once, and for how
// long a file that keeps changing is read again before the read gives up.
constexpr int settleMs = 100;
constexpr int changingLimitMs = 5000;

QString notRegularProblem(const QString &path, mode_t mode)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (S_ISDIR(mode))
        return QStringLiteral("%1 is a folder").arg(shown);
    return QStringLiteral("%1 is not an ordinary file").arg(shown);
}

// One read(), again when a signal cut it short: the bytes read, 0 at the
// end of the file, -1 on an error.
ssize_t readSome(int fd, char *buffer, size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Reads the file while it matches `known`, keeping nothing: true, with
// `matched` its size, when the whole file is `known`. Otherwise `bytes` gets
// what matched and the first chunk that did not.
bool matchesKnown(int fd, const QByteArray &known, qint64 sizeHint, QByteArray &bytes, bool &failed)
{
    char chunk[64 * 1024];
    qsizetype matched = 0;
    for (;;) {
        const ssize_t got = readSome(fd, chunk, sizeof chunk);
        if (got < 0) {
            failed = true;
            return false;
        }
        if (got == 0 && matched == known.size())
            return true;
        if (got == 0 || got > known.size() - matched
            || std::memcmp(chunk, known.constData() + matched, size_t(got)) != 0) {
            bytes.reserve(qsizetype(sizeHint) + 1);
            bytes.append(known.constData(), matched);
            bytes.append(chunk, qsizetype(got));
            return false;
        }
        matched += got;
    }
}

// Reads an open file to its end. While `known` (if given) matches what is
// read, nothing is kept: then `bytes` is `known` itself.
bool readAll(int fd, QByteArray &bytes, qint64 sizeHint, const QByteArray *known = nullptr)
{
    if (known && known->size() == sizeHint) {
        bool failed = false;
        if (matchesKnown(fd, *known, sizeHint, bytes, failed)) {
            bytes = *known;
            return true;
        }
        if (failed)
            return false;
    } else {
        bytes.reserve(qsizetype(sizeHint) + 1);
    }
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = readSome(fd, chunk, sizeof chunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(chunk, qsizetype(got));
        if (bytes.size() > maxScheduleFileSize)
            return true;  // a file that grows while it is read: the caller refuses it
    }
}

// One read of the file, with its version before and after it.
struct Attempt {
    FileContents contents;
    FileStamp stamp;
    bool steady = false;  // the size and modification time did not change during the read
};

bool tooLarge(qint64 size)
{
    return size > maxScheduleFileSize;
}

QString tooLargeProblem(const QString &path)
{
    return QStringLiteral("%1 is larger than %2 MB, more than a schedule may be")
        .arg(QDir::toNativeSeparators(path))
        .arg(maxScheduleFileSize / (1024 * 1024));
}

// Reads an open regular file whose version is `before`.
void readOpen(int fd, const QString &path, const struct stat &before, const QByteArray *known,
              Attempt &attempt)
{
    FileContents &result = attempt.contents;
    if (tooLarge(before.st_size)) {
        result.read = Failure{tooLargeProblem(path)};
        return;
    }
    try {
        if (!readAll(fd, result.bytes, before.st_size, known)) {
            result.read = Failure{systemError(errno)};
            result.bytes.clear();
            return;
        }
    } catch (const std::bad_alloc &) {
        result.bytes = QByteArray();
        result.read = Failure{QStringLiteral("%1 does not fit in memory").arg(QDir::toNativeSeparators(path))};
        return;
    }
    if (tooLarge(result.bytes.size())) {
        result.bytes = QByteArray();
        result.read = Failure{tooLargeProblem(path)};
        return;
    }
    struct stat after {};
    attempt.stamp = FileStamp::of(before);
    attempt.steady = ::fstat(fd, &after) == 0 && FileStamp::of(after) == attempt.stamp
                     && result.bytes.size() == before.st_size;
}

Attempt readOnce(const QString &path, const QByteArray *known)
{
    Attempt attempt;
    FileContents &result = attempt.contents;
    // Not blocking: opening a FIFO must not wait for a writer. The kind of
    // file is checked on what was opened, so nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            result.exists = true;
            result.read = Failure{systemError(error)};
        }
        attempt.steady = !result.exists;
        return attempt;
    }
    result.exists = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        result.read = Failure{systemError(errno)};
    else if (!S_ISREG(info.st_mode))
        result.read = Failure{notRegularProblem(path, info.st_mode)};
    else
        readOpen(fd, path, info, known, attempt);
    ::close(fd);
    return attempt;
}

qint64 nowNs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A steady read is taken at once when nothing suggests that a writer is
// still at work: the bytes are those read before, or this process wrote
// this version, or nobody has touched the file for a while.
bool settledAtOnce(const QString &path, const Attempt &attempt, const QByteArray *known)
{
    if (known && attempt.contents.bytes.size() == known->size()
        && (attempt.contents.bytes.constData() == known->constData() || attempt.contents.bytes == *known))
        return true;
    if (writtenHere(path, attempt.stamp))
        return true;
    return nowNs() - attempt.stamp.modifiedNs >= qint64(settleMs) * 1000000;
}

bool sameRead(const std::optional<Attempt> &earlier, const Attempt &later)
{
    return earlier && earlier->stamp == later.stamp && earlier->contents.bytes == later.contents.bytes;
}

// Reads until a read can be trusted not to be a half-written file: see
// readFileBytes.
FileContents readSettled(const QString &path, const QByteArray *known)
{
    if (Result<> links = checkLinkOwners(path); !links) {
        FileContents refused;
        refused.exists = true;
        refused.read = Failure{links.reason()};
        return refused;
    }
    FileWait wait;
    const QDeadlineTimer deadline(changingLimitMs);
    std::optional<Attempt> earlier;
    for (;;) {
        Attempt attempt = readOnce(path, known);
        if (!attempt.contents.read)
            return attempt.contents;
        if (!attempt.contents.exists) {
            rememberSeen(path, FileStamp{});
            return attempt.contents;
        }
        if (attempt.steady && (settledAtOnce(path, attempt, known) || sameRead(earlier, attempt))) {
            rememberSeen(path, attempt.stamp);
            return std::move(attempt.contents);
        }
        if (attempt.steady)
            earlier = std::move(attempt);
        else
            earlier.reset();
        if (deadline.hasExpired()) {
            FileContents changing;
            changing.exists = true;
            changing.read = Failure{QStringLiteral("another program has kept changing %1 for %2 seconds")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(changingLimitMs / 1000)};
            return changing;
        }
        wait.pause(settleMs);
    }
}

FileContents readFile(const QString &path, const QByteArray *known)
{
    FileContents result = readSettled(path, known);
    if (!result.read || !result.exists)
        return result;
    result.encoding = encodingOf(result.bytes);
    if (std::optional<QByteArray> text = toEightBit(result.bytes, result.encoding)) {
        result.bytes = std::move(*text);
    } else {
        result.bytes.clear();
        result.read = Failure{QStringLiteral("%1 is damaged UTF-16 text").arg(QDir::toNativeSeparators(path))};
    }
    return result;
}

}  // namespace

FileContents readFileBytes(const QString &path)
{
    return readFile(path, nullptr);
}

FileContents readFileBytes(const QString &path, const QByteArray &known)
{
    // Only 8-bit text is read as it is stored; UTF-16 text is converted.
    const bool comparable = !known.isEmpty() && encodingOf(known) == FileEncoding::EightBit;
    return readFile(path, comparable ? &known : nullptr);
}

QString resolvedFilePath(const QString &path)
{
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();
    }
    return current;
}

bool changedSinceRead(const Result<> &result)
{
    return !result && result.reason() == changedSinceReadReason();
}

const QString &changedSinceReadReason()
{
    static const QString reason = QStringLiteral("another program saved it at the same moment");
    return reason;
}
