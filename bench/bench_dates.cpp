/*
 * Times date formatting, date parsing and byte decoding with Google Benchmark. Each benchmark
 * builds its input before the timed loop, so only the calls under test are measured, and
 * DoNotOptimize keeps the compiler from dropping their unused results. The parsing benchmarks read
 * texts that generalDateText made under the same locale.
 */
#include "platform/code_page.h"
#include "platform/date_text.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QLocale>

namespace {

// As many date texts as the largest schedule holds, with varied dates and times.
QList<QString> scheduleDates(const QLocale &locale)
{
    QList<QString> texts;
    constexpr int count = 32766;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Day offsets wrap at 20000, so dates run from 1990 into 2044: i = 3000 gives 21000 %
        // 20000, or 1000 days.
        const QDate date = QDate(1990, 1, 1).addDays(i * 7 % 20000);
        // Every fifth entry falls at midnight; i = 61 gives 13:01:07.
        const QTime time = i % 5 == 0 ? QTime(0, 0) : QTime(i % 24, i % 60, i * 7 % 60);
        texts.append(generalDateText(LocalDateTime(date, time), locale));
    }
    return texts;
}

QLocale localeFor(int index)
{
    // The benchmark argument indexes this table unchecked, so its length must match both
    // DenseRange(0, 4) registrations.
    static const char *const names[] = {"en_US", "de_DE", "ja_JP", "ko_KR", "ar_EG"};
    return QLocale(QString::fromLatin1(names[index]));
}

void BM_parseGeneralDateText(benchmark::State &state)
{
    const QLocale locale = localeFor(int(state.range(0)));
    const QList<QString> texts = scheduleDates(locale);
    for (auto _ : state) {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(parseGeneralDateText(text, locale));
    }
    // Counts single dates, although one iteration parses the whole list.
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.SetLabel(locale.name().toStdString() + ", one full schedule per iteration");
}
BENCHMARK(BM_parseGeneralDateText)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_generalDateText(benchmark::State &state)
{
    const QLocale locale = localeFor(int(state.range(0)));
    const LocalDateTime value(QDate(2026, 3, 4), QTime(17, 5, 9));
    for (auto _ : state)
        benchmark::DoNotOptimize(generalDateText(value, locale));
    state.SetLabel(locale.name().toStdString());
}
BENCHMARK(BM_generalDateText)->DenseRange(0, 4);

// The default argument: the system locale is looked up on every call.
void BM_parseWithSystemLocale(benchmark::State &state)
{
    const QString text = generalDateText(LocalDateTime(QDate(2026, 3, 4), QTime(17, 5, 9)));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseGeneralDateText(text));
}
BENCHMARK(BM_parseWithSystemLocale);

void BM_fromCodePage(benchmark::State &state)
{
    // The literals are split before "5" because a hex escape takes in every hex digit that follows
    // it.
    static const QByteArray samples[] = {
        "Call the dentist before noon and bring the insurance card",
        "Caf\xC3\xA9 \xE2\x82\xAC"
        "5 \xE6\x97\xA5\xE6\x9C\xAC with the team, then the \xC3\xA9quipe",
        "Caf\xE9 \x80"
        "5 \x93quoted\x94 with the team, then the \xE9quipe and more text",
    };
    const QByteArray &bytes = samples[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(fromCodePage(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
    // Same order as the samples, since one index picks both.
    static const char *const labels[] = {"ASCII", "UTF-8", "Windows-1252"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_fromCodePage)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
