#include "app/window_rules.h"

#include "windows/frm_all.h"
#include "windows/frm_main.h"

#include <QCoreApplication>

namespace {

frmMain *mainSlot = nullptr;
frmAll *allSlot = nullptr;

std::function<void()> endHandler = [] { QCoreApplication::exit(0); };

// The slot holds the window before its load step runs, so that calls made
// during the load step find this window instead of creating another.
template <class Window>
Window &windowIn(Window *&slot)
{
    if (!slot) {
        slot = new Window;
        slot->Form_Load();
    }
    return *slot;
}

template <class Window>
void destroy(Window *&slot)
{
    if (!slot)
        return;
    Window *window = slot;
    slot = nullptr;
    window->hide();
    // Later, because this may run inside the window's own close event.
    window->deleteLater();
}

} // namespace

frmMain &mainWindow() { return windowIn(mainSlot); }
frmAll &allWindow() { return windowIn(allSlot); }
frmMain *existingMainWindow() { return mainSlot; }
frmAll *existingAllWindow() { return allSlot; }

bool isShown(const QWidget *window)
{
    return window && window->isVisible();
}

void startProgram()
{
    mainWindow().show();
}

void endUnlessOtherWindowOpen(bool otherOpen, const QWidget *otherWindow)
{
    if (!otherOpen || !isShown(otherWindow))
        endProgram();
}

void windowClosed(QWidget *window)
{
    if (window == mainSlot)
        destroy(mainSlot);
    else if (window == allSlot)
        destroy(allSlot);
    else
        return;  // already gone: its close step ended the program
    // A program without any window has nothing left to do.
    if (!mainSlot && !allSlot)
        endProgram();
}

void discardWindows()
{
    destroy(mainSlot);
    destroy(allSlot);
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
