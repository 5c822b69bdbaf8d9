#pragma once

#include <QString>

// What a window title ends in while the program waits for the schedule file.
inline const QString waitingTitleSuffix = QStringLiteral(" (waiting for the schedule file)");

// From now on, while a file operation waits (for a lock another program
// holds, or for a file another program is still writing), the windows keep
// painting, the cursor shows that the program is busy, and after 300 ms the
// title of every shown window ends in waitingTitleSuffix. Clicks and keys
// wait until the command ends; a close request meanwhile is dropped.
void showWaitingForFiles();
