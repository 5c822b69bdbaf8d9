/*
 * Decides how to bring the schedule file and the server's task list into step by a three-way
 * merge: the last sync's records are the base, the file is one side and the server's changes are
 * the other. Nothing is written here; the result is a plan of file changes, server writes and the
 * state to save once both have gone through. The planner first sorts the server's changes, then
 * pairs records with objectives, then settles known tasks, tasks new on the server and objectives
 * new in the file, in that order. Each step claims objectives and names that later steps must
 * respect. A separate function works out the state to keep when server writes went through but the
 * file was not changed.
 */
#include "sync/merge_plan.h"

#include <QHash>
#include <QSet>

namespace {

const QString fromServerSuffix = QStringLiteral(" (from the server)");

// The name is left out on purpose: the key finds an objective again after its name was changed.
// The separator keeps the two parts from running together.
QString matchKey(const TaskFields &f)
{
    return f.todo + u'\x1f' + dueKey(f.due);
}

// The server's side of one known task this sync.
struct ServerSide {
    bool gone = false;  // deleted, completed or cancelled
    bool deleted = false;
    // False in a default-made value, which is how planKnown tells that the server sent nothing for
    // the task.
    bool changed = false;
    TaskFields fields;
    QString etag;
    QByteArray ics;
};

// Made for one run: run moves the plan out at its end. It keeps references to the state and the
// file and pointers into both, so neither may change or go away meanwhile.
class Planner {
public:
    Planner(const SyncState &known, const ScheduleStore &records, const QDateTime &moment,
            const std::function<QString()> &makeUid, const QString &collection)
            : state(known), file(records), now(moment), newUid(makeUid), collectionPath(collection)
    {
        // Positions in the file count from 1, here and in the other loops over it.
        for (int p = 1; p <= records.count(); ++p)
            taken.insert(records.at(p).name);
    }

    SyncPlan run(const std::vector<ServerChange> &changes, const QString &newToken);

private:
    void readChanges(const std::vector<ServerChange> &changes);
    void matchObjectives();
    void planKnown(const TaskRecord &record, const Objective *objective);
    void planGone(const TaskRecord &record, const ServerSide &server, const Objective *objective);
    void planRemovedHere(const TaskRecord &record, const ServerSide &server);
    void planBothThere(const TaskRecord &record, const ServerSide &server, const Objective &objective);
    void planNewOnServer(const ServerChange &change, const ServerTask &task);
    void planNewHere(const Objective &objective);

    QString freeName(const QString &name) const;
    void appendObjective(const TaskFields &fields);
    qsizetype keep(TaskRecord record);
    void create(const TaskFields &fields, bool alone, const QString &replaces = {});
    void update(const TaskRecord &record, const ServerSide &server, const TaskFields &fields,
                std::optional<TaskFields> alone);

    const SyncState &state;
    const ScheduleStore &file;
    QDateTime now;
    std::function<QString()> newUid;
    QString collectionPath;
    SyncPlan plan;
    QSet<QString> taken;                // the file's names as the plan's changes leave them
    QHash<QString, ServerSide> server;  // href -> the known task's new side
    std::vector<std::pair<ServerChange, ServerTask>> unknown;  // tasks the state does not know
    // An objective matched to a task that had no open record gets -1; run only asks whether the
    // name is present.
    QHash<QString, int> claimed;                     // objective name -> index of the record it stands for
    // Runs parallel to state.tasks. A null entry for an open record means its objective is no
    // longer in the file.
    std::vector<const Objective *> recordObjective;  // per record
};

SyncPlan Planner::run(const std::vector<ServerChange> &changes, const QString &newToken)
{
    // Must come first: whether the new token may be kept depends on what could not be read.
    readChanges(changes);
    plan.after.url = state.url;
    plan.after.collectionProperties = state.collectionProperties;
    // With an unreadable task the old token stays, so the server reports that task again next
    // time. The other changes come again too, but those whose ETag is by then recorded are
    // skipped.
    plan.after.syncToken = plan.unreadable.isEmpty() ? newToken : state.syncToken;
    plan.after.writtenSinceToken = plan.unreadable.isEmpty() ? false : state.writtenSinceToken;
    plan.knownOpen = state.openCount();
    matchObjectives();
    for (size_t i = 0; i < state.tasks.size(); ++i) {
        const TaskRecord &record = state.tasks[i];
        // A done record is carried over only while the server has no news of it. If the task was
        // deleted the record is dropped; if it changed, planNewOnServer makes a fresh one, and
        // keeping both would leave two records for one href.
        if (record.done) {
            if (!server.contains(record.href))
                keep(record);
            continue;
        }
        planKnown(record, recordObjective[i]);
    }
    // Before the file's unclaimed objectives, because planNewOnServer may claim one as the same
    // task; the other way round it would be created on the server a second time.
    for (const auto &[change, task] : unknown)
        planNewOnServer(change, task);
    for (int p = 1; p <= file.count(); ++p) {
        const Objective &objective = file.at(p);
        if (!claimed.contains(objective.name))
            planNewHere(objective);
    }
    return std::move(plan);
}

// Sorts each change into one of three places: news of a recorded task into server, a task to be
// judged as new into unknown, unreadable data into plan.unreadable. Changes that need no action
// are passed over.
void Planner::readChanges(const std::vector<ServerChange> &changes)
{
    QHash<QString, const TaskRecord *> known;
    for (const TaskRecord &record : state.tasks)
        known.insert(record.href, &record);
    const LocalDateTime today(now.toLocalTime().date());
    for (const ServerChange &change : changes) {
        const TaskRecord *record = known.value(change.href);
        if (change.deleted) {
            if (record)
                server.insert(change.href, ServerSide{true, true, true, {}, {}, {}});
            continue;
        }
        // A record with an empty ETag is never skipped. update relies on that when it clears the
        // ETag to have the task read again.
        if (record && !record->etag.isEmpty() && record->etag == change.etag)
            continue;  // our own write, already known
        // A task without DUE keeps the due moment it was given when it came.
        const LocalDateTime arrival = record && !record->done ? record->base.due : today;
        Result<ServerTask> task = readTask(change.ics, arrival);
        if (!task) {
            // Without an entry in server the task counts as unchanged for this plan, so a failed
            // read is not taken for a deletion.
            plan.unreadable << change.href;
            continue;
        }
        // A done task that changed may have been reopened. The entry in server makes run drop the
        // old record, and unknown has the task judged like a new one.
        if (!record || record->done) {
            if (record)
                server.insert(change.href, ServerSide{true, false, true, {}, change.etag, change.ics});
            unknown.emplace_back(change, task.value());
            continue;
        }
        ServerSide side;
        side.gone = !task.value().open();
        side.changed = true;
        side.fields = task.value().fields;
        side.etag = change.etag;
        side.ics = change.ics;
        server.insert(change.href, side);
    }
}

// Each record stands for the objective of its name; a record whose name is gone
// from the file takes an objective no record names that has the same
// description and due moment: that objective was renamed here.
void Planner::matchObjectives()
{
    // Sized for done records as well, so that run can use the same index for both lists.
    recordObjective.assign(state.tasks.size(), nullptr);
    std::vector<size_t> missing;
    for (size_t i = 0; i < state.tasks.size(); ++i) {
        const TaskRecord &record = state.tasks[i];
        if (record.done)
            continue;
        const Objective *objective = file.get(record.base.name);
        // Should two records carry the same name, the first gets the objective and the second is
        // looked for by content below.
        if (objective && !claimed.contains(objective->name)) {
            recordObjective[i] = objective;
            claimed.insert(objective->name, int(i));
        } else {
            missing.push_back(i);
        }
    }
    if (missing.empty())
        return;
    // Several objectives can share a description and due moment. Erasing each match once it is
    // used gives every objective to at most one record.
    QMultiHash<QString, const Objective *> unclaimed;
    for (int p = 1; p <= file.count(); ++p) {
        const Objective &objective = file.at(p);
        if (!claimed.contains(objective.name))
            unclaimed.insert(matchKey(fieldsOf(objective)), &objective);
    }
    for (size_t i : missing) {
        // For example, a record "Milk" with "buy milk" due Monday finds an objective "Shop" with
        // the same text and due moment; planBothThere then sees a changed name. If the text was
        // edited as well, nothing matches and the record counts as removed here.
        auto found = unclaimed.find(matchKey(state.tasks[i].base));
        if (found == unclaimed.end())
            continue;
        recordObjective[i] = found.value();
        claimed.insert(found.value()->name, int(i));
        unclaimed.erase(found);
    }
}

void Planner::planKnown(const TaskRecord &record, const Objective *objective)
{
    ServerSide side = server.value(record.href);
    // With no news, the server's side is filled from the record, so that comparing it with the
    // base shows no change there.
    if (!side.changed) {
        side.fields = record.base;
        side.etag = record.etag;
        side.ics = record.ics;
    }
    if (side.gone)
        planGone(record, side, objective);
    else if (!objective)
        planRemovedHere(record, side);
    else
        planBothThere(record, side, *objective);
}

// Done, cancelled or deleted on the server.
void Planner::planGone(const TaskRecord &record, const ServerSide &side, const Objective *objective)
{
    // A completed or cancelled task still exists on the server, so a done record with its ETag
    // stays to recognise it by. A deleted one leaves nothing to remember.
    if (!side.deleted)
        keep(TaskRecord{record.href, {}, side.etag, {}, {}, true});
    if (!objective)
        return;
    // Only an objective untouched since the last sync is removed. Its name is free again at once
    // for tasks planned later.
    if (fieldsOf(*objective) == record.base) {
        plan.fileChanges.push_back(ScheduleChange::remove(objective->name));
        taken.remove(objective->name);
        ++plan.removals;
        ++plan.fromServer;
        return;
    }
    // Changed here meanwhile: the objective stays, as a new task.
    create(fieldsOf(*objective), true, record.href);
}

// Removed here (Done or Remove).
void Planner::planRemovedHere(const TaskRecord &record, const ServerSide &side)
{
    // Only the fields are compared. If the server changed something else in the task, it is still
    // completed, using the ETag and text just read.
    if (side.fields == record.base) {
        ServerWrite write;
        write.kind = ServerWrite::Kind::Complete;
        write.href = record.href;
        write.etag = side.etag;
        write.body = completeTask(record.uid, record.base, side.ics, now);
        write.record = keep(TaskRecord{record.href, {}, {}, {}, {}, true});
        // The file already lacks the objective, so the done record holds even if the file is not
        // changed. This copy has no ETag yet; writeServer fills it in from the answer.
        write.alone = plan.after.tasks[size_t(write.record)];
        plan.writes.push_back(std::move(write));
        ++plan.toServer;
        return;
    }
    // Changed on the server meanwhile: it comes back with the server's version.
    TaskRecord back = record;
    back.base = side.fields;
    back.base.name = freeName(side.fields.name);
    back.etag = side.etag;
    back.ics = side.ics;
    appendObjective(back.base);
    // If the name had to be numbered, the server's task is renamed to match; otherwise the next
    // sync would find the two sides differing.
    if (back.base.name != side.fields.name)
        update(record, side, back.base, std::nullopt);
    else
        keep(back);
    ++plan.fromServer;
}

// Merges name, description and due moment separately. If only the due moment changed here and only
// the name on the server, the result takes both, and the plan holds a file change as well as a
// server write.
void Planner::planBothThere(const TaskRecord &record, const ServerSide &side, const Objective &objective)
{
    const TaskFields here = fieldsOf(objective);
    const TaskFields &base = record.base;
    const TaskFields &there = side.fields;
    TaskFields merged = here;
    bool conflict = false;
    // Starts from the file's value and replaces it only where the server alone changed the field.
    // The same new value on both sides is no conflict.
    auto mergeField = [&](auto TaskFields::*field) {
        const bool changedHere = here.*field != base.*field;
        const bool changedThere = there.*field != base.*field;
        if (changedThere && !changedHere)
            merged.*field = there.*field;
        else if (changedThere && changedHere && here.*field != there.*field)
            conflict = true;  // the file's value stays; the server's comes as a copy
    };
    mergeField(&TaskFields::name);
    mergeField(&TaskFields::todo);
    mergeField(&TaskFields::due);
    // The server's whole version becomes a second objective with its own task, for example "Milk
    // (from the server)". The original keeps the file's value in the disputed field and is written
    // to the server below.
    if (conflict) {
        TaskFields copy = there;
        copy.name = freeName(there.name + fromServerSuffix);
        appendObjective(copy);
        // Not valid alone: without the appended objective in the file, a record of the copy would
        // look like an objective removed here.
        create(copy, false);
        ++plan.conflicts;
        ++plan.fromServer;
    }
    if (merged.name != here.name) {
        // Its own old name is released before a new one is sought. If "Milk1" was renamed "Milk"
        // on the server while another objective has that name, it gets "Milk1" back; still taken,
        // it would become "Milk2".
        taken.remove(here.name);
        merged.name = freeName(merged.name);
        taken.insert(merged.name);
    }
    if (merged != here) {
        plan.fileChanges.push_back(
            ScheduleChange::assign(objective.name, merged.name, merged.todo, merged.due));
        ++plan.fromServer;
    }
    // Also true when the name had to be numbered, so the server learns the name the file ends up
    // with.
    if (merged != there) {
        update(record, side, merged, here);
        ++plan.toServer;
        return;
    }
    // Both sides now agree, so only the record is refreshed with the server's latest ETag and
    // text.
    TaskRecord same = record;
    same.base = merged;
    same.etag = side.etag;
    same.ics = side.ics;
    keep(same);
}

void Planner::planNewOnServer(const ServerChange &change, const ServerTask &task)
{
    // A finished task never becomes an objective; its done record lets later syncs recognise it by
    // its ETag.
    if (!task.open()) {
        keep(TaskRecord{change.href, {}, change.etag, {}, {}, true});
        return;
    }
    TaskRecord record{change.href, task.uid, change.etag, task.fields, change.ics, false};
    // The same objective on both sides before they ever met (a first sync, or
    // a state that was lost): one task, not two.
    if (const Objective *same = file.get(task.fields.name);
        same && !claimed.contains(same->name) && fieldsOf(*same) == task.fields) {
        claimed.insert(same->name, -1);
        keep(record);
        return;
    }
    record.base.name = freeName(task.fields.name);
    appendObjective(record.base);
    ++plan.fromServer;
    if (record.base.name == task.fields.name) {
        keep(record);
        return;
    }
    // The name was numbered: the task gets it too, so both sides agree.
    ServerSide side{false, false, true, task.fields, change.etag, change.ics};
    // The task is already on the server, so it is updated under its own href and UID, on condition
    // of the ETag just read.
    update(record, side, record.base, std::nullopt);
}

void Planner::planNewHere(const Objective &objective)
{
    // The objective is already in the file, so the new record also holds if the file is then not
    // changed.
    create(fieldsOf(objective), true);
    ++plan.toServer;
}

// A name no objective has: the name itself, else the name numbered 1, 2, ...
// as a load numbers a name it already holds.
QString Planner::freeName(const QString &name) const
{
    if (!taken.contains(name))
        return name;
    // With "Milk" and "Milk1" taken the answer is "Milk2". The name is not reserved here: the
    // caller must add it to taken, or the next call could return it again.
    for (int counter = 1;; ++counter) {
        QString candidate = name + QString::number(counter);
        if (!taken.contains(candidate))
            return candidate;
    }
}

void Planner::appendObjective(const TaskFields &fields)
{
    plan.fileChanges.push_back(ScheduleChange::append(Objective{fields.name, fields.todo, fields.due}));
    taken.insert(fields.name);
}

// Returns an index rather than a pointer, since the list grows while planning. writeServer uses it
// to store the ETag of each answer in the right record.
qsizetype Planner::keep(TaskRecord record)
{
    plan.after.tasks.push_back(std::move(record));
    return qsizetype(plan.after.tasks.size()) - 1;
}

void Planner::create(const TaskFields &fields, bool alone, const QString &replaces)
{
    const QString uid = newUid();
    ServerWrite write;
    write.kind = ServerWrite::Kind::Create;
    // The UID also names the resource, so collectionPath has to end with a slash.
    write.href = collectionPath + uid + QStringLiteral(".ics");
    write.body = writeTask(uid, fields);
    write.record = keep(TaskRecord{write.href, uid, {}, fields, write.body, false});
    if (alone) {
        write.alone = plan.after.tasks[size_t(write.record)];
        // When an edited objective outlives its finished task, the old record must go once the new
        // task is written. Otherwise two records would stand for one objective.
        write.replacesHref = replaces;
    }
    plan.writes.push_back(std::move(write));
}

// `alone`: the file's fields, which the task's record takes when this write
// goes through but the file is not changed; its ETag is then left unknown, so
// that the next sync reads the task again and takes the server's part of it.
void Planner::update(const TaskRecord &record, const ServerSide &side, const TaskFields &fields,
                     std::optional<TaskFields> alone)
{
    ServerWrite write;
    write.kind = ServerWrite::Kind::Update;
    write.href = record.href;
    write.etag = side.etag;
    // Built on the server's current text, not on the fields alone as in create.
    write.body = writeTask(record.uid, fields, side.ics);
    write.record = keep(TaskRecord{record.href, record.uid, {}, fields, write.body, false});
    if (alone) {
        TaskRecord kept = record;
        kept.base = *alone;
        kept.etag.clear();
        kept.ics = write.body;
        write.alone = kept;
    }
    plan.writes.push_back(std::move(write));
}

}  // namespace

TaskFields fieldsOf(const Objective &objective)
{
    return TaskFields{objective.name, objective.todo.text(), objective.due};
}

bool SyncPlan::removalsNeedConfirming() const
{
    // Both conditions must hold: 6 removals of 12 ask for confirmation, 6 of 13 do not (12 is
    // below 13), and 5 of 5 do not, because 5 is not more than fewRemovals.
    return removals > fewRemovals && removals * 2 >= knownOpen;
}

SyncPlan planSync(const SyncState &state, const ScheduleStore &file, const std::vector<ServerChange> &changes,
                  const QString &newToken, const QString &collectionPath, const QDateTime &now,
                  const std::function<QString()> &newUid)
{
    return Planner(state, file, now, newUid, collectionPath).run(changes, newToken);
}

SyncState stateAfterWritesAlone(const SyncState &before, const std::vector<const ServerWrite *> &taken)
{
    SyncState state = before;
    state.fileStamp.clear();  // the file was not changed as the state says
    // The old sync token stays, so the server should report these writes at the next sync. If it
    // then reports nothing at all, fetchChanges takes that as a sign to list the whole collection
    // again.
    if (!taken.empty())
        state.writtenSinceToken = true;
    QHash<QString, size_t> byHref;
    for (size_t i = 0; i < state.tasks.size(); ++i)
        byHref.insert(state.tasks[i].href, i);
    QSet<QString> dropped;
    for (const ServerWrite *write : taken) {
        // A write without a record of its own leaves the state's tasks as they were, so the next
        // sync meets that task as news.
        if (!write->alone)
            continue;
        if (!write->replacesHref.isEmpty())
            dropped.insert(write->replacesHref);
        const auto found = byHref.constFind(write->href);
        // An update or completion replaces the record at its href; a created task has none yet and
        // is added.
        if (found != byHref.constEnd()) {
            state.tasks[*found] = *write->alone;
        } else {
            byHref.insert(write->href, state.tasks.size());
            state.tasks.push_back(*write->alone);
        }
    }
    // Erased only after the loop, because byHref holds positions that an earlier erase would
    // shift.
    if (!dropped.isEmpty())
        state.tasks.erase(std::remove_if(state.tasks.begin(), state.tasks.end(),
                                         [&](const TaskRecord &t) { return dropped.contains(t.href); }),
                          state.tasks.end());
    return state;
}

// Compares position by position, so a file that was merely reordered counts as changed and the
// sync decides again.
bool sameRecords(const ScheduleStore &a, const ScheduleStore &b)
{
    if (a.count() != b.count())
        return false;
    for (int p = 1; p <= a.count(); ++p) {
        const Objective &x = a.at(p);
        const Objective &y = b.at(p);
        if (x.name != y.name || x.due != y.due || x.todo != y.todo)
            return false;
    }
    return true;
}
