#include "windows/objective_list.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStringListModel>

namespace {

// The entries can be selected, but not edited, dragged or dropped.
class ReadOnlyNames : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractListModel::flags(index);
    }
};

} // namespace

ObjectiveList::ObjectiveList(QWidget *parent) : QListView(parent), entries(new ReadOnlyNames(this))
{
    setModel(entries);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);  // lets a long list lay out without measuring every entry
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the entry that is already selected changes no selection, so
    // clicks are reported on their own; keyboard moves come as selection changes.
    connect(this, &QAbstractItemView::clicked, this, &ObjectiveList::showRequested);
    connect(this, &QAbstractItemView::doubleClicked, this, &ObjectiveList::showRequested);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ObjectiveList::showRequested);
}

int ObjectiveList::count() const
{
    return entries->rowCount();
}

int ObjectiveList::selectedPosition() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

QString ObjectiveList::textAt(int position) const
{
    return entries->index(position).data().toString();
}

void ObjectiveList::refill(const QStringList &names)
{
    const QSignalBlocker quiet(this);
    entries->setStringList(names);  // a model reset: the selection and the current entry go too
}

void ObjectiveList::append(const QString &name)
{
    const int end = entries->rowCount();
    entries->insertRows(end, 1);
    entries->setData(entries->index(end), name);
}

void ObjectiveList::removeAt(int position)
{
    const QSignalBlocker quiet(this);
    entries->removeRows(position, 1);
}

void ObjectiveList::keyPressEvent(QKeyEvent *event)
{
    emit showRequested();
    QListView::keyPressEvent(event);
}
