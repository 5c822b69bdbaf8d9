/*
 * Builds the window icons from XPM data compiled into the program, each in two sizes.
 */
#include "windows/icons.h"

#include <QPixmap>

// Drawn by tools/make_icons.py.
#include "windows/icons/ruled_sheet_16.xpm"
#include "windows/icons/ruled_sheet_32.xpm"
#include "windows/icons/stopwatch_16.xpm"
#include "windows/icons/stopwatch_32.xpm"

namespace {

QIcon iconOf(const char *const *large, const char *const *small)
{
    QIcon icon;
    // QPixmap needs the GUI application object, so call this only once that exists.
    icon.addPixmap(QPixmap(large));
    icon.addPixmap(QPixmap(small));
    return icon;
}

}  // namespace

QIcon stopwatchIcon()
{
    return iconOf(stopwatch_32_xpm, stopwatch_16_xpm);
}

QIcon ruledSheetIcon()
{
    return iconOf(ruled_sheet_32_xpm, ruled_sheet_16_xpm);
}
