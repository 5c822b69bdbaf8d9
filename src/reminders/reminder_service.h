#pragma once

#include "reminders/reminder_plan.h"
#include "reminders/reminder_settings.h"
#include "reminders/schedule_watch.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QTimer>

class Notifier;

// Sleeps until the next due moment, then announces what fell due. Wakes early
// when the schedule file changes (the folder is watched as well as the file,
// since a save renames a new file over the old one) and when told the clock
// may have jumped. Writes the schedule file only for an action the user took
// on a reminder, through the storage layer's locked change.
class ReminderService : public QObject {
    Q_OBJECT
public:
    ReminderService(const QString &schedulePath, const QString &statePath, const ReminderSettings &settings,
                    Notifier *notifier, QObject *parent = nullptr);

    void start();
    // Keeps what was announced and when the service last looked, for the next start.
    void saveState();

signals:
    // The user asked for Orvane from a reminder.
    void openRequested(const QString &activationToken);

public slots:
    // Measures again how far the next due moment is, and announces what is due.
    void recompute();

private:
    void reloadIfChanged();
    void watchFile();
    void announce(const std::vector<Objective> &due);
    void armTimer(const std::optional<LocalDateTime> &next);
    void onAction(uint id, const QString &actionKey, const QString &activationToken);

    QString schedulePath;
    QString statePath;
    ReminderSettings settings;
    Notifier *notifier;
    ReminderMemory memory;
    ScheduleStore store;
    FileStamp lastStamp;
    bool everRead = false;
    QElapsedTimer running;            // never jumps: how long an objective has been missing
    QHash<uint, Objective> onScreen;  // the one objective of each reminder still shown
    QFileSystemWatcher watcher;
    QTimer dueTimer;     // the next due moment, or a regular look at the file
    QTimer settleTimer;  // lets a burst of file changes end before reading
};
