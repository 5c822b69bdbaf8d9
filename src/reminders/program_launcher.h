#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

// Brings Orvane up for the user: a running copy is asked over the session bus
// to show itself (org.freedesktop.Application.Activate under its application
// id); otherwise the program `orvane` in `folder` is started, detached, with
// the desktop session's environment. Only one copy is ever started: while a
// copy runs, even one not yet on the bus, nothing more is started, since two
// copies would each write their own view of the same schedule file.
class ProgramOpener {
public:
    ProgramOpener(const QDBusConnection &connection, const QString &programFolder)
            : bus(connection), folder(programFolder)
    {}

    // `activationToken` lets the desktop bring the window to the front; may be empty.
    void open(const QString &activationToken);

private:
    bool askRunningCopy(const QString &activationToken);
    QStringList sessionEnvironment(const QString &activationToken);

    QDBusConnection bus;
    QString folder;
};
