/*
 * Keeps what the last sync knew in two JSON files: the full state with its task records, and a
 * small head beside it with the URL, the token and a stamp of a file. loadSyncHead() lets a caller
 * look at those few fields without parsing the tasks. saveSyncState() writes the two in an order
 * that leaves a stamp in the head only once the matching state is in place, so an empty stamp
 * means that the head vouches for nothing.
 */
#include "sync/sync_state.h"

#include "platform/companion_files.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

QJsonObject toJson(const TaskRecord &t)
{
    QJsonObject o{{QStringLiteral("href"), t.href}, {QStringLiteral("etag"), t.etag}};
    // A done task keeps just its href and etag. Read back, its other fields are empty and its due
    // date and time are invalid.
    if (t.done) {
        o.insert(QStringLiteral("done"), true);
        return o;
    }
    o.insert(QStringLiteral("uid"), t.uid);
    o.insert(QStringLiteral("name"), t.base.name);
    o.insert(QStringLiteral("todo"), t.base.todo);
    o.insert(QStringLiteral("due"), dueKey(t.base.due));
    o.insert(QStringLiteral("ics"), QString::fromUtf8(t.ics));
    return o;
}

TaskRecord fromJson(const QJsonObject &o)
{
    TaskRecord t;
    t.href = o.value(QStringLiteral("href")).toString();
    t.etag = o.value(QStringLiteral("etag")).toString();
    t.done = o.value(QStringLiteral("done")).toBool();
    t.uid = o.value(QStringLiteral("uid")).toString();
    t.base.name = o.value(QStringLiteral("name")).toString();
    t.base.todo = o.value(QStringLiteral("todo")).toString();
    t.base.due = dueFromKey(o.value(QStringLiteral("due")).toString());
    t.ics = o.value(QStringLiteral("ics")).toString().toUtf8();
    return t;
}

}  // namespace

int SyncState::openCount() const
{
    int open = 0;
    for (const TaskRecord &t : tasks)
        open += t.done ? 0 : 1;
    return open;
}

// Date and time of day apart: a wall-clock moment in a daylight-saving gap
// is no moment of the local zone, and must not be moved into one.
QString dueKey(const LocalDateTime &due)
{
    // An invalid date or time becomes empty text, so a due with neither is saved as "T" and read
    // back as invalid again. Milliseconds are dropped.
    return due.date.toString(u"yyyy-MM-dd") + u'T' + due.time.toString(u"HH:mm:ss");
}

LocalDateTime dueFromKey(const QString &text)
{
    // Without a "T" the index is -1, and both halves are then the whole text: empty text, as from
    // a done task, gives an invalid date and an invalid time.
    const qsizetype t = text.indexOf(u'T');
    return LocalDateTime(QDate::fromString(text.left(t), u"yyyy-MM-dd"),
                         QTime::fromString(text.mid(t + 1), u"HH:mm:ss"));
}

QString syncStateFolder()
{
    return companionStateFolder();
}

QString syncStateFilePath(const QString &schedulePath)
{
    return companionStatePath(schedulePath, QStringLiteral("sync"), QStringLiteral("json"));
}

Result<SyncState> loadSyncState(const QString &path)
{
    SyncState state;
    const FileContents file = readFileBytes(path);
    // A missing file is no failure: it gives an empty state, as before a first sync. An unreadable
    // or damaged file must fail instead, or its tasks would be taken as never synced.
    if (!file.exists)
        return state;
    if (!file.read)
        return Failure{QStringLiteral("the sync state %1 cannot be read: %2").arg(path, file.read.reason())};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Failure{QStringLiteral("the sync state %1 is damaged: %2").arg(path, error.errorString())};
    const QJsonObject root = document.object();
    state.url = root.value(QStringLiteral("url")).toString();
    state.syncToken = root.value(QStringLiteral("syncToken")).toString();
    state.writtenSinceToken = root.value(QStringLiteral("writtenSinceToken")).toBool();
    const QJsonArray tasks = root.value(QStringLiteral("tasks")).toArray();
    const QJsonObject properties = root.value(QStringLiteral("collectionProperties")).toObject();
    // QJsonObject keeps its keys sorted and unique, so the properties come back in name order, not
    // in the order they were saved.
    for (auto it = properties.begin(); it != properties.end(); ++it)
        state.collectionProperties.emplace_back(it.key(), it.value().toString());
    state.tasks.reserve(size_t(tasks.size()));
    for (const QJsonValue value : tasks)
        state.tasks.push_back(fromJson(value.toObject()));
    return state;
}

namespace {

QString headPath(const QString &statePath)
{
    // "work.json" gives "work.head.json". The last five characters are cut unchecked, so the state
    // path must end in ".json".
    return statePath.chopped(int(QStringLiteral(".json").size())) + QStringLiteral(".head.json");
}

}  // namespace

// Reports no errors: bytes that do not parse give an empty object, and so an empty URL, token and
// stamp. The tasks are left empty even when the state file has some, so the result must not be
// saved as a full state.
SyncState loadSyncHead(const QString &statePath)
{
    SyncState head;
    const FileContents file = readFileBytes(headPath(statePath));
    const QJsonObject root = QJsonDocument::fromJson(file.bytes).object();
    head.url = root.value(QStringLiteral("url")).toString();
    head.syncToken = root.value(QStringLiteral("syncToken")).toString();
    head.fileStamp = root.value(QStringLiteral("fileStamp")).toString();
    head.writtenSinceToken = root.value(QStringLiteral("writtenSinceToken")).toBool();
    return head;
}

QString fileStamp(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // The change time is included because it moves even when a program sets the modification time
    // back after writing. Nanoseconds are not padded (5 s and 7 ns give "5.7"), so stamps serve
    // only to be compared for equality.
    return QStringLiteral("%1:%2:%3.%4:%5.%6")
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec)
        .arg(info.st_ctim.tv_sec)
        .arg(info.st_ctim.tv_nsec);
}

// Writes the head without a stamp, then the state, then the head with its stamp. If it stops after
// the first step, the old state lies beside a head with the new token but no stamp; after the
// second, the new state is complete and only the stamp is lacking. A failure of the last write is
// returned although the state itself has been saved.
Result<> saveSyncState(const SyncState &state, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return Failure{QStringLiteral("cannot create the folder %1").arg(folder)};
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
    QJsonArray tasks;
    for (const TaskRecord &t : state.tasks)
        tasks.append(toJson(t));
    QJsonObject root{{QStringLiteral("url"), state.url},
                     {QStringLiteral("syncToken"), state.syncToken},
                     {QStringLiteral("writtenSinceToken"), state.writtenSinceToken},
                     {QStringLiteral("tasks"), tasks}};
    if (!state.collectionProperties.empty()) {
        QJsonObject properties;
        for (const auto &[name, value] : state.collectionProperties)
            properties.insert(name, value);
        root.insert(QStringLiteral("collectionProperties"), properties);
    }
    // The head first loses its stamp, so that it never vouches for tasks
    // other than those of the state beside it.
    const QString head = headPath(path);
    QJsonObject headRoot{{QStringLiteral("url"), state.url},
                         {QStringLiteral("syncToken"), state.syncToken},
                         {QStringLiteral("writtenSinceToken"), state.writtenSinceToken}};
    if (Result<> cleared =
            replaceFileAtomically(head, QJsonDocument(headRoot).toJson(QJsonDocument::Compact));
        !cleared)
        return cleared;
    ::chmod(QFile::encodeName(head).constData(), S_IRUSR | S_IWUSR);
    Result<> written = replaceFileAtomically(path, QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!written)
        return written;
    ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
    // With no stamp given, the stampless head from the first step is already the final one.
    if (state.fileStamp.isEmpty())
        return {};
    headRoot.insert(QStringLiteral("fileStamp"), state.fileStamp);
    return replaceFileAtomically(head, QJsonDocument(headRoot).toJson(QJsonDocument::Compact));
}
