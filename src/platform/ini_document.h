#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

// A profile (INI) file held in memory, line by line. Reading follows the rules
// of the classic profile routines; writing changes only the lines it must, so
// toBytes() gives back every other byte of the file as it was.
class IniDocument {
public:
    IniDocument();  // no file yet
    explicit IniDocument(const QByteArray &fileBytes);
    ~IniDocument();
    IniDocument(const IniDocument &other);
    IniDocument &operator=(const IniDocument &other);
    IniDocument(IniDocument &&) noexcept;
    IniDocument &operator=(IniDocument &&) noexcept;

    // The value of `key` in `section` as the classic routines read it
    // (blanks trimmed, one pair of matching quotes removed, cut at a NUL),
    // or nullopt when the section or the key is missing. The view stays valid
    // until the document is next changed.
    std::optional<QByteArrayView> value(QByteArrayView section, QByteArrayView key) const;

    // Sets `key` in `section` to `value` (written as is), creating the section
    // at the end of the document and the key at the end of its section.
    // Returns true when the document's bytes changed.
    bool setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value);

    // The keys of `section`, each once, in the order they first appeared: the
    // name as written and the value as value() reads it. The views stay valid
    // until the document is next changed.
    struct KeyValue {
        QByteArrayView name;
        QByteArrayView value;
    };
    QList<KeyValue> keys(QByteArrayView section) const;

    // Every key line of `section` (the first section of that name), in file
    // order, without copies: the index of the line, the key's name, its value
    // as value() reads it and as written (after the '=' and the blanks
    // behind it). A key written more than once is visited at each line; the
    // first is the one value() finds. The views stay valid until the
    // document is next changed; those of lines the document has not changed
    // since it was read or settled point into bytes().
    struct KeyLine {
        qsizetype line = 0;
        QByteArrayView name, value, written;
    };
    void forEachKeyLine(QByteArrayView section, const std::function<void(const KeyLine &)> &visit) const;

    // Adds `key`, of which `section` holds no line, with `value` (neither
    // holding a line break), where setValue adds a new key. Returns the index
    // of its line (-1 when the section itself had to be added).
    qsizetype addKey(QByteArrayView section, QByteArrayView key, QByteArrayView value);

    // Removes the key line at `line` (an index forEachKeyLine gave) of `section`.
    bool removeKeyLine(QByteArrayView section, qsizetype line);

    // Sets the value of the key at `line` (an index forEachKeyLine gave) to
    // `value`, which holds no line break, as setValue would. The value's
    // bytes are not copied: the next write of the document (settle,
    // toBytes) puts them in place, in the one pass that writes every line,
    // so they must stay valid until then (or until value(), keys() or
    // forEachKeyLine() is next called, or setValue() for the same key, which
    // put them in place first). Returns true when the document's bytes change.
    bool setValueAt(qsizetype line, QByteArrayView value);

    // How many lines the document holds (removed ones included).
    qsizetype lineCount() const;

    // The bytes the document was read from or last settled on.
    const QByteArray &bytes() const;

    // Removes the first line of `key` in `section`. Returns true when a line was removed.
    bool removeKey(QByteArrayView section, QByteArrayView key);

    QByteArray toBytes() const;

    // The same bytes, which the document then holds as its only copy: every
    // line is read from them from now on and the bytes of changed lines are
    // dropped, so a document changed again and again does not grow. The
    // bytes returned share their memory with the document.
    QByteArray settle();

    // How many times the document's bytes have changed so far: the same
    // count means the same bytes.
    quint64 changeCount() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
