#include "windows/focus_announcer.h"

#include "windows/line_edit_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

// The entry under the list's caret as the focused child of the list.
void reportCurrentEntry(QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!QAccessible::isActive() || !current.isValid() || !view->hasFocus())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface *entry = table ? table->cellAt(current.row(), current.column()) : nullptr;
    const int child = entry ? list->indexOfChild(entry) : -1;
    if (child < 0)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

class FocusAnnouncer : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::FocusIn && type != QEvent::FocusOut) || resending || !watched->isWidgetType())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (auto *box = qobject_cast<QLineEdit *>(watched)) {
            // The box handles the same event, with its reports held back; it
            // behaves the same whether or not a screen reader listens.
            const QuietBoxReports quiet(box);
            resending = true;
            QFocusEvent copy(type, reason);
            QCoreApplication::sendEvent(box, &copy);
            resending = false;
            return true;
        }
        // A click reports the entry it makes current itself.
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        if (view && type == QEvent::FocusIn && reason != Qt::MouseFocusReason)
            reportCurrentEntryLater(view);
        return false;
    }

private:
    // After the toolkit's own report of the list, which follows this event.
    static void reportCurrentEntryLater(QAbstractItemView *view)
    {
        QPointer<QAbstractItemView> guard(view);
        QMetaObject::invokeMethod(
            view,
            [guard] {
                if (guard)
                    reportCurrentEntry(guard);
            },
            Qt::QueuedConnection);
    }

    bool resending = false;
};

}  // namespace

void installFocusAnnouncer()
{
    static QPointer<FocusAnnouncer> announcer;  // goes with the application object
    if (announcer || !qApp)
        return;
    announcer = new FocusAnnouncer(qApp);
    qApp->installEventFilter(announcer);
}
