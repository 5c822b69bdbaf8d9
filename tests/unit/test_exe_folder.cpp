#include "platform/exe_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdio>

namespace {

// This test program's file name, as CMake names it after the source file.
const QString selfName = QStringLiteral("test_exe_folder");
const QByteArray marker = "executableFolder=";

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
           && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

class WorkingFolder {
public:
    explicit WorkingFolder(const QString &path) : previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~WorkingFolder() { QDir::setCurrent(previous); }

private:
    QString previous;
};

// Runs this program through `program` with the helper test below and returns what it printed.
QString folderSeenBy(const QString &program, const QString &workingFolder)
{
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.start(program, {QStringLiteral("--gtest_filter=ExeFolderHelper.DISABLED_PrintFolder"),
                            QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!process.waitForFinished(30000))
        return QStringLiteral("<did not finish>");
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith(marker))
            return QString::fromLocal8Bit(line.mid(marker.size()));
    }
    return QStringLiteral("<no output>");
}

}  // namespace

// Run only by the symbolic-link test, in a child process.
TEST(ExeFolderHelper, DISABLED_PrintFolder)
{
    std::printf("%s%s\n", marker.constData(), executableFolder().toLocal8Bit().constData());
}

TEST(ExecutableFolder, HoldsThisProgram)
{
    const QString folder = executableFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QDir::isAbsolutePath(folder));
    EXPECT_FALSE(folder.endsWith(u'/'));
    EXPECT_EQ(QFileInfo(folder).canonicalFilePath(), folder);
    EXPECT_TRUE(sameFile(folder + u'/' + selfName, QStringLiteral("/proc/self/exe")));
}

TEST(ExecutableFolder, IndependentOfWorkingFolder)
{
    const QString expected = executableFolder();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const WorkingFolder cd(elsewhere.path());
    EXPECT_EQ(executableFolder(), expected);
    EXPECT_EQ(scheduleFilePath(), expected + QStringLiteral("/schedule.ini"));
}

// Started through a link to the program, or from a linked folder, and from
// another working folder: the folder is still the real one.
TEST(ExecutableFolder, ResolvesSymbolicLinks)
{
    const QString realFolder = executableFolder();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString linkedProgram = temp.filePath(QStringLiteral("linked-program"));
    const QString linkedFolder = temp.filePath(QStringLiteral("linked-folder"));
    ASSERT_TRUE(QFile::link(realFolder + u'/' + selfName, linkedProgram));
    ASSERT_TRUE(QFile::link(realFolder, linkedFolder));

    EXPECT_EQ(folderSeenBy(linkedProgram, QDir::tempPath()), realFolder);
    EXPECT_EQ(folderSeenBy(linkedFolder + u'/' + selfName, temp.path()), realFolder);
}
