/*
 * Puts an object on the session bus that turns calls from outside into one callback. A call
 * arrives in handleMessage, which checks interface and method, answers the caller and then runs
 * the callback with the token found in the call's platform data. The bus object is created once
 * registration is attempted and is a child of the application object, so QCoreApplication must
 * exist first.
 */
#include "app/show_requests.h"

#include "app/desktop_identity.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QVariantMap>

namespace {

const QString objectPath = QStringLiteral("/io/github/orvane/Orvane");
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

// The desktop's interface for starting or raising an application by its id.
// The program opens no files and has no actions: Open and ActivateAction show it too.
const QString introspection = QStringLiteral(R"(<interface name="org.freedesktop.Application">
  <method name="Activate"><arg type="a{sv}" name="platform_data" direction="in"/></method>
  <method name="Open"><arg type="as" name="uris" direction="in"/><arg type="a{sv}" name="platform_data" direction="in"/></method>
  <method name="ActivateAction"><arg type="s" name="action_name" direction="in"/><arg type="av" name="parameter" direction="in"/><arg type="a{sv}" name="platform_data" direction="in"/></method>
</interface>
)");

QString tokenOf(const QVariantMap &platformData)
{
    // A missing key gives an empty string, just like an empty token, so both cases fall back to
    // the startup id; with neither present the result is empty.
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    return token.isEmpty() ? platformData.value(QStringLiteral("desktop-startup-id")).toString() : token;
}

class ApplicationObject : public QDBusVirtualObject {
public:
    ApplicationObject(QObject *parent, ShowRequest request)
            : QDBusVirtualObject(parent), show(std::move(request))
    {}

    QString introspect(const QString &) const override { return introspection; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false makes Qt answer the caller with a D-Bus error. A call that names no
        // interface ends here too.
        if (message.interface() != applicationInterface)
            return false;
        // The argument list must not be empty, because last() below needs an element.
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        if ((member != QStringLiteral("Activate") && member != QStringLiteral("Open")
             && member != QStringLiteral("ActivateAction"))
            || arguments.isEmpty())
            return false;
        // The platform data is the last argument of each method.
        const QVariantMap platformData = qdbus_cast<QVariantMap>(arguments.last());
        // The reply is empty, as none of the three methods has an out argument. It is sent before
        // the callback runs, so the caller need not wait for the windows.
        connection.send(message.createReply());
        show(tokenOf(platformData));
        return true;
    }

private:
    ShowRequest show;
};

}  // namespace

bool answerShowRequests(ShowRequest show)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    auto *object = new ApplicationObject(QCoreApplication::instance(), std::move(show));
    // The object first, so that a request that follows the name finds it.
    if (!bus.registerVirtualObject(objectPath, object)
        || !bus.registerService(QString::fromLatin1(desktopEntryId))) {
        // Also reached when the object was registered but the name was refused, for example
        // because another copy owns it; the path is freed before the object is deleted.
        bus.unregisterObject(objectPath);
        delete object;
        return false;
    }
    return true;
}
