#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The 8-bit text of the profile file. We always write UTF-8. On reading, text
// that is valid UTF-8 is read as UTF-8; anything else came from an older
// machine and is read as Windows-1252, so that no character is lost.
QByteArray toCodePage(const QString &text);
QString fromCodePage(QByteArrayView bytes);

// Whether `bytes` read as UTF-8 (ASCII included), so that fromCodePage and
// toCodePage give them back as they are.
bool isUtf8Text(QByteArrayView bytes);
