#pragma once

#include "platform/local_date_time.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

// The general date text of the user's regional settings: the regional short
// date form, always with a four-digit year, then, unless the time of day is
// midnight, a blank and the regional time form with seconds.
QString generalDateText(const LocalDateTime &value, const QLocale &locale = QLocale::system());

// Reads a general date text back, to the second. Accepts every text that
// generalDateText writes under `locale`; the order of day and month is the
// locale's, so the US form ("3/4/2026 5:30:00 PM", "3/4/2026") reads as the
// fourth of March under the C locale and month-first or year-first locales.
std::optional<LocalDateTime> parseGeneralDateText(QStringView text,
                                                  const QLocale &locale = QLocale::system());

// The form in which generalDateText writes under `locale`, as a text to keep
// beside the dates, so that they can be read the same under any other
// settings: "M/d/yyyy|h:mm:ss AP|AM|PM" for US English, "dd.MM.yyyy|HH:mm:ss"
// for German.
QString dateFormRecord(const QLocale &locale = QLocale::system());

// Forgets the date forms worked out for each locale (on this thread), so that
// the next date text works them out again from the locale as it is now.
void resetDateFormCache();

// A date form read back from the text dateFormRecord gave.
class RecordedDateForm {
public:
    // nullopt when `record` is not a text that dateFormRecord writes.
    static std::optional<RecordedDateForm> read(QStringView record);

    // As parseGeneralDateText and generalDateText under the settings whose
    // form was recorded.
    std::optional<LocalDateTime> parse(QStringView text) const;
    QString write(const LocalDateTime &value) const;
    // The moment of a text exactly as write() gives it (no blank, zero or
    // part more or less); nullopt for any other text, which parse() may
    // still read.
    std::optional<LocalDateTime> parseWritten(QStringView text) const;

private:
    struct Data;
    std::shared_ptr<const Data> d;
};

// The date of the All Objectives window's fields: month 1 to 12, day and year
// as the user typed them, month first whatever the locale. A year of one or
// two digits means 2000 to 2029 (0 to 29) or 1930 to 1999 (30 to 99).
// nullopt when the texts do not form a date from the year 100 to 9999.
std::optional<QDate> dateFromParts(int month, QStringView dayText, QStringView yearText);
