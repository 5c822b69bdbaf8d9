#pragma once

#include "platform/result.h"

#include <QString>
#include <QStringList>

// Starts `program` (no arguments) in `folder` with exactly `environment`
// (NAME=value entries), apart from this process: in a session of its own,
// not our child, with every signal's default handling and no signal blocked,
// whatever this process set for itself. Returns once the program has been
// executed, or fails with why it could not be.
Result<> startDetached(const QString &program, const QString &folder, const QStringList &environment);
