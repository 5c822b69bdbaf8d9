// The profile document at the size of a full schedule: 32,766 objectives,
// three keys each (~98,000 keys, ~8 MB) in one section.

#include "platform/ini_document.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int objectives = 32766;

QByteArray key(const char *prefix, int number)
{
    return QByteArray(prefix) + QByteArray::number(number);
}

const QByteArray &scheduleFile()
{
    static const QByteArray file = [] {
        QByteArray out = "[Schedule]\r\n";
        const QByteArray description(180, 'd');
        for (int i = 1; i <= objectives; ++i) {
            out += key("Name", i) + "=Objective number " + QByteArray::number(i) + "\r\n";
            out += key("Objective", i) + "=" + description + "\r\n";
            out += key("Date", i) + "=12/20/2024 3:30:05 PM\r\n";
        }
        return out;
    }();
    return file;
}

std::vector<QByteArray> allKeys()
{
    std::vector<QByteArray> keys;
    for (const char *prefix : {"Name", "Objective", "Date"}) {
        for (int i = 1; i <= objectives; ++i)
            keys.push_back(key(prefix, i));
    }
    return keys;
}

void BM_Parse(benchmark::State &state)
{
    const QByteArray &file = scheduleFile();
    for (auto _ : state) {
        IniDocument doc(file);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// 300,000 lookups the way a load makes them: list by list, in order, each key
// three times in a row (the test for a value, then the reads of the value),
// and the missing key that ends each list.
void BM_Lookups300k(benchmark::State &state)
{
    const IniDocument doc(scheduleFile());
    const std::vector<QByteArray> keys = allKeys();
    for (auto _ : state) {
        qsizetype found = 0;
        for (const QByteArray &k : keys) {
            for (int i = 0; i < 3; ++i)
                found += doc.value("Schedule", k)->size();
        }
        for (const char *end : {"Name32767", "Objective32767", "Date32767"})
            found += doc.value("Schedule", end).has_value();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Lookups300k)->Unit(benchmark::kMillisecond);

// 300,000 lookups in no order at all: every key three times, shuffled.
void BM_Lookups300kScattered(benchmark::State &state)
{
    const IniDocument doc(scheduleFile());
    std::vector<QByteArray> keys;
    for (int i = 0; i < 3; ++i) {
        const std::vector<QByteArray> all = allKeys();
        keys.insert(keys.end(), all.begin(), all.end());
    }
    std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
    for (auto _ : state) {
        qsizetype found = 0;
        for (const QByteArray &k : keys)
            found += doc.value("Schedule", k)->size();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Lookups300kScattered)->Unit(benchmark::kMillisecond);

// A save: every key written (a third of the values change, the rest stay),
// 2,000 new keys appended, 2,000 stale keys removed, then the bytes.
void BM_Writes100k(benchmark::State &state)
{
    const IniDocument parsed(scheduleFile());
    const std::vector<QByteArray> keys = allKeys();
    std::vector<QByteArray> values;
    for (size_t i = 0; i < keys.size(); ++i)
        values.push_back(parsed.value("Schedule", keys[i])->toByteArray() + (i % 3 == 0 ? "x" : ""));
    for (auto _ : state) {
        state.PauseTiming();
        IniDocument doc(parsed);
        state.ResumeTiming();
        for (size_t i = 0; i < keys.size(); ++i)
            doc.setValue("Schedule", keys[i], values[i]);
        for (int i = 1; i <= 2000; ++i)
            doc.setValue("Schedule", key("Extra", i), "new value");
        for (int i = 1; i <= 2000; ++i)
            doc.removeKey("Schedule", key("Date", i));
        benchmark::DoNotOptimize(doc.toBytes());
    }
}
BENCHMARK(BM_Writes100k)->Unit(benchmark::kMillisecond);

void BM_ToBytes(benchmark::State &state)
{
    IniDocument doc(scheduleFile());
    for (int i = 1; i <= objectives; i += 2)
        doc.setValue("Schedule", key("Name", i), "changed");
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toBytes());
}
BENCHMARK(BM_ToBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
