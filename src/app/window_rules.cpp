#include "app/window_rules.h"

#include <QCoreApplication>

namespace {

std::function<void()> endHandler = [] { QCoreApplication::exit(0); };

void destroy(QPointer<QWidget> &slot)
{
    if (!slot)
        return;
    QWidget *window = slot;
    slot = nullptr;
    window->hide();
    // Later, because this may run inside the window's own close event.
    window->deleteLater();
}

}  // namespace

QPointer<QWidget> &mainWindowSlot()
{
    static QPointer<QWidget> slot;
    return slot;
}

QPointer<QWidget> &allWindowSlot()
{
    static QPointer<QWidget> slot;
    return slot;
}

bool isShown(const QWidget *window)
{
    return window && window->isVisible();
}

void endUnlessOtherWindowOpen(bool otherOpen, const QWidget *otherWindow)
{
    if (!otherOpen || !isShown(otherWindow))
        endProgram();
}

void windowClosed(QWidget *window)
{
    if (window == mainWindowSlot())
        destroy(mainWindowSlot());
    else if (window == allWindowSlot())
        destroy(allWindowSlot());
    else
        return;  // already gone: its close step ended the program
    // A program without any window has nothing left to do.
    if (!mainWindowSlot() && !allWindowSlot())
        endProgram();
}

void discardWindows()
{
    destroy(mainWindowSlot());
    destroy(allWindowSlot());
}

void endProgram()
{
    discardWindows();
    endHandler();
}

void setProgramEndHandler(std::function<void()> handler)
{
    endHandler = std::move(handler);
}
