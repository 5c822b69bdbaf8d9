#include "windows/drop_down_list.h"

#include "windows/compact_combo_style.h"
#include "windows/drop_down_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QKeyEvent>

DropDownList::DropDownList(QWidget *parent) : QComboBox(parent)
{
    auto *style = new CompactComboStyle;
    style->setParent(this);
    setStyle(style);

    installDropDownAccessible();
    // Qt reports the new value itself; the description follows the current
    // entry too, for readers that keep the description they were given. Qt
    // 6.4.2 (Debian 12's) sends the box itself in place of the new
    // description, which Orca cannot say ("bad content"): a key's change is
    // said through the window's status line instead (changedByKey). That
    // status line can go once Qt sends the description's text.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    });
}

void DropDownList::keyPressEvent(QKeyEvent *event)
{
    const int before = currentIndex();
    const bool closed = !view()->isVisible();
    QComboBox::keyPressEvent(event);
    if (closed && !view()->isVisible() && currentIndex() != before)
        emit changedByKey();
}
