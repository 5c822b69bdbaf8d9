#include "storage/profile.h"

#include "platform/code_page.h"
#include "platform/date_text.h"
#include "platform/ini_document.h"
#include "platform/profile_routines.h"

#include <QFile>
#include <vector>

unsigned long ProfileTarget::read(const char *section, const char *key, const char *defaultValue,
                                  char *buffer, unsigned long size) const
{
    if (document)
        return getPrivateProfileString(section, key, defaultValue, buffer, size, *document);
    return getPrivateProfileString(section, key, defaultValue, buffer, size,
                                   QFile::encodeName(path).constData());
}

bool ProfileTarget::write(const char *section, const char *key, const char *value) const
{
    if (document)
        return !readOnly && writePrivateProfileString(section, key, value, *document);
    return writePrivateProfileString(section, key, value, QFile::encodeName(path).constData());
}

namespace {

// A value as it may go into the file: every CR LF pair, lone CR, lone LF and
// NUL becomes one blank, so that no value can start a line of its own.
QString withoutLineBreaks(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\r' && i + 1 < value.size() && value.at(i + 1) == u'\n')
            ++i;
        result.append(c == u'\r' || c == u'\n' || c == QChar(0) ? QChar(u' ') : c);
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
QString storableForm(const QString &value)
{
    QString safe = withoutLineBreaks(value);
    if (needsQuotes(safe))
        safe = u'"' + safe + u'"';
    return safe;
}

QString numberedKey(const QString &prefix, int number)
{
    return prefix + QString::number(number);
}

} // namespace

QString getProfileString(const QString &key, qint32 size, const QString &section, const ProfileTarget &target)
{
    const QByteArray sectionBytes = toCodePage(section);
    const QByteArray keyBytes = toCodePage(key);
    // Reused between calls: the buffer is the only allocation of a read.
    thread_local std::vector<char> buffer;
    for (;;) {
        const size_t length = size_t(qMax(size, 0)) + 1;
        buffer.assign(length, '\0');
        target.read(sectionBytes.constData(), keyBytes.constData(), "", buffer.data(),
                    static_cast<unsigned long>(qMax(size, 0)));
        // The routine cuts a value that does not fit; the last byte it can fill
        // with a character of the value tells whether it may have done so.
        if (size < 2 || buffer[size_t(size) - 2] != '\0') {
            size += 10;
            continue;
        }
        return fromCodePage(QByteArrayView(buffer.data()));
    }
}

QString getProfileString(const QString &key, qint32 size, const QString &section, const QString &path)
{
    return getProfileString(key, size, section, ProfileTarget(path));
}

bool keyHasValue(const QString &key, const QString &section, const ProfileTarget &target)
{
    return !getProfileString(key, 10, section, target).isEmpty();
}

bool keyHasValue(const QString &key, const QString &section, const QString &path)
{
    return keyHasValue(key, section, ProfileTarget(path));
}

void writeProfileString(const QString &key, const QString &value, const QString &section, const ProfileTarget &target)
{
    target.write(toCodePage(section).constData(), toCodePage(key).constData(),
                 toCodePage(storableForm(value)).constData());
}

void writeProfileString(const QString &key, const QString &value, const QString &section, const QString &path)
{
    writeProfileString(key, value, section, ProfileTarget(path));
}

void deleteProfileKey(const QString &key, const QString &section, const ProfileTarget &target)
{
    target.write(toCodePage(section).constData(), toCodePage(key).constData(), nullptr);
}

void deleteProfileKey(const QString &key, const QString &section, const QString &path)
{
    deleteProfileKey(key, section, ProfileTarget(path));
}

QList<QString> readProfileList(const QString &prefix, const QString &section, const ProfileTarget &target)
{
    QList<QString> list;
    for (int number = 1;; ++number) {
        const QString key = numberedKey(prefix, number);
        if (!keyHasValue(key, section, target))
            return list;
        list.append(getProfileString(key, 50, section, target));
    }
}

QList<QString> readProfileList(const QString &prefix, const QString &section, const QString &path)
{
    return readProfileList(prefix, section, ProfileTarget(path));
}

void writeProfileList(const QString &prefix, const ProfileList &values, const QString &section, const ProfileTarget &target)
{
    int number = 1;
    for (const ProfileValue &value : values)
        writeProfileString(numberedKey(prefix, number++), profileValueText(value), section, target);
    // Remove what a longer list left behind, up to the first gap.
    while (keyHasValue(numberedKey(prefix, number), section, target))
        deleteProfileKey(numberedKey(prefix, number++), section, target);
}

void writeProfileList(const QString &prefix, const ProfileList &values, const QString &section, const QString &path)
{
    writeProfileList(prefix, values, section, ProfileTarget(path));
}

QString profileValueText(const ProfileValue &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    return generalDateText(std::get<LocalDateTime>(value));
}
