#pragma once

#include <QListWidget>
#include <QStringList>

// A single-selection list of objective names, in the order appended.
class ObjectiveList : public QListWidget {
    Q_OBJECT
public:
    explicit ObjectiveList(QWidget *parent);

    // The selected entry's position (from 0), or -1 when none is selected.
    // An entry that is only current (focus arrived) is not selected.
    int selectedPosition() const;
    QString textAt(int position) const;

    // Replaces every entry by `names`, leaving none selected and none current.
    void refill(const QStringList &names);
    // Removes the entry at `position` without reporting a selection change.
    void removeAt(int position);

signals:
    // The user clicked or double-clicked an entry, pressed a key in the list,
    // or moved the selection.
    void showRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
