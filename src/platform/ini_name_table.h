#pragma once

// The name index of the profile document: a hash table from (scope, name) to
// an entry, with names compared as the profile routines compare them (ASCII
// letter case ignored). Private to the document; a header of its own so that
// it can be tested alone.

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace iniNames {

// Up to eight bytes as one word (the missing ones zero).
inline quint64 loadWord(const char *bytes, qsizetype count)
{
    quint64 word = 0;
    if (count >= 8) {
        std::memcpy(&word, bytes, 8);
        return word;
    }
    for (qsizetype i = 0; i < count; ++i)
        word |= quint64(quint8(bytes[i])) << (8 * i);
    return word;
}

// The same word with ASCII capitals made small (bytes 80-FF unchanged).
inline quint64 foldedWord(quint64 word)
{
    constexpr quint64 high = 0x8080808080808080ull;
    const quint64 low = word & ~high;
    const quint64 capitals = (low + 0x3f3f3f3f3f3f3f3full) & ~(low + 0x2525252525252525ull) & ~word & high;
    return word | (capitals >> 2);
}

inline bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); i += 8) {
        const qsizetype count = std::min<qsizetype>(8, a.size() - i);
        const quint64 x = loadWord(a.data() + i, count), y = loadWord(b.data() + i, count);
        if (x != y && foldedWord(x) != foldedWord(y))
            return false;
    }
    return true;
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline quint64 mixed(quint64 h)
{
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 29;
    return h;
}

// A name that ends in a number without leading zero (Name1, Name2, ...) hashes
// its stem and adds the number, so that such keys sit in neighbouring buckets
// and looking them up in order walks the table in order.
inline quint32 nameHash(QByteArrayView name, qsizetype scope)
{
    qsizetype digits = 0;
    while (digits < 9 && digits < name.size() && isDigit(name[name.size() - 1 - digits]))
        ++digits;
    if (digits > 1 && name[name.size() - digits] == '0')
        digits = 0;
    quint32 number = 0;
    for (char c : name.last(digits))
        number = number * 10 + quint32(c - '0');

    const qsizetype stem = name.size() - digits;
    quint64 h = mixed(quint64(scope) ^ (quint64(stem) << 32));
    for (qsizetype i = 0; i < stem; i += 8)
        h = mixed(h ^ foldedWord(loadWord(name.data() + i, std::min<qsizetype>(8, stem - i))));
    return quint32(h >> 32) + number;
}

// A hash table (with chains) from (scope, folded name) to an entry. Names are
// not copied: each entry knows a line that holds its name.
class NameTable {
public:
    struct Entry {
        qsizetype scope;     // the section of a key; -1 for section names
        qsizetype nameLine;  // the line whose name is the entry's name
        qsizetype head;      // keys: first live line; sections: section index
        qsizetype tail;      // keys: last line of the chain
        quint32 hash = 0;
        quint32 next = none;  // the next entry in the same bucket
    };

    template <typename NameOf>
    qsizetype find(qsizetype scope, QByteArrayView name, const NameOf &nameOf) const
    {
        if (buckets.empty())
            return -1;
        const quint32 hash = nameHash(name, scope);
        for (quint32 i = buckets[hash & mask]; i != none; i = entries[i].next) {
            const Entry &e = entries[i];
            if (e.hash == hash && e.scope == scope && sameName(nameOf(e.nameLine), name))
                return qsizetype(i);
        }
        return -1;
    }

    // The entry of (scope, name), and whether it was missing and `entry` was added for it.
    template <typename NameOf>
    std::pair<qsizetype, bool> findOrAdd(qsizetype scope, QByteArrayView name, const NameOf &nameOf,
                                         Entry entry)
    {
        if (const qsizetype found = find(scope, name, nameOf); found >= 0)
            return {found, false};
        if (entries.size() + 1 > buckets.size())
            grow(entries.size() + 1);
        entry.hash = nameHash(name, scope);
        quint32 &bucket = buckets[entry.hash & mask];
        entry.next = bucket;
        bucket = quint32(entries.size());
        entries.push_back(entry);
        return {qsizetype(entries.size() - 1), true};
    }

    void reserve(size_t count)
    {
        if (count > buckets.size())
            grow(count);
        entries.reserve(count);
    }

    Entry &operator[](qsizetype index) { return entries[size_t(index)]; }
    const Entry &operator[](qsizetype index) const { return entries[size_t(index)]; }
    qsizetype size() const { return qsizetype(entries.size()); }

private:
    static constexpr quint32 none = ~quint32(0);

    void grow(size_t atLeast)
    {
        size_t size = std::max<size_t>(16, buckets.size());
        while (size < atLeast)
            size *= 2;
        buckets.assign(size, none);
        mask = quint32(size - 1);
        for (size_t i = 0; i < entries.size(); ++i) {
            quint32 &bucket = buckets[entries[i].hash & mask];
            entries[i].next = bucket;
            bucket = quint32(i);
        }
    }

    std::vector<quint32> buckets;  // the first entry of each bucket
    std::vector<Entry> entries;
    quint32 mask = 0;
};

}  // namespace iniNames
