/*
 * Answers screen readers for drop-down lists. Qt calls the registered factory with an object's
 * class name, the factory wraps a matching widget, and the wrapper reads its answers from the live
 * combo box, keeping no state of its own. The visibility of the popup's view decides the expanded
 * state, the hit test and what the two actions do, so these agree with each other.
 */
#include "windows/drop_down_accessible.h"

#include "windows/drop_down_list.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace {

class DropDownAccessible : public QAccessibleWidget {
public:
    explicit DropDownAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Value: return box()->currentText();
        case QAccessible::Description: {
            const QString own = QAccessibleWidget::text(kind);
            return own.isEmpty() ? box()->currentText() : own;
        }
        default:  // the name is the accessible name (or the buddy label's text)
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        return state;
    }

    // The one child is the list the drop-down opens; its entries say the choices.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Compares the object behind the interface, so the view needs no look-up; anything else,
        // null included, gives -1.
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *list = child(0);
        // The point and the rectangle are both in screen coordinates; a closed list is never hit.
        return list && box()->view()->isVisible() && list->rect().contains(x, y) ? list : nullptr;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Both actions toggle, so show-menu on an open list closes it.
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
};

QAccessibleInterface *dropDownFactory(const QString &className, QObject *object)
{
    if (object && object->isWidgetType()
        && className == QLatin1String(DropDownList::staticMetaObject.className()))
        return new DropDownAccessible(static_cast<QWidget *>(object));
    // Null lets Qt go on to other factories and then to the base class's name.
    return nullptr;
}

}  // namespace

void installDropDownAccessible()
{
    // Each DropDownList constructor calls this function; the static's initialiser runs once, so
    // the factory is registered once.
    static const bool installed = [] {
        QAccessible::installFactory(dropDownFactory);
        return true;
    }();
    (void)installed;
}
