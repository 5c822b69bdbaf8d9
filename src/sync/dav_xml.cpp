/*
 * Builds the XML request bodies for WebDAV and CalDAV calls and turns multistatus answers into
 * plain structs. The builders start a Body, which opens the root element, add their own elements
 * and finish with done(). The readers walk the answer with one QXmlStreamReader passed down from
 * function to function, each taking up at a start element and leaving the reader at its end. A
 * parse error sticks to that reader, so one check after the loops covers the nested reads too.
 * Properties read from a collection come out in the form setPropertiesBody takes, so they can be
 * written back.
 */
#include "sync/dav_xml.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The readers compare these URIs, not prefixes, since a server may bind any prefix it likes. The
// D, C and A prefixes matter only in the bodies written here.
const QString dav = QStringLiteral("DAV:");
const QString caldav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
const QString apple = QStringLiteral("http://apple.com/ns/ical/");

// The collection properties a whole upload may replace.
const std::pair<const QString *, const char *> keptProperties[] = {
    {&dav, "displayname"},
    {&apple, "calendar-color"},
    {&apple, "calendar-order"},
    {&caldav, "calendar-description"},
    {&caldav, "supported-calendar-component-set"},
};

// The component set is a list of <C:comp name="..."/>: kept as "VTODO,VEVENT".
bool isComponentSet(const QString &clarkName)
{
    return clarkName == u'{' + caldav + QStringLiteral("}supported-calendar-component-set");
}

// Expects the reader on the set's start element and leaves it on the matching end. The names sit
// in attributes, so reading the element's text would give nothing useful.
QString readComponentSet(QXmlStreamReader &xml)
{
    QStringList names;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"comp")
            names << xml.attributes().value(QStringLiteral("name")).toString();
        // Moves past the end of this child; otherwise the next readNextStartElement would meet
        // that end and stop the loop early.
        xml.skipCurrentElement();
    }
    return names.join(u',');
}

QString clark(const QString &ns, QStringView name)
{
    return u'{' + ns + u'}' + name.toString();
}

// A request under construction. `bytes` must stay declared before `xml`, which is given its
// address when constructed.
struct Body {
    QByteArray bytes;
    QXmlStreamWriter xml{&bytes};
    Body(const QString &ns, const QString &root)
    {
        // Namespaces written before the first start element are declared on the root, so the
        // elements inside can use the prefixes without declaring them again.
        xml.writeStartDocument();
        xml.writeNamespace(dav, QStringLiteral("D"));
        xml.writeNamespace(caldav, QStringLiteral("C"));
        xml.writeNamespace(apple, QStringLiteral("A"));
        xml.writeStartElement(ns, root);
    }
    // Asks for the ETag plus either the calendar data or, without it, the resource type, by which
    // readPropstat tells collections from other members.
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
        // Closes every element still open, the root included, so callers end only the elements
        // they opened themselves.
        xml.writeEndDocument();
        return bytes;
    }
};

// An HTTP status line's code: "HTTP/1.1 404 Not Found" gives 404.
int statusCode(const QString &line)
{
    // Gives 0 for a line with no second word or one that is not a number; callers treat 0 as no
    // status given.
    const QStringList parts = line.simplified().split(u' ');
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// Keeps only the path, whether the server sent a full URL or just a path: "/cal/a%20b.ics" becomes
// "/cal/a b.ics".
QString decodedPath(const QString &href)
{
    const QUrl url(href.trimmed());
    return url.path(QUrl::FullyDecoded);
}

void readPropstat(QXmlStreamReader &xml, DavMember &member)
{
    // Values are held in locals because the status may follow the properties it applies to; the
    // member is touched only once the whole propstat is read.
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
    // A response may hold several propstats, so an empty value here must not wipe out what an
    // earlier one supplied.
    if (!etag.isEmpty())
        member.etag = etag;
    if (!data.isEmpty())
        member.calendarData = data;
    member.isCollection = member.isCollection || collection;
    // A status already set on the response is kept. A member whose propstats all failed, with no
    // status of its own, stays at 0.
    if (member.status == 0)
        member.status = 200;
}

void readResponse(QXmlStreamReader &xml, Multistatus &result)
{
    DavMember member;
    while (xml.readNextStartElement()) {
        const bool inDav = xml.namespaceUri() == dav;
        if (inDav && xml.name() == u"href")
            member.href = decodedPath(xml.readElementText());
        else if (inDav && xml.name() == u"status")
            member.status = statusCode(xml.readElementText());
        else if (inDav && xml.name() == u"propstat")
            readPropstat(xml, member);
        else
            xml.skipCurrentElement();
    }
    // Without a path the entry could not be matched to any member, so it is dropped.
    if (!member.href.isEmpty())
        result.members.push_back(std::move(member));
}

}  // namespace

QByteArray syncCollectionBody(const QString &token, bool withData)
{
    Body body(dav, QStringLiteral("sync-collection"));
    body.xml.writeTextElement(dav, QStringLiteral("sync-token"), token);
    // Level 1 limits the report to the collection's direct members.
    body.xml.writeTextElement(dav, QStringLiteral("sync-level"), QStringLiteral("1"));
    body.props(withData);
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
    // Takes decoded paths, as DavMember holds them, and encodes all but the slashes: "/cal/a
    // b.ics" is sent as "/cal/a%20b.ics". A path already encoded would have its "%" encoded again,
    // giving "%2520".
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
    // A truncated or malformed body ends the loops just as a normal end does, so only this check
    // keeps a partial member list from passing as complete.
    if (xml.hasError())
        return Failure{QStringLiteral("the server's answer is damaged XML: %1").arg(xml.errorString())};
    return result;
}

QByteArray collectionPropertiesBody()
{
    Body body(dav, QStringLiteral("propfind"));
    body.xml.writeStartElement(dav, QStringLiteral("prop"));
    body.xml.writeEmptyElement(dav, QStringLiteral("getetag"));
    for (const auto &[ns, name] : keptProperties)
        body.xml.writeEmptyElement(*ns, QString::fromLatin1(name));
    body.xml.writeEndElement();
    return body.done();
}

Result<DavProperties> readCollectionProperties(const QByteArray &body, QString &etag)
{
    // Each wanted property of a 200 propstat, its content kept as plain text:
    // these properties hold text only.
    QXmlStreamReader xml(body);
    DavProperties found;
    // Properties of the current propstat, waiting for its status: 200 moves them to `found`, any
    // other code discards them.
    DavProperties pending;
    if (!xml.readNextStartElement() || xml.name() != u"multistatus" || xml.namespaceUri() != dav)
        return Failure{QStringLiteral("the server's answer is not a WebDAV multistatus")};
    // Steps through every token rather than level by level, so prop and status are found without
    // following response and propstat.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"prop" && xml.namespaceUri() == dav) {
            pending.clear();
            while (xml.readNextStartElement()) {
                const QString name = clark(xml.namespaceUri().toString(), xml.name());
                const QString value = isComponentSet(name)
                                          ? readComponentSet(xml)
                                          : xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (name == clark(dav, u"getetag"))
                    etag = value.trimmed();
                else if (!value.isEmpty())
                    pending.emplace_back(name, value);
            }
        } else if (xml.isStartElement() && xml.name() == u"status" && xml.namespaceUri() == dav) {
            if (statusCode(xml.readElementText()) == 200)
                found.insert(found.end(), pending.begin(), pending.end());
            pending.clear();
        }
    }
    if (xml.hasError())
        return Failure{QStringLiteral("the server's answer is damaged XML: %1").arg(xml.errorString())};
    return found;
}

QByteArray setPropertiesBody(const DavProperties &properties)
{
    Body body(dav, QStringLiteral("propertyupdate"));
    body.xml.writeStartElement(dav, QStringLiteral("set"));
    body.xml.writeStartElement(dav, QStringLiteral("prop"));
    for (const auto &[name, value] : properties) {
        // Splits the Clark name: in "{DAV:}displayname" the brace is at 5, giving "DAV:" and
        // "displayname".
        const qsizetype close = name.indexOf(u'}');
        if (!isComponentSet(name)) {
            body.xml.writeTextElement(name.mid(1, close - 1), name.mid(close + 1), value);
            continue;
        }
        body.xml.writeStartElement(caldav, name.mid(close + 1));
        // Undoes the join of readComponentSet: "VTODO,VEVENT" becomes two comp elements again, and
        // empty names are left out.
        for (const QString &component : value.split(u',', Qt::SkipEmptyParts)) {
            body.xml.writeEmptyElement(caldav, QStringLiteral("comp"));
            body.xml.writeAttribute(QStringLiteral("name"), component);
        }
        body.xml.writeEndElement();
    }
    body.xml.writeEndElement();
    body.xml.writeEndElement();
    return body.done();
}
