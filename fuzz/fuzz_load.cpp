// Loads arbitrary bytes as a schedule file, saves the result and loads it
// again: every load must survive, every loaded store must save (unless the
// load said the file cannot be read; then the save must refuse), and the
// second load must give back exactly the records of the first. A date text
// the first load could not read must be in the file as it was, in its
// record's place, and still be one the load cannot read.
#include "storage/profile.h"
#include "storage/schedule_file.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QTemporaryDir &scratch()
{
    static const QTemporaryDir dir;
    return dir;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = scratch().filePath(QStringLiteral("schedule.ini"));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
        // Dated back, so that the read does not wait for the file to settle.
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    ScheduleStore first;
    if (!readScheduleFile(first, path).ok()) {
        // A file that cannot be read (damaged UTF-16) reads as empty and is never written over.
        const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
        check(first.count() == 0);
        check(!writeScheduleFile(first, path).ok());
        QFile file(path);
        check(file.open(QIODevice::ReadOnly) && file.readAll() == input);
        return 0;
    }
    check(writeScheduleFile(first, path).ok());

    ScheduleStore second;
    check(readScheduleFile(second, path).ok());
    check(second.count() == first.count());
    for (int i = 1; i <= first.count(); ++i) {
        check(second.at(i).name == first.at(i).name);
        check(second.at(i).todo == first.at(i).todo);
        check(second.at(i).due == first.at(i).due);
        if (const ScheduleStore::UnreadDate *unread = first.unreadDate(i)) {
            const QString key = QStringLiteral("Date") + QString::number(i);
            check(getProfileString(key, 50, QStringLiteral("Schedule"), path) == unread->text);
            check(second.unreadDate(i) && second.unreadDate(i)->text == unread->text);
        }
        check(second.get(first.at(i).name) == &second.at(i));
    }
    return 0;
}
