#include "sync/sync_round.h"

#include "sync/dav_xml.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <optional>

#include <utility>

namespace {

constexpr int attempts = 5;
constexpr size_t multigetBatch = 500;
// A first sync of at least this many objectives into an empty collection goes
// up in one request, where the server takes a whole collection.
constexpr size_t wholeUploadFrom = 200;
constexpr int uploadPatienceMs = 15 * 60 * 1000;
const DavClient::Headers xmlHeaders{{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", "1"}};

// The VTODO of a task's calendar text, with its line end.
QByteArrayView todoOf(const QByteArray &calendar)
{
    const qsizetype from = calendar.indexOf("BEGIN:VTODO");
    const QByteArray end = "END:VTODO\r\n";
    const qsizetype to = calendar.indexOf(end, from);
    if (from < 0 || to < 0)
        return {};
    return QByteArrayView(calendar).sliced(from, to + end.size() - from);
}

QString describe(const QString &what, const HttpAnswer &answer)
{
    if (answer.status == 0)
        return QStringLiteral("%1: %2").arg(what, answer.error);
    if (answer.status == 401)
        return QStringLiteral("%1: the server refused the user name or password (401)").arg(what);
    if (answer.status >= 300 && answer.status < 400)
        return QStringLiteral("%1: the server redirects (%2); put the address it names in Url=")
            .arg(what)
            .arg(answer.status);
    return QStringLiteral("%1: the server answered %2").arg(what).arg(answer.status);
}

// A token the server no longer knows is answered with 403 or 409
// (valid-sync-token), some servers 400 or 410.
bool tokenRefused(int status)
{
    return status == 400 || status == 403 || status == 409 || status == 410;
}

// How a server without sync-collection answers the REPORT.
bool reportUnsupported(int status)
{
    return status == 400 || status == 403 || status == 405 || status == 415 || status == 422 || status == 501;
}

}  // namespace

SyncRound::SyncRound(const SyncSettings &chosen, const QString &password, QString scheduleFile,
                     QString stateFile, int silenceMs)
        : settings(chosen), schedulePath(std::move(scheduleFile)), statePath(std::move(stateFile)),
          client(chosen.url, chosen.user, password, silenceMs)
{}

SyncOutcome SyncRound::run(bool allowRemovals)
{
    SyncOutcome outcome;
    for (int i = 0; i < attempts; ++i) {
        const Step step = attempt(allowRemovals, outcome);
        if (step != Step::Again)
            return outcome;
    }
    outcome.kind = SyncOutcome::Kind::Failed;
    outcome.message =
        QStringLiteral("the file or the server kept changing during the sync; it will be tried again");
    return outcome;
}

SyncRound::Step SyncRound::attempt(bool allowRemovals, SyncOutcome &outcome)
{
    outcome.kind = SyncOutcome::Kind::Failed;
    const QString url = settings.url.toString(QUrl::FullyEncoded);
    if (std::optional<Step> quick = nothingChanged(url, outcome))
        return *quick;
    Result<SyncState> loaded = loadSyncState(statePath);
    if (!loaded) {
        outcome.message = loaded.reason();
        return Step::Stop;
    }
    SyncState state = std::move(loaded).value();
    state.fileStamp.clear();
    if (state.url != url) {
        state = SyncState{};  // another collection: start afresh, removing nothing
        state.url = url;
    }
    QString newToken;
    Result<std::vector<ServerChange>> fetched = fetchChanges(state, newToken);
    if (!fetched) {
        outcome.message = fetched.reason();
        return Step::Stop;
    }
    std::vector<ServerChange> changes = std::move(fetched).value();
    if (!restoreCollectionProperties(state, outcome))
        return Step::Stop;
    addRefetched(changes);
    SyncPlan plan;
    ScheduleStore decidedFrom;
    const QString stampBefore = fileStamp(schedulePath);
    QString stampRead;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString collection = client.collectionPath();
    Result<> decided = changeScheduleFile(schedulePath, [&](const ScheduleStore &asRead) {
        decidedFrom = asRead;
        stampRead = fileStamp(schedulePath);
        plan = planSync(state, asRead, changes, newToken, collection, now,
                        [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); });
        return std::vector<ScheduleChange>{};
    });
    if (!decided) {
        outcome.message = decided.reason();
        return Step::Stop;
    }
    if (plan.removalsNeedConfirming() && !allowRemovals) {
        outcome.kind = SyncOutcome::Kind::NeedsConfirming;
        outcome.message =
            QStringLiteral("this sync would remove %1 of %2 objectives because the server no longer "
                           "shows their tasks (a wrong Url= or an emptied collection?); nothing was "
                           "changed. If that is right, run: orvane-sync --once --allow-removals")
                .arg(plan.removals)
                .arg(plan.knownOpen);
        return Step::Stop;
    }

    const Step written = writeServer(plan, state, outcome);
    if (written != Step::Done)
        return written;

    bool moved = false;
    Result<> changed = changeScheduleFile(schedulePath, [&](const ScheduleStore &asRead) {
        if (!sameRecords(asRead, decidedFrom)) {
            moved = true;
            return std::vector<ScheduleChange>{};
        }
        return plan.fileChanges;
    });
    if (!changed || moved) {
        std::vector<const ServerWrite *> taken;
        for (const ServerWrite &write : plan.writes)
            taken.push_back(&write);
        if (Result<> saved = saveSyncState(stateAfterWritesAlone(state, taken), statePath); !saved) {
            outcome.message = saved.reason();
            return Step::Stop;
        }
        if (!changed) {
            outcome.message = changed.reason();
            return Step::Stop;
        }
        return Step::Again;  // the file changed meanwhile: decide again from what it now holds
    }
    if (!plan.writes.empty() && !uploadedWhole)
        plan.after.writtenSinceToken = true;
    // The file as read, unchanged by this sync: the next one may skip reading it.
    if (plan.fileChanges.empty() && stampRead == stampBefore)
        plan.after.fileStamp = stampRead;
    const bool stateChanged = plan.after.fileStamp != loadSyncHead(statePath).fileStamp
                              || !plan.writes.empty() || !plan.fileChanges.empty() || !changes.empty()
                              || plan.after.syncToken != state.syncToken || plan.after.url != state.url;
    if (stateChanged) {
        if (Result<> saved = saveSyncState(plan.after, statePath); !saved) {
            outcome.message = saved.reason();
            return Step::Stop;
        }
    }
    outcome.kind = SyncOutcome::Kind::InStep;
    outcome.message = QStringLiteral("in step: %1 from the server, %2 to the server, %3 conflicts")
                          .arg(plan.fromServer)
                          .arg(plan.toServer)
                          .arg(plan.conflicts);
    if (!plan.unreadable.isEmpty())
        outcome.message += QStringLiteral("; %1 tasks could not be read and were left as they are")
                               .arg(plan.unreadable.size());
    return Step::Done;
}

// Writes the plan's tasks. On any refusal the writes taken so far are kept in
// the state (the file is not changed): a 412 means the task changed on the
// server meanwhile, so the sync reads and merges again.
SyncRound::Step SyncRound::writeServer(SyncPlan &plan, const SyncState &before, SyncOutcome &outcome)
{
    switch (uploadWhole(plan, before, outcome)) {
    case Upload::Done: return Step::Done;
    case Upload::Again: return Step::Again;
    case Upload::Stop: return Step::Stop;
    case Upload::NotTaken: break;
    }
    std::vector<const ServerWrite *> taken;
    for (ServerWrite &write : plan.writes) {
        DavClient::Headers headers{{"Content-Type", "text/calendar; charset=utf-8"}};
        if (write.kind == ServerWrite::Kind::Create)
            headers.emplace_back("If-None-Match", "*");
        else if (!write.etag.isEmpty())
            headers.emplace_back("If-Match", write.etag.toLatin1());
        const HttpAnswer answer = client.send("PUT", write.href, write.body, headers);
        if (!answer.ok()) {
            if (!taken.empty()) {
                if (Result<> saved = saveSyncState(stateAfterWritesAlone(before, taken), statePath); !saved) {
                    outcome.message = saved.reason();
                    return Step::Stop;
                }
            }
            if (answer.status == 412)
                return refetch(write.href, outcome);
            outcome.message = describe(QStringLiteral("writing a task"), answer);
            return Step::Stop;
        }
        plan.after.tasks[size_t(write.record)].etag = answer.etag;
        if (write.alone && write.kind != ServerWrite::Kind::Update)
            write.alone->etag = answer.etag;
        taken.push_back(&write);
    }
    return Step::Done;
}

// The quick way for the usual sync: the server reports no change since the
// token the last sync left, and the file is as that sync saw it.
std::optional<SyncRound::Step> SyncRound::nothingChanged(const QString &url, SyncOutcome &outcome)
{
    const SyncState head = loadSyncHead(statePath);
    if (head.url != url || head.syncToken.isEmpty() || head.fileStamp.isEmpty() || head.writtenSinceToken
        || !refetched.empty() || head.fileStamp != fileStamp(schedulePath))
        return std::nullopt;
    const HttpAnswer answer = client.send("REPORT", {}, syncCollectionBody(head.syncToken), xmlHeaders);
    early = EarlyAnswer{head.syncToken, answer};  // the full way goes on from it
    if (answer.status != 207)
        return std::nullopt;  // the full way says why
    const Result<Multistatus> read = readMultistatus(answer.body);
    if (!read || !read.value().members.empty() || read.value().syncToken != head.syncToken
        || head.fileStamp != fileStamp(schedulePath))
        return std::nullopt;
    early.reset();
    outcome.kind = SyncOutcome::Kind::InStep;
    outcome.message = QStringLiteral("in step: 0 from the server, 0 to the server, 0 conflicts");
    return Step::Done;
}

// Many new tasks into an empty collection: one PUT of the whole collection,
// on the condition that it is still as listed (its ETag), so that a task
// added meanwhile is never replaced. A server can take a collection whole
// (Radicale does) and set its own properties from it: they are kept in the
// state first and set again afterwards. A server that refuses gets the tasks
// one by one.
SyncRound::Upload SyncRound::uploadWhole(SyncPlan &plan, const SyncState &before, SyncOutcome &outcome)
{
    if (!before.tasks.empty() || !listedEmpty || plan.writes.size() < wholeUploadFrom
        || !plan.fileChanges.empty())
        return Upload::NotTaken;
    for (const ServerWrite &write : plan.writes) {
        if (write.kind != ServerWrite::Kind::Create)
            return Upload::NotTaken;
    }
    const HttpAnswer asked = client.send("PROPFIND", {}, collectionPropertiesBody(),
                                         {{"Content-Type", "application/xml"}, {"Depth", "0"}});
    QString etag;
    Result<DavProperties> properties =
        asked.status == 207 ? readCollectionProperties(asked.body, etag) : Result<DavProperties>(Failure{});
    if (!properties || etag.isEmpty())
        return Upload::NotTaken;
    SyncState keeping = before;
    keeping.collectionProperties = properties.value();
    keeping.fileStamp.clear();
    if (Result<> saved = saveSyncState(keeping, statePath); !saved) {
        outcome.message = saved.reason();
        return Upload::Stop;
    }
    QByteArray whole = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvane//orvane-sync 1.0//EN\r\n";
    for (const ServerWrite &write : plan.writes)
        whole += todoOf(write.body);
    whole += "END:VCALENDAR\r\n";
    const HttpAnswer put = client.send(
        "PUT", {}, whole, {{"Content-Type", "text/calendar; charset=utf-8"}, {"If-Match", etag.toLatin1()}},
        uploadPatienceMs);
    if (put.status == 412)
        return Upload::Again;
    if (put.status == 0) {
        outcome.message = describe(QStringLiteral("uploading the tasks"), put);
        return Upload::Stop;
    }
    if (!put.ok())
        return Upload::NotTaken;
    if (!restoreCollectionProperties(keeping, outcome))
        return Upload::Stop;
    // Where the server put each task, and its ETag (a server may first index
    // what it was sent, so this answer too may be long in coming).
    const HttpAnswer listing =
        client.send("REPORT", {}, syncCollectionBody({}, false), xmlHeaders, uploadPatienceMs);
    Result<Multistatus> listed =
        listing.status == 207
            ? readMultistatus(listing.body)
            : Result<Multistatus>(Failure{describe(QStringLiteral("listing the uploaded tasks"), listing)});
    if (!listed) {
        outcome.message = listed.reason();
        return Upload::Stop;
    }
    QHash<QString, QString> etags;
    for (const DavMember &member : listed.value().members)
        etags.insert(member.href, member.etag);
    for (ServerWrite &write : plan.writes) {
        const auto found = etags.constFind(write.href);
        if (found == etags.constEnd()) {
            // Stored under other names: the next sync finds them and, their
            // fields being the file's, takes each as its objective's task.
            outcome.message =
                QStringLiteral("the server stored the uploaded tasks under other names; the next sync "
                               "links them");
            return Upload::Stop;
        }
        plan.after.tasks[size_t(write.record)].etag = *found;
    }
    plan.after.collectionProperties.clear();
    // A task someone added since the upload is not among ours: then the next
    // sync lists the collection again rather than start from this token.
    plan.after.syncToken =
        listed.value().members.size() == plan.writes.size() ? listed.value().syncToken : QString();
    uploadedWhole = true;
    return Upload::Done;
}

// Sets again the collection's properties that an interrupted whole upload
// may have replaced.
bool SyncRound::restoreCollectionProperties(SyncState &state, SyncOutcome &outcome)
{
    if (state.collectionProperties.empty())
        return true;
    const HttpAnswer answer = client.send("PROPPATCH", {}, setPropertiesBody(state.collectionProperties),
                                          {{"Content-Type", "application/xml; charset=utf-8"}});
    if (!answer.ok()) {
        outcome.message = describe(QStringLiteral("setting the collection's name and colour again"), answer);
        return false;
    }
    state.collectionProperties.clear();
    state.fileStamp.clear();
    if (Result<> saved = saveSyncState(state, statePath); !saved) {
        outcome.message = saved.reason();
        return false;
    }
    return true;
}

// A write refused with 412: the task as the server now holds it goes into the
// next attempt's changes, whatever the sync token says.
SyncRound::Step SyncRound::refetch(const QString &href, SyncOutcome &outcome)
{
    const HttpAnswer answer = client.send("GET", href);
    if (answer.status == 404 || answer.status == 410) {
        refetched.push_back(ServerChange{href, true, {}, {}});
        return Step::Again;
    }
    if (!answer.ok()) {
        outcome.message = describe(QStringLiteral("reading a task that changed on the server"), answer);
        return Step::Stop;
    }
    refetched.push_back(ServerChange{href, false, answer.etag, answer.body});
    return Step::Again;
}

void SyncRound::addRefetched(std::vector<ServerChange> &changes) const
{
    QSet<QString> listed;
    for (const ServerChange &change : changes)
        listed.insert(change.href);
    for (auto it = refetched.rbegin(); it != refetched.rend(); ++it) {
        if (!listed.contains(it->href)) {
            listed.insert(it->href);
            changes.push_back(*it);
        }
    }
}

Result<std::vector<ServerChange>> SyncRound::fetchChanges(SyncState &state, QString &newToken)
{
    const DavClient::Headers headers{{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", "1"}};
    for (int tries = 0; tries < 2; ++tries) {
        // The quick look's answer, where it asked from the same token.
        const bool reuse = tries == 0 && early && early->token == state.syncToken;
        const HttpAnswer answer =
            reuse ? early->answer : client.send("REPORT", {}, syncCollectionBody(state.syncToken), headers);
        early.reset();
        if (answer.status == 207) {
            Result<Multistatus> read = readMultistatus(answer.body);
            if (!read)
                return Failure{QStringLiteral("reading the server's changes: %1").arg(read.reason())};
            std::vector<ServerChange> changes;
            QSet<QString> listed;
            newToken = read.value().syncToken;
            for (DavMember &member : std::move(read).value().members) {
                if (member.isCollection || member.href == client.collectionPath())
                    continue;
                listed.insert(member.href);
                if (member.status == 404)
                    changes.push_back(ServerChange{member.href, true, {}, {}});
                else if (member.status == 200)
                    changes.push_back(ServerChange{member.href, false, member.etag, member.calendarData});
            }
            if (!state.syncToken.isEmpty() && listed.isEmpty() && state.writtenSinceToken) {
                state.syncToken.clear();  // not even our own writes: the collection is not as we left it
                continue;
            }
            listedEmpty = state.syncToken.isEmpty() && listed.isEmpty();
            if (state.syncToken.isEmpty()) {
                // A listing of every member: what the state knows and the server no longer lists is gone.
                for (const TaskRecord &record : state.tasks) {
                    if (!listed.contains(record.href))
                        changes.push_back(ServerChange{record.href, true, {}, {}});
                }
            }
            return changes;
        }
        if (!state.syncToken.isEmpty() && tokenRefused(answer.status)) {
            state.syncToken.clear();  // the server forgot the token: list everything
            continue;
        }
        if (!reportUnsupported(answer.status))
            return Failure{describe(QStringLiteral("asking the server for changes"), answer)};
        break;  // no sync-collection on this server
    }
    newToken.clear();
    return fetchByEtags(state);
}

// Without sync tokens: every member's ETag, then the data of those that changed.
Result<std::vector<ServerChange>> SyncRound::fetchByEtags(const SyncState &state)
{
    const HttpAnswer listing =
        client.send("PROPFIND", {}, memberEtagsBody(),
                    {{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", "1"}});
    if (listing.status != 207)
        return Failure{describe(QStringLiteral("listing the tasks"), listing)};
    Result<Multistatus> read = readMultistatus(listing.body);
    if (!read)
        return Failure{QStringLiteral("listing the tasks: %1").arg(read.reason())};
    QHash<QString, QString> known;
    for (const TaskRecord &record : state.tasks)
        known.insert(record.href, record.etag);
    std::vector<ServerChange> changes;
    std::vector<QString> wanted;
    QSet<QString> listed;
    for (const DavMember &member : read.value().members) {
        if (member.isCollection || member.href == client.collectionPath() || member.status != 200)
            continue;
        listed.insert(member.href);
        const auto found = known.constFind(member.href);
        if (found == known.constEnd() || found->isEmpty() || *found != member.etag)
            wanted.push_back(member.href);
    }
    for (const TaskRecord &record : state.tasks) {
        if (!listed.contains(record.href))
            changes.push_back(ServerChange{record.href, true, {}, {}});
    }
    for (size_t from = 0; from < wanted.size(); from += multigetBatch) {
        const std::vector<QString> batch(wanted.begin() + qsizetype(from),
                                         wanted.begin()
                                             + qsizetype(std::min(wanted.size(), from + multigetBatch)));
        const HttpAnswer answer =
            client.send("REPORT", {}, multigetBody(batch),
                        {{"Content-Type", "application/xml; charset=utf-8"}, {"Depth", "1"}});
        if (answer.status != 207)
            return Failure{describe(QStringLiteral("reading the changed tasks"), answer)};
        Result<Multistatus> got = readMultistatus(answer.body);
        if (!got)
            return Failure{QStringLiteral("reading the changed tasks: %1").arg(got.reason())};
        for (const DavMember &member : got.value().members) {
            if (member.status == 200)
                changes.push_back(ServerChange{member.href, false, member.etag, member.calendarData});
        }
    }
    return changes;
}
