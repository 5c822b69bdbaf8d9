#pragma once

#include <QString>

// Starts the program `orvane` from `folder`, detached, handing it the
// notification's activation token so the desktop lets its window come to the
// front. When a copy from that folder already runs, no second one is started:
// two copies would each write their own view of the same schedule file.
void openProgram(const QString &folder, const QString &activationToken);
