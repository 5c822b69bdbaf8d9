#pragma once

#include "reminders/reminder_plan.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QDBusServiceWatcher;

// Sends desktop notifications through org.freedesktop.Notifications on the
// session bus, and reports when the user activates one of them.
class Notifier : public QObject {
    Q_OBJECT
public:
    // `iconName` names the icon in the theme; `iconFile` is its file, for
    // servers that do not look icons up by name (empty: none).
    Notifier(const QDBusConnection &bus, const QString &iconName, const QString &iconFile,
             QObject *parent = nullptr);

    // Sends one notification, which stays until the user dismisses it. Where
    // the server offers actions, `choices` (key, label pairs) are offered
    // beside the default action, which opens Orvane. `done` learns whether
    // the server took it, and its id.
    using Delivered = std::function<void(bool delivered, uint id)>;
    void send(const NotificationText &text, const QStringList &choices, Delivered done);

    // Whether the server said it offers actions.
    bool offersActions() const { return actions; }

signals:
    // The user chose an action of a notification of ours ("default" for the
    // notification itself); `activationToken` is the token the server gave
    // for it, or empty.
    void actionInvoked(uint id, const QString &actionKey, const QString &activationToken);
    // A notification of ours is gone from the screen.
    void closed(uint id);
    // A notification service has just come onto the bus.
    void serviceAppeared();

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onActivationToken(uint id, const QString &token);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    struct Waiting {
        NotificationText text;
        QStringList actions;
        Delivered done;
    };
    void sendNow(const Waiting &notification);
    void delivered(bool ok, const QString &error);

    QDBusConnection bus;
    QString iconName;
    QString iconFile;
    bool bodyMarkup = false;
    bool actions = false;
    // Until the server says whether it reads markup, notifications wait here.
    bool capabilitiesKnown = false;
    std::vector<Waiting> waiting;
    bool failing = false;
    QSet<uint> shown;             // ids of our notifications still on screen
    QHash<uint, QString> tokens;  // activation tokens by notification id
    QDBusServiceWatcher *watcher;
};
