// A save replaces the file in one step or not at all, and says why it failed.
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

ScheduleStore storeOf(const QString &prefix, int count, int todoLength = 40)
{
    ScheduleStore store;
    for (int i = 1; i <= count; ++i)
        store.append(Objective{prefix + QString::number(i), QString(todoLength, QChar(u'd')),
                               LocalDateTime(QDate(2026, 1, 1 + i % 28), QTime(9, 0))});
    return store;
}

const QByteArray oldFile = "; mine\r\n[Schedule]\r\nName1=old\r\nObjective1=o\r\nDate1=1/1/2026\r\n";

struct FolderMode { const char *label; QFile::Permissions folder; QFile::Permissions file; bool fileExists; };

TEST(SaveFailure, ReadOnlyFileOrFolderIsReportedAndLeavesTheFile)
{
    const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    const QFile::Permissions ro = QFile::ReadOwner | QFile::ReadUser;
    const QFile::Permissions rox = ro | QFile::ExeOwner | QFile::ExeUser;
    const FolderMode modes[] = {
        {"read-only file", rw | QFile::ExeOwner | QFile::ExeUser, ro, true},
        {"read-only folder, new file", rox, rw, false},
        {"read-only folder, existing file", rox, rw, true},
    };
    for (const FolderMode &m : modes) {
        TempFolder dir;
        const QString path = m.fileExists ? dir.write(oldFile) : dir.path();
        if (m.fileExists)
            QFile::setPermissions(path, m.file);
        QFile::setPermissions(dir.folder(), m.folder);
        const QString error = saveSchedule(storeOf("new", 2), path);
        QFile::setPermissions(dir.folder(), rw | QFile::ExeOwner | QFile::ExeUser);
        QFile::setPermissions(path, rw);
        EXPECT_FALSE(error.isEmpty()) << m.label;
        EXPECT_EQ(TempFolder::read(path), m.fileExists ? oldFile : QByteArray("<missing>")) << m.label;
        EXPECT_EQ(QDir(dir.folder()).entryList(QDir::Files | QDir::Hidden).size(), m.fileExists ? 1 : 0) << m.label;
    }
}

TEST(SaveFailure, MissingFolderIsReported)
{
    TempFolder dir;
    const QString path = dir.folder() + "/no/such/folder/schedule.ini";
    EXPECT_FALSE(saveSchedule(storeOf("x", 1), path).isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

// A full disk: the new file cannot be written whole. The limit on file size
// makes the write fail the same way, in a child process.
TEST(SaveFailure, AWriteThatRunsOutOfSpaceLeavesTheOldFile)
{
    TempFolder dir;
    const QString path = dir.write(oldFile);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const QString error = saveSchedule(storeOf("big", 500), path);
        _exit(error.isEmpty() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was not reported";
    EXPECT_EQ(TempFolder::read(path), oldFile);
    EXPECT_EQ(QDir(dir.folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SaveAtomically, KeepsPermissionsAndWritesThroughASymbolicLink)
{
    TempFolder dir;
    const QString target = dir.write(oldFile, "real.ini");
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(target, mode);
    const QString link = dir.path();
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_EQ(saveSchedule(storeOf("new", 3), link), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(target).permissions() & 0x7077, mode & 0x7077);  // owner, group, others
    ScheduleStore back;
    loadSchedule(back, target);
    EXPECT_EQ(back.count(), 3);
    EXPECT_TRUE(TempFolder::read(target).startsWith("; mine\r\n"));
}

// Killed at any moment, a save leaves either the whole old schedule or the
// whole new one: never old names with new descriptions.
TEST(SaveAtomically, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    TempFolder dir;
    const QString path = dir.path();
    ASSERT_EQ(saveSchedule(storeOf("first", 2000), path), QString());
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                saveSchedule(storeOf(i % 2 ? "first" : "second", 2000, 40 + i % 2), path);
        }
        usleep(useconds_t(20000 + round * 7000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        ScheduleStore back;
        loadSchedule(back, path);
        ASSERT_EQ(back.count(), 2000) << round;
        const QString prefix = back.at(1).name.startsWith("first") ? "first" : "second";
        const int todoLength = back.at(1).todo.size();
        for (int i = 1; i <= back.count(); ++i) {
            ASSERT_TRUE(back.at(i).name.startsWith(prefix)) << round << " " << i;
            ASSERT_EQ(back.at(i).todo.size(), todoLength) << round << " " << i;
        }
    }
}

} // namespace
