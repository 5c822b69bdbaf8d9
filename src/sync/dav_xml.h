#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The WebDAV and CalDAV request bodies the sync sends, and the multistatus
// answers it reads.

// sync-collection REPORT: the members changed since `token` (all of them for
// an empty token), each with its ETag and calendar data.
QByteArray syncCollectionBody(const QString &token);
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
