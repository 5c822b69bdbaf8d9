#pragma once

#include "platform/local_date_time.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

// How a file's descriptions hold a line break: backslash n, with the
// backslashes before an n doubled (files that record the form of their dates,
// which every save since the doubling gives them), or with every backslash
// before an n but the last one standing for itself (older files).
enum class LineBreakRule : quint8 { Doubled, Older };

// A description: a text, or the value the schedule file holds for it, kept as
// the file's bytes and decoded only when the text is asked for, so that a
// load of many objectives converts only what is shown or changed. Either way
// it reads as the same text.
class ObjectiveText {
public:
    ObjectiveText() = default;
    template <typename T, std::enable_if_t<std::is_constructible_v<QString, T &&>, int> = 0>
    ObjectiveText(T &&text) : decoded(std::forward<T>(text))
    {}

    // The value at `offset`, `size` bytes long, of `file`, in the stored form
    // of a description (8-bit text, line breaks as backslash n by `rule`).
    static ObjectiveText stored(const QByteArray &file, qsizetype offset, qsizetype size,
                                LineBreakRule rule = LineBreakRule::Doubled)
    {
        ObjectiveText text;
        text.file = file.isNull() ? QByteArray("", 0) : file;
        text.offset = offset;
        text.size = size;
        text.rule = rule;
        return text;
    }

    QString text() const;
    operator QString() const { return text(); }
    bool isEmpty() const { return isStored() ? size == 0 : decoded.isEmpty(); }

    // The stored value, while the text is the one the file held.
    std::optional<QByteArrayView> storedBytes() const
    {
        if (!isStored())
            return std::nullopt;
        return QByteArrayView(file).sliced(offset, size);
    }
    LineBreakRule storedRule() const { return rule; }

    friend bool operator==(const ObjectiveText &a, const ObjectiveText &b);
    friend bool operator!=(const ObjectiveText &a, const ObjectiveText &b) { return !(a == b); }
    template <typename T>
    friend bool operator==(const ObjectiveText &a, const T &b)
    {
        return a.text() == b;
    }
    template <typename T>
    friend bool operator!=(const ObjectiveText &a, const T &b)
    {
        return !(a == b);
    }

private:
    bool isStored() const { return !file.isNull(); }

    QString decoded;
    QByteArray file;  // not null: the text is the stored value at offset, size
    qsizetype offset = 0, size = 0;
    LineBreakRule rule = LineBreakRule::Doubled;
};

// One objective. `todo` has CR LF line breaks; `due` is a wall-clock moment.
class Objective {
public:
    QString name;
    ObjectiveText todo;
    LocalDateTime due;
};

// The same type, for the windows: their description box is a member named
// Objective, which hides the class name inside them.
using ObjectiveRecord = Objective;
