#include "windows/objective_list.h"

#include "windows/focus_ring.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// The entries can be selected, but not edited, dragged or dropped.
class ReadOnlyNames : public QStringListModel {
public:
    using QStringListModel::QStringListModel;
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Skips QStringListModel's flags on purpose: they make entries editable and draggable.
        return QAbstractListModel::flags(index);  // NOLINT(bugprone-parent-virtual-call)
    }
};

// Draws the caret as a dotted frame instead of the style's focus marking,
// which can look like a selection.
class CaretDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        if (!(option.state & QStyle::State_HasFocus))
            return;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        paintCaret(painter, option.rect);
        painter->restore();
    }
};

bool movesTheCaret(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Space: return true;
    default: return false;
    }
}

}  // namespace

ObjectiveList::ObjectiveList(QWidget *parent) : QListView(parent), entries(new ReadOnlyNames(this))
{
    setModel(entries);
    setItemDelegate(new CaretDelegate(this));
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

QStringList ObjectiveList::texts() const
{
    return entries->stringList();
}

void ObjectiveList::refill(const QStringList &names)
{
    const QSignalBlocker quiet(this);
    entries->setStringList(names);  // a model reset: the selection and the current entry go too
    if (!names.isEmpty())
        selectionModel()->setCurrentIndex(entries->index(0), QItemSelectionModel::NoUpdate);
}

void ObjectiveList::append(const QString &name)
{
    const int end = entries->rowCount();
    entries->insertRows(end, 1);
    entries->setData(entries->index(end), name);
    if (!currentIndex().isValid())
        selectionModel()->setCurrentIndex(entries->index(0), QItemSelectionModel::NoUpdate);
    scrollTo(entries->index(end));
}

void ObjectiveList::removeAt(int position)
{
    const QSignalBlocker quiet(this);
    entries->removeRows(position, 1);
}

void ObjectiveList::setToolTipDetail(std::function<QString(const QString &)> detail)
{
    toolTipDetail = std::move(detail);
}

// Every key is reported before the list handles it. A movement key then
// selects the entry under the caret even when the caret could not move.
void ObjectiveList::keyPressEvent(QKeyEvent *event)
{
    emit showRequested();
    QListView::keyPressEvent(event);
    if (movesTheCaret(event->key()))
        selectCaretEntry();
}

void ObjectiveList::selectCaretEntry()
{
    const QModelIndex caret = currentIndex();
    if (caret.isValid() && !selectionModel()->isSelected(caret))
        selectionModel()->select(caret, QItemSelectionModel::ClearAndSelect);
}

// A click or a key chooses one entry, whatever the modifiers: a Ctrl+click on
// the selected entry does not deselect it, and a click on empty space leaves
// the selection as it is.
QItemSelectionModel::SelectionFlags ObjectiveList::selectionCommand(const QModelIndex &index,
                                                                    const QEvent *event) const
{
    if (!index.isValid() || (event && event->type() == QEvent::MouseButtonRelease))
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect;
}

bool ObjectiveList::nameFits(const QModelIndex &index) const
{
    const QRect shown = visualRect(index).intersected(viewport()->rect());
    const QSize wanted = sizeHintForIndex(index);
    return wanted.width() <= shown.width();
}

bool ObjectiveList::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid() || nameFits(index)) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QString tip = index.data().toString();
    if (toolTipDetail) {
        const QString detail = toolTipDetail(tip);
        if (!detail.isEmpty())
            tip += QLatin1Char('\n') + detail;
    }
    QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    return true;
}

void ObjectiveList::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (hasFocus())
        paintFocusRing(viewport());
}

// The focus ring is drawn along the viewport's edge: focus changes and
// scrolling repaint the whole viewport so it never moves with the entries.
void ObjectiveList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void ObjectiveList::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void ObjectiveList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    viewport()->update();
}

// Qt 6.4.2's list (Debian 12's) reports the new current entry as focused, and
// selection changes, also while it has no keyboard focus; every refill makes
// the first entry current. A screen reader then moves to that entry, even in a
// hidden window. The reports go out only while the list has the focus; the
// list itself works the same either way. Drop these two overrides once Qt
// reports focus only for a focused view.
void ObjectiveList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (hasFocus())
        QListView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);  // NOLINT(bugprone-parent-virtual-call)
}

void ObjectiveList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (hasFocus())
        QListView::selectionChanged(selected, deselected);
    else
        QAbstractItemView::selectionChanged(selected, deselected);  // NOLINT(bugprone-parent-virtual-call)
}
