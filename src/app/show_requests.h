#pragma once

#include <QString>
#include <functional>

// What the program does when asked from outside to show itself (a reminder
// clicked); `activationToken` is the desktop's token for the request, or empty.
using ShowRequest = std::function<void(const QString &activationToken)>;

// Makes the program answer such requests: it owns its application id on the
// session bus and answers org.freedesktop.Application's Activate and Open
// there by running `show`. Without a session bus, or while another copy
// owns the name, no request reaches this copy. Returns whether it owns the name.
bool answerShowRequests(ShowRequest show);
