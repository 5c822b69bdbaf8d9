#include "storage/schedule_image.h"

#include "platform/ini_line.h"

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr QByteArrayView utf8Bom("\xEF\xBB\xBF", 3);

// The characters a save protects with quotes at either end of a value.
bool isTrimmedByReaders(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// Whether two section or key names are the same, ASCII letters in either case.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool startsWithName(QByteArrayView name, QByteArrayView prefix)
{
    return name.size() >= prefix.size() && sameName(name.first(prefix.size()), prefix);
}

// What a line is, as the profile document reads it, with its header or key name.
struct Shape {
    IniLineKind kind = IniLineKind::Other;
    QByteArrayView name;
};

Shape shapeOf(QByteArrayView line)
{
    const IniLineShape shape = iniLineShape(line);
    return {shape.kind, line.sliced(shape.nameOffset, shape.nameSize)};
}

// The field and number of a line written exactly as `Name12=` and so on, with
// the offset of its '='; field -1 for any other line.
struct ListKey {
    int field = -1;
    qint32 number = 0;
    qint32 equals = 0;
};

// Whether `line` starts with `prefix`, a literal: its length is known here.
template <size_t N>
bool startsWithLiteral(QByteArrayView line, const char (&prefix)[N])
{
    return line.size() >= qsizetype(N - 1) && std::memcmp(line.data(), prefix, N - 1) == 0;
}

ListKey listKeyOf(QByteArrayView line)
{
    if (line.isEmpty())
        return {};
    int field = -1;
    qsizetype at = 0;
    if (line.front() == 'N' && startsWithLiteral(line, "Name")) {
        field = ScheduleImage::NameField;
        at = 4;
    } else if (line.front() == 'O' && startsWithLiteral(line, "Objective")) {
        field = ScheduleImage::TodoField;
        at = 9;
    } else if (line.front() == 'D' && startsWithLiteral(line, "Date")) {
        field = ScheduleImage::DateField;
        at = 4;
    } else {
        return {};
    }
    const qsizetype digitsStart = at;
    if (at >= line.size() || line[at] < '1' || line[at] > '9')
        return {};
    qint64 number = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        if (at - digitsStart >= 9)
            return {};
        number = number * 10 + (line[at] - '0');
    }
    if (at >= line.size() || line[at] != '=')
        return {};
    return {field, qint32(number), qint32(at)};
}

// Where the written value of a key line starts: after its '=' and the blanks behind it.
qint32 valueStartAfter(QByteArrayView line, qint32 equals)
{
    qint32 start = equals + 1;
    while (start < line.size() && isIniBlank(line[start]))
        ++start;
    return start;
}

// The first CR or LF at or after `from`, else `total`: sixteen bytes at a
// time where the processor has SSE2.
qsizetype nextBreak(const char *data, qsizetype from, qsizetype total)
{
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; at + 16 <= total; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
        if (hits != 0)
            return at + __builtin_ctz(unsigned(hits));
    }
#endif
    for (; at < total; ++at) {
        if (data[at] == '\n' || data[at] == '\r')
            return at;
    }
    return total;
}

enum class Section { BeforeFirst, Schedule, Orvane, Other };

// Reads the lines one by one, keeping what a plain file is made of.
class Parser {
public:
    explicit Parser(const QByteArray &text) : bytes(text) {}

    bool run(std::vector<ScheduleImage::Line> &lines, ScheduleImage &image, bool &crLf);

private:
    bool takeLine(qsizetype start, qint32 size, quint8 endSize, std::vector<ScheduleImage::Line> &lines,
                  ScheduleImage &image);
    bool takeHeader(QByteArrayView name, qsizetype end, ScheduleImage &image);

    const QByteArray &bytes;
    bool hasNul = true;  // whether a value may be cut short at a NUL
    Section section = Section::BeforeFirst;
    bool scheduleSeen = false, orvaneSeen = false;
};

bool Parser::run(std::vector<ScheduleImage::Line> &lines, ScheduleImage &image, bool &crLf)
{
    const char *const data = bytes.constData();
    const qsizetype total = bytes.size();
    if (total >= std::numeric_limits<qint32>::max() / 2)
        return false;
    qsizetype pos = QByteArrayView(bytes).startsWith(utf8Bom) ? utf8Bom.size() : 0;
    // One look for a NUL in the whole file spares one in every value.
    hasNul = std::memchr(data, '\0', size_t(total)) != nullptr;
    bool first = true;
    while (pos < total) {
        const qsizetype stop = nextBreak(data, pos, total);
        if (stop == total)
            return false;  // the last line has no line end
        const bool pair = data[stop] == '\r';
        if (pair && (stop + 1 == total || data[stop + 1] != '\n'))
            return false;  // a lone CR ends a line of its own
        if (first) {
            crLf = pair;
            first = false;
        }
        if (!takeLine(pos, qint32(stop - pos), pair ? 2 : 1, lines, image))
            return false;
        pos = stop + (pair ? 2 : 1);
    }
    return scheduleSeen;
}

bool Parser::takeHeader(QByteArrayView name, qsizetype end, ScheduleImage &image)
{
    if (sameName(name, "Schedule")) {
        if (scheduleSeen)
            return false;
        scheduleSeen = true;
        section = Section::Schedule;
        image.scheduleOtherEnd = end;
    } else if (sameName(name, "Orvane")) {
        if (orvaneSeen)
            return false;
        orvaneSeen = true;
        section = Section::Orvane;
        image.orvaneEnd = end;
    } else {
        section = Section::Other;
    }
    return true;
}

bool Parser::takeLine(qsizetype start, qint32 size, quint8 endSize, std::vector<ScheduleImage::Line> &lines,
                      ScheduleImage &image)
{
    const QByteArrayView text(bytes.constData() + start, size);
    const qsizetype end = start + size + endSize;
    if (section == Section::Schedule) {
        if (const ListKey key = listKeyOf(text); key.field >= 0) {
            ScheduleImage::Line line;
            const qint32 valueStart = valueStartAfter(text, key.equals);
            if (valueStart > std::numeric_limits<quint16>::max())
                return false;
            line.start = qint32(start);
            line.size = size;
            line.endSize = endSize;
            line.field = ScheduleImage::Field(key.field);
            line.number = key.number;
            line.valueStart = quint16(valueStart);
            const ReadSpan read = readSpanOf(text.sliced(line.valueStart), hasNul);
            if (read.size == 0)
                return false;  // an empty value: the lists read it as missing
            line.readDelta = quint8(read.start);
            line.readSize = read.size;
            lines.push_back(line);
            return true;
        }
    }
    const Shape shape = shapeOf(text);
    if (shape.kind == IniLineKind::Header)
        return takeHeader(shape.name, end, image);
    if (shape.kind == IniLineKind::Blank)
        return true;
    if (section == Section::Schedule) {
        // A key the lists would read but that is not written as they write it.
        if (shape.kind == IniLineKind::Key) {
            for (const QByteArrayView prefix : ScheduleImage::keyPrefixes) {
                if (startsWithName(shape.name, prefix))
                    return false;
            }
        }
        image.scheduleOtherEnd = end;
    } else if (section == Section::Orvane) {
        if (text.startsWith("DateForm=")) {
            if (image.dateFormLine.start >= 0)
                return false;
            ScheduleImage::DateFormLine &line = image.dateFormLine;
            line.start = start;
            line.size = size;
            line.valueStart = valueStartAfter(text, 8);
            const ReadSpan read = readSpanOf(text.sliced(line.valueStart));
            line.readStart = line.valueStart + read.start;
            line.readSize = read.size;
        } else if (shape.kind == IniLineKind::Key && sameName(shape.name, "DateForm")) {
            return false;
        }
        image.orvaneEnd = end;
    }
    return true;
}

}  // namespace

ReadSpan readSpanOf(QByteArrayView written, bool mayHoldNul)
{
    qsizetype end = written.size();
    while (end > 0 && isIniBlank(written[end - 1]))
        --end;
    QByteArrayView value = mayHoldNul ? cutAtNul(written.first(end)) : written.first(end);
    qint32 start = 0;
    if (value.size() >= 2 && isQuote(value.front()) && value.front() == value.back()) {
        start = 1;
        value = value.sliced(1, value.size() - 2);
    }
    return {start, qint32(value.size())};
}

bool writesAsRead(QByteArrayView written, ReadSpan read)
{
    const QByteArrayView value = written.sliced(read.start, read.size);
    const bool quoted =
        !value.isEmpty()
        && (isTrimmedByReaders(value.front()) || isTrimmedByReaders(value.back())
            || (value.size() >= 2 && isQuote(value.front()) && value.front() == value.back()));
    if (!quoted)
        return written.size() == value.size() && read.start == 0;
    return read.start == 1 && written.size() == value.size() + 2 && written.front() == '"'
           && written.back() == '"';
}

bool ScheduleImage::build(const QByteArray &bytes, std::vector<Line> lines, bool usesCrLf)
{
    fileBytes = bytes;
    listLines = std::move(lines);
    crLf = usesCrLf;
    return index();
}

std::optional<ScheduleImage> ScheduleImage::read(const QByteArray &bytes)
{
    ScheduleImage image;
    image.fileBytes = bytes;
    image.listLines.reserve(size_t(bytes.size() / 64));
    Parser parser(bytes);
    if (!parser.run(image.listLines, image, image.crLf) || !image.index())
        return std::nullopt;
    return image;
}

// Files each key under its number; false unless every list holds each
// number from 1 to the count of names once.
bool ScheduleImage::index()
{
    std::array<qint32, fieldCount> counts{};
    for (const Line &line : listLines)
        ++counts[line.field];
    if (counts[TodoField] != counts[NameField] || counts[DateField] != counts[NameField])
        return false;
    for (auto &list : numbered)
        list.assign(size_t(counts[NameField]), -1);
    for (size_t i = 0; i < listLines.size(); ++i) {
        const Line &line = listLines[i];
        if (line.number > counts[NameField])
            return false;
        qint32 &slot = numbered[line.field][size_t(line.number - 1)];
        if (slot >= 0)
            return false;
        slot = qint32(i);
    }
    return true;
}

std::optional<QByteArrayView> ScheduleImage::dateForm() const
{
    if (dateFormLine.start < 0)
        return std::nullopt;
    return QByteArrayView(fileBytes.constData() + dateFormLine.start + dateFormLine.readStart,
                          dateFormLine.readSize);
}
