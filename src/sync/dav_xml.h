#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The WebDAV and CalDAV request bodies the sync sends, and the multistatus
// answers it reads.

// sync-collection REPORT: the members changed since `token` (all of them for
// an empty token), each with its ETag and calendar data.
QByteArray syncCollectionBody(const QString &token, bool withData = true);
// PROPFIND Depth 1: every member's ETag and content type.
QByteArray memberEtagsBody();
// calendar-multiget REPORT: the calendar data and ETags of these members.
QByteArray multigetBody(const std::vector<QString> &hrefs);

// One response of a multistatus answer.
struct DavMember {
    QString href;    // the path, percent-decoded
    int status = 0;  // the response's (or its properties') HTTP status
    QString etag;
    QByteArray calendarData;
    bool isCollection = false;
};

struct Multistatus {
    std::vector<DavMember> members;
    QString syncToken;
};

// Reads a multistatus body. Fails on anything that is not one.
Result<Multistatus> readMultistatus(const QByteArray &body);

// The collection's own properties that a whole upload can lose (its name,
// colour, description and order), as element name in Clark notation
// ("{namespace}name") and the element's content as XML text.
using DavProperties = std::vector<std::pair<QString, QString>>;

// PROPFIND Depth 0 for those properties and the collection's ETag.
QByteArray collectionPropertiesBody();
// Reads the answer: the properties the collection has, and its ETag.
Result<DavProperties> readCollectionProperties(const QByteArray &body, QString &etag);
// PROPPATCH setting these properties again.
QByteArray setPropertiesBody(const DavProperties &properties);
