/*
 * Keeps a ReminderMemory as a JSON object holding the schedule's path, an array of announced name
 * and due pairs, and the latest look when there is one. dueText and dueFromText are inverses and
 * every moment in the file passes through them, so a change of format must be made in both.
 * Loading takes back the announcements and the look; the schedule path is written but not read
 * here.
 */
#include "reminders/announced_state.h"

#include "platform/companion_files.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Nine in the morning of 5 March 2024 becomes "2024-03-05T09:00:00", with no zone, as
// LocalDateTime has none.
QString dueText(const LocalDateTime &due)
{
    return due.date.toString(QStringLiteral("yyyy-MM-dd")) + u'T'
           + due.time.toString(QStringLiteral("HH:mm:ss"));
}

std::optional<LocalDateTime> dueFromText(const QString &text)
{
    const QStringList parts = text.split(u'T');
    // A missing JSON value arrives as an empty string, which splits into one part and so gives no
    // moment.
    if (parts.size() != 2)
        return std::nullopt;
    const LocalDateTime due(QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd")),
                            QTime::fromString(parts[1], QStringLiteral("HH:mm:ss")));
    return due.isValid() ? std::optional(due) : std::nullopt;
}

}  // namespace

QString stateFolder()
{
    return companionStateFolder();
}

QString stateFilePath(const QString &schedulePath)
{
    return companionStatePath(schedulePath, QStringLiteral("reminders"), QStringLiteral("json"));
}

ReminderMemory loadAnnounced(const QString &statePath, QString *problem)
{
    ReminderMemory announced;
    const FileContents file = readFileBytes(statePath);
    if (!file.exists)
        return announced;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    // The read result is tested along with the parse, and a read failure is the reason reported
    // first, since a parse error would then only be its consequence.
    if (!file.read || error.error != QJsonParseError::NoError || !document.isObject()) {
        if (problem)
            *problem = file.read ? error.errorString() : file.read.reason();
        return announced;
    }
    for (const QJsonValue value : document.object().value(QStringLiteral("announced")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        const auto due = dueFromText(entry.value(QStringLiteral("due")).toString());
        // An entry with no name or an unreadable due moment is skipped by itself; the others are
        // still kept.
        if (!name.isEmpty() && due)
            announced.markAnnounced({name, *due});
    }
    // Without a usable "lastLook" this passes an empty optional, and the announcements already
    // loaded stay.
    announced.resumeAfter(dueFromText(document.object().value(QStringLiteral("lastLook")).toString()));
    return announced;
}

Result<> saveAnnounced(const ReminderMemory &announced, const QString &statePath, const QString &schedulePath)
{
    // mkpath also succeeds when the folder is already there, so this can run before every save.
    if (!QDir().mkpath(QFileInfo(statePath).absolutePath()))
        return Failure{
            QStringLiteral("cannot create the folder %1").arg(QFileInfo(statePath).absolutePath())};
    QJsonArray entries;
    for (const Announcement &a : announced.entries())
        entries.append(
            QJsonObject{{QStringLiteral("name"), a.name}, {QStringLiteral("due"), dueText(a.due)}});
    QJsonObject root{{QStringLiteral("schedule"), schedulePath}, {QStringLiteral("announced"), entries}};
    // With no look to keep the key is left out, which loadAnnounced reads back as no look.
    if (const std::optional<LocalDateTime> lastLook = announced.lookToKeep())
        root.insert(QStringLiteral("lastLook"), dueText(*lastLook));
    return replaceFileAtomically(statePath, QJsonDocument(root).toJson(QJsonDocument::Indented));
}
