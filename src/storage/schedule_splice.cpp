/*
 * Builds the bytes of a saved schedule file by walking the old file in order, copying untouched
 * stretches in bulk and putting the chosen values between them. `cursor` marks how far the old
 * bytes are dealt with, copied or dropped. pass() makes the walk and run() calls it twice, first
 * to count and then to write into a buffer of that size. The writing pass also notes where the
 * list lines land, from which imageOf(), called after run(), makes the new image.
 */
#include "storage/schedule_splice.h"

#include <algorithm>
#include <cstring>

namespace {

using Field = ScheduleImage::Field;

}  // namespace

// Drops a list line, leaves it for a later bulk copy, or rewrites it with another value; a line
// that stays has its new place noted.
void Splice::keepLine(const Line &line)
{
    const int count = int(values.size());
    if (line.number > count) {
        copyTo(line.start);
        cursor = ScheduleImage::lineEnd(line);  // a key behind the lists: removed
        return;
    }
    const ChosenValue &value = values[size_t(line.number - 1)][line.field];
    Line kept = line;
    if (value.from == line.number) {
        // Nothing is copied yet: the line goes out with the next stretch, so its place is worked
        // out ahead. With 120 bytes out, the cursor at 100 and the line at 150, it lands at 170.
        kept.start = landsAt(line.start);
        if (out.writing())
            lines.push_back(kept);
        return;
    }
    copyTo(line.start + line.valueStart);
    kept.start = qint32(out.size() - line.valueStart);
    out.append(value.data, value.size);
    // Steps over the old value only; the line ending behind it goes out with the next copy.
    cursor = line.start + line.size;
    kept.size = line.valueStart + value.size;
    // A value taken from another number was already measured in the old image. Bytes made by the
    // save are measured here, and an empty read span means the result is not in the plain shape.
    if (value.from > 0) {
        const Line &source = image.line(value.from, line.field);
        kept.readDelta = source.readDelta;
        kept.readSize = source.readSize;
    } else {
        const ReadSpan read = readSpanOf(value.bytes());
        kept.readDelta = quint8(read.start);
        kept.readSize = read.size;
        plainAfter = plainAfter && read.size > 0;
    }
    if (out.writing())
        lines.push_back(kept);
}

// The keys of the records the old file did not have, list by list, after the
// last line of its section that is not blank.
void Splice::appendKeys()
{
    const QByteArrayView lineEnd = image.newLineEnd();
    for (const Field field : ScheduleImage::fields) {
        // With 2 records in the old file and 4 values, numbers 3 and 4 are added to each list;
        // with no more values than before, nothing is.
        for (int number = image.count() + 1; number <= int(values.size()); ++number) {
            const QByteArrayView bytes = values[size_t(number - 1)][field].bytes();
            Line line;
            line.start = qint32(out.size());
            out.append(ScheduleImage::keyPrefixes[field]).append(QByteArray::number(number)).append("=");
            line.valueStart = quint16(out.size() - line.start);
            out.append(bytes.data(), bytes.size());
            line.size = qint32(out.size() - line.start);
            out.append(lineEnd.data(), lineEnd.size());
            const ReadSpan read = readSpanOf(bytes);
            line.readDelta = quint8(read.start);
            line.readSize = read.size;
            line.number = number;
            line.endSize = quint8(lineEnd.size());
            line.field = field;
            plainAfter = plainAfter && read.size > 0;
            if (out.writing())
                lines.push_back(line);
        }
    }
}

void Splice::noteDateForm(qsizetype start, qint32 valueStart)
{
    dateFormLine.start = start;
    dateFormLine.valueStart = valueStart;
    dateFormLine.size = valueStart + qint32(dateForm.size());
    const ReadSpan read = readSpanOf(dateForm);
    dateFormLine.readStart = valueStart + read.start;
    dateFormLine.readSize = read.size;
}

// The DateForm line of the old file, given the new value.
void Splice::writeDateForm()
{
    const ScheduleImage::DateFormLine &line = image.dateFormLine;
    copyTo(line.start + line.valueStart);
    // The line's start is counted back from the end of the output, so this must come before the
    // value is appended.
    noteDateForm(out.size() - line.valueStart, line.valueStart);
    out.append(dateForm.data(), dateForm.size());
    cursor = line.start + line.size;
}

void Splice::addDateFormLine()
{
    noteDateForm(out.size(), 9);
    out.append("DateForm=").append(dateForm).append(image.newLineEnd());
}

QByteArray Splice::run(QByteArray spare)
{
    pass();
    const qsizetype total = out.size();
    QByteArray bytes = std::move(spare);
    // A buffer of the last save that nothing holds any more: its pages are
    // there already.
    if (bytes.isDetached() && bytes.capacity() >= total)
        bytes.resize(total);
    else
        bytes = QByteArray(total, Qt::Uninitialized);
    lines.reserve(values.size() * 3);
    // From here the same calls copy instead of count. Nothing checks the buffer's end, so both
    // passes must come to the same size.
    out.start(bytes.data());
    pass();
    return bytes;
}

void Splice::pass()
{
    cursor = 0;
    plainAfter = true;
    otherEnd = 0;
    orvaneEnd = -1;
    dateFormLine = {};
    // What happens between the keys of the lists, in the order of the file.
    struct Event {
        qsizetype at;
        // 0: the end of the other lines of the section; 1: new keys; 2: the
        // DateForm line; 3: a new DateForm line at the end of its section;
        // 4: the end of that section
        int kind;
    };
    std::vector<Event> events = {{image.scheduleOtherEnd, 0}, {image.scheduleEnd(), 1}};
    if (image.dateFormLine.start >= 0)
        events.push_back({image.dateFormLine.start, 2});
    if (image.orvaneEnd >= 0)
        events.push_back({image.orvaneEnd, image.dateFormLine.start >= 0 ? 4 : 3});
    // Stable, so that at equal offsets the end of the other lines is noted before new keys are
    // added there.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.at < b.at; });
    auto next = events.begin();
    const auto handle = [&](const Event &event) {
        copyTo(event.at);
        switch (event.kind) {
        case 0: otherEnd = out.size(); break;
        case 1: appendKeys(); break;
        case 2: writeDateForm(); break;
        case 3:
            addDateFormLine();
            orvaneEnd = out.size();
            break;
        case 4: orvaneEnd = out.size(); break;
        }
    };
    for (const Line &line : image.lines()) {
        for (; next != events.end() && next->at <= line.start; ++next)
            handle(*next);
        keepLine(line);
    }
    for (; next != events.end(); ++next)
        handle(*next);
    // With no section to hold the date form, one is added behind the whole old file; the last
    // copyTo() then has nothing left to copy.
    if (image.orvaneEnd < 0) {
        copyTo(old.size());
        out.append("[Orvane]").append(image.newLineEnd());
        addDateFormLine();
        orvaneEnd = out.size();
    }
    copyTo(old.size());
}

bool Splice::imageOf(const QByteArray &bytes, ScheduleImage &next)
{
    // Building the image moves the collected lines out, so this works once per run().
    if (!plainAfter || dateFormLine.readSize == 0 || !next.build(bytes, std::move(lines), image.usesCrLf()))
        return false;
    next.scheduleOtherEnd = otherEnd;
    next.orvaneEnd = orvaneEnd;
    next.dateFormLine = dateFormLine;
    return true;
}
