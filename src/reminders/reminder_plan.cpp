/*
 * Decides which objectives to announce, when to look again and what the notifications say, without
 * sending or storing anything itself. followSchedule first brings the announced set into line with
 * the schedule, then planReminders splits what is not announced into due and still to come, and
 * notificationsFor turns the due ones into texts. Times are compared as local wall-clock moments.
 */
#include "reminders/reminder_plan.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <map>

bool AnnouncedSet::followSchedule(const ScheduleStore &store)
{
    if (store.count() == 0)
        return false;
    // Two views of the schedule: names tells whether an objective still exists at all, current
    // whether it still has the same due moment.
    QSet<QString> names;
    std::set<Announcement> current;
    store.forEach([&](const Objective &o) {
        names.insert(o.name);
        current.insert({o.name, o.due});
        return true;
    });

    // Due moments of objectives not yet announced, with their names: the
    // candidates a vanished name may have been renamed to.
    std::multimap<LocalDateTime, QString> unannounced;
    for (const Announcement &a : current)
        if (!pairs.count(a))
            unannounced.emplace(a.due, a.name);

    std::set<Announcement> kept;
    bool changed = false;
    for (const Announcement &a : pairs) {
        if (current.count(a)) {
            kept.insert(a);
            continue;
        }
        changed = true;
        if (names.contains(a.name))
            continue;  // still there under another due moment: that one is announced when it comes
        // If A was announced for 09:00 and the file now has only B at 09:00, B takes over the
        // announcement and is not announced again. Erasing the candidate keeps two vanished names
        // from claiming the same new one. Without a candidate the announcement is dropped.
        const auto candidate = unannounced.find(a.due);
        if (candidate != unannounced.end()) {
            kept.insert({candidate->second, a.due});
            unannounced.erase(candidate);
        }
    }
    // Swapped only after the loop, which is still walking through pairs.
    pairs.swap(kept);
    return changed;
}

ReminderPlan planReminders(const ScheduleStore &store, const AnnouncedSet &announced,
                           const LocalDateTime &now)
{
    ReminderPlan plan;
    store.forEach([&](const Objective &o) {
        if (!o.due.isValid() || announced.contains(o.name, o.due))
            return true;
        // A moment equal to now is already due, so plan.next lies strictly after now.
        if (o.due <= now)
            plan.dueNow.push_back(o);
        else if (!plan.next || o.due < *plan.next)
            plan.next = o.due;
        return true;
    });
    return plan;
}

QString firstLines(const QString &todo, int lineCount)
{
    QStringList lines;
    const QStringList all = QString(todo)
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                .replace(u'\r', u'\n')
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : all) {
        if (lines.size() == lineCount)
            break;
        // Lines of blanks alone get past SkipEmptyParts and are dropped here, without counting
        // towards lineCount.
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines.join(u'\n');
}

QList<NotificationText> notificationsFor(const std::vector<Objective> &due)
{
    QList<NotificationText> texts;
    // Up to the limit, text i belongs to due[i]; ReminderService::announce relies on this order to
    // match notifications with objectives. An empty list gives no texts.
    if (due.size() <= size_t(separateNotificationLimit)) {
        for (const Objective &o : due)
            texts.append({o.name, firstLines(o.todo)});
        return texts;
    }
    QStringList named;
    for (size_t i = 0; i < size_t(separateNotificationLimit); ++i)
        named << due[i].name;
    // With 5 due, the body has three names and "and 2 more", under the title "5 objectives are
    // due".
    named << QStringLiteral("and %1 more").arg(due.size() - size_t(separateNotificationLimit));
    texts.append({QStringLiteral("%1 objectives are due").arg(due.size()), named.join(u'\n')});
    return texts;
}
