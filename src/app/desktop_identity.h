#pragma once

// The name of the program's desktop entry, without ".desktop": its icons and
// metadata carry it too.
inline constexpr const char *desktopEntryId = "io.github.orvane.Orvane";

// Ties the program's windows to its installed desktop entry, so docks and task
// bars show them under its launcher and icon: the application id (Wayland) is
// the entry's name, and the window class (X11) is the entry's StartupWMClass.
void setDesktopIdentity();
