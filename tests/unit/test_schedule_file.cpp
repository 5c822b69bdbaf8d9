// Loading and saving the schedule file: the three lists, unique names, line
// breaks, hand-edited and damaged files, and saves that keep the rest of the file.
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include "platform/date_text.h"

#include <QDateTime>
#include <QStringList>

#include <cstdlib>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Exercises readScheduleFile and writeScheduleFile on real files in a TempFolder, and
// encodeLineBreaks and decodeLineBreaks directly. A typical test writes bytes from scheduleFile or
// a fixture, loads them into a ScheduleStore, changes a record, saves, and then compares the raw
// bytes or a second load. Raw bytes show what a save left alone, while a load shows what the
// records mean. The tests assume that a load replaces what the store held, and that positions in
// the store start at 1 like the numbers in the file. One test replaces the clock of LocalDateTime
// and has to put it back.
LocalDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return LocalDateTime(QDate(y, m, d), QTime(h, min, s));
}

Objective objective(const QString &name, const QString &todo, LocalDateTime due)
{
    return Objective{name, todo, due};
}

QStringList namesOf(const ScheduleStore &store)
{
    QStringList names;
    // The callback returns true to go on to the next record; the names come out in store order.
    store.forEach([&](const Objective &o) {
        names << o.name;
        return true;
    });
    return names;
}

// Builds a file of numbered lists from the given names (descriptions and dates follow the names).
QByteArray scheduleFile(const QStringList &names)
{
    // The text ends inside the [Schedule] section, so a test can append a line such as Other=kept
    // and have it belong to that section.
    QByteArray bytes = "[Schedule]\r\n";
    for (int i = 0; i < names.size(); ++i)
        bytes += "Name" + QByteArray::number(i + 1) + "=" + names[i].toUtf8() + "\r\n";
    for (int i = 0; i < names.size(); ++i)
        bytes += "Objective" + QByteArray::number(i + 1) + "=todo " + QByteArray::number(i + 1) + "\r\n";
    for (int i = 0; i < names.size(); ++i)
        bytes += "Date" + QByteArray::number(i + 1) + "=1/2/2026\r\n";
    return bytes;
}

TEST(LoadSchedule, MissingFileGivesAnEmptyStoreAndCreatesNoFile)
{
    TempFolder dir;
    ScheduleStore store;
    // A record from before the load shows that reading a missing file clears the store and does
    // not merely add nothing.
    store.append(objective("old", "x", at(2026, 1, 1)));
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.path())));
    EXPECT_EQ(store.count(), 0);
    EXPECT_FALSE(QFile::exists(dir.path()));
}

TEST(LoadSchedule, ReadsTheThreeListsInFileOrderWithNamesAsKeys)
{
    TempFolder dir;
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.write(TempFolder::fixture("mixed.ini")))));
    ASSERT_EQ(store.count(), 2);
    EXPECT_EQ(store.at(1).name, "Dentist");
    // The file holds a description on one line; its stored line break comes back as CR LF.
    EXPECT_EQ(store.at(1).todo, "Call first\r\nBring the card");
    EXPECT_EQ(store.at(1).due, at(2026, 3, 4, 17, 30, 0));
    EXPECT_EQ(store.at(2).name, "Taxes");
    EXPECT_EQ(store.at(2).due, at(2026, 4, 15));
    // Compares addresses: looking up by name must lead to the very record at that position, not to
    // a copy.
    EXPECT_EQ(store.get("Dentist"), &store.at(1));
    EXPECT_EQ(store.get("Taxes"), &store.at(2));
}

struct UniqueNamesOnLoadCase {
    QStringList file;
    QStringList loaded;
};

void PrintTo(const UniqueNamesOnLoadCase &c, std::ostream *os)
{
    *os << ::testing::PrintToString(c.file.join(QLatin1Char(0x2c)));
}

// A taken name gets the first free number, counted from 1 and put after the name as read. In the
// first row the second A becomes A1, so the A1 read next is taken and becomes A11, and the last A
// skips A1 and becomes A2. The second row shows that names differing only in case are different
// names.
const UniqueNamesOnLoadCase uniqueNameCases[] = {
    {{"A", "A", "A1", "A"}, {"A", "A1", "A11", "A2"}},
    {{"A", "a", "A"}, {"A", "a", "A1"}},
    {{"B1", "B", "B"}, {"B1", "B", "B2"}},
    {{"x", "x", "x", "x1", "x1"}, {"x", "x1", "x2", "x11", "x12"}},
};

class UniqueNamesOnLoad : public testing::TestWithParam<UniqueNamesOnLoadCase> {};

TEST_P(UniqueNamesOnLoad, MakesNamesUniqueFromTheNameAsRead)
{
    const UniqueNamesOnLoadCase &c = GetParam();
    TempFolder dir;
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.write(scheduleFile(c.file)))));
    EXPECT_EQ(namesOf(store), c.loaded) << c.file.join(',').toStdString();
    // A renamed record must be found under its new name, so the keys have to follow the renaming.
    for (const QString &name : c.loaded)
        EXPECT_EQ(store.get(name)->name, name);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniqueNamesOnLoad, testing::ValuesIn(uniqueNameCases));

TEST(LoadSchedule, ManyCopiesOfOneNameAllLoad)
{
    TempFolder dir;
    ScheduleStore store;
    // The copy at position n gets the number n - 1, so the last is A32765. Trying the numbers from
    // 1 again for each copy would take about 537 million lookups, which makes this test sensitive
    // to how the free number is found.
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.write(scheduleFile(QStringList(32766, "A"))))));
    ASSERT_EQ(store.count(), 32766);
    EXPECT_EQ(store.at(2).name, "A1");
    EXPECT_EQ(store.at(32766).name, "A32765");
}

TEST(LoadSchedule, ExtraDescriptionsAndDatesAreNotRecords)
{
    TempFolder dir;
    ScheduleStore store;
    QByteArray bytes = scheduleFile({"a", "b", "c", "d"});
    // Takes out only the name; Objective4 and Date4 stay in the file and must not make a fourth
    // record.
    bytes.replace("Name4=d\r\n", "");
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.write(bytes))));
    EXPECT_EQ(namesOf(store), QStringList({"a", "b", "c"}));
}

// Hand-edited files: a name is never hidden because its other values are missing.
TEST(LoadSchedule, NamesWithoutDescriptionOrReadableDateStillLoad)
{
    TempFolder dir;
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.write(TempFolder::fixture("short_lists.ini")))));
    ASSERT_EQ(namesOf(store), QStringList({"A", "B", "C"}));
    EXPECT_EQ(store.at(1).todo, "a");
    EXPECT_EQ(store.at(2).todo, placeholderDescription);
    EXPECT_EQ(store.at(1).due, at(2020, 1, 1));
    // Built without a time, so it is midnight. A date that cannot be read is treated like a
    // missing one, and both records are due from the start of today.
    const LocalDateTime startOfToday(LocalDateTime::now().date);
    EXPECT_EQ(store.at(2).due, startOfToday);  // "garbage"
    EXPECT_EQ(store.at(3).due, startOfToday);  // no date at all
}

TEST(LoadSchedule, ListsAreNotCutAtTheOldCounterLimit)
{
    TempFolder dir;
    QStringList names;
    // 32800 is past 32767, the largest signed 16-bit integer, so a counter of that width could not
    // number these records.
    for (int i = 0; i < 32800; ++i)
        names << QString::number(i);
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.write(scheduleFile(names)))));
    EXPECT_EQ(store.count(), 32800);
}

// A gap in any list (a missing or empty value in the middle) hides nothing:
// each name keeps the description and date of its own number, and a save
// writes them all back without gaps. A number without a name is no objective.
TEST(LoadSchedule, GapsInTheListsHideNothingAndTheSaveClosesThem)
{
    TempFolder dir;
    const QString path = dir.write(TempFolder::fixture("gaps.ini"));
    // Runs once on the hand-edited file and once after the saves, with the same expectations, so
    // renumbering must not change what a record holds. A failed ASSERT leaves only the lambda,
    // before at(4) is asked of a store that may be shorter.
    const auto expectLoaded = [&](const char *when) {
        ScheduleStore store;
        EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
        ASSERT_EQ(namesOf(store), QStringList({"A", "C", "E", "G"})) << when;
        EXPECT_EQ(store.at(1).todo, "a") << when;
        EXPECT_EQ(store.at(2).todo, placeholderDescription) << when;
        EXPECT_EQ(store.at(3).todo, "e") << when;
        EXPECT_EQ(store.at(4).todo, "g") << when;
        EXPECT_EQ(store.at(1).due, at(2031, 1, 2)) << when;
        EXPECT_EQ(store.at(2).due, at(2031, 3, 4, 17, 30)) << when;
        EXPECT_EQ(store.at(4).due, at(2031, 12, 20)) << when;
        EXPECT_EQ(store.get("G"), &store.at(4)) << when;
    };
    expectLoaded("as hand-edited");

    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    // The description is changed for the first save and put back for the second, so that the last
    // check can expect the values of the original file.
    store.at(1).todo = "changed";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    const QByteArray bytes = TempFolder::read(path);
    // The four records now have the numbers 1 to 4, so G is written as Name4 with its own
    // description. C had none, and the placeholder it was given on loading is written out as
    // Objective2. Kept=yes belongs to no list and stays.
    for (const char *line :
         {"Name4=G\r\n", "Objective2=Put something here.\r\n", "Objective4=g\r\n", "Kept=yes"})
        EXPECT_TRUE(bytes.contains(line)) << line;
    // Four records leave no use for the numbers 5 and 7, so their keys must be gone from all three
    // lists.
    for (const char *gone : {"Name5", "Name7", "Objective5", "Objective7", "Date5", "Date7", "orphan"})
        EXPECT_FALSE(bytes.contains(gone)) << gone;
    store.at(1).todo = "a";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    expectLoaded("after two saves");
}

// A save removes every key a longer list left behind, also behind a gap,
// so that no objective comes back twice.
TEST(SaveSchedule, RemovesStaleKeysBehindAGap)
{
    TempFolder dir;
    // The numbers 1, 3 and 9 leave gaps on purpose. Name02 has a leading zero and so is no list
    // key, while name9 is the same key as Name9 in another case.
    const QString path = dir.write("[Schedule]\r\nName1=a\r\nName3=c\r\nName9=i\r\nObjective1=x\r\n"
                                   "Objective9=z\r\nDate9=1/1/2031\r\nName02=not a list key\r\n"
                                   "name9=written twice\r\n");
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    // Of the two lines for number 9 the first one counts, so the third record is i and not
    // "written twice".
    ASSERT_EQ(namesOf(store), QStringList({"a", "c", "i"}));
    ASSERT_TRUE(store.removeByKey("c"));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    const QByteArray bytes = TempFolder::read(path);
    EXPECT_FALSE(bytes.contains("Name3")) << bytes.toStdString();
    // With c removed, i moves from number 9 to 2. Both spellings of the old key have to go: if
    // only the first went, the next load would read the second as one more objective.
    EXPECT_FALSE(bytes.contains("Name9"));
    EXPECT_FALSE(bytes.contains("written twice"));
    EXPECT_TRUE(bytes.contains("Name02=not a list key"));
    ScheduleStore back;
    EXPECT_TRUE(succeeded(readScheduleFile(back, path)));
    EXPECT_EQ(namesOf(back), QStringList({"a", "i"}));
    // The record takes its description and date along when its number changes from 9 to 2.
    EXPECT_EQ(back.at(2).todo, "z");
    EXPECT_EQ(back.at(2).due, at(2031, 1, 1));
}

TEST(LoadSchedule, ReadsWindows1252AndUtf8WithByteOrderMark)
{
    TempFolder dir;
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.write(TempFolder::fixture("cp1252.ini")))));
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(store.at(1).name, QString::fromUtf8("Caf\u00e9"));
    // The euro sign is byte 0x80 in Windows-1252 but a control character in Latin-1, so this fails
    // if the file is decoded as Latin-1.
    EXPECT_EQ(store.at(1).todo, QString::fromUtf8("Cr\u00e8me br\u00fbl\u00e9e \u20ac 5"));
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.write(TempFolder::fixture("bom.ini")))));
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(store.at(1).name, QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(store.at(1).todo, QString::fromUtf8("\u65e5\u672c"));
}

TEST(LoadSchedule, DamagedFilesLoadWithoutCrashing)
{
    QByteArray garbage;
    for (int i = 0; i < 100000; ++i)
        garbage += char((i * 7919) % 256);
    // A NUL in the first two bytes makes a file UTF-16 without a mark: the
    // garbage, which starts with one, is then not UTF-16 and is refused.
    const std::pair<QByteArray, bool> files[] = {
        {garbage, false},
        {garbage.mid(1), true},
        {QByteArray("[Schedule]\r\nName1=a\0b\r\nObjective1=\0\r\nDate1=1/1/2020\r\n", 52), true},
        {"[Schedule]\r\nName1=" + QByteArray(3 << 20, 'x')
             + "\r\nObjective1=y\r\nDate1=99/99/99999999999\r\n",
         true},
        {QByteArray(1 << 16, '\0'), true},
        {"[Schedule", true},
    };
    TempFolder dir;
    for (const auto &[bytes, readable] : files) {
        ScheduleStore store;
        const Result<> read = readScheduleFile(store, dir.write(bytes));
        EXPECT_EQ(read.ok(), readable) << (read ? "read" : read.reason().toStdString());
        for (int i = 1; i <= store.count(); ++i)
            EXPECT_FALSE(store.at(i).name.isEmpty());
    }
}

// Loads and saves start from the last file they saw when the bytes are the
// same; any change made by someone else must still be seen.
TEST(LoadSchedule, SeesEveryChangeMadeToTheFileBetweenLoadsAndSaves)
{
    TempFolder dir;
    const QString path = dir.write(scheduleFile({"alpha", "beta"}));
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    ASSERT_EQ(namesOf(store), QStringList({"alpha", "beta"}));

    // Comparing sizes would miss this change, so the loader has to look at the bytes before it
    // uses an earlier result again.
    dir.write(scheduleFile({"alphA", "beta"}));  // same size, one byte changed
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    EXPECT_EQ(namesOf(store), QStringList({"alphA", "beta"}));

    store.at(1).todo = "changed";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    // Another program adds a section after our own save. The next save must start from these bytes
    // and not from those it wrote last, or the section would be lost.
    dir.write(TempFolder::read(path) + "[Added]\r\nBy=hand\r\n");
    store.at(2).todo = "changed too";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    EXPECT_TRUE(TempFolder::read(path).endsWith("[Added]\r\nBy=hand\r\n"));
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    EXPECT_EQ(store.at(1).todo, "changed");
    EXPECT_EQ(store.at(2).todo, "changed too");
}

// A name without a date is due from the start of the day it is read on. The
// loader keeps what it made of the bytes it read last: a load of the same
// bytes one second later, on the next day, must not give yesterday's records.
TEST(LoadSchedule, TheSameFileReadOnTheNextDayIsDueFromThatDay)
{
    TempFolder dir;
    const QString path = dir.write("[Schedule]\r\nName1=a\r\nObjective1=t\r\n");
    qint64 now = QDateTime(QDate(2031, 3, 4), QTime(23, 59, 59)).toSecsSinceEpoch();
    // The lambda refers to the local now, so the increment below moves the clock from 23:59:59 to
    // midnight of March 5 without installing it again.
    LocalDateTime::setClock([&now] { return now; });
    ScheduleStore store;
    ASSERT_TRUE(succeeded(readScheduleFile(store, path)));
    EXPECT_EQ(store.at(1).due, at(2031, 3, 4));
    ++now;
    ASSERT_TRUE(succeeded(readScheduleFile(store, path)));
    EXPECT_EQ(store.at(1).due, at(2031, 3, 5));
    // The clock is shared by the whole process and the lambda refers to a local variable, so it
    // must not stay installed when the test returns.
    LocalDateTime::setClock({});
}

TEST(LoadSchedule, AFailedSaveLeavesLoadsReadingTheFile)
{
    TempFolder dir;
    const QString path = dir.write(scheduleFile({"kept"}));
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    // The first save fails on its content, an empty name, and the second on its target, a folder
    // that does not exist. Neither may leave its records behind as what the loader believes is in
    // the file.
    store.at(1).name = "";
    EXPECT_FALSE(writeScheduleFile(store, path).ok());
    store.at(1).name = "renamed";
    EXPECT_FALSE(writeScheduleFile(store, dir.folder() + "/missing/schedule.ini").ok());
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    // The name comes from the file: neither the empty one nor "renamed" was ever saved.
    EXPECT_EQ(namesOf(store), QStringList({"kept"}));
    store.at(1).todo = "new";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    EXPECT_EQ(store.at(1).todo, "new");
}

// Files from before backslashes were doubled read as they always did, except
// for a run of two or more backslashes right before an n.
// In a child process: loads `path` where no thread can be started, and exits
// with 0 when every objective was read.
void loadWithoutThreads(const QString &path, int objectives)
{
    // The process limit binds only a user other than root.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        std::_Exit(3);
    // On Linux threads count against the process limit, so a limit of zero makes starting one
    // fail. The exit codes 3 and 4 stand for a failed setup and 1 for missing records, so the
    // expected 0 cannot come from a run where the limit was not set.
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0)
        std::_Exit(4);
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    // The count is checked first, so at() is only asked for a position that exists. The last
    // description shows that the end of the file was read as well.
    const bool whole =
        store.count() == objectives && store.at(objectives).todo == "todo " + QString::number(objectives);
    // A failed expectation in the child does not reach the parent by itself; the exit code has to
    // carry the result.
    std::_Exit(whole ? 0 : 1);
}

// A large file is read on helper threads; where none can be started, the load
// still reads it whole on its own thread instead of ending the program.
TEST(LoadSchedule, ReadsLargeFilesWhenNoThreadCanBeStarted)
{
    QStringList names;
    // With its description and date each record takes about 100 bytes, so 6000 of them make about
    // 600,000 bytes, above the 512 KiB asserted below.
    for (int i = 0; i < 6000; ++i)
        names << QStringLiteral("objective number %1 with a rather longer name").arg(i);
    TempFolder dir;
    const QString path = dir.write(scheduleFile(names));
    ASSERT_GE(QFileInfo(path).size(), 512 * 1024);
    // When the tests run as root the child changes to user 65534, which owns nothing here. It
    // needs the right to enter the folder and to read the file.
    QFile::setPermissions(dir.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                            | QFileDevice::ReadOther | QFileDevice::ExeOther
                                            | QFileDevice::WriteOwner);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // The fast style forks at the statement itself, so the child uses the file written above. The
    // threadsafe style would run the test from its start again in a new process.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(loadWithoutThreads(path, 6000), testing::ExitedWithCode(0), "");
}

// A description and the text it is stored as.
struct StoredTextCase {
    const char *label;
    QString todo;
    QString stored;
};

void PrintTo(const StoredTextCase &c, std::ostream *os)
{
    *os << c.label;
}

std::string storedTextName(const testing::TestParamInfo<StoredTextCase> &info)
{
    return caseName(info.param.label);
}

class DecodeLineBreaks : public testing::TestWithParam<StoredTextCase> {};

TEST_P(DecodeLineBreaks, OlderFilesReadAsBefore)
{
    const StoredTextCase &c = GetParam();
    EXPECT_EQ(decodeLineBreaks(c.stored), c.todo) << c.stored.toStdString();
}

// Only backslashes right before an n are special: each pair stands for one backslash, and one left
// over makes a line break with the n. Two before n therefore give a backslash and the letter, and
// three give a backslash and a line break. The two at the start of a network share stay two, as an
// s follows them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeLineBreaks,
    testing::Values(StoredTextCase{"line break", "one\r\ntwo", "one\\ntwo"},
                    StoredTextCase{"trailing backslash", "trailing\\", "trailing\\"},
                    StoredTextCase{"capital N", "capital\\N", "capital\\N"},
                    StoredTextCase{"two line breaks", "\r\n\r\n", "\\n\\n"}, StoredTextCase{"empty", "", ""},
                    StoredTextCase{"path", "C:\\temp\\x", "C:\\temp\\x"},
                    StoredTextCase{"network share", "\\\\server\\share", "\\\\server\\share"},
                    StoredTextCase{"two trailing backslashes", "a\\\\", "a\\\\"},
                    // Read differently now: these were one backslash less and a line break.
                    StoredTextCase{"double backslash before n", "two\\n", "two\\\\n"},
                    StoredTextCase{"triple backslash before n", "three\\\r\n", "three\\\\\\n"}),
    storedTextName);

class DecodeOlderLineBreaks : public testing::TestWithParam<StoredTextCase> {};

TEST_P(DecodeOlderLineBreaks, EveryBackslashBeforeAnNButTheLastStandsForItself)
{
    const StoredTextCase &c = GetParam();
    EXPECT_EQ(decodeLineBreaks(c.stored, LineBreakRule::Older), c.todo) << c.stored.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeOlderLineBreaks,
    testing::Values(StoredTextCase{"line break", "one\r\ntwo", "one\\ntwo"},
                    StoredTextCase{"double backslash before n", "x\\\r\ny", "x\\\\ny"},
                    StoredTextCase{"triple backslash before n", "a\\\\\r\nb", "a\\\\\\nb"},
                    StoredTextCase{"trailing backslash", "end\\", "end\\"},
                    StoredTextCase{"capital N", "capital\\N", "capital\\N"},
                    StoredTextCase{"network share", "\\\\server\\share", "\\\\server\\share"}),
    storedTextName);

class LineBreakRoundTrip : public testing::TestWithParam<StoredTextCase> {};

// Descriptions with backslashes come back exactly, whatever follows them.
TEST_P(LineBreakRoundTrip, BackslashesRoundTrip)
{
    const StoredTextCase &c = GetParam();
    EXPECT_EQ(encodeLineBreaks(c.todo), c.stored) << c.todo.toStdString();
    EXPECT_EQ(decodeLineBreaks(c.stored), c.todo) << c.stored.toStdString();
}

// Encoding doubles a run of backslashes only if an n or a line break follows. C:\new needs two, a
// backslash before a space stays single, and one before a line break becomes two plus the
// backslash of the break itself, three in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreakRoundTrip,
    testing::Values(StoredTextCase{"path", "C:\\new\\notes", "C:\\\\new\\\\notes"},
                    StoredTextCase{"lone backslash", "lone \\ backslash", "lone \\ backslash"},
                    StoredTextCase{"trailing backslash", "trailing\\", "trailing\\"},
                    StoredTextCase{"backslash before a line break", "ends with\\\r\nnext",
                                   "ends with\\\\\\nnext"},
                    StoredTextCase{"double backslash and n", "\\\\n", "\\\\\\\\n"},
                    StoredTextCase{"backslash n then a line break", "\\n\r\n", "\\\\n\\n"},
                    StoredTextCase{"line break then backslash n", "\r\n\\n", "\\n\\\\n"},
                    StoredTextCase{"backslashes around a line break", "\\\r\n\\", "\\\\\\n\\"},
                    StoredTextCase{"network share", "\\\\server\\share", "\\\\server\\share"},
                    StoredTextCase{"capital N", "capital\\N", "capital\\N"}),
    storedTextName);

// Every text up to six characters of backslash, n, N, CR, LF and a letter
// comes back, each line break as CR LF.
TEST(LineBreaks, EveryShortTextRoundTrips)
{
    const QChar alphabet[] = {u'\\', u'n', u'N', u'\r', u'\n', u'a'};
    // The order matters: CR LF is joined first, so that it does not count as two breaks when each
    // lone CR becomes LF. Only then does every LF become CR LF. LF followed by CR stays two
    // breaks.
    const auto normalized = [](QString text) {
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(u'\r', u'\n')
            .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    };
    for (int length = 0; length <= 6; ++length) {
        int combinations = 1;
        for (int k = 0; k < length; ++k)
            combinations *= 6;
        // Reads code as a number in base 6 whose digits, lowest first, pick the characters. Length
        // 6 gives 46656 texts, and all lengths together 55987.
        for (int code = 0; code < combinations; ++code) {
            QString todo;
            for (int k = 0, rest = code; k < length; ++k, rest /= 6)
                todo += alphabet[rest % 6];
            const QString stored = encodeLineBreaks(todo);
            // A raw CR or LF would end the line in the file and cut the value short.
            ASSERT_FALSE(stored.contains(u'\r') || stored.contains(u'\n')) << todo.toStdString();
            ASSERT_EQ(decodeLineBreaks(stored), normalized(todo)) << todo.toStdString();
        }
    }
}

// These cases are only encoded, because a lone CR or LF comes back as CR LF and would not equal
// the original text.
class EncodeLineBreaks : public testing::TestWithParam<StoredTextCase> {};

TEST_P(EncodeLineBreaks, EveryKindOfLineBreakBecomesBackslashN)
{
    const StoredTextCase &c = GetParam();
    EXPECT_EQ(encodeLineBreaks(c.todo), c.stored) << c.todo.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeLineBreaks,
                         testing::Values(StoredTextCase{"CR LF", "first\r\nsecond", "first\\nsecond"},
                                         StoredTextCase{"trailing CR LF", "ends\r\n", "ends\\n"},
                                         StoredTextCase{"trailing CR", "ends\r", "ends\\n"},
                                         StoredTextCase{"lone CR", "lone\rcr", "lone\\ncr"},
                                         StoredTextCase{"lone LF", "lone\nlf", "lone\\nlf"},
                                         StoredTextCase{"no breaks", "no breaks", "no breaks"},
                                         StoredTextCase{"two CR LF", "\r\n\r\n", "\\n\\n"},
                                         StoredTextCase{"LF then CR", "\n\r", "\\n\\n"}),
                         storedTextName);

// The lines of a file that are not in `other`, in order.
QList<QByteArray> linesNotIn(const QByteArray &file, const QByteArray &other)
{
    const QList<QByteArray> otherLines = other.split('\n');
    QList<QByteArray> lines;
    for (const QByteArray &line : file.split('\n')) {
        if (!otherLines.contains(line))
            lines.append(line);
    }
    return lines;
}

// A file of an older version: no record of its dates' form, and every
// backslash before an n but the last one stands for itself ("x\\ny" is a
// description ending in a backslash, then a line break).
const QString olderTexts[] = {"one\r\ntwo", "x\\\r\ny", "a\\\\\r\nb", "end\\", "\\\\server\\share"};

class OlderFile : public testing::Test {};

TEST_F(OlderFile, ReadsItsBackslashesAsTheyWereWritten)
{
    TempFolder dir;
    ScheduleStore store;
    ASSERT_TRUE(succeeded(readScheduleFile(store, dir.write(TempFolder::fixture("older_backslashes.ini")))));
    ASSERT_EQ(store.count(), 5);
    for (int position = 1; position <= 5; ++position)
        EXPECT_EQ(store.at(position).todo.text(), olderTexts[position - 1]) << position;
}

// A save or a Set that changes nothing writes nothing: not the record, and
// not the descriptions the newer rule reads otherwise.
TEST_F(OlderFile, ASaveThatChangesNothingLeavesItAsItIs)
{
    TempFolder dir;
    const QByteArray older = TempFolder::fixture("older_backslashes.ini");
    const QString path = dir.write(older);
    ScheduleStore store;
    ASSERT_TRUE(succeeded(readScheduleFile(store, path)));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    EXPECT_EQ(TempFolder::read(path), older);
    const Objective &second = store.at(2);
    ASSERT_TRUE(
        succeeded(changeScheduleFile(ScheduleChange::assign(second.name, second.name, second.todo), path)));
    EXPECT_EQ(TempFolder::read(path), older);
}

// The first save that changes something records the dates' form, so the file
// is read by the newer rule from then on: the two descriptions that rule reads
// otherwise are written anew, every other line stays byte for byte, and every
// description keeps its meaning.
TEST_F(OlderFile, TheFirstChangeRewritesOnlyWhatTheNewerRuleReadsOtherwise)
{
    TempFolder dir;
    const QByteArray older = TempFolder::fixture("older_backslashes.ini");
    const QString path = dir.write(older);
    ScheduleStore store;
    ASSERT_TRUE(succeeded(readScheduleFile(store, path)));
    ASSERT_TRUE(succeeded(
        changeScheduleFile(ScheduleChange::assign(QStringLiteral("Trailing"), QStringLiteral("Trailing"),
                                                  olderTexts[3], LocalDateTime(QDate(2027, 4, 1))),
                           path)));
    const QByteArray saved = TempFolder::read(path);
    EXPECT_EQ(linesNotIn(saved, older),
              (QList<QByteArray>{"Objective2=x\\\\\\ny\r", "Objective3=a\\\\\\\\\\nb\r", "Date4=4/1/2027\r",
                                 "[Orvane]\r", "DateForm=M/d/yyyy|HH:mm:ss\r"}))
        << saved.toStdString();
    EXPECT_EQ(linesNotIn(older, saved),
              (QList<QByteArray>{"Objective2=x\\\\ny\r", "Objective3=a\\\\\\nb\r", "Date4=3/12/2027\r"}));

    forgetLastScheduleFile();
    ASSERT_TRUE(succeeded(readScheduleFile(store, path)));
    ASSERT_EQ(store.count(), 5);
    for (int position = 1; position <= 5; ++position)
        EXPECT_EQ(store.at(position).todo.text(), olderTexts[position - 1]) << position;
}


// Values edited by hand: a NUL and what follows it, blanks and quotes around
// a value. They read as the value before the NUL, unquoted, trimmed; a save
// that leaves such a value as it reads keeps its line byte for byte.
class HandEditedValues : public testing::Test {};

TEST_F(HandEditedValues, ReadAsTheProfileRoutinesReadThem)
{
    TempFolder dir;
    ScheduleStore store;
    ASSERT_TRUE(succeeded(readScheduleFile(store, dir.write(TempFolder::fixture("hand_edited_values.ini")))));
    ASSERT_EQ(store.count(), 3);
    EXPECT_EQ(store.at(1).name, QStringLiteral("a"));
    EXPECT_EQ(store.at(2).name, QStringLiteral("padded"));
    EXPECT_EQ(store.at(1).todo.text(), QStringLiteral("quoted"));
    EXPECT_EQ(store.at(2).todo.text(), QStringLiteral("x"));
    EXPECT_EQ(store.at(1).due, LocalDateTime(QDate(2027, 3, 9)));
    EXPECT_EQ(store.at(2).due, LocalDateTime(QDate(2027, 3, 10)));
}

TEST_F(HandEditedValues, LinesASaveLeavesAsTheyReadStayByteForByte)
{
    const QByteArray edited = TempFolder::fixture("hand_edited_values.ini");
    QByteArray expected = edited;
    expected.replace("Name3=last", "Name3=renamed");
    for (const bool command : {true, false}) {
        SCOPED_TRACE(command ? "command" : "save of a store");
        forgetLastScheduleFile();
        TempFolder dir;
        const QString path = dir.write(edited);
        ScheduleStore store;
        ASSERT_TRUE(succeeded(readScheduleFile(store, path)));
        if (command) {
            ASSERT_TRUE(succeeded(
                changeScheduleFile(ScheduleChange::assign(QStringLiteral("last"), QStringLiteral("renamed"),
                                                          QStringLiteral("c")),
                                   path)));
        } else {
            store.at(3).name = QStringLiteral("renamed");
            ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
        }
        EXPECT_EQ(TempFolder::read(path), expected);
    }
}


TEST(SaveSchedule, FewerRecordsRemoveTheStaleKeysOfAllThreeLists)
{
    TempFolder dir;
    const QString path = dir.write(scheduleFile({"a", "b", "c", "d"}) + "Other=kept\r\n");
    ScheduleStore store;
    // This store was never loaded from the file: its two records replace the four there, and the
    // numbers 3 and 4 must vanish from every list.
    store.append(objective("x", "one", at(2026, 5, 6)));
    store.append(objective("y", "two", at(2026, 5, 7)));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    const QByteArray bytes = TempFolder::read(path);
    for (const char *stale : {"Name3", "Name4", "Objective3", "Objective4", "Date3", "Date4"})
        EXPECT_FALSE(bytes.contains(stale)) << stale;
    EXPECT_TRUE(bytes.contains("Other=kept"));
    ScheduleStore back;
    EXPECT_TRUE(succeeded(readScheduleFile(back, path)));
    EXPECT_EQ(namesOf(back), QStringList({"x", "y"}));
}

TEST(SaveSchedule, EmptyStoreRemovesTheListsButNothingElse)
{
    TempFolder dir;
    const QString path = dir.write(scheduleFile({"a", "b"}) + "Other=kept\r\n");
    ScheduleStore empty;
    ASSERT_TRUE(succeeded(writeScheduleFile(empty, path)));
    EXPECT_EQ(TempFolder::read(path), QByteArray("[Schedule]\r\nOther=kept\r\n"));
    // With nothing to store and no file yet, the save succeeds without creating one.
    ASSERT_TRUE(succeeded(writeScheduleFile(empty, dir.path("none.ini"))));
    EXPECT_FALSE(QFile::exists(dir.path("none.ini")));
}

TEST(SaveSchedule, KeepsEveryOtherLineOfTheFileByteForByte)
{
    TempFolder dir;
    // Dates as this locale writes them, so that only a real change rewrites a line.
    const QByteArray before =
        TempFolder::fixture("mixed.ini")
            .replace("3/4/2026 5:30:00 PM", generalDateText(at(2026, 3, 4, 17, 30)).toUtf8())
            .replace("4/15/2026", generalDateText(at(2026, 4, 15)).toUtf8());
    const QString path = dir.write(before);
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    EXPECT_EQ(TempFolder::read(path), before);  // same records: not a byte changes

    // A change rewrites its line, and the form of the dates is recorded in a
    // section of its own at the end.
    store.at(2).todo = "Changed";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    // Exactly two differences are allowed: the changed description on its line and the new section
    // at the end. The save before, with the same records, did not add that section either.
    QByteArray expected = before;
    expected.replace("Objective2=File them", "Objective2=Changed");
    expected += "[Orvane]\r\nDateForm=" + dateFormRecord().toUtf8() + "\r\n";
    EXPECT_EQ(TempFolder::read(path), expected);
}

TEST(SaveSchedule, KeepsAByteOrderMark)
{
    TempFolder dir;
    const QString path = dir.write(TempFolder::fixture("bom.ini"));
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    store.at(1).todo = "new";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    // The byte order mark has to stay the very first bytes, ahead of the section header, after a
    // save that really changes the file.
    EXPECT_TRUE(TempFolder::read(path).startsWith("\xef\xbb\xbf[Schedule]\r\n"));
}

TEST(SaveSchedule, MidnightIsWrittenAsTheDateAlone)
{
    TempFolder dir;
    ScheduleStore store;
    store.append(objective("midnight", "a", at(2026, 3, 4)));
    store.append(objective("afternoon", "b", at(2026, 3, 4, 15, 30, 5)));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, dir.path())));
    const QByteArray bytes = TempFolder::read(dir.path());
    // The expected text comes from generalDateText, so the test holds in any locale. The colon
    // check then makes sure that this text has no time in it.
    EXPECT_TRUE(bytes.contains("Date1=" + generalDateText(at(2026, 3, 4)).toUtf8() + "\r\n"));
    EXPECT_FALSE(generalDateText(at(2026, 3, 4)).contains(u':'));
    EXPECT_TRUE(bytes.contains("Date2=" + generalDateText(at(2026, 3, 4, 15, 30, 5)).toUtf8() + "\r\n"));
}

TEST(SaveSchedule, SaveThenLoadGivesBackTheSameRecords)
{
    // Each record has something that is easily lost: outer spaces, quotes, the years 100 and 9999,
    // characters outside Windows-1252, a name differing only in case, a long text, a final line
    // break. 2:30 on March 8, 2026 is skipped by the change to summer time in the United States
    // and must still be kept, and one second past midnight must not be shortened to the date.
    const QList<Objective> records = {
        objective("Dentist", "Call first\r\nBring the card", at(2026, 3, 4, 17, 30)),
        objective(" padded ", "\"quoted\"", at(100, 1, 1)),
        objective("'Tis", "'single'", at(9999, 12, 31, 23, 59, 59)),
        objective(QString::fromUtf8("caf\u00e9 \u65e5\u672c \U0001F600"), "\u20ac", at(2026, 3, 8, 2, 30)),
        objective("dentist", QString(20000, QChar(u'z')), at(2026, 2, 28, 0, 0, 1)),
        objective("ends with break", "line\r\n", at(2026, 12, 20, 12, 0)),
        objective("   ", "   ", at(2026, 12, 20, 0, 0)),
    };
    ScheduleStore store;
    for (const Objective &o : records)
        store.append(o);
    TempFolder dir;
    ASSERT_TRUE(succeeded(writeScheduleFile(store, dir.path())));
    ScheduleStore back;
    EXPECT_TRUE(succeeded(readScheduleFile(back, dir.path())));
    ASSERT_EQ(back.count(), records.size());
    for (int i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back.at(i + 1).name, records[i].name);
        EXPECT_EQ(back.at(i + 1).todo, records[i].todo);
        EXPECT_EQ(back.at(i + 1).due, records[i].due) << i;
    }
}

TEST(SaveSchedule, ANameWithALineBreakCannotChangeOtherKeys)
{
    TempFolder dir;
    ScheduleStore store;
    // Written as it is, this name would add a second Name2 and open another section. Unlike in a
    // description, each line break in a name becomes a space, so the name loads changed but stays
    // on its own line.
    store.append(objective("evil\r\nName2=injected\r\n[Other]", "x", at(2026, 1, 1)));
    store.append(objective("second", "y", at(2026, 1, 2)));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, dir.path())));
    ScheduleStore back;
    EXPECT_TRUE(succeeded(readScheduleFile(back, dir.path())));
    EXPECT_EQ(namesOf(back), QStringList({"evil Name2=injected [Other]", "second"}));
}

struct EmptyValueCase {
    const char *label;
    QString name;
    QString todo;
};

void PrintTo(const EmptyValueCase &c, std::ostream *os)
{
    *os << c.label;
}

class EmptyValue : public testing::TestWithParam<EmptyValueCase> {};

TEST_P(EmptyValue, IsRefusedAndLeavesTheFile)
{
    const EmptyValueCase &c = GetParam();
    TempFolder dir;
    const QByteArray before = scheduleFile({"a"});
    const QString path = dir.write(before);
    ScheduleStore store;
    // The first record is valid, so the test also shows that one bad record stops the whole save
    // and that nothing is written in part.
    store.append(objective("ok", "fine", at(2026, 1, 1)));
    store.append(objective(c.name, c.todo, at(2026, 1, 1)));
    EXPECT_FALSE(writeScheduleFile(store, path).ok());
    EXPECT_EQ(TempFolder::read(path), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyValue,
                         testing::Values(EmptyValueCase{"empty name", "", "x"},
                                         EmptyValueCase{"empty description", "n", ""}),
                         [](const testing::TestParamInfo<EmptyValueCase> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

}  // namespace
