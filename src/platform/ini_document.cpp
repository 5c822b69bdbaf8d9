#include "platform/ini_document.h"

#include "platform/ini_line.h"
#include "platform/ini_name_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

// The document keeps the file's bytes as they were read and describes them as
// a list of lines. A changed line gets new bytes in a second, append-only
// store; a removed line is marked and skipped on output; new keys of a section
// are kept in a list that is written after the section's last non-blank line.
// Two hash tables (sections by name, keys by section and name) make lookups
// and writes independent of the size of the file.

using iniNames::NameTable;
using iniNames::sameName;

namespace {

constexpr QByteArrayView utf8Bom("\xEF\xBB\xBF", 3);

bool hasLineBreak(QByteArrayView text)
{
    return std::memchr(text.data(), '\r', size_t(text.size()))
           || std::memchr(text.data(), '\n', size_t(text.size()));
}

// A name asked for: cut at a NUL as a C string would be, blanks ignored.
QByteArrayView askedName(QByteArrayView name)
{
    qsizetype size = 0;
    while (size < name.size() && name[size] != '\0')
        ++size;
    return trimmedBlanks(name.first(size));
}

using LineKind = IniLineKind;
enum class LineEnd : quint8 { None, Lf, Cr, CrLf };

QByteArrayView lineEndText(LineEnd end)
{
    switch (end) {
    case LineEnd::Lf: return "\n";
    case LineEnd::Cr: return "\r";
    case LineEnd::CrLf: return "\r\n";
    case LineEnd::None: break;
    }
    return {};
}

struct Line {
    qsizetype offset = 0;     // where its bytes start, in the original or the added store
    qsizetype size = 0;       // without its line end
    qsizetype nextSame = -1;  // the next line of the same key in the same section
    qint32 nameOffset = 0, nameSize = 0;
    qint32 valueOffset = 0, valueSize = 0;
    LineKind kind = LineKind::Other;
    LineEnd end = LineEnd::None;
    bool added = false;   // its bytes are in the added store
    bool newKey = false;  // one of its section's added keys
    bool removed = false;
};

struct Section {
    qsizetype header = -1;  // its header line; -1 for the lines before the first header
    qsizetype first = 0;    // its own lines (after the header): [first, end)
    qsizetype end = 0;
    qsizetype insertAt = 0;  // new keys are written before this line of its own
    std::vector<qsizetype> addedKeys;
    qsizetype liveAddedKeys = 0;
    bool seen = false;         // the first section of its name (the lines before the first header: never)
    bool keysIndexed = false;  // its keys are in the key table (built when first looked up)
};

}  // namespace

struct IniDocument::Data {
    QByteArray original;
    QByteArray added;
    bool hasBom = false;
    LineEnd newLineEnd = LineEnd::CrLf;
    qsizetype originalLines = 0;
    quint64 changes = 0;
    std::vector<Line> lines;
    // Values set by line and not yet written into the line's bytes: the next
    // write of the document puts them in place (see setValueAt).
    std::vector<QByteArrayView> newValues;  // by line; a null view: none
    std::vector<qint32> newValueStarts;     // by line: where its written value starts
    qsizetype newValueCount = 0;
    std::vector<Section> sections;  // in file order; [0] holds the lines before the first header
    NameTable sectionNames;
    NameTable keys;

    explicit Data(const QByteArray &bytes);

    QByteArrayView bytesOf(const Line &line) const
    {
        return QByteArrayView(line.added ? added : original).sliced(line.offset, line.size);
    }
    QByteArrayView nameOf(qsizetype index) const
    {
        const Line &line = lines[size_t(index)];
        return bytesOf(line).sliced(line.nameOffset, line.nameSize);
    }
    auto nameLookup() const
    {
        return [this](qsizetype index) { return nameOf(index); };
    }

    qsizetype findSection(QByteArrayView name) const;
    qsizetype findKey(qsizetype section, QByteArrayView name);

    void setShape(Line &line) const
    {
        const IniLineShape shape = iniLineShape(bytesOf(line));
        line.kind = shape.kind;
        line.nameOffset = shape.nameOffset;
        line.nameSize = shape.nameSize;
        line.valueOffset = shape.valueOffset;
        line.valueSize = shape.valueSize;
    }

    void parse();
    void addLine(qsizetype offset, qsizetype size, LineEnd end);
    void indexKeys(qsizetype sectionIndex);
    // Visits the live key lines of `section` in the order writeTo puts them.
    // Visits the lines of `section` after its header (removed ones too) in
    // the order writeTo puts them: its new keys after its last line that is
    // not blank.
    template <typename Visit>
    static void forEachLine(const Section &section, Visit visit)
    {
        for (qsizetype i = section.first; i < section.insertAt; ++i)
            visit(i);
        for (const qsizetype i : section.addedKeys)
            visit(i);
        for (qsizetype i = section.insertAt; i < section.end; ++i)
            visit(i);
    }
    bool isLiveKey(qsizetype index) const
    {
        return index >= 0 && size_t(index) < lines.size() && lines[size_t(index)].kind == LineKind::Key
               && !lines[size_t(index)].removed;
    }
    template <typename Visit>
    void forEachKeyLine(const Section &section, Visit visit) const
    {
        forEachLine(section, [&](qsizetype index) {
            if (isLiveKey(index))
                visit(index);
        });
    }
    void removeLine(qsizetype sectionIndex, qsizetype index);
    bool hasNewValue(qsizetype index) const
    {
        return newValueCount > 0 && size_t(index) < newValues.size()
               && newValues[size_t(index)].data() != nullptr;
    }
    void putNewValues();
    void putNewValue(qsizetype index)
    {
        if (!hasNewValue(index))
            return;
        const QByteArrayView value = newValues[size_t(index)];
        newValues[size_t(index)] = {};
        --newValueCount;
        replaceValue(index, value);
    }
    qsizetype store(std::initializer_list<QByteArrayView> parts);
    qsizetype appendLine(std::initializer_list<QByteArrayView> parts);
    void giveLineEnd(qsizetype index);
    qsizetype insertionAnchor(Section &section);

    qsizetype writtenValueStart(qsizetype index) const;
    bool holdsValue(qsizetype index, QByteArrayView value) const;
    bool replaceValue(qsizetype index, QByteArrayView value);
    qsizetype appendKey(qsizetype section, qsizetype entry, QByteArrayView key, QByteArrayView value);
    qsizetype appendSection(QByteArrayView section, QByteArrayView key, QByteArrayView value);
    void removeFirst(qsizetype entry);
    bool readsAs(qsizetype index, LineKind kind, QByteArrayView name) const;

    template <typename Out>
    void writeTo(Out &out, std::vector<qsizetype> *offsets = nullptr,
                 std::vector<qsizetype> *joined = nullptr) const;
    qsizetype writtenSize() const;
    void settleOn(const QByteArray &bytes, const std::vector<qsizetype> &offsets,
                  const std::vector<qsizetype> &joined);
};

IniDocument::Data::Data(const QByteArray &bytes) : original(bytes)
{
    parse();
}

qsizetype IniDocument::Data::findSection(QByteArrayView name) const
{
    const qsizetype entry = sectionNames.find(-1, name, nameLookup());
    return entry < 0 ? -1 : sectionNames[entry].head;
}

qsizetype IniDocument::Data::findKey(qsizetype section, QByteArrayView name)
{
    indexKeys(section);
    return keys.find(section, name, nameLookup());
}

void IniDocument::Data::parse()
{
    const char *const data = original.constData();
    const qsizetype total = original.size();
    qsizetype pos = 0;
    if (QByteArrayView(original).startsWith(utf8Bom)) {
        hasBom = true;
        pos = utf8Bom.size();
    }
    // The next CR and LF are found with memchr and remembered until passed,
    // so that each byte is looked at a bounded number of times.
    auto nextOf = [&](char c, qsizetype from) {
        const void *hit = std::memchr(data + from, c, size_t(total - from));
        return hit ? static_cast<const char *>(hit) - data : total;
    };
    size_t lineFeeds = 0;
    for (qsizetype at = nextOf('\n', pos); at < total; at = nextOf('\n', at + 1))
        ++lineFeeds;
    lines.reserve(lineFeeds + 1);
    sections.push_back(Section{});
    qsizetype nextLf = nextOf('\n', pos), nextCr = nextOf('\r', pos);
    bool lineEndSeen = false;
    while (pos < total) {
        if (nextLf < pos)
            nextLf = nextOf('\n', pos);
        if (nextCr < pos)
            nextCr = nextOf('\r', pos);
        const qsizetype stop = std::min(nextLf, nextCr);
        LineEnd end = LineEnd::None;
        qsizetype after = stop;
        if (stop < total) {
            end = data[stop] == '\n'                             ? LineEnd::Lf
                  : (stop + 1 < total && data[stop + 1] == '\n') ? LineEnd::CrLf
                                                                 : LineEnd::Cr;
            after = stop + (end == LineEnd::CrLf ? 2 : 1);
            if (!lineEndSeen) {
                newLineEnd = end;
                lineEndSeen = true;
            }
        }
        addLine(pos, stop - pos, end);
        pos = after;
    }
    sections.back().end = qsizetype(lines.size());
    originalLines = qsizetype(lines.size());
}

void IniDocument::Data::addLine(qsizetype offset, qsizetype size, LineEnd end)
{
    Line line;
    line.offset = offset;
    line.size = size;
    line.end = end;
    setShape(line);
    const qsizetype index = qsizetype(lines.size());
    lines.push_back(line);

    if (line.kind == LineKind::Header) {
        sections.back().end = index;
        Section section;
        section.header = index;
        section.first = section.end = section.insertAt = index + 1;
        // Only the first section of a name is seen; the keys of a later one are not indexed.
        const qsizetype sectionIndex = qsizetype(sections.size());
        section.seen =
            sectionNames.findOrAdd(-1, nameOf(index), nameLookup(), {-1, index, sectionIndex, -1}).second;
        sections.push_back(section);
        return;
    }
    Section &current = sections.back();
    if (line.kind != LineKind::Blank)
        current.insertAt = index + 1;
}

// Puts the keys of a section into the key table, in the order the document
// writes its lines, when they are first looked up: a document read only
// line by line (a load of the lists) never hashes its keys.
void IniDocument::Data::indexKeys(qsizetype sectionIndex)
{
    Section &section = sections[size_t(sectionIndex)];
    if (section.keysIndexed)
        return;
    section.keysIndexed = true;
    if (!section.seen)
        return;  // a later section of a name: its keys are never found
    // A removed line still places its key where it first appeared, as the
    // table would have had it had it been built as the file was read.
    const auto take = [&](qsizetype index) {
        Line &line = lines[size_t(index)];
        if (line.kind != LineKind::Key)
            return;
        const bool live = !line.removed;
        line.nextSame = -1;
        const auto [entry, isNew] =
            keys.findOrAdd(sectionIndex, nameOf(index), nameLookup(),
                           {sectionIndex, index, live ? index : -1, live ? index : -1});
        if (isNew || !live)
            return;
        NameTable::Entry &e = keys[entry];
        if (e.head < 0) {
            e.head = e.tail = index;
            return;
        }
        lines[size_t(e.tail)].nextSame = index;
        e.tail = index;
    };
    forEachLine(section, take);
}

// Appends `parts` to the added store and returns where they start. A part may
// be a view into the store itself (a value read from this document), which
// the growing store would move: then the parts are joined first.
qsizetype IniDocument::Data::store(std::initializer_list<QByteArrayView> parts)
{
    const std::less<const char *> before;
    const char *begin = added.constData();
    const char *end = begin + added.size();
    const bool inside = std::any_of(parts.begin(), parts.end(), [&](QByteArrayView part) {
        return !before(part.data(), begin) && before(part.data(), end);
    });
    const qsizetype offset = added.size();
    if (inside) {
        QByteArray joined;
        for (QByteArrayView part : parts)
            joined.append(part.data(), part.size());
        added.append(joined);
    } else {
        for (QByteArrayView part : parts)
            added.append(part.data(), part.size());
    }
    return offset;
}

qsizetype IniDocument::Data::appendLine(std::initializer_list<QByteArrayView> parts)
{
    Line line;
    line.end = newLineEnd;
    line.added = true;
    line.offset = store(parts);
    line.size = added.size() - line.offset;
    setShape(line);
    lines.push_back(line);
    return qsizetype(lines.size() - 1);
}

void IniDocument::Data::giveLineEnd(qsizetype index)
{
    if (index >= 0 && lines[size_t(index)].end == LineEnd::None)
        lines[size_t(index)].end = newLineEnd;
}

// The line after which the next new key of `section` goes. While the section
// has live new keys they are its last non-blank lines; otherwise the place
// moves back over removed and blank lines to the last live non-blank one.
qsizetype IniDocument::Data::insertionAnchor(Section &section)
{
    if (section.liveAddedKeys == 0) {
        while (section.insertAt > section.first) {
            const Line &line = lines[size_t(section.insertAt - 1)];
            if (!line.removed && line.kind != LineKind::Blank)
                break;
            --section.insertAt;
        }
    }
    return section.insertAt > section.first ? section.insertAt - 1 : section.header;
}

// Where the value of a key line starts as written: after the '=' and the
// blanks behind it.
qsizetype IniDocument::Data::writtenValueStart(qsizetype index) const
{
    const QByteArrayView old = bytesOf(lines[size_t(index)]);
    const char *equals = static_cast<const char *>(std::memchr(old.data(), '=', size_t(old.size())));
    qsizetype start = equals - old.data() + 1;
    while (start < old.size() && isIniBlank(old[start]))
        ++start;
    return start;
}

bool IniDocument::Data::holdsValue(qsizetype index, QByteArrayView value) const
{
    const QByteArrayView old = bytesOf(lines[size_t(index)]);
    const qsizetype start = writtenValueStart(index);
    return old.size() - start == value.size() && old.sliced(start) == value;
}

bool IniDocument::Data::replaceValue(qsizetype index, QByteArrayView value)
{
    if (holdsValue(index, value))
        return false;
    Line &line = lines[size_t(index)];
    const QByteArrayView old = bytesOf(line);
    const qsizetype start = writtenValueStart(index);

    line.offset = store({old.first(start), value});
    line.size = start + value.size();
    line.added = true;
    setShape(line);
    return true;
}

qsizetype IniDocument::Data::appendKey(qsizetype sectionIndex, qsizetype entry, QByteArrayView key,
                                       QByteArrayView value)
{
    Section &section = sections[size_t(sectionIndex)];
    giveLineEnd(insertionAnchor(section));
    const qsizetype index = appendLine({key, "=", value});
    lines[size_t(index)].newKey = true;
    section.addedKeys.push_back(index);
    ++section.liveAddedKeys;
    if (!section.keysIndexed)
        return index;  // the table, when built, finds it among the section's lines
    if (entry < 0)
        entry = keys.findOrAdd(sectionIndex, nameOf(index), nameLookup(), {sectionIndex, index, index, index})
                    .first;
    keys[entry].head = keys[entry].tail = index;
    return index;
}

qsizetype IniDocument::Data::appendSection(QByteArrayView name, QByteArrayView key, QByteArrayView value)
{
    if (originalLines > 0 && !lines[size_t(originalLines - 1)].removed)
        giveLineEnd(originalLines - 1);
    Section section;
    section.header = appendLine({"[", name, "]"});
    section.first = section.end = section.insertAt = section.header + 1;
    section.seen = true;
    section.keysIndexed = true;
    const qsizetype sectionIndex = qsizetype(sections.size());
    sections.push_back(section);
    sectionNames.findOrAdd(-1, nameOf(section.header), nameLookup(), {-1, section.header, sectionIndex, -1});
    return appendKey(sectionIndex, -1, key, value);
}

void IniDocument::Data::removeFirst(qsizetype entry)
{
    NameTable::Entry &e = keys[entry];
    Line &line = lines[size_t(e.head)];
    line.removed = true;
    // Only an added key was counted among the live ones; a key of the file
    // that was given a new value was not.
    if (line.newKey)
        --sections[size_t(e.scope)].liveAddedKeys;
    e.head = line.nextSame;
    if (e.head < 0)
        e.tail = -1;
}

// Removes the key line `index` of the section: from its key's chain of
// lines where the key table holds the section.
void IniDocument::Data::removeLine(qsizetype sectionIndex, qsizetype index)
{
    Line &line = lines[size_t(index)];
    if (sections[size_t(sectionIndex)].keysIndexed) {
        const qsizetype entry = keys.find(sectionIndex, nameOf(index), nameLookup());
        NameTable::Entry &e = keys[entry];
        if (e.head == index) {
            removeFirst(entry);
            return;
        }
        qsizetype before = e.head;
        while (lines[size_t(before)].nextSame != index)
            before = lines[size_t(before)].nextSame;
        lines[size_t(before)].nextSame = line.nextSame;
        if (e.tail == index)
            e.tail = before;
    }
    line.removed = true;
    if (line.newKey)
        --sections[size_t(sectionIndex)].liveAddedKeys;
}

// Whether a line just written reads back as what it was written for: a key
// name can make a header, a comment or another key of its line.
bool IniDocument::Data::readsAs(qsizetype index, LineKind kind, QByteArrayView name) const
{
    return lines[size_t(index)].kind == kind && sameName(nameOf(index), name);
}

// Writes the document's bytes to `out`; with `offsets`, also where each line
// written starts in them (-1 for a removed line).
template <typename Out>
void IniDocument::Data::writeTo(Out &out, std::vector<qsizetype> *offsets,
                                std::vector<qsizetype> *joined) const
{
    if (offsets)
        offsets->assign(lines.size(), -1);
    qsizetype lastPut = -1;
    auto put = [&](qsizetype index) {
        const Line &line = lines[size_t(index)];
        if (line.removed)
            return;
        const QByteArrayView text = bytesOf(line);
        // A line that ends in a lone CR, put by a change right before a blank
        // line that ends in LF, would read as one line ending in CR LF and
        // the blank line would be gone: it ends in CR LF instead.
        if (lastPut >= 0 && lines[size_t(lastPut)].end == LineEnd::Cr && text.isEmpty()
            && line.end == LineEnd::Lf) {
            out.append('\n');
            if (joined)
                joined->push_back(lastPut);
        }
        if (offsets)
            (*offsets)[size_t(index)] = out.size();
        const QByteArrayView end = lineEndText(line.end);
        if (hasNewValue(index)) {
            const QByteArrayView value = newValues[size_t(index)];
            const qsizetype start = newValueStarts[size_t(index)];
            out.append(text.data(), start).append(value.data(), value.size());
        } else {
            out.append(text.data(), text.size());
        }
        out.append(end.data(), end.size());
        lastPut = index;
    };
    if (hasBom)
        out.append(utf8Bom.data(), utf8Bom.size());
    for (const Section &section : sections) {
        if (section.header >= 0)
            put(section.header);
        forEachLine(section, put);
    }
}

namespace {

// Where writeTo counts the bytes it would write.
struct ByteCount {
    qsizetype count = 0;
    ByteCount &append(char)
    {
        ++count;
        return *this;
    }
    ByteCount &append(const char *, qsizetype size)
    {
        count += size;
        return *this;
    }
    qsizetype size() const { return count; }
};

}  // namespace

qsizetype IniDocument::Data::writtenSize() const
{
    ByteCount count;
    writeTo(count);
    return count.size();
}

// Makes `bytes`, written by writeTo with `offsets`, the only store of the
// lines. A removed line is never written again, but its name may still be the
// one a key of the index is known by: only that name is kept, in a new store
// of added bytes.
void IniDocument::Data::settleOn(const QByteArray &bytes, const std::vector<qsizetype> &offsets,
                                 const std::vector<qsizetype> &joined)
{
    // The lines writeTo ended in CR LF so that no blank line after them is lost.
    for (const qsizetype index : joined)
        lines[size_t(index)].end = LineEnd::CrLf;
    QByteArray names;
    for (size_t i = 0; i < lines.size(); ++i) {
        Line &line = lines[i];
        if (offsets[i] >= 0) {
            if (hasNewValue(qsizetype(i)))
                line.size = newValueStarts[i] + newValues[i].size();
            line.offset = offsets[i];
            line.added = false;
            continue;
        }
        const QByteArrayView name = bytesOf(line).sliced(line.nameOffset, line.nameSize);
        line.offset = names.size();
        line.size = name.size();
        line.nameOffset = 0;
        line.valueOffset = line.valueSize = 0;
        line.added = true;
        names.append(name.data(), name.size());
    }
    original = bytes;
    added = names;
    // A line given a new value is read anew from its new bytes.
    for (size_t i = 0; i < newValues.size(); ++i) {
        if (newValues[i].data() && offsets[i] >= 0)
            setShape(lines[i]);  // (a line added after the values were set has none)
    }
    newValues.clear();
    newValueStarts.clear();
    newValueCount = 0;
}

// Writes the values set by line into the lines' own bytes, for a reader of
// the lines' values.
void IniDocument::Data::putNewValues()
{
    if (newValueCount == 0)
        return;
    for (size_t i = 0; i < newValues.size(); ++i) {
        if (newValues[i].data())
            replaceValue(qsizetype(i), newValues[i]);
    }
    newValues.clear();
    newValueStarts.clear();
    newValueCount = 0;
}

IniDocument::IniDocument() : d(std::make_unique<Data>(QByteArray())) {}

IniDocument::IniDocument(const QByteArray &fileBytes) : d(std::make_unique<Data>(fileBytes)) {}

IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument &&) noexcept = default;
IniDocument &IniDocument::operator=(IniDocument &&) noexcept = default;

IniDocument::IniDocument(const IniDocument &other) : d(other.d ? std::make_unique<Data>(*other.d) : nullptr)
{}

IniDocument &IniDocument::operator=(const IniDocument &other)
{
    if (this != &other)
        *this = IniDocument(other);
    return *this;
}

std::optional<QByteArrayView> IniDocument::value(QByteArrayView section, QByteArrayView key) const
{
    if (!d)
        return std::nullopt;
    d->putNewValues();
    const qsizetype sectionIndex = d->findSection(askedName(section));
    if (sectionIndex < 0)
        return std::nullopt;
    const qsizetype entry = d->findKey(sectionIndex, askedName(key));
    if (entry < 0 || d->keys[entry].head < 0)
        return std::nullopt;
    const Line &line = d->lines[size_t(d->keys[entry].head)];
    return d->bytesOf(line).sliced(line.valueOffset, line.valueSize);
}

bool IniDocument::setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    if (!d)
        d = std::make_unique<Data>(QByteArray());
    const QByteArrayView sectionName = askedName(section);
    const QByteArrayView keyName = askedName(key);
    // A line break anywhere splits the line written; the document is then
    // read again from its bytes, as is any line that reads otherwise than meant.
    // (Looked for only when a line is to change, and before it does: `value`
    // may be a view into the document's own bytes.)
    const auto breakFree = [&] {
        return !hasLineBreak(sectionName) && !hasLineBreak(keyName) && !hasLineBreak(value);
    };
    bool faithful = true;
    const qsizetype sectionIndex = d->findSection(sectionName);
    if (sectionIndex < 0) {
        faithful = breakFree();
        const qsizetype line = d->appendSection(sectionName, keyName, value);
        faithful = faithful && d->readsAs(line - 1, LineKind::Header, sectionName)
                   && d->readsAs(line, LineKind::Key, keyName);
    } else {
        const qsizetype entry = d->findKey(sectionIndex, keyName);
        if (entry >= 0 && d->keys[entry].head >= 0) {
            const qsizetype line = d->keys[entry].head;
            d->putNewValue(line);
            if (d->holdsValue(line, value))
                return false;
            faithful = breakFree();
            d->replaceValue(line, value);
            faithful = faithful && d->readsAs(line, LineKind::Key, keyName);
        } else {
            faithful = breakFree();
            const qsizetype line = d->appendKey(sectionIndex, entry, keyName, value);
            faithful = faithful && d->readsAs(line, LineKind::Key, keyName);
        }
    }
    if (!faithful) {
        const quint64 changes = d->changes;
        d = std::make_unique<Data>(toBytes());
        d->changes = changes;
    }
    ++d->changes;
    return true;
}

QList<IniDocument::KeyValue> IniDocument::keys(QByteArrayView section) const
{
    QList<KeyValue> keys;
    if (!d)
        return keys;
    d->putNewValues();
    const qsizetype sectionIndex = d->findSection(askedName(section));
    if (sectionIndex < 0)
        return keys;
    d->indexKeys(sectionIndex);
    for (qsizetype i = 0; i < d->keys.size(); ++i) {
        const NameTable::Entry &entry = d->keys[i];
        if (entry.scope != sectionIndex || entry.head < 0)
            continue;
        const Line &line = d->lines[size_t(entry.head)];
        keys.append({d->nameOf(entry.head), d->bytesOf(line).sliced(line.valueOffset, line.valueSize)});
    }
    return keys;
}

void IniDocument::forEachKeyLine(QByteArrayView section,
                                 const std::function<void(const KeyLine &)> &visit) const
{
    if (!d)
        return;
    d->putNewValues();
    const qsizetype sectionIndex = d->findSection(askedName(section));
    if (sectionIndex < 0)
        return;
    d->forEachKeyLine(d->sections[size_t(sectionIndex)], [&](qsizetype index) {
        const Line &line = d->lines[size_t(index)];
        const QByteArrayView text = d->bytesOf(line);
        visit({index, text.sliced(line.nameOffset, line.nameSize),
               text.sliced(line.valueOffset, line.valueSize), text.sliced(d->writtenValueStart(index))});
    });
}

qsizetype IniDocument::addKey(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    const qsizetype sectionIndex = d ? d->findSection(askedName(section)) : -1;
    if (sectionIndex < 0) {
        setValue(section, key, value);
        return -1;
    }
    const qsizetype index = d->appendKey(sectionIndex, -1, askedName(key), value);
    ++d->changes;
    return index;
}

bool IniDocument::removeKeyLine(QByteArrayView section, qsizetype line)
{
    const qsizetype sectionIndex = d ? d->findSection(askedName(section)) : -1;
    if (sectionIndex < 0 || !d->isLiveKey(line))
        return false;
    d->removeLine(sectionIndex, line);
    ++d->changes;
    return true;
}

bool IniDocument::setValueAt(qsizetype line, QByteArrayView value)
{
    if (!d || !d->isLiveKey(line))
        return false;
    // A value set before on this line is put in place first, as setValue
    // would have: a value that starts with a blank moves where the next goes.
    d->putNewValue(line);
    const qsizetype start = d->writtenValueStart(line);
    if (d->bytesOf(d->lines[size_t(line)]).sliced(start) == value)
        return false;
    if (d->newValues.size() < d->lines.size()) {
        d->newValues.resize(d->lines.size());
        d->newValueStarts.resize(d->lines.size());
    }
    if (!d->hasNewValue(line))
        ++d->newValueCount;
    d->newValues[size_t(line)] = value.isNull() ? QByteArrayView("", 0) : value;
    d->newValueStarts[size_t(line)] = qint32(start);
    ++d->changes;
    return true;
}

qsizetype IniDocument::lineCount() const
{
    return d ? qsizetype(d->lines.size()) : 0;
}

const QByteArray &IniDocument::bytes() const
{
    static const QByteArray none;
    return d ? d->original : none;
}

bool IniDocument::removeKey(QByteArrayView section, QByteArrayView key)
{
    if (!d)
        return false;
    const qsizetype sectionIndex = d->findSection(askedName(section));
    if (sectionIndex < 0)
        return false;
    const qsizetype entry = d->findKey(sectionIndex, askedName(key));
    if (entry < 0 || d->keys[entry].head < 0)
        return false;
    d->removeFirst(entry);
    ++d->changes;
    return true;
}

QByteArray IniDocument::toBytes() const
{
    QByteArray out;
    if (!d)
        return out;
    d->putNewValues();
    out.reserve(d->writtenSize());
    d->writeTo(out);
    return out;
}

QByteArray IniDocument::settle()
{
    if (!d)
        return {};
    QByteArray out;
    out.reserve(d->writtenSize());
    std::vector<qsizetype> offsets, joined;
    d->writeTo(out, &offsets, &joined);
    d->settleOn(out, offsets, joined);
    return out;
}

quint64 IniDocument::changeCount() const
{
    return d ? d->changes : 0;
}
