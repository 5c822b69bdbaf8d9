#pragma once

#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "platform/result.h"
#include "storage/schedule_lists.h"
#include "storage/schedule_store.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <array>
#include <vector>

// The schedule file as last read or written on a thread: its bytes, their
// profile document and the lists in it, and the records a load makes of
// them with the keys each was read from. Every load and save still reads
// the file; when its bytes are these, the work of reading them again is
// skipped, since the same bytes give the same records under the same
// regional settings on the same day.

// How the bytes of a key stand to what a save writes for the record read
// from them, worked out when first needed.
enum class KeyState : quint8 {
    Unknown,
    Rewritten,     // a save writes other bytes, which read otherwise
    ReadsAsSaved,  // they read as what a save writes: a save leaves them
    WrittenAsSaved,  // they are the very bytes a save writes: they may move with their record
};

// The keys a record was read from (nullptr: none, or an empty value) and
// their states, by field.
struct RecordKeys {
    std::array<const ScheduleLists::Key *, listFieldCount> keys{};
    std::array<KeyState, listFieldCount> states{};
};

struct FileState {
    bool known = false;
    QString path;  // the path it was read from or written to
    QByteArray bytes;
    FileEncoding encoding = FileEncoding::EightBit;
    IniDocument document;
    ScheduleLists lists;

    bool hasRecords = false;
    QLocale locale;
    QDate day;
    ScheduleStore records;          // filed under their names
    std::vector<RecordKeys> read;   // by position less one
    std::array<std::vector<int>, listFieldCount> keyReaders;  // by key index: the record read from it
    QLocale datesLocale;            // the settings the dates' states were worked out for
    QString datesForm;

    FileState() = default;
    FileState(FileState &&) = default;
    FileState &operator=(FileState &&) = default;
    FileState(const FileState &) = delete;
    FileState &operator=(const FileState &) = delete;

    bool holds(const QByteArray &fileBytes) const
    {
        return known && fileBytes.size() == bytes.size()
               && (fileBytes.constData() == bytes.constData() || fileBytes == bytes);
    }
    // Takes `file` as the state's bytes, with nothing loaded from them yet.
    void reset(const FileContents &file);
    // Makes the records those a load under `locale` on `today` makes.
    void loadRecords(const QLocale &forLocale, QDate today);
    bool recordsServe(const QLocale &forLocale, QDate forDay) const
    {
        return hasRecords && locale == forLocale && day == forDay;
    }

    // The position of the record of the last load read from `key` (one of
    // the list of `field`), or 0 when none was.
    int readFrom(ListField field, const ScheduleLists::Key &key) const
    {
        const std::vector<int> &readers = keyReaders[size_t(field)];
        const size_t index = size_t(&key - lists.keys(field).data());
        return index < readers.size() ? readers[index] : 0;
    }
    // Notes, for readFrom, which keys the records were read from.
    void noteReaders();

    // Makes the states of the dates those for a save under `saveLocale`.
    void prepareDates(const QLocale &saveLocale);
    // The state of the key the record at `position` read `field` from, which
    // must be one, for a save under the settings prepareDates was given.
    KeyState stateOf(int position, ListField field);

private:
    KeyState workOut(int position, ListField field) const;
};

// The date text a save writes for a record: a text the load could not read,
// while the record still shows the moment it was given in its place; else
// its due moment in the form of `locale`.
QString dateTextOf(const Objective &record, const ScheduleStore::UnreadDate *unread, const QLocale &locale);

// The text of 8-bit bytes as fromCodePage reads it, and whether they were UTF-8.
QString decodeText(QByteArrayView bytes, bool &utf8);
