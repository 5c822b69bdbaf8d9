/*
 * Lets a screen reader hear text through two widgets of no size: an outer one reported as a status
 * bar and its child, reported as a notification. The constructor installs the factory that gives
 * them these roles. announce() keeps the text as the child's accessible name, and message() reads
 * it back from there.
 */
#include "windows/status_line.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StatusBar) {}
};

class StatusNoticeAccessible : public QAccessibleWidget {
public:
    explicit StatusNoticeAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? widget()->accessibleName() : QString();
    }
};

// Returning nullptr leaves an object to the other factories. The parent check keeps ordinary
// QWidgets elsewhere from becoming notifications.
QAccessibleInterface *statusFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String(StatusLine::staticMetaObject.className()))
        return new StatusLineAccessible(widget);
    // The line's one child, a plain widget: its accessible name is the message.
    if (className == QLatin1String("QWidget") && qobject_cast<StatusLine *>(widget->parentWidget()))
        return new StatusNoticeAccessible(widget);
    return nullptr;
}

}  // namespace

StatusLine::StatusLine(QWidget *window) : QWidget(window), notice(new QWidget(this))
{
    // The initialiser of a static runs once, so further status lines do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(statusFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("statusLine"));
    setGeometry(0, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    notice->setGeometry(0, 0, 0, 0);
    notice->hide();
}

void StatusLine::announce(const QString &message)
{
    // Showing the notification is what a reader hears; it reads the name then.
    notice->hide();
    notice->setAccessibleName(message);
    notice->show();
}

QString StatusLine::message() const
{
    return notice->accessibleName();
}
