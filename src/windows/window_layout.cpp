#include "windows/window_layout.h"

#include "windows/focus_announcer.h"
#include "windows/focus_ring.h"
#include "windows/line_edit_accessible.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// Enter or Return on the focused button presses it, as Space does. No button
// is a default button, so Enter in a text box still starts nothing. The
// focused button draws the lists' focus ring over the style's thin outline.
class PressOnEnter : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        if (hasFocus())
            paintFocusRing(this);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, so that bit is ignored; Ctrl+Enter still goes to
        // QPushButton.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            // A held key presses once: its repeats are accepted but do not click.
            if (!event->isAutoRepeat())
                click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

}  // namespace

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
    QPushButton *button = place(new PressOnEnter(caption, parent), name, geometry);
    // Inside a QDialog auto-default starts on, which would let Enter in a field click the button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        // The first widget has no predecessor: A, B, C gives the pairs A-B and B-C.
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}
