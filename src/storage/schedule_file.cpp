#include "storage/schedule_file.h"

#include "platform/date_text.h"
#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "storage/profile.h"

#include <algorithm>

#include <QHash>

#include <future>
#include <optional>
#include <vector>

namespace {

const QString scheduleSection = QStringLiteral("Schedule");
const QString namePrefix = QStringLiteral("Name");
const QString todoPrefix = QStringLiteral("Objective");
const QString datePrefix = QStringLiteral("Date");

// Gives each name read from the file a form no earlier record has: the name
// itself, else the name followed by 1, 2, ... The search for a name starts
// where the last search for the same name ended, since the names taken only
// grow; so many copies of one name load in linear time, with the same results
// as a search from 1 each time.
class UniqueNames {
public:
    explicit UniqueNames(const ScheduleStore &store) : store(store) {}

    QString take(const QString &name)
    {
        if (!store.get(name))
            return name;
        int counter = nextCounter.value(name, 1);
        QString candidate = name + QString::number(counter);
        while (store.get(candidate))
            candidate = name + QString::number(++counter);
        nextCounter.insert(name, counter + 1);
        return candidate;
    }

private:
    const ScheduleStore &store;              // the records so far, filed under their names
    QHash<QString, int> nextCounter;          // where the next search for a name starts
};

// The descriptions of a document, line breaks decoded.
QList<QString> readTodos(const ProfileTarget &target)
{
    QList<QString> todos = readProfileList(todoPrefix, scheduleSection, target);
    for (QString &todo : todos)
        todo = decodeLineBreaks(todo);
    return todos;
}

// The due moments of a document; nullopt where a date text cannot be read.
std::vector<std::optional<LocalDateTime>> readDues(const ProfileTarget &target, const QLocale &locale)
{
    const QList<QString> texts = readProfileList(datePrefix, scheduleSection, target);
    std::vector<std::optional<LocalDateTime>> dues;
    dues.reserve(size_t(texts.size()));
    for (const QString &text : texts)
        dues.push_back(parseGeneralDateText(text, locale));
    return dues;
}

// Runs `work` on a thread of its own when the file is large enough to gain
// from it, else at once; either way the result is the same.
template <typename Work>
auto runBeside(bool parallel, Work work)
{
    return std::async(parallel ? std::launch::async : std::launch::deferred, std::move(work));
}

// The store that a document's three lists give: the records in order, with
// unique names, each filed under its name. A name with no description in the
// file reads with the placeholder; one with no date, or a date text that
// cannot be read, is due from the start of the day, so that it is listed and
// its date can be set. The three lists are read side by side on large files.
ScheduleStore readRecords(const IniDocument &document, qsizetype fileSize, const QLocale &locale, QDate today)
{
    const ProfileTarget target(document);
    const bool parallel = fileSize >= 512 * 1024;
    auto todosRead = runBeside(parallel, [&] { return readTodos(target); });
    auto duesRead = runBeside(parallel, [&] { return readDues(target, locale); });
    const QList<QString> names = readProfileList(namePrefix, scheduleSection, target);
    const QList<QString> todos = todosRead.get();
    const std::vector<std::optional<LocalDateTime>> dues = duesRead.get();

    ScheduleStore store;
    store.reserve(int(names.size()));
    UniqueNames unique(store);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = unique.take(names.at(i));
        const std::optional<LocalDateTime> due = size_t(i) < dues.size() ? dues[size_t(i)] : std::nullopt;
        store.append(Objective{name, i < todos.size() ? todos.at(i) : placeholderDescription,
                               due ? *due : LocalDateTime(today)},
                     name);
    }
    return store;
}

// The schedule file as last loaded or saved: its bytes, their document and
// the records a load made of them. Every load and save still reads the file;
// when its bytes are these, the work of reading them again is skipped, since
// the same bytes give the same document and, under the same regional settings
// on the same day, the same records.
struct FileSnapshot {
    bool known = false;
    QByteArray bytes;
    IniDocument document;
    bool hasRecords = false;
    QLocale locale;
    QDate day;
    ScheduleStore records;

    bool holds(const QByteArray &fileBytes) const { return known && fileBytes == bytes; }
    void reset(const QByteArray &fileBytes, IniDocument parsed)
    {
        *this = FileSnapshot{true, fileBytes, std::move(parsed), false, QLocale(), QDate(), {}};
    }
};

FileSnapshot &lastFile()
{
    thread_local FileSnapshot snapshot;
    return snapshot;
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

QString loadSchedule(ScheduleStore &store, const QString &path)
{
    store.clear();
    // One snapshot of the file serves all three lists.
    const FileContents file = readFileBytes(path);
    if (!file.error.isEmpty())
        return file.error;
    const QByteArray &bytes = file.bytes;
    FileSnapshot &last = lastFile();
    if (!last.holds(bytes))
        last.reset(bytes, IniDocument(bytes));
    const QLocale locale = QLocale::system();
    const QDate today = LocalDateTime::now().date;
    if (!last.hasRecords || last.locale != locale || last.day != today) {
        last.records = readRecords(last.document, bytes.size(), locale, today);
        last.hasRecords = true;
        last.locale = locale;
        last.day = today;
    }
    store = last.records;
    return {};
}

QString saveSchedule(const ScheduleStore &store, const QString &path)
{
    if (QString problem = missingValueProblem(store); !problem.isEmpty())
        return problem;

    ProfileList names, todos, dues;
    names.reserve(store.count());
    todos.reserve(store.count());
    dues.reserve(store.count());
    for (int position = 1; position <= store.count(); ++position) {
        const Objective &record = store.at(position);
        names.append(record.name);
        todos.append(encodeLineBreaks(record.todo));
        dues.append(record.due);
    }

    FileContents old = readFileBytes(path);
    if (!old.error.isEmpty())
        return old.error;
    FileSnapshot &last = lastFile();
    const bool lastFileStill = last.holds(old.bytes);
    if (lastFileStill)
        old.bytes = last.bytes;  // one copy of the bytes in memory, not two
    IniDocument document = lastFileStill ? std::move(last.document) : IniDocument(old.bytes);
    last.known = false;  // its document is being changed
    const ProfileTarget target(document);
    writeProfileList(namePrefix, names, scheduleSection, target);
    writeProfileList(todoPrefix, todos, scheduleSection, target);
    writeProfileList(datePrefix, dues, scheduleSection, target);

    const QByteArray bytes = document.toBytes();
    if (bytes == old.bytes) {
        // Nothing changed: the file stays as it is (and none is created), and
        // so does what the last load made of it.
        if (lastFileStill) {
            last.document = std::move(document);
            last.known = true;
        }
        return {};
    }
    if (QString error = replaceFileAtomically(path, bytes, old.encoding); !error.isEmpty())
        return error;
    last.reset(bytes, std::move(document));
    return {};
}

QString decodeLineBreaks(const QString &stored)
{
    const QStringView text(stored);
    qsizetype slash = text.indexOf(u'\\');
    if (slash < 0)
        return stored;
    QString result;
    result.reserve(stored.size() + 8);
    qsizetype from = 0;
    for (; slash >= 0 && slash + 1 < text.size(); slash = text.indexOf(u'\\', slash + 1)) {
        if (text[slash + 1] != u'n')
            continue;
        result.append(text.mid(from, slash - from));
        result.append(u"\r\n");
        from = slash + 2;
        ++slash;  // the n is taken: the search goes on after it
    }
    result.append(text.mid(from));
    return result;
}

QString encodeLineBreaks(const QString &todo)
{
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    if (std::none_of(todo.begin(), todo.end(), isBreak))
        return todo;
    QString result;
    result.reserve(todo.size() + 8);
    qsizetype from = 0;
    for (qsizetype i = 0; i < todo.size(); ++i) {
        if (!isBreak(todo.at(i)))
            continue;
        result.append(QStringView(todo).mid(from, i - from));
        result.append(u"\\n");
        // A CR LF pair is one line break; the character after a lone CR stays.
        if (todo.at(i) == u'\r' && i + 1 < todo.size() && todo.at(i + 1) == u'\n')
            ++i;
        from = i + 1;
    }
    result.append(QStringView(todo).mid(from));
    return result;
}
