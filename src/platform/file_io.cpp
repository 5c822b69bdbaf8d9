#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

FileContents readFileBytes(const QString &path)
{
    FileContents result;
    QFile file(path);
    if (!file.exists())
        return result;
    result.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        result.error = file.errorString();
    return result;
}

namespace {

// Follows a chain of symbolic links to the file they finally name (which may
// not exist yet), so that a linked schedule file is written through to its target.
QString linkTarget(const QString &path)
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

// Write permission as the user set it: root may write anywhere, but a file or
// folder its owner made read-only is not to be replaced behind their back.
bool writableByUser(const QFileInfo &info)
{
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.isWritable() && (info.permissions() & anyWrite);
}

QString checkWritable(const QString &target)
{
    const QFileInfo file(target);
    if (file.isDir())
        return QStringLiteral("%1 is a folder").arg(QDir::toNativeSeparators(target));
    if (file.exists() && !writableByUser(file))
        return QStringLiteral("%1 is read-only").arg(QDir::toNativeSeparators(target));
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!writableByUser(folder))
        return QStringLiteral("the folder %1 is read-only").arg(QDir::toNativeSeparators(folder.filePath()));
    return {};
}

} // namespace

QString replaceFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QString target = linkTarget(path);
    if (QString problem = checkWritable(target); !problem.isEmpty())
        return problem;

    // QSaveFile writes a new file beside the target, flushes it to disk on
    // commit and renames it over the target, keeping the old file's permissions.
    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
