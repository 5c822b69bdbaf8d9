#pragma once

#include "storage/schedule_store.h"

#include <QList>
#include <QString>
#include <QTime>
#include <map>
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

// When an objective due at `due` is announced: at that moment, or, for one
// due at the very start of a day (every date set in All Objectives), at
// `morning` of that day.
LocalDateTime announceMoment(const LocalDateTime &due, QTime morning);

// `moment` moved by `seconds`, counted on the wall clock.
LocalDateTime secondsAfter(const LocalDateTime &moment, qint64 seconds);

// How long an objective may be missing from the file (a file caught
// half-written, an editor saving it) and still keep what the service knew of it.
constexpr qint64 vanishedKeptMs = 60 * 1000;

// What to do now: the objectives to announce, in file order; how many were
// taken as announced without a word; and the earliest moment still to come.
struct ReminderPlan {
    std::vector<Objective> dueNow;
    int silenced = 0;
    std::optional<LocalDateTime> next;
};

// What the service knows of the objectives: which due moments were announced
// (or taken as announced), and which it has seen coming. An objective is
// announced once for each due moment it gets, and only when that moment
// passes while the service knows it, or, at start, when it passed after the
// latest look of the run before. One that first appears already due (every
// Add in the main window is due at once) was just typed: it is taken as
// announced, silently.
class ReminderMemory {
public:
    bool isAnnounced(const QString &name, const LocalDateTime &due) const
    {
        return announced.count({name, due}) > 0;
    }
    void markAnnounced(const Announcement &a);
    // An announcement that did not get through: it is made again at the next look.
    void takeBack(const Announcement &a, QTime morning);
    std::vector<Announcement> entries() const { return {announced.begin(), announced.end()}; }

    // The latest look of the run before: the first look announces what fell
    // due after it. Without one (a first run) it announces all that is due.
    void resumeAfter(std::optional<LocalDateTime> lastLook);
    // From now on only moments that pass while the service knows them are announced.
    void endCatchingUp() { catchUp = CatchUp::Nothing; }
    // The moment to resume after at the next start: the latest look, set back
    // to just before any announcement that is still to be made.
    std::optional<LocalDateTime> lookToKeep() const;

    // Keeps only what the schedule still holds. An objective missing from one
    // reading and back within vanishedKeptMs keeps what was known of it. An
    // objective renamed in the file (its old name gone, its due moment
    // unchanged, its new name not announced) keeps its announcement under the
    // new name. A schedule without any objective forgets nothing. `monotonicMs`
    // is a clock that never jumps. Returns whether the announcements changed.
    bool followSchedule(const ScheduleStore &store, qint64 monotonicMs);

    // Looks at the schedule at `now`: what to announce, what is taken as
    // announced (recorded here), and when to look next.
    ReminderPlan look(const ScheduleStore &store, const LocalDateTime &now, QTime morning);

private:
    struct Vanished {
        bool wasAnnounced;
        std::optional<LocalDateTime> moment;  // of one seen coming
        qint64 sinceMs;
    };
    enum class CatchUp { Everything, After, Nothing };

    void restoreVanished(const std::set<Announcement> &current, qint64 monotonicMs, bool &changed);

    std::set<Announcement> announced;
    std::map<Announcement, LocalDateTime> coming;  // seen before their moment, with that moment
    std::map<Announcement, Vanished> vanished;
    CatchUp catchUp = CatchUp::Everything;
    LocalDateTime catchUpAfter;
    std::optional<LocalDateTime> latestLook;
};

// The text of one desktop notification, and the objectives it stands for.
struct NotificationText {
    QString summary;
    QString body;
    std::vector<Objective> objectives;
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
