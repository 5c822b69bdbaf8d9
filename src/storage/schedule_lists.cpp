/*
 * Sorts the numbered keys of a schedule section into one list per field, so that later look-ups go
 * by number and not by name. The constructor takes each key line through listNumber, orders each
 * list and moves repeated keys aside; find relies on that order and on each number being there
 * once. The values are views into the document's bytes, so the lists hold only while those bytes
 * stay in place. The free functions at the end compare a value's written bytes with the form a
 * save would give them.
 */
#include "storage/schedule_lists.h"

#include "platform/ini_line.h"

#include <algorithm>
#include <charconv>

namespace {

// The characters a save protects with quotes at either end of a value.
bool isTrimmedByReaders(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

}  // namespace

QByteArrayView listKeyPrefix(ListField field)
{
    switch (field) {
    case ListField::Name: return "Name";
    case ListField::Todo: return "Objective";
    case ListField::Date: return "Date";
    }
    return {};
}

QByteArray listKey(ListField field, int number)
{
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    QByteArray key = listKeyPrefix(field).toByteArray();
    key.append(digits, end - digits);
    return key;
}

int listNumber(QByteArrayView key, QByteArrayView prefix)
{
    // At least one digit and at most nine: 999999999 still fits an int, so the sum below cannot
    // overflow.
    if (key.size() <= prefix.size() || key.size() > prefix.size() + 9
        || QByteArrayView(key.first(prefix.size())).compare(prefix, Qt::CaseInsensitive) != 0)
        return 0;
    const QByteArrayView digits = key.sliced(prefix.size());
    // Each number has one spelling this way: "Name07" is no key, not a repeat of "Name7". It also
    // leaves 0 free to mean "not a list key".
    if (digits.front() == '0')
        return 0;
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

ScheduleLists::ScheduleLists(const IniDocument &document)
{
    // Room for every line in each list: what no list takes is never touched.
    for (std::vector<Key> &list : lists)
        list.reserve(size_t(document.lineCount()));
    document.forEachKeyLine(scheduleSectionName, [&](const IniDocument::KeyLine &key) {
        // "Name", "Date" and "Objective" share no first letter.
        for (const ListField field : listFields) {
            if (const int number = listNumber(key.name, listKeyPrefix(field))) {
                lists[size_t(field)].emplace_back(number, key.line, key.value, key.written);
                return;
            }
        }
    });
    // By number; of a key written more than once, the first line is the one
    // read, and the others are kept apart.
    const auto byNumber = [](const Key &a, const Key &b) { return a.number < b.number; };
    for (size_t f = 0; f < lists.size(); ++f) {
        std::vector<Key> &list = lists[f];
        if (!std::is_sorted(list.begin(), list.end(), byNumber))
            std::stable_sort(list.begin(), list.end(), byNumber);
        // Equal numbers are neighbours once sorted, and the stable sort left them in file order:
        // Name2, Name1, Name2 keeps the first Name2 and puts the last into repeats.
        const auto firstRepeat =
            std::adjacent_find(list.begin(), list.end(), [](const Key &a, const Key &b) { return a.number == b.number; });
        if (firstRepeat == list.end())
            continue;
        std::vector<Key> kept;
        for (const Key &key : list) {
            if (!kept.empty() && kept.back().number == key.number)
                repeats[f].push_back(key);
            else
                kept.push_back(key);
        }
        list = std::move(kept);
    }
    form = document.value(orvaneSectionName, dateFormKeyName);
}

const ScheduleLists::Key *ScheduleLists::find(ListField field, int number) const
{
    const std::vector<Key> &list = keys(field);
    // In a file our saves wrote, the key of a number is at its place.
    if (number >= 1 && size_t(number) <= list.size() && list[size_t(number - 1)].number == number)
        return &list[size_t(number - 1)];
    // Reached when numbers are missing: with 1, 2, 4, number 4 is found at index 2, while 3 also
    // lands on the key 4 and gives nullptr.
    const auto at = std::lower_bound(list.begin(), list.end(), number,
                                     [](const Key &key, int n) { return key.number < n; });
    return at != list.end() && at->number == number ? &*at : nullptr;
}

bool needsQuotes(QByteArrayView read)
{
    // A lone quote character is no pair, so it needs no quotes around it.
    return !read.isEmpty()
           && (isTrimmedByReaders(read.front()) || isTrimmedByReaders(read.back())
               || (read.size() >= 2 && isQuote(read.front()) && read.front() == read.back()));
}

bool writesAsRead(QByteArrayView written, QByteArrayView read)
{
    // `read` must be a view into `written`, or this difference means nothing.
    const qsizetype start = read.data() - written.data();
    if (!needsQuotes(read))
        return written.size() == read.size() && start == 0;
    // Written `" a"` (4 bytes) reads as ` a` (2 bytes) from offset 1, which matches; the same
    // value in single quotes does not.
    return start == 1 && written.size() == read.size() + 2 && written.front() == '"' && written.back() == '"';
}
