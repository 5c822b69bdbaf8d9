/*
 * Classifies one line of a profile file and locates its name and value without copying text.
 * iniLineShape() tests for blank, comment, header and key in that order, narrowing the line
 * through the trimming helpers. They return views into the same bytes, so pointer subtraction
 * yields the offsets.
 */
#include "platform/ini_line.h"

#include <cstring>
#include <limits>

namespace {

// A name or a value as read: blanks trimmed, then cut at the first NUL.
QByteArrayView readText(QByteArrayView raw)
{
    // Trimming comes first, so blanks just before a NUL stay in the result.
    return cutAtNul(trimmedBlanks(raw));
}

// `part` must point into `whole`; the length check in iniLineShape() keeps the result within 32
// bits.
qint32 offsetIn(QByteArrayView part, QByteArrayView whole)
{
    return qint32(part.data() - whole.data());
}

constexpr qsizetype longestReadLine = std::numeric_limits<qint32>::max();

}  // namespace

QByteArrayView trimmedBlanks(QByteArrayView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isIniBlank(text[begin]))
        ++begin;
    while (end > begin && isIniBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QByteArrayView cutAtNul(QByteArrayView text)
{
    if (text.size() <= 0)
        return text;
    const void *nul = std::memchr(text.data(), '\0', size_t(text.size()));
    return nul ? text.first(static_cast<const char *>(nul) - text.data()) : text;
}

QByteArrayView withoutQuotes(QByteArrayView text)
{
    // The size check stops a lone quote from pairing with itself.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.front() == text.back())
        return text.sliced(1, text.size() - 2);
    return text;
}

IniLineShape iniLineShape(QByteArrayView line)
{
    IniLineShape shape;
    if (line.size() > longestReadLine)
        return shape;
    qsizetype first = 0;
    while (first < line.size() && isIniBlank(line[first]))
        ++first;
    if (first == line.size()) {
        shape.kind = IniLineKind::Blank;
        return shape;
    }
    if (line[first] == ';') {
        shape.kind = IniLineKind::Comment;
        return shape;
    }
    if (line[first] == '[') {
        // Searching from the end lets a name contain brackets: `[a]b]` is named `a]b`.
        qsizetype close = line.size() - 1;
        while (close > first && line[close] != ']')
            --close;
        if (close > first) {
            const QByteArrayView name = readText(line.sliced(first + 1, close - first - 1));
            shape.kind = IniLineKind::Header;
            shape.nameOffset = offsetIn(name, line);
            shape.nameSize = qint32(name.size());
            return shape;
        }
    }
    // A `[` line with no `]` lands here too, so `[a=1` is a key named `[a`.
    const QByteArrayView rest = line.sliced(first);
    const void *equals = std::memchr(rest.data(), '=', size_t(rest.size()));
    if (!equals)
        return shape;
    const qsizetype split = static_cast<const char *>(equals) - line.data();
    const QByteArrayView name = readText(line.sliced(first, split - first));
    // Quotes go last, so blanks inside them survive: `k = "v"` gives valueOffset 5, valueSize 1.
    const QByteArrayView value = withoutQuotes(readText(line.sliced(split + 1)));
    shape.kind = IniLineKind::Key;
    shape.nameOffset = offsetIn(name, line);
    shape.nameSize = qint32(name.size());
    shape.valueOffset = offsetIn(value, line);
    shape.valueSize = qint32(value.size());
    return shape;
}
