#include "app/desktop_identity.h"
#include "app/window_rules.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setDesktopIdentity();
    // The close steps decide when the program ends, not the last visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    startProgram();
    return app.exec();
}
