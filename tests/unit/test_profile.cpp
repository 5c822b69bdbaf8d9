// The six profile operations: growing reads, numbered lists with gaps and
// stale keys, and values written so that they read back exactly.
#include "storage/profile.h"
#include "storage_test_support.h"

#include "platform/ini_document.h"

#include <QStringList>

#include <string>

namespace {

// Checks reads, writes and deletions of ini keys against real files in a temporary folder. Reading
// tests put raw bytes on disk and compare the values that come back. Writing tests compare the
// resulting bytes, or read the value back through the same functions. Most cases sit in tables
// that drive one parameterised test, and each test makes its own folder, so no file carries over
// from one case to the next. The last test repeats a list write on a document in memory and
// expects the same bytes as on disk.
const QString section = QStringLiteral("Schedule");

QStringList listOf(const QString &path, const QString &prefix = QStringLiteral("Name"))
{
    return QStringList(readProfileList(prefix, section, path));
}

ProfileList texts(const QStringList &values)
{
    ProfileList list;
    for (const QString &v : values)
        list.append(v);
    return list;
}

// The lengths lie on both sides of the two sizes the test passes, 10 and 50, and far beyond them.
class LongValue : public testing::TestWithParam<int> {};

TEST_P(LongValue, ComesBackWhole)
{
    const int length = GetParam();
    TempFolder dir;
    const QString value(length, QChar(u'x'));
    const QString path = dir.write("[Schedule]\r\nK=" + value.toUtf8() + "\r\n");
    // The size passed must not cut the value: with length 51 both calls return all 51 characters,
    // though they pass 50 and 10.
    EXPECT_EQ(getProfileString("K", 50, section, path), value) << length;
    EXPECT_EQ(getProfileString("K", 10, section, path), value) << length;
    EXPECT_TRUE(keyHasValue("K", section, path)) << length;
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongValue, testing::Values(1, 8, 9, 10, 11, 48, 49, 50, 51, 200, 5000),
                         [](const testing::TestParamInfo<int> &caseInfo) {
                             return "length_" + std::to_string(caseInfo.param);
                         });

TEST(GetProfileString, MissingFileSectionOrKeyReadsEmpty)
{
    TempFolder dir;
    EXPECT_EQ(getProfileString("K", 50, section, dir.path("absent.ini")), QString());
    // A read must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(dir.path("absent.ini")));
    // K exists only in another section and J has nothing after its equals sign, so neither counts
    // as having a value in Schedule.
    const QString path = dir.write("[Other]\r\nK=v\r\n[Schedule]\r\nJ=\r\n");
    EXPECT_EQ(getProfileString("K", 50, section, path), QString());
    EXPECT_FALSE(keyHasValue("K", section, path));
    EXPECT_FALSE(keyHasValue("J", section, path));
}

struct ReadListUpToAGapCase {
    const char *file;
    QStringList expected;
};

// Prints the file text escaped, so that its line breaks don't split the test output.
void PrintTo(const ReadListUpToAGapCase &c, std::ostream *os)
{
    *os << ::testing::PrintToString(c.file);
}

// Numbers decide the order, not the position in the file: Name3, Name1, Name2 still reads a, b, c.
// Name4 is dropped when Name3 is missing. A quoted empty value ends the list like a bare one, and
// Name01 does not stand in for Name1.
const ReadListUpToAGapCase readListCases[] = {
    {"[Schedule]\r\nName1=a\r\nName2=b\r\nName4=d\r\n", {"a", "b"}},
    {"[Schedule]\r\nName1=a\r\nName2=\r\nName3=c\r\n", {"a"}},
    {"[Schedule]\r\nName2=b\r\n", {}},
    {"[Schedule]\r\nName3=c\r\nName1=a\r\nName2=b\r\n", {"a", "b", "c"}},
    {"[Schedule]\r\nName1=\"\"\r\nName2=b\r\n", {}},
    {"[Schedule]\r\nName01=a\r\nName1=b\r\n", {"b"}},
};

class ReadListUpToAGap : public testing::TestWithParam<ReadListUpToAGapCase> {};

TEST_P(ReadListUpToAGap, StopsAtTheFirstMissingOrEmptyValue)
{
    const ReadListUpToAGapCase &c = GetParam();
    TempFolder dir;
    EXPECT_EQ(listOf(dir.write(c.file)), c.expected) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadListUpToAGap, testing::ValuesIn(readListCases));

TEST(ReadProfileList, MissingFileIsEmptyAndCreatesNothing)
{
    TempFolder dir;
    EXPECT_TRUE(listOf(dir.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path()));
}

struct WriteListOverOldKeysCase {
    const char *before;
    QStringList values;
    // Whole file expected after the write, byte for byte, so the place of new keys counts too.
    QByteArray after;
};

void PrintTo(const WriteListOverOldKeysCase &c, std::ostream *os)
{
    *os << ::testing::PrintToString(c.before);
}

// Keys past the new values are removed until one is missing or empty. With three values over Name1
// to Name5, Name4 and Name5 go. In the second case the empty Name4 stops the removal at once, so
// Name5 stays, and the new Name2 and Name3 land at the end of the section. An empty list removes
// from Name1 on and leaves Other alone.
const WriteListOverOldKeysCase writeListCases[] = {
    {"[Schedule]\r\nName1=1\r\nName2=2\r\nName3=3\r\nName4=4\r\nName5=5\r\n",
     {"a", "b", "c"},
     "[Schedule]\r\nName1=a\r\nName2=b\r\nName3=c\r\n"},
    {"[Schedule]\r\nName1=1\r\nName4=\r\nName5=5\r\n",
     {"a", "b", "c"},
     "[Schedule]\r\nName1=a\r\nName4=\r\nName5=5\r\nName2=b\r\nName3=c\r\n"},
    {"[Schedule]\r\nName1=1\r\nName2=2\r\nName3=3\r\nOther=x\r\n", {}, "[Schedule]\r\nOther=x\r\n"},
    {"[Schedule]\r\nOther=x\r\n", {}, "[Schedule]\r\nOther=x\r\n"},
    {"[Schedule]\r\nName1=1\r\n", {"a", "b"}, "[Schedule]\r\nName1=a\r\nName2=b\r\n"},
};

class WriteListOverOldKeys : public testing::TestWithParam<WriteListOverOldKeysCase> {};

TEST_P(WriteListOverOldKeys, WritesInOrderAndRemovesStaleKeysUpToTheFirstGap)
{
    const WriteListOverOldKeysCase &c = GetParam();
    TempFolder dir;
    const QString path = dir.write(c.before);
    writeProfileList("Name", texts(c.values), section, path);
    EXPECT_EQ(TempFolder::read(path), c.after) << c.before;
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteListOverOldKeys, testing::ValuesIn(writeListCases));

TEST(WriteProfileList, CreatesTheFileAndSectionOnlyWhenThereAreValues)
{
    TempFolder dir;
    // An empty list has nothing to store, so it must not create the file.
    writeProfileList("Name", {}, section, dir.path());
    EXPECT_FALSE(QFile::exists(dir.path()));
    writeProfileList("Name", texts({"Dentist"}), section, dir.path());
    EXPECT_EQ(TempFolder::read(dir.path()), QByteArray("[Schedule]\r\nName1=Dentist\r\n"));
}

// Reading strips surrounding quotes, as the quoted empty value in the list cases shows, so values
// with outer quotes or blanks come back only if the write protects them. The others hold
// characters with a meaning elsewhere in an ini file, such as equals signs, semicolons and
// brackets, or are far longer than the 50 passed to the read.
const QString nonEmptyValues[] = {
    "plain",
    " leading",
    "trailing ",
    "  both  ",
    "\ttab\t",
    "   ",
    "\"quoted\"",
    "'single'",
    "\"\"",
    "''",
    "\"",
    "'",
    "'Tis the season'",
    "\"a\" and \"b\"",
    "\"open",
    "close\"",
    "a=b=c",
    "; not a comment",
    "# hash",
    "[Schedule]",
    "C:\\dir\\",
    "caf\u00e9 \u20ac \u65e5\u672c",
    "\"  padded  \"",
    QString(3000, QChar(u'q')),
    "x\u000b",
    "\u001ax",
};

class NonEmptyValue : public testing::TestWithParam<QString> {};

// Every non-empty value reads back exactly, whatever blanks and quotes it has.
TEST_P(NonEmptyValue, ReadsBackExactly)
{
    const QString &value = GetParam();
    TempFolder dir;
    const QString path = dir.path();
    // Over an earlier value, as every later save of the key does.
    writeProfileString("K", QStringLiteral("earlier"), section, path);
    writeProfileString("K", value, section, path);
    EXPECT_EQ(getProfileString("K", 50, section, path), value) << value.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, NonEmptyValue, testing::ValuesIn(nonEmptyValues));

// A value with line breaks or NULs cannot start a line of its own, so it can
// never add or change another key of the file.
struct ValueWithLineBreaksCase {
    QString value;
    QString readBack;
};

void PrintTo(const ValueWithLineBreaksCase &c, std::ostream *os)
{
    *os << ::testing::PrintToString(c.value);
}

// A CR LF pair becomes one blank, not two, and a lone CR, LF or NUL becomes one as well. A break
// at the end leaves a trailing blank, which must survive the read.
const ValueWithLineBreaksCase lineBreakCases[] = {
    {"x\r\nName2=injected", "x Name2=injected"}, {"x\nName2=injected", "x Name2=injected"},
    {"x\rName2=injected", "x Name2=injected"},   {"x\r\n[Other]", "x [Other]"},
    {QString("a") + QChar(0) + "b", "a b"},      {"ends with break\r\n", "ends with break "},
};

class ValueWithLineBreaks : public testing::TestWithParam<ValueWithLineBreaksCase> {};

TEST_P(ValueWithLineBreaks, LineBreaksNeverReachTheFile)
{
    const ValueWithLineBreaksCase &c = GetParam();
    TempFolder dir;
    const QString path = dir.write("[Schedule]\r\nName1=a\r\nName2=b\r\n");
    writeProfileString("Name1", c.value, section, path);
    EXPECT_EQ(getProfileString("Name1", 50, section, path), c.readBack);
    EXPECT_EQ(getProfileString("Name2", 50, section, path), "b");
    // One line end each for the section, Name1 and Name2; a break that got through would make a
    // fourth.
    EXPECT_EQ(TempFolder::read(path).count('\n'), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueWithLineBreaks, testing::ValuesIn(lineBreakCases));

TEST(DeleteProfileKey, RemovesTheKeyAndCreatesNothing)
{
    TempFolder dir;
    // Deleting from an absent file does nothing and must not create it.
    deleteProfileKey("Name1", section, dir.path());
    EXPECT_FALSE(QFile::exists(dir.path()));
    const QString path = dir.write("[Schedule]\r\nName1=a\r\nName2=b\r\n");
    // The lower-case key removes Name1, so key names match without regard to case.
    deleteProfileKey("name1", section, path);
    EXPECT_EQ(TempFolder::read(path), QByteArray("[Schedule]\r\nName2=b\r\n"));
}

// The same operations on a document in memory touch no file.
TEST(ProfileTarget, DocumentTargetAgreesWithTheFile)
{
    const QByteArray bytes = "[Schedule]\r\nName1=a\r\nName2=b\r\nName3=c\r\n";
    TempFolder dir;
    const QString path = dir.write(bytes);
    IniDocument document(bytes);
    // The target works on the document itself: the write below shows in its bytes, so the document
    // must outlive the target.
    const ProfileTarget inMemory(document);
    // Two values over three keys cover replacing and stale removal at once, and the leading blank
    // covers quoting.
    writeProfileList("Name", texts({" x", "y"}), section, inMemory);
    writeProfileList("Name", texts({" x", "y"}), section, path);
    EXPECT_EQ(document.toBytes(), TempFolder::read(path));
    EXPECT_EQ(QStringList(readProfileList("Name", section, inMemory)), QStringList({" x", "y"}));
}

}  // namespace
