/*
 * Draws the focus ring and the dotted caret frame, each inset to stay inside its rectangle.
 */
#include "windows/focus_ring.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

void paintFocusRing(QWidget *area)
{
    QPainter painter(area);
    QPen pen(area->palette().color(QPalette::Active, QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path: inset by 1, a 2-pixel line covers 0 to 2 from the edge.
    painter.drawRect(QRectF(area->rect()).adjusted(1, 1, -1, -1));
}

void paintCaret(QPainter *painter, const QRect &rect)
{
    painter->save();
    QPen pen = painter->pen();
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}
