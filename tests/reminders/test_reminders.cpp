// The reminder service's logic without a bus: what falls due when, the record
// of what was announced (in memory and on disk), the notification texts, and
// reading the schedule file without ever blocking on it.
#include "reminders/announced_state.h"
#include "reminders/reminder_plan.h"
#include "reminders/schedule_reading.h"

#include "../unit/case_name.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Moments in the tables differ only by time and, at most, by day: at(10) is 20 December 2026 at
// 10:00:00, and at(1, 0, 0, 21) is one o'clock on the following day.
LocalDateTime at(int h, int m = 0, int s = 0, int day = 20)
{
    return LocalDateTime(QDate(2026, 12, day), QTime(h, m, s));
}

struct Item {
    const char *name;
    LocalDateTime due;
};

// Appends in the order given, which the scenarios rely on where they expect equal due moments in
// file order.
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
struct Step {
    // The whole file as it stands at this step, not a change to the step before; an empty list is
    // a file without objectives.
    std::vector<Item> schedule;
    LocalDateTime now;
    QStringList announced;
    // No value means that nothing later is left to wake for.
    std::optional<LocalDateTime> next;
};

// The steps build on each other: what one step announces is on record for the next, so their order
// matters.
struct Scenario {
    const char *what;
    std::vector<Step> steps;
};

// A record belongs to a due moment more than to a name. In the case of a new objective beside a
// renamed one, A was announced for 10:00 and the file then holds B and C, both at 10:00: the
// single record passes to B, and only C is announced. An empty file drops no records, so A and B
// stay silent when they return with their old moments, while an A that returns with 10:02 is
// announced.
const Scenario scenarios[] = {
    {"due in the past is announced at once, and only once",
     {{{{"A", at(9)}}, at(10), {"A"}, std::nullopt}, {{{"A", at(9)}}, at(10, 0, 1), {}, std::nullopt}}},
    {"due this very second is announced", {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt}}},
    {"due later waits for its moment",
     {{{{"A", at(11)}}, at(10), {}, at(11)},
      {{{"A", at(11)}}, at(10, 59, 59), {}, at(11)},
      {{{"A", at(11)}}, at(11), {"A"}, std::nullopt}}},
    {"the earliest of several later ones is the next wake",
     {{{{"C", at(13)}, {"A", at(12)}, {"B", at(11, 30)}}, at(10), {}, at(11, 30)}}},
    {"equal due moments are announced together, in file order",
     {{{{"B", at(11)}, {"A", at(11)}, {"C", at(12)}}, at(11), {"B", "A"}, at(12)},
      {{{"B", at(11)}, {"A", at(11)}, {"C", at(12)}}, at(12), {"C"}, std::nullopt}}},
    {"a date changed to later is announced again at its new moment",
     {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt},
      {{{"A", at(12)}}, at(10, 30), {}, at(12)},
      {{{"A", at(12)}}, at(12), {"A"}, std::nullopt}}},
    {"a renamed objective with the same due moment is not announced again",
     {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt},
      {{{"Renamed", at(10)}}, at(10, 5), {}, std::nullopt},
      {{{"Renamed", at(10)}}, at(10, 6), {}, std::nullopt}}},
    {"a renamed and re-dated objective waits for its new moment",
     {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt}, {{{"B", at(11)}}, at(10, 5), {}, at(11)}}},
    {"a new objective beside a renamed one with the same moment is still announced once",
     {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt},
      {{{"B", at(10)}, {"C", at(10)}}, at(10, 5), {"C"}, std::nullopt}}},
    {"the clock set back does not announce an objective again",
     {{{{"A", at(10)}, {"B", at(11)}}, at(10), {"A"}, at(11)},
      {{{"A", at(10)}, {"B", at(11)}}, at(9), {}, at(11)},
      {{{"A", at(10)}, {"B", at(11)}}, at(11), {"B"}, std::nullopt}}},
    {"the clock set forward announces what it skipped",
     {{{{"A", at(10)}, {"B", at(11)}}, at(9), {}, at(10)},
      {{{"A", at(10)}, {"B", at(11)}}, at(12), {"A", "B"}, std::nullopt}}},
    {"an objective removed and added again later is announced again",
     {{{{"A", at(10)}}, at(10), {"A"}, std::nullopt},
      {{}, at(10, 1), {}, std::nullopt},
      {{{"A", at(10, 2)}}, at(10, 2), {"A"}, std::nullopt}}},
    {"a file caught empty forgets nothing: its objectives come back unannounced",
     {{{{"A", at(10)}, {"B", at(10)}}, at(10), {"A", "B"}, std::nullopt},
      {{}, at(10, 1), {}, std::nullopt},
      {{{"A", at(10)}, {"B", at(10)}}, at(10, 2), {}, std::nullopt}}},
    {"a due moment on another day counts by date first",
     {{{{"A", at(1, 0, 0, 21)}, {"B", at(23, 0, 0, 20)}}, at(22), {}, at(23)}}},
};

// GoogleTest finds this overload by the argument's type and shows the description in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.what;
}

class ReminderScenarios : public ::testing::TestWithParam<Scenario> {};

// Each step repeats one round in a fixed order: match the record to the file, plan, then record
// what was announced. Matching comes first so that a renamed objective has its record before the
// plan asks whether it was announced.
TEST_P(ReminderScenarios, AnnouncesEachDueMomentOnce)
{
    // Lives outside the loop because the record has to carry over from step to step.
    AnnouncedSet announced;
    int number = 0;
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++number);
        const ScheduleStore store = storeOf(step.schedule);
        announced.followSchedule(store);
        const ReminderPlan plan = planReminders(store, announced, step.now);
        EXPECT_EQ(namesOf(plan.dueNow), step.announced);
        // Presence is compared on its own, so that a missing value fails the test here and is not
        // dereferenced below.
        EXPECT_EQ(plan.next.has_value(), step.next.has_value());
        if (plan.next && step.next) {
            EXPECT_EQ(*plan.next, *step.next);
        }
        // Planning alone records nothing, as the set is filled here by the caller. Without this,
        // the next step would find the same objectives due again.
        for (const Objective &o : plan.dueNow)
            announced.insert({o.name, o.due});
    }
}

// Named by index because the descriptions contain blanks and commas, which GoogleTest does not
// accept in test names. A row inserted in the middle therefore renames the tests after it.
INSTANTIATE_TEST_SUITE_P(Table, ReminderScenarios, ::testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<Scenario> &info) {
                             return std::to_string(info.index);
                         });

// The result of followSchedule() tells whether the record changed. The first call drops Gone and
// returns true. The second returns false although New has left the file, since New was never
// announced and had no record to lose.
TEST(AnnouncedSet, ForgetsOnlyWhatTheScheduleNoLongerHolds)
{
    AnnouncedSet announced;
    announced.insert({"Kept", at(9)});
    announced.insert({"Gone", at(8)});
    EXPECT_TRUE(announced.followSchedule(storeOf({{"Kept", at(9)}, {"New", at(12)}})));
    EXPECT_TRUE(announced.contains("Kept", at(9)));
    EXPECT_FALSE(announced.contains("Gone", at(8)));
    EXPECT_FALSE(announced.followSchedule(storeOf({{"Kept", at(9)}})));
}

// A default-made LocalDateTime is invalid. Such an objective must neither be announced nor supply
// the next wake, even when it is the only one in the store.
TEST(AnnouncedSet, ObjectivesWithoutAValidDueMomentAreNeverDue)
{
    ScheduleStore store;
    store.append(Objective{"Broken", "x", LocalDateTime()}, "Broken");
    const ReminderPlan plan = planReminders(store, AnnouncedSet(), at(10));
    EXPECT_TRUE(plan.dueNow.empty());
    EXPECT_FALSE(plan.next);
}

// Notification texts.

std::vector<Objective> objectives(const QStringList &names, const QString &todo = "todo")
{
    // All of them share one due moment and one to-do text, so only their number and names vary.
    std::vector<Objective> list;
    for (const QString &name : names)
        list.push_back(Objective{name, todo, at(10)});
    return list;
}

// The to-do text has five lines. The blank one is skipped without using up a place, the blanks
// around "Bring the card" are trimmed, and "Pay" is left out as the fourth line with text.
TEST(Notifications, UpToThreeGetOneEachWithNameAndFirstLines)
{
    const QList<NotificationText> one =
        notificationsFor(objectives({"Dentist"}, "Call first\r\n\r\n  Bring the card  \r\nPark\r\nPay"));
    // Has to be an ASSERT: with an empty list, reading one[0] below would be out of range.
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].summary, "Dentist");
    EXPECT_EQ(one[0].body, "Call first\nBring the card\nPark");

    // Three is the largest number that still gets a notification each; the next test starts above
    // it.
    EXPECT_EQ(notificationsFor(objectives({"A", "B", "C"})).size(), 3);
    EXPECT_TRUE(notificationsFor({}).isEmpty());
}

// The summary counts all the objectives, while the body names the first three and counts the rest:
// 5 - 3 = 2 more.
TEST(Notifications, MoreThanThreeGetOneSummary)
{
    const QList<NotificationText> texts = notificationsFor(objectives({"A", "B", "C", "D", "E"}));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].summary, "5 objectives are due");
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

// A lone CR ends a line just as LF and CR LF do. "a\nb\rc\r\nd" therefore has four lines, of which
// the first three are kept and joined with plain LF. Text made of line breaks alone gives an empty
// body.
TEST_P(FirstLines, TakeEveryKindOfLineBreak)
{
    const FirstLinesCase &c = GetParam();
    EXPECT_EQ(firstLines(c.todo), c.body) << c.todo.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLines,
    ::testing::Values(FirstLinesCase{"one line", "one", "one"}, FirstLinesCase{"CR LF", "a\r\nb", "a\nb"},
                      FirstLinesCase{"LF CR and CR LF", "a\nb\rc\r\nd", "a\nb\nc"},
                      FirstLinesCase{"line breaks alone", "\r\n\r\n", ""}, FirstLinesCase{"empty", "", ""}),
    [](const testing::TestParamInfo<FirstLinesCase> &info) { return caseName(info.param.label); });

// The record on disk.

class StateFolder : public ::testing::Test {
protected:
    // Points the state folder at a temporary one, so the tests neither read nor change the record
    // of the user who runs them. GoogleTest makes a new fixture object, and with it a new folder,
    // for each test.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", dir.path().toUtf8());
    }
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run later.
    void TearDown() override { qputenv("XDG_STATE_HOME", saved); }

    QTemporaryDir dir;
    QByteArray saved;
};

TEST_F(StateFolder, LivesInTheXdgStateHomeAndPerScheduleFile)
{
    EXPECT_EQ(stateFolder(), dir.filePath("orvane"));
    EXPECT_TRUE(stateFilePath("/a/schedule.ini").startsWith(dir.filePath("orvane/")));
    // Both schedules have the same file name, so the record's path must depend on the folder too;
    // otherwise they would share one record.
    EXPECT_NE(stateFilePath("/a/schedule.ini"), stateFilePath("/b/schedule.ini"));
    // A relative path in XDG_STATE_HOME is ignored, and the default below the home folder is used.
    qputenv("XDG_STATE_HOME", "relative/path");
    EXPECT_EQ(stateFolder(), QDir::homePath() + "/.local/state/orvane");
}

TEST_F(StateFolder, SurvivesARoundTripWithAnyName)
{
    AnnouncedSet announced;
    const QStringList names{"Plain", "Ünïcødé ✓", "quote \" and \\ backslash", "tab\tand\nbreak",
                            "  blanks  "};
    // Each name gets its own minute, from 10:00:59 to 10:04:59, so swapped entries would show, and
    // so would seconds lost on the way through the file.
    for (int i = 0; i < names.size(); ++i)
        announced.insert({names[i], at(10, i, 59)});
    const QString path = stateFilePath("/x/schedule.ini");
    const Result<> saved = saveAnnounced(announced, path, "/x/schedule.ini");
    ASSERT_TRUE(saved.ok()) << saved.reason().toStdString();
    QString problem;
    const AnnouncedSet back = loadAnnounced(path, &problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(back.entries(), announced.entries());
    // No temporary file may be left beside the record after a successful save.
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

// A missing record is normal, as before the first announcement, so it is empty without a problem
// being reported. Damaged files are told apart from it below.
TEST_F(StateFolder, MissingRecordReadsAsEmpty)
{
    QString problem;
    EXPECT_TRUE(loadAnnounced(dir.filePath("none.json"), &problem).isEmpty());
    EXPECT_EQ(problem, "");
}

struct DamagedRecordCase {
    const char *label;
    const char *bytes;
    // Whether loading should report a problem; the record reads as empty either way.
    bool problem;
};

void PrintTo(const DamagedRecordCase &c, std::ostream *out)
{
    *out << c.bytes;
}

// Takes the temporary folder from StateFolder, whose SetUp() has run before the test body writes
// the damaged file.
class DamagedRecord : public StateFolder, public ::testing::WithParamInterface<DamagedRecordCase> {};

TEST_P(DamagedRecord, ReadsAsEmpty)
{
    const DamagedRecordCase &c = GetParam();
    QFile file(dir.filePath("state.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    // Closing writes out what QFile still buffers, so loadAnnounced() sees all the bytes.
    file.close();
    QString problem;
    EXPECT_TRUE(loadAnnounced(file.fileName(), &problem).isEmpty()) << c.bytes;
    EXPECT_EQ(!problem.isEmpty(), c.problem) << c.bytes;
}

// Bytes that are not a JSON object count as a problem. In the last case the file itself is well
// formed and only its entries are unusable, one for its date and one for its missing name, so they
// are skipped without a report.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRecord,
    ::testing::Values(DamagedRecordCase{"empty", "", true},
                      DamagedRecordCase{"cut short", "{\"announced\": [", true},
                      DamagedRecordCase{"not an object", "[1, 2]", true},
                      DamagedRecordCase{"an entry with a bad date, one without a name",
                                        "{\"announced\": [{\"name\": \"A\", \"due\": \"not a date\"}, "
                                        "{\"due\": \"2026-12-20T10:00:00\"}]}",
                                        false}),
    [](const testing::TestParamInfo<DamagedRecordCase> &info) { return caseName(info.param.label); });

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
        // Opening a fifo for reading normally waits for a writer, and none ever comes here. A
        // reader that opened it plainly would hang the test.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Both links hold the full path of their target, so they resolve whatever the working
        // folder is.
        ASSERT_TRUE(QFile::link(regular, dir.filePath("link.ini")));
        ASSERT_TRUE(QFile::link(fifo, dir.filePath("link-to-fifo.ini")));
        QDir(dir.path()).mkdir("folder.ini");
    }

    QTemporaryDir dir;
};

struct ScheduleFileCase {
    const char *file;
    // False when the file could not be read as a schedule. This keeps a failed reading apart from
    // a schedule that is really empty, as both have a count of 0.
    bool complete;
    int count;
};

void PrintTo(const ScheduleFileCase &c, std::ostream *out)
{
    *out << c.file;
}

class ReadSchedule : public ScheduleFiles, public ::testing::WithParamInterface<ScheduleFileCase> {};

// There is no time limit in the test: a blocking read shows as a run that never ends, not as a
// failed check.
TEST_P(ReadSchedule, ReadsOnlyRegularFilesAndNeverBlocks)
{
    const ScheduleFileCase &c = GetParam();
    // A name with a leading slash is used as it stands, for the device file; the others are looked
    // up in the temporary folder.
    const ScheduleRead read =
        readSchedule(c.file[0] == '/' ? QString::fromUtf8(c.file) : dir.filePath(QString::fromUtf8(c.file)));
    EXPECT_EQ(read.complete, c.complete) << c.file;
    EXPECT_EQ(read.store.count(), c.count) << c.file;
}

// Links are judged by what they lead to: link.ini reads like the regular file, link-to-fifo.ini is
// refused like the fifo. /dev/zero opens at once but has no end, so it must be turned down by its
// kind and not by waiting for its last byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSchedule,
    ::testing::Values(ScheduleFileCase{"regular.ini", true, 1}, ScheduleFileCase{"link.ini", true, 1},
                      ScheduleFileCase{"missing.ini", false, 0}, ScheduleFileCase{"fifo.ini", false, 0},
                      ScheduleFileCase{"link-to-fifo.ini", false, 0},
                      ScheduleFileCase{"folder.ini", false, 0}, ScheduleFileCase{"/dev/zero", false, 0}),
    [](const testing::TestParamInfo<ScheduleFileCase> &info) { return caseName(info.param.file); });

}  // namespace
