#include "reminders/reminder_service.h"

#include "reminders/announced_state.h"
#include "reminders/notifier.h"
#include "reminders/reminder_actions.h"
#include "storage/schedule_file.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The longest sleep: a daylight-saving change moves the wall clock without
// setting it, and a missed change of the file is caught up with.
constexpr qint64 longestSleepMs = 60 * 60 * 1000;

qint64 msecsUntil(const LocalDateTime &moment)
{
    const qint64 due = QDateTime(moment.date, moment.time, Qt::LocalTime).toMSecsSinceEpoch();
    return due - QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

ReminderService::ReminderService(const QString &scheduleFile, const QString &stateFile,
                                 const ReminderSettings &chosen, Notifier *shower, QObject *parent)
        : QObject(parent), schedulePath(scheduleFile), statePath(stateFile), settings(chosen),
          notifier(shower)
{
    running.start();
    dueTimer.setSingleShot(true);
    dueTimer.setTimerType(Qt::PreciseTimer);
    connect(&dueTimer, &QTimer::timeout, this, &ReminderService::reloadIfChanged);
    settleTimer.setSingleShot(true);
    settleTimer.setInterval(250);
    connect(&settleTimer, &QTimer::timeout, this, &ReminderService::reloadIfChanged);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &settleTimer, qOverload<>(&QTimer::start));
    connect(&watcher, &QFileSystemWatcher::fileChanged, &settleTimer, qOverload<>(&QTimer::start));
    connect(notifier, &Notifier::serviceAppeared, this, &ReminderService::recompute);
    connect(notifier, &Notifier::actionInvoked, this, &ReminderService::onAction);
    connect(notifier, &Notifier::closed, this, [this](uint id) { onScreen.remove(id); });
}

void ReminderService::start()
{
    QString problem;
    memory = loadAnnounced(statePath, &problem);
    if (!problem.isEmpty())
        qWarning().noquote() << "the record of announced reminders" << statePath
                             << "cannot be read:" << problem;
    watcher.addPath(QFileInfo(schedulePath).absolutePath());
    reloadIfChanged();
}

void ReminderService::watchFile()
{
    // A rename over the file ends the watch on the old one.
    if (QFileInfo::exists(schedulePath) && !watcher.files().contains(schedulePath))
        watcher.addPath(schedulePath);
}

void ReminderService::reloadIfChanged()
{
    watchFile();
    if (everRead && stampOf(schedulePath) == lastStamp) {
        recompute();
        return;
    }
    ScheduleRead read = readSchedule(schedulePath);
    if (read.stamp.exists && !read.stamp.regular && read.stamp != lastStamp)
        qWarning().noquote() << schedulePath << "is not a regular file; it is not read";
    store = std::move(read.store);
    lastStamp = read.stamp;
#if defined(__GLIBC__)
    ::malloc_trim(0);  // the reading's scratch memory goes back to the system while the service sleeps
#endif
    everRead = true;
    if (read.complete && memory.followSchedule(store, running.elapsed()))
        saveState();
    if (!read.complete && read.stamp.regular)
        settleTimer.start();  // changed while being read: read it again once it settles
    recompute();
    // What passed while the service was not running is caught up with once,
    // on the first whole reading (or on finding no file, which missed nothing);
    // after that only moments it sees pass count.
    if (read.complete || !read.stamp.exists)
        memory.endCatchingUp();
}

void ReminderService::recompute()
{
    const ReminderPlan plan = memory.look(store, LocalDateTime::now(), settings.morningTime);
    if (!plan.dueNow.empty())
        announce(plan.dueNow);
    else if (plan.silenced > 0)
        saveState();
    armTimer(plan.next);
}

void ReminderService::announce(const std::vector<Objective> &due)
{
    const QList<NotificationText> texts = notificationsFor(due);
    // Recorded before sending, so that nothing is sent twice while replies are
    // on their way; taken back if the notification did not get through.
    for (const Objective &o : due)
        memory.markAnnounced({o.name, o.due});
    saveState();
    const QStringList actions{QStringLiteral("done"), QStringLiteral("Done"), QStringLiteral("snooze"),
                              QStringLiteral("Snooze %1 min").arg(settings.snoozeMinutes)};
    for (const NotificationText &text : texts) {
        const bool single = text.objectives.size() == 1;
        std::vector<Announcement> group;
        for (const Objective &o : text.objectives)
            group.push_back({o.name, o.due});
        const Objective one = single ? text.objectives.front() : Objective();
        notifier->send(text, single ? actions : QStringList(),
                       [this, group = std::move(group), single, one](bool delivered, uint id) {
                           if (delivered) {
                               if (single)
                                   onScreen.insert(id, one);
                               return;
                           }
                           for (const Announcement &a : group)
                               memory.takeBack(a, settings.morningTime);
                           saveState();
                       });
    }
}

void ReminderService::onAction(uint id, const QString &actionKey, const QString &activationToken)
{
    if (actionKey == QStringLiteral("default")) {
        emit openRequested(activationToken);
        return;
    }
    const auto found = onScreen.constFind(id);
    const bool done = actionKey == QStringLiteral("done");
    if (found == onScreen.constEnd() || (!done && actionKey != QStringLiteral("snooze")))
        return;
    const Objective &announced = found.value();
    const Result<bool> made = actOnReminder(done ? ReminderAction::Done : ReminderAction::Snooze, announced,
                                            schedulePath, LocalDateTime::now(), settings.snoozeMinutes);
    // The storage layer keeps the file as last read for this thread; the
    // service reads it afresh on its own schedule.
    forgetLastScheduleFile();
    if (!made)
        qWarning().noquote() << QStringLiteral("%1 on \"%2\" failed:").arg(actionKey, announced.name)
                             << made.reason();
    else if (!made.value())
        qInfo().noquote() << QStringLiteral("%1 on \"%2\" changed nothing: the objective was changed or "
                                            "removed since it was announced")
                                 .arg(actionKey, announced.name);
    reloadIfChanged();
}

void ReminderService::armTimer(const std::optional<LocalDateTime> &next)
{
    const qint64 wait = next ? std::clamp(msecsUntil(*next), qint64(0), longestSleepMs) : longestSleepMs;
    dueTimer.start(int(wait));
}

void ReminderService::saveState()
{
    if (Result<> saved = saveAnnounced(memory, statePath, schedulePath); !saved)
        qWarning().noquote() << "the record of announced reminders cannot be saved:" << saved.reason();
}
