#pragma once

class frmMain;
class frmAll;

// The window of its slot (see app/window_rules.h). When the slot is empty,
// the window is first created, hidden, and its load step runs to the end.
frmMain &mainWindow();
frmAll &allWindow();

// The window of the slot, or nullptr; never creates one.
frmMain *existingMainWindow();
frmAll *existingAllWindow();

// The program's entry: the main window, created hidden and loaded, then shown.
void startProgram();
