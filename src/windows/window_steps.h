#pragma once

#include <QString>

#include <functional>
#include <optional>

class ObjectiveList;
class QLineEdit;
class QWidget;

// Steps that both windows take, each window in its own order.

// The selected entry of a window's list: its position (from 0) and its text,
// the key of its record in `schedule`. nullopt when no entry is selected.
struct SelectedEntry {
    int position;
    QString key;
};
std::optional<SelectedEntry> selectedEntry(const ObjectiveList &list);

// Whether `name` may be given to an objective. An empty name is refused with
// its message box over `window`, and so is a name that `isTaken` (when given)
// finds, with the duplicate-name message.
bool acceptName(const QString &name, QWidget *window,
                const std::function<bool(const QString &)> &isTaken = {});

// Empties a single-line box without the box's own selection report: a screen
// reader would say "unselected" about a box the user is not in. Seen with Qt
// 6.4.2 (Debian 12's); a plain clear() does once QLineEdit::clear reports no
// selection change for a box without the focus.
void emptyBox(QLineEdit *box);
