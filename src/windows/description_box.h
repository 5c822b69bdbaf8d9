#pragma once

#include <QPlainTextEdit>

// A multi-line description box: vertical scroll bar, lines wrapped at the
// box's width, Enter starts a new line and Tab moves on to the next control.
// Its text has CR LF line breaks, as descriptions are kept, and every other
// character exactly as it was given or typed; the editor itself works with
// paragraphs. A ring along its edge shows when it has the keyboard focus.
class DescriptionBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DescriptionBox(QWidget *parent);

    QString text() const;
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString given;  // the text last set
    QString shown;  // the document's raw text right after it was set
};
