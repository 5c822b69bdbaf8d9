#include "app/desktop_identity.h"
#include "windows/window_slots.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // A file size limit makes a save fail with a message, instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    setDesktopIdentity();
    // The close steps decide when the program ends, not the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    startProgram();
    return app.exec();
}
