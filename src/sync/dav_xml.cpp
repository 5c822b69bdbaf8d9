#include "sync/dav_xml.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString dav = QStringLiteral("DAV:");
const QString caldav = QStringLiteral("urn:ietf:params:xml:ns:caldav");

struct Body {
    QByteArray bytes;
    QXmlStreamWriter xml{&bytes};
    Body(const QString &ns, const QString &root)
    {
        xml.writeStartDocument();
        xml.writeNamespace(dav, QStringLiteral("D"));
        xml.writeNamespace(caldav, QStringLiteral("C"));
        xml.writeStartElement(ns, root);
    }
    void props(bool withData)
    {
        xml.writeStartElement(dav, QStringLiteral("prop"));
        xml.writeEmptyElement(dav, QStringLiteral("getetag"));
        if (withData)
            xml.writeEmptyElement(caldav, QStringLiteral("calendar-data"));
        else
            xml.writeEmptyElement(dav, QStringLiteral("resourcetype"));
        xml.writeEndElement();
    }
    QByteArray done()
    {
        xml.writeEndDocument();
        return bytes;
    }
};

// An HTTP status line's code: "HTTP/1.1 404 Not Found" gives 404.
int statusCode(const QString &line)
{
    const QStringList parts = line.simplified().split(u' ');
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

QString decodedPath(const QString &href)
{
    const QUrl url(href.trimmed());
    return url.path(QUrl::FullyDecoded);
}

void readPropstat(QXmlStreamReader &xml, DavMember &member)
{
    int status = 0;
    QString etag;
    QByteArray data;
    bool collection = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"status" && xml.namespaceUri() == dav) {
            status = statusCode(xml.readElementText());
        } else if (xml.name() == u"prop") {
            while (xml.readNextStartElement()) {
                if (xml.name() == u"getetag" && xml.namespaceUri() == dav) {
                    etag = xml.readElementText().trimmed();
                } else if (xml.name() == u"calendar-data" && xml.namespaceUri() == caldav) {
                    data = xml.readElementText().toUtf8();
                } else if (xml.name() == u"resourcetype" && xml.namespaceUri() == dav) {
                    while (xml.readNextStartElement()) {
                        collection = collection || xml.name() == u"collection";
                        xml.skipCurrentElement();
                    }
                } else {
                    xml.skipCurrentElement();
                }
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    if (status != 200 && status != 0)
        return;  // a property the server does not have
    if (!etag.isEmpty())
        member.etag = etag;
    if (!data.isEmpty())
        member.calendarData = data;
    member.isCollection = member.isCollection || collection;
    if (member.status == 0)
        member.status = 200;
}

void readResponse(QXmlStreamReader &xml, Multistatus &result)
{
    DavMember member;
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri() != dav)
            xml.skipCurrentElement();
        else if (xml.name() == u"href")
            member.href = decodedPath(xml.readElementText());
        else if (xml.name() == u"status")
            member.status = statusCode(xml.readElementText());
        else if (xml.name() == u"propstat")
            readPropstat(xml, member);
        else
            xml.skipCurrentElement();
    }
    if (!member.href.isEmpty())
        result.members.push_back(std::move(member));
}

}  // namespace

QByteArray syncCollectionBody(const QString &token)
{
    Body body(dav, QStringLiteral("sync-collection"));
    body.xml.writeTextElement(dav, QStringLiteral("sync-token"), token);
    body.xml.writeTextElement(dav, QStringLiteral("sync-level"), QStringLiteral("1"));
    body.props(true);
    return body.done();
}

QByteArray memberEtagsBody()
{
    Body body(dav, QStringLiteral("propfind"));
    body.props(false);
    return body.done();
}

QByteArray multigetBody(const std::vector<QString> &hrefs)
{
    Body body(caldav, QStringLiteral("calendar-multiget"));
    body.props(true);
    for (const QString &href : hrefs)
        body.xml.writeTextElement(dav, QStringLiteral("href"),
                                  QString::fromLatin1(QUrl::toPercentEncoding(href, "/")));
    return body.done();
}

Result<Multistatus> readMultistatus(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    Multistatus result;
    if (!xml.readNextStartElement() || xml.name() != u"multistatus" || xml.namespaceUri() != dav)
        return Failure{QStringLiteral("the server's answer is not a WebDAV multistatus")};
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri() == dav && xml.name() == u"response")
            readResponse(xml, result);
        else if (xml.namespaceUri() == dav && xml.name() == u"sync-token")
            result.syncToken = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError())
        return Failure{QStringLiteral("the server's answer is damaged XML: %1").arg(xml.errorString())};
    return result;
}
