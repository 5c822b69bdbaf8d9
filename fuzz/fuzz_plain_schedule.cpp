// Runs a few commands and saves on arbitrary bytes as a schedule file, with
// files in the plain shape read and written straight from their bytes and
// with every file read through the profile document, each both keeping what
// it knows of the file from one step to the next and forgetting it before
// every step; aborts when any of them gives other files, records or outcomes
// than the general way with nothing kept.
//
// The input: its first byte gives the number of steps (0 to 7), two bytes
// each follow (what the step does; the text or date it sets), and the rest
// is the file. A step is a command, a load, a save of an edited store, or
// the clock moving on a day.
#include "platform/date_text.h"
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"
#include "storage/schedule_testing.h"
#include "storage/schedule_plain.h"

#include <QDateTime>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The scratch folder lives in memory where it can: every save syncs.
const QTemporaryDir &scratch()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/fuzz_plain_schedule-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/fuzz_plain_schedule-XXXXXX"));
    return dir;
}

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
    LocalDateTime(QDate(2026, 12, 20)),  // the start of today, which an unread date shows as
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

// What a step left: its outcome, the records its load found, the file.
std::string outcomeOf(const Result<> &result, const ScheduleStore &store, const QByteArray &file)
{
    std::string text = result ? "ok\n" : "failed: " + result.reason().toStdString() + "\n";
    for (int position = 1; position <= store.count(); ++position) {
        const Objective &record = store.at(position);
        text += visible(record.name) + " | " + visible(record.todo.text()) + " | " + moment(record.due);
        if (const ScheduleStore::UnreadDate *unread = store.unreadDate(position))
            text += " | unread " + visible(unread->text) + " as " + moment(unread->shownAs);
        if (store.get(record.name) != &record)
            text += " | not filed under its name";
        text += "\n";
    }
    return text + "file:\n" + visible(file);
}

// A clock that stands still, `days` after the first: a date that cannot be
// read shows as the start of that day.
void stopTheClock(int days)
{
    const qint64 noon =
        QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC).toSecsSinceEpoch() + days * 86400;
    LocalDateTime::setClock([noon] { return noon; });
}

enum class Engine { General, GeneralForgetting, Plain, PlainForgetting };

std::vector<std::string> run(const QByteArray &file, const std::vector<Step> &steps, Engine engine)
{
    usePlainScheduleFiles(engine == Engine::Plain || engine == Engine::PlainForgetting);
    const bool forgetting = engine == Engine::GeneralForgetting || engine == Engine::PlainForgetting;
    forgetLastScheduleFile();
    resetDateFormCache();
    int day = 0;
    stopTheClock(day);
    const QString path = scratch().filePath(QStringLiteral("schedule.ini"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.flush())
        std::abort();
    // Dated back, so that the read does not wait for the file to settle.
    out.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    out.close();
    std::vector<std::string> outcomes;
    for (const Step &step : steps) {
        if (forgetting)
            forgetLastScheduleFile();
        if (step.kind == Step::NextDay) {
            stopTheClock(++day);
            outcomes.emplace_back("next day");
            continue;
        }
        ScheduleStore store;
        const QLocale locale{QString::fromLatin1(step.locale)};
        Result<> result = step.kind == Step::Command ? readScheduleFile(store, path)
                                                     : readScheduleFile(store, path, locale);
        const ScheduleStore loaded = store;
        if (result && step.kind == Step::Command) {
            if (const std::optional<ScheduleChange> change = changeOf(step, store))
                result = changeScheduleFile(*change, path);
        } else if (result && step.kind == Step::Write) {
            edit(step, store);
            result = writeScheduleFile(store, path, locale);
        }
        QFile in(path);
        const QByteArray now = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
        outcomes.push_back(outcomeOf(result, loaded, now));
    }
    usePlainScheduleFiles(true);
    forgetLastScheduleFile();
    return outcomes;
}

// On a difference, prints every step up to it, the general way's and the
// other's, before aborting.
void compare(const std::vector<std::string> &general, const std::vector<std::string> &other,
             const char *engine)
{
    for (size_t i = 0; i < general.size(); ++i) {
        if (general[i] == other[i])
            continue;
        std::fprintf(stderr, "%s differs from the general way with nothing kept after step %zu\n", engine,
                     i + 1);
        for (size_t j = 0; j <= i; ++j)
            std::fprintf(stderr, "-- step %zu, general:\n%s\n-- step %zu, %s:\n%s\n", j + 1,
                         general[j].c_str(), j + 1, engine, other[j].c_str());
        std::abort();
    }
}

}  // namespace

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

    const std::vector<std::string> general = run(file, steps, Engine::GeneralForgetting);
    compare(general, run(file, steps, Engine::Plain), "plain");
    compare(general, run(file, steps, Engine::PlainForgetting), "plain, nothing kept");
    compare(general, run(file, steps, Engine::General), "general, kept");
    return 0;
}
