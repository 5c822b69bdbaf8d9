#pragma once

#include <QListView>
#include <QStringList>
#include <functional>

class QStringListModel;

// A single-selection list of objective names, in the order appended, that
// behaves like a classic list box. The names live in one string list model:
// a refill hands it the whole list at once, with no item objects and no
// per-entry signals.
//
// The keyboard works a caret (drawn as a dotted frame, never in the selection
// colour) that starts on the first entry after each refill. The movement keys
// select the entry the caret lands on, also when it cannot move; Space selects
// the entry under it. A click on empty space or a Ctrl+click on the selected
// entry leaves the selection as it is.
class ObjectiveList : public QListView {
    Q_OBJECT
public:
    explicit ObjectiveList(QWidget *parent);

    int count() const;
    // The selected entry's position (from 0), or -1 when none is selected.
    // The entry under the caret is not selected until a key or click selects it.
    int selectedPosition() const;
    QString textAt(int position) const;
    // Every entry's text, in order (shared with the list, not copied).
    QStringList texts() const;

    // Replaces every entry by `names`, leaving none selected and the caret on the first.
    void refill(const QStringList &names);
    // Appends one entry at the end and scrolls it into view; the other
    // entries and the selection stay.
    void append(const QString &name);
    // Removes the entry at `position` without reporting a selection change.
    void removeAt(int position);

    // Extra lines for the tooltip of an entry whose name does not fit, given the name.
    void setToolTipDetail(std::function<QString(const QString &)> detail);

signals:
    // The user clicked or double-clicked an entry, pressed a key in the list,
    // or moved the selection.
    void showRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void selectCaretEntry();
    bool nameFits(const QModelIndex &index) const;

    QStringListModel *entries;
    std::function<QString(const QString &)> toolTipDetail;
};
