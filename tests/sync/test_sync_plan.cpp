// The merge of the file, the last sync and the server's changes: each side
// adding, changing, renaming and removing, both sides changing one objective,
// the removal guard, and what is kept when the server takes the writes but
// the file is not changed.
#include "sync/merge_plan.h"

#include "../unit/case_name.h"
#include "test_print.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The due that fields() gives unless told otherwise. It must be defined above the tables, which
// are filled in order at start-up.
const LocalDateTime day1(QDate(2026, 3, 1), QTime(9, 0));
const LocalDateTime day2(QDate(2026, 3, 2), QTime(0, 0));
// A fixed clock, so that completion times and arrival days do not depend on when the tests run.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
const QString collection = QStringLiteral("/u/tasks/");

// The defaults let a row name only what differs from the last sync.
TaskFields fields(const char *name, const char *todo = "d", LocalDateTime due = day1)
{
    return TaskFields{QString::fromUtf8(name), QString::fromUtf8(todo), due};
}

// For example, A becomes /u/tasks/A.ics. This ties a change on the server to the record of the
// last sync, so both must build the address here.
QString hrefOf(const QString &name)
{
    return collection + name + QStringLiteral(".ics");
}

// The last sync: each objective with its task, named after it.
SyncState synced(const std::vector<TaskFields> &tasks)
{
    SyncState state;
    state.url = QStringLiteral("http://127.0.0.1/u/tasks/");
    state.syncToken = QStringLiteral("token-1");
    for (const TaskFields &f : tasks) {
        // The etag of A is "e-A" with its quotes, which a row can repeat to show a version already
        // known. The base holds the fields both sides agreed on, and a merge compares each side
        // with it.
        TaskRecord record;
        record.href = hrefOf(f.name);
        record.uid = f.name;
        record.etag = QStringLiteral("\"e-%1\"").arg(f.name);
        record.base = f;
        record.ics = writeTask(f.name, f);
        state.tasks.push_back(record);
    }
    return state;
}

ScheduleStore fileOf(const std::vector<TaskFields> &objectives)
{
    // The order of the vector becomes the order of the objectives in the file, which the
    // expectations compare too.
    ScheduleStore store;
    for (const TaskFields &f : objectives)
        store.append(Objective{f.name, f.todo, f.due}, f.name);
    return store;
}

// The server's change to the task first synced as `task`.
ServerChange changedOnServer(const char *task, const TaskFields &current)
{
    // The address comes from the name at the last sync, even when the current fields carry another
    // name. That is how a rename on the server is expressed.
    return ServerChange{hrefOf(QString::fromUtf8(task)), false, QStringLiteral("\"new\""),
                        writeTask(QString::fromUtf8(task), current)};
}

ServerChange doneOnServer(const char *task, const TaskFields &f)
{
    // The empty argument means there is no previous text to build on, so the completed task is
    // made from the fields alone.
    return ServerChange{hrefOf(QString::fromUtf8(task)), false, QStringLiteral("\"done\""),
                        completeTask(QString::fromUtf8(task), f, {}, now)};
}

ServerChange deletedOnServer(const char *task)
{
    // A deleted task comes with neither etag nor body, just its address and the flag.
    return ServerChange{hrefOf(QString::fromUtf8(task)), true, {}, {}};
}

// The address is built from the uid and not from the name, so the task matches no record unless a
// record has that same address.
ServerChange newOnServer(const char *uid, const TaskFields &f)
{
    return ServerChange{collection + QString::fromUtf8(uid) + QStringLiteral(".ics"), false,
                        QStringLiteral("\"n\""), writeTask(QString::fromUtf8(uid), f)};
}

SyncPlan plan(const SyncState &state, const ScheduleStore &file, const std::vector<ServerChange> &changes)
{
    // Gives the ids new-1, new-2 and so on. The count starts over with each call, so two plans
    // made in one test hand out the same ids.
    int uids = 0;
    return planSync(state, file, changes, QStringLiteral("token-2"), collection, now,
                    [&uids] { return QStringLiteral("new-%1").arg(++uids); });
}

// The file after the plan's changes, one "name|description|due" per objective.
QStringList fileAfter(const ScheduleStore &file, const SyncPlan &p)
{
    // Works on a copy, so a test can still compare or plan with the file it passed in.
    ScheduleStore store = file;
    for (const ScheduleChange &change : p.fileChanges)
        applyChange(store, change);
    QStringList lines;
    // Positions in the store start at 1, and the last one equals count().
    for (int i = 1; i <= store.count(); ++i) {
        const Objective &o = store.at(i);
        lines << QStringLiteral("%1|%2|%3").arg(o.name, o.todo.text(), dueKey(o.due));
    }
    return lines;
}

QString line(const TaskFields &f)
{
    return QStringLiteral("%1|%2|%3").arg(f.name, f.todo, dueKey(f.due));
}

// What the plan writes to the server: "create NAME", "update NAME", "complete HREF-NAME".
QStringList writesOf(const SyncPlan &p)
{
    // Keeps the plan's order, so the rows also fix which write comes first.
    QStringList out;
    for (const ServerWrite &w : p.writes) {
        // A removal is told by its address: /u/tasks/A.ics loses the collection's nine characters
        // and then the four of .ics, which leaves A.
        if (w.kind == ServerWrite::Kind::Complete) {
            out << QStringLiteral("complete %1").arg(w.href.mid(collection.size()).chopped(4));
            continue;
        }
        // The body is read back, so a row compares the fields the server would get and not the
        // calendar text. A body that cannot be read shows up as a question mark and fails the
        // comparison.
        const Result<ServerTask> task = readTask(w.body, day1);
        const QString what =
            w.kind == ServerWrite::Kind::Create ? QStringLiteral("create") : QStringLiteral("update");
        out << QStringLiteral("%1 %2").arg(what, task ? line(task.value().fields) : QStringLiteral("?"));
    }
    return out;
}

// The three inputs of a merge and its expected outcome. The file lists are in file order, and
// conflicts stays zero unless a row sets it.
struct Merge {
    const char *label;
    std::vector<TaskFields> lastSync;
    std::vector<TaskFields> file;
    std::vector<ServerChange> server;
    std::vector<TaskFields> fileAfter;
    QStringList writes;
    int conflicts = 0;
};
void PrintTo(const Merge &row, std::ostream *out)
{
    printLabel(row, out);
}

class MergeCases : public testing::TestWithParam<Merge> {};

// Plans once from the last sync, the file and the server's changes, then checks both results: the
// file after the changes are applied, and the writes.
TEST_P(MergeCases, BothSidesEndInStep)
{
    const Merge &c = GetParam();
    const ScheduleStore file = fileOf(c.file);
    const SyncPlan p = plan(synced(c.lastSync), file, c.server);
    QStringList expected;
    for (const TaskFields &f : c.fileAfter)
        expected << line(f);
    EXPECT_EQ(fileAfter(file, p), expected);
    EXPECT_EQ(writesOf(p), c.writes);
    EXPECT_EQ(p.conflicts, c.conflicts);
    // The rows here must stay below the removal guard, which has its own table further down.
    EXPECT_FALSE(p.removalsNeedConfirming());
}

// The descriptions differ as well as the names, so fields mixed up between the two objectives
// would show.
const TaskFields a = fields("A"), b = fields("B", "b");

// A field changed on one side only is taken from that side. With A, d, day1 as the base, "here" in
// the file and day2 on the server give A, here, day2, which is written back because the server
// lacks the description. If both sides changed the same field to different values, the file's
// version keeps its place and the server's is added as a copy. In the last row the etag equals the
// recorded one, so the stale body is not taken.
const Merge merges[] = {
    {"nothing changed", {a, b}, {a, b}, {}, {a, b}, {}},
    {"added here", {a}, {a, b}, {}, {a, b}, {"create " + line(b)}},
    {"added on the server", {a}, {a}, {newOnServer("x", b)}, {a, b}, {}},
    {"added on the server under a taken name is numbered and written back",
     {a},
     {a},
     {newOnServer("x", fields("A", "other"))},
     {a, fields("A1", "other")},
     {"update " + line(fields("A1", "other"))}},
    {"added on both sides alike before any sync is one task", {}, {a}, {newOnServer("x", a)}, {a}, {}},
    {"renamed here stays one task",
     {a, b},
     {fields("A2"), b},
     {},
     {fields("A2"), b},
     {"update " + line(fields("A2"))}},
    {"renamed on the server", {a, b}, {a, b}, {changedOnServer("A", fields("A2"))}, {fields("A2"), b}, {}},
    {"renamed on the server to a name taken here is numbered",
     {a, b},
     {a, b},
     {changedOnServer("A", fields("B", "d"))},
     {fields("B1"), b},
     {"update " + line(fields("B1"))}},
    {"description changed on the server",
     {a},
     {a},
     {changedOnServer("A", fields("A", "new\r\ntext"))},
     {fields("A", "new\r\ntext")},
     {}},
    {"different fields changed on each side merge",
     {a},
     {fields("A", "here")},
     {changedOnServer("A", fields("A", "d", day2))},
     {fields("A", "here", day2)},
     {"update " + line(fields("A", "here", day2))}},
    {"renamed here and due moved on the server",
     {a},
     {fields("A2")},
     {changedOnServer("A", fields("A", "d", day2))},
     {fields("A2", "d", day2)},
     {"update " + line(fields("A2", "d", day2))}},
    {"the same change on both sides",
     {a},
     {fields("A", "same")},
     {changedOnServer("A", fields("A", "same"))},
     {fields("A", "same")},
     {}},
    {"the same field changed on both sides keeps both",
     {a},
     {fields("A", "here")},
     {changedOnServer("A", fields("A", "there"))},
     {fields("A", "here"), fields("A (from the server)", "there")},
     {"create " + line(fields("A (from the server)", "there")), "update " + line(fields("A", "here"))},
     1},
    {"renamed differently on both sides keeps both",
     {a},
     {fields("Here")},
     {changedOnServer("A", fields("There"))},
     {fields("Here"), fields("There (from the server)")},
     {"create " + line(fields("There (from the server)")), "update " + line(fields("Here"))},
     1},
    {"removed here is completed there", {a, b}, {b}, {}, {b}, {"complete A"}},
    {"completed on the server is removed here", {a, b}, {a, b}, {doneOnServer("A", a)}, {b}, {}},
    {"deleted on the server is removed here", {a, b}, {a, b}, {deletedOnServer("A")}, {b}, {}},
    {"removed on both sides", {a, b}, {b}, {deletedOnServer("A")}, {b}, {}},
    {"removed here but changed on the server comes back",
     {a, b},
     {b},
     {changedOnServer("A", fields("A", "phone"))},
     {b, fields("A", "phone")},
     {}},
    {"changed here but completed on the server stays, as a new task",
     {a, b},
     {fields("A", "here"), b},
     {doneOnServer("A", a)},
     {fields("A", "here"), b},
     {"create " + line(fields("A", "here"))}},
    {"our own write coming back changes nothing",
     {a},
     {a},
     {ServerChange{hrefOf("A"), false, "\"e-A\"", writeTask("A", fields("A", "stale"))}},
     {a},
     {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, MergeCases, testing::ValuesIn(merges),
                         [](const testing::TestParamInfo<Merge> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

TEST(Merge, ACompletedNewTaskNeverAppears)
{
    // The address is unknown to the last sync, and the task is already completed when first seen.
    const ServerChange done{collection + "x.ics", false, "\"x\"", completeTask("x", fields("Z"), {}, now)};
    const SyncPlan p = plan(synced({a}), fileOf({a}), {done});
    EXPECT_TRUE(p.fileChanges.empty());
    EXPECT_TRUE(p.writes.empty());
    // The task is still recorded, marked as done, although neither side is changed for it.
    ASSERT_EQ(p.after.tasks.size(), 2u);
    EXPECT_TRUE(p.after.tasks[1].done);
}

TEST(Merge, ATaskWithoutDueKeepsTheDueItCameWith)
{
    // Removes the very line writeTask makes from day1 at 09:00. If the default due changes, this
    // text must follow, and the check below catches it when it does not.
    const QByteArray noDue = writeTask("x", fields("N")).replace("DUE:20260301T090000\r\n", "");
    ASSERT_FALSE(noDue.contains("DUE"));
    const SyncPlan first =
        plan(synced({}), fileOf({}), {ServerChange{collection + "x.ics", false, "\"1\"", noDue}});
    // The expected due is midnight of the local day of the sync, worked out the same way in
    // whatever zone the machine uses.
    const LocalDateTime arrived(now.toLocalTime().date());
    EXPECT_EQ(fileAfter(fileOf({}), first), QStringList{line(fields("N", "d", arrived))});
    // Days later the phone changes the description: the due moment stays the one it arrived with.
    SyncState later = first.after;
    // Replacing works in place, so a copy is changed and the first text stays as it was.
    const QByteArray changed = QByteArray(noDue).replace("DESCRIPTION:d", "DESCRIPTION:e");
    const SyncPlan second = plan(later, fileOf({fields("N", "d", arrived)}),
                                 {ServerChange{collection + "x.ics", false, "\"2\"", changed}});
    EXPECT_EQ(fileAfter(fileOf({fields("N", "d", arrived)}), second),
              QStringList{line(fields("N", "e", arrived))});
    // The due in the file was filled in on arrival. It must not count as a change made here, or it
    // would be sent to the phone.
    EXPECT_TRUE(second.writes.empty());
}

TEST(Merge, AnUnreadableTaskIsLeftAndTheTokenKept)
{
    // The address is known and the etag is new, so the body has to be read, and it cannot be.
    const SyncPlan p = plan(synced({a}), fileOf({a}), {ServerChange{hrefOf("A"), false, "\"x\"", "garbage"}});
    EXPECT_TRUE(p.fileChanges.empty());
    EXPECT_TRUE(p.writes.empty());
    EXPECT_EQ(p.unreadable, QStringList{hrefOf("A")});
    // Moving on to token-2 would mean the server no longer reports this change, and the task would
    // never be read again.
    EXPECT_EQ(p.after.syncToken, "token-1");
    ASSERT_EQ(p.after.tasks.size(), 1u);
    // The old etag stays as well, so the version that could not be read does not pass for one
    // already taken in.
    EXPECT_EQ(p.after.tasks[0].etag, "\"e-A\"");
}

TEST(Merge, TheStateAfterwardsKnowsBothSidesAsOne)
{
    SyncState written = synced({a});
    // Set beforehand, so the check below shows that a full plan clears it.
    written.writtenSinceToken = true;
    const SyncPlan p = plan(written, fileOf({fields("A", "here")}), {newOnServer("x", b)});
    EXPECT_EQ(p.after.syncToken, "token-2");
    EXPECT_FALSE(p.after.writtenSinceToken);
    ASSERT_EQ(p.after.tasks.size(), 2u);
    // The base is the version the file has and the plan writes to the server, not the one from the
    // last sync. Otherwise the same change would be found again next time.
    EXPECT_EQ(p.after.tasks[0].base, fields("A", "here"));
    EXPECT_EQ(p.after.tasks[1].base, b);
    EXPECT_EQ(p.after.tasks[1].uid, "x");
}

// How many tasks were in step, how many of them the server then reports as deleted, and whether
// the plan must ask first.
struct Guard {
    const char *label;
    int known;
    int goneOnServer;
    bool stops;
};
void PrintTo(const Guard &row, std::ostream *out)
{
    printLabel(row, out);
}

class RemovalGuard : public testing::TestWithParam<Guard> {};

// File and last sync are equal, so every removal in the plan comes from the server.
TEST_P(RemovalGuard, StopsOnlyWhenTheServerSuddenlyShowsFarFewer)
{
    const Guard &c = GetParam();
    std::vector<TaskFields> all;
    // The text from qPrintable lives only until the end of the statement, which is enough because
    // fields() copies it into a QString.
    for (int i = 0; i < c.known; ++i)
        all.push_back(fields(qPrintable(QStringLiteral("T%1").arg(i))));
    std::vector<ServerChange> gone;
    for (int i = 0; i < c.goneOnServer; ++i)
        gone.push_back(deletedOnServer(qPrintable(QStringLiteral("T%1").arg(i))));
    const SyncPlan p = plan(synced(all), fileOf(all), gone);
    EXPECT_EQ(p.removals, c.goneOnServer);
    EXPECT_EQ(p.removalsNeedConfirming(), c.stops);
}

// Neither the number nor the share decides alone: five of six pass although that is most of them,
// and six of a hundred pass although six of ten stop. Exactly half of twenty already stops.
const Guard guards[] = {
    {"a few removals always go through", 6, 5, false},
    {"the collection emptied", 40, 40, true},
    {"six of ten gone", 10, 6, true},
    {"six of a hundred gone", 100, 6, false},
    {"half gone", 20, 10, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, RemovalGuard, testing::ValuesIn(guards),
                         [](const testing::TestParamInfo<Guard> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

// Ten of ten would stop if the server reported them. Here the file is emptied instead, and each
// removal becomes a write that completes the task.
TEST(Merge, RemovalsHereAreNotGuarded)
{
    std::vector<TaskFields> all;
    for (int i = 0; i < 10; ++i)
        all.push_back(fields(qPrintable(QStringLiteral("T%1").arg(i))));
    const SyncPlan p = plan(synced(all), fileOf({}), {});
    EXPECT_EQ(p.writes.size(), 10u);
    EXPECT_FALSE(p.removalsNeedConfirming());
}

// The server took the writes but the file could not be changed: the next
// sync must neither lose the server's part nor make a second task.
TEST(WritesAlone, KeepTheFilesSideAndLeaveTheServersToBeReadAgain)
{
    const SyncState before = synced({a});
    const ScheduleStore file = fileOf({fields("A", "here"), b});
    // The file has a new description for A and a new objective B, while the server has moved A's
    // due. The plan therefore has writes for both and a change for the file, which this test
    // treats as not made.
    const SyncPlan p = plan(before, file, {changedOnServer("A", fields("A", "d", day2))});
    // These point into the plan's own list, so the plan must outlive them and its writes must not
    // be changed meanwhile.
    std::vector<const ServerWrite *> taken;
    for (const ServerWrite &w : p.writes)
        taken.push_back(&w);
    const SyncState kept = stateAfterWritesAlone(before, taken);
    // The old token makes the server report its change again, which the file has not received.
    EXPECT_EQ(kept.syncToken, "token-1");
    EXPECT_TRUE(kept.writtenSinceToken);  // so a report of no change from that token is not trusted
    ASSERT_EQ(kept.tasks.size(), 2u);
    // The base is what the file holds, with the old due, and not the merged version that was
    // written. Only then does day2 look like a change by the server next time.
    EXPECT_EQ(kept.tasks[0].base, fields("A", "here"));
    // With no etag recorded, the version the server holds cannot be taken for one already known,
    // so it is read.
    EXPECT_TRUE(kept.tasks[0].etag.isEmpty());
    // B was created on the server and is recorded at once, so the next sync does not create it a
    // second time.
    EXPECT_EQ(kept.tasks[1].base, b);

    // The next sync reads the task as the server now holds it (the merged
    // version) and takes the due moment into the file, writing nothing more.
    const ServerChange echo{hrefOf("A"), false, "\"e2\"", p.writes[0].body};
    // Base and file both say A, here, day1 and the server says A, here, day2. Only the server
    // differs, so the due goes into the file and no write is needed.
    const SyncPlan next = plan(kept, file, {echo});
    EXPECT_EQ(fileAfter(file, next), (QStringList{line(fields("A", "here", day2)), line(b)}));
    EXPECT_TRUE(next.writes.empty());
}

TEST(WritesAlone, ACopyFromAConflictIsNotKept)
{
    const SyncState before = synced({a});
    const ScheduleStore file = fileOf({fields("A", "here")});
    const SyncPlan p = plan(before, file, {changedOnServer("A", fields("A", "there"))});
    // The copy is created first and the original updated second. The indexes further down rely on
    // that order.
    ASSERT_EQ(p.writes.size(), 2u);
    std::vector<const ServerWrite *> taken;
    for (const ServerWrite &w : p.writes)
        taken.push_back(&w);
    const SyncState kept = stateAfterWritesAlone(before, taken);
    // The copy's task stays unknown, so the next sync brings it into the file.
    ASSERT_EQ(kept.tasks.size(), 1u);
    const ServerChange copy{p.writes[0].href, false, "\"c\"", p.writes[0].body};
    const ServerChange original{hrefOf("A"), false, "\"o\"", p.writes[1].body};
    // The copy has an unknown address and is added as a new objective, while the original equals
    // its base and changes nothing.
    const SyncPlan next = plan(kept, file, {copy, original});
    EXPECT_EQ(fileAfter(file, next),
              (QStringList{line(fields("A", "here")), line(fields("A (from the server)", "there"))}));
    EXPECT_TRUE(next.writes.empty());
}

// Order, number, due and description each count as a difference, even when the names are the same.
TEST(SameRecords, SeesAnyChangeOfTheFile)
{
    const ScheduleStore file = fileOf({a, b});
    EXPECT_TRUE(sameRecords(file, fileOf({a, b})));
    EXPECT_FALSE(sameRecords(file, fileOf({b, a})));
    EXPECT_FALSE(sameRecords(file, fileOf({a})));
    EXPECT_FALSE(sameRecords(file, fileOf({a, fields("B", "b", day2)})));
    EXPECT_FALSE(sameRecords(file, fileOf({a, fields("B", "c")})));
}

}  // namespace
