#include "windows/drop_down_list.h"

#include "windows/compact_combo_style.h"
#include "windows/drop_down_accessible.h"

#include <QAccessible>

DropDownList::DropDownList(QWidget *parent) : QComboBox(parent)
{
    auto *style = new CompactComboStyle;
    style->setParent(this);
    setStyle(style);

    installDropDownAccessible();
    // Qt reports the new value itself; the description follows the current entry too.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    });
}
