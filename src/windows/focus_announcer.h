#pragma once

// Makes the focus reports of single-line boxes and lists complete for screen
// readers:
// - a single-line box selects all its text when the focus arrives by Tab and
//   drops the selection when the focus leaves; the toolkit reports both ahead
//   of the focus change, so a reader takes the box for focused without saying
//   so, and says "unselected" about a box already left. Those two reports are
//   held back; the reader reads the box and its selection from the focus report;
// - when a list gets the focus, the entry under its caret is reported after
//   the list itself, so the reader says which entry that is.
// Both seen with Qt 6.4.2 (Debian 12's); each part can go once Qt reports a
// box's selection after its focus change, and a list's current entry with
// its focus.
// Installed once for the whole application; safe to call more than once.
void installFocusAnnouncer();
