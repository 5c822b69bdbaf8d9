#include "storage/schedule_file.h"
#include "storage/schedule_loading.h"
#include "storage/schedule_state.h"

#include "platform/code_page.h"
#include "platform/date_text.h"
#include "storage/profile.h"

#include <array>

namespace {

constexpr QByteArrayView utf8Bom("\xEF\xBB\xBF", 3);

// A date of the file, and whether its text is exactly what the recorded
// form writes for it.
struct ReadDate {
    std::optional<LocalDateTime> moment;
    bool asWritten = false;
};

// A date text of the file read as fromCodePage and the reader would: ASCII
// text, the usual case, is widened in place with no allocation.
ReadDate readDate(const DateReader &reader, QByteArrayView bytes)
{
    std::array<char16_t, 128> wide{};
    if (bytes.size() <= qsizetype(wide.size())) {
        bool ascii = true;
        for (qsizetype i = 0; i < bytes.size() && ascii; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            ascii = byte < 0x80;
            wide[size_t(i)] = char16_t(byte);
        }
        if (ascii) {
            const QStringView text(wide.data(), bytes.size());
            if (std::optional<LocalDateTime> written = reader.readWritten(text))
                return {written, true};
            return {reader(text), false};
        }
    }
    return {reader(fromCodePage(bytes)), false};
}

using Moments = std::vector<ReadDate>;

// The due moments of the date keys `from` to `to` (less one) of `keys`.
Moments readDates(const std::vector<const ScheduleLists::Key *> &keys, const DateReader &reader, size_t from,
                  size_t to)
{
    Moments moments;
    moments.reserve(to - from);
    for (size_t i = from; i < to; ++i)
        moments.push_back(keys[i] ? readDate(reader, keys[i]->value) : ReadDate{});
    return moments;
}

// The key of `number` in a list, when its value is not empty (an empty
// value reads as a missing one).
const ScheduleLists::Key *valueOf(const ScheduleLists &lists, ListField field, int number)
{
    const ScheduleLists::Key *key = lists.find(field, number);
    return key && !key->value.isEmpty() ? key : nullptr;
}

}  // namespace

QString decodeText(QByteArrayView bytes, bool &utf8)
{
    // QString::fromUtf8 is the fast way for UTF-8; any replacement character
    // it makes means the bytes were not, and fromCodePage then reads them as
    // it always does.
    if (!bytes.startsWith(utf8Bom)) {
        QString text = QString::fromUtf8(bytes);
        if (!text.contains(QChar::ReplacementCharacter)) {
            utf8 = true;
            return text;
        }
    }
    utf8 = isUtf8Text(bytes);
    return fromCodePage(bytes);
}

QString dateTextOf(const Objective &record, const ScheduleStore::UnreadDate *unread, const QLocale &locale)
{
    if (unread && record.due == unread->shownAs)
        return unread->text;
    return generalDateText(record.due, locale);
}

void FileState::reset(const FileContents &file)
{
    *this = FileState{};
    known = true;
    bytes = file.bytes;
    encoding = file.encoding;
    document = IniDocument(bytes);
    lists = ScheduleLists(document);
}

// The records of the three lists: one for each number that holds a name, in
// the order of the numbers, also behind a gap in any of the lists; each gets
// the description and the date of its own number. The names are made unique
// and each record is filed under its name. A name with no description reads
// with the placeholder; one with no date, or a date text that cannot be
// read, is due from the start of the day, so that it is listed and its date
// can be set; a text that cannot be read is kept for the next save. On large
// files the dates are read on two threads while this one reads the names.
void FileState::loadRecords(const QLocale &forLocale, QDate today)
{
    if (recordsServe(forLocale, today))
        return;
    records.clear();
    read.clear();
    std::vector<const ScheduleLists::Key *> names, todos, dates;
    for (const ScheduleLists::Key &key : lists.keys(ListField::Name)) {
        if (key.value.isEmpty())
            continue;
        names.push_back(&key);
        todos.push_back(valueOf(lists, ListField::Todo, key.number));
        dates.push_back(valueOf(lists, ListField::Date, key.number));
    }
    const size_t count = names.size();
    const DateReader reader(lists.dateForm() ? fromCodePage(*lists.dateForm()) : QString(), forLocale);
    const bool parallel = count >= 4096;
    const size_t half = count / 2;
    auto firstDates = runBeside(parallel, [&] { return readDates(dates, reader, 0, half); });
    auto lastDates = runBeside(parallel, [&] { return readDates(dates, reader, half, count); });

    const LineBreakRule rule = lists.lineBreakRule();
    const QByteArray &file = document.bytes();
    records.reserve(int(count));
    read.resize(count);
    UniqueNames unique(records);
    for (size_t i = 0; i < count; ++i) {
        bool utf8 = false;
        const QString fileName = decodeText(names[i]->value, utf8);
        Objective record{fileName,
                         todos[i] ? ObjectiveText::stored(file, todos[i]->value.data() - file.constData(),
                                                          todos[i]->value.size(), rule)
                                  : ObjectiveText(placeholderDescription),
                         {}};
        // A name no earlier record has is filed as it is, in one look-up.
        const bool asRead = records.append(record, fileName);
        if (!asRead) {
            record.name = unique.take(fileName);
            records.append(record, record.name);
        }
        RecordKeys &keys = read[i];
        keys.keys = {names[i], todos[i], dates[i]};
        keys.states[size_t(ListField::Name)] =
            !asRead                                            ? KeyState::Rewritten
            : utf8 && writesAsRead(names[i]->written(), names[i]->value) ? KeyState::WrittenAsSaved
                                                               : KeyState::ReadsAsSaved;
    }
    // A date written exactly as a save under these settings writes it stays
    // as it is: known now, without writing it again to compare.
    const QString form = dateFormRecord(forLocale);
    const bool savedForm = reader.writesAsCurrent();
    const LocalDateTime startOfToday(today);
    const Moments first = firstDates.get(), last = lastDates.get();
    for (size_t i = 0; i < count; ++i) {
        const ReadDate &date = i < half ? first[i] : last[i - half];
        const int position = int(i + 1);
        records.at(position).due = date.moment.value_or(startOfToday);
        if (dates[i] && !date.moment)
            records.keepUnreadDate(position, {fromCodePage(dates[i]->value), startOfToday});
        if (savedForm && date.asWritten)
            read[i].states[size_t(ListField::Date)] = dates[i]->written().size() == dates[i]->value.size()
                                                          ? KeyState::WrittenAsSaved
                                                          : KeyState::ReadsAsSaved;
    }
    hasRecords = true;
    locale = forLocale;
    day = today;
    datesLocale = forLocale;
    datesForm = form;
    noteReaders();
}

void FileState::noteReaders()
{
    for (const ListField field : listFields) {
        std::vector<int> &readers = keyReaders[size_t(field)];
        const std::vector<ScheduleLists::Key> &keys = lists.keys(field);
        readers.assign(keys.size(), 0);
        for (size_t i = 0; i < read.size(); ++i) {
            if (const ScheduleLists::Key *key = read[i].keys[size_t(field)])
                readers[size_t(key - keys.data())] = int(i + 1);
        }
    }
}

void FileState::prepareDates(const QLocale &saveLocale)
{
    // The dates' states hold for the regional settings they were worked out
    // for (the locale alone does not tell when those settings were changed).
    const QString form = dateFormRecord(saveLocale);
    if (datesLocale == saveLocale && datesForm == form)
        return;
    for (RecordKeys &keys : read)
        keys.states[size_t(ListField::Date)] = KeyState::Unknown;
    datesLocale = saveLocale;
    datesForm = form;
}

KeyState FileState::stateOf(int position, ListField field)
{
    KeyState &state = read[size_t(position - 1)].states[size_t(field)];
    if (state == KeyState::Unknown)
        state = workOut(position, field);
    return state;
}

KeyState FileState::workOut(int position, ListField field) const
{
    const ScheduleLists::Key &key = *read[size_t(position - 1)].keys[size_t(field)];
    const Objective &record = records.at(position);
    bool reads = false, exact = false;
    switch (field) {
    case ListField::Name: {
        bool utf8 = false;
        reads = decodeText(key.value, utf8) == record.name;
        exact = reads && utf8 && writesAsRead(key.written(), key.value);
        break;
    }
    case ListField::Todo:
        // A saved file records its dates' form and is read by the newer rule.
        reads = lists.lineBreakRule() == LineBreakRule::Doubled || readsAlikeByBothRules(key.value);
        exact = reads && isUtf8Text(key.value) && writesAsRead(key.written(), key.value);
        break;
    case ListField::Date: {
        const QString text = dateTextOf(record, records.unreadDate(position), datesLocale);
        exact = storedProfileValue(text) == key.written();
        reads = exact || fromCodePage(key.value) == text;
        break;
    }
    }
    return exact ? KeyState::WrittenAsSaved : reads ? KeyState::ReadsAsSaved : KeyState::Rewritten;
}
