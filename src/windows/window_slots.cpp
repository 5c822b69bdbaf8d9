#include "windows/window_slots.h"

#include "app/window_rules.h"
#include "windows/frm_all.h"
#include "windows/frm_main.h"

namespace {

// The slot holds the window before its load step runs, so that calls made
// during the load step find this window instead of creating another.
template <class Window>
Window &windowIn(QPointer<QWidget> &slot)
{
    if (!slot) {
        auto *window = new Window;
        slot = window;
        window->Form_Load();
    }
    return static_cast<Window &>(*slot);
}

}  // namespace

frmMain &mainWindow()
{
    return windowIn<frmMain>(mainWindowSlot());
}
frmAll &allWindow()
{
    return windowIn<frmAll>(allWindowSlot());
}
frmMain *existingMainWindow()
{
    return static_cast<frmMain *>(mainWindowSlot().data());
}
frmAll *existingAllWindow()
{
    return static_cast<frmAll *>(allWindowSlot().data());
}

void startProgram()
{
    mainWindow().show();
}
