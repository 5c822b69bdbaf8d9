#include "storage/schedule_save.h"

#include "platform/code_page.h"
#include "platform/date_text.h"
#include "platform/file_encoding.h"
#include "platform/file_io.h"
#include "storage/profile.h"
#include "storage/schedule_file.h"
#include "storage/schedule_loading.h"

#include <array>
#include <deque>
#include <optional>
#include <utility>

namespace {

// An empty value would end its list and hide every objective behind it.
Result<> checkNoValueMissing(const Objective &record, int position)
{
    if (record.name.isEmpty())
        return Failure{QStringLiteral("objective %1 has no name").arg(position)};
    if (record.todo.isEmpty())
        return Failure{QStringLiteral("the objective \"%1\" has no description").arg(record.name)};
    return {};
}

bool sameUnread(const ScheduleStore::UnreadDate *a, const ScheduleStore::UnreadDate *b)
{
    return (!a && !b) || (a && b && a->text == b->text && a->shownAs == b->shownAs);
}

// The records a save writes, as a store holds them.
class StoreRecords {
public:
    explicit StoreRecords(const ScheduleStore &given) : store(given) {}
    int count() const { return store.count(); }
    const Objective &at(int position) const { return store.at(position); }
    const ScheduleStore::UnreadDate *unreadDate(int position) const { return store.unreadDate(position); }
    // The position of the last load known to hold this very record: none
    // here, the save compares each record with the loaded one at its place.
    int loadedAt(int) const { return 0; }

private:
    const ScheduleStore &store;
};

// The records of the last load with one change made, without a copy: every
// record but the changed one is a loaded record, at its place or one on.
class ChangedRecords {
public:
    ChangedRecords(const ScheduleStore &loaded, const ScheduleChange &change) : old(loaded), kind(change.kind)
    {
        switch (kind) {
        case ScheduleChange::Kind::Append:
            position = old.count() + 1;
            changed = change.record;
            break;
        case ScheduleChange::Kind::Remove: position = old.positionOf(change.key); break;
        case ScheduleChange::Kind::Assign:
            position = old.positionOf(change.key);
            changed = old.at(position);
            changed.name = change.record.name;
            changed.todo = change.record.todo;
            // A due given now is written, also where it equals the moment
            // shown for a date text the load could not read.
            if (change.assignsDue) {
                changed.due = change.record.due;
                keepsUnread = false;
            }
            break;
        }
    }
    int count() const
    {
        return old.count()
               + (kind == ScheduleChange::Kind::Append   ? 1
                  : kind == ScheduleChange::Kind::Remove ? -1
                                                         : 0);
    }
    int loadedAt(int at) const
    {
        switch (kind) {
        case ScheduleChange::Kind::Append: return at < position ? at : 0;
        case ScheduleChange::Kind::Remove: return at < position ? at : at + 1;
        case ScheduleChange::Kind::Assign: return at == position ? 0 : at;
        }
        return 0;
    }
    const Objective &at(int at) const
    {
        const int k = loadedAt(at);
        return k ? old.at(k) : changed;
    }
    const ScheduleStore::UnreadDate *unreadDate(int at) const
    {
        if (const int k = loadedAt(at))
            return old.unreadDate(k);
        return kind == ScheduleChange::Kind::Assign && keepsUnread ? old.unreadDate(at) : nullptr;
    }
    const Objective *changedRecord() const
    {
        return kind == ScheduleChange::Kind::Remove ? nullptr : &changed;
    }
    int changedPosition() const { return position; }

private:
    const ScheduleStore &old;
    ScheduleChange::Kind kind;
    int position = 0;
    Objective changed;
    bool keepsUnread = true;
};

template <typename Records>
class Save {
public:
    Save(FileState &file, const Records &saved, const QLocale &current)
            : state(file), records(saved), locale(current), document(file.document),
              rule(file.lists.lineBreakRule())
    {}

    // Makes the changes in the document; false when there are none.
    bool run();

    // How each key of the lists stands to its record once saved, by
    // position less one, and the keys given bytes made for them (which must
    // be seen to read back as their records' values).
    std::vector<std::array<KeyState, listFieldCount>> savedStates;
    std::vector<std::pair<int, ListField>> made;

private:
    int loadedPosition(int position) const;
    void place(ListField field, int position, int loaded);
    bool sameValue(ListField field, int position, int loaded, int old);
    void giveValue(ListField field, int position, int loaded, const ScheduleLists::Key *key);
    void placeByText(ListField field, int position, int loaded, const ScheduleLists::Key *key);
    bool readsAs(ListField field, const ScheduleLists::Key &key, int position) const;
    QByteArray bytesFor(ListField field, int position) const;
    // Writes the document's own bytes `bytes` (another key's value) to the key.
    void write(ListField field, int position, const ScheduleLists::Key *key, QByteArrayView bytes,
               bool madeHere = false)
    {
        savedStates[size_t(position - 1)][size_t(field)] = KeyState::WrittenAsSaved;
        if (madeHere)
            made.emplace_back(position, field);
        if (key)
            document.setValueAt(key->line, bytes);
        else
            document.addKey(scheduleSectionName, listKey(field, position), bytes);
    }
    // Writes bytes made by the save: the document reads a value set by line
    // when it writes its bytes, so they are kept until then.
    void write(ListField field, int position, const ScheduleLists::Key *key, QByteArray bytes,
               bool madeHere = true)
    {
        madeBytes.push_back(std::move(bytes));
        write(field, position, key, QByteArrayView(madeBytes.back()), madeHere);
    }
    void keep(ListField field, int position, KeyState saved)
    {
        savedStates[size_t(position - 1)][size_t(field)] = saved;
    }
    void keepOrRewriteTodo(int position, const ScheduleLists::Key &key, KeyState saved)
    {
        keep(ListField::Todo, position, saved);
        if (rule == LineBreakRule::Older && !readsAlikeByBothRules(key.value))
            byOlderRule.push_back(position);
    }
    void removeBeyond(ListField field, int count);
    void recordDateForm();

    FileState &state;
    const Records &records;
    const QLocale &locale;
    IniDocument &document;
    LineBreakRule rule;
    // Descriptions kept that read as they should only by the older rule: a
    // save that changes anything writes them anew, since it records the form
    // of the dates and the file is then read by the newer rule.
    std::vector<int> byOlderRule;
    std::deque<QByteArray> madeBytes;  // views into them stay valid as it grows
};

// The position of the last load that held the record at `position`, when
// known or equal in every field; else 0.
template <typename Records>
int Save<Records>::loadedPosition(int position) const
{
    if (const int k = records.loadedAt(position))
        return k;
    const ScheduleStore &loaded = state.records;
    if (position > loaded.count())
        return 0;
    const Objective &a = records.at(position), &b = loaded.at(position);
    return sameText(a.name, b.name) && a.due == b.due && a.todo == b.todo
                   && sameUnread(records.unreadDate(position), loaded.unreadDate(position))
               ? position
               : 0;
}

// Whether the key reads as the value the record at `position` is saved with.
template <typename Records>
bool Save<Records>::readsAs(ListField field, const ScheduleLists::Key &key, int position) const
{
    const Objective &record = records.at(position);
    switch (field) {
    case ListField::Name: return fromCodePage(key.value) == record.name;
    case ListField::Todo: return decodeLineBreaks(fromCodePage(key.value), rule) == record.todo.text();
    case ListField::Date:
        return fromCodePage(key.value) == dateTextOf(record, records.unreadDate(position), locale);
    }
    return false;
}

// The bytes a save writes for the record at `position`.
template <typename Records>
QByteArray Save<Records>::bytesFor(ListField field, int position) const
{
    const Objective &record = records.at(position);
    switch (field) {
    case ListField::Name: return storedProfileValue(record.name);
    case ListField::Todo: return storedProfileValue(encodeLineBreaks(record.todo.text()));
    case ListField::Date: return storedProfileValue(dateTextOf(record, records.unreadDate(position), locale));
    }
    return {};
}

// Whether the record at `position` has the value of the loaded record `old`.
template <typename Records>
bool Save<Records>::sameValue(ListField field, int position, int loaded, int old)
{
    // Two keys that read as their records' values: two written exactly as a
    // save writes them, or two in UTF-8, hold the same text in the same bytes.
    if (loaded) {
        const ScheduleLists::Key *a = state.read[size_t(loaded - 1)].keys[size_t(field)];
        const ScheduleLists::Key *b = state.read[size_t(old - 1)].keys[size_t(field)];
        const KeyState stateA = a ? state.stateOf(loaded, field) : KeyState::Rewritten;
        if (stateA == KeyState::WrittenAsSaved && state.stateOf(old, field) == KeyState::WrittenAsSaved)
            return a->written() == b->written();
        if (stateA != KeyState::Rewritten && isUtf8Text(a->value) && isUtf8Text(b->value))
            return a->value == b->value;
    }
    const Objective &a = records.at(position), &b = state.records.at(old);
    switch (field) {
    case ListField::Name: return sameText(a.name, b.name);
    case ListField::Todo: return a.todo == b.todo;
    case ListField::Date: {
        const ScheduleStore::UnreadDate *unreadA = records.unreadDate(position);
        const ScheduleStore::UnreadDate *unreadB = state.records.unreadDate(old);
        const bool keptA = unreadA && a.due == unreadA->shownAs, keptB = unreadB && b.due == unreadB->shownAs;
        if (!keptA && !keptB && a.due == b.due)
            return true;
        return dateTextOf(a, unreadA, locale) == dateTextOf(b, unreadB, state.datesLocale);
    }
    }
    return false;
}

// Gives the key of `position` (nullptr: none yet) the bytes a save writes for
// its record: those of the key the record was loaded from where they are
// exactly those, else new ones.
template <typename Records>
void Save<Records>::giveValue(ListField field, int position, int loaded, const ScheduleLists::Key *key)
{
    const ScheduleLists::Key *from = loaded ? state.read[size_t(loaded - 1)].keys[size_t(field)] : nullptr;
    if (from && state.stateOf(loaded, field) == KeyState::WrittenAsSaved) {
        if (!key || key->written() != from->written())
            write(field, position, key, from->written());
        else
            keep(field, position, KeyState::WrittenAsSaved);
        return;
    }
    // A UTF-8 value that reads as the record's is written as it reads, quoted
    // where a reader would otherwise change it.
    const bool fromRead =
        from && state.stateOf(loaded, field) == KeyState::ReadsAsSaved && isUtf8Text(from->value);
    if (fromRead && !needsQuotes(from->value)) {
        // The document's own bytes.
        if (!key || key->written() != from->value)
            write(field, position, key, from->value);
        else
            keep(field, position, KeyState::WrittenAsSaved);
        return;
    }
    QByteArray bytes = fromRead ? '"' + from->value.toByteArray() + '"' : bytesFor(field, position);
    if (!key || key->written() != bytes) {
        write(field, position, key, std::move(bytes), !fromRead);
        return;
    }
    keep(field, position, KeyState::WrittenAsSaved);
    if (!fromRead)
        made.emplace_back(position, field);  // bytes made here must still read back
}

// Gives the key of `position` the record's value, unless it reads as that
// already. `loaded`: where the last load held the record, or 0.
template <typename Records>
void Save<Records>::place(ListField field, int position, int loaded)
{
    const ScheduleLists::Key *key = state.lists.find(field, position);
    // A key a record was loaded from reads as that record's value, unless
    // the load changed it (a name made unique, a date in another form, a
    // description by the older rule): the key stays where the record saved
    // here has the same value.
    if (const int old = key ? state.readFrom(field, *key) : 0) {
        // By the newer rule a description always reads as it was read: its
        // own record keeps it without a closer look.
        if (old == loaded && field == ListField::Todo && rule == LineBreakRule::Doubled) {
            keep(field, position, state.read[size_t(old - 1)].states[size_t(field)]);
            return;
        }
        const KeyState known = state.stateOf(old, field);
        if (known != KeyState::Rewritten) {
            if (old == loaded || sameValue(field, position, loaded, old))
                keep(field, position, known);
            else
                giveValue(field, position, loaded, key);
            return;
        }
        if (old == loaded) {
            if (field == ListField::Todo)
                keepOrRewriteTodo(position, *key, known);
            else
                write(field, position, key, bytesFor(field, position));
            return;
        }
    }
    placeByText(field, position, loaded, key);
}

// The same, for a key no record was loaded from as it reads: its text is compared.
template <typename Records>
void Save<Records>::placeByText(ListField field, int position, int loaded, const ScheduleLists::Key *key)
{
    if (key && readsAs(field, *key, position)) {
        if (field == ListField::Todo)
            keepOrRewriteTodo(position, *key, KeyState::ReadsAsSaved);
        else
            keep(field, position, KeyState::ReadsAsSaved);
        return;
    }
    giveValue(field, position, loaded, key);
}

// Removes every key of the list numbered beyond `count`, every line of it.
template <typename Records>
void Save<Records>::removeBeyond(ListField field, int count)
{
    for (const std::vector<ScheduleLists::Key> *keys :
         {&state.lists.keys(field), &state.lists.repeatedLines(field)}) {
        for (const ScheduleLists::Key &key : *keys) {
            if (key.number > count)
                document.removeKeyLine(scheduleSectionName, key.line);
        }
    }
}

// The dates were written in the form of the current settings: that is
// recorded, so that a load under other settings reads them as the same moments.
template <typename Records>
void Save<Records>::recordDateForm()
{
    if (records.count() > 0)
        document.setValue(orvaneSectionName, dateFormKeyName, storedProfileValue(dateFormRecord(locale)));
    else
        document.removeKey(orvaneSectionName, dateFormKeyName);
}

template <typename Records>
bool Save<Records>::run()
{
    const int count = records.count();
    state.prepareDates(locale);
    savedStates.assign(size_t(count), {});
    std::vector<int> loaded(static_cast<size_t>(count));
    for (int position = 1; position <= count; ++position)
        loaded[size_t(position - 1)] = loadedPosition(position);
    const quint64 unchanged = document.changeCount();
    for (const ListField field : listFields) {
        for (int position = 1; position <= count; ++position)
            place(field, position, loaded[size_t(position - 1)]);
        removeBeyond(field, count);
    }
    if (document.changeCount() == unchanged)
        return false;
    for (const int position : byOlderRule)
        write(ListField::Todo, position, state.lists.find(ListField::Todo, position),
              bytesFor(ListField::Todo, position));
    recordDateForm();
    return true;
}

// The form of the dates the lists' file records, when it records one.
std::optional<QString> recordedForm(const ScheduleLists &lists)
{
    if (const std::optional<QByteArrayView> form = lists.dateForm())
        return fromCodePage(*form);
    return std::nullopt;
}

// Whether the key of `position` in `field`, just written, reads back as the
// value of the record saved there.
template <typename Records>
bool readsBack(const Records &records, int position, ListField field, const ScheduleLists::Key &key,
               const DateReader &readDate)
{
    const Objective &record = records.at(position);
    switch (field) {
    case ListField::Name: return fromCodePage(key.value) == record.name;
    case ListField::Todo: return decodeLineBreaks(fromCodePage(key.value)) == record.todo.text();
    case ListField::Date: {
        const ScheduleStore::UnreadDate *unread = records.unreadDate(position);
        const std::optional<LocalDateTime> moment = readDate(fromCodePage(key.value));
        if (unread && record.due == unread->shownAs)
            return !moment && fromCodePage(key.value) == unread->text;
        return moment == record.due;
    }
    }
    return false;
}

// The records a load of the bytes just saved makes, as the state holds
// them: the records saved, each read from the keys of its position, with
// their descriptions read from the new bytes. False where a load could
// make other records of them: the dates are read in a new form or under
// other settings, a value made does not read back, or a name is taken twice.
template <typename Records>
bool takeSaved(FileState &state, const Records &records, const Save<Records> &save,
               const std::optional<QString> &oldForm, const QLocale &locale, QDate today)
{
    const std::optional<QString> form = recordedForm(state.lists);
    if (form != oldForm || state.locale != locale || state.day != today)
        return false;
    const int count = records.count();
    const DateReader readDate(form.value_or(QString()), locale);
    for (const auto &[position, field] : save.made) {
        const ScheduleLists::Key *key = state.lists.find(field, position);
        if (!key || !readsBack(records, position, field, *key, readDate))
            return false;
    }
    ScheduleStore next;
    next.reserve(count);
    std::vector<RecordKeys> read(static_cast<size_t>(count));
    const QByteArray &bytes = state.document.bytes();
    for (int position = 1; position <= count; ++position) {
        RecordKeys &keys = read[size_t(position - 1)];
        for (const ListField field : listFields)
            keys.keys[size_t(field)] = state.lists.find(field, position);
        const ScheduleLists::Key *todo = keys.keys[size_t(ListField::Todo)];
        if (!keys.keys[size_t(ListField::Name)] || !todo || !keys.keys[size_t(ListField::Date)])
            return false;
        keys.states = save.savedStates[size_t(position - 1)];
        const Objective &record = records.at(position);
        if (!next.append(Objective{record.name,
                                   ObjectiveText::stored(bytes, todo->value.data() - bytes.constData(),
                                                         todo->value.size()),
                                   record.due},
                         record.name))
            return false;
        const ScheduleStore::UnreadDate *unread = records.unreadDate(position);
        if (unread && record.due == unread->shownAs)
            next.keepUnreadDate(position, *unread);
    }
    state.records = std::move(next);
    state.read = std::move(read);
    state.noteReaders();
    return true;
}

// Saves `records` over the file the state holds: the file is replaced by the
// document's new bytes, which the state then holds with the records a load
// of them makes.
template <typename Records>
Result<> saveRecords(FileState &state, const Records &records, const QString &path, const QLocale &locale)
{
    Save<Records> save(state, records, locale);
    const bool changed = save.run();
    if (!changed)
        return {};  // the file stays as it is, and none is created
    // The document now differs from the bytes the state holds, and the
    // lists of the old bytes serve no more: their memory goes first.
    const std::optional<QString> oldForm = recordedForm(state.lists);
    state.known = false;
    state.lists = ScheduleLists();
    state.read = {};
    state.keyReaders = {};
    FileContents written;
    written.exists = true;
    written.bytes = state.document.settle();
    // A UTF-16 file without a mark gets one where its new bytes would read otherwise.
    written.encoding = storedEncoding(written.bytes, state.encoding);
    if (Result<> replaced = replaceFileAtomically(path, written.bytes, written.encoding); !replaced)
        return replaced;
    state.encoding = written.encoding;
    // The next load (the refresh that follows every change) finds these
    // bytes, and the document, settled on them, reads as a fresh read would.
    const QDate today = LocalDateTime::now().date;
    state.known = true;
    state.bytes = written.bytes;
    state.lists = ScheduleLists(state.document);
    if (!takeSaved(state, records, save, oldForm, locale, today)) {
        state.hasRecords = false;
        state.loadRecords(locale, today);
    }
    return {};
}

}  // namespace

Result<> saveStore(FileState &state, const ScheduleStore &store, const QString &path, const QLocale &locale)
{
    for (int position = 1; position <= store.count(); ++position) {
        if (Result<> complete = checkNoValueMissing(store.at(position), position); !complete)
            return complete;
    }
    return saveRecords(state, StoreRecords(store), path, locale);
}

Result<> saveChange(FileState &state, const ScheduleChange &change, const QString &path,
                    const QLocale &locale)
{
    const ChangedRecords records(state.records, change);
    if (const Objective *record = records.changedRecord()) {
        if (Result<> complete = checkNoValueMissing(*record, records.changedPosition()); !complete)
            return complete;
    }
    return saveRecords(state, records, path, locale);
}
