/*
 * Words failed saves and loads for the user; loadSchedule() and saveSchedule() pass the texts to
 * showMessage().
 */
#include "app/messages.h"

#include <QMessageBox>

QString saveFailedMessage(const QString &reason)
{
    return QStringLiteral("The schedule could not be saved: %1.\n\n"
                          "The lists show what the schedule file still holds.")
        .arg(reason);
}

QString loadFailedMessage(const QString &reason)
{
    return QStringLiteral("The schedule file could not be read: %1.\n\n"
                          "The lists stay empty, and nothing is written to the file while it cannot be read.")
        .arg(reason);
}

void showMessage(const QString &text, QWidget *parent)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle, text, QMessageBox::Ok, parent);
    // exec() runs a nested event loop, so timers still fire while the box is open.
    box.exec();
}
