/*
 * Gets the program in front of the user, trying a running copy first. open() asks a copy that owns
 * the bus name, then looks through /proc for one that has not got that far, and starts a new
 * process only when both find nothing. The activation token travels along either path: as platform
 * data in the bus call, or as environment variables of the new process. The bus calls block, so
 * open() can take several seconds.
 */
#include "reminders/program_launcher.h"

#include "reminders/detached_start.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace {

const QString applicationId = QStringLiteral("io.github.orvane.Orvane");
const QString applicationPath = QStringLiteral("/io/github/orvane/Orvane");

// Whether a process of this user runs the executable at `program`.
bool isRunning(const QString &program)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // The link target is an absolute path with symlinks resolved, so `program` must be
        // canonical too. A link that cannot be read gives an empty target and does not match.
        if (numeric && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program)
            return true;
    }
    return false;
}

}  // namespace

bool ProgramOpener::askRunningCopy(const QString &activationToken)
{
    // The connection is checked first because interface() can be null without one. Asking for the
    // owner before calling matters too: a call to an unowned name can make the bus start a service
    // for it.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(applicationId))
        return false;
    QVariantMap platformData;
    if (!activationToken.isEmpty()) {
        platformData.insert(QStringLiteral("activation-token"), activationToken);
        platformData.insert(QStringLiteral("desktop-startup-id"), activationToken);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(applicationId, applicationPath,
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    call << platformData;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    // Either way it runs, and a second copy must not start.
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning().noquote() << "the running Orvane did not answer:" << reply.errorMessage();
    return true;
}

// The environment the program gets: ours, with what the systemd user manager
// holds for the graphical session (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY...),
// which a service it started before the session came up lacks.
QStringList ProgramOpener::sessionEnvironment(const QString &activationToken)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.systemd1.Manager") << QStringLiteral("Environment");
    if (bus.isConnected()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.systemd1"))) {
        const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
        if (reply.isValid()) {
            // Entries read NAME=value and replace ours of the same name. The split is at the first
            // equals sign, so A=b=c sets A to b=c; an entry without a name is skipped. If the
            // manager gives no valid reply, our own environment is used as it is.
            for (const QString &entry : reply.value().variant().toStringList()) {
                const qsizetype equals = entry.indexOf(u'=');
                if (equals > 0)
                    environment.insert(entry.left(equals), entry.mid(equals + 1));
            }
        }
    }
    // A token inherited by this process or held by the manager belongs to another activation, so
    // both variables go before the new one is set.
    environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    if (!activationToken.isEmpty()) {
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), activationToken);
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), activationToken);
    }
    return environment.toStringList();
}

void ProgramOpener::open(const QString &activationToken)
{
    if (askRunningCopy(activationToken))
        return;
    // Resolving symlinks gives the path in the form isRunning() compares; the result is empty when
    // the file does not exist.
    const QString program = QFileInfo(QDir(folder).filePath(QStringLiteral("orvane"))).canonicalFilePath();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        qWarning().noquote() << "there is no program to open in" << folder;
        return;
    }
    if (isRunning(program)) {
        qInfo().noquote() << "Orvane is already starting";
        return;
    }
    if (Result<> started = startDetached(program, folder, sessionEnvironment(activationToken)); !started)
        qWarning().noquote() << "Orvane could not be started:" << started.reason();
}
