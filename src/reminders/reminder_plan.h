#pragma once

#include "storage/schedule_store.h"

#include <QList>
#include <QString>
#include <optional>
#include <set>
#include <vector>

// One announcement: the objective of this name was announced for this due moment.
struct Announcement {
    QString name;
    LocalDateTime due;

    friend bool operator<(const Announcement &a, const Announcement &b)
    {
        return a.due < b.due || (a.due == b.due && a.name < b.name);
    }
    friend bool operator==(const Announcement &a, const Announcement &b)
    {
        return a.name == b.name && a.due == b.due;
    }
};

// Which objective was announced for which due moment. An objective is announced
// once for each due moment it gets, whatever the clock does afterwards.
class AnnouncedSet {
public:
    bool contains(const QString &name, const LocalDateTime &due) const
    {
        return pairs.count({name, due}) > 0;
    }
    void insert(const Announcement &a) { pairs.insert(a); }
    void remove(const Announcement &a) { pairs.erase(a); }
    bool isEmpty() const { return pairs.empty(); }
    std::vector<Announcement> entries() const { return {pairs.begin(), pairs.end()}; }

    // Keeps only the announcements the schedule still holds, so the set never
    // outgrows the file. An objective renamed in the file (its old name gone,
    // its due moment unchanged, its new name not announced) keeps its
    // announcement under the new name. A schedule without any objective (an
    // emptied file, or one caught half-written) forgets nothing, so that its
    // objectives are not announced again when they come back. Returns whether
    // anything changed.
    bool followSchedule(const ScheduleStore &store);

private:
    std::set<Announcement> pairs;
};

// What to do now: the objectives that are due and not yet announced, in file
// order, and the earliest due moment still to come.
struct ReminderPlan {
    std::vector<Objective> dueNow;
    std::optional<LocalDateTime> next;
};

ReminderPlan planReminders(const ScheduleStore &store, const AnnouncedSet &announced,
                           const LocalDateTime &now);

// The text of one desktop notification.
struct NotificationText {
    QString summary;
    QString body;
};

// How many objectives falling due together still get a notification each;
// more are announced in one summary.
constexpr int separateNotificationLimit = 3;

// The notifications for objectives that fell due together: one each, titled by
// the name with the first lines of the description as body; or, for more than
// separateNotificationLimit, one summary that names the first few.
QList<NotificationText> notificationsFor(const std::vector<Objective> &due);

// The first lines of a description (CR LF, CR or LF breaks), blank lines left out.
QString firstLines(const QString &todo, int lineCount = 3);
