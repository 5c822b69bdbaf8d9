#include "windows/objective_list.h"

#include <QKeyEvent>
#include <QSignalBlocker>

ObjectiveList::ObjectiveList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);  // lets a long list lay out without measuring every entry
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the entry that is already selected changes no selection, so
    // clicks are reported on their own; keyboard moves come as selection changes.
    connect(this, &QListWidget::itemClicked, this, &ObjectiveList::showRequested);
    connect(this, &QListWidget::itemDoubleClicked, this, &ObjectiveList::showRequested);
    connect(this, &QListWidget::itemSelectionChanged, this, &ObjectiveList::showRequested);
}

int ObjectiveList::selectedPosition() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString ObjectiveList::textAt(int position) const
{
    return item(position)->text();
}

void ObjectiveList::refill(const QStringList &names)
{
    const QSignalBlocker quiet(this);
    clear();  // takes the selection and the current entry with it
    addItems(names);
}

void ObjectiveList::removeAt(int position)
{
    const QSignalBlocker quiet(this);
    delete takeItem(position);
}

void ObjectiveList::keyPressEvent(QKeyEvent *event)
{
    emit showRequested();
    QListWidget::keyPressEvent(event);
}
