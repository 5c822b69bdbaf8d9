#pragma once

class QPainter;
class QRect;
class QWidget;

// Draws a frame two pixels wide in the palette's highlight colour along the
// inside edge of `area`, so the control that has the keyboard focus stands out.
void paintFocusRing(QWidget *area);

// Draws the classic dotted caret frame around `rect` in `painter`'s pen colour.
void paintCaret(QPainter *painter, const QRect &rect);
