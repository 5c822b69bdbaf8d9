#pragma once

#include <QProxyStyle>

// The application's style for one narrow drop-down list: the arrow keeps only
// the width of the arrow it draws and the text starts just inside the frame,
// so the closed box shows entries that the usual margins would cut off. The
// box keeps its size and font. Use it for drop-downs that cannot be typed in.
class CompactComboStyle : public QProxyStyle {
    Q_OBJECT
public:
    CompactComboStyle();

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override;
};
