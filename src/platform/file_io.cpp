#include "platform/file_io.h"

#include "platform/file_encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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
    }
}

FileContents readFile(const QString &path, const QByteArray *known)
{
    FileContents result;
    // Not blocking: opening a FIFO must not wait for a writer. The kind of
    // file is checked on what was opened, so nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) {
            result.exists = true;
            result.error = systemError(error);
        }
        return result;
    }
    result.exists = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = systemError(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.error = notRegularProblem(path, info.st_mode);
    } else if (!readAll(fd, result.bytes, info.st_size, known)) {
        result.error = systemError(errno);
        result.bytes.clear();
    }
    ::close(fd);
    if (!result.error.isEmpty())
        return result;

    result.encoding = encodingOf(result.bytes);
    if (std::optional<QByteArray> text = toEightBit(result.bytes, result.encoding)) {
        result.bytes = std::move(*text);
    } else {
        result.bytes.clear();
        result.error = QStringLiteral("%1 is damaged UTF-16 text").arg(QDir::toNativeSeparators(path));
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
