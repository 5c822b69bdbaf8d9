#pragma once

#include "reminders/reminder_plan.h"
#include "reminders/schedule_reading.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

class Notifier;

// Sleeps until the next due moment, then announces what fell due. Wakes early
// when the schedule file changes (the folder is watched as well as the file,
// since a save renames a new file over the old one) and when told the clock
// may have jumped. Never writes the schedule file.
class ReminderService : public QObject {
    Q_OBJECT
public:
    ReminderService(const QString &schedulePath, const QString &statePath, Notifier *notifier,
                    QObject *parent = nullptr);

    void start();

public slots:
    // Measures again how far the next due moment is, and announces what is due.
    void recompute();

private:
    void reloadIfChanged();
    void watchFile();
    void announce(const std::vector<Objective> &due);
    void armTimer(const std::optional<LocalDateTime> &next);
    void saveState();

    QString schedulePath;
    QString statePath;
    Notifier *notifier;
    AnnouncedSet announced;
    ScheduleStore store;
    FileStamp lastStamp;
    bool everRead = false;
    QFileSystemWatcher watcher;
    QTimer dueTimer;     // the next due moment, or a regular look at the file
    QTimer settleTimer;  // lets a burst of file changes end before reading
};
