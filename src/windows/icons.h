#pragma once

#include <QIcon>

// The main window's icon: a stopwatch face, 32 x 32 and 16 x 16.
QIcon stopwatchIcon();
// The All Objectives window's icon: a ruled sheet, 32 x 32 and 16 x 16.
QIcon ruledSheetIcon();
