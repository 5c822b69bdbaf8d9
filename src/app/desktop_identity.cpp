/*
 * Sets two process-wide Qt names; main() calls it before startProgram().
 */
#include "app/desktop_identity.h"

#include <QGuiApplication>

void setDesktopIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopEntryId));
}
