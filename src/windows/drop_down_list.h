#pragma once

#include <QComboBox>

// A drop-down list the user can only choose from, never type in.
//
// A screen reader says its accessible name, then its current entry (as value
// and description): Qt on Linux (6.4.2, Debian 12's) would otherwise name a
// drop-down by its current entry and drop the name given to it; the interface
// of our own (drop_down_accessible.h) can go once Qt's combo box keeps the
// name given to it. Its closed box gives the entry
// nearly its whole width (CompactComboStyle), for entries a narrow box cuts off.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget *parent);

signals:
    // A key pressed on the closed box chose another entry. A screen reader
    // is not told of it by the box (see the constructor): the window says it.
    void changedByKey();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
