#pragma once

#include <functional>

class QWidget;
class frmMain;
class frmAll;

// Each window class has one slot, empty or holding its one window.

// The window of the slot. When the slot is empty, the window is first created,
// hidden, and its load step runs to the end.
frmMain &mainWindow();
frmAll &allWindow();

// The window of the slot, or nullptr; never creates one.
frmMain *existingMainWindow();
frmAll *existingAllWindow();

bool isShown(const QWidget *window);

// The program's entry: the main window, created hidden and loaded, then shown.
void startProgram();

// Called by a window when its close step has run and did not end the program:
// empties its slot and destroys it.
void windowClosed(QWidget *window);

// The end of a close step: the program ends unless the other window's flag is
// set. It also ends when the other window exists only hidden (the user closed
// it and a refresh created it again): nothing could ever show it, so the
// program would run on unseen. Every change is already saved.
void endUnlessOtherWindowOpen(bool otherOpen, const QWidget *otherWindow);

// Ends the program at once: every window goes without its close step, then
// the end handler runs (by default it leaves the event loop, and main returns).
void endProgram();

// Destroys both windows without running their close steps; the slots are empty.
void discardWindows();

// Replaces what ending the program finally does; tests record it instead.
void setProgramEndHandler(std::function<void()> handler);
