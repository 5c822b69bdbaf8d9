#pragma once

#include <QString>

// Shows the program at a request from outside (a reminder clicked): both
// lists are refreshed from the file, and the main window is shown, raised and
// activated, created again when the user had closed it (an All Objectives
// window left open on its own stays so). While a message box is up, only the
// box comes forward: the command that raised it is still running.
void showOnRequest(const QString &activationToken);
