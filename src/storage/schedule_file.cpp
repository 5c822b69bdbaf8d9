#include "storage/schedule_file.h"

#include "platform/date_text.h"
#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "storage/profile.h"

#include <QHash>

namespace {

const QString scheduleSection = QStringLiteral("Schedule");
const QString namePrefix = QStringLiteral("Name");
const QString todoPrefix = QStringLiteral("Objective");
const QString datePrefix = QStringLiteral("Date");

// Gives each name read from the file a form no earlier record has: the name
// itself, else the name followed by 1, 2, ... The search for a name starts
// where the last search for the same name ended, since the store only grows;
// so many copies of one name load in linear time, with the same results as a
// search from 1 each time.
class UniqueNames {
public:
    explicit UniqueNames(const ScheduleStore &store) : store(store) {}

    QString take(const QString &name)
    {
        int counter = nextCounter.value(name, 0);
        QString candidate = counter == 0 ? name : name + QString::number(counter);
        while (store.get(candidate)) {
            ++counter;
            candidate = name + QString::number(counter);
        }
        nextCounter.insert(name, counter + 1);
        return candidate;
    }

private:
    const ScheduleStore &store;
    QHash<QString, int> nextCounter;
};

// A name with no description in the file reads with the placeholder; one with
// no date, or a date text that cannot be read, is due from the start of today,
// so that it is listed and its date can be set.
Objective makeObjective(const QString &name, const QList<QString> &todos,
                        const QList<QString> &dates, qsizetype index, const QLocale &locale)
{
    Objective record;
    record.name = name;
    record.todo = index < todos.size() ? decodeLineBreaks(todos.at(index)) : placeholderDescription;
    std::optional<LocalDateTime> due;
    if (index < dates.size())
        due = parseGeneralDateText(dates.at(index), locale);
    record.due = due ? *due : LocalDateTime(LocalDateTime::now().date);
    return record;
}

QString missingValueProblem(const ScheduleStore &store)
{
    for (int position = 1; position <= store.count(); ++position) {
        const Objective &record = store.at(position);
        // An empty value would end its list and hide every objective behind it.
        if (record.name.isEmpty())
            return QStringLiteral("objective %1 has no name").arg(position);
        if (record.todo.isEmpty())
            return QStringLiteral("the objective \"%1\" has no description").arg(record.name);
    }
    return {};
}

} // namespace

void loadSchedule(ScheduleStore &store, const QString &path)
{
    store.clear();
    // One snapshot of the file serves all three lists.
    const IniDocument document(readFileBytes(path).bytes);
    const ProfileTarget target(document);
    const QList<QString> names = readProfileList(namePrefix, scheduleSection, target);
    const QList<QString> todos = readProfileList(todoPrefix, scheduleSection, target);
    const QList<QString> dates = readProfileList(datePrefix, scheduleSection, target);

    const QLocale locale = QLocale::system();
    store.reserve(int(names.size()));
    UniqueNames unique(store);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = unique.take(names.at(i));
        store.append(makeObjective(name, todos, dates, i, locale), name);
    }
}

QString saveSchedule(const ScheduleStore &store, const QString &path)
{
    if (QString problem = missingValueProblem(store); !problem.isEmpty())
        return problem;

    ProfileList names, todos, dues;
    for (int position = 1; position <= store.count(); ++position) {
        const Objective &record = store.at(position);
        names.append(record.name);
        todos.append(encodeLineBreaks(record.todo));
        dues.append(record.due);
    }

    const FileContents old = readFileBytes(path);
    if (!old.error.isEmpty())
        return old.error;
    IniDocument document(old.bytes);
    const ProfileTarget target(document);
    writeProfileList(namePrefix, names, scheduleSection, target);
    writeProfileList(todoPrefix, todos, scheduleSection, target);
    writeProfileList(datePrefix, dues, scheduleSection, target);

    const QByteArray bytes = document.toBytes();
    if (bytes == old.bytes)
        return {};  // nothing changed: leave the file as it is (and create none)
    return replaceFileAtomically(path, bytes);
}

QString decodeLineBreaks(const QString &stored)
{
    const QLatin1String escape("\\n");
    qsizetype from = 0;
    qsizetype found = stored.indexOf(escape);
    if (found < 0)
        return stored;
    QString result;
    result.reserve(stored.size() + 8);
    for (; found >= 0; found = stored.indexOf(escape, from)) {
        result.append(QStringView(stored).mid(from, found - from));
        result.append(u"\r\n");
        from = found + 2;
    }
    result.append(QStringView(stored).mid(from));
    return result;
}

QString encodeLineBreaks(const QString &todo)
{
    QString result;
    result.reserve(todo.size());
    for (qsizetype i = 0; i < todo.size(); ++i) {
        const QChar c = todo.at(i);
        if (c == u'\r') {
            result.append(u"\\n");
            // A CR LF pair is one line break; the character after a lone CR stays.
            if (i + 1 < todo.size() && todo.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            result.append(u"\\n");
        } else {
            result.append(c);
        }
    }
    return result;
}
