#pragma once

#include "platform/local_date_time.h"

#include <QList>
#include <QString>
#include <utility>
#include <variant>

class IniDocument;

// Where the profile operations act: a file by its path (each call reads or
// writes the file once), or a document held in memory (so that a load or a
// save touches the file only once).
class ProfileTarget {
public:
    explicit ProfileTarget(const QString &filePath) : path(filePath) {}
    explicit ProfileTarget(IniDocument &held) : document(&held), writable(&held) {}
    explicit ProfileTarget(const IniDocument &held) : document(&held) {}

    // The classic routines, on this target, with 8-bit text. A target names
    // where the operations act, as a pointer does: a const target still
    // writes to its file or document. read() is for files only; a document's
    // values are taken from it directly.
    unsigned long read(const char *section, const char *key, const char *defaultValue, char *buffer,
                       unsigned long size) const;
    bool write(const char *section, const char *key, const char *value) const;

    // The document, when the target is one held in memory.
    const IniDocument *inMemory() const { return document; }
    // The document, when the target is one held in memory that may be written.
    IniDocument *writableDocument() const { return writable; }
    // The file's path, when it is not.
    const QString &filePath() const { return path; }

private:
    QString path;
    const IniDocument *document = nullptr;  // reads go here, when set
    IniDocument *writable = nullptr;        // writes go here; none for a read-only document
};

using ProfileValue = std::variant<QString, LocalDateTime>;
using ProfileList = QList<ProfileValue>;

// The growing-buffer read: the key's value, or the empty text when missing.
QString getProfileString(const QString &key, qint32 size, const QString &section,
                         const ProfileTarget &target);
QString getProfileString(const QString &key, qint32 size, const QString &section, const QString &path);

bool keyHasValue(const QString &key, const QString &section, const ProfileTarget &target);
bool keyHasValue(const QString &key, const QString &section, const QString &path);

// Writes a value in a form that reads back exactly: blanks at either end or
// matching outer quotes are protected by a pair of double quotes, and no raw
// CR, LF or NUL ever reaches the file.
void writeProfileString(const QString &key, const QString &value, const QString &section,
                        const ProfileTarget &target);
void writeProfileString(const QString &key, const QString &value, const QString &section,
                        const QString &path);

void deleteProfileKey(const QString &key, const QString &section, const ProfileTarget &target);
void deleteProfileKey(const QString &key, const QString &section, const QString &path);

// The values of prefix1, prefix2, ... up to the first missing or empty one.
QList<QString> readProfileList(const QString &prefix, const QString &section, const ProfileTarget &target);
QList<QString> readProfileList(const QString &prefix, const QString &section, const QString &path);

// Writes prefix1 .. prefixN in order, then removes the stale keys behind them
// up to the first missing or empty one.
void writeProfileList(const QString &prefix, const ProfileList &values, const QString &section,
                      const ProfileTarget &target);
void writeProfileList(const QString &prefix, const ProfileList &values, const QString &section,
                      const QString &path);

// The bytes writeProfileString stores for `value`.
QByteArray storedProfileValue(const QString &value);

// The text written for a value: a text as it is, a date as its general date text.
QString profileValueText(const ProfileValue &value);
