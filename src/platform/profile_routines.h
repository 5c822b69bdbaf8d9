#pragma once

// Our own stand-ins for the two classic profile (INI) file routines, on 8-bit
// strings. They read a file the way files written by the classic routines were
// read, and write by changing only the lines they must.

class IniDocument;

// Copies the value of `key` in `section` of the file at `path` into `buffer`:
// at most size - 1 bytes followed by one NUL; bytes after that NUL are left
// untouched. A missing file, section or key copies `defaultValue` instead.
// Returns the number of bytes copied, without the NUL. size 0 copies nothing.
unsigned long getPrivateProfileString(const char *section, const char *key, const char *defaultValue,
                                      char *buffer, unsigned long size, const char *path);

// Sets `key` in `section` of the file at `path` to `value`, creating the file,
// the section and the key as needed; a null `value` removes the key. The file
// is replaced in one step, and only when its content changes.
// Returns false when the file could not be read or written.
bool writePrivateProfileString(const char *section, const char *key, const char *value, const char *path);

// The same two routines on a document held in memory.
unsigned long getPrivateProfileString(const char *section, const char *key, const char *defaultValue,
                                      char *buffer, unsigned long size, const IniDocument &document);
bool writePrivateProfileString(const char *section, const char *key, const char *value,
                               IniDocument &document);
