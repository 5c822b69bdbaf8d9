/*
 * Talks to the desktop's notification service over D-Bus without blocking: calls go out
 * asynchronously and replies and signals come back through the event loop. What the service can do
 * is asked first, and notifications sent before the answer wait in a queue. The id in each
 * successful reply is remembered, and the signals about clicks, tokens and closing are matched
 * against these ids. When a service registers on the bus, the question is asked again.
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

Notifier::Notifier(const QDBusConnection &bus, const QString &iconName, QObject *parent)
        : QObject(parent), bus(bus), iconName(iconName),
          watcher(new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForRegistration, this))
{
    // The parameter bus hides the member and is const, while connect is not, hence this->bus. The
    // slots are found by their text signature at run time, so a change to their parameters must be
    // made here too.
    this->bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
    this->bus.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                      SLOT(onActivationToken(uint, QString)));
    this->bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
    // The question goes out before the signal, so what a directly connected slot sends in answer
    // to serviceAppeared waits for the new service's capabilities.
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
        // On an error bodyMarkup keeps its last value, false at first. The queue is still sent
        // below, so that each waiting callback gets its answer.
        if (!reply.isError())
            bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        w->deleteLater();
        capabilitiesKnown = true;
        // The queue is emptied before the loop starts, so the loop runs over its own copy, in the
        // order of sending.
        for (const auto &[text, done] : std::exchange(waiting, {}))
            sendNow(text, done);
    });
}

// The callback must not be empty, since it is called without a check. It runs when the reply to
// the Notify call arrives, with false if that was an error.
void Notifier::send(const NotificationText &text, std::function<void(bool delivered)> done)
{
    if (capabilitiesKnown)
        sendNow(text, done);
    else
        waiting.emplace_back(text, std::move(done));
}

void Notifier::sendNow(const NotificationText &text, const std::function<void(bool delivered)> &done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry},
                            {QStringLiteral("category"), QStringLiteral("x-orvane.reminder")}};
    // Id 0 asks for a new notification rather than the replacement of an old one, and -1 leaves
    // the display time to the service. Actions are listed as pairs of key and label;
    // onActionInvoked compares the key "default".
    call << QStringLiteral("Orvane") << uint(0) << iconName << text.summary
         << (bodyMarkup ? escapedForMarkup(text.body) : text.body)
         << QStringList{QStringLiteral("default"), QStringLiteral("Open Orvane")} << hints << int(-1);
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, done](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (!reply.isError())
            shown.insert(reply.value());
        delivered(!reply.isError(), reply.error().message());
        done(!reply.isError());
    });
}

void Notifier::delivered(bool ok, const QString &error)
{
    // One line when notifications stop getting through, not one per reminder.
    if (!ok && !failing)
        qWarning().noquote() << "no notification service answered; reminders wait for one:" << error;
    // Three failures in a row log one line; a success clears the flag, so the next failure is
    // logged again.
    failing = !ok;
}

void Notifier::onActionInvoked(uint id, const QString &actionKey)
{
    // The service's signals also reach us for notifications of other programs, so ids we did not
    // get in a reply are ignored.
    if (!shown.contains(id) || actionKey != QStringLiteral("default"))
        return;
    // value() gives an empty string when no token came before the action.
    emit defaultActionInvoked(tokens.value(id));
}

void Notifier::onActivationToken(uint id, const QString &token)
{
    if (shown.contains(id))
        tokens.insert(id, token);
}

void Notifier::onNotificationClosed(uint id, uint)
{
    // The close signal follows the action signal, so the token is no longer needed.
    shown.remove(id);
    tokens.remove(id);
}
