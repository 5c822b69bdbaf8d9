#include "windows/description_box.h"

#include "windows/focus_ring.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTextCursor>

DescriptionBox::DescriptionBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
}

// The document's raw text keeps every character as it is (toPlainText would
// turn no-break spaces into blanks and U+2028 into line breaks); its line
// breaks come as U+2029. While the box still shows the text it was given,
// that text comes back unchanged.
QString DescriptionBox::text() const
{
    const QString raw = document()->toRawText();
    if (raw == shown)
        return given;
    QString text = raw;
    text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    return text;
}

void DescriptionBox::setText(const QString &text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(lines);
    given = text;
    shown = document()->toRawText();
}

// Shift+Enter starts a new line like Enter, so that every line break typed
// is a CR LF pair.
void DescriptionBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        textCursor().insertBlock();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DescriptionBox::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (hasFocus())
        paintFocusRing(viewport());
}

// The ring is drawn along the viewport's edge: focus changes and scrolling
// repaint the whole viewport so it never moves with the text.
void DescriptionBox::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void DescriptionBox::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}

void DescriptionBox::scrollContentsBy(int dx, int dy)
{
    QPlainTextEdit::scrollContentsBy(dx, dy);
    viewport()->update();
}
