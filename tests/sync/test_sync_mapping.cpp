// Objectives as tasks and back: the due moment in every form a client writes,
// line breaks, non-ASCII text, the fields a task may lack, and the phone's
// own properties kept through our writes.
#include "sync/task_mapping.h"

#include "../unit/case_name.h"
#include "test_print.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Every case runs in a zone an hour east of UTC in winter, so that a due
// moment given in UTC or in another zone must be converted to show right.
class InBerlin : public testing::Test {
protected:
    // Remembers the zone the process came with and switches to Berlin before the test body runs.
    // Berlin is at UTC+1 in winter and UTC+2 in summer, so a moment left in UTC shows up as one or
    // two hours off.
    void SetUp() override
    {
        // The text getenv returns may be overwritten or freed by the setenv below, so it is copied
        // into a string first.
        const char *tz = std::getenv("TZ");
        saved = tz ? tz : "";
        hadTz = tz != nullptr;
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library read TZ again. Without it, conversions to local time could go on
        // using the former zone.
        tzset();
    }
    // The zone belongs to the whole process, so it has to be put back or later tests would run in
    // Berlin time too.
    void TearDown() override
    {
        // An unset TZ and an empty one mean different things to the C library. The text alone
        // cannot tell them apart, since both are saved as an empty string, hence the separate
        // flag.
        if (hadTz)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string saved;
    bool hadTz = false;
};

// Wraps the given property lines in a calendar with one task, t1. Lines come with plain LF and are
// turned into CR LF, and each must end with one, or END:VTODO would run on from the last property.
// An escaped line break in a value is a backslash and the letter n, so the replacement leaves it
// alone.
QByteArray vtodo(const char *lines)
{
    return QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:t1\r\n"
                      "DTSTAMP:20260101T000000Z\r\n")
           + QByteArray(lines).replace("\n", "\r\n") + "END:VTODO\r\nEND:VCALENDAR\r\n";
}

LocalDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return LocalDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Stands for the day a task arrives and is what a task without a due is expected to get. No row of
// the tables below has this date as its own due, so a fallback cannot pass for a due that was
// read.
const LocalDateTime arrival = at(2027, 1, 4);

// One text and what must be read from it. The label also becomes the test's name, so labels have
// to stay distinct after caseName.
struct Reading {
    const char *label;
    const char *lines;
    QString name;
    QString todo;
    LocalDateTime due;
    ServerTask::Status status;
};
// googletest finds this by the argument's type and then prints the label where it would otherwise
// dump the row's bytes.
void PrintTo(const Reading &row, std::ostream *out)
{
    printLabel(row, out);
}

// Takes the parameter through WithParamInterface because InBerlin already is a testing::Test.
// TestWithParam would bring in a second one.
class ReadTask : public InBerlin, public testing::WithParamInterface<Reading> {};

TEST_P(ReadTask, GivesTheObjectivesFields)
{
    const Reading &c = GetParam();
    const Result<ServerTask> task = readTask(vtodo(c.lines), arrival);
    // Has to stop the test here, as the lines below take the value of the result.
    ASSERT_TRUE(task.ok()) << qPrintable(task.reason());
    EXPECT_EQ(task.value().fields.name, c.name);
    EXPECT_EQ(task.value().fields.todo, c.todo);
    EXPECT_EQ(task.value().fields.due, c.due) << qPrintable(task.value().fields.due.date.toString()) << " "
                                              << qPrintable(task.value().fields.due.time.toString());
    EXPECT_EQ(task.value().status, c.status);
    EXPECT_EQ(task.value().uid, "t1");
}

const ServerTask::Status open = ServerTask::Status::Open;

// Conversions by example: 23:00 UTC on 15 January is 00:00 on the 16th in Berlin, 12:00 UTC in
// July is 14:00, and 09:00 in New York in January is 14:00 UTC and so 15:00. In the folded line
// the first blank only marks the continuation and is dropped, while the second belongs to the
// text. The rows copy arrival, so it must be defined above them.
const Reading readings[] = {
    {"floating due", "SUMMARY:A\nDESCRIPTION:d\nDUE;VALUE=DATE-TIME:20300304T173000\n", "A", "d",
     at(2030, 3, 4, 17, 30), open},
    {"due in UTC is shown in local time", "SUMMARY:A\nDESCRIPTION:d\nDUE:20260115T230000Z\n", "A", "d",
     at(2026, 1, 16, 0, 0), open},
    {"due in UTC in summer time", "SUMMARY:A\nDESCRIPTION:d\nDUE:20260715T120000Z\n", "A", "d",
     at(2026, 7, 15, 14, 0), open},
    {"due with a zone name only", "SUMMARY:A\nDESCRIPTION:d\nDUE;TZID=America/New_York:20260115T090000\n",
     "A", "d", at(2026, 1, 15, 15, 0), open},
    {"due as a date alone is midnight", "SUMMARY:A\nDESCRIPTION:d\nDUE;VALUE=DATE:20300305\n", "A", "d",
     at(2030, 3, 5), open},
    {"no due: from the start of the day it arrives", "SUMMARY:A\nDESCRIPTION:d\n", "A", "d", arrival, open},
    {"line breaks in the description", "SUMMARY:A\nDESCRIPTION:one\\ntwo\\n\\nfour\n", "A",
     "one\r\ntwo\r\n\r\nfour", arrival, open},
    {"escaped commas and semicolons", "SUMMARY:a\\, b\\; c\nDESCRIPTION:x\\\\y\n", "a, b; c", "x\\y", arrival,
     open},
    {"non-ASCII text", "SUMMARY:Zürich – 東京 🚀\nDESCRIPTION:Grüße\n", QString::fromUtf8("Zürich – 東京 🚀"),
     QString::fromUtf8("Grüße"), arrival, open},
    {"a folded long line", "SUMMARY:A\nDESCRIPTION:first part\n  second part\n", "A",
     "first part second part", arrival, open},
    {"a line break in the title becomes a blank", "SUMMARY:two\\nlines\nDESCRIPTION:d\n", "two lines", "d",
     arrival, open},
    {"no title", "DESCRIPTION:d\n", "(untitled)", "d", arrival, open},
    {"an empty title", "SUMMARY:\nDESCRIPTION:d\n", "(untitled)", "d", arrival, open},
    {"no notes", "SUMMARY:A\n", "A", "Put something here.", arrival, open},
    {"completed", "SUMMARY:A\nDESCRIPTION:d\nSTATUS:COMPLETED\nCOMPLETED:20260101T100000Z\n", "A", "d",
     arrival, ServerTask::Status::Completed},
    {"completed without a status", "SUMMARY:A\nDESCRIPTION:d\nCOMPLETED:20260101T100000Z\n", "A", "d",
     arrival, ServerTask::Status::Completed},
    {"cancelled", "SUMMARY:A\nDESCRIPTION:d\nSTATUS:CANCELLED\n", "A", "d", arrival,
     ServerTask::Status::Cancelled},
    {"in process is open", "SUMMARY:A\nDESCRIPTION:d\nSTATUS:IN-PROCESS\nPERCENT-COMPLETE:40\n", "A", "d",
     arrival, open},
};
INSTANTIATE_TEST_SUITE_P(Cases, ReadTask, testing::ValuesIn(readings),
                         [](const testing::TestParamInfo<Reading> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

// Unlike the row with a zone name only, the calendar itself carries the rules of the zone its due
// refers to.
TEST_F(InBerlin, ADueInAZoneItsVtimezoneDefinesIsConverted)
{
    // The macro must be a string literal, since it is joined with the file name at compile time.
    QFile fixture(QStringLiteral(ORVANE_SYNC_FIXTURES "/phone-task.ics"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const Result<ServerTask> task = readTask(fixture.readAll(), arrival);
    ASSERT_TRUE(task.ok());
    // 17:30 at UTC+3 is 15:30 in Berlin in winter.
    EXPECT_EQ(task.value().fields.due, at(2026, 3, 4, 15, 30));
    EXPECT_EQ(task.value().fields.todo, "Ask about the card\r\nand the fee");
}

TEST(ReadTaskRefuses, TextsThatHoldNoTask)
{
    // Nothing at all, plain text, an HTML page and a well-formed calendar that holds only an
    // event: each must give a failed result, not a task with default fields.
    for (const char *text : {"", "garbage\r\n", "<html>500</html>",
                             "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"})
        EXPECT_FALSE(readTask(QByteArray(text), arrival).ok()) << text;
}

struct Writing {
    const char *label;
    TaskFields fields;
    const char *dueLine;  // exactly as written
};
void PrintTo(const Writing &row, std::ostream *out)
{
    printLabel(row, out);
}

class WriteTask : public InBerlin, public testing::WithParamInterface<Writing> {};

// Goes out through writeTask and back through readTask, so the two must undo each other for every
// row.
TEST_P(WriteTask, WritesAFloatingDueAndReadsBackTheSame)
{
    const Writing &c = GetParam();
    const QByteArray text = writeTask(QStringLiteral("uid-1"), c.fields);
    // The line end is part of the search, so a trailing Z would fail the test. So would a
    // parameter between DUE and the colon.
    EXPECT_TRUE(text.contains(QByteArray(c.dueLine) + "\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("STATUS:NEEDS-ACTION\r\n"));
    // A line break written raw instead of escaped could leave an empty line in the calendar.
    EXPECT_FALSE(text.contains("\r\n\r\n"));
    // If the due got lost in writing, the task would read back with arrival as its due and differ
    // from the row.
    const Result<ServerTask> back = readTask(text, arrival);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().fields, c.fields);
    EXPECT_EQ(back.value().uid, "uid-1");
    EXPECT_TRUE(back.value().open());
}

// The 300 letters exceed the 75 octets of an iCalendar line, so folding must be undone without a
// trace. In "x\\n y" the text holds a real backslash before an n, which must not come back as a
// line break.
const Writing writings[] = {
    {"a time of day", {"A", "d", at(2026, 3, 4, 17, 30, 5)}, "DUE:20260304T173005"},
    {"midnight is a date-time, not a date", {"A", "d", at(2026, 3, 5)}, "DUE:20260305T000000"},
    {"a due moment in the summer", {"A", "d", at(2026, 7, 1, 9)}, "DUE:20260701T090000"},
    {"CR LF line breaks", {"A", "one\r\ntwo\r\n", at(2026, 3, 5)}, "DUE:20260305T000000"},
    {"non-ASCII",
     {QString::fromUtf8("Straße 東京"), QString::fromUtf8("ä\r\nö"), at(2026, 3, 5)},
     "DUE:20260305T000000"},
    {"a long description", {"A", QString(300, u'x'), at(2026, 3, 5)}, "DUE:20260305T000000"},
    {"commas and semicolons", {"a, b; c", "x\\n y", at(2026, 3, 5)}, "DUE:20260305T000000"},
};
INSTANTIATE_TEST_SUITE_P(Cases, WriteTask, testing::ValuesIn(writings),
                         [](const testing::TestParamInfo<Writing> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

// The previous text is given as the third argument, and the new fields must go into it in place of
// the old ones.
TEST_F(InBerlin, AChangeKeepsThePhonesOwnProperties)
{
    QFile fixture(QStringLiteral(ORVANE_SYNC_FIXTURES "/phone-task.ics"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray previous = fixture.readAll();
    const TaskFields changed{"Call the bank today", "Ask\r\nnow", at(2026, 3, 6, 8)};
    const QByteArray text = writeTask(QStringLiteral("phone-1@example.org"), changed, previous);
    // Properties of the task, its alarm and the zone definition must all survive, even though the
    // due written now no longer names a zone.
    for (const char *kept : {"PRIORITY:1", "CATEGORIES:Errands", "X-PHONE-COLOR:#ff0000", "BEGIN:VALARM",
                             "TRIGGER:-PT15M", "UID:phone-1@example.org", "BEGIN:VTIMEZONE"})
        EXPECT_TRUE(text.contains(kept)) << kept;
    EXPECT_TRUE(text.contains("DUE:20260306T080000\r\n"));
    EXPECT_EQ(text.count("SUMMARY:"), 1);
    // Searching from the line start without a colon also counts a due with parameters. An old
    // zoned due left beside the new one would make two.
    EXPECT_EQ(text.count("\r\nDUE"), 1);
    const Result<ServerTask> back = readTask(text, arrival);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().fields, changed);
}

TEST_F(InBerlin, CompletingMarksTheTaskDoneWithItsTime)
{
    const TaskFields fields{"A", "d", at(2026, 3, 5)};
    // Slips in a property that writeTask did not produce, to see that completing works on the
    // previous text and does not start afresh.
    const QByteArray previous =
        writeTask(QStringLiteral("u"), fields).replace("END:VTODO", "PRIORITY:5\r\nEND:VTODO");
    // Given in UTC and expected with a Z at the same hour, so the local zone must not shift the
    // completion time.
    const QDateTime when(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC);
    const QByteArray text = completeTask(QStringLiteral("u"), fields, previous, when);
    EXPECT_TRUE(text.contains("STATUS:COMPLETED\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("COMPLETED:20260305T100000Z\r\n"));
    EXPECT_TRUE(text.contains("PRIORITY:5"));
    // The old status has to be replaced, as a second STATUS line would leave the task both open
    // and done.
    EXPECT_FALSE(text.contains("NEEDS-ACTION"));
    const Result<ServerTask> back = readTask(text, arrival);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value().status, ServerTask::Status::Completed);
}

}  // namespace
