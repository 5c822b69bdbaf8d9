// A save replaces the file in one step or not at all, and says why it failed.
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>
#include <ostream>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

const LocalDateTime someDay(QDate(2026, 3, 4), QTime(5, 6, 7));

// The comment line on top belongs to no record, so a save has to carry it over; a later test looks
// for it.
const QByteArray oldFile = "; mine\r\n[Schedule]\r\nName1=old\r\nObjective1=o\r\nDate1=1/1/2026\r\n";

struct FolderMode {
    const char *label;
    QFile::Permissions folder;
    QFile::Permissions file;
    bool fileExists;
    bool saved;          // the save succeeds (in place)
    const char *reason;  // else, what its reason says
};

const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
const QFile::Permissions ro = QFile::ReadOwner | QFile::ReadUser;
// A folder needs the execute right for files inside it to be reached. Without the write right, no
// entry can be created or renamed in it.
const QFile::Permissions rox = ro | QFile::ExeOwner | QFile::ExeUser;

// A writable file in a folder that is not writable is written in place; the
// save reports what the user can act on: the file or the folder.
const FolderMode folderModes[] = {
    {"read-only file", rw | QFile::ExeOwner | QFile::ExeUser, ro, true, false, "is read-only"},
    {"read-only folder, new file", rox, rw, false, false, "cannot be written"},
    {"read-only folder, existing file", rox, rw, true, true, ""},
    {"read-only folder, read-only file", rox, ro, true, false, "is read-only"},
};

void PrintTo(const FolderMode &m, std::ostream *os)
{
    *os << m.label;
}

ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

class ReadOnly : public testing::TestWithParam<FolderMode> {};

TEST_P(ReadOnly, AFileOrFolderThatCannotBeWrittenIsReportedOrTheFileWrittenInPlace)
{
    const FolderMode &m = GetParam();
    for (const bool underLock : {false, true}) {
        TempFolder dir;
        const QString path = m.fileExists ? dir.write(oldFile) : dir.path();
        const ino_t inode = inodeOf(path);
        if (m.fileExists)
            QFile::setPermissions(path, m.file);
        QFile::setPermissions(dir.folder(), m.folder);
        const Result<> saved =
            underLock ? changeScheduleFile(ScheduleChange::append(Objective{"new", "d", someDay}), path)
                      : writeScheduleFile(storeOf("new", 2), path);
        QFile::setPermissions(dir.folder(), rw | QFile::ExeOwner | QFile::ExeUser);
        QFile::setPermissions(path, rw);
        EXPECT_EQ(saved.ok(), m.saved) << m.label << ": " << saved.reason().toStdString();
        EXPECT_TRUE(saved.reason().contains(QString::fromUtf8(m.reason))) << saved.reason().toStdString();
        EXPECT_FALSE(saved.reason().contains(u"lock")) << saved.reason().toStdString();
        const QByteArray now = TempFolder::read(path);
        if (m.saved) {
            EXPECT_TRUE(now.startsWith("; mine\r\n[Schedule]\r\n")) << now.toStdString();
            EXPECT_TRUE(now.contains(underLock ? "Name2=new\r\n" : "Name2=new2\r\n")) << now.toStdString();
            EXPECT_EQ(inodeOf(path), inode) << "not written in place";
        } else {
            EXPECT_EQ(now, m.fileExists ? oldFile : QByteArray("<missing>")) << m.label;
        }
        // Only a folder that takes new files gets a lock file.
        const QStringList files = QDir(dir.folder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.filter(QRegularExpression("^schedule\\.ini$")).size(), m.fileExists ? 1 : 0);
        const bool lockFileMade = underLock && (m.folder & QFile::WriteOwner);
        EXPECT_EQ(files.size(), (m.fileExists ? 1 : 0) + (lockFileMade ? 1 : 0))
            << files.join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnly, testing::ValuesIn(folderModes),
                         [](const testing::TestParamInfo<FolderMode> &caseInfo) {
                             return caseName(caseInfo.param.label);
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
                         [](const testing::TestParamInfo<FullDisk> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

// A small file system of its own, filled up; needs root (tmpfs).
class FullTmpfs {
public:
    explicit FullTmpfs(const QString &mountPoint, const char *size) : folder(mountPoint)
    {
        const QByteArray options = QByteArray("size=") + size;
        mounted =
            ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~FullTmpfs()
    {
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
                         [](const testing::TestParamInfo<TmpfsCase> &caseInfo) {
                             return caseName(caseInfo.param.label);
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

// A folder made read-only for the length of a test.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &path) : folder(path) { QFile::setPermissions(path, rox); }
    ~ReadOnlyFolder() { QFile::setPermissions(folder, rw | QFile::ExeOwner | QFile::ExeUser); }

private:
    QString folder;
};

// In place, a disk without room for the new bytes fails before a byte of the
// old file is overwritten.
TEST(SaveInPlace, AFullDiskFailsBeforeTheOldBytesAreOverwritten)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    TempFolder dir;
    FullTmpfs disk(dir.folder(), "256k");
    if (!disk.ok())
        GTEST_SKIP() << "no tmpfs could be mounted here";
    const QString path = dir.write(oldFile);
    disk.fill(0);
    const ReadOnlyFolder readOnly(dir.folder());
    const Result<> saved = writeScheduleFile(storeOf("big", 160), path);
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(TempFolder::read(path), oldFile);
    EXPECT_EQ(QFileInfo(path).size(), oldFile.size());
}

// In place, a write that fails after some of the new bytes are in the file
// (a size limit stops it part-way, inside the old file's length) puts the
// old bytes back: the file is the old one, not a mix.
TEST(SaveInPlace, AWriteThatFailsPartWayPutsTheOldBytesBack)
{
    TempFolder dir;
    const QString path = dir.path();
    ASSERT_TRUE(succeeded(writeScheduleFile(storeOf("old", 100), path)));
    const QByteArray old = TempFolder::read(path);
    const ScheduleStore shorter = storeOf("new", 60);
    ASSERT_LT(savedSize(shorter), old.size());
    ASSERT_GT(savedSize(shorter), 4096);
    const ReadOnlyFolder readOnly(dir.folder());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        _exit(writeScheduleFile(shorter, path) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was not reported";
    EXPECT_EQ(TempFolder::read(path), old);
}

// Copies of the program in a read-only folder lock the file itself, and lose
// none of each other's Adds.
TEST(SaveInPlace, AddsFromSeveralProcessesInAReadOnlyFolderAreAllKept)
{
    TempFolder dir;
    const QString path = dir.write(oldFile);
    const ReadOnlyFolder readOnly(dir.folder());
    constexpr int processes = 3;
    constexpr int addsEach = 15;
    addSideBySide(path, processes, addsEach, someDay);
    ScheduleStore back;
    ASSERT_TRUE(succeeded(readScheduleFile(back, path)));
    EXPECT_EQ(back.count(), 1 + processes * addsEach);
    EXPECT_EQ(filesIn(dir.folder()), QStringList{"schedule.ini"});
}

// A file with a second name (a hard link): a save by rename gives the file's
// name a new file and leaves the other name on the old one; a save in place
// changes the one file that both names share.
TEST(SaveInPlace, AFileWithTwoNamesIsChangedUnderBothOnlyInPlace)
{
    for (const bool inPlace : {false, true}) {
        TempFolder dir;
        const QString path = dir.write(oldFile);
        const QString other = dir.path("other-name.ini");
        ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        {
            std::optional<ReadOnlyFolder> readOnly;
            if (inPlace)
                readOnly.emplace(dir.folder());
            ASSERT_TRUE(succeeded(writeScheduleFile(storeOf("new", 2), path)));
        }
        EXPECT_EQ(TempFolder::read(other) == TempFolder::read(path), inPlace) << inPlace;
        EXPECT_EQ(TempFolder::read(other) == oldFile, !inPlace) << inPlace;
    }
}

// The user nobody, whom the link tests give links and files to.
std::optional<std::pair<uid_t, gid_t>> nobody()
{
    const passwd *user = ::getpwnam("nobody");
    if (!user || geteuid() != 0)
        return std::nullopt;
    return std::pair{user->pw_uid, user->pw_gid};
}

struct LinkCase {
    const char *label;
    bool linkIsNobodys;
    const char *target;    // the link's target, in the test's folder
    bool targetIsNobodys;  // the target exists and nobody owns it; else it is root's, if it exists
    bool followed;
};

void PrintTo(const LinkCase &c, std::ostream *os)
{
    *os << c.label;
}

// Run as root, a link that another user planted is followed only to a file of
// that same user.
const LinkCase linkCases[] = {
    {"another user's link to root's file", true, "secret/root.ini", false, false},
    {"another user's link to nothing, in root's folder", true, "secret/new.ini", false, false},
    {"another user's link to a file of theirs", true, "theirs.ini", true, true},
    {"root's own link to another user's file", false, "theirs.ini", true, true},
    {"root's own link to its own file", false, "secret/root.ini", false, true},
};

class PlantedLink : public testing::TestWithParam<LinkCase> {};

TEST_P(PlantedLink, IsFollowedOnlyWhereItsOwnerOwnsTheTarget)
{
    const LinkCase &c = GetParam();
    const auto user = nobody();
    if (!user)
        GTEST_SKIP() << "needs root and the user nobody";
    TempFolder dir;
    ASSERT_TRUE(QDir(dir.folder()).mkdir("secret"));
    QFile::setPermissions(dir.path("secret"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString target = dir.path(QString::fromUtf8(c.target));
    const bool exists = !QString::fromUtf8(c.target).endsWith(u"new.ini");
    if (exists) {
        dir.write(oldFile, QString::fromUtf8(c.target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        if (c.targetIsNobodys) {
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), user->first, user->second), 0);
        }
    }
    const QString link = dir.path("schedule.ini");
    ASSERT_TRUE(QFile::link(target, link));
    if (c.linkIsNobodys) {
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), user->first, user->second), 0);
    }

    ScheduleStore store;
    const Result<> read = readScheduleFile(store, link);
    const Result<> changed = changeScheduleFile(ScheduleChange::append(Objective{"new", "d", someDay}), link);
    EXPECT_EQ(read.ok(), c.followed) << read.reason().toStdString();
    EXPECT_EQ(changed.ok(), c.followed) << changed.reason().toStdString();
    if (c.followed) {
        EXPECT_EQ(store.count(), exists ? 1 : 0);
        EXPECT_TRUE(TempFolder::read(target).contains("=new\r\n"));
        return;
    }
    EXPECT_TRUE(read.reason().contains(u"link")) << read.reason().toStdString();
    EXPECT_TRUE(changed.reason().contains(u"link")) << changed.reason().toStdString();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(TempFolder::read(target), exists ? oldFile : QByteArray("<missing>"));
    EXPECT_FALSE(QFile::exists(target + ".lock")) << "a lock file was made";
    EXPECT_EQ(filesIn(dir.path("secret")).size(), exists ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedLink, testing::ValuesIn(linkCases),
                         [](const testing::TestParamInfo<LinkCase> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

// A file larger than a schedule may be is refused before any memory is taken
// for it (a sparse file: no room on the disk either), and nothing is written.
TEST(LargeFile, AFileLargerThanAScheduleMayBeIsRefusedAndNotWritten)
{
    TempFolder dir;
    const QString path = dir.write(oldFile);
    constexpr qint64 size = qint64(300) * 1024 * 1024;
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
    ScheduleStore store;
    const Result<> read = readScheduleFile(store, path);
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.reason().contains(u"larger than")) << read.reason().toStdString();
    EXPECT_EQ(store.count(), 0);
    EXPECT_FALSE(changeScheduleFile(ScheduleChange::append(Objective{"new", "d", someDay}), path).ok());
    EXPECT_FALSE(writeScheduleFile(storeOf("new", 1), path).ok());
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(filesIn(dir.folder()), QStringList({"schedule.ini", "schedule.ini.lock"}));
}

// The address space of this process now, in bytes.
rlim_t addressSpaceInUse()
{
    QFile status("/proc/self/statm");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    return rlim_t(status.readAll().split(' ').value(0).toLongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

struct MemoryCase {
    const char *label;
    qint64 fileBytes;
    bool sparse;      // zeros on a sparse file, else short schedule lines
    rlim_t headroom;  // address space left for the read
    const char *reason;
};

void PrintTo(const MemoryCase &c, std::ostream *os)
{
    *os << c.label;
}

// Memory runs out while the file is read, or later while it is parsed: the
// read fails with a reason and an empty store, and nothing is written.
const MemoryCase memoryCases[] = {
    {"no room to read it", 200 << 20, true, 64 << 20, "does not fit in memory"},
    {"no room to parse it", 48 << 20, false, 80 << 20, "too large to be held in memory"},
};

class OutOfMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemory, AFileThatDoesNotFitIsReportedNotWritten)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves the address space a limit would take, and ends the "
                    "process where an allocation would fail";
#endif
    const MemoryCase &c = GetParam();
    TempFolder dir;
    QByteArray lines;
    if (!c.sparse) {
        const QByteArray line = "Name1=x\r\n";
        lines = "[Schedule]\r\n" + line.repeated(c.fileBytes / line.size());
    }
    const QString path = dir.write(lines);
    if (c.sparse) {
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), c.fileBytes), 0);
    }
    lines.clear();
    lines.squeeze();
    const qint64 sizeBefore = QFileInfo(path).size();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = addressSpaceInUse() + c.headroom;
        const rlimit space{limit, limit};
        setrlimit(RLIMIT_AS, &space);
        ScheduleStore store;
        const Result<> read = readScheduleFile(store, path);
        const Result<> changed =
            changeScheduleFile(ScheduleChange::append(Objective{"new", "d", someDay}), path);
        const bool reported =
            !read && read.reason().contains(QString::fromUtf8(c.reason)) && !changed && store.count() == 0;
        _exit(reported ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.label << ": not reported (status " << status << ")";
    EXPECT_EQ(QFileInfo(path).size(), sizeBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutOfMemory, testing::ValuesIn(memoryCases),
                         [](const testing::TestParamInfo<MemoryCase> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

}  // namespace
