#include "storage/schedule_file.h"

#include "platform/code_page.h"
#include "platform/date_text.h"
#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "storage/profile.h"
#include "storage/schedule_change.h"
#include "storage/schedule_image.h"
#include "storage/schedule_plain.h"
#include "storage/schedule_loading.h"

#include <algorithm>
#include <new>

#include <QDir>
#include <QHash>

#include <future>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace {

const QString scheduleSection = QStringLiteral("Schedule");
const QString namePrefix = QStringLiteral("Name");
const QString todoPrefix = QStringLiteral("Objective");
const QString datePrefix = QStringLiteral("Date");
// Our own section, beside the schedule: the form the file's dates are written in.
const QString orvaneSection = QStringLiteral("Orvane");
const QString dateFormKey = QStringLiteral("DateForm");

// How a document's descriptions are read: by the older rule until the file
// records the form of its dates, which every save since the doubling adds.
LineBreakRule lineBreakRuleOf(const ProfileTarget &target)
{
    return getProfileString(dateFormKey, 50, orvaneSection, target).isEmpty() ? LineBreakRule::Older
                                                                              : LineBreakRule::Doubled;
}

// The descriptions of a document by number, line breaks decoded.
NumberedValues readTodos(const ProfileTarget &target)
{
    const LineBreakRule rule = lineBreakRuleOf(target);
    NumberedValues todos = readProfileListWithGaps(todoPrefix, scheduleSection, target);
    for (auto &todo : todos)
        todo.second = decodeLineBreaks(todo.second, rule);
    return todos;
}

// A document's date texts by number, and the due moment each gives (nullopt
// where a text cannot be read).
struct Dues {
    NumberedValues texts;
    std::vector<std::optional<LocalDateTime>> moments;
};

Dues readDues(const ProfileTarget &target, const QLocale &locale)
{
    const DateReader read(getProfileString(dateFormKey, 50, orvaneSection, target), locale);
    Dues dues{readProfileListWithGaps(datePrefix, scheduleSection, target), {}};
    dues.moments.reserve(size_t(dues.texts.size()));
    for (const auto &text : dues.texts)
        dues.moments.push_back(read(text.second));
    return dues;
}

// The index in `values` (sorted by number) of `number`, moving `cursor`
// forward past smaller numbers; -1 when there is none.
qsizetype indexOf(const NumberedValues &values, qsizetype &cursor, int number)
{
    while (cursor < values.size() && values.at(cursor).first < number)
        ++cursor;
    return cursor < values.size() && values.at(cursor).first == number ? cursor : -1;
}

// The store that a document's three lists give: one record for each number
// that holds a name, in the order of the numbers, also behind a gap in any of
// the lists; each gets the description and the date of its own number. The
// names are made unique and each record is filed under its name. A name with
// no description reads with the placeholder; one with no date, or a date text
// that cannot be read, is due from the start of the day, so that it is listed
// and its date can be set; a text that cannot be read is kept for the next
// save. The three lists are read side by side on large files.
ScheduleStore readRecords(const IniDocument &document, qsizetype fileSize, const QLocale &locale, QDate today)
{
    const ProfileTarget target(document);
    const bool parallel = fileSize >= 512 * 1024;
    auto todosRead = runBeside(parallel, [&] { return readTodos(target); });
    auto duesRead = runBeside(parallel, [&] { return readDues(target, locale); });
    const NumberedValues names = readProfileListWithGaps(namePrefix, scheduleSection, target);
    const NumberedValues todos = todosRead.get();
    const Dues dues = duesRead.get();

    ScheduleStore store;
    store.reserve(int(names.size()));
    UniqueNames unique(store);
    qsizetype todoCursor = 0, dueCursor = 0;
    const LocalDateTime startOfToday(today);
    for (const auto &[number, fileName] : names) {
        const QString name = unique.take(fileName);
        const qsizetype todo = indexOf(todos, todoCursor, number);
        const qsizetype due = indexOf(dues.texts, dueCursor, number);
        const std::optional<LocalDateTime> moment = due >= 0 ? dues.moments[size_t(due)] : std::nullopt;
        store.append(Objective{name, todo >= 0 ? todos.at(todo).second : placeholderDescription,
                               moment.value_or(startOfToday)},
                     name);
        if (due >= 0 && !moment)
            store.keepUnreadDate(store.count(), {dues.texts.at(due).second, startOfToday});
    }
    return store;
}

// The schedule file as last loaded or saved: its bytes, and either the image
// of a plain file (with the records a load made of it) or the document and
// the records of any other. Every load and save still reads the file; when
// its bytes are these, the work of reading them again is skipped, since the
// same bytes give the same document and, under the same regional settings
// on the same day, the same records.
struct FileSnapshot {
    bool known = false;
    QByteArray bytes;
    FileEncoding encoding = FileEncoding::EightBit;
    QString path;      // the path it was read from or written to
    QByteArray spare;  // the bytes of the file before the last save, for the next to build in
    std::optional<PlainSchedule> plain;
    IniDocument document;  // of a file that is not plain
    bool hasRecords = false;
    QLocale locale;
    QDate day;
    ScheduleStore records;  // of a file that is not plain
    // The document was made by the last save: each key of the three lists
    // holds the bytes that save wrote for its record (see WrittenValues).
    bool holdsWritten = false;

    bool holds(const QByteArray &fileBytes) const
    {
        return known && fileBytes.size() == bytes.size()
               && (fileBytes.constData() == bytes.constData() || fileBytes == bytes);
    }
    void reset(const FileContents &file)
    {
        *this = FileSnapshot{};
        known = true;
        bytes = file.bytes;
        encoding = file.encoding;
        std::optional<ScheduleImage> image;
        if (plainScheduleFilesUsed())
            image = ScheduleImage::read(bytes);
        if (image)
            plain = PlainSchedule{std::move(*image), {}, false, {}, {}, {}, {}, {}, {}};
        else
            document = IniDocument(bytes);
    }
    // Whether the records are those a load under `locale` on `day` makes.
    bool recordsServe(const QLocale &forLocale, QDate forDay) const
    {
        return hasRecords && locale == forLocale && day == forDay;
    }
    // Makes the records those of a load under `locale` on `today`, filed
    // under their names unless `keyed` is false.
    void loadRecords(const QLocale &forLocale, QDate today, bool keyed = true)
    {
        if (recordsServe(forLocale, today) && (!plain || !keyed || fileUnderNames(*plain)))
            return;
        if (plain)
            plain = loadPlainSchedule(std::move(plain->image), forLocale, today);
        else
            records = readRecords(document, bytes.size(), forLocale, today);
        hasRecords = true;
        locale = forLocale;
        day = today;
    }
    const ScheduleStore &loaded() const { return plain ? plain->records : records; }
};

FileSnapshot &lastFile()
{
    thread_local FileSnapshot snapshot;
    return snapshot;
}

// What the last save wrote for each record, in the bytes the file holds.
// They depend only on the record, the date text the load could not read and
// the regional settings, so a record the next save finds unchanged, at its
// place or one place up or down (an objective added or removed before it),
// gets its bytes without being written out again.
class WrittenValues {
public:
    struct Written {
        Objective record;
        QString unreadText;  // the kept date text written back, if any
        LocalDateTime unreadShownAs;
        QByteArray name, todo, due;
        // What a load reads from these bytes: the name and the description,
        // the date text and the moment it gives under the same settings.
        bool read = false;
        QString nameRead, todoRead, dueRead;
        std::optional<LocalDateTime> moment;
    };

    // Whether the values kept can serve a save under `locale`.
    bool serves(const QLocale &locale) const
    {
        return locale == writtenLocale && dateFormRecord(locale) == writtenForm;
    }

    // The values of the record at `position` of `store`, reused where they can
    // be (`reuse`: what serves() says of the save's settings). `samePlace`
    // tells whether they are those the last save wrote at this very position.
    Written valuesOf(const ScheduleStore &store, int position, const QLocale &locale, bool reuse,
                     bool &samePlace) const
    {
        samePlace = false;
        const Objective &record = store.at(position);
        const ScheduleStore::UnreadDate *unread = store.unreadDate(position);
        // A date text the load could not read goes back as it was, unless the
        // record was given a new date.
        const bool writesUnread = unread && record.due == unread->shownAs;
        Written values;
        values.record = record;
        if (writesUnread) {
            values.unreadText = unread->text;
            values.unreadShownAs = unread->shownAs;
        }
        if (reuse) {
            for (const int offset : {0, 1, -1}) {
                const int index = position - 1 + offset;
                if (index >= 0 && size_t(index) < previous.size()
                    && sameAs(previous[size_t(index)], values)) {
                    samePlace = offset == 0;
                    return previous[size_t(index)];
                }
            }
        }
        values.name = storedProfileValue(record.name);
        values.todo = storedProfileValue(encodeLineBreaks(record.todo));
        values.due = storedProfileValue(writesUnread ? unread->text : generalDateText(record.due, locale));
        return values;
    }

    // What was written now, for the next save.
    void keep(std::vector<Written> written, const QLocale &locale)
    {
        previous = std::move(written);
        writtenLocale = locale;
        writtenForm = dateFormRecord(locale);
    }

private:
    static bool sameAs(const Written &a, const Written &b)
    {
        return a.record.due == b.record.due && a.unreadShownAs == b.unreadShownAs
               && sameText(a.unreadText, b.unreadText) && sameText(a.record.name, b.record.name)
               && a.record.todo == b.record.todo;
    }

    std::vector<Written> previous;
    QLocale writtenLocale;
    QString writtenForm;  // the form of the dates written (see dateFormRecord)
};

// The store a load of `document`, just saved from `written`, makes: the same
// as readRecords gives, since after a save the three lists hold exactly the
// values written, numbered from 1 with no gap; but each value is read back
// only once, when its bytes are first written, and then kept with them.
ScheduleStore recordsOfWritten(std::vector<WrittenValues::Written> &written, const IniDocument &document,
                               const QLocale &locale, QDate today)
{
    const ProfileTarget target(document);
    const DateReader readDate(getProfileString(dateFormKey, 50, orvaneSection, target), locale);
    const QByteArray section = toCodePage(scheduleSection);
    const auto readBack = [&](const QString &prefix, size_t index) {
        const std::optional<QByteArrayView> value =
            document.value(section, toCodePage(prefix + QString::number(index + 1)));
        return value ? fromCodePage(*value) : QString();
    };
    ScheduleStore store;
    store.reserve(int(written.size()));
    UniqueNames unique(store);
    const LocalDateTime startOfToday(today);
    for (size_t i = 0; i < written.size(); ++i) {
        WrittenValues::Written &w = written[i];
        if (!w.read) {
            w.nameRead = readBack(namePrefix, i);
            const QString todo = readBack(todoPrefix, i);
            w.todoRead = todo.isEmpty() ? todo : decodeLineBreaks(todo);
            w.dueRead = readBack(datePrefix, i);
            w.moment = w.dueRead.isEmpty() ? std::nullopt : readDate(w.dueRead);
            w.read = true;
        }
        if (w.nameRead.isEmpty())
            continue;
        const QString name = unique.take(w.nameRead);
        store.append(Objective{name, w.todoRead.isEmpty() ? placeholderDescription : w.todoRead,
                               w.moment.value_or(startOfToday)},
                     name);
        if (!w.dueRead.isEmpty() && !w.moment)
            store.keepUnreadDate(store.count(), {w.dueRead, startOfToday});
    }
    return store;
}

WrittenValues &lastWritten()
{
    thread_local WrittenValues written;
    return written;
}

// The file as read by startReadingSchedule, for the first load of the thread
// that started it.
struct EarlyRead {
    std::thread::id owner;
    QString path;
    std::future<FileSnapshot> snapshot;
};

EarlyRead &earlyRead()
{
    static EarlyRead early;
    return early;
}

FileSnapshot readSnapshot(const QString &path)
{
    FileSnapshot snapshot;
    const FileContents file = readFileBytes(path);
    if (!file.error.isEmpty())
        return snapshot;
    snapshot.reset(file);
    snapshot.loadRecords(QLocale::system(), LocalDateTime::now().date);
    return snapshot;
}

// Takes over what was read early of `path`, if this thread started reading it
// and has loaded nothing since.
void takeEarlyRead(const QString &path)
{
    EarlyRead &early = earlyRead();
    if (!early.snapshot.valid() || early.owner != std::this_thread::get_id())
        return;
    FileSnapshot snapshot = early.snapshot.get();
    if (early.path == path && !lastFile().known)
        lastFile() = std::move(snapshot);
}

// The keys of the three lists that a save leaves as they are, by position
// less one: those that already read as the value the save gives them, in
// whatever bytes (blanks, quotes, a NUL and what follows it, another code
// page), so that every line a save does not change stays byte for byte.
struct KeptKeys {
    std::vector<bool> names, todos, dues;
    // Descriptions among those kept that read as they should only by the
    // older rule: a save that changes anything writes them anew, since it
    // records the form of the dates and the file is then read by the newer rule.
    std::vector<int> byOlderRule;
};

KeptKeys keptKeys(const IniDocument &document, const std::vector<WrittenValues::Written> &written,
                  const std::vector<bool> &samePlace, LineBreakRule rule, const QLocale &locale)
{
    const QByteArray section = toCodePage(scheduleSection);
    const size_t count = written.size();
    KeptKeys kept{std::vector<bool>(count), std::vector<bool>(count), std::vector<bool>(count), {}};
    const auto valueOf = [&](const QString &prefix, size_t index) {
        return document.value(section, toCodePage(prefix + QString::number(index + 1)));
    };
    for (size_t i = 0; i < count; ++i) {
        if (i < samePlace.size() && samePlace[i]) {
            kept.names[i] = kept.todos[i] = kept.dues[i] = true;
            continue;
        }
        const WrittenValues::Written &w = written[i];
        const std::optional<QByteArrayView> name = valueOf(namePrefix, i);
        kept.names[i] = name && fromCodePage(*name) == w.record.name;
        if (const std::optional<QByteArrayView> todo = valueOf(todoPrefix, i);
            todo && decodeLineBreaks(fromCodePage(*todo), rule) == w.record.todo.text()) {
            kept.todos[i] = true;
            if (rule == LineBreakRule::Older && !readsAlikeByBothRules(*todo))
                kept.byOlderRule.push_back(int(i));
        }
        if (const std::optional<QByteArrayView> due = valueOf(datePrefix, i); due) {
            // The bytes a save writes for a date need no quotes unless they start with one.
            kept.dues[i] =
                (*due == w.due && !w.due.startsWith('"'))
                || fromCodePage(*due)
                       == (w.unreadText.isEmpty() ? generalDateText(w.record.due, locale) : w.unreadText);
        }
    }
    return kept;
}

// An empty value would end its list and hide every objective behind it.
Result<> checkNoValueMissing(const Objective &record, int position)
{
    if (record.name.isEmpty())
        return Failure{QStringLiteral("objective %1 has no name").arg(position)};
    if (record.todo.isEmpty())
        return Failure{QStringLiteral("the objective \"%1\" has no description").arg(record.name)};
    return {};
}

Result<> checkNoValueMissing(const ScheduleStore &store)
{
    for (int position = 1; position <= store.count(); ++position) {
        if (Result<> complete = checkNoValueMissing(store.at(position), position); !complete)
            return complete;
    }
    return {};
}

}  // namespace

void forgetLastScheduleFile()
{
    lastFile() = FileSnapshot{};
    lastWritten() = WrittenValues{};
    // A read started early and not taken over is waited for and dropped.
    earlyRead() = EarlyRead{};
}

void startReadingSchedule(const QString &path)
{
    EarlyRead &early = earlyRead();
    if (early.snapshot.valid())
        return;
    try {
        early.snapshot = std::async(std::launch::async, readSnapshot, path);
    } catch (const std::system_error &) {
        return;  // no thread: the first load reads the file itself
    }
    early.owner = std::this_thread::get_id();
    early.path = path;
}

Result<> readScheduleFile(ScheduleStore &store, const QString &path)
{
    return readScheduleFile(store, path, QLocale::system());
}

Result<> readScheduleFile(ScheduleStore &store, const QString &path, const QLocale &locale)
{
    takeEarlyRead(path);
    store.clear();
    try {
        // One snapshot of the file serves all three lists.
        FileSnapshot &last = lastFile();
        const FileContents file = readFileBytes(path, last.known ? last.bytes : QByteArray());
        if (!file.error.isEmpty())
            return Failure{file.error};
        if (!last.holds(file.bytes))
            last.reset(file);
        last.path = path;
        last.loadRecords(locale, LocalDateTime::now().date);
        store = last.loaded();
        return {};
    } catch (const std::bad_alloc &) {
        store.clear();
        forgetLastScheduleFile();
        return Failure{tooLargeForMemory(path)};
    }
}

namespace {

// Makes what the plain way wrote the snapshot of the file.
void takeSaved(FileSnapshot &last, PlainSave &saved, const QString &path, FileEncoding encoding,
               const QLocale &locale, QDate today)
{
    FileContents written;
    written.exists = true;
    written.bytes = saved.bytes;
    written.encoding = encoding;
    QByteArray spare = std::move(last.bytes);
    if (saved.next) {
        last = FileSnapshot{};
        last.known = true;
        last.bytes = saved.bytes;
        last.encoding = encoding;
        last.plain = std::move(*saved.next);
        last.hasRecords = true;
        last.locale = locale;
        last.day = today;
    } else {
        last.reset(written);
    }
    last.path = path;
    last.spare = std::move(spare);
    // What the general way kept of its last save serves it no more.
    lastWritten() = WrittenValues{};
}

// The snapshot of what the general way just wrote: `records` are what a load
// of `bytes` makes. A file in the plain shape is kept as its image, so that
// the next save goes the plain way.
void takeWritten(FileSnapshot &last, const QByteArray &bytes, IniDocument document, ScheduleStore records,
                 const QString &path, FileEncoding encoding, const QLocale &locale, QDate today)
{
    last = FileSnapshot{};
    last.known = true;
    last.bytes = bytes;
    last.encoding = encoding;
    last.path = path;
    last.hasRecords = true;
    last.locale = locale;
    last.day = today;
    std::optional<ScheduleImage> image;
    if (plainScheduleFilesUsed())
        image = ScheduleImage::read(bytes);
    if (image) {
        const size_t count = size_t(records.count());
        last.plain = PlainSchedule{
            std::move(*image),          std::move(records),         true, locale, std::vector<quint8>(count),
            std::vector<quint8>(count), std::vector<quint8>(count), {},   {}};
        return;
    }
    last.document = std::move(document);
    last.records = std::move(records);
    last.holdsWritten = true;
}

// Writes `store` over the file at `path`, whose bytes are `old` now.
Result<> writeOver(const ScheduleStore &store, const QString &path, const QLocale &locale, FileContents old)
{
    if (Result<> complete = checkNoValueMissing(store); !complete)
        return complete;
    FileSnapshot &last = lastFile();
    const bool lastFileStill = last.holds(old.bytes);
    if (lastFileStill)
        old.bytes = last.bytes;  // one copy of the bytes in memory, not two
    else
        last.reset(old);
    last.path = path;
    const QDate today = LocalDateTime::now().date;
    if (last.plain && store.count() > 0) {
        last.loadRecords(locale, today, false);
        PlainSave saved =
            savePlainSchedule(store, *last.plain, path, old.encoding, locale, today, std::move(last.spare));
        if (saved.handled) {
            if (saved.wrote)
                takeSaved(last, saved, path, old.encoding, locale, today);
            return saved.result;
        }
    }

    WrittenValues &cache = lastWritten();
    const bool reuse = cache.serves(locale);
    std::vector<WrittenValues::Written> written;
    written.reserve(size_t(store.count()));
    QList<QByteArray> names, todos, dues;
    names.reserve(store.count());
    todos.reserve(store.count());
    dues.reserve(store.count());
    std::vector<bool> samePlace(size_t(store.count()));
    for (int position = 1; position <= store.count(); ++position) {
        bool same = false;
        written.push_back(cache.valuesOf(store, position, locale, reuse, same));
        samePlace[size_t(position - 1)] = same;
        names.append(written.back().name);
        todos.append(written.back().todo);
        dues.append(written.back().due);
    }

    const bool documentKept = !last.plain;
    IniDocument document = documentKept ? std::move(last.document) : IniDocument(old.bytes);
    // A document the last save made already holds what it wrote: a record at
    // the same place is not written again.
    if (!last.holdsWritten)
        samePlace.clear();
    last.known = false;  // its document is being changed
    const ProfileTarget target(document);
    const KeptKeys kept = keptKeys(document, written, samePlace, lineBreakRuleOf(target), locale);
    const quint64 unchanged = document.changeCount();
    // Every list is written whole; whatever a longer list left behind is
    // removed, also behind a gap, since the load read it into the store.
    for (const auto &[prefix, list, held] : {std::tuple{namePrefix, &names, &kept.names},
                                             {todoPrefix, &todos, &kept.todos},
                                             {datePrefix, &dues, &kept.dues}}) {
        writeStoredProfileList(prefix, *list, *held, scheduleSection, target);
        removeProfileListBeyond(prefix, store.count(), scheduleSection, target);
    }

    // Nothing changed: the file stays as it is (and none is created), and so
    // does what the last load made of it. The document keeps the bytes it
    // gives as its only copy, for the next save.
    QByteArray bytes = document.changeCount() == unchanged ? old.bytes : document.settle();
    if (bytes == old.bytes) {
        if (documentKept)
            last.document = std::move(document);
        last.known = true;
        return {};
    }
    // The dates were written in the form of the current settings: record it,
    // so that a load under other settings reads them as the same moments.
    // Descriptions that only the older rule reads as meant are written anew
    // first, as a file with that record is read by the newer one.
    const quint64 beforeDateForm = document.changeCount();
    for (const int index : kept.byOlderRule)
        document.setValue(toCodePage(scheduleSection), toCodePage(todoPrefix + QString::number(index + 1)),
                          todos.at(index));
    if (store.count() > 0)
        writeProfileString(dateFormKey, dateFormRecord(locale), orvaneSection, target);
    else
        deleteProfileKey(dateFormKey, orvaneSection, target);
    if (document.changeCount() != beforeDateForm)
        bytes = document.settle();
    if (Result<> replaced = replaceFileAtomically(path, bytes, old.encoding); !replaced)
        return replaced;
    // The next load (the refresh that follows every change) finds these bytes.
    ScheduleStore records = recordsOfWritten(written, document, locale, today);
    takeWritten(last, bytes, std::move(document), std::move(records), path, old.encoding, locale, today);
    cache.keep(std::move(written), locale);
    return {};
}

}  // namespace

Result<> writeScheduleFile(const ScheduleStore &store, const QString &path)
{
    return writeScheduleFile(store, path, QLocale::system());
}

Result<> writeScheduleFile(const ScheduleStore &store, const QString &path, const QLocale &locale)
{
    try {
        FileSnapshot &last = lastFile();
        FileContents old = readFileBytes(path, last.known ? last.bytes : QByteArray());
        if (!old.error.isEmpty())
            return Failure{old.error};
        return writeOver(store, path, locale, std::move(old));
    } catch (const std::bad_alloc &) {
        forgetLastScheduleFile();
        return Failure{tooLargeForMemory(path)};
    }
}

QString tooLargeForMemory(const QString &path)
{
    return QStringLiteral("%1 is too large to be held in memory").arg(QDir::toNativeSeparators(path));
}

std::optional<Result<>> changeScheduleFileAsRead(const ScheduleChange &change, const QString &path)
{
    FileSnapshot &last = lastFile();
    const QLocale locale = QLocale::system();
    const QDate today = LocalDateTime::now().date;
    if (!last.known || last.path != path || !last.plain || !last.plain->keyed
        || !last.recordsServe(locale, today))
        return std::nullopt;
    PlainSchedule &plain = *last.plain;
    PlainChange plainChange;
    switch (change.kind) {
    case ScheduleChange::Kind::Append:
        plainChange = {PlainChange::Append, plain.records.count() + 1, change.record};
        break;
    case ScheduleChange::Kind::Remove:
    case ScheduleChange::Kind::Assign:
        plainChange.position = plain.records.positionOf(change.key);
        if (plainChange.position == 0)
            return Result<>{};  // gone from the file: nothing to change
        plainChange.kind =
            change.kind == ScheduleChange::Kind::Remove ? PlainChange::Remove : PlainChange::Assign;
        plainChange.record = plain.records.at(plainChange.position);
        if (change.kind == ScheduleChange::Kind::Assign) {
            plainChange.record.name = change.record.name;
            plainChange.record.todo = change.record.todo;
            if (change.assignsDue)
                plainChange.record.due = change.record.due;
        }
        break;
    }
    if (plainChange.kind != PlainChange::Remove) {
        if (Result<> complete = checkNoValueMissing(plainChange.record, plainChange.position); !complete)
            return complete;
    }
    PlainSave saved =
        savePlainChange(plainChange, plain, path, last.encoding, locale, today, std::move(last.spare));
    if (!saved.handled)
        return std::nullopt;
    if (saved.wrote)
        takeSaved(last, saved, path, last.encoding, locale, today);
    return saved.result;
}

Result<> writeScheduleFileAsRead(const ScheduleStore &store, const QString &path)
{
    const FileSnapshot &last = lastFile();
    if (!last.known || last.path != path)
        return writeScheduleFile(store, path);
    FileContents old;
    old.exists = !last.bytes.isNull();
    old.bytes = last.bytes;
    old.encoding = last.encoding;
    return writeOver(store, path, QLocale::system(), std::move(old));
}

namespace {

// Every backslash n is a line break; every other backslash stands for itself.
QString decodeOlderLineBreaks(const QString &stored)
{
    QString result;
    result.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored.at(i) == u'\\' && i + 1 < stored.size() && stored.at(i + 1) == u'n') {
            result.append(u"\r\n");
            ++i;
        } else {
            result.append(stored.at(i));
        }
    }
    return result;
}

}  // namespace

bool readsAlikeByBothRules(QByteArrayView stored)
{
    return stored.indexOf(QByteArrayView("\\\\n")) < 0;
}

// A stored description holds each line break as backslash n. Backslashes
// that come right before an n are written doubled, so that a run of them
// followed by n reads as half as many backslashes and then, for an odd run, a
// line break, for an even one the letter n. A single backslash before n (the
// only form older files hold) is thus a line break as it always was; every
// other backslash stands for itself.

QString decodeLineBreaks(const QString &stored, LineBreakRule rule)
{
    if (!stored.contains(u'\\'))
        return stored;
    if (rule == LineBreakRule::Older)
        return decodeOlderLineBreaks(stored);
    QString result;
    result.reserve(stored.size() + 8);
    for (qsizetype i = 0; i < stored.size();) {
        if (stored.at(i) != u'\\') {
            result.append(stored.at(i++));
            continue;
        }
        qsizetype run = 0;
        while (i + run < stored.size() && stored.at(i + run) == u'\\')
            ++run;
        i += run;
        if (i == stored.size() || stored.at(i) != u'n') {
            result.append(QString(run, u'\\'));
            continue;
        }
        result.append(QString(run / 2, u'\\'));
        result.append(run % 2 == 1 ? QStringView(u"\r\n") : QStringView(u"n"));
        ++i;
    }
    return result;
}

QString encodeLineBreaks(const QString &todo)
{
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    const auto special = [&](QChar c) { return isBreak(c) || c == u'\\'; };
    if (std::none_of(todo.begin(), todo.end(), special))
        return todo;
    QString result;
    result.reserve(todo.size() + 8);
    for (qsizetype i = 0; i < todo.size(); ++i) {
        const QChar c = todo.at(i);
        if (c == u'\\') {
            qsizetype run = 1;
            while (i + run < todo.size() && todo.at(i + run) == u'\\')
                ++run;
            // Doubled where an n follows, a written one included.
            const bool beforeN =
                i + run < todo.size() && (todo.at(i + run) == u'n' || isBreak(todo.at(i + run)));
            result.append(QString(beforeN ? 2 * run : run, u'\\'));
            i += run - 1;
        } else if (isBreak(c)) {
            result.append(u"\\n");
            // A CR LF pair is one line break; the character after a lone CR stays.
            if (c == u'\r' && i + 1 < todo.size() && todo.at(i + 1) == u'\n')
                ++i;
        } else {
            result.append(c);
        }
    }
    return result;
}
