/*
 * Builds the texts that tell the user what a command did or why the file failed, by putting one
 * name or reason into a fixed sentence, and opens the modal box that shows a text.
 */
#include "app/messages.h"

#include <QMessageBox>

QString addedNotice(const QString &name)
{
    // With a single arg call, a name that contains %1 itself comes out as typed: "Pay %1" gives
    // "Added Pay %1."
    return QStringLiteral("Added %1.").arg(name);
}

QString doneNotice(const QString &name)
{
    return QStringLiteral("%1 done.").arg(name);
}

QString setNotice(const QString &name)
{
    return QStringLiteral("%1 set.").arg(name);
}

QString removedNotice(const QString &name)
{
    return QStringLiteral("Removed %1.").arg(name);
}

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
    box.exec();
}
