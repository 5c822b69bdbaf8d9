#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <utility>
#include <vector>

// One answer of the server, or why there was none.
struct HttpAnswer {
    int status = 0;  // 0: no answer (network error, timeout, too large)
    QByteArray body;
    QString etag;
    QString error;  // why there was no usable answer
    bool ok() const { return status >= 200 && status < 300; }
};

// Speaks HTTP to one collection, each call waiting for its answer. Basic
// authentication; redirects are not followed (a redirect could lead a
// password to another host); answers are capped in size and time.
class DavClient {
public:
    DavClient(QUrl collection, const QString &user, const QString &password, int silenceMs);

    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;
    // `path` is the server path of a member, or empty for the collection itself.
    // `patienceMs`, when not 0, is the wait for this one request in place of the usual.
    HttpAnswer send(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                    const Headers &headers = {}, int patienceMs = 0);

    int requestCount() const { return requests; }
    QString collectionPath() const { return collection.path(QUrl::FullyDecoded); }

    static constexpr qint64 largestAnswer = 64 * 1024 * 1024;

private:
    QUrl collection;
    QByteArray authorization;
    int silenceMs;
    int requests = 0;
    QNetworkAccessManager network;
};
