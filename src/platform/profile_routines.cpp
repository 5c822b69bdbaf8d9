/*
 * Reads and writes single INI values through C strings and caller-owned buffers, leaving the
 * parsing to IniDocument. The path versions load the file, build a document from its bytes and
 * then work as the in-memory versions do. Both reads end in copyOut, so a found value and a
 * default are cut to the buffer by the same rule. Nothing is kept between calls: each call that
 * gets as far as the file reads it afresh.
 */
#include "platform/profile_routines.h"

#include "platform/file_io.h"
#include "platform/ini_document.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

// Copies at most size - 1 bytes of `text` and a NUL; nothing for size 0.
unsigned long copyOut(QByteArrayView text, char *buffer, unsigned long size)
{
    if (size == 0 || !buffer)
        return 0;
    // The size 0 return above keeps size - 1 from wrapping round. With size 4, "abcdef" copies
    // "abc" and a NUL and returns 3.
    const size_t count = std::min(size_t(text.size()), size_t(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<unsigned long>(count);
}

// A default is used without its trailing blanks.
QByteArrayView defaultText(const char *defaultValue)
{
    // A null default counts as an empty one. "ab \t" gives "ab"; a value found in the document is
    // not trimmed here.
    QByteArrayView text(defaultValue ? defaultValue : "");
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

}  // namespace

unsigned long getPrivateProfileString(const char *section, const char *key, const char *defaultValue,
                                      char *buffer, unsigned long size, const IniDocument &document)
{
    if (section && key) {
        if (const auto value = document.value(section, key))
            return copyOut(*value, buffer, size);
    }
    return copyOut(defaultText(defaultValue), buffer, size);
}

unsigned long getPrivateProfileString(const char *section, const char *key, const char *defaultValue,
                                      char *buffer, unsigned long size, const char *path)
{
    if (section && key && path) {
        const FileContents file = readFileBytes(QFile::decodeName(path));
        // A file that exists but cannot be read ends in the default, just as a missing one does.
        if (file.exists && file.read)
            return getPrivateProfileString(section, key, defaultValue, buffer, size, IniDocument(file.bytes));
    }
    return copyOut(defaultText(defaultValue), buffer, size);
}

bool writePrivateProfileString(const char *section, const char *key, const char *value, IniDocument &document)
{
    if (!section || !key)
        return false;
    if (value)
        document.setValue(section, key, value);
    else
        document.removeKey(section, key);
    // True also when the document already held this value or had no such key to remove.
    return true;
}

bool writePrivateProfileString(const char *section, const char *key, const char *value, const char *path)
{
    if (!section || !key || !path)
        return false;
    const QString fileName = QFile::decodeName(path);
    const FileContents file = readFileBytes(fileName);
    // Stopping here keeps a failed read from being followed by a write that would replace the
    // file's real content.
    if (!file.read)
        return false;
    IniDocument document(file.bytes);
    const bool changed = value ? document.setValue(section, key, value) : document.removeKey(section, key);
    // No change counts as success without touching the file; otherwise the encoding found on
    // reading goes back into the write.
    return !changed || replaceFileAtomically(fileName, document.toBytes(), file.encoding).ok();
}
