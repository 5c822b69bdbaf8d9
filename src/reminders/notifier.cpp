/*
 * Sends notifications to the desktop's notification service over D-Bus and passes clicks and
 * closings back as Qt signals. A notification waits in a queue until the server has answered what
 * it can do, because that decides whether the body is escaped and whether extra actions are
 * offered. The reply to Notify then gives the id, which is remembered until the notification
 * closes. Signals about ids not remembered are dropped, and an activation token is held per id for
 * the action signal that follows it.
 */
#include "reminders/notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString desktopEntry = QStringLiteral("io.github.orvane.Orvane");

// Servers that read markup in the body would take "<" and "&" in a
// description as the start of a tag or an entity.
QString escapedForMarkup(const QString &text)
{
    return text.toHtmlEscaped();
}

}  // namespace

Notifier::Notifier(const QDBusConnection &connection, const QString &icon, const QString &imageFile,
                   QObject *parent)
        : QObject(parent), bus(connection), iconName(icon), iconFile(imageFile),
          watcher(
              new QDBusServiceWatcher(service, connection, QDBusServiceWatcher::WatchForRegistration, this))
{
    // These signals can also concern other programs' notifications, so each handler checks the id
    // against `shown`.
    this->bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
    this->bus.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                      SLOT(onActivationToken(uint, QString)));
    this->bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
    // A newly registered server may have other abilities, so they are asked for again. Asking
    // comes before serviceAppeared, so that whatever a listener sends at once is queued until the
    // answer.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        askCapabilities();
        emit serviceAppeared();
    });
    askCapabilities();
}

void Notifier::askCapabilities()
{
    capabilitiesKnown = false;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // On an error the two flags keep their earlier values, but the queue below is still
        // released; each notification then learns its own fate from its Notify call.
        if (!reply.isError()) {
            bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
            actions = reply.value().contains(QStringLiteral("actions"));
        }
        w->deleteLater();
        capabilitiesKnown = true;
        // The queue is emptied as it is taken, so a later capabilities answer cannot send the same
        // notifications again.
        for (const Waiting &notification : std::exchange(waiting, {}))
            sendNow(notification);
    });
}

void Notifier::send(const NotificationText &text, const QStringList &choices, Delivered done)
{
    Waiting notification{text, choices, std::move(done)};
    if (capabilitiesKnown)
        sendNow(notification);
    else
        waiting.push_back(std::move(notification));
}

void Notifier::sendNow(const Waiting &notification)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry},
                      {QStringLiteral("category"), QStringLiteral("x-orvane.reminder")}};
    if (!iconFile.isEmpty())
        hints.insert(QStringLiteral("image-path"), iconFile);
    // The list alternates key and label, so notification.actions must come in such pairs too.
    // "default" is the key for a click on the notification itself and is offered whatever the
    // server said.
    QStringList offered{QStringLiteral("default"), QStringLiteral("Open Orvane")};
    if (actions)
        offered += notification.actions;
    // Only the body is escaped, and only for servers that read markup there: "R&D" goes out as
    // "R&amp;D" to those and unchanged to others, which would show the entity literally. The uint
    // 0 asks for a new notification and replaces none.
    const NotificationText &text = notification.text;
    // Timeout 0: a reminder stays on screen until the user dismisses it or acts on it.
    call << QStringLiteral("Orvane") << uint(0) << iconName << text.summary
         << (bodyMarkup ? escapedForMarkup(text.body) : text.body) << offered << hints << int(0);
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // `done` is copied into the lambda because the notification it came from may be gone when the
    // reply arrives.
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, done = notification.done](QDBusPendingCallWatcher *w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                // A failed call reports id 0 to `done`. A good id enters `shown` before `done`
                // runs, so the callback can already count on it being known.
                const uint id = reply.isError() ? 0 : reply.value();
                if (!reply.isError())
                    shown.insert(id);
                delivered(!reply.isError(), reply.error().message());
                done(!reply.isError(), id);
            });
}

void Notifier::delivered(bool ok, const QString &error)
{
    // One line when notifications stop getting through, not one per reminder.
    if (!ok && !failing)
        qWarning().noquote() << "no notification service answered; reminders wait for one:" << error;
    // A success arms the warning again: failure, failure, success, failure logs two lines.
    failing = !ok;
}

void Notifier::onActionInvoked(uint id, const QString &actionKey)
{
    // The token is empty when the server sent none before the action.
    if (shown.contains(id))
        emit actionInvoked(id, actionKey, tokens.value(id));
}

void Notifier::onActivationToken(uint id, const QString &token)
{
    // Kept until the action signal asks for it or the notification closes.
    if (shown.contains(id))
        tokens.insert(id, token);
}

void Notifier::onNotificationClosed(uint id, uint)
{
    // The close signal follows the action signal, so the token is no longer needed.
    if (!shown.remove(id))
        return;
    // Reached once per notification, since the id has just left `shown`; a repeated close signal
    // emits nothing.
    tokens.remove(id);
    emit closed(id);
}
