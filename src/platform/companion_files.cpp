/*
 * Works out where the companion programs' files belong, purely as path strings: no folder is
 * created and no file is looked up.
 */
#include "platform/companion_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

// An XDG base folder: the variable's value where it is an absolute path, else
// the fallback under the home folder.
QString baseFolder(const char *variable, const QString &underHome)
{
    QString base = qEnvironmentVariable(variable);
    // A relative value would make the path depend on the working directory of each program.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u'/' + underHome;
    return base;
}

}  // namespace

QString companionSettingsPath(const QString &name)
{
    return QDir(baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")))
        .filePath(QStringLiteral("orvane/") + name);
}

QString companionStateFolder()
{
    return QDir(baseFolder("XDG_STATE_HOME", QStringLiteral(".local/state")))
        .filePath(QStringLiteral("orvane"));
}

QString companionStatePath(const QString &schedulePath, const QString &kind, const QString &suffix)
{
    // The first 16 hex digits (64 bits) keep the name short and free of slashes. Links are not
    // resolved, so a schedule reached through a symbolic link gets a different id. Changing the
    // hash or the length would orphan existing state files.
    const QByteArray id = QCryptographicHash::hash(QFileInfo(schedulePath).absoluteFilePath().toUtf8(),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(16);
    // One arg() call fills all three places at once, so a "%2" inside `kind` stays as it is.
    return QDir(companionStateFolder())
        .filePath(QStringLiteral("%1-%2.%3").arg(kind, QString::fromLatin1(id), suffix));
}
