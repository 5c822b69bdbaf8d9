#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// One line of a profile (INI) file as the classic routines read it: what kind
// of line it is and where its name and value are. Shared by every reader of
// the format, so that all of them see the same lines.

inline bool isIniBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Blanks (spaces and tabs) trimmed at both ends.
QByteArrayView trimmedBlanks(QByteArrayView text);
// Cut at the first NUL, as a C string would be.
QByteArrayView cutAtNul(QByteArrayView text);
// One pair of matching outer quotes, double or single, removed.
QByteArrayView withoutQuotes(QByteArrayView text);

enum class IniLineKind : quint8 { Blank, Comment, Header, Key, Other };

// A header's or a key's name (blanks trimmed, cut at a NUL) and a key's value
// as read (the same, then one pair of quotes removed), as offsets from the
// start of the line.
struct IniLineShape {
    IniLineKind kind = IniLineKind::Other;
    qint32 nameOffset = 0, nameSize = 0;
    qint32 valueOffset = 0, valueSize = 0;
};

// Positions inside a line are kept in 32 bits: a line longer than that
// (over 2 GiB) is kept as it is but is never a key or a header.
IniLineShape iniLineShape(QByteArrayView line);
