#pragma once

#include <QWidget>

class QString;

// A status line nobody sees (it takes no room in the window) that screen
// readers hear: announce() has the reader say the message, whatever control
// has the focus, without moving the focus. It confirms what a command did and
// says what a key changed where the control itself is not heard.
//
// The line is a status bar holding one notification. Each message shows the
// notification anew; a reader says a notification of a status bar as its
// text alone, without a role. Qt 6.4.2 (Debian 12's) has no way to have a
// reader say a text; with Qt 6.8's QAccessibleAnnouncementEvent the line can go.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *window);

    void announce(const QString &message);
    // The last message announced (empty before the first).
    QString message() const;

private:
    QWidget *notice;
};
