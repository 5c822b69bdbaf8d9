#pragma once

#include "platform/result.h"

#include <QString>
#include <QUrl>

// What sync.conf says: where the task list is and who the user is.
struct SyncSettings {
    QUrl url;  // the task collection, ending in "/"
    QString user;
    QString passwordFile;  // empty: the password is in the secret service
};

// $XDG_CONFIG_HOME/orvane/sync.conf, or ~/.config/orvane/sync.conf.
QString settingsFilePath();

// Reads and checks the settings file. Fails, saying why, when it is missing,
// names no URL or user, or names a URL that is not safe to send a password to.
Result<SyncSettings> readSettings(const QString &path);

// A URL the password may go to: https, or plain http to this machine only,
// with no user or password inside it.
Result<> checkServerUrl(const QUrl &url);

// Reads a password file: a regular file of this user's own that no one else
// may read or write. Its first line is the password.
Result<QString> readPasswordFile(const QString &path);
