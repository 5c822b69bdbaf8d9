/*
 * Answers screen readers' questions about single-line boxes straight from the live widget, keeping
 * no copy of its text. Once installLineEditAccessible has registered lineEditFactory, Qt calls the
 * factory for a box and gets a LineEditAccessible back. Reads go through shown, which yields mask
 * characters for a hidden entry, while edits by offset go through replaceText and the real text.
 * QuietBoxReports and isValid share one set of boxes: a box in it counts as not valid until its
 * guard is destroyed.
 */
#include "windows/line_edit_accessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSet>
#include <QVariant>

namespace {

// The boxes whose reports are held back just now.
QSet<const QLineEdit *> &quietBoxes()
{
    // Built on the first call and then shared; the pointers serve as keys and are not followed
    // through the set.
    static QSet<const QLineEdit *> boxes;
    return boxes;
}

class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineEditAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}

    // The result is a void pointer, so each cast must pick the matching base first: with several
    // bases their addresses inside the object can differ.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The toolkit sends no report about an object whose interface is not valid.
    bool isValid() const override { return QAccessibleWidget::isValid() && !quietBoxes().contains(edit()); }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(kind);
    }
    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        // QLineEdit::setText also works on a read-only box, so the refusal has to be made here.
        if (!edit()->isReadOnly())
            edit()->setText(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        // Any echo mode but Normal counts as a password entry, in line with hidden.
        if (edit()->echoMode() != QLineEdit::Normal)
            state.passwordEdit = true;
        state.selectableText = true;
        return state;
    }

    // --- text -------------------------------------------------------------
    // One run without attributes that covers the whole value.
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }
    int characterCount() const override { return int(shown().size()); }
    QString text(int startOffset, int endOffset) const override
    {
        // A reversed range would give mid a negative length, which it takes as the rest of the
        // string.
        if (startOffset > endOffset)
            return QString();
        // The end offset is exclusive and mid clips at the end: for "Report", 4 to 9 gives "rt".
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void selection(int index, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A box has at most one selection, so an index other than 0 leaves both offsets at 0.
        if (index != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int index) override
    {
        if (index == 0)
            edit()->deselect();
    }
    void setSelection(int index, int startOffset, int endOffset) override
    {
        // QLineEdit wants a start and a length: offsets 2 to 5 become 2 and 3.
        if (index == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        // A hidden entry gives no piece of text here, whatever the boundary; otherwise the base
        // class cuts the piece from what text and characterCount return.
        if (hidden())
            return noText(startOffset, endOffset);
        return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        if (hidden())
            return noText(startOffset, endOffset);
        return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        if (hidden())
            return noText(startOffset, endOffset);
        return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
    }

    // On screen, measured from the caret the box reports to its input method.
    QRect characterRect(int offset) const override
    {
        const QString character = text(offset, offset + 1);
        if (character.isEmpty())
            return QRect();
        const QFontMetrics metrics(edit()->font());
        const QString value = shown();
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The caret's x already includes any sideways scrolling, so only the distance from caret
        // to character is added. With 7-pixel characters, caret x 50, cursor position 3 and offset
        // 1, x is 50 + 7 - 21 = 36.
        const int x = caret.x() + metrics.horizontalAdvance(value.left(offset))
                      - metrics.horizontalAdvance(value.left(edit()->cursorPosition()));
        const QRect local(x, caret.y(), metrics.horizontalAdvance(character), caret.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The end is brought into view first and the start last, so the start is visible even when
        // the range is wider than the box. The caret stays at the start.
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    // --- editing ----------------------------------------------------------
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (edit()->isReadOnly() || startOffset > endOffset)
            return;
        // Works on the real text, since shown would write mask characters into a hidden entry.
        // Replacing 4 to 8 of "Pay bill" with "rent" gives "Pay rent"; equal offsets insert.
        edit()->setText(edit()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    // The cast holds because lineEditFactory creates this interface only for the class name
    // QLineEdit.
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    bool hidden() const { return edit()->echoMode() != QLineEdit::Normal; }
    // What the box shows: its text, or the mask characters of a hidden entry.
    QString shown() const { return hidden() ? edit()->displayText() : edit()->text(); }
    static QString noText(int *startOffset, int *endOffset)
    {
        *startOffset = *endOffset = -1;
        return QString();
    }
};

QAccessibleInterface *lineEditFactory(const QString &className, QObject *object)
{
    // Qt also tries the names of base classes, so a class derived from QLineEdit can arrive here
    // too. A null result lets Qt look further.
    if (object && object->isWidgetType() && className == QLatin1String("QLineEdit"))
        return new LineEditAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

}  // namespace

void installLineEditAccessible()
{
    // The initialiser runs on the first call only; later calls skip the registration.
    static const bool installed = [] {
        QAccessible::installFactory(lineEditFactory);
        return true;
    }();
    (void)installed;
}

// A second guard on a box already held back keeps null, so its end does not lift the first guard's
// hold. A null box is ignored as well.
QuietBoxReports::QuietBoxReports(QLineEdit *edit) : box(quietBoxes().contains(edit) ? nullptr : edit)
{
    if (box)
        quietBoxes().insert(edit);
}

QuietBoxReports::~QuietBoxReports()
{
    if (box)
        quietBoxes().remove(box);
}
