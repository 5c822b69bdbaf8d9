#pragma once

#include "case_name.h"
#include "platform/date_text.h"
#include "platform/local_date_time.h"
#include "platform/result.h"
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

// A fresh folder per test, with small helpers to write and read its files.
class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(dir.isValid()); }
    QString path(const QString &name = QStringLiteral("schedule.ini")) const { return dir.filePath(name); }
    QString folder() const { return dir.path(); }

    // Writes a file dated a minute back, as one written long before it is
    // read: a file written a moment ago is read twice to see that no other
    // program is still writing it.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("schedule.ini")) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        return path(name);
    }

    static QByteArray read(const QString &filePath)
    {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return file.readAll();
    }

    static QByteArray fixture(const QString &name)
    {
        return read(QStringLiteral(ORVANE_FIXTURES "/storage/") + name);
    }

private:
    QTemporaryDir dir;
};

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}

// Each test starts from the system clock and without what earlier tests left
// in the caches of the schedule file, the date forms and the clock.
class ResetSharedState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        LocalDateTime::setClock({});
        resetDateFormCache();
        forgetLastScheduleFile();
    }
};
inline const bool sharedStateResetEachTest = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetSharedState);
    return true;
}();

// A result as a check: a failure shows its reason.
inline ::testing::AssertionResult succeeded(const Result<> &result)
{
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed: " << result.reason().toStdString();
}

// The names the file at `path` holds, in order, as a fresh read gives them.
inline QStringList namesIn(const QString &path)
{
    forgetLastScheduleFile();
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path)));
    QStringList names;
    for (int i = 1; i <= store.count(); ++i)
        names.append(store.at(i).name);
    return names;
}

// `processes` copies of the program adding `addsEach` objectives each to the
// file at `path`, side by side: "p<copy>-<number>", due at `due`. Each copy
// must have every one of its saves succeed.
inline void addSideBySide(const QString &path, int processes, int addsEach, const LocalDateTime &due)
{
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failures = 0;
            for (int i = 0; i < addsEach; ++i) {
                const QString name = QStringLiteral("p%1-%2").arg(p).arg(i);
                failures += !changeScheduleFile(ScheduleChange::append(Objective{name, "d", due}), path).ok();
            }
            _exit(failures);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed saves: " << WEXITSTATUS(status);
    }
}
