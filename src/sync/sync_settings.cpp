/*
 * Turns the settings file and the optional password file into checked values, or into a failure
 * whose reason can be shown to the user. readSettings() accepts a URL only after checkServerUrl()
 * does, then completes the URL's path and the password file's path. readPasswordFile() is a
 * separate step: it judges the opened file by its owner, mode and size before reading a byte of
 * it.
 */
#include "sync/sync_settings.h"

#include "platform/companion_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 longestPassword = 64 * 1024;

bool onThisMachine(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == u"::1" || host.compare(QStringLiteral("0:0:0:0:0:0:0:1")) == 0)
        return true;
    // 127.0.0.0/8, written as four decimal numbers.
    const QStringList parts = host.split(u'.');
    // Exactly four parts are needed, so the short form 127.1 is refused, and so is a longer host
    // name that merely begins with 127.0.0.1.
    if (parts.size() != 4 || parts.first() != u"127")
        return false;
    for (const QString &part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        // toInt() alone would also take "+1" and "0001"; the sign and length tests refuse these,
        // and the range test refuses 256.
        if (!number || value < 0 || value > 255 || part.size() > 3 || part.startsWith(u'+'))
            return false;
    }
    return true;
}

QString systemError()
{
    // Call this straight after the call that failed, since a later one may overwrite errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

QString settingsFilePath()
{
    return companionSettingsPath(QStringLiteral("sync.conf"));
}

Result<> checkServerUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return Failure{QStringLiteral("Url= is not a valid address")};
    // Tested before the scheme, so a name or password inside the URL is refused for https as well.
    if (!url.userInfo().isEmpty())
        return Failure{
            QStringLiteral("Url= must not hold a user name or password; use User= and the secret service "
                           "or PasswordFile=")};
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return {};
    if (scheme == u"http") {
        if (onThisMachine(url.host()))
            return {};
        return Failure{
            QStringLiteral("plain http is accepted only for a server on this machine; use https for %1")
                .arg(url.host())};
    }
    return Failure{QStringLiteral("Url= must start with https:// (or http:// for this machine)")};
}

Result<SyncSettings> readSettings(const QString &path)
{
    // QSettings reports no error for a file that does not exist, so a missing file has to be
    // caught here.
    if (!QFileInfo(path).isFile())
        return Failure{
            QStringLiteral("no settings: %1 is missing (it needs [Sync] Url= and User=)").arg(path)};
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return Failure{QStringLiteral("%1 cannot be read").arg(path)};
    ini.beginGroup(QStringLiteral("Sync"));
    SyncSettings settings;
    const QString url = ini.value(QStringLiteral("Url")).toString().trimmed();
    settings.user = ini.value(QStringLiteral("User")).toString();
    settings.passwordFile = ini.value(QStringLiteral("PasswordFile")).toString().trimmed();
    if (url.isEmpty() || settings.user.isEmpty())
        return Failure{QStringLiteral("%1 needs Url= and User= in its [Sync] section").arg(path)};
    settings.url = QUrl(url, QUrl::StrictMode);
    if (Result<> safe = checkServerUrl(settings.url); !safe)
        return Failure{safe.reason()};
    // "/tasks" becomes "/tasks/", and an empty path becomes "/".
    if (!settings.url.path().endsWith(u'/'))
        settings.url.setPath(settings.url.path() + u'/');
    // A relative path counts from the settings file's folder, not from the directory the program
    // was started in.
    if (!settings.passwordFile.isEmpty() && QDir::isRelativePath(settings.passwordFile))
        settings.passwordFile = QFileInfo(path).dir().absoluteFilePath(settings.passwordFile);
    return settings;
}

Result<QString> readPasswordFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; the regular file test
    // below then refuses the pipe.
    const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Failure{QStringLiteral("the password file %1 cannot be opened: %2").arg(path, systemError())};
    struct stat info {};
    QString refusal;
    // The checks ask the open descriptor, not the path, so they hold for the very file that is
    // read even if the path is replaced meanwhile. Modes 0600 and 0400 pass, 0640 does not.
    if (::fstat(fd, &info) != 0)
        refusal = systemError();
    else if (!S_ISREG(info.st_mode))
        refusal = QStringLiteral("it is not a regular file");
    else if (info.st_uid != ::geteuid())
        refusal = QStringLiteral("it belongs to another user");
    else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        refusal = QStringLiteral("others may read or change it (run: chmod 600 %1)").arg(path);
    else if (info.st_size > longestPassword)
        refusal = QStringLiteral("it is too large for a password");
    QByteArray bytes;
    if (refusal.isEmpty()) {
        bytes.resize(qsizetype(info.st_size));
        const ssize_t got = ::read(fd, bytes.data(), size_t(bytes.size()));
        if (got < 0)
            refusal = systemError();
        else
            bytes.truncate(got);
    }
    ::close(fd);
    if (!refusal.isEmpty())
        return Failure{QStringLiteral("the password file %1 is refused: %2").arg(path, refusal)};
    // Only the first line counts, without its line ending: "abc\r\nnote" gives "abc". An empty
    // first line is refused below, even if more lines follow.
    const qsizetype end = bytes.indexOf('\n');
    QString password = QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
    if (password.endsWith(u'\r'))
        password.chop(1);
    if (password.isEmpty())
        return Failure{QStringLiteral("the password file %1 is empty").arg(path)};
    return password;
}
