// A save replaces the file in one step or not at all, and says why it failed.
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <ostream>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

ScheduleStore storeOf(const QString &prefix, int count, int todoLength = 40)
{
    ScheduleStore store;
    // The day is 1 + i % 28, which stays within 1 and 28: i = 27 gives 28 and i = 28 gives 1.
    for (int i = 1; i <= count; ++i)
        store.append(Objective{prefix + QString::number(i), QString(todoLength, QChar(u'd')),
                               LocalDateTime(QDate(2026, 1, 1 + i % 28), QTime(9, 0))});
    return store;
}

// The comment line on top belongs to no record, so a save has to carry it over; a later test looks
// for it.
const QByteArray oldFile = "; mine\r\n[Schedule]\r\nName1=old\r\nObjective1=o\r\nDate1=1/1/2026\r\n";

struct FolderMode {
    const char *label;
    QFile::Permissions folder;
    QFile::Permissions file;
    // When false, no file is created and `file` is not applied.
    bool fileExists;
};

const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
const QFile::Permissions ro = QFile::ReadOwner | QFile::ReadUser;
// A folder needs the execute right for files inside it to be reached. Without the write right, no
// entry can be created or renamed in it.
const QFile::Permissions rox = ro | QFile::ExeOwner | QFile::ExeUser;

// The first case has a writable folder on purpose: a rename over a read-only file needs only the
// folder's permission, so the save must refuse on account of the file itself.
const FolderMode folderModes[] = {
    {"read-only file", rw | QFile::ExeOwner | QFile::ExeUser, ro, true},
    {"read-only folder, new file", rox, rw, false},
    {"read-only folder, existing file", rox, rw, true},
};

void PrintTo(const FolderMode &m, std::ostream *os)
{
    *os << m.label;
}

class ReadOnly : public testing::TestWithParam<FolderMode> {};

TEST_P(ReadOnly, FileOrFolderIsReportedAndLeavesTheFile)
{
    const FolderMode &m = GetParam();
    TempFolder dir;
    const QString path = m.fileExists ? dir.write(oldFile) : dir.path();
    if (m.fileExists)
        QFile::setPermissions(path, m.file);
    QFile::setPermissions(dir.folder(), m.folder);
    // The result is kept and checked later, so that the permissions are restored first. Otherwise
    // the file could not be replaced or the folder emptied during clean-up.
    const Result<> saved = writeScheduleFile(storeOf("new", 2), path);
    QFile::setPermissions(dir.folder(), rw | QFile::ExeOwner | QFile::ExeUser);
    QFile::setPermissions(path, rw);
    EXPECT_FALSE(saved.ok()) << m.label;
    EXPECT_EQ(TempFolder::read(path), m.fileExists ? oldFile : QByteArray("<missing>")) << m.label;
    // Counts hidden files as well: a failed save may not leave its temporary file behind.
    EXPECT_EQ(QDir(dir.folder()).entryList(QDir::Files | QDir::Hidden).size(), m.fileExists ? 1 : 0)
        << m.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnly, testing::ValuesIn(folderModes),
                         [](const testing::TestParamInfo<FolderMode> &info) {
                             return caseName(info.param.label);
                         });

TEST(SaveFailure, MissingFolderIsReported)
{
    TempFolder dir;
    const QString path = dir.folder() + "/no/such/folder/schedule.ini";
    EXPECT_FALSE(writeScheduleFile(storeOf("x", 1), path).ok());
    EXPECT_FALSE(QFile::exists(path));
}

// The files in a folder, hidden ones included.
QStringList filesIn(const QString &folder)
{
    // Hidden entries are needed because a save's temporary file has a name that begins with a dot.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The size of the file a save of `store` writes over `oldFile`.
qint64 savedSize(const ScheduleStore &store)
{
    // Starts from the same old file as the real test, since the lines a save keeps add to the
    // size. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    TempFolder scratch;
    const QString path = scratch.write(oldFile);
    EXPECT_TRUE(succeeded(writeScheduleFile(store, path)));
    return QFileInfo(path).size();
}

struct FullDisk {
    const char *label;
    int objectives;
    int todoLength;
    // The limit is size * limitShare + limitBytes. Share 0.5 with 0 stops half-way, 1.0 with -1 is
    // one byte short, and 0.0 with 4096 is a fixed limit.
    double limitShare;
    qint64 limitBytes;
};

void PrintTo(const FullDisk &c, std::ostream *os)
{
    *os << c.label;
}

// A full disk: the new file cannot be written whole. A limit on the file size
// makes the writes fail the same way, in a child process that ignores the
// signal the limit sends. Small files fail only in the last flush of a
// buffered write, large ones part-way through.
const FullDisk fullDiskCases[] = {
    {"a few hundred bytes, disk full", 3, 40, 0.0, 0},
    {"a few hundred bytes, full after some", 3, 40, 0.5, 0},
    {"a few hundred bytes, the last byte missing", 3, 40, 1.0, -1},
    {"about 16 KB, disk full", 160, 40, 0.0, 0},
    {"about 16 KB, full half-way", 160, 40, 0.5, 0},
    {"about 16 KB, the last byte missing", 160, 40, 1.0, -1},
    {"500 objectives, 4096 bytes", 500, 40, 0.0, 4096},
    {"several MB, disk full", 30000, 60, 0.0, 0},
    {"several MB, full half-way", 30000, 60, 0.5, 0},
};

class WriteOutOfSpace : public testing::TestWithParam<FullDisk> {};

TEST_P(WriteOutOfSpace, AWriteThatRunsOutOfSpaceLeavesTheOldFile)
{
    const FullDisk &c = GetParam();
    const ScheduleStore store = storeOf("big", c.objectives, c.todoLength);
    const qint64 size = savedSize(store);
    const rlim_t limit = rlim_t(qint64(double(size) * c.limitShare) + c.limitBytes);
    TempFolder dir;
    const QString path = dir.write(oldFile);
    // The size limit would stay in force for the whole process, so it is set in a child and the
    // parent can go on writing files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process. Ignored, it lets write return an error, which
        // the save then has to report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        const Result<> saved = writeScheduleFile(store, path);
        // The exit code is inverted: 0 means the save reported its failure. _exit keeps the child
        // from returning into the test runner and from running the destructor of `dir`, which
        // would delete the parent's folder.
        _exit(saved ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // WIFEXITED comes first because a child that crashed or was killed has no meaningful exit
    // status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.label << " (" << size << " bytes, limit " << limit << "): the failure was not reported";
    EXPECT_EQ(TempFolder::read(path), oldFile) << c.label;
    EXPECT_EQ(filesIn(dir.folder()), QStringList{"schedule.ini"}) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteOutOfSpace, testing::ValuesIn(fullDiskCases),
                         [](const testing::TestParamInfo<FullDisk> &info) {
                             return caseName(info.param.label);
                         });

// A small file system of its own, filled up; needs root (tmpfs).
class FullTmpfs {
public:
    explicit FullTmpfs(const QString &folder, const char *size) : folder(folder)
    {
        const QByteArray options = QByteArray("size=") + size;
        // A refused mount is remembered and not treated as an error; the test asks ok() and skips
        // itself.
        mounted =
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~FullTmpfs()
    {
        // Unmounts only what was mounted here. MNT_DETACH takes the mount out of the tree at once,
        // even if something in it is still in use.
        if (mounted)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    bool ok() const { return mounted; }

    // Fills the file system, then frees `spare` bytes of it again.
    void fill(qint64 spare)
    {
        const QByteArray path = QFile::encodeName(folder + "/filler");
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(4096, 'f');
        qint64 written = 0;
        // A short write adds the bytes it managed, and the loop ends at the first write that
        // returns nothing or fails. `written` is therefore the exact length of the filler.
        for (ssize_t done = 1; done > 0; written += done > 0 ? done : 0)
            done = ::write(fd, block.constData(), size_t(block.size()));
        // Confirms that the loop ended for lack of space and not through some other write error.
        ASSERT_EQ(errno, ENOSPC);
        // Shortening the filler gives the space back: with spare 8192 its last two blocks of 4096
        // bytes go. The max keeps the length from becoming negative.
        ASSERT_EQ(::ftruncate(fd, std::max<qint64>(0, written - spare)), 0);
        ::close(fd);
    }

private:
    QString folder;
    bool mounted = false;
};

struct TmpfsCase {
    const char *label;
    const char *fsSize;
    int objectives;
    int todoLength;
    qint64 spare;
};

void PrintTo(const TmpfsCase &c, std::ostream *os)
{
    *os << c.label;
}

// The same on a real full disk: a tmpfs with no room, or room for part of the new file.
const TmpfsCase tmpfsCases[] = {
    {"a few hundred bytes, no room", "256k", 3, 40, 0},      {"about 16 KB, no room", "256k", 160, 40, 0},
    {"about 16 KB, room for 8 KB", "256k", 160, 40, 8192},   {"several MB, no room", "8m", 30000, 60, 0},
    {"several MB, room for 1 MB", "8m", 30000, 60, 1 << 20},
};

class FullFileSystem : public testing::TestWithParam<TmpfsCase> {};

TEST_P(FullFileSystem, AFullFileSystemLeavesTheOldFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const TmpfsCase &c = GetParam();
    TempFolder dir;
    // Declared after `dir`, so it is destroyed first and the mount is gone before the folder is
    // removed.
    FullTmpfs disk(dir.folder(), c.fsSize);
    if (!disk.ok())
        GTEST_SKIP() << "no tmpfs could be mounted here";
    // Written after the mount, so that it lies in the small file system, and before fill, while
    // there is still room for it.
    const QString path = dir.write(oldFile);
    disk.fill(c.spare);
    EXPECT_FALSE(writeScheduleFile(storeOf("big", c.objectives, c.todoLength), path).ok()) << c.label;
    EXPECT_EQ(TempFolder::read(path), oldFile) << c.label;
    EXPECT_EQ(filesIn(dir.folder()), QStringList({"filler", "schedule.ini"})) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, FullFileSystem, testing::ValuesIn(tmpfsCases),
                         [](const testing::TestParamInfo<TmpfsCase> &info) {
                             return caseName(info.param.label);
                         });

// A save ended in the middle (here by the size limit's signal) leaves the old
// file whole and its new file behind, named for what it is and whose it was.
// The next save removes it, but not one that a live save may still be writing.
TEST(SaveLeftovers, AKilledSavesFileIsRemovedByTheNextSaveALiveOnesIsKept)
{
    const ScheduleStore store = storeOf("big", 160);
    TempFolder dir;
    const QString path = dir.write(oldFile);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Restores the default action, in case ignoring the signal was inherited, so that crossing
        // the limit kills the child in the middle of its save.
        signal(SIGXFSZ, SIG_DFL);
        // Far below the roughly 16 KB that 160 objectives need, so the save cannot finish.
        const rlimit fileSize{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        EXPECT_TRUE(succeeded(writeScheduleFile(store, path)));
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Proves that the child died by a signal; had it reached _exit, there would be no leftover to
    // test.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(TempFolder::read(path), oldFile);
    const QString leftoverStem = QStringLiteral(".schedule.ini.orvane-save-%1-").arg(child);
    const QStringList left = filesIn(dir.folder()).filter(leftoverStem);
    ASSERT_EQ(left.size(), 1) << filesIn(dir.folder()).join(' ').toStdString();

    // The parent of this test lives on: its save may still be running.
    const QString alive = QStringLiteral(".schedule.ini.orvane-save-%1-abcdef").arg(getppid());
    dir.write("partial", alive);
    // Has the same pattern but belongs to another target file, so a save of schedule.ini must
    // leave it alone.
    const QString otherFile = ".other.ini.orvane-save-999999-abcdef";
    dir.write("not ours", otherFile);

    ASSERT_TRUE(succeeded(writeScheduleFile(storeOf("new", 2), path)));
    QStringList expected{"schedule.ini", alive, otherFile};
    QStringList files = filesIn(dir.folder());
    // Both lists are sorted the same way, so the comparison does not depend on the order QDir
    // returns.
    expected.sort();
    files.sort();
    EXPECT_EQ(files, expected);
}

TEST(SaveAtomically, KeepsPermissionsAndWritesThroughASymbolicLink)
{
    TempFolder dir;
    const QString target = dir.write(oldFile, "real.ini");
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QFile::setPermissions(target, mode);
    const QString link = dir.path();
    ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(succeeded(writeScheduleFile(storeOf("new", 3), link)));
    // A rename onto the link's own path would have put a regular file in its place. The save has
    // to replace the target instead.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The mask leaves out Qt's User bits, which describe whoever runs the test. `mode` is 0x6040:
    // read and write for the owner, read for the group.
    EXPECT_EQ(QFileInfo(target).permissions() & 0x7077, mode & 0x7077);  // owner, group, others
    ScheduleStore back;
    EXPECT_TRUE(succeeded(readScheduleFile(back, target)));
    EXPECT_EQ(back.count(), 3);
    EXPECT_TRUE(TempFolder::read(target).startsWith("; mine\r\n"));
}

// Killed at any moment, a save leaves either the whole old schedule or the
// whole new one: never old names with new descriptions.
TEST(SaveAtomically, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    TempFolder dir;
    const QString path = dir.path();
    // Gives the first round a complete file, even if its child is killed before finishing a single
    // save.
    ASSERT_TRUE(succeeded(writeScheduleFile(storeOf("first", 2000), path)));
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                EXPECT_TRUE(succeeded(writeScheduleFile(
                    storeOf(i % 2 ? QStringLiteral("first") : QStringLiteral("second"), 2000, 40 + i % 2),
                    path)));
        }
        // The delay grows from 20 ms to 97 ms over the 12 rounds, so the kill falls at different
        // points of a save.
        usleep(useconds_t(20000 + round * 7000));
        kill(child, SIGKILL);
        // Waits until the child is gone, so nothing writes to the file while it is checked.
        waitpid(child, nullptr, 0);

        ScheduleStore back;
        EXPECT_TRUE(succeeded(readScheduleFile(back, path)));
        ASSERT_EQ(back.count(), 2000) << round;
        const QString prefix =
            back.at(1).name.startsWith(u"first") ? QStringLiteral("first") : QStringLiteral("second");
        const int todoLength = back.at(1).todo.text().size();
        // The first record sets the prefix and length that the others must match. Which of the two
        // stores it is does not matter, only that the file holds one of them throughout.
        for (int i = 1; i <= back.count(); ++i) {
            ASSERT_TRUE(back.at(i).name.startsWith(prefix)) << round << " " << i;
            ASSERT_EQ(back.at(i).todo.text().size(), todoLength) << round << " " << i;
        }
    }
    // The killed children may have left temporary files; one completed save has to clear them all.
    ASSERT_TRUE(succeeded(writeScheduleFile(storeOf("last", 3), path)));
    EXPECT_EQ(filesIn(dir.folder()), QStringList{"schedule.ini"}) << "the killed saves' files are left";
}

}  // namespace
