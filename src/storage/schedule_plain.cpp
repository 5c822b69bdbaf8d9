#include "storage/schedule_plain.h"
#include "storage/schedule_testing.h"

#include "platform/code_page.h"
#include "platform/date_text.h"
#include "storage/profile.h"
#include "storage/schedule_file.h"
#include "storage/schedule_loading.h"
#include "storage/schedule_splice.h"

#include <QSet>

#include <cstring>

#include <algorithm>
#include <array>
#include <deque>
#include <type_traits>

namespace {

using Field = ScheduleImage::Field;
using Line = ScheduleImage::Line;
constexpr QByteArrayView utf8Bom("\xEF\xBB\xBF", 3);

// The text of 8-bit bytes as fromCodePage reads it, and whether they were
// UTF-8 (so that writing the text gives them back). QString::fromUtf8 is
// the fast way for UTF-8; any replacement character it makes means they
// were not, and fromCodePage then reads them as it always does.
QString decodeText(QByteArrayView bytes, bool &utf8)
{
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

// A date text of the file read as fromCodePage and the reader would: ASCII
// text, the usual case, is widened in place with no allocation.
std::optional<LocalDateTime> readDate(const DateReader &reader, QByteArrayView bytes)
{
    std::array<char16_t, 128> wide{};
    if (bytes.size() <= qsizetype(wide.size())) {
        bool ascii = true;
        for (qsizetype i = 0; i < bytes.size() && ascii; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            ascii = byte < 0x80;
            wide[size_t(i)] = char16_t(byte);
        }
        if (ascii)
            return reader(QStringView(wide.data(), bytes.size()));
    }
    return reader(fromCodePage(bytes));
}

using Moments = std::vector<std::optional<LocalDateTime>>;

// The due moments of the numbers `from` to `to`, less one.
Moments readDates(const ScheduleImage &image, const DateReader &reader, int from, int to)
{
    Moments moments;
    moments.reserve(size_t(to - from));
    for (int number = from; number < to; ++number)
        moments.push_back(readDate(reader, image.readValue(number, ScheduleImage::DateField)));
    return moments;
}

QString dateFormOf(const ScheduleImage &image)
{
    const std::optional<QByteArrayView> form = image.dateForm();
    return form ? fromCodePage(*form) : QString();
}

// How the file's descriptions read: by the older rule until it records the
// form of its dates.
LineBreakRule lineBreakRuleOf(const ScheduleImage &image)
{
    const std::optional<QByteArrayView> form = image.dateForm();
    return form && !form->isEmpty() ? LineBreakRule::Doubled : LineBreakRule::Older;
}

// The date text a save writes for a record: a text the load could not read,
// while the record still shows the moment it was given in its place; else
// its due moment in the form of `locale`.
QString dateTextOf(const Objective &record, const ScheduleStore::UnreadDate *unread, const QLocale &locale)
{
    if (unread && record.due == unread->shownAs)
        return unread->text;
    return generalDateText(record.due, locale);
}

bool sameDateWritten(const Objective &a, const ScheduleStore::UnreadDate *unreadA, const Objective &b,
                     const ScheduleStore::UnreadDate *unreadB)
{
    const bool keptA = unreadA && a.due == unreadA->shownAs;
    const bool keptB = unreadB && b.due == unreadB->shownAs;
    if (keptA != keptB)
        return false;
    return keptA ? unreadA->text == unreadB->text : a.due == b.due;
}

// Works out, once, how the value of `number` in `field` stands to what a save
// writes for the record read from it; see PlainSchedule.
class ValueChecks {
public:
    ValueChecks(PlainSchedule &schedule, const QLocale &current)
            : plain(schedule), locale(current), rule(lineBreakRuleOf(schedule.image))
    {
        // The locale alone does not tell when the regional settings were changed.
        const QString form = dateFormRecord(locale);
        if (plain.datesLocale != locale || form != plain.datesForm) {
            std::fill(plain.dateAsRead.begin(), plain.dateAsRead.end(), quint8(0));
            plain.datesLocale = locale;
            plain.datesForm = form;
        }
    }

    // Whether its bytes read as the value a save gives the record. They are
    // then kept at their own number whatever they hold around or behind it.
    bool readsAsSaved(int number, Field field) { return (flagOf(number, field) & ValueReadsAsSaved) != 0; }
    // Whether they are the very bytes a save writes: only then do they move
    // to another number with their record.
    bool writtenAsSaved(int number, Field field)
    {
        return (flagOf(number, field) & ValueWrittenAsSaved) != 0;
    }
    // Whether two descriptions of the file are the same text: UTF-8 bytes
    // are the same text only when they are the same bytes.
    bool sameTodos(int a, int b)
    {
        const ScheduleImage &image = plain.image;
        if (image.readValue(a, ScheduleImage::TodoField) == image.readValue(b, ScheduleImage::TodoField))
            return true;
        const quint8 both = flagOf(a, ScheduleImage::TodoField) & flagOf(b, ScheduleImage::TodoField);
        return (both & ValueUtf8) == 0 && plain.records.at(a).todo == plain.records.at(b).todo;
    }

private:
    quint8 flagOf(int number, Field field)
    {
        std::vector<quint8> &flags = field == ScheduleImage::NameField   ? plain.nameAsRead
                                     : field == ScheduleImage::TodoField ? plain.todoAsRead
                                                                         : plain.dateAsRead;
        quint8 &flag = flags[size_t(number - 1)];
        if (flag == 0)
            flag = workOut(number, field);
        return flag;
    }

    quint8 workOut(int number, Field field) const
    {
        const ScheduleImage &image = plain.image;
        const QByteArrayView written = image.written(number, field);
        const QByteArrayView read = image.readValue(number, field);
        const Objective &record = plain.records.at(number);
        bool reads = false, exact = false, utf8 = false;
        switch (field) {
        case ScheduleImage::NameField: {
            bool nameUtf8 = false;
            reads = decodeText(read, nameUtf8) == record.name;
            exact = reads && nameUtf8 && writesAsRead(written, image.readSpan(number, field));
            break;
        }
        case ScheduleImage::TodoField:
            // The saved file records its dates' form and is read by the newer rule.
            reads = rule == LineBreakRule::Doubled || readsAlikeByBothRules(read);
            utf8 = isUtf8Text(read);
            exact = reads && utf8 && writesAsRead(written, image.readSpan(number, field));
            break;
        case ScheduleImage::DateField: {
            const QString text = dateTextOf(record, plain.records.unreadDate(number), locale);
            exact = storedProfileValue(text) == written;
            reads = exact || fromCodePage(read) == text;
            break;
        }
        }
        return ValueWorkedOut | (reads ? ValueReadsAsSaved : 0) | (exact ? ValueWrittenAsSaved : 0)
               | (utf8 ? ValueUtf8 : 0);
    }

    PlainSchedule &plain;
    const QLocale &locale;
    LineBreakRule rule;
};

// The records a save writes, as the store it was given.
class StoreRecords {
public:
    explicit StoreRecords(const ScheduleStore &given) : store(given) {}
    int count() const { return store.count(); }
    const Objective &at(int position) const { return store.at(position); }
    const ScheduleStore::UnreadDate *unreadDate(int position) const { return store.unreadDate(position); }
    // The old number known to hold this very record: none here, the save
    // compares each record with the old ones.
    int sameAs(int) const { return 0; }
    const ScheduleStore &stored() const { return store; }

private:
    const ScheduleStore &store;
};

// The records of the last load with one change made, without a copy: every
// record but the changed one is an old record, at its place or one away.
class ChangedRecords {
public:
    ChangedRecords(const ScheduleStore &loaded, PlainChange made) : old(loaded), change(std::move(made)) {}
    int count() const
    {
        return old.count()
               + (change.kind == PlainChange::Append   ? 1
                  : change.kind == PlainChange::Remove ? -1
                                                       : 0);
    }
    int sameAs(int position) const
    {
        switch (change.kind) {
        case PlainChange::Append: return position <= old.count() ? position : 0;
        case PlainChange::Remove: return position < change.position ? position : position + 1;
        case PlainChange::Assign: return position == change.position ? 0 : position;
        }
        return 0;
    }
    const Objective &at(int position) const
    {
        const int k = sameAs(position);
        return k ? old.at(k) : change.record;
    }
    // A changed record keeps the date its place kept (the store's own rule).
    const ScheduleStore::UnreadDate *unreadDate(int position) const
    {
        if (change.kind == PlainChange::Assign)
            return old.unreadDate(position);
        const int k = sameAs(position);
        return k ? old.unreadDate(k) : nullptr;
    }

private:
    const ScheduleStore &old;
    PlainChange change;
};

// Chooses the values a save writes for each record: those of the old file
// where the record is the one read there at its place or one place away (an
// objective added or removed before it) and the value is written as it was
// read; new bytes for the rest, kept in `made`.
template <typename Records>
class ValueChoice {
public:
    ValueChoice(const Records &saved, PlainSchedule &schedule, const QLocale &current)
            : records(saved), plain(schedule), checks(schedule, current), locale(current)
    {}

    ChosenValues choose(bool &changed);

private:
    int matchOf(const Objective &record, int position) const
    {
        const int count = plain.image.count();
        for (const int number : {position, position + 1, position - 1}) {
            if (number >= 1 && number <= count && sameText(record.name, plain.records.at(number).name))
                return number;
        }
        return 0;
    }
    ChosenValue made(QByteArray bytes)
    {
        madeBytes.push_back(std::move(bytes));
        return {QByteArrayView(madeBytes.back()), 0};
    }
    // Returns whether the description is written anew only because the
    // older rule reads its old bytes as meant (a save that changes nothing
    // else writes nothing).
    bool chooseFor(int position, std::array<ChosenValue, ScheduleImage::fieldCount> &value);

    const Records &records;
    PlainSchedule &plain;
    ValueChecks checks;
    const QLocale &locale;
    std::deque<QByteArray> madeBytes;  // views into them stay valid as it grows
};

template <typename Records>
bool ValueChoice<Records>::chooseFor(int position, std::array<ChosenValue, ScheduleImage::fieldCount> &value)
{
    const ScheduleImage &image = plain.image;
    const Objective &record = records.at(position);
    const ScheduleStore::UnreadDate *unread = records.unreadDate(position);
    // The old record itself: nothing to compare.
    const int same = records.sameAs(position);
    const int k = same ? same : matchOf(record, position);
    const Objective *old = k ? &plain.records.at(k) : nullptr;
    // The bytes at the record's own number stay when they read as its value,
    // whatever they hold around or behind it; bytes move with a record to
    // another number only when they are exactly what a save writes.
    const Objective *here = position <= image.count() ? &plain.records.at(position) : nullptr;
    const auto pick = [&](Field field, bool sameHere, bool sameAsOld, const auto &fresh) {
        if (here && sameHere && checks.readsAsSaved(position, field))
            return ChosenValue{image.written(position, field), position};
        if (old && k != position && sameAsOld && checks.writtenAsSaved(k, field))
            return ChosenValue{image.written(k, field), k};
        return made(fresh());
    };
    // A name the load had to make unique is compared as the file holds it.
    bool utf8 = false;
    const bool nameHere =
        here
        && (checks.readsAsSaved(position, ScheduleImage::NameField)
                ? sameText(here->name, record.name)
                : decodeText(image.readValue(position, ScheduleImage::NameField), utf8) == record.name);
    value[ScheduleImage::NameField] =
        nameHere
            ? ChosenValue{image.written(position, ScheduleImage::NameField), position}
            : pick(ScheduleImage::NameField, false, true, [&] { return storedProfileValue(record.name); });
    const bool todoHere = here && (same ? checks.sameTodos(same, position) : record.todo == here->todo);
    value[ScheduleImage::TodoField] =
        pick(ScheduleImage::TodoField, todoHere, old && (same || record.todo == old->todo),
             [&] { return storedProfileValue(encodeLineBreaks(record.todo.text())); });
    const auto sameDate = [&](int number) {
        return sameDateWritten(record, unread, plain.records.at(number), plain.records.unreadDate(number));
    };
    value[ScheduleImage::DateField] = pick(
        ScheduleImage::DateField, here && (same == position || sameDate(position)),
        old && (same || sameDate(k)), [&] { return storedProfileValue(dateTextOf(record, unread, locale)); });
    return todoHere && !checks.readsAsSaved(position, ScheduleImage::TodoField);
}

template <typename Records>
ChosenValues ValueChoice<Records>::choose(bool &changed)
{
    const ScheduleImage &image = plain.image;
    const int count = records.count();
    std::vector<std::array<ChosenValue, ScheduleImage::fieldCount>> values(static_cast<size_t>(count));
    changed = count != image.count();
    for (int position = 1; position <= count; ++position) {
        auto &value = values[size_t(position - 1)];
        const bool byOlderRule = chooseFor(position, value);
        for (const Field field : ScheduleImage::fields) {
            if (field == ScheduleImage::TodoField && byOlderRule)
                continue;
            if (!changed && position <= image.count() && value[field].from != position)
                changed = value[field].bytes() != image.written(position, field);
        }
    }
    return values;
}

// What a load of the bytes just written makes of them, from the old records
// wherever their values were copied, and by reading back the new values.
// nullopt where that could differ from a load: the dates are read in a new
// form, the records were read under other settings, or a name may now be
// taken twice.
template <typename Records>
std::optional<PlainSchedule> nextState(const Records &store, const PlainSchedule &plain,
                                       const QString &oldDateForm, int oldCount, ScheduleImage image,
                                       const ChosenValues &values, const QLocale &locale, QDate today)
{
    if (plain.locale != locale || oldDateForm != dateFormOf(image))
        return std::nullopt;
    PlainSchedule next;
    const int count = image.count();
    next.locale = locale;
    next.datesLocale = plain.datesLocale;
    next.datesForm = plain.datesForm;
    next.records.reserve(count);
    next.nameAsRead.assign(size_t(count), 0);
    next.todoAsRead.assign(size_t(count), 0);
    next.dateAsRead.assign(size_t(count), 0);
    const DateReader readDateOf(dateFormOf(image), locale);
    const LocalDateTime startOfToday(today);
    std::vector<bool> used(size_t(oldCount) + 1);
    QList<int> madeNames;
    for (int position = 1; position <= count; ++position) {
        const auto &value = values[size_t(position - 1)];
        const size_t at = size_t(position - 1);
        Objective record;
        const int k = value[ScheduleImage::NameField].from;
        if (k > 0) {
            if (used[size_t(k)])
                return std::nullopt;
            used[size_t(k)] = true;
            // The saved record's own name (the same text): the next save of
            // the same store finds it the same without comparing it.
            record.name = store.at(position).name;
            next.nameAsRead[at] = plain.nameAsRead[size_t(k - 1)];
        } else {
            bool utf8 = false;
            record.name = decodeText(image.readValue(position, ScheduleImage::NameField), utf8);
            madeNames.append(position);
        }
        record.todo =
            ObjectiveText::stored(image.bytes(), image.readOffset(position, ScheduleImage::TodoField),
                                  image.line(position, ScheduleImage::TodoField).readSize);
        if (const int t = value[ScheduleImage::TodoField].from; t > 0)
            next.todoAsRead[at] = plain.todoAsRead[size_t(t - 1)];
        const int d = value[ScheduleImage::DateField].from;
        std::optional<ScheduleStore::UnreadDate> unread;
        if (d > 0) {
            record.due = plain.records.at(d).due;
            if (const ScheduleStore::UnreadDate *kept = plain.records.unreadDate(d))
                unread = *kept;
            next.dateAsRead[at] = plain.dateAsRead[size_t(d - 1)];
        } else {
            const QByteArrayView text = image.readValue(position, ScheduleImage::DateField);
            const std::optional<LocalDateTime> moment = readDate(readDateOf, text);
            record.due = moment.value_or(startOfToday);
            if (!moment)
                unread = ScheduleStore::UnreadDate{fromCodePage(text), startOfToday};
        }
        next.records.append(std::move(record));
        if (unread)
            next.records.keepUnreadDate(position, *unread);
    }
    // A name read back from new bytes must not be one another record has.
    if (madeNames.size() > 8) {
        QSet<QString> names;
        names.reserve(count);
        for (int position = 1; position <= count; ++position)
            names.insert(next.records.at(position).name);
        if (names.size() != count)
            return std::nullopt;
    } else {
        for (const int position : madeNames) {
            const QString &name = next.records.at(position).name;
            for (int other = 1; other <= count; ++other) {
                if (other != position && sameText(next.records.at(other).name, name))
                    return std::nullopt;
            }
        }
    }
    next.image = std::move(image);
    return next;
}

}  // namespace

namespace {

bool &plainUsed()
{
    thread_local bool used = true;
    return used;
}

}  // namespace

void usePlainScheduleFiles(bool use)
{
    plainUsed() = use;
}

bool plainScheduleFilesUsed()
{
    return plainUsed();
}

PlainSchedule loadPlainSchedule(ScheduleImage image, const QLocale &locale, QDate today)
{
    PlainSchedule plain;
    plain.locale = locale;
    const int count = image.count();
    const DateReader reader(dateFormOf(image), locale);
    const LineBreakRule rule = lineBreakRuleOf(image);
    // The dates are the slowest to read: on large files two threads read
    // them while this one reads the names.
    const bool parallel = count >= 4096;
    const int half = 1 + count / 2;
    auto firstDates = runBeside(parallel, [&] { return readDates(image, reader, 1, half); });
    auto lastDates = runBeside(parallel, [&] { return readDates(image, reader, half, count + 1); });

    ScheduleStore &store = plain.records;
    store.reserve(count);
    plain.nameAsRead.assign(size_t(count), 0);
    plain.todoAsRead.assign(size_t(count), 0);
    plain.dateAsRead.assign(size_t(count), 0);
    UniqueNames unique(store);
    const QByteArray &bytes = image.bytes();
    for (int number = 1; number <= count; ++number) {
        bool utf8 = false;
        const QString fileName = decodeText(image.readValue(number, ScheduleImage::NameField), utf8);
        const Line &todo = image.line(number, ScheduleImage::TodoField);
        Objective record{
            fileName, ObjectiveText::stored(bytes, todo.start + todo.readStart(), todo.readSize, rule), {}};
        // A name no earlier record has is filed as it is, in one lookup.
        const bool asRead = store.append(record, fileName);
        if (!asRead) {
            record.name = unique.take(fileName);
            store.append(record, record.name);
        }
        const bool exact = asRead && utf8
                           && writesAsRead(image.written(number, ScheduleImage::NameField),
                                           image.readSpan(number, ScheduleImage::NameField));
        plain.nameAsRead[size_t(number - 1)] =
            ValueWorkedOut | (asRead ? ValueReadsAsSaved : 0) | (exact ? ValueWrittenAsSaved : 0);
    }
    const LocalDateTime startOfToday(today);
    const Moments first = firstDates.get(), last = lastDates.get();
    for (int number = 1; number <= count; ++number) {
        const std::optional<LocalDateTime> &moment =
            number < half ? first[size_t(number - 1)] : last[size_t(number - half)];
        store.at(number).due = moment.value_or(startOfToday);
        if (!moment)
            store.keepUnreadDate(
                number, {fromCodePage(image.readValue(number, ScheduleImage::DateField)), startOfToday});
    }
    plain.keyed = true;
    plain.image = std::move(image);
    return plain;
}

bool fileUnderNames(PlainSchedule &plain)
{
    if (!plain.keyed)
        plain.keyed = plain.records.fileUnderNames();
    return plain.keyed;
}

namespace {

bool sameUnread(const ScheduleStore::UnreadDate *a, const ScheduleStore::UnreadDate *b)
{
    return (!a && !b) || (a && b && a->text == b->text && a->shownAs == b->shownAs);
}

// Whether the date value `value` of `position` gives, on loading the new
// bytes, the due moment and the kept text the saved record has.
bool dateReadsBack(const ScheduleStore &store, int position, const ChosenValue &value,
                   const PlainSchedule &plain, const ScheduleImage &image, const DateReader &reader,
                   const LocalDateTime &startOfToday)
{
    const Objective &record = store.at(position);
    const ScheduleStore::UnreadDate *unread = store.unreadDate(position);
    if (value.from > 0)
        return record.due == plain.records.at(value.from).due
               && sameUnread(unread, plain.records.unreadDate(value.from));
    const QByteArrayView text = image.readValue(position, ScheduleImage::DateField);
    if (const std::optional<LocalDateTime> moment = readDate(reader, text))
        return !unread && record.due == *moment;
    return unread && record.due == startOfToday && unread->shownAs == startOfToday
           && unread->text == fromCodePage(text);
}

// The state of the bytes just written from `store`, sharing the store's
// records where they are exactly what a load of those bytes makes (they then
// need only be filed under their names, which the next load does); nullopt
// where any is not.
std::optional<PlainSchedule> sharedState(const ScheduleStore &store, const PlainSchedule &plain,
                                         const QString &oldDateForm, ScheduleImage &image,
                                         const ChosenValues &values, const QLocale &locale, QDate today)
{
    if (plain.locale != locale || oldDateForm != dateFormOf(image))
        return std::nullopt;
    const int count = image.count();
    const DateReader reader(dateFormOf(image), locale);
    const LocalDateTime startOfToday(today);
    PlainSchedule next;
    next.nameAsRead.assign(size_t(count), 0);
    next.todoAsRead.assign(size_t(count), 0);
    next.dateAsRead.assign(size_t(count), 0);
    for (int position = 1; position <= count; ++position) {
        const auto &value = values[size_t(position - 1)];
        const size_t at = size_t(position - 1);
        const Objective &record = store.at(position);
        if (const int k = value[ScheduleImage::NameField].from; k > 0) {
            next.nameAsRead[at] = plain.nameAsRead[size_t(k - 1)];
        } else {
            bool utf8 = false;
            if (decodeText(image.readValue(position, ScheduleImage::NameField), utf8) != record.name)
                return std::nullopt;
        }
        if (const int k = value[ScheduleImage::TodoField].from; k > 0) {
            next.todoAsRead[at] = plain.todoAsRead[size_t(k - 1)];
        } else if (decodeLineBreaks(fromCodePage(image.readValue(position, ScheduleImage::TodoField)))
                   != record.todo.text()) {
            return std::nullopt;
        }
        if (!dateReadsBack(store, position, value[ScheduleImage::DateField], plain, image, reader,
                           startOfToday))
            return std::nullopt;
        if (const int k = value[ScheduleImage::DateField].from; k > 0)
            next.dateAsRead[at] = plain.dateAsRead[size_t(k - 1)];
    }
    next.records = store;
    next.keyed = false;
    next.locale = locale;
    next.datesLocale = plain.datesLocale;
    next.datesForm = plain.datesForm;
    next.image = std::move(image);
    return next;
}

template <typename Records>
PlainSave saveRecords(const Records &records, PlainSchedule &plain, const QString &path,
                      FileEncoding encoding, const QLocale &locale, QDate today, QByteArray spare)
{
    PlainSave save;
    if (records.count() == 0)
        return save;  // the general way removes the lists and the date form
    save.handled = true;
    ValueChoice<Records> choice(records, plain, locale);
    bool changed = false;
    const auto values = choice.choose(changed);
    if (!changed)
        return save;  // the file stays as it is
    const QByteArray dateForm = storedProfileValue(dateFormRecord(locale));
    Splice splice(plain.image, values, dateForm);
    QByteArray bytes = splice.run(std::move(spare));
    save.result = replaceFileAtomically(path, bytes, encoding);
    if (!save.result)
        return save;
    save.wrote = true;
    ScheduleImage image;
    if (splice.imageOf(bytes, image)) {
        // The old image serves no more: its memory goes before the new records are made.
        const QString oldDateForm = dateFormOf(plain.image);
        const int oldCount = plain.image.count();
        plain.image = ScheduleImage();
        if constexpr (std::is_same_v<Records, StoreRecords>)
            save.next = sharedState(records.stored(), plain, oldDateForm, image, values, locale, today);
        if (!save.next)
            save.next =
                nextState(records, plain, oldDateForm, oldCount, std::move(image), values, locale, today);
    }
    save.bytes = std::move(bytes);
    return save;
}

}  // namespace

PlainSave savePlainSchedule(const ScheduleStore &store, PlainSchedule &plain, const QString &path,
                            FileEncoding encoding, const QLocale &locale, QDate today, QByteArray spare)
{
    return saveRecords(StoreRecords(store), plain, path, encoding, locale, today, std::move(spare));
}

PlainSave savePlainChange(const PlainChange &change, PlainSchedule &plain, const QString &path,
                          FileEncoding encoding, const QLocale &locale, QDate today, QByteArray spare)
{
    return saveRecords(ChangedRecords(plain.records, change), plain, path, encoding, locale, today,
                       std::move(spare));
}
