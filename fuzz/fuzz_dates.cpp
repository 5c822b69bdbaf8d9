// Reads arbitrary text as a date under several regional settings: nothing may
// crash or hang, the quick reading must read as the full one, and every text
// that reads as a date must write back to a text that reads as the same date
// and time. The same text read as a recorded date
// form: a form it gives must write and read back every date it is given.
#include "platform/date_text.h"
#include "platform/date_text_testing.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QLocale locales[] = {QLocale::c(),     QLocale("en_US"), QLocale("en_GB"),
                                      QLocale("de_DE"), QLocale("ja_JP"), QLocale("ar_EG")};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QLocale &locale : locales) {
        const std::optional<LocalDateTime> read = parseGeneralDateText(text, locale);
        // The quick reading of written texts reads as the full one.
        if (read != parseGeneralDateTextInFull(text, locale))
            std::abort();
        if (!read)
            continue;
        if (!read->isValid())
            std::abort();
        const std::optional<LocalDateTime> again =
            parseGeneralDateText(generalDateText(*read, locale), locale);
        if (!again || *again != *read)
            std::abort();
    }
    if (const std::optional<RecordedDateForm> form = RecordedDateForm::read(text)) {
        const LocalDateTime samples[] = {LocalDateTime(QDate(2031, 12, 20), QTime(17, 30, 5)),
                                         LocalDateTime(QDate(100, 1, 2)),
                                         LocalDateTime(QDate(9999, 3, 4), QTime(0, 0, 1))};
        for (const LocalDateTime &sample : samples) {
            if (form->parse(form->write(sample)) != sample)
                std::abort();
        }
    }
    const qsizetype half = text.size() / 2;
    if (const std::optional<QDate> date = dateFromParts(int(size % 14), text.left(half), text.mid(half)))
        if (!date->isValid())
            std::abort();
    return 0;
}
