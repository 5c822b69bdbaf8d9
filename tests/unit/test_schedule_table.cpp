// Every small file below, through every run of commands and saves, must give
// the files, records and outcomes recorded for it in
// fixtures/storage/schedule_table.txt: a digest of what each step gave. Each
// run is made three ways from a fresh state: keeping what is known of the
// file from step to step, forgetting it before every step, and starting by
// reading the file early as the program does; none of that may show.
//
// To see what a run gives, or to record the table again after a deliberate
// change of the file format, set ORVANE_RECORD_SCHEDULE_TABLE to a file path:
// the test then writes each case's digest there, and each run's steps to the
// test's output.
#include "platform/date_text.h"
#include "platform/file_encoding.h"
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringEncoder>

#include <functional>
#include <iostream>
#include <initializer_list>
#include <string>
#include <vector>

#include <time.h>

namespace {

// The recorded results hold wall-clock days and the dates of the regional
// settings: both are fixed before anything reads them.
const bool fixedSettings = [] {
    qputenv("TZ", "UTC");
    qputenv("LC_ALL", "C.UTF-8");
    tzset();
    return true;
}();

// ---- steps -------------------------------------------------------------

enum class Op { Nothing, Add, Remove, SetName, SetTodo, SetDate, SwapNames, SameName, ClearName };
enum class Which { First, Middle, Last };

// What a step does: a command through changeScheduleFile (a load for the key,
// then the command's own load, change and save, under the system's settings),
// a load, or a load, changes to the store and writeScheduleFile, under `locale`;
// or the clock moves on to the next day; or another program puts the file
// back as it was at the start.
struct Step {
    enum Kind { Command, Load, Write, NextDay, PutBack } kind = Load;
    std::vector<std::pair<Op, Which>> ops;
    const char *locale = "C";
};

Step command(Op op, Which which = Which::Last)
{
    return {Step::Command, {{op, which}}, "C"};
}
Step load(const char *locale = "C")
{
    return {Step::Load, {}, locale};
}
Step write(std::vector<std::pair<Op, Which>> ops, const char *locale = "C")
{
    return {Step::Write, std::move(ops), locale};
}
const Step nextDay{Step::NextDay, {}, "C"};
const Step putBack{Step::PutBack, {}, "C"};

// A clock that stands still, `days` after the first: a date that cannot be
// read shows as the start of that day.
void stopTheClock(int days = 0)
{
    const qint64 noon =
        QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC).toSecsSinceEpoch() + days * 86400;
    LocalDateTime::setClock([noon] { return noon; });
}

int positionOf(Which which, int count)
{
    switch (which) {
    case Which::First: return 1;
    case Which::Middle: return (count + 1) / 2;
    case Which::Last: return count;
    }
    return count;
}

const LocalDateTime addedDue(QDate(2027, 5, 6), QTime(7, 8, 9));
const LocalDateTime newDue(QDate(2031, 7, 4), QTime(9, 15));
const QString addedName = QStringLiteral("Nouvel objectif ✓");
const QString addedTodo = QStringLiteral("first line\r\nsecond \\n line");
// Blanks at both ends: written in quotes.
const QString newName = QStringLiteral(" renamed ");
const QString newTodo = QStringLiteral("new\r\ntext \\ and \\\\n end");

// The change a command makes to the record at `position` of `store`.
std::optional<ScheduleChange> changeOf(Op op, Which which, const ScheduleStore &store)
{
    if (op == Op::Add)
        return ScheduleChange::append(Objective{addedName, addedTodo, addedDue});
    if (store.count() == 0)
        return std::nullopt;
    const Objective &record = store.at(positionOf(which, store.count()));
    switch (op) {
    case Op::Remove: return ScheduleChange::remove(record.name);
    case Op::SetName: return ScheduleChange::assign(record.name, newName, record.todo);
    case Op::SetTodo: return ScheduleChange::assign(record.name, record.name, newTodo);
    case Op::SetDate: return ScheduleChange::assign(record.name, record.name, record.todo, newDue);
    default: return std::nullopt;
    }
}

// Makes `op` on the store itself, as an editor of a loaded store may.
void edit(Op op, Which which, ScheduleStore &store)
{
    if (op == Op::Add) {
        store.append(Objective{addedName, addedTodo, addedDue});
        return;
    }
    if (store.count() == 0)
        return;
    const int position = positionOf(which, store.count());
    Objective &record = store.at(position);
    switch (op) {
    case Op::Remove: store.removeByKey(QString(record.name)); break;
    case Op::SetName: record.name = newName; break;
    case Op::SetTodo: record.todo = newTodo; break;
    case Op::SetDate: record.due = newDue; break;
    case Op::SwapNames:
        if (position < store.count())
            std::swap(record.name, store.at(position + 1).name);
        break;
    case Op::SameName:
        if (position > 1)
            record.name = store.at(position - 1).name;
        break;
    case Op::ClearName: record.name.clear(); break;  // a save must refuse it
    case Op::Add:
    case Op::Nothing: break;
    }
}

// ---- what a run gives --------------------------------------------------

std::string moment(const LocalDateTime &due)
{
    return due.date.toString(Qt::ISODate).toStdString() + ' ' + due.time.toString(Qt::ISODate).toStdString();
}

// Every record of a store as one line: name, description, due, the date text
// kept unread, and whether the record is filed under its name.
std::vector<std::string> recordsOf(const ScheduleStore &store)
{
    std::vector<std::string> records;
    for (int position = 1; position <= store.count(); ++position) {
        const Objective &record = store.at(position);
        std::string line =
            record.name.toStdString() + " | " + record.todo.text().toStdString() + " | " + moment(record.due);
        if (const ScheduleStore::UnreadDate *unread = store.unreadDate(position))
            line += " | unread " + unread->text.toStdString() + " as " + moment(unread->shownAs);
        if (store.get(record.name) != &record)
            line += " | not filed under its name";
        records.push_back(line);
    }
    return records;
}

// After each step: the outcome, the records its load found and the file.
struct Outcome {
    std::string result;
    std::vector<std::string> records;
    std::string file;  // its bytes: a difference shows line by line
};

// The folder differs from run to run: a reason names it as <folder>.
std::string resultOf(const Result<> &result, const QString &folder)
{
    return result ? "ok" : "failed: " + QString(result.reason()).replace(folder, "<folder>").toStdString();
}

enum class Engine { Keeping, Forgetting, ReadEarly };

// Runs `steps` on `file` in a fresh folder and a fresh state. Forgetting
// also forgets what was kept of the file before every step; ReadEarly starts
// reading the file on a thread of its own first, as the program does.
std::vector<Outcome> run(const QByteArray &file, const std::vector<Step> &steps, Engine engine)
{
    forgetLastScheduleFile();
    resetDateFormCache();
    int day = 0;
    stopTheClock(day);
    TempFolder dir;
    const QString path = dir.write(file);
    if (engine == Engine::ReadEarly)
        startReadingSchedule(path);
    std::vector<Outcome> outcomes;
    std::vector<Step> all = steps;
    all.push_back(load());  // what the last step left, as the next start finds it
    for (const Step &step : all) {
        if (engine == Engine::Forgetting)
            forgetLastScheduleFile();
        if (step.kind == Step::NextDay) {
            stopTheClock(++day);
            continue;
        }
        if (step.kind == Step::PutBack) {
            dir.write(file);
            continue;
        }
        Outcome outcome;
        ScheduleStore store;
        const QLocale locale{QString::fromLatin1(step.locale)};
        const Result<> read = step.kind == Step::Command ? readScheduleFile(store, path)
                                                         : readScheduleFile(store, path, locale);
        outcome.records = recordsOf(store);
        outcome.result = resultOf(read, dir.folder());
        if (read && step.kind == Step::Command) {
            if (const std::optional<ScheduleChange> change =
                    changeOf(step.ops[0].first, step.ops[0].second, store))
                outcome.result = resultOf(changeScheduleFile(*change, path), dir.folder());
        } else if (read && step.kind == Step::Write) {
            for (const auto &[op, which] : step.ops)
                edit(op, which, store);
            outcome.result = resultOf(writeScheduleFile(store, path, locale), dir.folder());
        }
        outcome.file = TempFolder::read(path).toStdString();
        outcomes.push_back(std::move(outcome));
    }
    forgetLastScheduleFile();
    return outcomes;
}

// ---- the table ---------------------------------------------------------

struct Fixture {
    const char *name;
    QByteArray bytes;
};

template <size_t N>
Fixture fixture(const char *name, const char (&bytes)[N])
{
    return {name, QByteArray(bytes, qsizetype(N - 1))};  // NUL bytes included
}

// `text` (UTF-8) as a UTF-16 file with its byte order mark, or without.
Fixture utf16(const char *name, QStringConverter::Encoding encoding, const char *text, bool mark = true)
{
    QStringEncoder encode(encoding,
                          mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return {name, encode(QString::fromUtf8(text))};
}

// A file of `count` objectives in our own form, named by `nameOf`.
Fixture numbered(const char *name, int count, const std::function<QByteArray(int)> &nameOf)
{
    QByteArray names, todos, dates;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        names += "Name" + n + "=" + nameOf(i) + "\r\n";
        todos += "Objective" + n + "=todo " + n + "\r\n";
        dates += "Date" + n + "=3/" + n + "/2027\r\n";
    }
    return {name, "[Schedule]\r\n" + names + todos + dates + "[Orvane]\r\nDateForm=M/d/yyyy|HH:mm:ss\r\n"};
}

// The form the program writes, under the C locale the tests run in.
#define OWN_SCHEDULE                                                                                         \
    "[Schedule]\r\nName1=Buy milk\r\nName2=Call Ann\r\nName3=Pay rent\r\nObjective1=two\\nlines\r\n"         \
    "Objective2=x\r\nObjective3=Put something here.\r\nDate1=3/9/2027 17:45:00\r\nDate2=3/10/2027\r\n"       \
    "Date3=12/31/2026 08:00:00\r\n"
#define OWN_ORVANE "[Orvane]\r\nDateForm=M/d/yyyy|HH:mm:ss\r\n"

const std::vector<Fixture> &fixtures()
{
    static const std::vector<Fixture> table = {
        fixture("Own", OWN_SCHEDULE OWN_ORVANE),
        fixture("OwnWithLf",
                "[Schedule]\nName1=Buy milk\nName2=Call Ann\nName3=Pay rent\nObjective1=two\\nlines\n"
                "Objective2=x\nObjective3=y\nDate1=3/9/2027 17:45:00\nDate2=3/10/2027\n"
                "Date3=12/31/2026 08:00:00\n[Orvane]\nDateForm=M/d/yyyy|HH:mm:ss\n"),
        fixture("Utf8Bom", "\xEF\xBB\xBF" OWN_SCHEDULE OWN_ORVANE),
        utf16("Utf16Le", QStringConverter::Utf16LE,
              "[Schedule]\r\nName1=Café\r\nName2=b\r\nObjective1=crème\\nbrûlée\r\nObjective2=x\r\n"
              "Date1=3/9/2027\r\nDate2=next week\r\n" OWN_ORVANE),
        utf16("Utf16Be", QStringConverter::Utf16BE, OWN_SCHEDULE OWN_ORVANE),
        fixture("Utf16CutShort", "\xFF\xFE[\0S\0c\0h\0e\0d\0u\0l\0e\0]\0\r\0\n\0N"),
        utf16("Utf16LeNoMark", QStringConverter::Utf16LE,
              "[Schedule]\r\nName1=Café\r\nObjective1=a\\\\nb\r\nDate1=3/9/2027\r\n", false),
        utf16("Utf16BeNoMark", QStringConverter::Utf16BE, OWN_SCHEDULE OWN_ORVANE, false),
        fixture("Utf16NoMarkTooFewNuls",
                "\0[Schedule]\r\nName1=a\r\nObjective1=b\r\nDate1=3/9/2027\r\n"),
        fixture("NoOrvane", OWN_SCHEDULE),
        fixture("NoOrvaneTrailingBlankLines", OWN_SCHEDULE "\r\n\r\n"),
        fixture("OrvaneFirst", OWN_ORVANE OWN_SCHEDULE),
        fixture("OrvaneWithoutDateForm", OWN_SCHEDULE "[Orvane]\r\nOther=1\r\n\r\n"),
        fixture("OtherSections",
                "; made by hand\r\nloose=1\r\n[Before]\r\nk=v\r\n\r\n" OWN_SCHEDULE
                "[Middle]\r\nName1=not ours\r\n" OWN_ORVANE "Extra=keep\r\n[After]\r\nz=9\r\n"),
        fixture("OtherKeysInSchedule",
                "[Schedule]\r\nColour=blue\r\nName1=a\r\nObjective1=b\r\nDate1=3/9/2027\r\n"
                "Size=big\r\n" OWN_ORVANE),
        fixture("CommentsAndBlanks",
                "\r\n; top\r\n[Schedule]\r\n; first\r\n\r\nName1=a\r\n\r\nName2=b\r\n; mid\r\n"
                "Objective1=c\r\nObjective2=d\r\n\r\nDate1=3/9/2027\r\nDate2=3/10/2027\r\n"
                "; last\r\n\r\n\r\n" OWN_ORVANE "\r\n"),
        fixture("TrailingBlanksBeforeNextSection",
                "[Schedule]\r\nName1=a\r\nObjective1=c\r\nDate1=3/9/2027\r\n\r\n  \r\n\t\r\n" OWN_ORVANE),
        fixture("Interleaved",
                "[Schedule]\r\nName1=a\r\nObjective1=b\r\nDate1=3/9/2027\r\nName2=c\r\n"
                "Objective2=d\r\nDate2=3/10/2027 10:00:00\r\nName3=e\r\nObjective3=f\r\n"
                "Date3=1/1/2027\r\n" OWN_ORVANE),
        fixture("BlanksAroundValues",
                "[Schedule]\r\nName1=  padded  \r\nName2=\ttabbed\t\r\nName3= x\r\n"
                "Objective1=  c  \r\nObjective2=d \r\nObjective3=\te\r\nDate1= 3/9/2027 \r\n"
                "Date2=3/10/2027\t\r\nDate3=\t1/1/2027\r\n" OWN_ORVANE),
        fixture("QuotedValues",
                "[Schedule]\r\nName1=\"x\"\r\nName2='y'\r\nName3=\"z'\r\nObjective1=\"  kept  \"\r\n"
                "Objective2='q'\r\nObjective3=\"\"\"\"\r\nDate1=\"3/9/2027\"\r\nDate2='3/10/2027'\r\n"
                "Date3=\"1/1/2027'\r\n" OWN_ORVANE),
        fixture("ValuesThatNeedQuotes",
                "[Schedule]\r\nName1=\" lead\"\r\nName2=\"\"q\"\"\r\nName3=\"tail\t\"\r\n"
                "Objective1=\"'x'\"\r\nObjective2=\" \"\r\nObjective3=\"\x1A\"\r\n"
                "Date1=3/9/2027\r\nDate2=3/10/2027\r\nDate3=1/1/2027\r\n" OWN_ORVANE),
        fixture("ControlCharactersAtEnds",
                "[Schedule]\r\nName1=\x0Bv\x0C\r\nName2=\x1Az\r\nObjective1=\x0Cf\r\nObjective2=g\x1A\r\n"
                "Date1=3/9/2027\r\nDate2=3/10/2027\r\n" OWN_ORVANE),
        fixture("Tabs",
                "[Schedule]\r\nName1=a\tb\r\nName2\t=c\r\nObjective1=d\te\r\nObjective2=f\r\n"
                "Date1=3/9/2027\r\nDate2=3/10/2027\r\n" OWN_ORVANE),
        fixture("TabsInValues",
                "[Schedule]\r\nName1=a\tb\r\nObjective1=d\t\te\r\nDate1=3/9/2027\r\n" OWN_ORVANE),
        fixture("NulBytes",
                "[Schedule]\r\nName1=ab\0cd\r\nName2=e\r\nObjective1=f\0\r\nObjective2=\"g\0\"\r\n"
                "Date1=3/9/2027\0junk\r\nDate2=3/10/2027\r\n" OWN_ORVANE),
        fixture("NulEmptiesAValue",
                "[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=\0c\r\nObjective2=d\r\n"
                "Date1=3/9/2027\r\nDate2=3/10/2027\r\n" OWN_ORVANE),
        fixture("Windows1252",
                "[Schedule]\r\nName1=Caf\xE9\r\nName2=na\xEFve \x80 \x9C\r\nName3=ok\r\n"
                "Objective1=cr\xE8me\\nbr\xFBl\xE9\xE9\r\nObjective2=\xA3 5\r\nObjective3=fine\r\n"
                "Date1=3/9/2027\r\nDate2=3/10/2027\r\nDate3=1/1/2027\r\n" OWN_ORVANE),
        fixture("Utf8Text",
                "[Schedule]\r\nName1=Café ✓ 日本\r\nName2=😀\r\nObjective1=crème\\nbrûlée\r\n"
                "Objective2=\xEF\xBF\xBD\r\nDate1=3/9/2027\r\nDate2=3/10/2027\r\n" OWN_ORVANE),
        // Files of older versions: k backslashes before an n are k - 1
        // backslashes and a line break until the file records its dates' form.
        fixture("OlderBackslashRuns",
                "[Schedule]\r\nName1=a\\\\nb\r\nName2=c\r\nName3=d\r\nObjective1=1\\n2\\\\n3\\\\\\n4\r\n"
                "Objective2=end\\\r\nObjective3=x\\\\ny\r\nDate1=3/9/2027\r\nDate2=3/10/2027\r\n"
                "Date3=1/1/2027\r\n"),
        fixture("OlderBackslashesEmptyDateForm",
                "[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=x\\\\ny\r\nObjective2=p\\nq\r\n"
                "Date1=3/9/2027\r\nDate2=3/10/2027\r\n[Orvane]\r\nDateForm=\r\n"),
        fixture("OlderBackslashesWithAGap",
                "[Schedule]\r\nName1=a\r\nName3=b\r\nObjective1=x\\\\ny\r\nObjective3=p\\\\\\nq\r\n"
                "Date1=3/9/2027\r\nDate3=3/10/2027\r\n[Orvane]\r\nOther=1\r\n"),
        fixture("HandEditedValues",
                "[Schedule]\r\nName1=a\0b\r\nName2= padded \r\nName3='last'\r\nObjective1=\"quoted\"\r\n"
                "Objective2=x\0junk\\n\r\nObjective3= c\t\r\nDate1=3/9/2027\0 was 3/8\r\nDate2= 3/10/2027\r\n"
                "Date3=\"1/1/2027\"\r\n" OWN_ORVANE),
        fixture("BackslashRuns",
                "[Schedule]\r\nName1=a\\nb\r\nName2=c\\\\d\r\nObjective1=1\\n2\\\\n3\\\\\\n4\r\n"
                "Objective2=end\\\\\r\nDate1=3/9/2027\r\nDate2=3/10/2027\r\n" OWN_ORVANE),
        fixture("DuplicateNames",
                "[Schedule]\r\nName1=same\r\nName2=same\r\nName3=same\r\nName4=same1\r\n"
                "Objective1=a\r\nObjective2=b\r\nObjective3=c\r\nObjective4=d\r\nDate1=3/9/2027\r\n"
                "Date2=3/10/2027\r\nDate3=1/1/2027\r\nDate4=1/2/2027\r\n" OWN_ORVANE),
        // Names in forms a save would not write, kept as they are, and names
        // a save writes anew (those made unique), more than a few at once.
        numbered("TwelveWindows1252Names", 12, [](int i) { return "caf\xE9 " + QByteArray::number(i % 10); }),
        numbered("TwelveQuotedNames", 12, [](int i) { return "\"n" + QByteArray::number(i) + "\""; }),
        numbered("TwelveTwinNames", 12,
                 [](int i) { return i % 6 ? QByteArray("twin") : QByteArray("twin1"); }),
        fixture("UnreadableDates",
            "[Schedule]\r\nName1=a\r\nName2=b\r\nName3=c\r\nObjective1=d\r\nObjective2=e\r\n"
            "Objective3=f\r\nDate1=next week\r\nDate2=31/31/2031\r\nDate3=3/9/2027 25:00:00\r\n" OWN_ORVANE),
        fixture("MissingDate",
                "[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=d\r\nObjective2=e\r\nDate1=\r\n"
                "Date2=3/10/2027\r\n" OWN_ORVANE),
        fixture("GermanDates",
                "[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=c\r\nObjective2=d\r\n"
                "Date1=09.03.2027 17:45:00\r\nDate2=10.03.2027\r\n[Orvane]\r\n"
                "DateForm=dd.MM.yyyy|HH:mm:ss\r\n"),
        fixture("GermanDatesNoForm",
                "[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=c\r\nObjective2=d\r\n"
                "Date1=09.03.2027 17:45:00\r\nDate2=10.03.2027\r\n"),
        fixture("UsDatesNoForm",
                "[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=c\r\nObjective2=d\r\n"
                "Date1=3/9/2027 5:45:00 PM\r\nDate2=3/10/2027\r\n"),
        fixture("OddDateForms",
                "[Schedule]\r\nName1=a\r\nObjective1=c\r\nDate1=3/9/2027\r\n[Orvane]\r\n"
                "DateForm=\"M/d/yyyy|HH:mm:ss\"  \r\n"),
        fixture("DateFormWithBlank",
                "[Schedule]\r\nName1=a\r\nObjective1=c\r\nDate1=3/9/2027\r\n[Orvane]\r\n"
                "DateForm =M/d/yyyy|HH:mm:ss\r\n"),
        fixture("DateFormTwice",
                "[Schedule]\r\nName1=a\r\nObjective1=c\r\nDate1=3/9/2027\r\n[Orvane]\r\n"
                "DateForm=dd.MM.yyyy|HH:mm:ss\r\nDateForm=M/d/yyyy|HH:mm:ss\r\n"),
        fixture("DateFormNotOurs",
                "[Schedule]\r\nName1=a\r\nObjective1=c\r\nDate1=3/9/2027\r\n[Orvane]\r\n"
                "DateForm=whatever\r\n"),
        fixture("NoLastLineEnd", OWN_SCHEDULE "[Orvane]\r\nDateForm=M/d/yyyy|HH:mm:ss"),
        fixture("NoLastLineEndInSchedule", "[Schedule]\r\nName1=a\r\nObjective1=c\r\nDate1=3/9/2027"),
        fixture("LoneCr", "[Schedule]\rName1=a\rObjective1=c\r\nDate1=3/9/2027\r\n" OWN_ORVANE),
        fixture("LoneCrInsideValue",
                "[Schedule]\r\nName1=a\rb\r\nObjective1=c\r\nDate1=3/9/2027\r\n" OWN_ORVANE),
        fixture("MixedLineEnds",
                "[Schedule]\nName1=a\r\nName2=b\nObjective1=c\r\nObjective2=d\n"
                "Date1=3/9/2027\r\nDate2=3/10/2027\n" OWN_ORVANE),
        fixture("OddKeys",
                "[Schedule]\r\nNAME1=a\r\nName01=b\r\nName1 =c\r\nname2=d\r\nObjective1=e\r\n"
                "Objective2=f\r\nDate1=3/9/2027\r\nDate2=3/10/2027\r\n" OWN_ORVANE),
        fixture("NameKeyWithBlankBeforeEquals",
                "[Schedule]\r\nName1 =a\r\nObjective1=c\r\nDate1=3/9/2027\r\n" OWN_ORVANE),
        fixture("KeysThatLookLikeLists",
                "[Schedule]\r\nNames=x\r\nName=y\r\nDateX=z\r\nName1=a\r\nObjective1=c\r\n"
                "Date1=3/9/2027\r\n" OWN_ORVANE),
        fixture("KeyWithLeadingBlank",
                "[Schedule]\r\n Name1=a\r\nObjective1=c\r\nDate1=3/9/2027\r\n" OWN_ORVANE),
        fixture("SectionSpelledOtherwise",
                "[ schedule ]\r\nName1=a\r\nObjective1=c\r\nDate1=3/9/2027\r\n"
                "[ORVANE]\r\nDateForm=M/d/yyyy|HH:mm:ss\r\n"),
        fixture("ScheduleTwice",
                OWN_SCHEDULE "[Schedule]\r\nName4=late\r\nObjective4=x\r\nDate4=3/9/2027\r\n" OWN_ORVANE),
        fixture("OrvaneTwice", OWN_SCHEDULE OWN_ORVANE "[Orvane]\r\nDateForm=dd.MM.yyyy|HH:mm:ss\r\n"),
        fixture("Gap",
                "[Schedule]\r\nName1=a\r\nName3=b\r\nObjective1=c\r\nObjective3=d\r\nDate1=3/9/2027\r\n"
                "Date3=3/10/2027\r\n" OWN_ORVANE),
        fixture("ShortLists",
                "[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=c\r\nDate2=3/10/2027\r\n" OWN_ORVANE),
        fixture("KeysBeyondTheNames",
                "[Schedule]\r\nName1=a\r\nObjective1=c\r\nObjective2=stale\r\nDate1=3/9/2027\r\n"
                "Date5=3/9/2027\r\n" OWN_ORVANE),
        // Date1 is missing: the first save adds it behind the lists; runs that
        // rename, remove and add then test where the kept profile document puts
        // new keys (see KeptDocument below).
        fixture("MissingKeyBehindBlankLine",
                "[Schedule]\r\nName1=a\r\nObjective1=b\r\nx=1\r\n\r\nName2=c\r\nObjective2=d\r\n"
                "Date2=1/2/2027\r\n"),
        fixture("EmptyName",
                "[Schedule]\r\nName1=a\r\nName2=\r\nName3=b\r\nObjective1=c\r\nObjective2=d\r\n"
                "Objective3=e\r\nDate1=3/9/2027\r\nDate2=3/9/2027\r\nDate3=3/9/2027\r\n" OWN_ORVANE),
        fixture("KeysInHeaderLine",
                "[Schedule] Name1=x\r\nName1=a\r\nObjective1=c\r\nDate1=3/9/2027\r\n"
                "[Name1=b\r\n" OWN_ORVANE),
        fixture("ZeroObjectives", "[Schedule]\r\n" OWN_ORVANE),
        fixture("ZeroObjectivesOtherKeys",
                "[Before]\r\na=1\r\n[Schedule]\r\n; none\r\n\r\n[After]\r\nb=2\r\n"),
        fixture("EmptyFile", ""),
    };
    return table;
}

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> table = {
        {"Load", {load()}},
        {"AddAtTheEnd", {command(Op::Add)}},
        {"RemoveFirst", {command(Op::Remove, Which::First)}},
        {"RemoveMiddle", {command(Op::Remove, Which::Middle)}},
        {"RemoveLast", {command(Op::Remove, Which::Last)}},
        {"SetName", {command(Op::SetName, Which::Middle)}},
        {"SetDescription", {command(Op::SetTodo, Which::First)}},
        {"SetDate", {command(Op::SetDate, Which::Last)}},
        {"SaveThatChangesNothing", {write({{Op::Nothing, Which::First}})}},
        {"CommandsInARow",
         {command(Op::Add), command(Op::Remove, Which::First), command(Op::SetName, Which::Last),
          command(Op::Remove, Which::Middle), write({{Op::Nothing, Which::First}}),
          command(Op::SetDate, Which::First), command(Op::Add), command(Op::SetTodo, Which::Middle),
          command(Op::Remove, Which::Last)}},
        {"EditedStoreWritten",
         {write({{Op::Remove, Which::Middle}, {Op::Add, Which::Last}, {Op::SetTodo, Which::First}}),
          write({{Op::SwapNames, Which::First}}), write({{Op::SameName, Which::Last}}),
          write({{Op::SetName, Which::First}, {Op::SetDate, Which::Last}})}},
        {"EditedThenCommands",
         {write({{Op::Add, Which::Last}, {Op::Add, Which::Last}}), command(Op::Remove, Which::First),
          write({{Op::Remove, Which::Last}, {Op::Remove, Which::Last}}), command(Op::Add)}},
        {"OtherRegionalSettings",
         {load("de_DE"), write({{Op::Nothing, Which::First}}, "de_DE"),
          write({{Op::SetDate, Which::First}}, "de_DE"), load("en_US"),
          write({{Op::Nothing, Which::First}}, "en_US"), command(Op::Remove, Which::First), load("de_DE"),
          write({{Op::SetTodo, Which::Last}}, "en_US")}},
        {"AcrossMidnight",
         {load(), nextDay, command(Op::SetName, Which::First), nextDay, write({{Op::Nothing, Which::First}}),
          command(Op::Remove, Which::Last), nextDay, write({{Op::SetTodo, Which::Last}})}},
        {"RefusedSaveThenCommands",
         {write({{Op::SetTodo, Which::First}, {Op::ClearName, Which::Last}}),
          command(Op::SetDate, Which::First), write({{Op::ClearName, Which::First}}),
          command(Op::Remove, Which::Middle)}},
        {"PutBackByAnotherProgram",
         {command(Op::Add), putBack, command(Op::Remove, Which::First), putBack,
          write({{Op::Nothing, Which::First}}), command(Op::SetTodo, Which::Last), putBack, load()}},
        {"RenameRemoveAdd",
         {command(Op::SetName, Which::Last), command(Op::Remove, Which::Last), command(Op::Add)}},
        {"RemoveAll",
         {command(Op::Remove, Which::Last), command(Op::Remove, Which::Last),
          command(Op::Remove, Which::Last), command(Op::Remove, Which::Last),
          command(Op::Remove, Which::Last), command(Op::Add)}},
    };
    return table;
}

using Case = std::tuple<size_t, size_t>;  // fixture, scenario

// What every step of a run gave, as text: a difference shows step by step.
std::string describe(const std::vector<Outcome> &outcomes)
{
    std::string text;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        text += "-- step " + std::to_string(i + 1) + ": " + outcomes[i].result + "\n";
        for (const std::string &record : outcomes[i].records)
            text += "record: " + record + "\n";
        text += "file: " + outcomes[i].file + "\n";
    }
    return text;
}

// The digest the table keeps of a run.
std::string digestOf(const std::vector<Outcome> &outcomes)
{
    const std::string text = describe(outcomes);
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .left(24)
        .toStdString();
}

const char *const recordTo = "ORVANE_RECORD_SCHEDULE_TABLE";

// The recorded digests, by case name.
const QHash<QString, std::string> &recorded()
{
    static const QHash<QString, std::string> digests = [] {
        QHash<QString, std::string> table;
        const QList<QByteArray> lines = TempFolder::fixture(QStringLiteral("schedule_table.txt")).split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2 && !line.startsWith('#'))
                table.insert(QString::fromLatin1(fields[0]), fields[1].toStdString());
        }
        return table;
    }();
    return digests;
}

// Checks the runs of `steps` on `file`, each way, against the digest
// recorded for the case `name`; or records it.
void expectRecorded(const std::string &name, const QByteArray &file, const std::vector<Step> &steps)
{
    const std::vector<Outcome> kept = run(file, steps, Engine::Keeping);
    if (const QByteArray path = qgetenv(recordTo); !path.isEmpty()) {
        QFile out(QString::fromLocal8Bit(path));
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(QByteArray::fromStdString(name + " " + digestOf(kept) + "\n"));
        std::cout << "== " << name << "\n" << describe(kept);
    }
    const auto digest = recorded().constFind(QString::fromStdString(name));
    ASSERT_NE(digest, recorded().constEnd()) << name << " is not in the table; it gives:\n" << describe(kept);
    EXPECT_EQ(*digest, digestOf(kept)) << "kept from step to step, it gives:\n" << describe(kept);
    for (const auto &[engine, way] : {std::pair{Engine::Forgetting, "forgetting before every step"},
                                      std::pair{Engine::ReadEarly, "read early"}}) {
        const std::vector<Outcome> other = run(file, steps, engine);
        EXPECT_EQ(describe(kept), describe(other)) << way;
    }
}

class ScheduleTable : public testing::TestWithParam<Case> {};

TEST_P(ScheduleTable, GivesTheRecordedFilesAndRecords)
{
    const Fixture &file = fixtures()[std::get<0>(GetParam())];
    const Scenario &scenario = scenarios()[std::get<1>(GetParam())];
    expectRecorded(caseName(file.name) + "_" + caseName(scenario.name), file.bytes, scenario.steps);
}

INSTANTIATE_TEST_SUITE_P(Table, ScheduleTable,
                         testing::Combine(testing::Range(size_t(0), fixtures().size()),
                                          testing::Range(size_t(0), scenarios().size())),
                         [](const testing::TestParamInfo<Case> &caseInfo) {
                             return caseName(fixtures()[std::get<0>(caseInfo.param)].name) + "_"
                                    + caseName(scenarios()[std::get<1>(caseInfo.param)].name);
                         });

// Large files read their dates on threads of their own, in parts: the
// records around a cut, and a date that cannot be read on either side of
// it, must come out as recorded.
TEST(ScheduleTableLarge, ThousandsOfObjectives)
{
    stopTheClock();
    const int count = 4100;
    QByteArray names, todos, dates;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        const bool nearTheCut = i >= 2049 && i <= 2052;
        names += "Name" + n + "=" + (nearTheCut ? QByteArray("twin") : "Item " + n) + "\r\n";
        todos += "Objective" + n + "=line\\n" + n + "\r\n";
        dates += "Date" + n + "="
                 + (i == 2050 || i == 2051 || i == count ? QByteArray("soon")
                                                         : "3/9/2027 10:00:0" + QByteArray::number(i % 10))
                 + "\r\n";
    }
    const QByteArray file = "[Schedule]\r\n" + names + todos + dates + OWN_ORVANE;
    const std::vector<Step> steps = {load(), command(Op::Remove, Which::Middle),
                                     command(Op::SetDate, Which::Last),
                                     write({{Op::Add, Which::Last}, {Op::SetName, Which::First}})};
    expectRecorded("Large_ThousandsOfObjectives", file, steps);
}

// A file kept from the last save must put new keys where a fresh read of
// the same bytes puts them: after a key whose value a save replaced is
// removed, the next new keys still go behind the blank line in front of them.
TEST(KeptFile, PutsNewKeysWhereAFreshReadDoes)
{
    stopTheClock();
    const QByteArray file = "[Schedule]\r\nName1=a\r\nObjective1=b\r\nx=1\r\n\r\nName2=c\r\nObjective2=d\r\n"
                            "Date2=1/2/2027\r\n";
    const auto commands = [&](bool forgetBeforeLast) {
        forgetLastScheduleFile();
        TempFolder dir;
        const QString path = dir.write(file);
        // Renamed: Name2 gets a new value, and Date1 is added behind the lists.
        EXPECT_TRUE(succeeded(changeScheduleFile(ScheduleChange::assign("c", "e", "d"), path)));
        EXPECT_TRUE(succeeded(changeScheduleFile(ScheduleChange::remove("e"), path)));
        if (forgetBeforeLast)
            forgetLastScheduleFile();
        EXPECT_TRUE(succeeded(
            changeScheduleFile(ScheduleChange::append(Objective{"f", QStringLiteral("g"), addedDue}), path)));
        return TempFolder::read(path).toStdString();
    };
    const std::string fresh = commands(true);
    EXPECT_NE(fresh.find("x=1\r\n\r\nDate1="), std::string::npos) << fresh;
    EXPECT_EQ(commands(false), fresh);
}

// New lines take the file's first line end, here a lone CR; the last one,
// right before a blank line that ends in LF, must not read back as one line
// ending in CR LF with it, or the blank line is lost to every later read.
TEST(LoneCrFile, NewKeysKeepTheBlankLineAfterThem)
{
    stopTheClock();
    const QByteArray file = "[Schedule]\rName1=a\nObjective1=b\nDate1=1/2/2027\n\n[Other]\nk=v\n";
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget ? "read afresh" : "kept document");
        forgetLastScheduleFile();
        TempFolder dir;
        const QString path = dir.write(file);
        EXPECT_TRUE(succeeded(
            changeScheduleFile(ScheduleChange::append(Objective{"c", QStringLiteral("d"), addedDue}), path)));
        if (forget)
            forgetLastScheduleFile();
        EXPECT_TRUE(succeeded(changeScheduleFile(ScheduleChange::remove("c"), path)));
        // Added and removed again: the lines around it are as they were.
        EXPECT_TRUE(TempFolder::read(path).startsWith(file)) << TempFolder::read(path).toStdString();
    }
}

}  // namespace
