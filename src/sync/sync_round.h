#pragma once

#include "sync/dav_client.h"
#include "sync/merge_plan.h"
#include "sync/sync_settings.h"

#include <QString>
#include <optional>

// How a sync ended.
struct SyncOutcome {
    enum class Kind { InStep, NeedsConfirming, Failed };
    Kind kind = Kind::Failed;
    QString message;  // one line
};

// One sync of the schedule file with the collection: read the server's
// changes, decide under the file's lock, write the server, then change the
// file under the lock, from the file as it then is, only if the server took
// every write and the file still holds what the decision was made from;
// otherwise again, a few times.
class SyncRound {
public:
    SyncRound(const SyncSettings &settings, const QString &password, QString schedulePath, QString statePath,
              int silenceMs);

    SyncOutcome run(bool allowRemovals);
    int requestCount() const { return client.requestCount(); }

private:
    enum class Step { Done, Again, Stop };
    Step attempt(bool allowRemovals, SyncOutcome &outcome);
    Result<std::vector<ServerChange>> fetchChanges(SyncState &state, QString &newToken);
    Result<std::vector<ServerChange>> fetchByEtags(const SyncState &state);
    Step writeServer(SyncPlan &plan, const SyncState &before, SyncOutcome &outcome);
    std::optional<Step> nothingChanged(const QString &url, SyncOutcome &outcome);
    enum class Upload { Done, NotTaken, Again, Stop };
    Upload uploadWhole(SyncPlan &plan, const SyncState &before, SyncOutcome &outcome);
    bool restoreCollectionProperties(SyncState &state, SyncOutcome &outcome);
    Step refetch(const QString &href, SyncOutcome &outcome);
    void addRefetched(std::vector<ServerChange> &changes) const;

    SyncSettings settings;
    QString schedulePath;
    QString statePath;
    DavClient client;
    struct EarlyAnswer {
        QString token;
        HttpAnswer answer;
    };
    std::optional<EarlyAnswer> early;  // the quick look's REPORT, for the full way
    bool listedEmpty = false;
    bool uploadedWhole =
        false;  // the token came from the listing after a whole upload             // the last full listing found no member
    std::vector<ServerChange> refetched;  // tasks read again after a 412, newest last
};
