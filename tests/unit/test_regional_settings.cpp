// Due dates under changing regional settings: a file written under one locale
// and loaded and saved under another keeps every due moment, and a date text
// that cannot be read is written back as it was.
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include "platform/date_text.h"

#include <QLocale>
#include <QStringList>

#include <ostream>
#include <string>
#include <tuple>

namespace {

LocalDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return LocalDateTime(QDate(y, m, d), QTime(h, min, s));
}

QLocale localeNamed(const std::string &name)
{
    return name == "C" ? QLocale::c() : QLocale(QString::fromStdString(name));
}

std::string show(const LocalDateTime &value)
{
    return (value.date.toString(Qt::ISODate) + u' ' + value.time.toString(Qt::ISODate)).toStdString();
}

// Days above and below 12, at midnight and not.
const LocalDateTime dues[] = {at(2031, 12, 20, 17, 30, 5), at(2031, 3, 4),
                              at(2031, 3, 4, 9, 5, 0),     at(2031, 12, 20),
                              at(2032, 1, 13, 0, 0, 1),    at(2031, 11, 7, 12, 0, 0)};

ScheduleStore storeOfDues()
{
    ScheduleStore store;
    int n = 0;
    for (const LocalDateTime &due : dues)
        store.append(Objective{"objective " + QString::number(++n), "todo", due});
    return store;
}

void expectDues(const ScheduleStore &store, const std::string &when)
{
    ASSERT_EQ(store.count(), int(std::size(dues))) << when;
    for (int i = 0; i < store.count(); ++i)
        EXPECT_EQ(show(store.at(i + 1).due), show(dues[i])) << when << ", objective " << i + 1;
}

using LocalePair = std::tuple<std::string, std::string>;
class LocalePairs : public testing::TestWithParam<LocalePair> {};

TEST_P(LocalePairs, DueMomentsSurviveEveryLoadAndSave)
{
    const QLocale writer = localeNamed(std::get<0>(GetParam()));
    const QLocale reader = localeNamed(std::get<1>(GetParam()));
    TempFolder dir;
    ASSERT_TRUE(succeeded(writeScheduleFile(storeOfDues(), dir.path(), writer)));

    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.path(), reader)));
    expectDues(store, "loaded under the other settings");

    store.at(1).todo = "changed";  // so that the save writes every date again
    ASSERT_TRUE(succeeded(writeScheduleFile(store, dir.path(), reader)));
    const QByteArray bytes = TempFolder::read(dir.path());
    EXPECT_TRUE(bytes.contains("Date1=" + generalDateText(dues[0], reader).toUtf8() + "\r\n"));
    EXPECT_TRUE(bytes.contains("DateForm=" + dateFormRecord(reader).toUtf8() + "\r\n"));

    for (const QLocale &next : {writer, reader}) {
        EXPECT_TRUE(succeeded(readScheduleFile(store, dir.path(), next)));
        expectDues(store, "back under " + next.name().toStdString());
        store.at(1).todo =
            store.at(1).todo == u"changed" ? QStringLiteral("again") : QStringLiteral("changed");
        ASSERT_TRUE(succeeded(writeScheduleFile(store, dir.path(), next)));
    }
    EXPECT_TRUE(succeeded(readScheduleFile(store, dir.path(), writer)));
    expectDues(store, "at the end");
}

const std::string locales[] = {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "ko_KR", "C"};

INSTANTIATE_TEST_SUITE_P(Locales, LocalePairs,
                         testing::Combine(testing::ValuesIn(locales), testing::ValuesIn(locales)),
                         [](const testing::TestParamInfo<LocalePair> &caseInfo) {
                             return std::get<0>(caseInfo.param) + "_to_" + std::get<1>(caseInfo.param);
                         });

// A file from before the record reads as it always did: in the current form,
// then the US one.
TEST(DateFormRecord, FilesWithoutItReadInTheCurrentForm)
{
    TempFolder dir;
    const QString path = dir.write("[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=x\r\nObjective2=y\r\n"
                                   "Date1=3/4/2031\r\nDate2=12/20/2031 5:30:00 PM\r\n");
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path, QLocale("en_US"))));
    EXPECT_EQ(store.at(1).due, at(2031, 3, 4));
    EXPECT_EQ(store.at(2).due, at(2031, 12, 20, 17, 30));
    EXPECT_TRUE(succeeded(readScheduleFile(store, path, QLocale("en_GB"))));
    EXPECT_EQ(store.at(1).due, at(2031, 4, 3));
    EXPECT_EQ(store.at(2).due, LocalDateTime(LocalDateTime::now().date));  // cannot be read here
}

struct RecordedFormCase {
    const char *label;
    QByteArray record;
    QByteArray date;
    LocalDateTime underUs;
};

void PrintTo(const RecordedFormCase &c, std::ostream *os)
{
    *os << c.label;
}

class RecordedForm : public testing::TestWithParam<RecordedFormCase> {};

// The record wins over the settings; a damaged record is not followed.
TEST_P(RecordedForm, IsReadUnderAnySettings)
{
    const RecordedFormCase &c = GetParam();
    TempFolder dir;
    const QString path = dir.write("[Orvane]\r\nDateForm=" + c.record
                                   + "\r\n[Schedule]\r\nName1=a\r\n"
                                     "Objective1=x\r\nDate1="
                                   + c.date + "\r\n");
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path, QLocale("en_US"))));
    ASSERT_EQ(store.count(), 1);
    EXPECT_EQ(show(store.at(1).due), show(c.underUs)) << c.record.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordedForm,
    testing::Values(
        RecordedFormCase{"German", "dd.MM.yyyy|HH:mm:ss", "20.12.2031 17:30:05", at(2031, 12, 20, 17, 30, 5)},
        RecordedFormCase{"British date alone", "dd/MM/yyyy|HH:mm:ss", "04/03/2031", at(2031, 3, 4)},
        RecordedFormCase{"Korean", "yyyy. M. d.|ap h:mm:ss|\xec\x98\xa4\xec\xa0\x84|\xec\x98\xa4\xed\x9b\x84",
                         "2031. 12. 20. \xec\x98\xa4\xed\x9b\x84 5:30:05", at(2031, 12, 20, 17, 30, 5)},
        RecordedFormCase{"US", "M/d/yyyy|h:mm:ss AP|AM|PM", "3/4/2031 9:05:00 AM", at(2031, 3, 4, 9, 5)},
        // A text the recorded form cannot read is read in the current form.
        RecordedFormCase{"text in the current form", "dd.MM.yyyy|HH:mm:ss", "12/20/2031", at(2031, 12, 20)},
        // Damaged records: the date is read in the current (US) form.
        RecordedFormCase{"damaged nonsense", "nonsense", "3/4/2031", at(2031, 3, 4)},
        RecordedFormCase{"damaged without time form", "dd/MM/yyyy", "3/4/2031", at(2031, 3, 4)},
        RecordedFormCase{"damaged day texts without AP", "dd/MM/yyyy|HH:mm:ss|AM|PM", "3/4/2031",
                         at(2031, 3, 4)}),
    [](const testing::TestParamInfo<RecordedFormCase> &caseInfo) { return caseName(caseInfo.param.label); });

// The record is kept only beside dates, and its line is the only one it changes.
TEST(DateFormRecord, WrittenOnlyBesideDatesAndChangesNoOtherLine)
{
    TempFolder dir;
    const QByteArray before = "[Orvane]\r\nOther=kept\r\nDateForm=M/d/yyyy|HH:mm:ss\r\n"
                              "[Schedule]\r\nName1=a\r\nObjective1=x\r\nDate1=3/4/2031\r\n";
    const QString path = dir.write(before);
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path, QLocale("en_US"))));
    store.at(1).todo = "y";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path, QLocale("de_DE"))));
    EXPECT_EQ(TempFolder::read(path),
              QByteArray("[Orvane]\r\nOther=kept\r\nDateForm=dd.MM.yyyy|HH:mm:ss\r\n"
                         "[Schedule]\r\nName1=a\r\nObjective1=y\r\nDate1=04.03.2031\r\n"));

    ASSERT_TRUE(succeeded(writeScheduleFile(ScheduleStore(), path, QLocale("de_DE"))));
    EXPECT_EQ(TempFolder::read(path), QByteArray("[Orvane]\r\nOther=kept\r\n[Schedule]\r\n"));
    ASSERT_TRUE(succeeded(writeScheduleFile(ScheduleStore(), dir.path("none.ini"), QLocale("de_DE"))));
    EXPECT_FALSE(QFile::exists(dir.path("none.ini")));
}

// A date text that cannot be read shows the objective as due, and goes back
// to the file as it was until the objective is given a new date; it stays
// with its own objective when others are removed or added.
TEST(UnreadDates, AreWrittenBackUntilANewDateIsGiven)
{
    TempFolder dir;
    const QString path = dir.write("[Schedule]\r\nName1=a\r\nName2=b\r\nName3=c\r\nObjective1=x\r\n"
                                   "Objective2=y\r\nObjective3=z\r\nDate1=3/4/2031\r\nDate2=next Tuesday\r\n"
                                   "Date3=31/31/2031\r\n");
    const QLocale us("en_US");
    ScheduleStore store;
    EXPECT_TRUE(succeeded(readScheduleFile(store, path, us)));
    const LocalDateTime startOfToday(LocalDateTime::now().date);
    EXPECT_EQ(store.at(2).due, startOfToday);
    EXPECT_EQ(store.at(3).due, startOfToday);

    ASSERT_TRUE(store.removeByKey("a"));
    store.append(Objective{"d", "w", at(2031, 5, 6)});
    store.get("b")->todo = "changed";
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path, QLocale("de_DE"))));
    QByteArray bytes = TempFolder::read(path);
    for (const char *line : {"Date1=next Tuesday\r\n", "Date2=31/31/2031\r\n", "Date3=06.05.2031\r\n"})
        EXPECT_TRUE(bytes.contains(line)) << line << "\n" << bytes.toStdString();

    EXPECT_TRUE(succeeded(readScheduleFile(store, path, us)));
    store.get("c")->due = at(2031, 7, 8);
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path, us)));
    bytes = TempFolder::read(path);
    EXPECT_TRUE(bytes.contains("Date1=next Tuesday\r\n"));
    EXPECT_TRUE(bytes.contains("Date2=7/8/2031\r\n"));
}

}  // namespace
