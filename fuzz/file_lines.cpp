/*
 * Turns the bytes of a profile file into lines and tells whether a second copy, taken after a
 * save, still holds the lines a save must leave alone. The constructor finds how the text is
 * stored, converts it to 8-bit and hands it to read, which sorts lines into kept ones and list
 * entries. lostIn then walks the kept lines of two such objects side by side and puts the first
 * difference into words. List entries are not compared there; a caller gets them through list.
 */
#include "file_lines.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>

namespace {

// How a file's text is stored: 8-bit, with or without a UTF-8 mark; UTF-16
// with a mark or without one (a NUL in the first two bytes); or in no way
// that reads (then it is compared as bytes).
enum Form { EightBit, EightBitMarked, Utf16LE, Utf16BE, Utf16LEUnmarked, Utf16BEUnmarked, Unreadable };

std::string nameOf(int form)
{
    // Indexed by Form, so the order here must follow the enum.
    static const char *const names[] = {"8-bit",
                                        "8-bit behind a UTF-8 mark",
                                        "UTF-16 LE with a mark",
                                        "UTF-16 BE with a mark",
                                        "UTF-16 LE without a mark",
                                        "UTF-16 BE without a mark",
                                        "unreadable"};
    return names[form];
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QByteArrayView cutAtNul(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.first(nul);
}

QByteArrayView readText(QByteArrayView raw)
{
    // Trimming comes before the cut, so blanks in front of a NUL stay: "a ", NUL, "b" reads as "a
    // " with its blank.
    return cutAtNul(trimmed(raw));
}

QByteArrayView unquoted(QByteArrayView text)
{
    // The size test keeps a lone quote from counting as its own partner, and keeps front and back
    // off an empty view.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.front() == text.back())
        return text.sliced(1, text.size() - 2);
    return text;
}

// Names compare with ASCII letter case ignored.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    // Folds A to Z only, so the bytes of accented UTF-8 letters must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The number of a list key (the prefix, then 1 to 9 digits, no leading
// zero), or 0.
int listNumber(QByteArrayView name, QByteArrayView prefix)
{
    // The length tests run first, so that first() and the index stay in range. At most 9 digits
    // means at most 999,999,999, which fits an int. "Name12" gives 12; "Name", "Name0" and
    // "Name012" give 0.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9
        || !sameName(name.first(prefix.size()), prefix) || name[prefix.size()] == '0')
        return 0;
    int number = 0;
    for (const char c : name.sliced(prefix.size())) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

enum class Kind { Blank, Comment, Header, Key, Other };

// The views point into the line given to shapeOf, so a Shape must not outlive that line's bytes.
struct Shape {
    Kind kind = Kind::Other;
    QByteArrayView name, value;
};

Shape shapeOf(QByteArrayView line)
{
    qsizetype first = 0;
    while (first < line.size() && isBlank(line[first]))
        ++first;
    if (first == line.size())
        return {Kind::Blank, {}, {}};
    if (line[first] == ';')
        return {Kind::Comment, {}, {}};
    if (line[first] == '[') {
        // The last bracket closes the name, so "[a]b]" is the header "a]b". With no closing
        // bracket the line goes on to the key test: "[a=1" is a key named "[a".
        const qsizetype close = line.lastIndexOf(']');
        if (close > first)
            return {Kind::Header, readText(line.sliced(first + 1, close - first - 1)), {}};
    }
    const qsizetype equals = line.indexOf('=', first);
    if (equals < 0)
        return {};
    return {Kind::Key, readText(line.sliced(first, equals - first)),
            unquoted(readText(line.sliced(equals + 1)))};
}

// How many of the first 256 characters have a NUL as their byte `half`.
int nulsAt(QByteArrayView bytes, int half)
{
    // Whole characters only, so the index 2 * i + half stays inside the bytes even when their
    // count is odd.
    const qsizetype characters = std::min<qsizetype>(bytes.size() / 2, 256);
    int nuls = 0;
    for (qsizetype i = 0; i < characters; ++i)
        nuls += bytes[2 * i + half] == '\0' ? 1 : 0;
    return nuls;
}

std::optional<QByteArray> utf16Text(QByteArrayView body, bool little)
{
    if (body.size() % 2 != 0)
        return std::nullopt;
    // ConvertInitialBom keeps a leading mark as a character instead of dropping it. The caller has
    // already cut off the file's own mark, so a second one is text and has to show up in the
    // comparison.
    QStringDecoder decode(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decode(body);
    // Unpaired surrogates have no UTF-8 form, so such text counts as unreadable rather than being
    // altered by toUtf8.
    if (decode.hasError() || !QStringView(text).isValidUtf16())
        return std::nullopt;
    return text.toUtf8();
}

// The file's form and its 8-bit text without a mark.
std::pair<Form, QByteArray> textOf(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {EightBitMarked, bytes.sliced(3)};
    const bool marked = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // Files of 0 or 1 byte end here as 8-bit, which makes the look at bytes[1] possible.
    if (!marked && (bytes.size() < 2 || (bytes[0] != '\0' && bytes[1] != '\0')))
        return {EightBit, bytes};
    if (marked) {
        const bool little = bytes[0] == '\xFF';
        const std::optional<QByteArray> text = utf16Text(QByteArrayView(bytes).sliced(2), little);
        return {text ? (little ? Utf16LE : Utf16BE) : Unreadable, text.value_or(QByteArray())};
    }
    // Plain English letters have their NUL as the second byte in little endian and as the first in
    // big endian; a tie goes to little endian.
    const bool little = nulsAt(bytes, 1) >= nulsAt(bytes, 0);
    const int characters = int(std::min<qsizetype>(bytes.size() / 2, 256));
    // At least half of the characters looked at must have the NUL: of 10, 5 will do, while 4 give
    // 8 < 10 and the file is unreadable.
    if (2 * nulsAt(bytes, little ? 1 : 0) < characters)
        return {Unreadable, {}};
    const std::optional<QByteArray> text = utf16Text(bytes, little);
    return {text ? (little ? Utf16LEUnmarked : Utf16BEUnmarked) : Unreadable, text.value_or(QByteArray())};
}

std::string visible(QByteArrayView bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that a real one cannot be mistaken for the start of an
        // escape.
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

std::string described(const FileLines::Line &line)
{
    static const char *const ends[] = {"no line end", "LF", "CR", "CR LF"};
    return "\"" + visible(line.text) + "\" (" + ends[int(line.end)] + ")";
}

bool keepsEnd(const FileLines::Line &before, const FileLines::Line &after)
{
    using End = FileLines::LineEnd;
    // nextIsEmpty is taken from the saved file, since it is there that the CR LF must stand before
    // an empty line.
    return before.end == after.end || before.end == End::None
           || (before.end == End::Cr && after.end == End::CrLf && after.nextIsEmpty);
}

}  // namespace

FileLines::FileLines(const QByteArray &fileBytes)
{
    auto [textForm, text] = textOf(fileBytes);
    form = textForm;
    if (form == Unreadable)
        raw = fileBytes;
    else
        read(text);
}

// One pass over the text: cut a line, classify it, then keep it or take it as owned by the save.
// Owned lines do not enter kept, so changing, adding or removing them goes unnoticed in lostIn.
void FileLines::read(const QByteArray &text)
{
    static const QByteArrayView prefixes[] = {"Name", "Objective", "Date"};
    enum { Elsewhere, FirstSchedule, FirstOrvane } section = Elsewhere;
    bool seenSchedule = false, seenOrvane = false;
    // An index, not a pointer, because kept may move its elements as it grows.
    qsizetype orvaneHeader = -1;  // in kept
    bool lastKept = false;        // the line before was kept
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype stop = pos;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '\n')
            ++stop;
        Line line;
        line.text = text.sliced(pos, stop - pos);
        pos = stop;
        if (pos < text.size()) {
            const bool crLf = text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n';
            line.end = crLf ? LineEnd::CrLf : text[pos] == '\r' ? LineEnd::Cr : LineEnd::Lf;
            pos += crLf ? 2 : 1;
        }
        // Without lastKept the flag could land on an earlier line, as kept.back() is not the line
        // before when that one was owned.
        if (lastKept && line.text.isEmpty())
            kept.back().nextIsEmpty = true;
        lastKept = true;
        const Shape shape = shapeOf(line.text);
        if (shape.kind == Kind::Header) {
            const bool schedule = sameName(shape.name, "Schedule");
            const bool orvane = sameName(shape.name, "Orvane");
            hasSchedule = hasSchedule || schedule;
            hasOrvane = hasOrvane || orvane;
            // Must run before the seen flags are updated, or the first section would count as a
            // repeat. A second [Schedule] falls to Elsewhere, and its Name1 is then an ordinary
            // kept line.
            section = schedule && !seenSchedule ? FirstSchedule
                      : orvane && !seenOrvane   ? FirstOrvane
                                                : Elsewhere;
            seenSchedule = seenSchedule || schedule;
            seenOrvane = seenOrvane || orvane;
            line.ownHeader = section != Elsewhere;
            line.schedule = section == FirstSchedule;
            line.droppable = section == FirstOrvane;
            if (section == FirstOrvane)
                orvaneHeader = qsizetype(kept.size());
            kept.push_back(line);
            continue;
        }
        bool owned = false;
        if (shape.kind == Kind::Key && section == FirstSchedule) {
            for (int list = Names; list <= Dates; ++list) {
                if (const int number = listNumber(shape.name, prefixes[list])) {
                    // Repeated numbers are all stored, in file order. The value is copied because
                    // the view ends with this line.
                    lists[list].emplace_back(number, shape.value.toByteArray());
                    owned = true;
                }
            }
        }
        if (shape.kind == Kind::Key && section == FirstOrvane)
            owned = sameName(shape.name, "DateForm");
        // A save may drop the [Orvane] header only where its section holds
        // nothing but the date form (and blank lines, which stay).
        if (section == FirstOrvane && !owned && shape.kind != Kind::Blank && orvaneHeader >= 0)
            kept[size_t(orvaneHeader)].droppable = false;
        if (!owned)
            kept.push_back(line);
        lastKept = !owned;
    }
}

std::optional<std::string> FileLines::lostIn(const FileLines &after) const
{
    // Unmarked UTF-16 may get the mark of its byte order, where the save's
    // bytes would not read back as unmarked UTF-16 of that order.
    const bool markAdded = (form == Utf16LEUnmarked && after.form == Utf16LE)
                           || (form == Utf16BEUnmarked && after.form == Utf16BE);
    if (form != after.form && !markAdded)
        return "the file was " + nameOf(form) + " and is " + nameOf(after.form) + " now";
    if (form == Unreadable)
        return raw == after.raw ? std::nullopt : std::optional<std::string>("an unreadable file changed");
    // A header the save added: of a section the file did not have.
    const auto added = [&](const Line &line) {
        // Only the first header of a section is an ownHeader, so a second one in the saved file is
        // still reported as added.
        return line.ownHeader && (line.schedule ? !hasSchedule : !hasOrvane);
    };
    size_t i = 0, j = 0;
    for (;;) {
        if (j < after.kept.size() && added(after.kept[j])) {
            ++j;
            continue;
        }
        // If the saved file still has the header, the texts match and it is compared like other
        // lines. For "; a", "[Orvane]", "" against "; a", "", the header is skipped at i = 1 and
        // the empty lines then pair up.
        if (i < kept.size() && kept[i].droppable
            && (j == after.kept.size() || after.kept[j].text != kept[i].text)) {
            ++i;
            continue;
        }
        // Comes after both skips, so an added or dropped header at the very end is not taken for a
        // difference.
        if (i == kept.size() && j == after.kept.size())
            return std::nullopt;
        if (i == kept.size())
            return "the save added the line " + described(after.kept[j]);
        if (j == after.kept.size())
            return "the save dropped the line " + described(kept[i]);
        if (kept[i].text != after.kept[j].text || !keepsEnd(kept[i], after.kept[j]))
            return "the line " + described(kept[i]) + " became " + described(after.kept[j]);
        ++i;
        ++j;
    }
}
