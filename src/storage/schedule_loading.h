#pragma once

#include "platform/date_text.h"
#include "storage/schedule_store.h"

#include <QHash>
#include <QLocale>
#include <QString>

#include <future>
#include <optional>
#include <system_error>

// What the loads of the schedule file share, whichever way they read it.

// Texts that share their characters are equal without reading them.
inline bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Gives each name read from the file a form no earlier record has: the name
// itself, else the name followed by 1, 2, ... The search for a name starts
// where the last search for the same name ended, since the names taken only
// grow; so many copies of one name load in linear time, with the same results
// as a search from 1 each time.
class UniqueNames {
public:
    explicit UniqueNames(const ScheduleStore &names) : store(names) {}

    QString take(const QString &name)
    {
        if (!store.get(name))
            return name;
        int counter = nextCounter.value(name, 1);
        QString candidate = name + QString::number(counter);
        while (store.get(candidate))
            candidate = name + QString::number(++counter);
        nextCounter.insert(name, counter + 1);
        return candidate;
    }

private:
    const ScheduleStore &store;       // the records so far, filed under their names
    QHash<QString, int> nextCounter;  // where the next search for a name starts
};

// How a file's dates are read: in the form the file records for them
// (`record`, the value of its DateForm key), else (a file from before the
// record, or a damaged one) in the form of the current regional settings,
// which also reads the US form. A text that the recorded form cannot read was
// not written in it (every text we write reads back), so a hand-written date
// in the current form is read too.
class DateReader {
public:
    DateReader(const QString &record, const QLocale &current)
            : recorded(RecordedDateForm::read(record)), locale(current), currentForm(dateFormRecord(current)),
              written(recorded ? recorded : RecordedDateForm::read(currentForm)),
              writtenAsCurrent(!recorded || record == currentForm)
    {}

    // The moment of a text exactly as the file's form writes it (the
    // recorded one, else that of the current settings), else nullopt.
    std::optional<LocalDateTime> readWritten(QStringView text) const
    {
        return written ? written->parseWritten(text) : std::nullopt;
    }
    // Whether that form is the one a save under the current settings writes.
    bool writesAsCurrent() const { return writtenAsCurrent; }

    std::optional<LocalDateTime> operator()(QStringView text) const
    {
        if (recorded) {
            if (std::optional<LocalDateTime> value = recorded->parse(text))
                return value;
        }
        return parseGeneralDateText(text, locale);
    }

private:
    std::optional<RecordedDateForm> recorded;
    QLocale locale;
    QString currentForm;
    std::optional<RecordedDateForm> written;
    bool writtenAsCurrent = false;
};

// Runs `work` on a thread of its own when `parallel`, else at once; either way
// the result is the same. Where no thread can be started, the work runs on
// this one when its result is asked for.
template <typename Work>
auto runBeside(bool parallel, Work work)
{
    if (parallel) {
        try {
            return std::async(std::launch::async, work);
        } catch (const std::system_error &) {}
    }
    return std::async(std::launch::deferred, std::move(work));
}
