// A command's change is made in the file as it is now, under the file's lock,
// so that no change another program made since our last load is lost.
#include "platform/file_lock.h"
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <QElapsedTimer>
#include <QSet>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks that changeScheduleFile applies a change to the file as it stands on disk, and that
// FileLock lets one holder at a time have a file. Tests put text made by fileOf into a TempFolder,
// run a change or take a lock, and read the result back with namesIn or a fresh ScheduleStore. The
// table cases replace the file before the change runs. The process tests fork children that
// inherit the path and report back through a pipe or their exit status.
const LocalDateTime someDay(QDate(2026, 3, 4), QTime(5, 6, 7));

QByteArray fileOf(const QStringList &names)
{
    QByteArray text = "; kept\r\n[Schedule]\r\n";
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        // The date has no time, so it loads as midnight and differs from someDay, which is 5:06:07
        // on the same day. The assign test relies on that difference.
        text += "Name" + n + "=" + names[i].toUtf8() + "\r\nObjective" + n + "=about " + names[i].toUtf8()
                + "\r\nDate" + n + "=3/4/2026\r\n";
    }
    return text;
}

struct ChangeCase {
    const char *label;
    QStringList seen;     // the file at our last load
    QStringList outside;  // the file after another program changed it
    ScheduleChange change;
    QStringList after;  // the names the file then holds
    QString todoOf;     // a record whose description to check ...
    QString todo;       // ... and what it must be
};

// GoogleTest uses this to print the parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.label;
}

// Remove and assign each get one case where their target is still there and one where it is gone.
// In the latter the change must succeed and leave the file alone.
const ChangeCase changeCases[] = {
    {"append after an outside append",
     {"A", "B"},
     {"A", "B", "C"},
     ScheduleChange::append(Objective{"D", "new", someDay}),
     {"A", "B", "C", "D"},
     "D",
     "new"},
    {"append after an outside removal",
     {"A", "B"},
     {"B"},
     ScheduleChange::append(Objective{"D", "new", someDay}),
     {"B", "D"},
     "D",
     "new"},
    {"remove after an outside append",
     {"A", "B"},
     {"A", "B", "C"},
     ScheduleChange::remove("A"),
     {"B", "C"},
     "C",
     "about C"},
    {"remove what was removed outside",
     {"A", "B"},
     {"B", "C"},
     ScheduleChange::remove("A"),
     {"B", "C"},
     "B",
     "about B"},
    {"assign after an outside append",
     {"A", "B"},
     {"C", "A", "B"},
     ScheduleChange::assign("B", "B2", "changed"),
     {"C", "A", "B2"},
     "B2",
     "changed"},
    {"assign what was removed outside",
     {"A", "B"},
     {"A"},
     ScheduleChange::assign("B", "B2", "changed"),
     {"A"},
     "A",
     "about A"},
};

class ChangeAfterOutsideChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeAfterOutsideChange, KeepsWhatAnotherProgramChangedAndMakesItsOwnChange)
{
    const ChangeCase &c = GetParam();
    TempFolder dir;
    const QString path = dir.write(fileOf(c.seen));
    // Overwrites the first text before the change runs. In the first case a change built on the
    // names in seen would end as A, B, D and lose C.
    dir.write(fileOf(c.outside));
    const QByteArray before = TempFolder::read(path);

    ASSERT_TRUE(succeeded(changeScheduleFile(c.change, path))) << c.label;
    EXPECT_EQ(namesIn(path), c.after) << c.label;
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    ASSERT_NE(store.get(c.todoOf), nullptr) << c.label;
    EXPECT_EQ(store.get(c.todoOf)->todo, c.todo) << c.label;
    EXPECT_TRUE(TempFolder::read(path).startsWith("; kept\r\n")) << c.label;
    // Holds for the two cases whose target was removed outside. The comparison is of bytes, so
    // even a rewrite with the same records in another format fails.
    if (c.after == c.outside && c.change.kind != ScheduleChange::Kind::Append) {
        EXPECT_EQ(TempFolder::read(path), before) << c.label << ": nothing to change, yet written";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeAfterOutsideChange, testing::ValuesIn(changeCases),
                         [](const testing::TestParamInfo<ChangeCase> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

TEST(ChangeScheduleFile, AssignKeepsTheDueUnlessItIsGiven)
{
    TempFolder dir;
    const QString path = dir.write(fileOf({"A", "B"}));
    ASSERT_TRUE(succeeded(changeScheduleFile(ScheduleChange::assign("A", "A", "t"), path)));
    ASSERT_TRUE(succeeded(changeScheduleFile(ScheduleChange::assign("B", "B", "t", someDay), path)));
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    EXPECT_EQ(store.get("A")->due, LocalDateTime(QDate(2026, 3, 4)));
    EXPECT_EQ(store.get("B")->due, someDay);
}

// A decision sees the file as it is under the lock, and its changes are made
// in one save; deciding nothing writes nothing.
TEST(ChangeScheduleFile, DecidesFromTheFileAsReadAndMakesEveryChangeInOneSave)
{
    TempFolder dir;
    const QString path = dir.write(fileOf({"A", "B"}));
    dir.write(fileOf({"A", "B", "C"}));  // another program added C since our load
    const QByteArray before = TempFolder::read(path);

    QStringList seen;
    ASSERT_TRUE(succeeded(changeScheduleFile(path, [&](const ScheduleStore &asRead) {
        for (int i = 1; i <= asRead.count(); ++i)
            seen.append(asRead.at(i).name);
        return std::vector<ScheduleChange>{};
    })));
    EXPECT_EQ(seen, QStringList({"A", "B", "C"}));
    EXPECT_EQ(TempFolder::read(path), before) << "nothing decided, yet written";

    ASSERT_TRUE(succeeded(changeScheduleFile(path, [](const ScheduleStore &) {
        return std::vector<ScheduleChange>{ScheduleChange::remove("A"), ScheduleChange::remove("gone"),
                                           ScheduleChange::assign("C", "C2", "changed"),
                                           ScheduleChange::append(Objective{"D", "new", someDay})};
    })));
    EXPECT_EQ(namesIn(path), QStringList({"B", "C2", "D"}));
    EXPECT_TRUE(TempFolder::read(path).startsWith("; kept\r\n"));

    const QByteArray after = TempFolder::read(path);
    ASSERT_TRUE(succeeded(changeScheduleFile(path, [](const ScheduleStore &) {
        return std::vector<ScheduleChange>{ScheduleChange::remove("gone")};
    })));
    EXPECT_EQ(TempFolder::read(path), after) << "only a missing record named, yet written";
}

// Copies of the program adding side by side: every Add reaches the file.
TEST(ChangeScheduleFile, AddsFromSeveralProcessesSideBySideAreAllKept)
{
    TempFolder dir;
    const QString path = dir.write(fileOf({"first"}));
    constexpr int processes = 3;
    constexpr int addsEach = 40;
    addSideBySide(path, processes, addsEach, someDay);
    const QStringList names = namesIn(path);
    QSet<QString> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    EXPECT_TRUE(unique.contains("first"));
    for (int p = 0; p < processes; ++p)
        for (int i = 0; i < addsEach; ++i)
            EXPECT_TRUE(unique.contains(QStringLiteral("p%1-%2").arg(p).arg(i))) << p << " " << i;
}

// A child that takes the lock and then waits (or is killed) until told.
pid_t holdLock(const QString &path, int readyPipe)
{
    const pid_t child = fork();
    if (child == 0) {
        FileLock lock;
        const bool held = lock.acquire(path).ok();
        (void)!write(readyPipe, held ? "1" : "0", 1);
        // Keeps the lock object in scope, so the child holds the lock until a signal arrives.
        pause();
        _exit(0);
    }
    return child;
}

// A live holder keeps its lock; a killed one's lock is taken over at once.
TEST(FileLockTest, WaitsForALiveHolderAndTakesOverADeadOnesLock)
{
    TempFolder dir;
    const QString path = dir.write(fileOf({"A"}));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = holdLock(path, ready[1]);
    ASSERT_GT(child, 0);
    char held = 0;
    // Blocks until the child has tried to lock, so the attempt below cannot come before it.
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, '1');

    FileLock lock;
    EXPECT_FALSE(lock.acquire(path, 300).ok());
    EXPECT_FALSE(lock.held());

    // SIGKILL cannot be caught, so the child gets no chance to release its lock. The waitpid after
    // it reaps the child, so that no zombie is left under its process id when the lock is tried
    // again.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(succeeded(lock.acquire(path, 5000)));
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_TRUE(lock.held());
    close(ready[0]);
    close(ready[1]);
}

// The lock sits beside the file a link leads to, so that copies reaching the
// file through different links share it.
TEST(FileLockTest, ALinkedFileIsLockedBesideItsTarget)
{
    TempFolder dir;
    const QString target = dir.write(fileOf({"A"}), "real.ini");
    // The link takes the folder's default file name and points to real.ini, so the expected lock
    // file is real.ini.lock.
    ASSERT_TRUE(QFile::link(target, dir.path()));
    EXPECT_EQ(FileLock::lockFilePath(dir.path()), target + ".lock");
}

}  // namespace
