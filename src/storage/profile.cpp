#include "storage/profile.h"

#include "platform/code_page.h"
#include "platform/date_text.h"
#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "platform/profile_routines.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

unsigned long ProfileTarget::read(const char *section, const char *key, const char *defaultValue,
                                  char *buffer, unsigned long size) const
{
    // Values of a document in memory are taken from it whole (see readValue):
    // only files are read through the routine.
    return getPrivateProfileString(section, key, defaultValue, buffer, size,
                                   QFile::encodeName(path).constData());
}

bool ProfileTarget::write(const char *section, const char *key, const char *value) const
{
    if (document)
        return writable && writePrivateProfileString(section, key, value, *writable);
    return writePrivateProfileString(section, key, value, QFile::encodeName(path).constData());
}

namespace {

// A value as it may go into the file: every CR LF pair, lone CR, lone LF and
// NUL becomes one blank, so that no value can start a line of its own.
QString withoutLineBreaks(const QString &value)
{
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n' || c == QChar(0); };
    if (std::none_of(value.begin(), value.end(), isBreak))
        return value;
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\r' && i + 1 < value.size() && value.at(i + 1) == u'\n')
            ++i;
        result.append(isBreak(c) ? QChar(u' ') : c);
    }
    return result;
}

// The reader drops blanks at either end and one pair of matching outer quotes.
// The classic routines also trim VT, FF and Ctrl-Z, so those are protected too.
bool isTrimmedByReaders(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == QChar(0x1A);
}

bool needsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    const QChar first = value.front();
    const QChar last = value.back();
    if (isTrimmedByReaders(first) || isTrimmedByReaders(last))
        return true;
    return value.size() >= 2 && first == last && (first == u'"' || first == u'\'');
}

// A value in the form that reads back exactly as `value`.
QByteArray storableForm(const QString &value)
{
    QString safe = withoutLineBreaks(value);
    if (needsQuotes(safe))
        safe = u'"' + safe + u'"';
    return toCodePage(safe);
}

// The next buffer size of a growing read: 10 more, as the classic reads did,
// but doubling once values get long, so a line of megabytes is not read in
// quadratic time. The value read is the same either way.
qint32 grownSize(qint32 size)
{
    constexpr qint32 stepUntil = 4096;
    if (size < stepUntil)
        return qMax(size, 0) + 10;
    return size > std::numeric_limits<qint32>::max() / 2 ? std::numeric_limits<qint32>::max() : size * 2;
}

// The growing-buffer read. On a document in memory the growing read always
// ends with the whole value, so the value is taken from it at once.
QString readValue(const QByteArray &section, const QByteArray &key, qint32 size, const ProfileTarget &target)
{
    if (const IniDocument *document = target.inMemory()) {
        const std::optional<QByteArrayView> value = document->value(section, key);
        return value ? fromCodePage(*value) : QString();
    }
    // Reused between calls: the buffer is the only allocation of a read.
    thread_local std::vector<char> buffer;
    for (;;) {
        buffer.assign(size_t(qMax(size, 0)) + 1, '\0');
        target.read(section.constData(), key.constData(), "", buffer.data(),
                    static_cast<unsigned long>(qMax(size, 0)));
        // The routine cuts a value that does not fit; the last byte it can fill
        // with a character of the value tells whether it may have done so.
        if (size < 2 || buffer[size_t(size) - 2] != '\0') {
            size = grownSize(size);
            continue;
        }
        return fromCodePage(QByteArrayView(buffer.data()));
    }
}

bool hasValue(const QByteArray &section, const QByteArray &key, const ProfileTarget &target)
{
    if (const IniDocument *document = target.inMemory()) {
        const std::optional<QByteArrayView> value = document->value(section, key);
        return value && !value->isEmpty();
    }
    return !readValue(section, key, 10, target).isEmpty();
}

// The value of one key of a numbered list, or nullopt where the list ends.
// A file is asked twice, whether the key has a value and then for the value;
// a document in memory gives both answers from one look-up.
std::optional<QString> listValue(const QByteArray &section, const QByteArray &key,
                                 const ProfileTarget &target)
{
    if (const IniDocument *document = target.inMemory()) {
        const std::optional<QByteArrayView> value = document->value(section, key);
        if (!value || value->isEmpty())
            return std::nullopt;
        return fromCodePage(*value);
    }
    if (!hasValue(section, key, target))
        return std::nullopt;
    return readValue(section, key, 50, target);
}

void writeValue(const QByteArray &section, const QByteArray &key, const QString &value,
                const ProfileTarget &target)
{
    target.write(section.constData(), key.constData(), storableForm(value).constData());
}

void deleteKey(const QByteArray &section, const QByteArray &key, const ProfileTarget &target)
{
    target.write(section.constData(), key.constData(), nullptr);
}

// The keys prefix1, prefix2, ... built in one reused buffer.
class NumberedKey {
public:
    explicit NumberedKey(const QString &prefix) : bytes(toCodePage(prefix)), prefixLength(bytes.size()) {}

    const QByteArray &operator()(int number)
    {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        bytes.resize(prefixLength);
        bytes.append(digits, end - digits);
        return bytes;
    }

private:
    QByteArray bytes;
    qsizetype prefixLength;
};

}  // namespace

QString getProfileString(const QString &key, qint32 size, const QString &section, const ProfileTarget &target)
{
    return readValue(toCodePage(section), toCodePage(key), size, target);
}

QString getProfileString(const QString &key, qint32 size, const QString &section, const QString &path)
{
    return getProfileString(key, size, section, ProfileTarget(path));
}

bool keyHasValue(const QString &key, const QString &section, const ProfileTarget &target)
{
    return hasValue(toCodePage(section), toCodePage(key), target);
}

bool keyHasValue(const QString &key, const QString &section, const QString &path)
{
    return keyHasValue(key, section, ProfileTarget(path));
}

void writeProfileString(const QString &key, const QString &value, const QString &section,
                        const ProfileTarget &target)
{
    writeValue(toCodePage(section), toCodePage(key), value, target);
}

void writeProfileString(const QString &key, const QString &value, const QString &section, const QString &path)
{
    writeProfileString(key, value, section, ProfileTarget(path));
}

void deleteProfileKey(const QString &key, const QString &section, const ProfileTarget &target)
{
    deleteKey(toCodePage(section), toCodePage(key), target);
}

void deleteProfileKey(const QString &key, const QString &section, const QString &path)
{
    deleteProfileKey(key, section, ProfileTarget(path));
}

QList<QString> readProfileList(const QString &prefix, const QString &section, const ProfileTarget &target)
{
    const QByteArray sectionBytes = toCodePage(section);
    NumberedKey key(prefix);
    QList<QString> list;
    for (int number = 1;; ++number) {
        std::optional<QString> value = listValue(sectionBytes, key(number), target);
        if (!value)
            return list;
        list.append(std::move(*value));
    }
}

QList<QString> readProfileList(const QString &prefix, const QString &section, const QString &path)
{
    return readProfileList(prefix, section, ProfileTarget(path));
}

void writeProfileList(const QString &prefix, const ProfileList &values, const QString &section,
                      const ProfileTarget &target)
{
    const QByteArray sectionBytes = toCodePage(section);
    NumberedKey key(prefix);
    int number = 1;
    for (const ProfileValue &value : values)
        writeValue(sectionBytes, key(number++), profileValueText(value), target);
    // Remove what a longer list left behind, up to the first gap.
    while (hasValue(sectionBytes, key(number), target))
        deleteKey(sectionBytes, key(number++), target);
}

QByteArray storedProfileValue(const QString &value)
{
    return storableForm(value);
}

void writeProfileList(const QString &prefix, const ProfileList &values, const QString &section,
                      const QString &path)
{
    writeProfileList(prefix, values, section, ProfileTarget(path));
}

QString profileValueText(const ProfileValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    return generalDateText(std::get<LocalDateTime>(value));
}
