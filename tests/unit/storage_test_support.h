#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh folder per test, with small helpers to write and read its files.
class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(dir.isValid()); }
    QString path(const QString &name = QStringLiteral("schedule.ini")) const { return dir.filePath(name); }
    QString folder() const { return dir.path(); }

    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("schedule.ini")) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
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

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << '"' << b.toStdString() << '"'; }

// A result as a check: a failure shows its reason.
inline ::testing::AssertionResult succeeded(const Result<> &result)
{
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed: " << result.reason().toStdString();
}
