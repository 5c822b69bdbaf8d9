#pragma once

#include "platform/result.h"

#include <QString>

// The password kept in the desktop's secret service under the attributes
// service=orvane-sync and user=`user`.
Result<QString> passwordFromSecretService(const QString &user);
