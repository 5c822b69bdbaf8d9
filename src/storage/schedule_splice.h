#pragma once

#include "storage/schedule_image.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <vector>

// A save of a plain schedule file builds its new bytes from the old ones:
// every line is copied as it was, but for the keys of the lists, which get
// the values chosen for their numbers, and the keys and the date form the
// file did not have, added where the profile routines add them.

// A value a save writes: the written value of a key of the old file
// (`from` its number), or bytes made by the save (`from` 0).
struct ChosenValue {
    ChosenValue() = default;
    ChosenValue(QByteArrayView view, int key) : data(view.data()), size(qint32(view.size())), from(key) {}
    QByteArrayView bytes() const { return {data, size}; }

    const char *data = nullptr;
    qint32 size = 0;
    qint32 from = 0;
};

// The values chosen for each record, by position (1 onwards) less one.
using ChosenValues = std::vector<std::array<ChosenValue, ScheduleImage::fieldCount>>;

// Where the new bytes go: nowhere at first, only counted, so that they can
// then be written into a buffer of the right size with no check on the way.
class SpliceOut {
public:
    void start(char *to)
    {
        data = to;
        used = 0;
    }
    bool writing() const { return data != nullptr; }
    void append(const char *from, qsizetype size)
    {
        if (data)
            std::memcpy(data + used, from, size_t(size));
        used += size;
    }
    SpliceOut &append(QByteArrayView bytes)
    {
        append(bytes.data(), bytes.size());
        return *this;
    }
    qsizetype size() const { return used; }

private:
    char *data = nullptr;
    qsizetype used = 0;
};

// Builds the new bytes from the old ones and the chosen values, in the order
// of the old file, and the image of what it builds.
class Splice {
public:
    using Line = ScheduleImage::Line;

    Splice(const ScheduleImage &oldImage, const ChosenValues &chosen, QByteArrayView form)
            : image(oldImage), old(oldImage.bytes()), values(chosen), dateForm(form)
    {}

    // The new bytes, in `spare` where it is free and large enough.
    QByteArray run(QByteArray spare);
    // The image of the bytes run() built; false when they are not in the plain shape.
    bool imageOf(const QByteArray &bytes, ScheduleImage &next);

private:
    void copyTo(qsizetype offset)
    {
        out.append(old.constData() + cursor, offset - cursor);
        cursor = offset;
    }
    qsizetype landsAt(qsizetype oldOffset) const { return out.size() + (oldOffset - cursor); }
    void pass();
    void keepLine(const Line &line);
    void appendKeys();
    void writeDateForm();
    void addDateFormLine();
    void noteDateForm(qsizetype start, qint32 valueStart);

    const ScheduleImage &image;
    const QByteArray &old;
    const ChosenValues &values;
    QByteArrayView dateForm;
    SpliceOut out;
    qsizetype cursor = 0;
    std::vector<Line> lines;
    bool plainAfter = true;
    qsizetype otherEnd = 0, orvaneEnd = -1;
    ScheduleImage::DateFormLine dateFormLine;
};
