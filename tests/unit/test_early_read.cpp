// Reading the schedule early, on a thread of its own, while the program
// starts: the first load then gives what a load that reads the file itself
// gives, also when the file changed, went missing or is another file.
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <functional>
#include <thread>

namespace {

struct EarlyCase {
    const char *name;
    // What happens between the start of the early read and the first load,
    // given the file read early; returns the file the first load reads.
    std::function<QString(const TempFolder &, const QString &)> between;
};

void PrintTo(const EarlyCase &c, std::ostream *os)
{
    *os << c.name;
}

const QByteArray schedule = "[Schedule]\r\nName1=Caf\xc3\xa9\r\nName2=Caf\xc3\xa9\r\nObjective1=a\\nb\r\n"
                            "Date1=someday\r\nDate2=1/2/2026\r\n";

ScheduleStore loadedOnAFreshThread(const QString &path)
{
    ScheduleStore store;
    std::thread([&] { EXPECT_TRUE(succeeded(readScheduleFile(store, path))); }).join();
    return store;
}

void expectSameRecords(const ScheduleStore &a, const ScheduleStore &b)
{
    ASSERT_EQ(a.count(), b.count());
    for (int position = 1; position <= a.count(); ++position) {
        EXPECT_EQ(a.at(position).name, b.at(position).name) << position;
        EXPECT_EQ(a.at(position).todo, b.at(position).todo) << position;
        EXPECT_EQ(a.at(position).due, b.at(position).due) << position;
        EXPECT_EQ(a.unreadDate(position) == nullptr, b.unreadDate(position) == nullptr) << position;
    }
}

class EarlyRead : public testing::TestWithParam<EarlyCase> {};

TEST_P(EarlyRead, FirstLoadGivesWhatTheFileHolds)
{
    TempFolder dir;
    const QString early = dir.write(schedule);
    // Each case on a thread of its own: the early read serves the thread that started it.
    std::thread([&] {
        startReadingSchedule(early);
        const QString loaded = GetParam().between(dir, early);
        ScheduleStore store;
        ASSERT_TRUE(succeeded(readScheduleFile(store, loaded)));
        expectSameRecords(store, loadedOnAFreshThread(loaded));
        // A second load of the file read early reads it as it is now.
        ASSERT_TRUE(succeeded(readScheduleFile(store, early)));
        expectSameRecords(store, loadedOnAFreshThread(early));
    }).join();
}

INSTANTIATE_TEST_SUITE_P(
    Table, EarlyRead,
    testing::Values(EarlyCase{"Unchanged", [](const TempFolder &, const QString &path) { return path; }},
                    EarlyCase{"ChangedMeanwhile",
                              [](const TempFolder &dir, const QString &path) {
                                  dir.write(
                                      "[Schedule]\r\nName1=other\r\nObjective1=x\r\nDate1=3/4/2026\r\n");
                                  return path;
                              }},
                    EarlyCase{"RemovedMeanwhile",
                              [](const TempFolder &, const QString &path) {
                                  QFile::remove(path);
                                  return path;
                              }},
                    EarlyCase{"AnotherFileLoaded", [](const TempFolder &dir, const QString &) {
                                  return dir.write("[Schedule]\r\nName1=elsewhere\r\n",
                                                   QStringLiteral("other.ini"));
                              }}));

// Loaded on another thread, the file read early is left for its own thread.
TEST(EarlyRead, ServesOnlyTheThreadThatStartedIt)
{
    TempFolder dir;
    const QString path = dir.write(schedule);
    std::thread([&] {
        startReadingSchedule(path);
        const ScheduleStore elsewhere = loadedOnAFreshThread(path);
        ScheduleStore store;
        ASSERT_TRUE(succeeded(readScheduleFile(store, path)));
        expectSameRecords(store, elsewhere);
    }).join();
}

}  // namespace
