#include "app/messages.h"

#include <QMessageBox>

QString saveFailedMessage(const QString &reason)
{
    return QStringLiteral("The schedule could not be saved: %1.\n\n"
                          "The lists show what the schedule file still holds.")
        .arg(reason);
}

void showMessage(const QString &text, QWidget *parent)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle, text, QMessageBox::Ok, parent);
    box.exec();
}
