#pragma once

// A schedule file as lines, split and read as the profile routines read
// them, for checking that a save changes no line it does not own: the keys
// Name<n>, Objective<n> and Date<n> of the first [Schedule] section, the key
// DateForm of the first [Orvane] section (names in any letter case), and
// the headers of those two sections where the file had none or the section
// held nothing else. Written apart from the storage code, so that a fault
// there is not repeated here.

#include <QByteArray>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class FileLines {
public:
    explicit FileLines(const QByteArray &fileBytes);

    // Every line of a list key, in file order: its number and its value as
    // the routines read it (blanks trimmed, cut at a NUL, one pair of quotes
    // removed).
    using ListKeys = std::vector<std::pair<int, QByteArray>>;
    enum List { Names, Todos, Dates };
    const ListKeys &list(List which) const { return lists[which]; }

    // How `after`, the same file after a save, fails to keep the lines of
    // this one that a save may not change, in words; nullopt when it keeps
    // them all, byte for byte and in order (unmarked UTF-16 may become UTF-16
    // with the mark of the same byte order). The one line end that may change
    // is that of a line that had none (the last one), and a lone CR that
    // becomes CR LF before an empty line (so that the two do not read as one).
    std::optional<std::string> lostIn(const FileLines &after) const;

    enum class LineEnd { None, Lf, Cr, CrLf };
    struct Line {
        QByteArray text;
        LineEnd end = LineEnd::None;
        bool nextIsEmpty = false;  // the line after it in the file is empty
        bool ownHeader = false;    // the header of the first [Schedule] or [Orvane] section
        bool droppable = false;    // such a header a save may remove
        bool schedule = false;     // for an own header: of [Schedule], else of [Orvane]
    };

private:
    void read(const QByteArray &text);

    int form = 0;            // how the file's text is stored (see the .cpp)
    QByteArray raw;          // the bytes, for a file that cannot be read as text
    std::vector<Line> kept;  // the lines a save may not change, in order
    ListKeys lists[3];
    bool hasSchedule = false, hasOrvane = false;  // a header of that name anywhere
};
