#pragma once

#include <QString>

class QWidget;

// The application title; it titles every message box.
inline const QString applicationTitle = QStringLiteral("Orvane");

inline const QString duplicateNameMessage =
    QStringLiteral("You can't use the same name twice. Pick another name, or rename the existing one.");
inline const QString emptyNameMessage = QStringLiteral("An objective needs a name.");
inline const QString badDateMessage =
    QStringLiteral("There is no such date. Type a day that the month has, and a year from 100 to 9999.");

// What a screen reader says when a command has done its work.
QString addedNotice(const QString &name);
QString doneNotice(const QString &name);
QString setNotice(const QString &name);
QString removedNotice(const QString &name);

// Why the schedule file was not written, for the user.
QString saveFailedMessage(const QString &reason);
// Why the schedule file that is there could not be read, for the user.
QString loadFailedMessage(const QString &reason);

// A modal box titled with the application title, no icon, one OK button;
// returns when the user has closed it.
void showMessage(const QString &text, QWidget *parent);
