#pragma once

#include <QListView>
#include <QStringList>

class QStringListModel;

// A single-selection list of objective names, in the order appended. The
// names live in one string list model: a refill hands it the whole list at
// once, with no item objects and no per-entry signals.
class ObjectiveList : public QListView {
    Q_OBJECT
public:
    explicit ObjectiveList(QWidget *parent);

    int count() const;
    // The selected entry's position (from 0), or -1 when none is selected.
    // An entry that is only current (focus arrived) is not selected.
    int selectedPosition() const;
    QString textAt(int position) const;

    // Replaces every entry by `names`, leaving none selected and none current.
    void refill(const QStringList &names);
    // Appends one entry at the end; the other entries and the selection stay.
    void append(const QString &name);
    // Removes the entry at `position` without reporting a selection change.
    void removeAt(int position);

signals:
    // The user clicked or double-clicked an entry, pressed a key in the list,
    // or moved the selection.
    void showRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringListModel *entries;
};
