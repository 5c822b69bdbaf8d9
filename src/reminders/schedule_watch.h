#pragma once

#include "storage/schedule_store.h"

#include <QDateTime>
#include <QString>

// What the service knows of the schedule file's identity: a change of any of
// these means the file must be read again.
struct FileStamp {
    bool exists = false;
    bool regular = false;
    qint64 size = -1;
    QDateTime modified;
    quint64 inode = 0;

    friend bool operator==(const FileStamp &a, const FileStamp &b)
    {
        return a.exists == b.exists && a.regular == b.regular && a.size == b.size && a.modified == b.modified
               && a.inode == b.inode;
    }
    friend bool operator!=(const FileStamp &a, const FileStamp &b) { return !(a == b); }
};

FileStamp stampOf(const QString &path);

struct ScheduleRead {
    ScheduleStore store;
    FileStamp stamp;
    // True when the store is the whole file as it stands: the file exists, is a
    // regular file (after following links), could be read, and did not change
    // while it was read. Only then may what it no longer holds be forgotten.
    bool complete = false;
};

// Reads the schedule with the program's own loader, never writing it. Nothing
// but a regular file is opened (a FIFO would block, a device never end). A
// file that changes while it is read is read again, a few times at most.
ScheduleRead readSchedule(const QString &path);
