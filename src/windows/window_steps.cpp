/*
 * Reads a list's selection as position and text, refuses a name with a message, and empties a line
 * edit.
 */
#include "windows/window_steps.h"

#include "app/messages.h"
#include "windows/line_edit_accessible.h"
#include "windows/objective_list.h"

#include <QLineEdit>

std::optional<SelectedEntry> selectedEntry(const ObjectiveList &list)
{
    const int position = list.selectedPosition();
    if (position < 0)
        return std::nullopt;
    return SelectedEntry{position, list.textAt(position)};
}

bool acceptName(const QString &name, QWidget *window, const std::function<bool(const QString &)> &isTaken)
{
    if (name.isEmpty()) {
        showMessage(emptyNameMessage, window);
        return false;
    }
    // Calling an empty std::function would throw, so it is tested first; without one, no name
    // counts as taken.
    if (isTaken && isTaken(name)) {
        showMessage(duplicateNameMessage, window);
        return false;
    }
    return true;
}

void emptyBox(QLineEdit *box)
{
    const QuietBoxReports quiet(box);
    box->clear();
}
