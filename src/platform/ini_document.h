#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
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
