#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

// The value a profile reader makes of `written` (the bytes after a key's '='
// and the blanks behind it): blanks trimmed at the end, cut at the first NUL,
// one pair of matching outer quotes removed. Gives the offset and size of
// that value inside `written`.
struct ReadSpan {
    qint32 start = 0, size = 0;
};

// A schedule file in the plain shape the program's own saves give it, as its
// bytes and where each key of the three lists is in them. Plain means: one
// section "Schedule" whose list keys are written exactly as `Name12=`,
// `Objective12=`, `Date12=`, each once, numbered 1 to N in every list with
// no value empty; no other key there that a list could take for its own;
// at most one section "Orvane", with its "DateForm" key written as
// `DateForm=` at most once; and a line end after every line, with no lone CR.
// Such a file reads and writes the same way as through the general profile
// document, only straight from and into its bytes; any other file is left
// to the general way.
class ScheduleImage {
public:
    enum Field : quint8 { NameField = 0, TodoField = 1, DateField = 2 };
    static constexpr int fieldCount = 3;
    static constexpr std::array<Field, fieldCount> fields = {NameField, TodoField, DateField};
    // The key of each list without its number.
    static constexpr std::array<QByteArrayView, fieldCount> keyPrefixes = {"Name", "Objective", "Date"};

    // A key of the three lists, as offsets from the start of its line.
    // (Offsets fit in 32 bits: a larger file is not taken as plain.)
    struct Line {
        qint32 start = 0;
        qint32 size = 0;  // to the end of the line's text (its line end not counted)
        qint32 readSize = 0;
        qint32 number = 0;
        quint16 valueStart = 0;  // the written value: after '=' and the blanks behind it
        quint8 readDelta = 0;    // the value as read (blanks trimmed, cut at a NUL, one pair
                                 // of quotes removed) starts this far into the written one
        quint8 endSize = 0;      // 1 (LF) or 2 (CR LF)
        Field field = NameField;
        qint32 readStart() const { return valueStart + readDelta; }
    };

    // The image of `bytes`, or nullopt when they are not in the plain shape.
    static std::optional<ScheduleImage> read(const QByteArray &bytes);

    const QByteArray &bytes() const { return fileBytes; }
    int count() const { return int(numbered[NameField].size()); }
    const std::vector<Line> &lines() const { return listLines; }
    const Line &line(int number, Field field) const
    {
        return listLines[size_t(numbered[field][size_t(number - 1)])];
    }
    // The value of a key, as written and as read.
    QByteArrayView written(int number, Field field) const
    {
        const Line &l = line(number, field);
        return QByteArrayView(fileBytes.constData() + l.start + l.valueStart, l.size - l.valueStart);
    }
    QByteArrayView readValue(int number, Field field) const
    {
        const Line &l = line(number, field);
        return QByteArrayView(fileBytes.constData() + l.start + l.readStart(), l.readSize);
    }
    qsizetype readOffset(int number, Field field) const
    {
        const Line &l = line(number, field);
        return l.start + l.readStart();
    }
    // Where the value as read lies inside the value as written.
    ReadSpan readSpan(int number, Field field) const
    {
        const Line &l = line(number, field);
        return {l.readDelta, l.readSize};
    }

    // The value of "DateForm" as read, when the file has one.
    std::optional<QByteArrayView> dateForm() const;

    // Where a save puts what the file does not have yet: new keys of the
    // lists go after the last line of the section that is not blank, which
    // is the last key of the lists or `scheduleOtherEnd`, the end of its last
    // other line that is not blank (or of its header); a "DateForm" key goes
    // at `orvaneEnd`, or, when the file has no section "Orvane" (orvaneEnd <
    // 0), a new section at the end.
    qsizetype scheduleOtherEnd = 0;
    qsizetype orvaneEnd = -1;
    qsizetype scheduleEnd() const
    {
        return listLines.empty() ? scheduleOtherEnd : std::max(scheduleOtherEnd, lineEnd(listLines.back()));
    }
    // The "DateForm" line: where it starts, where its written value starts and
    // ends (from its start), and its value as read; start < 0 when there is none.
    struct DateFormLine {
        qsizetype start = -1;
        qint32 valueStart = 0, size = 0, readStart = 0, readSize = 0;
    } dateFormLine;
    // The line end a save gives the lines it adds: the file's first.
    QByteArrayView newLineEnd() const { return crLf ? QByteArrayView("\r\n") : QByteArrayView("\n"); }

    // What a save builds in place of a parse: the keys of the lists in the
    // new bytes, each given by the save as it writes it (anchors and the
    // DateForm line are then set by the save). False when the lists are not
    // numbered 1 to N once each.
    ScheduleImage() = default;
    bool build(const QByteArray &bytes, std::vector<Line> lines, bool crLf);
    bool usesCrLf() const { return crLf; }

    // Where each of its keys ends, line end included.
    static qsizetype lineEnd(const Line &line) { return line.start + line.size + line.endSize; }

private:
    bool index();

    QByteArray fileBytes;
    std::vector<Line> listLines;                           // in file order
    std::array<std::vector<qint32>, fieldCount> numbered;  // number - 1 -> index in listLines
    bool crLf = true;
};

// (`mayHoldNul` false: the caller knows there is no NUL in `written`.)
ReadSpan readSpanOf(QByteArrayView written, bool mayHoldNul = true);

// Whether `written` is exactly what a save writes for the value read from it
// (the read value, quoted where the reader would otherwise change it), as far
// as the bytes tell: the text must still be valid UTF-8 for it to hold.
bool writesAsRead(QByteArrayView written, ReadSpan read);
