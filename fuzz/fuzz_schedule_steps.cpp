// Runs a few steps on arbitrary bytes as a schedule file and aborts where the
// storage breaks a promise, checked after every step:
//  - the same steps give the same outcomes, records and file bytes whether
//    it keeps what it knows of the file from one step to the next, forgets
//    it before every step, or starts by reading the file early, once or
//    before every step;
//  - a save changes no line but the keys of the three lists, the recorded
//    date form and their section headers (see FileLines); a load and a step
//    that failed leave the file as it was, and so does a save of the store a
//    load just gave, unedited, where the file holds the lists as a save
//    writes them;
//  - after a successful command or save, a load gives the records saved (as
//    the file can hold them, the names made unique), a second load the same,
//    and a save of them writes nothing. A load is followed by such a save too.
//
// The input: its first byte gives the number of steps (0 to 7), two bytes
// each follow (what the step does; the text or date it sets), and the rest
// is the file. A step is a command, a load, a save of an edited store, or
// the clock moving on a day.
#include "file_lines.h"

#include "platform/date_text.h"
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// The scratch folder lives in memory where it can: every save syncs.
const QTemporaryDir &scratch()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/fuzz_schedule_steps-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/fuzz_schedule_steps-XXXXXX"));
    return dir;
}

// ---- steps -------------------------------------------------------------

enum class Op { Nothing, Add, Remove, SetName, SetTodo, SetDate, SwapNames, SameName };

// Texts a step sets as a name or a description: ones that need quotes, hold
// line breaks or backslashes before n, are not ASCII, are empty, or hold
// characters no file can (a NUL, a lone surrogate), a byte order mark or
// the replacement character.
const QStringList &texts()
{
    static const QStringList list = {
        QStringLiteral("plain"),
        QStringLiteral(" blanks "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'x'"),
        QStringLiteral("a\\nb\\\\n"),
        QStringLiteral("two\r\nlines\rand\nmore"),
        QStringLiteral("Café ✓ 😀"),
        QStringLiteral("tab\there"),
        QString(),
        QStringLiteral("Name1=x"),
        QStringLiteral("[Schedule]"),
        QStringLiteral("\\"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("x") + QChar(0xD800),
        QString(QChar(0xFEFF)) + QStringLiteral("bom"),
        QString(QChar(0xFFFD)),
    };
    return list;
}

const std::array<LocalDateTime, 4> dates = {
    LocalDateTime(QDate(2031, 7, 4), QTime(9, 15)), LocalDateTime(QDate(2027, 1, 1)),
    LocalDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
    LocalDateTime(QDate(2026, 12, 20)),  // the start of the first day, which an unread date shows as
};

const std::array<const char *, 3> locales = {"C", "en_US", "de_DE"};

struct Step {
    enum Kind { Command, Load, Write, NextDay } kind = Load;
    Op op = Op::Nothing;
    int which = 0;  // 0 first, 1 middle, 2 last
    const char *locale = "C";
    QString text;
    LocalDateTime date;
};

Step stepOf(uint8_t what, uint8_t with)
{
    Step step;
    step.kind = Step::Kind(what % 4);
    step.op = Op((what / 4) % 8);
    step.which = (what / 32) % 3;
    step.locale = locales[(what / 96) % 3];
    step.text = texts()[with % texts().size()];
    step.date = dates[size_t(with / texts().size()) % dates.size()];
    return step;
}

int positionOf(int which, int count)
{
    return which == 0 ? 1 : which == 1 ? (count + 1) / 2 : count;
}

std::optional<ScheduleChange> changeOf(const Step &step, const ScheduleStore &store)
{
    if (step.op == Op::Add)
        return ScheduleChange::append(Objective{step.text, step.text, step.date});
    if (store.count() == 0)
        return std::nullopt;
    const Objective &record = store.at(positionOf(step.which, store.count()));
    switch (step.op) {
    case Op::Remove: return ScheduleChange::remove(record.name);
    case Op::SetName: return ScheduleChange::assign(record.name, step.text, record.todo);
    case Op::SetTodo: return ScheduleChange::assign(record.name, record.name, step.text);
    case Op::SetDate: return ScheduleChange::assign(record.name, record.name, record.todo, step.date);
    default: return std::nullopt;
    }
}

void edit(const Step &step, ScheduleStore &store)
{
    if (step.op == Op::Add) {
        store.append(Objective{step.text, step.text, step.date});
        return;
    }
    if (store.count() == 0)
        return;
    const int position = positionOf(step.which, store.count());
    Objective &record = store.at(position);
    switch (step.op) {
    case Op::Remove: store.removeByKey(QString(record.name)); break;
    case Op::SetName: record.name = step.text; break;
    case Op::SetTodo: record.todo = step.text; break;
    case Op::SetDate: record.due = step.date; break;
    case Op::SwapNames:
        if (position < store.count())
            std::swap(record.name, store.at(position + 1).name);
        break;
    case Op::SameName:
        if (position > 1)
            record.name = store.at(position - 1).name;
        break;
    case Op::Add:
    case Op::Nothing: break;
    }
}

// ---- the records a load must give ----------------------------------------

struct Record {
    QString name, todo;
    LocalDateTime due;
    friend bool operator==(const Record &a, const Record &b)
    {
        return a.name == b.name && a.todo == b.todo && a.due == b.due;
    }
};
using Records = std::vector<Record>;

Records recordsOf(const ScheduleStore &store)
{
    Records records;
    for (int position = 1; position <= store.count(); ++position) {
        const Objective &record = store.at(position);
        records.push_back({record.name, record.todo.text(), record.due});
    }
    return records;
}

// The file holds UTF-8, so a lone surrogate does not come back; a byte
// order mark at the start of a value does.
QString throughUtf8(const QString &text)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(text.toUtf8());
}

// No raw line break or NUL reaches the file: in a name each line break and
// each NUL reads back as a blank; in a description each line break (CR LF,
// a lone CR or LF) reads back as CR LF, each NUL as a blank.
QString storedForm(const QString &text, bool description)
{
    QString stored;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            stored += description ? QStringLiteral("\r\n") : QStringLiteral(" ");
        } else {
            stored += c == QChar(0) ? QChar(u' ') : c;
        }
    }
    return throughUtf8(stored);
}

// A load gives each name the first of name, name1, name2, ... that no
// record before it has.
void makeNamesUnique(Records &records)
{
    QSet<QString> taken;
    for (Record &record : records) {
        QString candidate = record.name;
        for (int counter = 1; taken.contains(candidate); ++counter)
            candidate = record.name + QString::number(counter);
        taken.insert(candidate);
        record.name = candidate;
    }
}

Records asLoadedAfterSaving(Records saved)
{
    for (Record &record : saved) {
        record.name = storedForm(record.name, false);
        record.todo = storedForm(record.todo, true);
    }
    makeNamesUnique(saved);
    return saved;
}

bool sameNames(const Records &a, const Records &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name)
            return false;
    }
    return true;
}

// The records a command gives, made from those its load gave: the record
// it names is the one at the step's place.
Records changed(Records loaded, const Step &step)
{
    if (step.op == Op::Add) {
        loaded.push_back({step.text, step.text, step.date});
        return loaded;
    }
    const int position = positionOf(step.which, int(loaded.size()));
    Record &record = loaded[size_t(position - 1)];
    switch (step.op) {
    case Op::Remove: loaded.erase(loaded.begin() + (position - 1)); break;
    case Op::SetName: record.name = step.text; break;
    case Op::SetTodo: record.todo = step.text; break;
    case Op::SetDate: record.due = step.date; break;
    default: break;
    }
    return loaded;
}

// Whether a save of `store`, unedited as a load under `locale` gave it from
// `file`, has nothing to write: the three lists are numbered 1 to the count,
// each key once with a value, the names are those the file holds (none was
// made unique), and each date text is the one a save writes (under these
// settings, or the text the load could not read). Where a value is not
// UTF-8 it cannot be told here, and the answer is no.
bool savesNothing(const FileLines &file, const ScheduleStore &store, const QLocale &locale)
{
    const auto utf8 = [](const QByteArray &bytes) -> std::optional<QString> {
        QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        QString text = decode(bytes);
        return decode.hasError() ? std::nullopt : std::optional<QString>(text);
    };
    for (const FileLines::List list : {FileLines::Names, FileLines::Todos, FileLines::Dates}) {
        std::vector<QByteArray> values(size_t(store.count()));
        for (const auto &[number, value] : file.list(list)) {
            if (number > store.count() || !values[size_t(number - 1)].isNull() || value.isEmpty())
                return false;
            values[size_t(number - 1)] = value;
        }
        for (int position = 1; position <= store.count(); ++position) {
            const QByteArray &value = values[size_t(position - 1)];
            const std::optional<QString> text = utf8(value);
            if (value.isNull() || !text)
                return false;
            const ScheduleStore::UnreadDate *unread = store.unreadDate(position);
            const QString &name = store.at(position).name;
            if ((list == FileLines::Names && *text != name)
                || (list == FileLines::Dates && *text != generalDateText(store.at(position).due, locale)
                    && (!unread || *text != unread->text)))
                return false;
        }
    }
    return true;
}

// ---- what a step shows -------------------------------------------------

// Bytes as printable text: line ends and other control bytes, and bytes
// above ASCII, as escapes; LF also ends the printed line.
std::string visible(const QByteArray &bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            text += "\\n\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

std::string visible(const QString &text)
{
    return visible(text.toUtf8());
}

std::string moment(const LocalDateTime &due)
{
    return (due.date.toString(Qt::ISODate) + u' ' + due.time.toString(Qt::ISODate)).toStdString();
}

std::string shown(const Records &records)
{
    std::string text;
    for (const Record &record : records)
        text += visible(record.name) + " | " + visible(record.todo) + " | " + moment(record.due) + "\n";
    return text;
}

std::string shown(const ScheduleStore &store)
{
    std::string text;
    for (int position = 1; position <= store.count(); ++position) {
        const Objective &record = store.at(position);
        text += visible(record.name) + " | " + visible(record.todo.text()) + " | " + moment(record.due);
        if (const ScheduleStore::UnreadDate *unread = store.unreadDate(position))
            text += " | unread " + visible(unread->text) + " as " + moment(unread->shownAs);
        if (store.get(record.name) != &record)
            text += " | not filed under its name";
        text += "\n";
    }
    return text;
}

// What a step left: its outcome, the records its load found, the file.
std::string outcomeOf(const Result<> &result, const ScheduleStore &store, const QByteArray &file)
{
    std::string text = result ? "ok\n" : "failed: " + result.reason().toStdString() + "\n";
    return text + shown(store) + "file:\n" + visible(file);
}

// ---- running the steps -------------------------------------------------

// The clock stands still at noon, `day` days after the first. It is read
// also by the thread that reads a file early, so the day is an atomic.
std::atomic<int> day{0};
constexpr qint64 firstNoon = 1797768000;  // 2026-12-20 12:00 UTC

QByteArray bytesAt(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        std::abort();
    // Dated back, so that the read does not wait for the file to settle.
    out.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
}

enum class Mode { Kept, Forgetting, EarlyOnce, EarlyEachStep, Checked };

const char *nameOf(Mode mode)
{
    static const char *const names[] = {"kept between steps", "forgotten before every step",
                                        "read early once", "read early before every step",
                                        "kept, with every step checked"};
    return names[int(mode)];
}

class Run {
public:
    Run(const QByteArray &file, Mode runMode)
            : mode(runMode), path(scratch().filePath(QStringLiteral("schedule.ini")))
    {
        forgetLastScheduleFile();
        day = 0;
        put(path, file);
        if (mode == Mode::EarlyOnce)
            startReadingSchedule(path);
    }
    ~Run() { forgetLastScheduleFile(); }

    void take(const Step &step);

    std::vector<std::string> outcomes;
    // How many of the first outcomes came by the road of the other runs: the
    // checks of a checked run may save the file where no step did.
    size_t comparable = 0;

private:
    struct Done {
        Result<> result;
        ScheduleStore loaded;          // what the step's load gave
        std::optional<Records> saved;  // what it saved, when it saved
        bool unedited = false;         // it saved the store the load gave
        QLocale locale;                // the settings it saved under
    };
    Done steppedOn(const Step &step);
    void checkFile(const Done &done, const QByteArray &before, const QByteArray &after);
    void checkSaved(const Records &saved, const QLocale &locale);
    void checkUneditedSave(const ScheduleStore &loaded, const QLocale &locale);
    Result<> load(ScheduleStore &store, const QLocale &locale)
    {
        return readScheduleFile(store, path, locale);
    }
    [[noreturn]] void fail(const std::string &what) const;

    Mode mode;
    QString path;
    bool onRoad = true;
};

Run::Done Run::steppedOn(const Step &step)
{
    Done done;
    const bool command = step.kind == Step::Command;
    done.locale = command ? QLocale::system() : QLocale(QString::fromLatin1(step.locale));
    done.result = command ? readScheduleFile(done.loaded, path) : load(done.loaded, done.locale);
    if (!done.result || step.kind == Step::Load)
        return done;
    if (command) {
        const std::optional<ScheduleChange> change = changeOf(step, done.loaded);
        if (!change)
            return done;
        done.saved = changed(recordsOf(done.loaded), step);
        done.result = changeScheduleFile(*change, path);
        return done;
    }
    ScheduleStore store = done.loaded;
    edit(step, store);
    done.saved = recordsOf(store);
    done.unedited = *done.saved == recordsOf(done.loaded);
    done.result = writeScheduleFile(store, path, done.locale);
    return done;
}

void Run::take(const Step &step)
{
    if (mode == Mode::Forgetting || mode == Mode::EarlyEachStep)
        forgetLastScheduleFile();
    if (mode == Mode::EarlyEachStep)
        startReadingSchedule(path);
    if (step.kind == Step::NextDay) {
        ++day;
        outcomes.emplace_back("next day");
        comparable += onRoad ? 1 : 0;
        return;
    }
    const QByteArray before = bytesAt(path);
    const Done done = steppedOn(step);
    const QByteArray after = bytesAt(path);
    outcomes.push_back(outcomeOf(done.result, done.loaded, after));
    comparable += onRoad ? 1 : 0;
    checkFile(done, before, after);
    if (mode != Mode::Checked || !done.result)
        return;
    if (done.saved)
        checkSaved(*done.saved, done.locale);
    else if (step.kind == Step::Load)
        checkUneditedSave(done.loaded, done.locale);
}

// What a step may do to the file.
void Run::checkFile(const Done &done, const QByteArray &before, const QByteArray &after)
{
    if ((!done.saved || !done.result) && after != before)
        fail(done.saved ? "a step that failed changed the file" : "a load changed the file");
    if (!done.saved || !done.result)
        return;
    const FileLines lines(before);
    if (const std::optional<std::string> lost = lines.lostIn(FileLines(after)))
        fail("a save did not keep the lines it does not own: " + *lost + "; the file before:\n"
             + visible(before) + "\nand after:\n" + visible(after));
    if (done.unedited && after != before && savesNothing(lines, done.loaded, done.locale))
        fail("a save of the store a load gave, unedited, changed the file");
}

// After a save: a load gives what was saved, a second load the same, and a
// save of that has nothing to write where no name was made unique.
void Run::checkSaved(const Records &saved, const QLocale &locale)
{
    const Records expected = asLoadedAfterSaving(saved);
    ScheduleStore first, second;
    if (!load(first, locale) || recordsOf(first) != expected)
        fail("a load after the save gave other records than were saved; saved:\n" + shown(saved)
             + "expected:\n" + shown(expected) + "loaded:\n" + shown(first));
    const QByteArray bytes = bytesAt(path);
    if (!load(second, locale) || outcomeOf({}, second, bytes) != outcomeOf({}, first, bytes))
        fail("a second load after the save gave other records:\n" + shown(second));
    Records storedNames = saved;
    for (Record &record : storedNames)
        record.name = storedForm(record.name, false);
    if (!sameNames(storedNames, expected))
        return;
    if (!writeScheduleFile(second, path, locale) || bytesAt(path) != bytes)
        fail("a save of what a load gave after a save changed the file:\n" + visible(bytesAt(path)));
}

// A save of what a load gave, unedited: it keeps the lines it does not own,
// writes nothing where the file holds the lists as it writes them, and what
// it writes loads back as the records saved.
void Run::checkUneditedSave(const ScheduleStore &loaded, const QLocale &locale)
{
    const QByteArray before = bytesAt(path);
    Done done;
    done.saved = recordsOf(loaded);
    done.unedited = true;
    done.locale = locale;
    done.loaded = loaded;
    done.result = writeScheduleFile(loaded, path, locale);
    const QByteArray after = bytesAt(path);
    checkFile(done, before, after);
    if (after != before)
        onRoad = false;
    if (done.result)
        checkSaved(*done.saved, locale);
}

void Run::fail(const std::string &what) const
{
    std::fprintf(stderr, "With the file %s, after step %zu: %s\n", nameOf(mode), outcomes.size(),
                 what.c_str());
    for (size_t i = 0; i < outcomes.size(); ++i)
        std::fprintf(stderr, "-- step %zu:\n%s\n", i + 1, outcomes[i].c_str());
    std::abort();
}

Run run(const QByteArray &file, const std::vector<Step> &steps, Mode mode)
{
    Run done(file, mode);
    for (const Step &step : steps)
        done.take(step);
    return done;
}

// On a difference, prints every step up to it, both ways, before aborting.
void compare(const Run &reference, const Run &other, Mode mode)
{
    for (size_t i = 0; i < other.comparable; ++i) {
        if (reference.outcomes[i] == other.outcomes[i])
            continue;
        std::fprintf(stderr, "With the file %s, step %zu differs from the run with it %s\n", nameOf(mode),
                     i + 1, nameOf(Mode::Forgetting));
        for (size_t j = 0; j <= i; ++j)
            std::fprintf(stderr, "-- step %zu, %s:\n%s\n-- step %zu, %s:\n%s\n", j + 1,
                         nameOf(Mode::Forgetting), reference.outcomes[j].c_str(), j + 1, nameOf(mode),
                         other.outcomes[j].c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The same dates and regional settings on every machine.
    qputenv("TZ", "UTC");
    tzset();
    qputenv("LC_ALL", "C");
    LocalDateTime::setClock([] { return firstNoon + qint64(day.load()) * 86400; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const size_t count = data[0] % 8;
    if (size < 1 + 2 * count)
        return 0;
    std::vector<Step> steps;
    for (size_t i = 0; i < count; ++i)
        steps.push_back(stepOf(data[1 + 2 * i], data[2 + 2 * i]));
    steps.push_back(Step{});  // a load of what the last step left
    const size_t start = 1 + 2 * count;
    const QByteArray file(reinterpret_cast<const char *>(data) + start, qsizetype(size - start));

    const Run reference = run(file, steps, Mode::Forgetting);
    for (const Mode mode : {Mode::Kept, Mode::EarlyOnce, Mode::EarlyEachStep, Mode::Checked})
        compare(reference, run(file, steps, mode), mode);
    return 0;
}
