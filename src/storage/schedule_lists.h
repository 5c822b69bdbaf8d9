#pragma once

#include "platform/ini_document.h"
#include "storage/objective.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>
#include <vector>

// Where the three numbered lists of a schedule file are: for each list, its
// keys in the order of their numbers, each with the line it is on in the
// profile document and its value as read and as written. Built in one walk
// over the section's keys, so that a load reads each value once and a save
// finds the key of a number without a look-up by name.

enum class ListField : quint8 { Name = 0, Todo = 1, Date = 2 };
constexpr int listFieldCount = 3;
constexpr std::array<ListField, listFieldCount> listFields = {ListField::Name, ListField::Todo,
                                                              ListField::Date};

// The section and the keys of the lists, and the key recording the form of
// the dates, as the file writes them.
inline constexpr QByteArrayView scheduleSectionName("Schedule");
inline constexpr QByteArrayView orvaneSectionName("Orvane");
inline constexpr QByteArrayView dateFormKeyName("DateForm");
QByteArrayView listKeyPrefix(ListField field);
// The key of `number` in the list of `field`: its prefix, then the number.
QByteArray listKey(ListField field, int number);

// The number of a list key (prefix, then a decimal number from 1 with no
// sign, blank or leading zero; the prefix in any letter case, as the file's
// key names compare), or 0 when `key` is not one.
int listNumber(QByteArrayView key, QByteArrayView prefix);

class ScheduleLists {
public:
    struct Key {
        Key(int keyNumber, qsizetype keyLine, QByteArrayView read, QByteArrayView asWritten)
                : number(keyNumber), line(qint32(keyLine)), value(read),
                  writtenStart(qint32(read.data() - asWritten.data())), writtenSize(qint32(asWritten.size()))
        {}
        // The value after the '=' and the blanks behind it.
        QByteArrayView written() const { return {value.data() - writtenStart, writtenSize}; }

        qint32 number = 0;
        qint32 line = 0;                           // in the document
        QByteArrayView value;                      // as read (a view into the document's bytes)
        qint32 writtenStart = 0, writtenSize = 0;  // the written value, from the value read back
    };

    ScheduleLists() = default;
    explicit ScheduleLists(const IniDocument &document);

    // The keys of a list, by ascending number.
    const std::vector<Key> &keys(ListField field) const { return lists[size_t(field)]; }
    // The key of `number` in a list, or nullptr.
    const Key *find(ListField field, int number) const;
    // The further lines of keys written more than once, by ascending number.
    const std::vector<Key> &repeatedLines(ListField field) const { return repeats[size_t(field)]; }
    // The value of the date form key, as read, when the file has one.
    std::optional<QByteArrayView> dateForm() const { return form; }
    // How the file's descriptions hold line breaks: by the older rule until
    // it records the form of its dates.
    LineBreakRule lineBreakRule() const
    {
        return form && !form->isEmpty() ? LineBreakRule::Doubled : LineBreakRule::Older;
    }

private:
    std::array<std::vector<Key>, listFieldCount> lists, repeats;
    std::optional<QByteArrayView> form;
};

// Whether a value read as `read` is written in quotes, so that a reader
// gives it back as it is (it starts or ends with a blank or a character the
// readers trim, or with matching quotes).
bool needsQuotes(QByteArrayView read);

// Whether `written` is exactly what a save writes for the value read from it
// (the read value, quoted where the reader would otherwise change it), as far
// as the bytes tell: the text must still be valid UTF-8 for it to hold.
bool writesAsRead(QByteArrayView written, QByteArrayView read);
