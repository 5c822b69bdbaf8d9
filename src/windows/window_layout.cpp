#include "windows/window_layout.h"

#include "windows/focus_announcer.h"
#include "windows/line_edit_accessible.h"

#include <QIcon>
#include <QPushButton>

void setUpFixedWindow(QWidget *window, const QString &caption, const QRect &client, const QIcon &icon)
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint);
    window->setWindowTitle(caption);
    window->setWindowIcon(icon);
    window->setGeometry(client);
    window->setFixedSize(client.size());
    installLineEditAccessible();
    installFocusAnnouncer();
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *button = place(new QPushButton(caption, parent), name, geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}
