// Programs that write the schedule file without taking its lock (editors,
// sync tools): a read never takes their half-written file, and a save never
// undoes a save they made after our read.
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const LocalDateTime someDay(QDate(2026, 3, 4), QTime(5, 6, 7));

QStringList namesOf(int count, const QString &prefix = QStringLiteral("n"))
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(prefix + QString::number(i));
    return names;
}

QByteArray fileOf(const QStringList &names, const QByteArray &extra = {})
{
    QByteArray text = "[Schedule]\r\n";
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        text += "Name" + n + "=" + names[i].toUtf8() + "\r\nObjective" + n + "=about " + names[i].toUtf8()
                + "\r\nDate" + n + "=3/4/2026\r\n";
    }
    return text + extra;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
}

// Another program's save in place, as nano or a sync tool makes it: the file
// cut to nothing, then written in two parts with a pause between them.
// The child says on `ready` when the first part is in the file.
pid_t saveInPlaceWithPause(const QString &path, const QByteArray &bytes, int ready, int pauseMs)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    const qsizetype half = bytes.size() / 2;
    bool ok = fd >= 0 && writeAll(fd, bytes.left(half));
    ok = ok && writeAll(ready, "1");
    usleep(useconds_t(pauseMs * 1000));
    ok = ok && writeAll(fd, bytes.mid(half));
    ::close(fd);
    _exit(ok ? 0 : 1);
}

// Another program's save, made at once, by rename or in place.
enum class OutsideSave { ByRename, InPlace };

void saveFromOutside(OutsideSave how, const QString &path, const QByteArray &bytes)
{
    if (how == OutsideSave::ByRename) {
        const QString temp = path + QStringLiteral(".editor");
        QFile file(temp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
}

void waitFor(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writing child failed";
}

struct HalfWrittenCase {
    const char *label;
    bool adds;  // an Add, not only a read
};

void PrintTo(const HalfWrittenCase &c, std::ostream *os)
{
    *os << c.label;
}

const HalfWrittenCase halfWrittenCases[] = {
    {"a read", false},
    {"an add", true},
};

class HalfWritten : public testing::TestWithParam<HalfWrittenCase> {};

// A read or an Add in the middle of another program's save in place takes the
// whole file that program writes, never the half it has written so far.
TEST_P(HalfWritten, AReadInTheMiddleOfAnInPlaceSaveWaitsForTheWholeFile)
{
    const HalfWrittenCase &c = GetParam();
    TempFolder dir;
    const QString path = dir.write(fileOf({"old"}));
    const QStringList outside = namesOf(200);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = saveInPlaceWithPause(path, fileOf(outside), ready[1], 30);
    ASSERT_GT(child, 0);
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);

    ScheduleStore store;
    if (c.adds)
        EXPECT_TRUE(
            succeeded(changeScheduleFile(ScheduleChange::append(Objective{"mine", "d", someDay}), path)));
    else
        EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    waitFor(child);
    close(ready[0]);
    close(ready[1]);
    if (c.adds)
        EXPECT_EQ(namesIn(path), outside + QStringList{"mine"});
    else
        EXPECT_EQ(store.count(), outside.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, HalfWritten, testing::ValuesIn(halfWrittenCases),
                         [](const testing::TestParamInfo<HalfWrittenCase> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

struct RaceCase {
    const char *label;
    OutsideSave how;
    bool twoChanges;   // the decision makes two changes (the general save), else one
    QByteArray extra;  // more of the file, beside the schedule
};

void PrintTo(const RaceCase &c, std::ostream *os)
{
    *os << c.label;
}

const RaceCase raceCases[] = {
    {"by rename, one change", OutsideSave::ByRename, false, {}},
    {"by rename, two changes", OutsideSave::ByRename, true, {}},
    {"in place, one change", OutsideSave::InPlace, false, {}},
    {"in place, two changes", OutsideSave::InPlace, true, {}},
    {"by rename, a file with more sections", OutsideSave::ByRename, false, "[Other]\r\nkey=value\r\n"},
    {"in place, a file with more sections", OutsideSave::InPlace, true, "[Other]\r\nkey=value\r\n"},
};

class OutsideSaveDuringAChange : public testing::TestWithParam<RaceCase> {};

// Another program saves the file after the change read it and before it is
// saved: the change is decided again on that program's file, and both stay.
TEST_P(OutsideSaveDuringAChange, IsSeenBeforeTheSaveAndTheChangeIsMadeAgainOnIt)
{
    const RaceCase &c = GetParam();
    TempFolder dir;
    const QString path = dir.write(fileOf({"A", "B"}, c.extra));
    const QByteArray theirs = fileOf({"A", "B", "Outside"}, c.extra);
    int decisions = 0;
    const Result<> changed = changeScheduleFile(path, [&](const ScheduleStore &) {
        if (++decisions == 1)
            saveFromOutside(c.how, path, theirs);
        std::vector<ScheduleChange> changes{ScheduleChange::append(Objective{"mine", "d", someDay})};
        if (c.twoChanges)
            changes.push_back(ScheduleChange::remove("A"));
        return changes;
    });
    EXPECT_TRUE(succeeded(changed));
    EXPECT_EQ(decisions, 2);
    EXPECT_EQ(namesIn(path), c.twoChanges ? QStringList({"B", "Outside", "mine"})
                                          : QStringList({"A", "B", "Outside", "mine"}));
    EXPECT_TRUE(TempFolder::read(path).contains(c.extra));
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideSaveDuringAChange, testing::ValuesIn(raceCases),
                         [](const testing::TestParamInfo<RaceCase> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

// A program that saves again every time the change is about to be saved:
// after a few tries the change gives up with a reason, and that program's
// file stays.
TEST(OutsideSaveDuringAChange, AProgramThatKeepsSavingMakesTheChangeFailAndKeepsItsFile)
{
    TempFolder dir;
    const QString path = dir.write(fileOf({"A"}));
    int decisions = 0;
    QByteArray last;
    const Result<> changed = changeScheduleFile(path, [&](const ScheduleStore &) {
        ++decisions;
        last = fileOf({"A", QStringLiteral("Outside%1").arg(decisions)});
        saveFromOutside(OutsideSave::ByRename, path, last);
        return std::vector<ScheduleChange>{ScheduleChange::append(Objective{"mine", "d", someDay})};
    });
    EXPECT_FALSE(changed.ok());
    EXPECT_TRUE(changed.reason().contains(u"another program")) << changed.reason().toStdString();
    EXPECT_EQ(decisions, 4);
    EXPECT_EQ(TempFolder::read(path), last);
}

// A file that another program never stops writing is not read: the read and
// a change fails with a reason after a few seconds, and writes nothing.
TEST(OutsideWriter, AFileThatKeepsChangingIsNotReadAndNotWritten)
{
    TempFolder dir;
    const QString path = dir.write(fileOf({"A"}));
    const QByteArray theirs = fileOf(namesOf(50));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int round = 0; round < 400; ++round) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
            const bool ok = fd >= 0 && writeAll(fd, theirs.left(round % 2 ? 100 : 200));
            ::close(fd);
            if (!ok)
                _exit(1);
            usleep(20000);
        }
        _exit(0);
    }
    const Result<> changed =
        changeScheduleFile(ScheduleChange::append(Objective{"mine", "d", someDay}), path);
    EXPECT_FALSE(changed.ok());
    EXPECT_TRUE(changed.reason().contains(u"kept changing")) << changed.reason().toStdString();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const QByteArray left = TempFolder::read(path);
    EXPECT_TRUE(left == theirs.left(100) || left == theirs.left(200)) << left.toStdString();
}

}  // namespace
