#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable texts in the tests' failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '{';
    for (const QString &text : texts) {
        PrintTo(text, out);
        *out << ' ';
    }
    *out << '}';
}

// A table row by its label.
template <typename Row>
void printLabel(const Row &row, std::ostream *out)
{
    *out << row.label;
}
