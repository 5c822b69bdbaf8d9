/*
 * Translates between iCalendar text and the fields of an objective, by way of a libical component
 * tree. Reading parses the text, finds a VTODO and takes its status, name, description and due
 * moment, with a fallback for each field that is missing. Writing parses the task's previous text,
 * or builds a new calendar, then strips the properties it is about to set, adds the new ones and
 * prints the tree. Stripping comes first because reading looks at the first property of a kind.
 * Line breaks are CR LF in the fields and LF in the properties written.
 */
#include "sync/task_mapping.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <libical/ical.h>

#include <memory>

namespace {

const QString untitled = QStringLiteral("(untitled)");
const QString noDescription = QStringLiteral("Put something here.");

// Freeing the root frees the whole tree, so the bare VTODO and property pointers used below are
// borrowed and must not outlive their Component.
struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

QString textOf(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Any line break (CR LF, CR, LF) as CR LF, as the description boxes give them.
QString withCrLf(const QString &text)
{
    QString lf = text;
    // Pairs go first: were the lone CR replaced before them, "a\r\nb" would end up with two line
    // breaks.
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return lf.replace(u'\n', QStringLiteral("\r\n"));
}

QString withLf(const QString &text)
{
    QString lf = text;
    return lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

// The offset is the one in force at that moment: 12:00 UTC in July is 14:00 in Berlin, in January
// 13:00.
LocalDateTime localFromEpoch(time_t seconds)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime);
    return LocalDateTime(local.date(),
                         QTime(local.time().hour(), local.time().minute(), local.time().second()));
}

LocalDateTime wallClock(const icaltimetype &t)
{
    if (t.is_date)
        return LocalDateTime(QDate(t.year, t.month, t.day));
    return LocalDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// The DUE property as local wall-clock time; nullopt without a readable one.
std::optional<LocalDateTime> dueOf(icalcomponent *todo)
{
    icalproperty *due = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    if (!due)
        return std::nullopt;
    // Given the component, libical can look up a TZID among the calendar's own VTIMEZONE parts.
    const icaltimetype t = icalproperty_get_datetime_with_component(due, todo);
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t))
        return std::nullopt;
    // A date alone leaves before any zone conversion, which could move it to a neighbouring day.
    if (t.is_date)
        return wallClock(t);
    if (icaltime_is_utc(t))
        return localFromEpoch(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
    if (t.zone)
        return localFromEpoch(icaltime_as_timet_with_zone(t, t.zone));
    // A TZID without its VTIMEZONE: the system's zone database knows the usual names.
    if (icalparameter *tzid = icalproperty_get_first_parameter(due, ICAL_TZID_PARAMETER)) {
        const QTimeZone zone(QByteArray(icalparameter_get_tzid(tzid)));
        if (zone.isValid()) {
            const LocalDateTime wall = wallClock(t);
            return localFromEpoch(time_t(QDateTime(wall.date, wall.time, zone).toSecsSinceEpoch()));
        }
    }
    // Reached by a floating DUE and by a TZID that stayed unknown: 09:00 stays 09:00.
    return wallClock(t);
}

// Null in, null out: a text that does not parse thus ends in readTask's one failure. Only direct
// children of the root are searched.
icalcomponent *firstTodo(icalcomponent *root)
{
    if (!root)
        return nullptr;
    if (icalcomponent_isa(root) == ICAL_VTODO_COMPONENT)
        return root;
    return icalcomponent_get_first_component(root, ICAL_VTODO_COMPONENT);
}

void removeAll(icalcomponent *todo, icalproperty_kind kind)
{
    // Asks for the first property anew each round, since the one just found is gone. Removing it
    // hands ownership to the caller, hence the free.
    while (icalproperty *p = icalcomponent_get_first_property(todo, kind)) {
        icalcomponent_remove_property(todo, p);
        icalproperty_free(p);
    }
}

icaltimetype utcNow(const QDateTime &moment)
{
    return icaltime_from_timet_with_zone(time_t(moment.toSecsSinceEpoch()), 0,
                                         icaltimezone_get_utc_timezone());
}

// Without a zone the value is written with neither Z nor TZID. A DUE read as 12:00 UTC and shown
// as 14:00 is therefore written back as a plain 14:00.
icaltimetype floating(const LocalDateTime &due)
{
    icaltimetype t = icaltime_null_time();
    t.year = due.date.year();
    t.month = due.date.month();
    t.day = due.date.day();
    t.hour = due.time.hour();
    t.minute = due.time.minute();
    t.second = due.time.second();
    t.is_date = 0;
    t.zone = nullptr;
    return t;
}

// The calendar to change: the previous text's, or a new one with an empty VTODO.
Component calendarFor(const QString &uid, const QByteArray &previous)
{
    // A previous text is used only if it parses to a VCALENDAR with a VTODO, so callers can rely
    // on firstTodo finding one. Its UID stays; `uid` goes only into a new calendar.
    if (!previous.isEmpty()) {
        Component root(icalcomponent_new_from_string(previous.constData()));
        if (root && icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT && firstTodo(root.get()))
            return root;
    }
    Component root(icalcomponent_new_vcalendar());
    icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(root.get(), icalproperty_new_prodid("-//Orvane//orvane-sync 1.0//EN"));
    icalcomponent *todo = icalcomponent_new_vtodo();
    icalcomponent_add_property(todo, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_component(root.get(), todo);
    return root;
}

void setShared(icalcomponent *todo, const TaskFields &fields, const QDateTime &now)
{
    // DURATION goes too, because a VTODO may not hold both DUE and DURATION.
    for (icalproperty_kind kind : {ICAL_SUMMARY_PROPERTY, ICAL_DESCRIPTION_PROPERTY, ICAL_DUE_PROPERTY,
                                   ICAL_DURATION_PROPERTY, ICAL_DTSTAMP_PROPERTY, ICAL_LASTMODIFIED_PROPERTY})
        removeAll(todo, kind);
    icalcomponent_add_property(todo, icalproperty_new_summary(fields.name.toUtf8().constData()));
    icalcomponent_add_property(todo, icalproperty_new_description(withLf(fields.todo).toUtf8().constData()));
    icalcomponent_add_property(todo, icalproperty_new_due(floating(fields.due)));
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(utcNow(now)));
    icalcomponent_add_property(todo, icalproperty_new_lastmodified(utcNow(now)));
}

void setStatus(icalcomponent *todo, icalproperty_status status, const QDateTime *completedAt)
{
    // All three go together: a COMPLETED left beside NEEDS-ACTION would make readTask take a
    // reopened task for a completed one.
    for (icalproperty_kind kind :
         {ICAL_STATUS_PROPERTY, ICAL_COMPLETED_PROPERTY, ICAL_PERCENTCOMPLETE_PROPERTY})
        removeAll(todo, kind);
    icalcomponent_add_property(todo, icalproperty_new_status(status));
    if (completedAt) {
        icalcomponent_add_property(todo, icalproperty_new_completed(utcNow(*completedAt)));
        icalcomponent_add_property(todo, icalproperty_new_percentcomplete(100));
    }
}

QByteArray textOf(icalcomponent *root)
{
    char *text = icalcomponent_as_ical_string_r(root);
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

}  // namespace

QString objectiveName(const QString &title)
{
    // The pair stands first in the pattern, so CR LF becomes one blank, not two.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    QString name = title;
    name.replace(lineBreaks, QStringLiteral(" "));
    // Trimming only tests for a blank title; a name with other text keeps its outer blanks.
    return name.trimmed().isEmpty() ? untitled : name;
}

Result<ServerTask> readTask(const QByteArray &ics, const LocalDateTime &arrival)
{
    Component root(icalcomponent_new_from_string(ics.constData()));
    icalcomponent *todo = firstTodo(root.get());
    if (!todo)
        return Failure{QStringLiteral("no task (VTODO) in the calendar data")};
    ServerTask task;
    task.uid = textOf(icalcomponent_get_uid(todo));
    switch (icalcomponent_get_status(todo)) {
    case ICAL_STATUS_COMPLETED: task.status = ServerTask::Status::Completed; break;
    case ICAL_STATUS_CANCELLED: task.status = ServerTask::Status::Cancelled; break;
    // Also reached with NEEDS-ACTION or IN-PROCESS, so a COMPLETED property outweighs those, while
    // CANCELLED above stands even beside one.
    default:
        // Some clients mark a task done with COMPLETED alone.
        if (icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY))
            task.status = ServerTask::Status::Completed;
        break;
    }
    icalproperty *summary = icalcomponent_get_first_property(todo, ICAL_SUMMARY_PROPERTY);
    task.fields.name = objectiveName(summary ? textOf(icalproperty_get_summary(summary)) : QString());
    icalproperty *description = icalcomponent_get_first_property(todo, ICAL_DESCRIPTION_PROPERTY);
    const QString notes =
        description ? withCrLf(textOf(icalproperty_get_description(description))) : QString();
    // From here the placeholder is ordinary text: writeTask would write it out as the task's
    // description.
    task.fields.todo = notes.isEmpty() ? noDescription : notes;
    // A DUE that is null or invalid counts as missing and gives `arrival` too.
    task.fields.due = dueOf(todo).value_or(arrival);
    return task;
}

QByteArray writeTask(const QString &uid, const TaskFields &fields, const QByteArray &previous)
{
    Component root = calendarFor(uid, previous);
    icalcomponent *todo = firstTodo(root.get());
    setShared(todo, fields, QDateTime::currentDateTimeUtc());
    setStatus(todo, ICAL_STATUS_NEEDSACTION, nullptr);
    return textOf(root.get());
}

QByteArray completeTask(const QString &uid, const TaskFields &fields, const QByteArray &previous,
                        const QDateTime &completedAt)
{
    Component root = calendarFor(uid, previous);
    icalcomponent *todo = firstTodo(root.get());
    // `fields` is read only without a previous text; a tree built from one keeps its own name,
    // description and due moment.
    if (previous.isEmpty())
        setShared(todo, fields, completedAt);
    // Needed on both paths: setShared may just have added a LAST-MODIFIED, and a second one must
    // not join it.
    removeAll(todo, ICAL_LASTMODIFIED_PROPERTY);
    icalcomponent_add_property(todo, icalproperty_new_lastmodified(utcNow(completedAt)));
    setStatus(todo, ICAL_STATUS_COMPLETED, &completedAt);
    return textOf(root.get());
}
