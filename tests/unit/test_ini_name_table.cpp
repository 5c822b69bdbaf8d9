#include "platform/ini_name_table.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <vector>

using namespace iniNames;

namespace {

// Names compare as the profile routines compare them: ASCII letters in either
// case, every other byte exactly. The cases sit on the edges of the letter
// ranges and of the eight-byte words the comparison works in.
struct NameCase {
    const char *a;
    const char *b;
    bool same;
};

class Names : public testing::TestWithParam<NameCase> {};

TEST_P(Names, CompareAndHashAsTheRoutinesDo)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(sameName(c.a, c.b), c.same);
    EXPECT_EQ(sameName(c.b, c.a), c.same);
    if (c.same) {
        EXPECT_EQ(nameHash(c.a, 3), nameHash(c.b, 3));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Names,
    testing::Values(NameCase{"Name1", "name1", true}, NameCase{"SCHEDULE", "schedule", true},
                    NameCase{"AZ", "az", true}, NameCase{"@", "`", false},  // the bytes just before A and a
                    NameCase{"[", "{", false},                              // and just after Z and z
                    NameCase{"^", "~", false},
                    NameCase{"Objective12345", "OBJECTIVE12345", true},  // across the eight-byte word
                    NameCase{"ObjectivX12345", "Objective12345", false},
                    NameCase{"Date1", "Date1 ", false},  // lengths differ
                    NameCase{"", "", true},
                    NameCase{"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9",
                             false},  // bytes beyond ASCII are not folded
                    NameCase{"\xc3\x89T\xc3\xa9", "\xc3\x89t\xc3\xa9", true},
                    NameCase{"abcdefgh", "abcdefgH", true}, NameCase{"abcdefghi", "abcdefghI", true}));

TEST(NameHash, NumberedNamesSitInNeighbouringBuckets)
{
    EXPECT_EQ(nameHash("Name2", 0), nameHash("Name1", 0) + 1);
    EXPECT_EQ(nameHash("Name123457", 0), nameHash("Name123456", 0) + 1);
    // A number with a leading zero is part of the name's stem.
    EXPECT_NE(nameHash("Name01", 0), nameHash("Name1", 0));
    // The same name in another scope is another entry.
    EXPECT_NE(nameHash("Name1", 0), nameHash("Name1", 1));
}

// A table whose entries name lines of a list of names, as the document's do.
struct Table {
    std::vector<QByteArray> lines;
    NameTable table;

    auto nameOf() const
    {
        return [this](qsizetype line) { return QByteArrayView(lines[size_t(line)]); };
    }
    std::pair<qsizetype, bool> add(qsizetype scope, const QByteArray &name)
    {
        lines.push_back(name);
        const qsizetype line = qsizetype(lines.size() - 1);
        return table.findOrAdd(scope, name, nameOf(), {scope, line, line, line});
    }
    qsizetype find(qsizetype scope, const QByteArray &name) const
    {
        return table.find(scope, name, nameOf());
    }
};

TEST(NameTable, FindsEachNameInItsScopeAlsoAfterGrowing)
{
    Table t;
    EXPECT_EQ(t.find(0, "missing"), -1);  // nothing added yet
    for (int i = 1; i <= 5000; ++i) {
        ASSERT_TRUE(t.add(i % 3, "Key" + QByteArray::number(i)).second) << i;
    }
    for (int i = 1; i <= 5000; ++i) {
        const qsizetype entry = t.find(i % 3, "KEY" + QByteArray::number(i));
        ASSERT_GE(entry, 0) << i;
        EXPECT_EQ(t.table[entry].scope, i % 3);
        EXPECT_EQ(t.lines[size_t(t.table[entry].nameLine)], "Key" + QByteArray::number(i));
        EXPECT_EQ(t.find((i + 1) % 3, "Key" + QByteArray::number(i)), -1) << i;
    }
    EXPECT_EQ(t.find(0, "Key0"), -1);
}

TEST(NameTable, AddingANameAgainGivesTheFirstEntry)
{
    Table t;
    const auto [first, added] = t.add(-1, "Schedule");
    ASSERT_TRUE(added);
    const auto [again, addedAgain] = t.add(-1, "SCHEDULE");
    EXPECT_FALSE(addedAgain);
    EXPECT_EQ(again, first);
    EXPECT_EQ(t.table.size(), 1);
}

}  // namespace
