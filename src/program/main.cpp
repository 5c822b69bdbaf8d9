#include "app/desktop_identity.h"
#include "app/program_state.h"
#include "app/show_requests.h"
#include "app/waiting_sign.h"
#include "storage/schedule_file.h"
#include "windows/show_on_request.h"
#include "windows/window_slots.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // The schedule is read while Qt starts and the windows are built.
    startReadingSchedule(scheduleFileLocation());
    // A file size limit makes a save fail with a message, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    setDesktopIdentity();
    showWaitingForFiles();
    // The close steps decide when the program ends, not the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    startProgram();
    // A reminder clicked raises this copy instead of starting another.
    answerShowRequests(showOnRequest);
    return app.exec();
}
