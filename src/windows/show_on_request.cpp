#include "windows/show_on_request.h"

#include "app/program_state.h"
#include "windows/frm_all.h"
#include "windows/frm_main.h"
#include "windows/window_slots.h"

#include <QApplication>

namespace {

void bringForward(QWidget &window)
{
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

void showOnRequest(const QString &)
{
    if (QWidget *box = QApplication::activeModalWidget()) {
        bringForward(*box);
        return;
    }
    const bool allLeftOpen = allOpen && existingAllWindow() != nullptr;
    if (frmMain *main = existingMainWindow()) {
        main->reloadTodaysSchedule(true);
    } else {
        // Its load step refreshes both lists; it also clears allOpen, which
        // would make closing the main window end the All Objectives window too.
        mainWindow();
        allOpen = allLeftOpen;
    }
    bringForward(mainWindow());
}
