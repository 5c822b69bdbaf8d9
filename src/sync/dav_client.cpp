#include "sync/dav_client.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

DavClient::DavClient(QUrl collectionUrl, const QString &user, const QString &password, int silenceLimitMs)
        : collection(std::move(collectionUrl)), silenceMs(silenceLimitMs)
{
    authorization = "Basic " + (user + u':' + password).toUtf8().toBase64();
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

namespace {

// How much of an answer Qt's network thread reads ahead of us.
constexpr qint64 readAhead = 256 * 1024;

}  // namespace

HttpAnswer DavClient::send(const QByteArray &verb, const QString &path, const QByteArray &body,
                           const Headers &headers, int patienceMs)
{
    const int silence = patienceMs > 0 ? patienceMs : silenceMs;
    QUrl url = collection;
    if (!path.isEmpty())
        url.setPath(path, QUrl::DecodedMode);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization);
    request.setRawHeader("User-Agent", "orvane-sync/1.0");
    request.setTransferTimeout(silence);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    ++requests;
    QNetworkReply *reply = network.sendCustomRequest(request, verb, body);
    HttpAnswer answer;
    QEventLoop loop;
    QTimer whole;  // a server that trickles its answer is cut off too
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, reply, [&] {
        answer.error = QStringLiteral("the server took too long to answer");
        reply->abort();
    });
    auto tooLarge = [&] {
        answer.error = QStringLiteral("the server's answer is larger than %1 MB").arg(largestAnswer >> 20);
        answer.body.clear();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > largestAnswer) {
            tooLarge();
            return;
        }
        // Set only now: asked for before the request is under way, Qt forgets
        // the limit, and its network thread then reads on without end (seen
        // with Qt 6.4.2, Debian 12's; set it with the request once Qt keeps it).
        reply->setReadBufferSize(readAhead);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (answer.body.size() + reply->bytesAvailable() > largestAnswer)
            tooLarge();
        else
            answer.body += reply->readAll();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    whole.start(4 * silence);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished()) {  // the program is being stopped
        reply->abort();
        if (answer.error.isEmpty())
            answer.error = QStringLiteral("stopped");
    }
    if (answer.error.isEmpty()) {
        if (reply->isOpen())
            answer.body += reply->readAll();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.etag = QString::fromLatin1(reply->rawHeader("ETag"));
        if (answer.status == 0) {
            answer.error = reply->error() == QNetworkReply::OperationCanceledError
                               ? QStringLiteral("the server did not answer within %1 s").arg(silence / 1000.0)
                               : reply->errorString();
        }
    } else {
        answer.body.clear();
    }
    reply->deleteLater();
    return answer;
}
