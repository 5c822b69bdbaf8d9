/*
 * Reads the reminder settings from an INI file, falling back to the default for each key on its
 * own. loadSettings() starts from the defaults of ReminderSettings and replaces one only when its
 * key is present and its text passes the checks. A bad value adds a line to `problems` and does
 * not affect the other key; a missing key is not reported.
 */
#include "reminders/reminder_settings.h"

#include "platform/companion_files.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

namespace {

constexpr int longestSnoozeMinutes = 7 * 24 * 60;

void complain(QStringList *problems, const QString &path, const QString &key, const QString &value,
              const QString &why)
{
    // Callers that do not want the messages may pass null.
    if (problems)
        *problems << QStringLiteral("%1: %2=%3 %4; the default is kept").arg(path, key, value, why);
}

}  // namespace

QString settingsFilePath()
{
    return companionSettingsPath(QStringLiteral("reminders.conf"));
}

ReminderSettings loadSettings(const QString &path, QStringList *problems)
{
    ReminderSettings settings;
    // QSettings reads this small file of our own well enough: plain keys, no lists.
    const QSettings file(path, QSettings::IniFormat);
    const QString snoozeKey = QStringLiteral("Reminders/SnoozeMinutes");
    if (file.contains(snoozeKey)) {
        const QString text = file.value(snoozeKey).toString().trimmed();
        bool number = false;
        // toInt() needs the whole text to be a number, so "10 min" is refused, as are 0 and 10081;
        // 10080, one week, is still accepted.
        const int minutes = text.toInt(&number);
        if (number && minutes >= 1 && minutes <= longestSnoozeMinutes)
            settings.snoozeMinutes = minutes;
        else
            complain(
                problems, path, QStringLiteral("SnoozeMinutes"), text,
                QStringLiteral("is not a whole number of minutes from 1 to %1").arg(longestSnoozeMinutes));
    }
    const QString morningKey = QStringLiteral("Reminders/MorningTime");
    if (file.contains(morningKey)) {
        const QString text = file.value(morningKey).toString().trimmed();
        // Hours run from 0 to 23, so "7:30" is read and "24:00" is refused.
        const QTime time = QTime::fromString(text, QStringLiteral("H:mm"));
        if (time.isValid())
            settings.morningTime = time;
        else
            complain(problems, path, QStringLiteral("MorningTime"), text,
                     QStringLiteral("is not a time HH:MM"));
    }
    return settings;
}
