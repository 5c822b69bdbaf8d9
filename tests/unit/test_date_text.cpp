/*
 * Checks the writing and reading of dates as text: generalDateText and parseGeneralDateText
 * against each other, dateFromParts on separate fields, and RecordedDateForm against the locale it
 * was recorded from. The case tables name a locale and a text; localeNamed and at turn these into
 * Qt values, and show prints what a failing check saw. Tables pin exact texts, while the
 * round-trip tests loop over years, random texts or all of Qt's locales and compare only what goes
 * in with what comes out. Readers answer with an optional, so a refused text is std::nullopt and
 * counts as unequal to any expected moment. The system locale cases run in child processes,
 * because that locale cannot be changed once used.
 */
#include "platform/date_text.h"
#include "platform/date_text_testing.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

namespace {

// A misspelt name does not fail here: QLocale falls back to another locale, such as C for an
// unknown language, so a typing error in a case table would quietly test the wrong one.
QLocale localeNamed(const std::string &name)
{
    return name == "C" ? QLocale::c() : QLocale(QString::fromStdString(name));
}

// Date and time stay two separate values with no time zone, so no moment is shifted or lost to
// daylight saving. Nothing is checked here: an impossible date such as 31 April gives an invalid
// QDate. Left-out time parts mean midnight, which is written as the date alone.
LocalDateTime at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return LocalDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

// Takes an optional so that one function serves both the expected moment, which converts on the
// call, and a parse result that may be empty. The ISO form keeps the seconds and does not depend
// on the locale under test.
std::string show(const std::optional<LocalDateTime> &value)
{
    if (!value)
        return "nullopt";
    return (value->date.toString(Qt::ISODate) + u' ' + value->time.toString(Qt::ISODate)).toStdString();
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace.
// Its printer for std::optional uses it too, which makes parse results readable in failure
// messages.
void PrintTo(const LocalDateTime &value, std::ostream *os)
{
    *os << show(value);
}

// ---- Every text we write reads back, to the second ----

class RoundTripEveryYear : public testing::TestWithParam<std::string> {};

// Makes 9900 years times 4 dates times 2 times, or 79,200 round trips, for each locale in the
// list.
TEST_P(RoundTripEveryYear, Years100To9999)
{
    const QLocale locale = localeNamed(GetParam());
    // Midnight, the first second of the day, both sides of noon, the last second.
    const QTime times[] = {QTime(0, 0),  QTime(0, 0, 1),   QTime(0, 59, 59), QTime(11, 59, 59),
                           QTime(12, 0), QTime(12, 30, 5), QTime(13, 5, 9),  QTime(23, 59, 59)};
    int failures = 0;
    // The failure limit is tested once a year, not inside the inner loops, so a broken format
    // reports at most 12 failures: 4 before the last year and 8 within it.
    for (int year = 100; year <= 9999 && failures < 5; ++year) {
        // The end of February follows the leap year rule because QDate(1900, 2, 29) would be
        // invalid. The other dates mix one-digit and two-digit days and months, so padding and its
        // absence are both met.
        const QDate dates[] = {QDate(year, 1, 1), QDate(year, 2, QDate::isLeapYear(year) ? 29 : 28),
                               QDate(year, 10, 7), QDate(year, 12, 31)};
        // For 2026, where 2026 % 8 is 2, date 0 takes times 2 and 5, date 1 takes 3 and 6, date 2
        // takes 4 and 7, and date 3 takes 5 and 0. Over eight years in a row each position in
        // dates meets each time twice.
        for (int k = 0; k < 4; ++k) {
            // Two times per date, a different pair each year, so all of them meet all dates.
            for (const QTime &time : {times[(year + k) % 8], times[(year + k + 3) % 8]}) {
                const LocalDateTime value(dates[k], time);
                const QString text = generalDateText(value, locale);
                const auto back = parseGeneralDateText(text, locale);
                // Comparing the optional with a plain value also catches a text that could not be
                // read at all, since an empty optional differs from every value.
                if (back != value) {
                    ADD_FAILURE() << show(value) << " wrote \"" << text.toStdString() << "\" and read "
                                  << show(back);
                    ++failures;
                }
            }
        }
    }
}

// The locale name itself becomes the end of the test name. GoogleTest allows only letters, digits
// and underscores there, so a name written with a hyphen could not be added without changing the
// generator.
INSTANTIATE_TEST_SUITE_P(Locales, RoundTripEveryYear,
                         testing::Values("en_US", "en_GB", "de_DE", "ja_JP", "fr_FR", "ko_KR", "ar_EG",
                                         "fa_IR", "C"),
                         [](const testing::TestParamInfo<std::string> &caseInfo) { return caseInfo.param; });

// Every locale Qt knows: catches format strings our reading of them gets wrong
// (quoted words, AM/PM before the hour, texts with blanks and dots, odd digits).
TEST(RoundTripAllLocales, SampleValues)
{
    // Between them these cover midnight, an afternoon hour with one-digit parts, the lowest and
    // highest year, the hour after noon that a 12-hour clock writes as 12, and a leap day.
    const LocalDateTime values[] = {at(2026, 3, 4), at(2026, 3, 4, 17, 5, 9), at(100, 1, 2, 0, 0, 1),
                                    at(9999, 12, 31, 12, 59, 59), at(2024, 2, 29, 9, 7, 0)};
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(locales.isEmpty());
    for (const QLocale &locale : locales) {
        for (const LocalDateTime &value : values) {
            const QString text = generalDateText(value, locale);
            EXPECT_EQ(parseGeneralDateText(text, locale), value)
                << locale.name().toStdString() << ": \"" << text.toStdString() << "\"";
        }
    }
}

// ---- The written form ----

struct WrittenCase {
    // Points to a string literal, which lives as long as the program, so the copies GoogleTest
    // makes of the case stay valid.
    const char *locale;
    LocalDateTime value;
    // UTF-8, since some expected texts hold AM/PM words that are not ASCII.
    const char *text;
};

// Without a printer GoogleTest would dump the bytes of the struct, pointer values included, which
// says nothing about the case and can change from run to run.
void PrintTo(const WrittenCase &c, std::ostream *os)
{
    *os << c.locale << " " << show(c.value);
}

class WrittenForm : public testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenForm, Text)
{
    const WrittenCase &c = GetParam();
    // The comparison is exact, down to blanks and padding. The round-trip tests cannot replace it,
    // because they would also pass for a wrong form that the reader happens to accept.
    EXPECT_EQ(generalDateText(c.value, localeNamed(c.locale)), QString::fromUtf8(c.text));
}

// Under en_US hour 17 becomes 5 PM, hour 0 becomes 12 AM and hour 12 stays 12 PM. Only an exact
// midnight drops the time: five minutes later it is written in full.
INSTANTIATE_TEST_SUITE_P(Cases, WrittenForm,
                         testing::Values(
                             // Four-digit year and seconds although the locale's short forms have neither.
                             WrittenCase{"en_US", at(2026, 3, 4, 17, 30), "3/4/2026 5:30:00 PM"},
                             WrittenCase{"en_US", at(2026, 3, 4), "3/4/2026"},  // midnight: the date alone
                             WrittenCase{"en_US", at(2026, 3, 4, 0, 5), "3/4/2026 12:05:00 AM"},
                             WrittenCase{"en_US", at(2026, 3, 4, 12, 5), "3/4/2026 12:05:00 PM"},
                             WrittenCase{"en_US", at(100, 1, 2), "1/2/0100"},
                             WrittenCase{"en_GB", at(2026, 3, 4, 17, 30, 5), "04/03/2026 17:30:05"},
                             WrittenCase{"de_DE", at(2026, 3, 4, 9, 0, 1), "04.03.2026 09:00:01"},
                             WrittenCase{"ja_JP", at(2026, 3, 4, 9, 0, 1), "2026/03/04 9:00:01"},
                             WrittenCase{"ko_KR", at(2026, 3, 4, 17, 30), "2026. 3. 4. 오후 5:30:00"},
                             // ASCII digits and no right-to-left marks, in the locale's order.
                             WrittenCase{"ar_EG", at(2026, 3, 4, 17, 30), "4/3/2026 5:30:00 م"},
                             WrittenCase{"fa_IR", at(2026, 3, 4, 17, 30), "2026/3/4 17:30:00"},
                             // Month names become numbers, month first.
                             WrittenCase{"C", at(2026, 3, 4, 17, 30), "3/4/2026 17:30:00"},
                             WrittenCase{"C", at(2026, 3, 4), "3/4/2026"}));

// ---- Reading other texts ----

struct ReadCase {
    const char *locale;
    const char *text;
    // A plain value, not an optional, so this table can only describe texts that must be read.
    // Texts that must be refused belong in RejectCase.
    LocalDateTime expected;
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.locale << " \"" << c.text << "\"";
}

// The plain TEST(Reads, ...) further down is a separate suite and does not use this fixture: the
// parameterized tests run under prefixed names such as UsForm/Reads.
class Reads : public testing::TestWithParam<ReadCase> {};

TEST_P(Reads, Text)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(parseGeneralDateText(QString::fromUtf8(c.text), localeNamed(c.locale)), c.expected)
        << c.locale << ": \"" << c.text << "\"";
}

// Both the text and the locale decide the order. ja_JP writes the year first, yet a text ending in
// 2026 can only have its year last, and it is then read month first as 4 March. The same text
// under en_GB or de_DE is 3 April. The English PM is understood under de_DE too, although that
// locale uses a 24-hour clock.
INSTANTIATE_TEST_SUITE_P(
    UsForm, Reads,
    testing::Values(
        // The US form: month first under the C locale and under locales that are not day-first.
        ReadCase{"C", "3/4/2026 5:30:00 PM", at(2026, 3, 4, 17, 30)},
        ReadCase{"C", "3/4/2026", at(2026, 3, 4)},
        ReadCase{"en_US", "3/4/2026 5:30:00 PM", at(2026, 3, 4, 17, 30)},
        ReadCase{"ja_JP", "3/4/2026 5:30:00 PM", at(2026, 3, 4, 17, 30)},
        ReadCase{"ko_KR", "3/4/2026 5:30:00 PM", at(2026, 3, 4, 17, 30)},
        ReadCase{"fa_IR", "3/4/2026", at(2026, 3, 4)},
        // Day-first locales keep their order, whatever the separator.
        ReadCase{"en_GB", "3/4/2026", at(2026, 4, 3)}, ReadCase{"de_DE", "3/4/2026", at(2026, 4, 3)},
        ReadCase{"de_DE", "3/4/2026 5:30:00 PM", at(2026, 4, 3, 17, 30)}));

// With a marker, 12 AM is hour 0, 12 PM is hour 12, and 11 PM is 11 + 12 = 23. Missing seconds
// count as 0. The times inside the spring gaps of 8 March (US) and 29 March (Europe) would be
// moved or refused if the reader went through a time zone.
INSTANTIATE_TEST_SUITE_P(
    TimeOfDay, Reads,
    testing::Values(ReadCase{"en_US", "3/4/2026 12:00:00 AM", at(2026, 3, 4)},
                    ReadCase{"en_US", "3/4/2026 12:30:15 AM", at(2026, 3, 4, 0, 30, 15)},
                    ReadCase{"en_US", "3/4/2026 12:30:15 PM", at(2026, 3, 4, 12, 30, 15)},
                    ReadCase{"en_US", "3/4/2026 1:00:00 am", at(2026, 3, 4, 1)},
                    ReadCase{"en_US", "3/4/2026 11:59:59 pM", at(2026, 3, 4, 23, 59, 59)},
                    ReadCase{"en_US", "3/4/2026 5:30PM", at(2026, 3, 4, 17, 30)},  // no seconds, no blank
                    ReadCase{"en_US", "3/4/2026 17:30",
                             at(2026, 3, 4, 17, 30)},  // 24-hour under a 12-hour locale
                    ReadCase{"en_US", "3/4/2026 00:00:01", at(2026, 3, 4, 0, 0, 1)},
                    ReadCase{"en_GB", "04/03/2026 17:30", at(2026, 3, 4, 17, 30)},
                    ReadCase{"en_GB", "04/03/2026 5:30 pm", at(2026, 3, 4, 17, 30)},
                    ReadCase{"en_US", "  \t3/4/2026 5:30:00 PM  ", at(2026, 3, 4, 17, 30)},
                    // A naive wall-clock time inside the US spring-forward gap survives.
                    ReadCase{"en_US", "3/8/2026 2:30:00 AM", at(2026, 3, 8, 2, 30)},
                    ReadCase{"de_DE", "29.03.2026 02:30:00", at(2026, 3, 29, 2, 30)}));

// The length of a number matters as well as its place. Under ko_KR "26. 3. 4." follows the
// locale's year-first order and gives 2026, while under en_GB the four digits at the front of
// "2026-03-04" override the day-first order, and the rest is then month, day. Right-to-left marks
// between the parts are skipped, and digits of other scripts count by their value.
INSTANTIATE_TEST_SUITE_P(
    LocaleTexts, Reads,
    testing::Values(
        // The locale's own AM/PM texts, any letter case, before or after the time.
        ReadCase{"ko_KR", "2026. 3. 4. 오후 5:30:00", at(2026, 3, 4, 17, 30)},
        ReadCase{"ko_KR", "2026. 3. 4. PM 5:30:00", at(2026, 3, 4, 17, 30)},
        ReadCase{"sq_AL", "4.3.2026 5:05:09 e pasdites", at(2026, 3, 4, 17, 5, 9)},
        ReadCase{"en_CA", "2026-03-04 5:05 p.m.", at(2026, 3, 4, 17, 5)},
        ReadCase{"yue_HK", "2026/3/4 下午5:05:09", at(2026, 3, 4, 17, 5, 9)},
        // What Qt itself writes: the locale's digits and right-to-left marks.
        ReadCase{"ar_EG", "٤‏/٣‏/٢٠٢٦ ٥:٠٥ م", at(2026, 3, 4, 17, 5)},
        ReadCase{"fa_IR", "۲۰۲۶/۳/۴ ۱۷:۰۵", at(2026, 3, 4, 17, 5)},
        ReadCase{"de_DE", "04.03.26 17:05", at(2026, 3, 4, 17, 5)},
        // Short years: 0-29 are 20xx, 30-99 are 19xx; three digits are literal.
        ReadCase{"en_US", "3/4/29", at(2029, 3, 4)}, ReadCase{"en_US", "3/4/30", at(1930, 3, 4)},
        ReadCase{"en_US", "3/4/126", at(126, 3, 4)}, ReadCase{"ko_KR", "26. 3. 4.", at(2026, 3, 4)},
        // A long year first under a year-last locale is year, month, day.
        ReadCase{"en_GB", "2026-03-04 17:30:00", at(2026, 3, 4, 17, 30)},
        ReadCase{"en_US", "2026-03-04", at(2026, 3, 4)}, ReadCase{"en_US", "2/29/2028", at(2028, 2, 29)}));

// ---- Texts that are not dates ----

struct RejectCase {
    // There is no field for an expected value, because the only right answer for these cases is
    // std::nullopt.
    const char *locale;
    const char *text;
};

void PrintTo(const RejectCase &c, std::ostream *os)
{
    *os << c.locale << " \"" << c.text << "\"";
}

class Rejects : public testing::TestWithParam<RejectCase> {};

TEST_P(Rejects, Text)
{
    const RejectCase &c = GetParam();
    // The whole text must be refused. Returning the date from a text whose time part is bad would
    // fail here as well.
    EXPECT_EQ(parseGeneralDateText(QString::fromUtf8(c.text), localeNamed(c.locale)), std::nullopt)
        << c.locale << ": \"" << c.text << "\"";
}

// With a marker the hour must be 1 to 12, so 13 PM and 0 AM are refused; without one it must be 0
// to 23, so 24:00 is refused rather than carried to the next day. "13/4/2026" under en_US is not
// tried again with the day first. "0099" is refused because four digits are taken literally,
// unlike the two-digit "99", which means 1999.
INSTANTIATE_TEST_SUITE_P(
    Invalid, Rejects,
    testing::Values(RejectCase{"en_US", "4/31/2026"},  // 31 April
                    RejectCase{"en_US", "2/29/2027"},  // not a leap year
                    RejectCase{"en_GB", "31/04/2026"}, RejectCase{"en_US", "13/4/2026"},
                    RejectCase{"en_US", "0/4/2026"}, RejectCase{"en_US", "3/0/2026"},
                    RejectCase{"en_US", "3/4/0099"},  // before the year 100
                    RejectCase{"en_US", "3/4/10000"}, RejectCase{"en_US", "3/4/2026 25:00:00"},
                    RejectCase{"en_US", "3/4/2026 24:00"}, RejectCase{"en_US", "3/4/2026 13:00:00 PM"},
                    RejectCase{"en_US", "3/4/2026 0:30 AM"}, RejectCase{"en_US", "3/4/2026 5:60"},
                    RejectCase{"en_US", "3/4/2026 5:30:60"},
                    RejectCase{"en_US", "3/4/2026 PM 5:30 PM"},  // two markers
                    RejectCase{"en_US", "3/4/2026 5:30:00 XM"}, RejectCase{"en_US", "3/4/2026 5"},
                    RejectCase{"en_US", "3/4/2026 5:30:00:01"}, RejectCase{"en_US", "3/4/2026PM"},
                    RejectCase{"en_US", "3/4/2026T17:30"}));

// Numbers too long for an integer must be refused, not wrapped into a range that looks valid.
// Separators must stand singly between numbers, and a word that is no AM/PM marker spoils the
// text. Month names are not read, even under the C locale.
INSTANTIATE_TEST_SUITE_P(Garbage, Rejects,
                         testing::Values(RejectCase{"en_US", ""}, RejectCase{"en_US", "   "},
                                         RejectCase{"en_US", "garbage"}, RejectCase{"en_US", "3/4"},
                                         RejectCase{"en_US", "3/4/2026/5"}, RejectCase{"en_US", "3x4x2026"},
                                         RejectCase{"en_US", "-3/4/2026"}, RejectCase{"en_US", "3//4/2026"},
                                         RejectCase{"en_US", "/3/4/2026"}, RejectCase{"en_US", "3/4/2026 /"},
                                         RejectCase{"en_US", "PM"},
                                         RejectCase{"en_US", "99999999999999999999/4/2026"},
                                         RejectCase{"en_US", "3/4/2026 99999999999:00"},
                                         RejectCase{"de_DE", "04.03.2026 g. 17:30"},
                                         RejectCase{"C", "4 Mar 2026"}));

// Covers four shapes of long input: separators only, one endless number, a valid date repeated to
// 180,000 characters, and a valid date whose stray last letter hides behind 300 blanks.
TEST(Rejects, VeryLongTexts)
{
    const QLocale us("en_US");
    EXPECT_EQ(parseGeneralDateText(QString(100000, u'/'), us), std::nullopt);
    EXPECT_EQ(parseGeneralDateText(QString(100000, u'7'), us), std::nullopt);
    EXPECT_EQ(parseGeneralDateText(QStringLiteral("3/4/2026 ").repeated(20000), us), std::nullopt);
    EXPECT_EQ(parseGeneralDateText(QStringLiteral("3/4/2026") + QString(300, u' ') + u'x', us), std::nullopt);
}

// Random texts from the characters dates are made of: nothing crashes, and a
// text that is read gives a value that reads back the same once written.
TEST(Rejects, RandomTextsReadConsistently)
{
    // Besides the usual characters it holds a tab, a right-to-left mark and an Arabic-Indic digit,
    // so blanks, skipped marks and digits of another script get mixed into the texts.
    const QString alphabet = QStringLiteral("0123456789/:.- APMapm\t\u200F٣");
    // The seed is fixed and the standard defines the output of mt19937 exactly, so a failure comes
    // back on the next run. Plain remainders keep this true, whereas the standard distributions
    // may differ between libraries. One generator runs on through the loop, so each locale gets
    // different texts.
    std::mt19937 random(20260304);
    for (const char *name : {"en_US", "de_DE", "ja_JP", "ko_KR", "C"}) {
        const QLocale locale = localeNamed(name);
        for (int i = 0; i < 20000; ++i) {
            QString text;
            // Gives lengths from 0 to 23, so empty texts come up too.
            const int length = int(random() % 24);
            for (int k = 0; k < length; ++k)
                text += alphabet.at(int(random() % alphabet.size()));
            const auto value = parseGeneralDateText(text, locale);
            if (!value)
                continue;
            // Stops the test at the first invalid value, before it is handed to the writer.
            ASSERT_TRUE(value->isValid()) << text.toStdString();
            // The random text itself need not come back, since "03/4/26" would be written as
            // "3/4/2026". What must stay the same is the moment.
            EXPECT_EQ(parseGeneralDateText(generalDateText(*value, locale), locale), value)
                << name << ": \"" << text.toStdString() << "\"";
        }
    }
}

// Alternating locales must not share what is derived from one of them.
TEST(Reads, LocalesKeptApart)
{
    // One pass is not enough: if something derived from a locale were kept between calls, the
    // later rounds would show whether the other locale had replaced it.
    const QLocale us("en_US"), gb("en_GB");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parseGeneralDateText(u"3/4/2026", us), at(2026, 3, 4));
        EXPECT_EQ(parseGeneralDateText(u"3/4/2026", gb), at(2026, 4, 3));
        EXPECT_EQ(generalDateText(at(2026, 3, 4, 17), us), QStringLiteral("3/4/2026 5:00:00 PM"));
        EXPECT_EQ(generalDateText(at(2026, 3, 4, 17), gb), QStringLiteral("04/03/2026 17:00:00"));
    }
}

// ---- The user's regional settings (the default locale argument) ----

struct SystemCase {
    // On Unix LC_ALL overrides LANG and the other LC_ variables, so the case does not depend on
    // the settings of the machine that runs it.
    const char *lcAll;
    int month;  // "3/4/2026" reads as this month and day
    int day;
};

void PrintTo(const SystemCase &c, std::ostream *os)
{
    *os << "LC_ALL=" << c.lcAll;
}

class SystemLocale : public testing::TestWithParam<SystemCase> {};

// The system locale is fixed at its first use, so each case runs in a fresh
// process (a threadsafe death test re-executes this binary).
TEST_P(SystemLocale, ReadsItsOwnTextAndItsOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SystemCase c = GetParam();
    // Only the exit code comes back from the child, so both checks are folded into 0 or 1. The
    // variable is set before the first call that uses the default locale, as a later change would
    // have no effect. The parent's environment stays untouched for the next case.
    EXPECT_EXIT(
        {
            setenv("LC_ALL", c.lcAll, 1);
            const LocalDateTime value = at(2026, 3, 4, 17, 5, 9);
            const bool roundTrip = parseGeneralDateText(generalDateText(value)) == value;
            const bool order = parseGeneralDateText(u"3/4/2026") == at(2026, c.month, c.day);
            std::exit(roundTrip && order ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemLocale,
                         testing::Values(SystemCase{"de_DE.UTF-8", 4, 3}, SystemCase{"en_GB.UTF-8", 4, 3},
                                         SystemCase{"en_US.UTF-8", 3, 4}, SystemCase{"ja_JP.UTF-8", 3, 4},
                                         SystemCase{"C", 3, 4}),
                         [](const testing::TestParamInfo<SystemCase> &caseInfo) {
                             std::string name = caseInfo.param.lcAll;
                             // Cuts "de_DE.UTF-8" to "de_DE", because dots and hyphens are not
                             // allowed in test names. For "C" find returns npos and substr keeps
                             // the whole text. Two cases that differ only after the dot would get
                             // the same name, which GoogleTest refuses.
                             return name.substr(0, name.find('.'));
                         });

// ---- The All Objectives window's date fields ----

struct PartsCase {
    int month;
    const char *day;
    const char *year;
    // Empty means the parts must be refused, which lets one struct and one test serve both the
    // valid and the invalid table.
    std::optional<QDate> expected;
};

void PrintTo(const PartsCase &c, std::ostream *os)
{
    *os << c.month << " \"" << c.day << "\" \"" << c.year << "\"";
}

class DateFromParts : public testing::TestWithParam<PartsCase> {};

TEST_P(DateFromParts, Date)
{
    const PartsCase &c = GetParam();
    // No locale is passed: the month comes as a number of its own, so there is no order to work
    // out.
    EXPECT_EQ(dateFromParts(c.month, QString::fromUtf8(c.day), QString::fromUtf8(c.year)), c.expected)
        << c.month << " / \"" << c.day << "\" / \"" << c.year << "\"";
}

// Years of one or two digits go through the same split as in typed dates: "0" gives 2000, "05"
// gives 2005, "29" gives 2029 and "30" gives 1930. From three digits on the number is literal, so
// "999" is the year 999. Blanks around a field are dropped.
INSTANTIATE_TEST_SUITE_P(
    Valid, DateFromParts,
    testing::Values(PartsCase{3, "4", "2026", QDate(2026, 3, 4)},  // month first, always
                    PartsCase{3, " 04 ", " 2026\t", QDate(2026, 3, 4)},
                    PartsCase{2, "29", "2028", QDate(2028, 2, 29)},
                    PartsCase{12, "31", "9999", QDate(9999, 12, 31)},
                    PartsCase{1, "1", "100", QDate(100, 1, 1)}, PartsCase{1, "1", "0", QDate(2000, 1, 1)},
                    PartsCase{1, "1", "29", QDate(2029, 1, 1)}, PartsCase{1, "1", "30", QDate(1930, 1, 1)},
                    PartsCase{1, "1", "99", QDate(1999, 1, 1)}, PartsCase{1, "1", "05", QDate(2005, 1, 1)},
                    PartsCase{1, "1", "999", QDate(999, 1, 1)},
                    PartsCase{3, "٤", "٢٠٢٦", QDate(2026, 3, 4)}));  // other decimal digits

// The count of digits decides, not the value: "99" is 1999, but "099" is literally the year 99 and
// falls below the lowest year, 100. Signs, decimal points and blanks inside a number are refused,
// and so are numbers too long for an integer.
INSTANTIATE_TEST_SUITE_P(
    Invalid, DateFromParts,
    testing::Values(PartsCase{4, "31", "2026", std::nullopt}, PartsCase{2, "29", "2027", std::nullopt},
                    PartsCase{2, "30", "2028", std::nullopt}, PartsCase{3, "0", "2026", std::nullopt},
                    PartsCase{0, "4", "2026", std::nullopt}, PartsCase{13, "4", "2026", std::nullopt},
                    PartsCase{3, "", "2026", std::nullopt}, PartsCase{3, "4", "", std::nullopt},
                    PartsCase{3, "  ", "2026", std::nullopt}, PartsCase{3, "x", "2026", std::nullopt},
                    PartsCase{3, "+4", "2026", std::nullopt}, PartsCase{3, "-4", "2026", std::nullopt},
                    PartsCase{3, "4.0", "2026", std::nullopt}, PartsCase{3, "4", "20 26", std::nullopt},
                    PartsCase{3, "4", "099", std::nullopt}, PartsCase{3, "4", "0099", std::nullopt},
                    PartsCase{3, "4", "10000", std::nullopt},
                    PartsCase{3, "4", "99999999999999999999", std::nullopt},
                    PartsCase{3, "99999999999999999999", "2026", std::nullopt}));

// ---- The recorded date form ----

// For every locale Qt knows, the recorded form writes and reads exactly as
// the locale itself does.
TEST(DateFormRecord, EveryLocaleReadsBackAsItself)
{
    const LocalDateTime values[] = {at(2026, 3, 4), at(2026, 12, 20, 17, 5, 9), at(2024, 2, 29, 0, 0, 1),
                                    at(9999, 12, 31, 12, 59, 59), at(2031, 11, 13, 9, 7, 0)};
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString record = dateFormRecord(locale);
        const std::optional<RecordedDateForm> form = RecordedDateForm::read(record);
        // An assertion rather than an expectation, since the loop below dereferences the form.
        ASSERT_TRUE(form) << locale.name().toStdString() << ": " << record.toStdString();
        for (const LocalDateTime &value : values) {
            EXPECT_EQ(form->write(value), generalDateText(value, locale)) << record.toStdString();
            // The text comes from the locale's own writer, not from the form's, so the form must
            // be able to read what was written without it.
            EXPECT_EQ(form->parse(generalDateText(value, locale)), value) << record.toStdString();
        }
    }
}

// parseWritten reads a text only where it is exactly what write() gives for
// the moment it reads: for every locale, the written texts and texts a
// blank, a zero, a time or a digit away from them.
TEST(DateFormRecord, ReadsAsWrittenOnlyTheTextsItWrites)
{
    const LocalDateTime values[] = {at(2026, 3, 4), at(2026, 12, 20, 17, 5, 9), at(2024, 2, 29, 0, 0, 1),
                                    at(2031, 11, 13, 9, 7, 0)};
    for (const QLocale &locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const std::optional<RecordedDateForm> form = RecordedDateForm::read(dateFormRecord(locale));
        ASSERT_TRUE(form);
        for (const LocalDateTime &value : values) {
            const QString text = form->write(value);
            const std::optional<LocalDateTime> read = form->parseWritten(text);
            // A missing result is no failure here: parseWritten may decline a text, even one that
            // write() produced, but it must not read it as another moment.
            if (read)
                EXPECT_EQ(*read, value) << text.toStdString();
            // Turns the first 3 into a 4, so "3/4/2026" becomes "4/4/2026", which may be a
            // properly written text of another day. Without a 3 the text stays as it was and the
            // check below still holds.
            QString changedDigit = text;
            if (const qsizetype digit = changedDigit.indexOf(u'3'); digit >= 0)
                changedDigit[digit] = u'4';
            for (const QString &near : {QStringLiteral(" ") + text, text + QStringLiteral(" "), QStringLiteral("0") + text, text + QStringLiteral(" 00:00:00"),
                                        text + QStringLiteral("0"), changedDigit}) {
                // Writing the result must give the same text again. Reading "03/4/2026" under
                // en_US would fail here, since the form writes "3/4/2026", and so would an added "
                // 00:00:00", because midnight is written without a time.
                if (const std::optional<LocalDateTime> other = form->parseWritten(near))
                    EXPECT_EQ(form->write(*other), near) << locale.name().toStdString() << ": " << near.toStdString();
            }
        }
    }
    // The usual forms take the quick way.
    for (const char *name : {"C", "en_US", "de_DE", "ja_JP"}) {
        const std::optional<RecordedDateForm> form = RecordedDateForm::read(dateFormRecord(localeNamed(name)));
        // Here a missing result does fail, unlike in the loop above. Otherwise a parseWritten that
        // declined everything would pass the whole test.
        EXPECT_EQ(form->parseWritten(form->write(values[1])), values[1]) << name;
    }
}

struct LocaleRecordCase {
    const char *locale;
    // The date form, a bar and the time form, followed by the AM and PM texts, each after a bar,
    // only where the time form has a marker.
    const char *record;
};

class RecordOfLocale : public testing::TestWithParam<LocaleRecordCase> {};

TEST_P(RecordOfLocale, IsWhatWeWrite)
{
    const LocaleRecordCase &c = GetParam();
    EXPECT_EQ(dateFormRecord(localeNamed(c.locale)), QString::fromUtf8(c.record)) << c.locale;
}

// A single letter means no padding and a double one means two digits: 4 March is "3/4" in the
// en_US form and "04.03" in the de_DE form. ko_KR puts its marker before the hour, and the C
// locale gets a numeric form in place of its month names.
INSTANTIATE_TEST_SUITE_P(
    CommonLocales, RecordOfLocale,
    testing::Values(LocaleRecordCase{"en_US", "M/d/yyyy|h:mm:ss AP|AM|PM"},
                    LocaleRecordCase{"de_DE", "dd.MM.yyyy|HH:mm:ss"},
                    LocaleRecordCase{"ja_JP", "yyyy/MM/dd|H:mm:ss"},
                    LocaleRecordCase{"ko_KR", "yyyy. M. d.|ap h:mm:ss|\uc624\uc804|\uc624\ud6c4"},
                    LocaleRecordCase{"C", "M/d/yyyy|HH:mm:ss"}),
    [](const testing::TestParamInfo<LocaleRecordCase> &caseInfo) { return caseName(caseInfo.param.locale); });

struct RefusedRecordCase {
    const char *label;
    // A QByteArray keeps its own length, which one case needs: its record holds a zero byte, where
    // a plain C string would end.
    QByteArray record;
};

// Prints hex because some records hold control characters or bytes that are not valid UTF-8, which
// would garble the test output.
void PrintTo(const RefusedRecordCase &c, std::ostream *os)
{
    *os << c.label << " " << c.record.toHex().constData();
}

class RefusedRecord : public testing::TestWithParam<RefusedRecordCase> {};

// Among the refused records are some that would lose part of a moment: "d/M/yyyy|HH:mm" drops the
// seconds, and equal AM and PM texts would make 5:00 and 17:00 look the same.
TEST_P(RefusedRecord, IsNotRead)
{
    const RefusedRecordCase &c = GetParam();
    EXPECT_FALSE(RecordedDateForm::read(QString::fromUtf8(c.record))) << c.record.toHex().constData();
}

// The labels hold blanks, which GoogleTest does not accept in test names, so they go through
// caseName. Both tables of refused records share this function, and labels must stay distinct
// within a table.
std::string refusedRecordName(const testing::TestParamInfo<RefusedRecordCase> &info)
{
    return caseName(info.param.label);
}

// A record that is not exactly what we write is refused whole, never half followed.
INSTANTIATE_TEST_SUITE_P(Damaged, RefusedRecord,
                         testing::Values(RefusedRecordCase{"empty", ""},
                                         RefusedRecordCase{"date form alone", "M/d/yyyy"},
                                         RefusedRecordCase{"empty time form", "M/d/yyyy|"},
                                         RefusedRecordCase{"month twice", "M/M/yyyy|HH:mm:ss"},
                                         RefusedRecordCase{"two digit year", "d/M/yy|HH:mm:ss"},
                                         RefusedRecordCase{"no seconds", "d/M/yyyy|HH:mm"},
                                         RefusedRecordCase{"weekday name", "dddd d/M/yyyy|HH:mm:ss"},
                                         RefusedRecordCase{"day texts without AP", "d/M/yyyy|HH:mm:ss|AM|PM"},
                                         RefusedRecordCase{"AP without day texts", "d/M/yyyy|h:mm:ss AP"},
                                         RefusedRecordCase{"same AM and PM", "d/M/yyyy|h:mm:ss AP|AM|AM"},
                                         RefusedRecordCase{"empty AM", "d/M/yyyy|h:mm:ss AP||PM"},
                                         RefusedRecordCase{"one day text", "d/M/yyyy|HH:mm:ss|x"},
                                         RefusedRecordCase{"12 hour clock without AP", "d/M/yyyy|hh:mm:ss"},
                                         RefusedRecordCase{"space before the bar", "d/M/yyyy |HH:mm:ss"}),
                         refusedRecordName);

// Records whose texts would misread some dates: a time of day in the first
// hour of a year-100 date, and an AM text holding a digit that a day can equal.
INSTANTIATE_TEST_SUITE_P(
    MisreadSomeDates, RefusedRecord,
    testing::Values(RefusedRecordCase{"time in the first hour of year 100",
                                      QByteArray("M/d/yyyy|h:m" + QByteArray(43, '\v') + QByteArray(1, '\0')
                                                 + "sAP|\v\v|PM")},
                    RefusedRecordCase{"AM text holding a day digit",
                                      QByteArray("M\235d\254yyyy\377\376|h:m\302\240\252sAP|\3664\364|JO")}),
    refusedRecordName);

// The quick reading of the texts we write gives what the full reading gives:
// for every text written under every locale, and for texts one edit away
// from them (a character dropped, a zero put in, a digit changed, a letter's
// case turned), which the quick reading must leave to the full one or read
// the same.
std::vector<QString> editsOf(const QString &text)
{
    std::vector<QString> edits;
    // Runs one step past the last character so that a zero is also appended at the end; the break
    // then keeps at(i) inside the text. "3/4/2026" gives 9 insertions, 8 removals and 6 changed
    // digits, 23 edits in all.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        edits.push_back(QString(text).insert(i, u'0'));
        if (i == text.size())
            break;
        edits.push_back(QString(text).remove(i, 1));
        const QChar c = text.at(i);
        // Counts up by one and turns 9 into 0, so the changed character is always a digit and
        // always differs in value from the old one.
        if (c.isDigit())
            edits.push_back(QString(text).replace(i, 1, QChar(u'0' + (c.digitValue() + 1) % 10)));
        // Letters without case, such as Korean ones, come out unchanged. That edit merely repeats
        // the original text.
        if (c.isLetter())
            edits.push_back(QString(text).replace(i, 1, c.isUpper() ? c.toLower() : c.toUpper()));
    }
    return edits;
}

TEST(QuickReading, AgreesWithTheFullReadingUnderEveryLocale)
{
    const LocalDateTime samples[] = {LocalDateTime(QDate(2026, 3, 4), QTime(17, 30, 5)),
                                     LocalDateTime(QDate(2026, 12, 31), QTime(0, 0, 1)),
                                     LocalDateTime(QDate(100, 1, 1)),
                                     LocalDateTime(QDate(9999, 10, 12), QTime(12, 0, 0)),
                                     LocalDateTime(QDate(2031, 11, 2), QTime(9, 5, 59)),
                                     LocalDateTime(QDate(2026, 1, 22), QTime(23, 59, 59))};
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale &locale : locales) {
        for (const LocalDateTime &sample : samples) {
            const QString text = generalDateText(sample, locale);
            // Two refusals compare equal as well, so this checks agreement only. That written
            // texts are read correctly is left to the round-trip tests.
            ASSERT_EQ(parseGeneralDateText(text, locale), parseGeneralDateTextInFull(text, locale))
                << locale.name().toStdString() << " " << text.toStdString();
            for (const QString &edit : editsOf(text)) {
                // Many edits are still valid dates, such as "3/4/2027" from "3/4/2026", and others
                // are not dates at all. The quick reading has to match on both kinds, and the
                // first difference ends the test.
                ASSERT_EQ(parseGeneralDateText(edit, locale), parseGeneralDateTextInFull(edit, locale))
                    << locale.name().toStdString() << " " << edit.toStdString();
            }
        }
    }
}
