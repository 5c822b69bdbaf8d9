#pragma once

#include "platform/file_io.h"
#include "platform/result.h"
#include "storage/schedule_image.h"
#include "storage/schedule_store.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

// The schedule file in the plain shape (see ScheduleImage), read and written
// straight from and into its bytes: a load decodes only the names and the
// dates, and a save copies the bytes of every value that did not change.

enum : quint8 {
    ValueWorkedOut = 1,
    ValueReadsAsSaved = 2,    // they read as the value a save writes
    ValueWrittenAsSaved = 4,  // they are the very bytes a save writes
    ValueUtf8 = 8,            // they are UTF-8 text (descriptions only)
};

// A plain file as last read or written: its image, the records a load makes
// of it (in number order), and what a save needs to know of each value.
struct PlainSchedule {
    ScheduleImage image;
    ScheduleStore records;
    bool keyed = false;  // the records are filed under their names, as a load leaves them
    QLocale locale;      // the regional settings the records were read under
    // How each value's bytes stand to what a save writes for the record read
    // from them, by number: 0 not worked out yet, else ValueWorkedOut with
    // the flags below that hold. The dates' are for the settings `datesLocale`.
    std::vector<quint8> nameAsRead, todoAsRead, dateAsRead;
    QLocale datesLocale;
    QString datesForm;  // dateFormRecord(datesLocale) when they were worked out
};

// The records of `image`, read as the general way reads any file: one for
// each number, its name made unique, its description, and its date read in
// the form the file records (else the form of `locale`), a text that cannot
// be read kept and shown as the start of `today`.
PlainSchedule loadPlainSchedule(ScheduleImage image, const QLocale &locale, QDate today);

// Files the records of `plain` under their names, as a load leaves them;
// false when two share a name (a save's guess was wrong: load again).
bool fileUnderNames(PlainSchedule &plain);

// A save of `store` over the plain file `plain` describes (whose bytes the
// file at `path` holds now).
struct PlainSave {
    bool handled = false;  // false: the general way is to make this save
    Result<> result;       // of the save, when handled
    bool wrote = false;    // the file was replaced by `bytes`
    QByteArray bytes;
    // The state of the bytes written, when the save could work it out without
    // reading them again.
    std::optional<PlainSchedule> next;
};
// `spare` is a buffer the new bytes may be built in, if nothing else holds it.
PlainSave savePlainSchedule(const ScheduleStore &store, PlainSchedule &plain, const QString &path,
                            FileEncoding encoding, const QLocale &locale, QDate today, QByteArray spare = {});

// One change to the records of the last load (`plain.records`), made by a
// save without a copy of them: the record appended, the record at
// `position` removed, or the record at `position` replaced by `record`.
struct PlainChange {
    enum Kind { Append, Remove, Assign };
    Kind kind = Append;
    int position = 0;
    Objective record;
};
// The same as savePlainSchedule of the records with the change made.
PlainSave savePlainChange(const PlainChange &change, PlainSchedule &plain, const QString &path,
                          FileEncoding encoding, const QLocale &locale, QDate today, QByteArray spare = {});

// Whether files in the plain shape are read and written the plain way (the
// default; see storage/schedule_testing.h to turn it off).
bool plainScheduleFilesUsed();
