#include "platform/exe_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString executableFolder()
{
    // The kernel's link to the running image; resolving it gives the real file
    // whatever symbolic link or working folder the program was started from.
    const QString image = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!image.isEmpty())
        return QFileInfo(image).absolutePath();

    // No /proc, or the image was deleted while running.
    QString fallback = QCoreApplication::applicationDirPath();
    if (fallback.isEmpty())
        return fallback;
    const QString canonical = QDir(fallback).canonicalPath();
    return canonical.isEmpty() ? QDir::cleanPath(fallback) : canonical;
}

QString scheduleFilePath()
{
    return QDir(executableFolder()).filePath(QStringLiteral("schedule.ini"));
}
