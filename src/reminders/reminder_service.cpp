#include "reminders/reminder_service.h"

#include "reminders/announced_state.h"
#include "reminders/notifier.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <malloc.h>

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

ReminderService::ReminderService(const QString &schedulePath, const QString &statePath, Notifier *notifier,
                                 QObject *parent)
        : QObject(parent), schedulePath(schedulePath), statePath(statePath), notifier(notifier)
{
    dueTimer.setSingleShot(true);
    dueTimer.setTimerType(Qt::PreciseTimer);
    connect(&dueTimer, &QTimer::timeout, this, &ReminderService::reloadIfChanged);
    settleTimer.setSingleShot(true);
    settleTimer.setInterval(250);
    connect(&settleTimer, &QTimer::timeout, this, &ReminderService::reloadIfChanged);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &settleTimer, qOverload<>(&QTimer::start));
    connect(&watcher, &QFileSystemWatcher::fileChanged, &settleTimer, qOverload<>(&QTimer::start));
    connect(notifier, &Notifier::serviceAppeared, this, &ReminderService::recompute);
}

void ReminderService::start()
{
    QString problem;
    announced = loadAnnounced(statePath, &problem);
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
    ::malloc_trim(0);  // the reading's scratch memory goes back to the system while the service sleeps
    everRead = true;
    if (read.complete && announced.followSchedule(store))
        saveState();
    if (!read.complete && read.stamp.regular)
        settleTimer.start();  // changed while being read: read it again once it settles
    recompute();
}

void ReminderService::recompute()
{
    const ReminderPlan plan = planReminders(store, announced, LocalDateTime::now());
    if (!plan.dueNow.empty())
        announce(plan.dueNow);
    armTimer(plan.next);
}

void ReminderService::announce(const std::vector<Objective> &due)
{
    const QList<NotificationText> texts = notificationsFor(due);
    // Which objectives each notification stands for: one each, or all in a summary.
    std::vector<std::vector<Announcement>> covered(size_t(texts.size()));
    for (size_t i = 0; i < due.size(); ++i)
        covered[texts.size() == 1 ? 0 : i].push_back({due[i].name, due[i].due});

    // Recorded before sending, so that nothing is sent twice while replies are
    // on their way; taken back if the notification did not get through.
    for (const auto &group : covered)
        for (const Announcement &a : group)
            announced.insert(a);
    saveState();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        notifier->send(texts[i], [this, group = covered[size_t(i)]](bool delivered) {
            if (delivered)
                return;
            for (const Announcement &a : group)
                announced.remove(a);
            saveState();
        });
    }
}

void ReminderService::armTimer(const std::optional<LocalDateTime> &next)
{
    const qint64 wait = next ? std::clamp(msecsUntil(*next), qint64(0), longestSleepMs) : longestSleepMs;
    dueTimer.start(int(wait));
}

void ReminderService::saveState()
{
    if (Result<> saved = saveAnnounced(announced, statePath, schedulePath); !saved)
        qWarning().noquote() << "the record of announced reminders cannot be saved:" << saved.reason();
}
