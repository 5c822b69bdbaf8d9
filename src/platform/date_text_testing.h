#pragma once

// For tests only: what the date texts do inside, to compare their two readings.

#include "platform/date_text.h"

// parseGeneralDateText, always by the full reading: never by the quick one
// that texts generalDateText wrote take.
std::optional<LocalDateTime> parseGeneralDateTextInFull(QStringView text,
                                                        const QLocale &locale = QLocale::system());
