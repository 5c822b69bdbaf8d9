/*
 * Decides which objectives to announce at a given moment and words the notifications.
 * followSchedule() brings the memory in line with a fresh reading; look() then sorts the
 * objectives not yet announced into still to come, due now, or silently taken as announced. look()
 * does not record what is due now: the caller does that with markAnnounced(), and undoes it with
 * takeBack() when delivery fails. `coming`, `announced` and `vanished` are all keyed by name and
 * due moment, so a new date makes a new announcement.
 */
#include "reminders/reminder_plan.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

// With `morning` at 09:00, a due time of 00:00 is announced at 09:00 the same day, while 14:30
// stays 14:30.
LocalDateTime announceMoment(const LocalDateTime &due, QTime morning)
{
    return due.isMidnight() ? LocalDateTime(due.date, morning) : due;
}

LocalDateTime secondsAfter(const LocalDateTime &moment, qint64 seconds)
{
    // UTC only as a calendar without daylight-saving gaps.
    const QDateTime moved = QDateTime(moment.date, moment.time, Qt::UTC).addSecs(seconds);
    return LocalDateTime(moved.date(), moved.time());
}

void ReminderMemory::markAnnounced(const Announcement &a)
{
    announced.insert(a);
    coming.erase(a);
}

// Back in `coming`, the objective is announced by the next look even when catching up has ended;
// otherwise that look would silence it as newly typed.
void ReminderMemory::takeBack(const Announcement &a, QTime morning)
{
    announced.erase(a);
    coming[a] = announceMoment(a.due, morning);
}

void ReminderMemory::resumeAfter(std::optional<LocalDateTime> lastLook)
{
    catchUp = lastLook ? CatchUp::After : CatchUp::Everything;
    if (lastLook)
        catchUpAfter = *lastLook;
}

std::optional<LocalDateTime> ReminderMemory::lookToKeep() const
{
    std::optional<LocalDateTime> kept = latestLook;
    if (!kept && catchUp == CatchUp::After)
        kept = catchUpAfter;
    if (!kept)
        return kept;
    // The next start catches up only on moments strictly after the kept one, hence the second
    // taken off: with a latest look at 10:05 and an unsent reminder for 10:00, 09:59:59 is kept.
    for (const auto &[a, moment] : coming)
        if (moment <= *kept)
            kept = secondsAfter(moment, -1);
    return kept;
}

void ReminderMemory::restoreVanished(const std::set<Announcement> &current, qint64 monotonicMs, bool &changed)
{
    for (auto it = vanished.begin(); it != vanished.end();) {
        // Age is tested first, so an entry gone longer than the limit is dropped even if its
        // objective is back in this reading.
        if (monotonicMs - it->second.sinceMs > vanishedKeptMs) {
            it = vanished.erase(it);
        } else if (current.count(it->first)) {
            if (it->second.wasAnnounced) {
                announced.insert(it->first);
                changed = true;
            } else if (it->second.moment) {
                coming.emplace(it->first, *it->second.moment);
            }
            it = vanished.erase(it);
        } else {
            ++it;
        }
    }
}

bool ReminderMemory::followSchedule(const ScheduleStore &store, qint64 monotonicMs)
{
    if (store.count() == 0)
        return false;
    QSet<QString> names;
    std::set<Announcement> current;
    store.forEach([&](const Objective &o) {
        names.insert(o.name);
        current.insert({o.name, o.due});
        return true;
    });
    bool changed = false;
    restoreVanished(current, monotonicMs, changed);

    // Due moments of objectives not yet announced, with their names: the
    // candidates a vanished name may have been renamed to.
    std::multimap<LocalDateTime, QString> unannounced;
    for (const Announcement &a : current)
        if (!announced.count(a))
            unannounced.emplace(a.due, a.name);

    std::set<Announcement> kept;
    for (const Announcement &a : announced) {
        if (current.count(a)) {
            kept.insert(a);
            continue;
        }
        changed = true;
        // A name still in the schedule was given another due moment, not renamed, so no candidate
        // is sought for it.
        const auto candidate = names.contains(a.name) ? unannounced.end() : unannounced.find(a.due);
        if (candidate != unannounced.end()) {
            kept.insert({candidate->second, a.due});
            // A new name can take over one announcement only; two old names with the same due
            // moment need two new ones.
            unannounced.erase(candidate);
        } else {
            vanished[a] = {true, std::nullopt, monotonicMs};
        }
    }
    announced.swap(kept);
    for (auto it = coming.begin(); it != coming.end();) {
        if (current.count(it->first)) {
            ++it;
            continue;
        }
        vanished[it->first] = {false, it->second, monotonicMs};
        it = coming.erase(it);
    }
    return changed;
}

ReminderPlan ReminderMemory::look(const ScheduleStore &store, const LocalDateTime &now, QTime morning)
{
    ReminderPlan plan;
    store.forEach([&](const Objective &o) {
        const Announcement a{o.name, o.due};
        if (!o.due.isValid() || announced.count(a))
            return true;
        const LocalDateTime moment = announceMoment(o.due, morning);
        if (moment > now) {
            coming[a] = moment;
            if (!plan.next || moment < *plan.next)
                plan.next = moment;
            return true;
        }
        // If the last run looked at 09:00 and it is now 10:00, a moment of 09:30 is announced,
        // while one of 08:30 is silenced unless it is in `coming`.
        const bool passedSinceLastRun = catchUp == CatchUp::After && moment > catchUpAfter;
        if (coming.count(a) || catchUp == CatchUp::Everything || passedSinceLastRun) {
            plan.dueNow.push_back(o);
        } else {
            announced.insert(a);
            ++plan.silenced;
        }
        return true;
    });
    latestLook = now;
    return plan;
}

QString firstLines(const QString &todo, int lineCount)
{
    QStringList lines;
    const QStringList all = QString(todo)
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                .replace(u'\r', u'\n')
                                .split(u'\n', Qt::SkipEmptyParts);
    // Lines of only spaces survive the split and are dropped here, without counting towards the
    // limit.
    for (const QString &line : all) {
        if (lines.size() == lineCount)
            break;
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines.join(u'\n');
}

QList<NotificationText> notificationsFor(const std::vector<Objective> &due)
{
    QList<NotificationText> texts;
    if (due.size() <= size_t(separateNotificationLimit)) {
        for (const Objective &o : due)
            texts.append({o.name, firstLines(o.todo), {o}});
        return texts;
    }
    QStringList named;
    // Five due give the title "5 objectives are due", three names and "and 2 more". The early
    // return above ensures there are enough entries to index.
    for (size_t i = 0; i < size_t(separateNotificationLimit); ++i)
        named << due[i].name;
    named << QStringLiteral("and %1 more").arg(due.size() - size_t(separateNotificationLimit));
    texts.append({QStringLiteral("%1 objectives are due").arg(due.size()), named.join(u'\n'), due});
    return texts;
}
