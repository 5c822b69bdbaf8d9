#pragma once

#include "platform/date_text.h"
#include "platform/result.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// Writes a realistic schedule file of `count` objectives: short names, one to
// three lines of description, due dates spread over two years, some at midnight.
// About 250 bytes an objective, so 32,766 objectives make some 8 MB.
inline QByteArray generatedSchedule(int count)
{
    static const char *const verbs[] = {"Call", "Email", "Buy", "Fix", "Book", "Plan", "Review", "Pay"};
    static const char *const things[] = {
        "dentist",           "plumber",      "groceries",        "car insurance",
        "flights to Lisbon", "team offsite", "quarterly report", "rent"};
    static const char *const lines[] = {
        "Ask about the Tuesday slot and bring the insurance card",
        "Check the receipt folder first; the last one is in the blue box",
        "Remember the reference number from the letter, it starts with 4471",
        "Compare at least three offers before deciding, and ask Sam",
    };
    QByteArray names, todos, dates;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        names += "Name" + n + "=" + verbs[i % 8] + " " + things[(i / 8) % 8] + " " + n + "\r\n";
        QByteArray todo = lines[i % 4];
        for (int extra = 0; extra < i % 3; ++extra)
            todo += QByteArray("\\n") + lines[(i + extra + 1) % 4];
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
