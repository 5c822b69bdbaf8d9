#include "windows/compact_combo_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionComplex>

namespace {

// The down arrow of Qt's own styles is 8 pixels wide at any scale factor.
constexpr int arrowWidth = 8;
// Pixels between the frame and the edit field, on the side away from the arrow.
constexpr int textGap = 1;

}  // namespace

// Over a fresh copy of the application's style, which the proxy then owns.
CompactComboStyle::CompactComboStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QRect CompactComboStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                        SubControl part, const QWidget *widget) const
{
    const QRect usual = QProxyStyle::subControlRect(control, option, part, widget);
    if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
        return usual;

    // Worked out left to right (arrow on the right), then mirrored back for
    // right-to-left layouts.
    const Qt::LayoutDirection direction = option->direction;
    const QRect box = option->rect;
    const QRect usualArrow =
        visualRect(direction, box, QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget));
    const int freed = qMax(0, usualArrow.width() - arrowWidth);
    if (part == SC_ComboBoxArrow)
        return visualRect(direction, box, usualArrow.adjusted(freed, 0, 0, 0));

    const QRect edit = visualRect(direction, box, usual);
    const int firstColumn = box.left() + pixelMetric(PM_ComboBoxFrameWidth, option, widget) + textGap;
    const int trimmed = qMax(0, edit.left() - firstColumn);
    return visualRect(direction, box, edit.adjusted(-trimmed, 0, freed, 0));
}
