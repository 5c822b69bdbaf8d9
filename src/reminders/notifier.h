#pragma once

#include "reminders/reminder_plan.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <utility>
#include <vector>

class QDBusServiceWatcher;

// Sends desktop notifications through org.freedesktop.Notifications on the
// session bus, and reports when the user activates one of them.
class Notifier : public QObject {
    Q_OBJECT
public:
    Notifier(const QDBusConnection &bus, const QString &iconName, QObject *parent = nullptr);

    // Sends one notification; `done` learns whether the service took it.
    void send(const NotificationText &text, std::function<void(bool delivered)> done);

signals:
    // The user chose a notification's default action; `activationToken` is the
    // token the notification service gave for it, or empty.
    void defaultActionInvoked(const QString &activationToken);
    // A notification service has just come onto the bus.
    void serviceAppeared();

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onActivationToken(uint id, const QString &token);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    void sendNow(const NotificationText &text, const std::function<void(bool delivered)> &done);
    void delivered(bool ok, const QString &error);

    QDBusConnection bus;
    QString iconName;
    bool bodyMarkup = false;
    // Until the service says whether it reads markup, notifications wait here.
    bool capabilitiesKnown = false;
    std::vector<std::pair<NotificationText, std::function<void(bool)>>> waiting;
    bool failing = false;
    QSet<uint> shown;             // ids of our notifications still on screen
    QHash<uint, QString> tokens;  // activation tokens by notification id
    QDBusServiceWatcher *watcher;
};
