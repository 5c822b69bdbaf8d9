#pragma once

#include "case_name.h"
#include "platform/date_text.h"
#include "platform/local_date_time.h"
#include "platform/result.h"
#include "storage/schedule_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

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
