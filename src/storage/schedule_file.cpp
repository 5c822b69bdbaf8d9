#include "storage/schedule_file.h"

#include "platform/file_io.h"
#include "storage/schedule_change.h"
#include "storage/schedule_save.h"
#include "storage/schedule_state.h"

#include <QDir>

#include <algorithm>
#include <future>
#include <new>
#include <system_error>
#include <thread>

namespace {

FileState &lastFile()
{
    thread_local FileState state;
    return state;
}

// The file as read by startReadingSchedule, for the first load of the thread
// that started it.
struct EarlyRead {
    std::thread::id owner;
    QString path;
    std::future<FileState> state;
};

EarlyRead &earlyRead()
{
    static EarlyRead early;
    return early;
}

// The state of the file at `path`, read afresh, with the records a load
// under the user's settings makes.
FileState freshState(const QString &path)
{
    FileState state;
    const FileContents file = readFileBytes(path);
    if (!file.read)
        return state;
    state.reset(file);
    state.loadRecords(QLocale::system(), LocalDateTime::now().date);
    return state;
}

// Takes over what was read early of `path`, if this thread started reading it
// and has loaded nothing since.
void takeEarlyRead(const QString &path)
{
    EarlyRead &early = earlyRead();
    if (!early.state.valid() || early.owner != std::this_thread::get_id())
        return;
    FileState state = early.state.get();
    if (early.path == path && !lastFile().known)
        lastFile() = std::move(state);
}

// The state of the file at `path` as it is now, read again only where its
// bytes are not those last read or written.
Result<> readState(FileState &last, const QString &path)
{
    const FileContents file = readFileBytes(path, last.known ? last.bytes : QByteArray());
    if (!file.read)
        return file.read;
    // The same text in another encoding (an editor saved it so) is read anew,
    // so that a save writes it back in that encoding.
    if (!last.holds(file.bytes) || last.encoding != file.encoding)
        last.reset(file);
    last.path = path;
    return {};
}

// Runs `work` on the file's state; a file too large for memory fails with a
// reason, and nothing of it is kept.
template <typename Work>
Result<> inMemory(const QString &path, Work work)
{
    try {
        return work(lastFile());
    } catch (const std::bad_alloc &) {
        forgetLastScheduleFile();
        return Failure{tooLargeForMemory(path)};
    }
}

}  // namespace

void forgetLastScheduleFile()
{
    lastFile() = FileState{};
    // A read started early and not taken over is waited for and dropped.
    earlyRead() = EarlyRead{};
}

void startReadingSchedule(const QString &path)
{
    EarlyRead &early = earlyRead();
    if (early.state.valid())
        return;
    try {
        early.state = std::async(std::launch::async, [path] { return freshState(path); });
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
    return inMemory(path, [&](FileState &last) -> Result<> {
        if (Result<> read = readState(last, path); !read)
            return read;
        last.loadRecords(locale, LocalDateTime::now().date);
        // Shared with the state: no copy of the records.
        store = last.records;
        return {};
    });
}

Result<> writeScheduleFile(const ScheduleStore &store, const QString &path)
{
    return writeScheduleFile(store, path, QLocale::system());
}

Result<> writeScheduleFile(const ScheduleStore &store, const QString &path, const QLocale &locale)
{
    return inMemory(path, [&](FileState &last) -> Result<> {
        if (Result<> read = readState(last, path); !read)
            return read;
        last.loadRecords(locale, LocalDateTime::now().date);
        return saveStore(last, store, path, locale);
    });
}

Result<> writeScheduleFileAsRead(const ScheduleStore &store, const QString &path)
{
    if (!lastFile().known || lastFile().path != path)
        return writeScheduleFile(store, path);
    return inMemory(path, [&](FileState &last) {
        const QLocale locale = QLocale::system();
        last.loadRecords(locale, LocalDateTime::now().date);
        return saveStore(last, store, path, locale);
    });
}

Result<> changeScheduleFileAsRead(const ScheduleChange &change, const QString &path)
{
    if (!lastFile().known || lastFile().path != path)
        return Failure{
            QStringLiteral("%1 was not read before it was changed").arg(QDir::toNativeSeparators(path))};
    return inMemory(path, [&](FileState &last) -> Result<> {
        const QLocale locale = QLocale::system();
        last.loadRecords(locale, LocalDateTime::now().date);
        if (change.kind != ScheduleChange::Kind::Append && last.records.positionOf(change.key) == 0)
            return {};  // gone from the file: nothing to change
        return saveChange(last, change, path, locale);
    });
}

QString tooLargeForMemory(const QString &path)
{
    return QStringLiteral("%1 is too large to be held in memory").arg(QDir::toNativeSeparators(path));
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
