// A save reuses the bytes the last save wrote for records it finds unchanged.
// Whatever the edit between two saves, the file must be byte for byte the one
// a first save (on a fresh thread, with nothing kept) writes from the same
// records onto the same file.
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <functional>
#include <thread>

namespace {

struct Edit {
    const char *name;
    std::function<void(ScheduleStore &)> apply;
    const char *locale;  // the regional settings of the second save
};

void PrintTo(const Edit &e, std::ostream *os)
{
    *os << e.name;
}

const LocalDateTime newDue(QDate(2027, 3, 9), QTime(17, 45));

class SaveReuse : public testing::TestWithParam<Edit> {};

TEST_P(SaveReuse, WritesWhatAFirstSaveWrites)
{
    const Edit &edit = GetParam();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    TempFolder dir;
    const QString path = dir.write(TempFolder::fixture(QStringLiteral("hand_written.ini")));
    ScheduleStore store;
    ASSERT_TRUE(succeeded(readScheduleFile(store, path, us)));
    ASSERT_EQ(store.count(), 4);
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path, us)));  // what is kept for the next save

    ASSERT_TRUE(succeeded(readScheduleFile(store, path, us)));
    edit.apply(store);
    const QString twin = dir.write(TempFolder::read(path), QStringLiteral("twin.ini"));
    const QLocale locale(QString::fromLatin1(edit.locale));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path, locale)));
    Result<> fresh;
    std::thread([&, copy = store] { fresh = writeScheduleFile(copy, twin, locale); }).join();
    ASSERT_TRUE(succeeded(fresh));
    EXPECT_EQ(TempFolder::read(path), TempFolder::read(twin));

    // A load after the save gives what a load on a fresh thread reads from the file.
    ScheduleStore loaded, freshlyLoaded;
    ASSERT_TRUE(succeeded(readScheduleFile(loaded, path, locale)));
    std::thread([&] { fresh = readScheduleFile(freshlyLoaded, twin, locale); }).join();
    ASSERT_TRUE(succeeded(fresh));
    ASSERT_EQ(loaded.count(), freshlyLoaded.count());
    for (int position = 1; position <= loaded.count(); ++position) {
        const Objective &a = loaded.at(position), &b = freshlyLoaded.at(position);
        EXPECT_EQ(a.name, b.name) << position;
        EXPECT_EQ(a.todo, b.todo) << position;
        EXPECT_EQ(a.due, b.due) << position;
        EXPECT_EQ(loaded.get(a.name), &a) << position;
        const ScheduleStore::UnreadDate *unread = loaded.unreadDate(position);
        const ScheduleStore::UnreadDate *freshUnread = freshlyLoaded.unreadDate(position);
        ASSERT_EQ(unread == nullptr, freshUnread == nullptr) << position;
        if (unread) {
            EXPECT_EQ(unread->text, freshUnread->text) << position;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveReuse,
    testing::Values(
        Edit{"Nothing", [](ScheduleStore &) {}, "en_US"},
        Edit{"DoneNearTheTop", [](ScheduleStore &s) { s.removeByKey(s.at(2).name); }, "en_US"},
        Edit{"DoneOnTheFirst", [](ScheduleStore &s) { s.removeByKey(s.at(1).name); }, "en_US"},
        Edit{"AddAtTheEnd",
             [](ScheduleStore &s) {
                 s.append(Objective{QStringLiteral("Nouveau ✓"), QStringLiteral("a\r\nb"), newDue});
             },
             "en_US"},
        Edit{"Rename", [](ScheduleStore &s) { s.at(3).name = QStringLiteral("  spaced  "); }, "en_US"},
        Edit{"NewDescription", [](ScheduleStore &s) { s.at(2).todo = QStringLiteral("x\\\ny\rz"); }, "en_US"},
        Edit{"NewDateForTheUnreadableOne", [](ScheduleStore &s) { s.at(1).due = newDue; }, "en_US"},
        Edit{"TwoOfOneName", [](ScheduleStore &s) { s.at(4).name = s.at(2).name; }, "en_US"},
        Edit{"NameBeyondTheFile",
             [](ScheduleStore &s) {
                 s.at(1).name = QStringLiteral("a\nb ") + QChar(0xD800) + QStringLiteral(" \t");
             },
             "en_US"},
        Edit{"DueWithSeconds",
             [](ScheduleStore &s) { s.at(3).due = LocalDateTime(QDate(2026, 8, 1), QTime(9, 5, 7)); },
             "en_US"},
        Edit{"NamesSwapped", [](ScheduleStore &s) { std::swap(s.at(2).name, s.at(3).name); }, "en_US"},
        Edit{"OtherRegionalSettings", [](ScheduleStore &) {}, "de_DE"},
        Edit{"OtherSettingsAndDone", [](ScheduleStore &s) { s.removeByKey(s.at(2).name); }, "de_DE"}));

}  // namespace
