#pragma once

#include <QString>
#include <QTime>

// The service's own settings, from $XDG_CONFIG_HOME/orvane/reminders.conf:
//   [Reminders]
//   SnoozeMinutes=10   how far Snooze moves a due moment past now (1 to 10080)
//   MorningTime=09:00  when an objective due at the start of a day is announced
struct ReminderSettings {
    int snoozeMinutes = 10;
    QTime morningTime = QTime(9, 0);
};

// $XDG_CONFIG_HOME/orvane/reminders.conf, or ~/.config/orvane/reminders.conf
// when that is unset or not an absolute path.
QString settingsFilePath();

// Reads the settings at `path`. A missing file or key gives the default; a
// value that cannot be read keeps the default, and one line in `problems`
// says why.
ReminderSettings loadSettings(const QString &path, QStringList *problems = nullptr);
