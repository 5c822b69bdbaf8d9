// The reminder service's logic without a bus: what falls due when, the record
// of what was announced (in memory and on disk), the notification texts, and
// reading the schedule file without ever blocking on it.
#include "reminders/announced_state.h"
#include "reminders/reminder_actions.h"
#include "reminders/reminder_plan.h"
#include "reminders/reminder_settings.h"
#include "reminders/schedule_watch.h"
#include "storage/schedule_file.h"

#include "../unit/case_name.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The day defaults to 20 December 2026, so a case that gives just an hour stays on one day, and
// at(0, 0, 0, 21) is the midnight that ends it.
LocalDateTime at(int h, int m = 0, int s = 0, int day = 20)
{
    return LocalDateTime(QDate(2026, 12, day), QTime(h, m, s));
}

struct Item {
    const char *name;
    LocalDateTime due;
};

// The name is passed as the key too, which is what lets a test fetch a record with get("Dentist").
// The items keep their order, and the scenario about equal due moments depends on that.
ScheduleStore storeOf(const std::vector<Item> &items)
{
    ScheduleStore store;
    for (const Item &item : items)
        store.append(Objective{QString::fromUtf8(item.name), QStringLiteral("todo"), item.due},
                     QString::fromUtf8(item.name));
    return store;
}

QStringList namesOf(const std::vector<Objective> &objectives)
{
    QStringList names;
    for (const Objective &o : objectives)
        names << o.name;
    return names;
}

// One look at the schedule by the service: the file as it now stands, the
// clock, and what should be announced then and when it should wake next.
// `ms` is the service's own clock that never jumps (0: a second per step).
struct Step {
    std::vector<Item> schedule;
    LocalDateTime now;
    // Names in the order the plan must give them; an empty list means the look has to stay silent.
    QStringList announced;
    // Empty when nothing is left to wait for, so no wake may be planned.
    std::optional<LocalDateTime> next;
    // A case that writes 0 here gets the fallback too: its first step then runs at 1000 ms, not at
    // 0.
    qint64 ms = 0;
};

// How the service starts: a first run ever, after a run whose latest look was
// at a moment, or already running (its first look was at an empty file).
struct Start {
    // The kind decides what happens to an objective that is already due at the first step:
    // FirstRun announces it, After announces it if it fell due later than lastLook, and Running
    // takes it as just typed and stays silent.
    enum { FirstRun, After, Running } kind;
    // Read for After alone; the other two kinds leave it default-constructed.
    LocalDateTime lastLook;
};
const Start firstRun{Start::FirstRun, {}};
const Start running{Start::Running, {}};
Start after(const LocalDateTime &lastLook)
{
    return {Start::After, lastLook};
}

// The steps of a scenario share one memory and run in order, so what a step expects depends on
// what earlier steps announced. Reordering or removing a step changes the meaning of those after
// it.
struct Scenario {
    const char *what;
    Start start;
    std::vector<Step> steps;
};

// Passed to each look as the time at which an objective due at exactly 00:00:00 is announced. Due
// at midnight on the 21st and seen at 23:59:59 on the 20th, it gives a next wake of 9:00 on the
// 21st.
const QTime morning(9, 0);

// In the half-written case B is missing from 1000 ms and back at 31000, 30 seconds later, so it is
// still the objective that was waiting and is announced. In the case after it B is back at 62000,
// 61 seconds later; it then counts as new and, being already due, is passed over in silence.
const Scenario scenarios[] = {
    {"a first run announces what is due at once, and only once",
     firstRun,
     {{{{"A", at(9)}}, at(10), {"A"}, std::nullopt}, {{{"A", at(9)}}, at(10, 0, 1), {}, std::nullopt}}},
    {"due this very second is announced",
     running,
     {{{{"A", at(10)}}, at(9, 59, 59), {}, at(10)}, {{{"A", at(10)}}, at(10), {"A"}, std::nullopt}}},
    {"an objective that first appears already due was just typed: silence",
     running,
     {{{{"Added", at(10)}}, at(10), {}, std::nullopt},
      {{{"Added", at(10)}}, at(10, 0, 5), {}, std::nullopt}}},
    {"due later waits for its moment",
     running,
     {{{{"A", at(11)}}, at(10), {}, at(11)},
      {{{"A", at(11)}}, at(10, 59, 59), {}, at(11)},
      {{{"A", at(11)}}, at(11), {"A"}, std::nullopt}}},
    {"the earliest of several later ones is the next wake",
     running,
     {{{{"C", at(13)}, {"A", at(12)}, {"B", at(11, 30)}}, at(10), {}, at(11, 30)}}},
    {"equal due moments are announced together, in file order",
     running,
     {{{{"B", at(11)}, {"A", at(11)}, {"C", at(12)}}, at(10), {}, at(11)},
      {{{"B", at(11)}, {"A", at(11)}, {"C", at(12)}}, at(11), {"B", "A"}, at(12)},
      {{{"B", at(11)}, {"A", at(11)}, {"C", at(12)}}, at(12), {"C"}, std::nullopt}}},
    {"a date changed to later (a snooze) is announced again at its new moment",
     firstRun,
     {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt},
      {{{"A", at(10, 40)}}, at(10, 30), {}, at(10, 40)},
      {{{"A", at(10, 40)}}, at(10, 40), {"A"}, std::nullopt}}},
    {"a renamed objective with the same due moment is not announced again",
     firstRun,
     {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt},
      {{{"Renamed", at(10)}}, at(10, 5), {}, std::nullopt},
      {{{"Renamed", at(10)}}, at(10, 6), {}, std::nullopt}}},
    {"a renamed and re-dated objective waits for its new moment",
     firstRun,
     {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt}, {{{"B", at(11)}}, at(10, 5), {}, at(11)}}},
    {"the clock set back does not announce an objective again",
     running,
     {{{{"A", at(10)}, {"B", at(11)}}, at(9, 59), {}, at(10)},
      {{{"A", at(10)}, {"B", at(11)}}, at(10), {"A"}, at(11)},
      {{{"A", at(10)}, {"B", at(11)}}, at(9), {}, at(11)},
      {{{"A", at(10)}, {"B", at(11)}}, at(11), {"B"}, std::nullopt}}},
    {"the clock set forward announces what it skipped",
     running,
     {{{{"A", at(10)}, {"B", at(11)}}, at(9), {}, at(10)},
      {{{"A", at(10)}, {"B", at(11)}}, at(12), {"A", "B"}, std::nullopt}}},
    {"a file caught empty forgets nothing",
     firstRun,
     {{{{"A", at(10)}, {"B", at(10)}}, at(10), {"A", "B"}, std::nullopt},
      {{}, at(10, 1), {}, std::nullopt},
      {{{"A", at(10)}, {"B", at(10)}}, at(10, 2), {}, std::nullopt}}},
    {"a file caught half-written: what is back within a minute keeps what was known",
     running,
     {{{{"A", at(11)}, {"B", at(11)}}, at(10), {}, at(11), 0},
      {{{"A", at(11)}}, at(10, 59), {}, at(11), 1000},
      {{{"A", at(11)}, {"B", at(11)}}, at(11, 0, 30), {"A", "B"}, std::nullopt, 31000},
      {{{"A", at(11)}}, at(11, 1), {}, std::nullopt, 32000},
      {{{"A", at(11)}, {"B", at(11)}}, at(11, 2), {}, std::nullopt, 40000}}},
    {"an objective missing for more than a minute is new when it comes back",
     running,
     {{{{"A", at(11)}, {"B", at(11)}}, at(10), {}, at(11), 0},
      {{{"A", at(11)}}, at(10, 59), {}, at(11), 1000},
      {{{"A", at(11)}, {"B", at(11)}}, at(11, 1), {"A"}, std::nullopt, 62000}}},
    {"a due moment on another day counts by date first",
     running,
     {{{{"A", at(1, 0, 0, 21)}, {"B", at(23, 0, 0, 20)}}, at(22), {}, at(23)}}},
    {"a start announces what fell due after the last look, not what was due before it",
     after(at(10)),
     {{{{"Before", at(9, 30)}, {"While stopped", at(10, 30)}, {"Later", at(12)}},
       at(11),
       {"While stopped"},
       at(12)}}},
    {"a start right after the last look announces nothing already due",
     after(at(10)),
     {{{{"A", at(10)}, {"B", at(9)}}, at(10, 0, 1), {}, std::nullopt}}},
    {"the start of a day is announced in the morning, not at midnight",
     running,
     {{{{"Day", at(0, 0, 0, 21)}}, at(23, 59, 59), {}, at(9, 0, 0, 21)},
      {{{"Day", at(0, 0, 0, 21)}}, at(0, 0, 0, 21), {}, at(9, 0, 0, 21)},
      {{{"Day", at(0, 0, 0, 21)}}, at(9, 0, 0, 21), {"Day"}, std::nullopt}}},
    {"the start of a day set after the morning is taken as announced",
     running,
     {{{{"Today", at(0, 0, 0)}}, at(14), {}, std::nullopt}}},
    {"the start of a day missed while stopped is announced at the next start",
     after(at(8)),
     {{{{"Today", at(0, 0, 0)}}, at(14), {"Today"}, std::nullopt}}},
    {"one second past midnight is no start of a day",
     running,
     {{{{"Snoozed", at(0, 0, 1, 21)}}, at(23, 55), {}, at(0, 0, 1, 21)},
      {{{"Snoozed", at(0, 0, 1, 21)}}, at(0, 0, 1, 21), {"Snoozed"}, std::nullopt}}},
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside
// Scenario. A failing case then shows its sentence in place of a dump of the object's bytes.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.what;
}

class ReminderScenarios : public ::testing::TestWithParam<Scenario> {};

// A first run is the memory as constructed. The other two kinds bring it into the state a real
// service would have reached before the first step of the scenario.
ReminderMemory startedMemory(const Start &start)
{
    ReminderMemory memory;
    if (start.kind == Start::After)
        memory.resumeAfter(start.lastLook);
    if (start.kind == Start::Running) {
        // The look at an empty schedule can announce nothing, so its plan is dropped. It matters
        // for its effect on the memory: whatever turns up afterwards appears to a service that has
        // already looked once.
        static_cast<void>(memory.look(ScheduleStore(), at(0), morning));
        memory.endCatchingUp();
    }
    return memory;
}

// Each step follows the order a caller has to keep: tell the memory what the schedule now holds,
// ask for the plan, end the catching up, and record what was announced. The expectations are
// non-fatal, so a wrong step does not hide the results of later ones.
TEST_P(ReminderScenarios, AnnouncesEachDueMomentOnceAndAtTheRightMoment)
{
    ReminderMemory memory = startedMemory(GetParam().start);
    int number = 0;
    for (const Step &step : GetParam().steps) {
        // The increment happens inside the trace message, and the clock value below relies on it:
        // step 1 without its own ms runs at 1000, step 2 at 2000.
        SCOPED_TRACE(testing::Message() << "step " << ++number);
        const ScheduleStore store = storeOf(step.schedule);
        // This comes before the look, so that an objective which was away too long is already
        // forgotten when the plan is made.
        memory.followSchedule(store, step.ms ? step.ms : number * 1000);
        const ReminderPlan plan = memory.look(store, step.now, morning);
        memory.endCatchingUp();
        EXPECT_EQ(namesOf(plan.dueNow), step.announced);
        EXPECT_EQ(plan.next.has_value(), step.next.has_value());
        // A mismatch in presence has been reported just above; this guard keeps it from also
        // dereferencing an empty optional.
        if (plan.next && step.next) {
            EXPECT_EQ(*plan.next, *step.next);
        }
        // The record is filled from the plan itself, not from the expected names. Later steps then
        // test that these entries do not come up again, for example A at 9:00 after the clock was
        // set back from 10:00.
        for (const Objective &o : plan.dueNow)
            memory.markAnnounced({o.name, o.due});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReminderScenarios, ::testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<ReminderScenarios::ParamType> &caseInfo) {
                             // Test names may hold only letters, digits and underscores, and the
                             // scenarios are described in sentences, so the zero-based row number
                             // is used. A row inserted in the middle renumbers those below it.
                             return std::to_string(caseInfo.index);
                         });

TEST(ReminderMemory, ForgetsOnlyWhatTheScheduleNoLongerHolds)
{
    ReminderMemory memory;
    memory.markAnnounced({"Kept", at(9)});
    memory.markAnnounced({"Gone", at(8)});
    // The result is true here because the entry for Gone is dropped from the record.
    EXPECT_TRUE(memory.followSchedule(storeOf({{"Kept", at(9)}, {"New", at(12)}}), 0));
    EXPECT_TRUE(memory.isAnnounced("Kept", at(9)));
    EXPECT_FALSE(memory.isAnnounced("Gone", at(8)));
    // New has left the schedule, but it was never announced, so the record loses nothing and the
    // result is false.
    EXPECT_FALSE(memory.followSchedule(storeOf({{"Kept", at(9)}}), 1000));
}

TEST(ReminderMemory, AnAnnouncementThatDidNotGetThroughIsMadeAgainAndKeptAcrossARestart)
{
    ReminderMemory memory = startedMemory(running);
    const ScheduleStore store = storeOf({{"A", at(10)}});
    // The look at 9:00 makes A known while it is still to come. Without it, a running service
    // would first meet A already due at 10:00 and take it as just typed, without announcing it.
    static_cast<void>(memory.look(store, at(9), morning));
    ASSERT_EQ(namesOf(memory.look(store, at(10), morning).dueNow), QStringList{"A"});
    memory.markAnnounced({"A", at(10)});
    EXPECT_EQ(memory.lookToKeep(), at(10));
    // Undoing the mark has two effects, checked in turn: the look kept for the next start moves
    // back before A's due moment, and this same memory offers A again.
    memory.takeBack({"A", at(10)}, morning);
    static_cast<void>(memory.look(ScheduleStore(), at(10, 5), morning));
    // One second before the due moment, although the latest look was at 10:05. A start passes over
    // what was due at or before the kept look, so keeping 10:00:00 would already lose A.
    EXPECT_EQ(memory.lookToKeep(), at(9, 59, 59));  // the next start announces it

    EXPECT_EQ(namesOf(memory.look(store, at(10, 6), morning).dueNow), QStringList{"A"});
}

TEST(ReminderMemory, ObjectivesWithoutAValidDueMomentAreNeverDue)
{
    ScheduleStore store;
    store.append(Objective{"Broken", "x", LocalDateTime()}, "Broken");
    // A fresh memory is the strictest setting for this: a first run announces whatever is already
    // due, so the silence can come only from the invalid moment.
    ReminderMemory memory;
    const ReminderPlan plan = memory.look(store, at(10), morning);
    EXPECT_TRUE(plan.dueNow.empty());
    EXPECT_FALSE(plan.next);
}

// Notification texts.

std::vector<Objective> objectives(const QStringList &names, const QString &todo = "todo")
{
    std::vector<Objective> list;
    for (const QString &name : names)
        list.push_back(Objective{name, todo, at(10)});
    return list;
}

TEST(Notifications, UpToThreeGetOneEachWithNameAndFirstLines)
{
    // The description has five line breaks and four lines with text. The blank line is skipped
    // without counting, the spaces around the second line are trimmed, and Pay is cut off as the
    // fourth.
    const QList<NotificationText> one =
        notificationsFor(objectives({"Dentist"}, "Call first\r\n\r\n  Bring the card  \r\nPark\r\nPay"));
    // Fatal, because the lines below index the list.
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].summary, "Dentist");
    EXPECT_EQ(one[0].body, "Call first\nBring the card\nPark");

    EXPECT_EQ(notificationsFor(objectives({"A", "B", "C"})).size(), 3);
    EXPECT_TRUE(notificationsFor({}).isEmpty());
}

TEST(Notifications, MoreThanThreeGetOneSummary)
{
    const QList<NotificationText> texts = notificationsFor(objectives({"A", "B", "C", "D", "E"}));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].summary, "5 objectives are due");
    // Three names are listed and the rest are counted: 5 - 3 = 2.
    EXPECT_EQ(texts[0].body, "A\nB\nC\nand 2 more");
}

struct FirstLinesCase {
    const char *label;
    QString todo;
    QString body;
};

void PrintTo(const FirstLinesCase &c, std::ostream *out)
{
    *out << c.label;
}

class FirstLines : public ::testing::TestWithParam<FirstLinesCase> {};

TEST_P(FirstLines, TakeEveryKindOfLineBreak)
{
    const FirstLinesCase &c = GetParam();
    EXPECT_EQ(firstLines(c.todo), c.body) << c.todo.toStdString();
}

// CR LF, a lone LF and a lone CR each end a line. In the mixed case that makes four lines, a to d,
// and d is missing from the result because of the limit of three, not because of its line break.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLines,
    ::testing::Values(FirstLinesCase{"one line", "one", "one"}, FirstLinesCase{"CR LF", "a\r\nb", "a\nb"},
                      FirstLinesCase{"LF CR and CR LF", "a\nb\rc\r\nd", "a\nb\nc"},
                      FirstLinesCase{"line breaks alone", "\r\n\r\n", ""}, FirstLinesCase{"empty", "", ""}),
    [](const testing::TestParamInfo<FirstLinesCase> &caseInfo) { return caseName(caseInfo.param.label); });

// The record on disk.

class StateFolder : public ::testing::Test {
protected:
    // Redirecting the state home keeps the tests from reading or overwriting the record of the
    // user who runs them.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", dir.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_STATE_HOME", saved); }

    // GoogleTest builds a new fixture object for each test, so each starts with an empty folder,
    // which is deleted with the object.
    QTemporaryDir dir;
    QByteArray saved;
};

TEST_F(StateFolder, LivesInTheXdgStateHomeAndPerScheduleFile)
{
    EXPECT_EQ(stateFolder(), dir.filePath("orvane"));
    EXPECT_TRUE(stateFilePath("/a/schedule.ini").startsWith(dir.filePath("orvane/")));
    // Two schedules with the same file name in different folders must not share a record.
    EXPECT_NE(stateFilePath("/a/schedule.ini"), stateFilePath("/b/schedule.ini"));
    // The XDG rules allow absolute paths only, so a relative value counts as unset and the default
    // below the home folder applies. TearDown puts the variable back.
    qputenv("XDG_STATE_HOME", "relative/path");
    EXPECT_EQ(stateFolder(), QDir::homePath() + "/.local/state/orvane");
}

TEST_F(StateFolder, SurvivesARoundTripWithAnyName)
{
    ReminderMemory announced;
    // These names hold what an encoding could damage: letters beyond ASCII, characters JSON has to
    // escape, and blanks at the ends that trimming would remove.
    const QStringList names{"Plain", "Ünïcødé ✓", "quote \" and \\ backslash", "tab\tand\nbreak",
                            "  blanks  "};
    for (int i = 0; i < names.size(); ++i)
        announced.markAnnounced({names[i], at(10, i, 59)});
    // The test creates no folder below the state home, so saving has to work from an empty one.
    // The schedule path is just a name here; no such file is needed.
    const QString path = stateFilePath("/x/schedule.ini");
    const Result<> written = saveAnnounced(announced, path, "/x/schedule.ini");
    ASSERT_TRUE(written.ok()) << written.reason().toStdString();
    QString problem;
    const ReminderMemory back = loadAnnounced(path, &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(back.entries(), announced.entries());
    // A successful save leaves no temporary file beside the record.
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

TEST_F(StateFolder, KeepsTheLatestLookSoThatAStartCatchesUpFromThere)
{
    const QString path = stateFilePath("/x/schedule.ini");
    ReminderMemory memory;
    static_cast<void>(memory.look(storeOf({}), at(10), morning));
    ASSERT_TRUE(saveAnnounced(memory, path, "/x/schedule.ini").ok());

    ReminderMemory resumed = loadAnnounced(path);
    // The saved look was at 10:00:00. Before, due a second earlier, is counted as silenced, while
    // After, due a second later, fell due while nothing was running and is announced.
    const ReminderPlan plan =
        resumed.look(storeOf({{"Before", at(9, 59, 59)}, {"After", at(10, 0, 1)}}), at(11), morning);
    EXPECT_EQ(namesOf(plan.dueNow), QStringList{"After"});
    EXPECT_EQ(plan.silenced, 1);
}

TEST_F(StateFolder, ARecordWithoutALookIsAFirstRun)
{
    QFile file(dir.filePath("state.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"announced": [{"name": "Old", "due": "2026-12-20T08:00:00"}]})");
    file.close();
    ReminderMemory memory = loadAnnounced(file.fileName());
    const ReminderPlan plan = memory.look(storeOf({{"Old", at(8)}, {"Due", at(9)}}), at(11), morning);
    // The entries of such a record still count: Old is on it and stays silent. Due is announced
    // two hours late, as on a first run, because no look says that it was passed over before.
    EXPECT_EQ(namesOf(plan.dueNow), QStringList{"Due"});
}

TEST_F(StateFolder, MissingRecordReadsAsEmpty)
{
    QString problem;
    EXPECT_TRUE(loadAnnounced(dir.filePath("none.json"), &problem).entries().empty());
    // No record is the normal state before the first save, so it is not reported, unlike a file
    // that exists but is empty.
    EXPECT_EQ(problem, "");
}

struct DamagedRecordCase {
    const char *label;
    const char *bytes;
    // Whether reading must report a problem. The record comes back empty in either case.
    bool problem;
};

void PrintTo(const DamagedRecordCase &c, std::ostream *out)
{
    *out << c.bytes;
}

class DamagedRecord : public StateFolder, public ::testing::WithParamInterface<DamagedRecordCase> {};

TEST_P(DamagedRecord, ReadsAsEmpty)
{
    const DamagedRecordCase &c = GetParam();
    QFile file(dir.filePath("state.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    file.close();
    QString problem;
    EXPECT_TRUE(loadAnnounced(file.fileName(), &problem).entries().empty()) << c.bytes;
    EXPECT_EQ(!problem.isEmpty(), c.problem) << c.bytes;
}

// A file that cannot be read as a JSON object is a problem as a whole. Single entries without a
// valid date or a name are skipped without a report, so one bad entry does not condemn the rest of
// the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRecord,
    ::testing::Values(DamagedRecordCase{"empty", "", true},
                      DamagedRecordCase{"cut short", "{\"announced\": [", true},
                      DamagedRecordCase{"not an object", "[1, 2]", true},
                      DamagedRecordCase{"an entry with a bad date, one without a name",
                                        "{\"announced\": [{\"name\": \"A\", \"due\": \"not a date\"}, "
                                        "{\"due\": \"2026-12-20T10:00:00\"}]}",
                                        false}),
    [](const testing::TestParamInfo<DamagedRecordCase> &caseInfo) { return caseName(caseInfo.param.label); });

// Reading the schedule file.

// A folder holding a regular schedule file, a fifo, links to both and a folder.
class ScheduleFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString regular = dir.filePath("regular.ini");
        QFile file(regular);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Schedule]\r\nName1=A\r\nObjective1=x\r\nDate1=1/2/2026\r\n");
        file.close();
        const QString fifo = dir.filePath("fifo.ini");
        // Opening a fifo for reading normally waits until something opens it for writing. Nothing
        // does here, so a reader that opens it in the plain way would hang the test.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(regular, dir.filePath("link.ini")));
        // Shows that the kind of file is judged by the link's target: link.ini has to be read and
        // this one refused, though both are links.
        ASSERT_TRUE(QFile::link(fifo, dir.filePath("link-to-fifo.ini")));
        QDir(dir.path()).mkdir("folder.ini");
    }

    QTemporaryDir dir;
};

struct ScheduleFileCase {
    const char *file;
    // False when the file could not be read as a schedule, which sets it apart from a schedule
    // that was read and holds nothing.
    bool complete;
    int count;
};

void PrintTo(const ScheduleFileCase &c, std::ostream *out)
{
    *out << c.file;
}

class ReadSchedule : public ScheduleFiles, public ::testing::WithParamInterface<ScheduleFileCase> {};

TEST_P(ReadSchedule, ReadsOnlyRegularFilesAndNeverBlocks)
{
    const ScheduleFileCase &c = GetParam();
    // An absolute path such as /dev/zero is used as it stands; other names lie in the fixture's
    // folder. /dev/zero never reaches an end, so reading it to the end would not return.
    const ScheduleRead read =
        readSchedule(c.file[0] == '/' ? QString::fromUtf8(c.file) : dir.filePath(QString::fromUtf8(c.file)));
    EXPECT_EQ(read.complete, c.complete) << c.file;
    EXPECT_EQ(read.store.count(), c.count) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSchedule,
    ::testing::Values(ScheduleFileCase{"regular.ini", true, 1}, ScheduleFileCase{"link.ini", true, 1},
                      ScheduleFileCase{"missing.ini", false, 0}, ScheduleFileCase{"fifo.ini", false, 0},
                      ScheduleFileCase{"link-to-fifo.ini", false, 0},
                      ScheduleFileCase{"folder.ini", false, 0}, ScheduleFileCase{"/dev/zero", false, 0}),
    [](const testing::TestParamInfo<ScheduleFileCase> &caseInfo) { return caseName(caseInfo.param.file); });

// Done and Snooze on real files.

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What happens to the file between the announcement and the action.
struct ActionCase {
    const char *label;
    ReminderAction action;
    // An empty function tests as false, and the file then stays as SetUp wrote it.
    std::function<void(ScheduleStore &)> meanwhile;  // edits the file's records; empty: none
    // The value actOnReminder must return. False means that it left the file alone, which is still
    // a success and not an error.
    bool changes;
};

void PrintTo(const ActionCase &c, std::ostream *out)
{
    *out << c.label;
}

class ActOnReminder : public ::testing::TestWithParam<ActionCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("schedule.ini");
        // Before and After are there to show that an action leaves the neighbours on both sides
        // alone.
        ScheduleStore store = storeOf({{"Before", at(8)}, {"Dentist", at(10)}, {"After", at(12)}});
        store.get("Dentist")->todo = QStringLiteral("Call first\r\nBring the card");
        ASSERT_TRUE(writeScheduleFile(store, path, locale).ok());
        forgetLastScheduleFile();
    }
    ScheduleStore read()
    {
        ScheduleStore store;
        // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in
        // a function that returns a store.
        EXPECT_TRUE(readScheduleFile(store, path, locale).ok());
        forgetLastScheduleFile();
        return store;
    }

    QTemporaryDir dir;
    QString path;
    // One fixed locale for writing and reading back, so the result does not depend on the settings
    // of the machine.
    const QLocale locale{QLocale::English, QLocale::UnitedStates};
};

// The objective as the notification showed it. Its name, description and due moment must stay
// equal to the record SetUp writes, or the cases that expect a change would find no match.
const Objective dentist{"Dentist", "Call first\r\nBring the card", at(10)};

TEST_P(ActOnReminder, ChangesOnlyTheObjectiveAsAnnounced)
{
    const ActionCase &c = GetParam();
    if (c.meanwhile) {
        ScheduleStore store = read();
        c.meanwhile(store);
        ASSERT_TRUE(writeScheduleFile(store, path, locale).ok());
        forgetLastScheduleFile();
    }
    // Taken after the edit made in the meantime, so that a difference later on can come only from
    // the action.
    const QByteArray before = bytesOf(path);
    const int countBefore = read().count();
    const Result<bool> made = actOnReminder(c.action, dentist, path, at(10, 2), 10);
    forgetLastScheduleFile();
    ASSERT_TRUE(made.ok()) << made.reason().toStdString();
    EXPECT_EQ(made.value(), c.changes);
    if (!c.changes) {
        // Comparing bytes also catches a rewrite that would leave the same objectives in a
        // different form.
        EXPECT_EQ(bytesOf(path), before) << "the file was written";
        return;
    }
    const ScheduleStore after = read();
    EXPECT_TRUE(after.get("Before") && after.get("After")) << "another objective was touched";
    const Objective *record = after.get("Dentist");
    if (c.action == ReminderAction::Done) {
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(after.count(), countBefore - 1);
    } else {
        ASSERT_NE(record, nullptr);
        // The ten minutes count from the moment of the click, 10:02, and not from the due moment,
        // which would give 10:10.
        EXPECT_EQ(record->due, at(10, 12));
        EXPECT_EQ(record->todo.text(), dentist.todo.text());
        EXPECT_EQ(after.count(), countBefore);
    }
}

// A change to the name, the date or the description each makes the record differ from what was
// announced, and the action then does nothing. An objective added by others does not matter: the
// count goes from four to three and Dentist is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActOnReminder,
    ::testing::Values(
        ActionCase{"done removes it", ReminderAction::Done, {}, true},
        ActionCase{"snooze moves it past now", ReminderAction::Snooze, {}, true},
        ActionCase{"done after a rename", ReminderAction::Done,
                   [](ScheduleStore &s) { s.get("Dentist")->name = "Dentist at four"; }, false},
        ActionCase{"snooze after a new date", ReminderAction::Snooze,
                   [](ScheduleStore &s) { s.get("Dentist")->due = at(0, 0, 0, 22); }, false},
        ActionCase{"done after a new description", ReminderAction::Done,
                   [](ScheduleStore &s) { s.get("Dentist")->todo = QStringLiteral("Call first"); }, false},
        ActionCase{"snooze after it was removed", ReminderAction::Snooze,
                   [](ScheduleStore &s) { ASSERT_TRUE(s.removeByKey("Dentist")); }, false},
        ActionCase{"done after an outside Add of another", ReminderAction::Done,
                   [](ScheduleStore &s) {
                       s.append(Objective{"Outside", "x", at(11)});
                   },
                   true}),
    [](const testing::TestParamInfo<ActionCase> &caseInfo) { return caseName(caseInfo.param.label); });

// A plain test on the parameterized fixture: it runs once and must not call GetParam(). A folder
// in place of the file gives a failed result, not the successful false of an objective that has
// changed.
TEST_F(ActOnReminder, AFileThatCannotBeChangedIsAFailure)
{
    const QString folder = dir.filePath("not-a-file.ini");
    ASSERT_TRUE(QDir().mkdir(folder));
    const Result<bool> made = actOnReminder(ReminderAction::Done, dentist, folder, at(10, 2), 10);
    EXPECT_FALSE(made.ok());
}

TEST(Snooze, LandsPastNowAndNeverOnTheStartOfADay)
{
    EXPECT_EQ(snoozedUntil(at(10), 10), at(10, 10));
    // 23:50 plus ten minutes is exactly midnight, which would count as the start of a day and be
    // held until the morning, so one second is added. 23:55 lands on 00:05 and needs no such
    // shift.
    EXPECT_EQ(snoozedUntil(at(23, 50), 10), at(0, 0, 1, 21));
    EXPECT_EQ(snoozedUntil(at(23, 55), 10), at(0, 5, 0, 21));
    // 10080 minutes are seven days, the longest snooze the settings accept.
    EXPECT_EQ(snoozedUntil(at(12), 10080), at(12, 0, 0, 27));
}

// The settings file.

struct SettingsCase {
    const char *label;
    const char *text;  // nullptr: no file
    int snooze;
    QTime morning;
    int problems;
};

void PrintTo(const SettingsCase &c, std::ostream *out)
{
    *out << c.label;
}

class Settings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(Settings, ReadsWhatItCanAndKeepsTheDefaultsOtherwise)
{
    const SettingsCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("reminders.conf");
    if (c.text) {
        // The file is closed at the end of this block, which writes out its buffer before the
        // settings are loaded.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
    }
    QStringList problems;
    const ReminderSettings settings = loadSettings(path, &problems);
    EXPECT_EQ(settings.snoozeMinutes, c.snooze);
    EXPECT_EQ(settings.morningTime, c.morning);
    EXPECT_EQ(problems.size(), c.problems) << problems.join('\n').toStdString();
}

// Each value is judged by itself: a bad one keeps its own default and adds one problem, so 0
// together with 24:00 gives two. A missing file or a key in another section is no problem, as
// nothing was set wrongly.
INSTANTIATE_TEST_SUITE_P(
    Cases, Settings,
    ::testing::Values(
        SettingsCase{"no file", nullptr, 10, QTime(9, 0), 0},
        SettingsCase{"both set", "[Reminders]\nSnoozeMinutes=25\nMorningTime=07:30\n", 25, QTime(7, 30), 0},
        SettingsCase{"one digit hour", "[Reminders]\nMorningTime=6:05\n", 10, QTime(6, 5), 0},
        SettingsCase{"the limits", "[Reminders]\nSnoozeMinutes=10080\nMorningTime=23:59\n", 10080,
                     QTime(23, 59), 0},
        SettingsCase{"zero and a time past the day", "[Reminders]\nSnoozeMinutes=0\nMorningTime=24:00\n", 10,
                     QTime(9, 0), 2},
        SettingsCase{"more than a week", "[Reminders]\nSnoozeMinutes=10081\n", 10, QTime(9, 0), 1},
        SettingsCase{"words", "[Reminders]\nSnoozeMinutes=ten\nMorningTime=nine\n", 10, QTime(9, 0), 2},
        SettingsCase{"another section", "[Other]\nSnoozeMinutes=3\n", 10, QTime(9, 0), 0}),
    [](const testing::TestParamInfo<SettingsCase> &caseInfo) { return caseName(caseInfo.param.label); });

TEST(Settings, LiveInTheXdgConfigHome)
{
    // This test has no fixture to restore the variable, so it does so itself. The checks in
    // between are non-fatal, which lets the last line run even when one of them fails.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(settingsFilePath(), "/somewhere/config/orvane/reminders.conf");
    qputenv("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(settingsFilePath(), QDir::homePath() + "/.config/orvane/reminders.conf");
    qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
