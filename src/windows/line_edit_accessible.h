#pragma once

// Makes every single-line box answer screen readers through an interface of
// our own: the same role, name, value and text operations as the toolkit's,
// but its text reads as one run of attributes covering the whole value. The
// toolkit's box (Qt 6.4.2, Debian 12's) answers with an empty run at every
// offset, which a reader joins into a value one character short; drop this
// interface once Qt's box reports its text as one run. Safe to call more than once.
void installLineEditAccessible();

class QLineEdit;

// While one lives, the box's own reports (caret moves, selection changes) do
// not reach screen readers. For the select-all and deselect a box does on its
// own as the focus comes and goes: a reader hearing them ahead of the focus
// report takes the box for focused without saying so, and a reader hearing the
// deselection says "unselected" about a box the user has already left. Seen
// with Qt 6.4.2 (Debian 12's); not needed once Qt reports a box's selection
// only while it has the focus.
class QuietBoxReports {
public:
    explicit QuietBoxReports(QLineEdit *box);
    ~QuietBoxReports();
    QuietBoxReports(const QuietBoxReports &) = delete;
    QuietBoxReports &operator=(const QuietBoxReports &) = delete;

private:
    QLineEdit *box;
};
