#pragma once

#include "platform/date_text.h"
#include "platform/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

// Dates the file at `path` a minute back, as one written long before it is
// read: a file written a moment ago by another program (or by plain file
// calls) is read twice, 100 ms apart, to see that nobody is still writing it,
// and that wait is not what the figures measure.
inline void dateBack(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
}

// Writes a realistic schedule file of `count` objectives, about 250 bytes an
// objective (32,766 objectives make some 8 MB): names and descriptions in
// accented Latin, CJK and emoji text as well as plain English, a line break in
// about a third of the descriptions, due dates spread over two years (some at
// midnight) in the form of the regional settings.
inline QByteArray generatedSchedule(int count)
{
    static const char *const verbs[] = {"Call", "Réserver", "Buy",   "Überprüfen",
                                        "预订", "Pay",      "Fix 🔧", "Écrire à"};
    static const char *const things[] = {"the dentist",      "le plombier",      "groceries 🛒",
                                         "Kfz-Versicherung", "東京行きの航空券", "team offsite",
                                         "quarterly report", "la señora Núñez"};
    static const char *const lines[] = {
        "Ask about the Tuesday slot and bring the insurance card, the old one expired in March last year",
        "Vérifier d'abord le dossier des reçus ; le dernier est dans la boîte bleue, à côté du café",
        "Referenznummer aus dem Brief mitnehmen, sie beginnt mit 4471 – Öffnungszeiten prüfen",
        "先に三つの見積もりを比べてから決めること、サムにも聞く 📋 締め切りは金曜日",
        "Compare at least three offers before deciding 🤔 and ask Sam what he paid for his, last year",
        "Llamar antes de las diez: la oficina cierra temprano los viernes y el número de teléfono cambió",
    };
    QByteArray names, todos, dates;
    names.reserve(qsizetype(count) * 48);
    todos.reserve(qsizetype(count) * 170);
    dates.reserve(qsizetype(count) * 32);
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        names += "Name" + n + "=" + verbs[i % 8] + " " + things[(i / 8) % 8] + " " + n + "\r\n";
        QByteArray todo =
            lines[i % 6] + QByteArray(" · ") + things[(i / 3) % 8] + ", " + verbs[(i / 5) % 8] + " " + n;
        if (i % 3 == 0)
            todo += QByteArray("\\n") + lines[(i / 3) % 6];
        todos += "Objective" + n + "=" + todo + "\r\n";
        const LocalDateTime due(QDate(2026, 1, 1).addDays(i % 730),
                                i % 5 ? QTime((i * 7) % 24, (i * 13) % 60, (i * 17) % 60) : QTime(0, 0));
        dates += "Date" + n + "=" + generalDateText(due).toUtf8() + "\r\n";
    }
    return "[Schedule]\r\n" + names + todos + dates;
}

// A step a figure depends on: when it fails, the figures would mean nothing.
inline void require(const Result<> &result)
{
    if (!result) {
        std::fprintf(stderr, "benchmark step failed: %s\n", qPrintable(result.reason()));
        std::abort();
    }
}
