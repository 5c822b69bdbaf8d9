#pragma once

#include <QRect>
#include <QString>
#include <initializer_list>

class QIcon;
class QPushButton;
class QWidget;

// A rectangle given in twips (1/1440 inch), in device-independent pixels:
// 15 twips to the pixel. Qt scales those for high-DPI screens itself.
constexpr QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// A top-level window of fixed size with minimise and close buttons and the
// system menu, but no maximise button. `client` places the client area.
void setUpFixedWindow(QWidget *window, const QString &caption, const QRect &client, const QIcon &icon);

// Names a control and puts it at `geometry` within its parent.
template <class Control>
Control *place(Control *control, const char *name, const QRect &geometry)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

// A push button that never acts as a default button (Enter in a field starts
// nothing); Enter on the button itself presses it.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);

// Tab moves the focus through `widgets` in this order, then back to the first.
void chainTabOrder(std::initializer_list<QWidget *> widgets);
