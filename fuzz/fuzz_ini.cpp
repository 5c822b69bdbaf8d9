// Parses arbitrary bytes as a profile document, applies writes chosen by the
// input, and checks after each one that
//  - the document reads the way its own bytes read (a fresh parse of toBytes()
//    and a slow line-by-line reader written separately here agree with it);
//  - a value just written with plain names reads back as the reading rules say;
//  - a write changes the bytes in one place only: a replaced value stays within
//    its line, a new key or section is only inserted, a removal only removes.

#include "platform/ini_document.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Text = std::string;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Whether `text` holds a CR that no LF follows.
bool hasLoneCr(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return true;
    }
    return false;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

Text trimmed(const Text &s)
{
    size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

Text cutAtNul(const Text &s)
{
    return s.substr(0, s.find('\0'));
}

Text folded(Text s)
{
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

Text readForm(const Text &raw)
{
    Text v = cutAtNul(trimmed(raw));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.front() == v.back())
        v = v.substr(1, v.size() - 2);
    return v;
}

// The reading rules, the slow and simple way.
std::optional<Text> referenceRead(const Text &file, const Text &section, const Text &key)
{
    const Text wantSection = folded(trimmed(cutAtNul(section)));
    const Text wantKey = folded(trimmed(cutAtNul(key)));
    size_t pos = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::set<Text> seenSections;
    bool inSection = false;
    while (pos < file.size()) {
        size_t end = file.find_first_of("\r\n", pos);
        if (end == Text::npos)
            end = file.size();
        const Text line = file.substr(pos, end - pos);
        pos = end + (file.compare(end, 2, "\r\n") == 0 ? 2 : 1);

        const size_t first = line.find_first_not_of(" \t");
        if (first == Text::npos || line[first] == ';')
            continue;
        const size_t close = line.rfind(']');
        if (line[first] == '[' && close != Text::npos && close > first) {
            const Text name = folded(cutAtNul(trimmed(line.substr(first + 1, close - first - 1))));
            inSection = seenSections.insert(name).second && name == wantSection;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == Text::npos)
            continue;
        if (folded(cutAtNul(trimmed(line.substr(0, equals)))) == wantKey)
            return readForm(line.substr(equals + 1));
    }
    return std::nullopt;
}

std::optional<Text> valueOf(const IniDocument &doc, const Text &section, const Text &key)
{
    const auto v = doc.value(QByteArrayView(section.data(), qsizetype(section.size())),
                             QByteArrayView(key.data(), qsizetype(key.size())));
    if (!v)
        return std::nullopt;
    return Text(v->data(), size_t(v->size()));
}

Text bytesOf(const IniDocument &doc)
{
    const QByteArray bytes = doc.toBytes();
    return Text(bytes.constData(), size_t(bytes.size()));
}

bool hasLineBreak(const Text &s)
{
    return s.find_first_of("\r\n") != Text::npos;
}

// Names and values whose written line reads back as written.
bool plainWrite(const Text &section, const Text &key, const Text &value)
{
    const Text k = trimmed(cutAtNul(key));
    return !hasLineBreak(section) && !hasLineBreak(key) && !hasLineBreak(value) && k.find('=') == Text::npos
           && (k.empty() || (k[0] != '[' && k[0] != ';'));
}

// `before` = A + removed + B and `after` = A + inserted + B, as short as can be.
struct Edit {
    Text removed, inserted;
};

Edit editBetween(const Text &before, const Text &after)
{
    size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return {before.substr(prefix, before.size() - prefix - suffix),
            after.substr(prefix, after.size() - prefix - suffix)};
}

Text pickName(FuzzedDataProvider &input, const std::vector<Text> &fileNames)
{
    static const char *const pool[] = {"S", "s", " S ", "Schedule", "Name1", "K", "", "[k]"};
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: return pool[input.ConsumeIntegralInRange<size_t>(0, std::size(pool) - 1)];
    case 1:
        if (!fileNames.empty())
            return fileNames[input.ConsumeIntegralInRange<size_t>(0, fileNames.size() - 1)];
        [[fallthrough]];
    default: return input.ConsumeRandomLengthString(12);
    }
}

// Every name that a line of the file could hold: text before '=' or inside brackets.
std::vector<Text> namesIn(const Text &file)
{
    std::vector<Text> names;
    size_t pos = 0;
    while (pos < file.size() && names.size() < 64) {
        size_t end = file.find_first_of("\r\n", pos);
        if (end == Text::npos)
            end = file.size();
        const Text line = file.substr(pos, end - pos);
        pos = end + 1;
        const size_t equals = line.find('=');
        if (equals != Text::npos)
            names.push_back(trimmed(line.substr(0, equals)));
        const size_t open = line.find('['), close = line.rfind(']');
        if (open != Text::npos && close != Text::npos && close > open)
            names.push_back(trimmed(line.substr(open + 1, close - open - 1)));
    }
    return names;
}

void checkReads(const IniDocument &doc, const std::vector<Text> &sections, const std::vector<Text> &keys)
{
    const Text bytes = bytesOf(doc);
    const IniDocument reread(QByteArray(bytes.data(), qsizetype(bytes.size())));
    for (const Text &section : sections) {
        for (const Text &key : keys) {
            const auto value = valueOf(doc, section, key);
            check(value == valueOf(reread, section, key));
            check(value == referenceRead(bytes, section, key));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const Text file = input.ConsumeRandomLengthString(4096);
    IniDocument doc(QByteArray(file.data(), qsizetype(file.size())));
    check(bytesOf(doc) == file);

    const std::vector<Text> fileNames = namesIn(file);
    std::vector<Text> sections(fileNames.begin(), fileNames.begin() + std::min<size_t>(fileNames.size(), 6));
    std::vector<Text> keys = sections;
    checkReads(doc, sections, keys);
    // A twin that now and then settles on its bytes gives the same bytes and
    // the same reads after every step, and counts a change where one is made.
    IniDocument twin(doc);
    bool twinJoined = false;

    for (int step = 0; step < 16 && input.remaining_bytes() > 0; ++step) {
        const int op = input.ConsumeIntegralInRange(0, 3);
        const Text section = pickName(input, fileNames);
        const Text key = pickName(input, fileNames);
        const Text value = input.ConsumeRandomLengthString(24);
        const QByteArrayView s(section.data(), qsizetype(section.size()));
        const QByteArrayView k(key.data(), qsizetype(key.size()));
        const Text before = bytesOf(doc);
        const bool existed = valueOf(doc, section, key).has_value();
        const bool plain = plainWrite(section, key, value);

        if (op == 3) {
            // a copy is independent of the document it came from
            IniDocument copy(doc);
            copy.setValue(s, k, QByteArrayView(value.data(), qsizetype(value.size())));
            check(bytesOf(doc) == before);
            doc = copy;
        } else if (op == 2) {
            const bool removed = doc.removeKey(s, k);
            check(removed == existed);
            const Edit edit = editBetween(before, bytesOf(doc));
            check(edit.inserted.empty());
            check(removed != edit.removed.empty());
        } else {
            const bool changed = doc.setValue(s, k, QByteArrayView(value.data(), qsizetype(value.size())));
            const Text after = bytesOf(doc);
            check(changed == (after != before));
            if (plain) {
                check(valueOf(doc, section, key) == readForm(value));
                const Edit edit = editBetween(before, after);
                if (existed)
                    check(!hasLineBreak(edit.removed) && !hasLineBreak(edit.inserted));
                else
                    check(edit.removed.empty() && changed);
            }
        }
        const QByteArrayView v(value.data(), qsizetype(value.size()));
        const quint64 changesBefore = twin.changeCount();
        const bool twinChanged = op == 2 ? twin.removeKey(s, k) : twin.setValue(s, k, v);
        check(twinChanged == (twin.changeCount() != changesBefore));
        // A settle ends a line that ends in a lone CR right before a blank
        // line in CR LF (so that the two do not read as one); the document
        // that did not settle keeps the lone CR and may later not need the
        // join. From then on the two read alike but may differ in those bytes.
        if (input.ConsumeBool()) {
            const Text now = bytesOf(doc);
            twinJoined = twinJoined || hasLoneCr(now);
            const QByteArray settled = twin.settle();
            if (!twinJoined)
                check(settled == doc.toBytes());
        }
        if (!twinJoined)
            check(bytesOf(twin) == bytesOf(doc));

        if (sections.size() < 10)
            sections.push_back(section);
        if (keys.size() < 10)
            keys.push_back(key);
        checkReads(doc, sections, keys);
        checkReads(twin, sections, keys);
    }
    return 0;
}
