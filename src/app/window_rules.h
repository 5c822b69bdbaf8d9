#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Each window class has one slot, empty or holding its one window. The slots
// know windows only as widgets; the typed mainWindow() and allWindow(), which
// create a window in an empty slot, live with the windows.
QPointer<QWidget> &mainWindowSlot();
QPointer<QWidget> &allWindowSlot();

bool isShown(const QWidget *window);

// Called by a window when its close step has run: empties its slot and
// destroys it. When the close step already ended the program, the window is
// gone from its slot and nothing happens.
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
