#include "reminders/schedule_watch.h"

#include "storage/schedule_file.h"

#include <QFileInfo>

#include <sys/stat.h>

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    const QFileInfo info(path);  // follows symbolic links
    stamp.exists = info.exists();
    if (!stamp.exists)
        return stamp;
    stamp.regular = info.isFile();
    stamp.size = info.size();
    stamp.modified = info.lastModified();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        stamp.inode = quint64(st.st_ino);
    return stamp;
}

ScheduleRead readSchedule(const QString &path)
{
    ScheduleRead read;
    for (int attempt = 0; attempt < 3; ++attempt) {
        read.stamp = stampOf(path);
        read.store.clear();
        if (!read.stamp.exists || !read.stamp.regular || !QFileInfo(path).isReadable())
            return read;
        // The loader keeps what it last read, to answer the next load of the
        // same bytes quickly; the service reads rarely, so that is forgotten
        // at once (the records read stay with the store). A file that cannot
        // be read gives an empty store, as before a first read.
        static_cast<void>(readScheduleFile(read.store, path));
        forgetLastScheduleFile();
        if (stampOf(path) == read.stamp) {
            read.complete = true;
            return read;
        }
    }
    return read;  // still changing: what was read stands until the next change is seen
}
