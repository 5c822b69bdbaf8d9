#include "app/show_requests.h"

#include "app/desktop_identity.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace {

const QString objectPath = QStringLiteral("/io/github/orvane/Orvane");

QString tokenOf(const QVariantMap &platformData)
{
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    return token.isEmpty() ? platformData.value(QStringLiteral("desktop-startup-id")).toString() : token;
}

// The desktop's interface for starting or raising an application by its id.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    ApplicationAdaptor(QObject *parent, ShowRequest show)
            : QDBusAbstractAdaptor(parent), show(std::move(show))
    {}

public slots:
    void Activate(const QVariantMap &platformData) { show(tokenOf(platformData)); }
    // The program opens no files: a request to open some shows it.
    void Open(const QStringList &, const QVariantMap &platformData) { show(tokenOf(platformData)); }
    void ActivateAction(const QString &, const QVariantList &, const QVariantMap &platformData)
    {
        show(tokenOf(platformData));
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
    auto *holder = new QObject(QCoreApplication::instance());
    new ApplicationAdaptor(holder, std::move(show));
    // The object first, so that a request that follows the name finds it.
    if (!bus.registerObject(objectPath, holder)
        || !bus.registerService(QString::fromLatin1(desktopEntryId))) {
        bus.unregisterObject(objectPath);
        delete holder;
        return false;
    }
    return true;
}

#include "show_requests.moc"
