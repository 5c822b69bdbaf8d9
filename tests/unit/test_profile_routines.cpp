/*
 * Checks getPrivateProfileString and writePrivateProfileString, both on an IniDocument in memory
 * and on a file named by path. Reads go mostly through readInto, which surrounds the routine with
 * known filler bytes and reports the return value, the bytes written and any overrun. Tests that
 * need files derive from TempFolder, so each test works in a temporary folder of its own. Tables
 * of cases drive the buffer, default and failed-write tests, and the buffer table runs once
 * against memory and once against a file. The write tests compare whole files byte for byte, and
 * one also compares inode numbers to tell an untouched file from a replaced one.
 */
#include "platform/ini_document.h"
#include "platform/profile_routines.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// No expected result contains this byte, so readInto can take every byte that still holds it as
// unwritten.
constexpr char fill = '\xee';
// Extra bytes behind the size the routine is told about; a write past the end lands here instead
// of in foreign memory.
constexpr size_t guard = 16;

// A file that cannot be opened gives the same empty array as an empty file, so tests for absence
// ask QFile::exists instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it; a failed ASSERT leaves only this helper, and the
// calling test runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    // The destructor flushes and closes the file, so the bytes are there for the routine under
    // test once this helper returns.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives 0 when stat fails. Writing into an existing file keeps its inode number, while renaming a
// new file over it changes the number.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The buffer after a read: the bytes that differ from the fill, up to the last
// one, and whether anything past `size` was touched.
struct ReadResult {
    unsigned long ret;
    // The terminating NUL differs from the fill and so is counted: an untouched buffer gives an
    // empty array, a lone terminator gives one byte.
    QByteArray written;
    bool guardKept;
};

// The type of `source` picks the overload under test: an IniDocument for memory, a `const char *`
// for a path.
template <typename Source>
ReadResult readInto(const char *section, const char *key, const char *defaultValue, unsigned long size,
                    const Source &source)
{
    // With the guard added the buffer is never empty, so size 0 is tested with a real pointer,
    // apart from the null buffer case.
    std::vector<char> buffer(size + guard, fill);
    const unsigned long ret =
        getPrivateProfileString(section, key, defaultValue, buffer.data(), size, source);
    // Walks back over untouched bytes. For "abcdefgh" in a buffer of 10, the last byte is still
    // fill, so `last` stops at 9: eight characters and the NUL. Fill bytes left between written
    // ones would stay in the result and fail the comparison.
    size_t last = size;
    while (last > 0 && buffer[last - 1] == fill)
        --last;
    bool guardKept = true;
    for (size_t i = size; i < buffer.size(); ++i)
        guardKept = guardKept && buffer[i] == fill;
    return {ret, QByteArray(buffer.data(), qsizetype(last)), guardKept};
}

class TempFolder : public testing::Test {
protected:
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // Returns a string by value; the caller must keep it alive for as long as the pointer from
    // c_str() is in use.
    static std::string native(const QString &path) { return QFile::encodeName(path).toStdString(); }

    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------
// The buffer: min(L, size - 1) bytes and a NUL, nothing touched after the NUL.

struct BufferCase {
    const char *key;
    unsigned long size;
    QByteArray written;  // every byte that differs from the fill
    unsigned long ret;
};

// V and Q hold the same eight characters, Q in quotes, and E is present but empty. The default
// tests also rely on there being no key X and no section T.
const QByteArray bufferFile = "[S]\r\nV=abcdefgh\r\nQ=\"abcdefgh\"\r\nE=\r\n";

// The expected bytes are given with a length because QByteArray would otherwise stop at the first
// NUL. With L = 8, size 8 leaves room for min(8, 7) = 7 bytes and the NUL, and size 9 is the first
// that holds the whole value. Size 0 writes nothing at all, not even the NUL.
const std::vector<BufferCase> bufferCases = {
    {"V", 0, "", 0},
    {"V", 1, QByteArray("\0", 1), 0},
    {"V", 2, QByteArray("a\0", 2), 1},
    {"V", 7, QByteArray("abcdef\0", 7), 6},
    {"V", 8, QByteArray("abcdefg\0", 8), 7},
    {"V", 9, QByteArray("abcdefgh\0", 9), 8},
    {"V", 10, QByteArray("abcdefgh\0", 9), 8},
    {"V", 20, QByteArray("abcdefgh\0", 9), 8},
    // a quoted value fits the same way as its text without the quotes
    {"Q", 8, QByteArray("abcdefg\0", 8), 7},
    {"Q", 9, QByteArray("abcdefgh\0", 9), 8},
    {"Q", 10, QByteArray("abcdefgh\0", 9), 8},
    {"E", 5, QByteArray("\0", 1), 0},
    {"missing", 5, QByteArray("\0", 1), 0},
    {"missing", 0, "", 0},
};

// gtest finds this by argument-dependent lookup and uses it to describe a failing case.
void PrintTo(const BufferCase &c, std::ostream *os)
{
    *os << c.key << " size " << c.size;
}

// gtest needs unique names made of letters, digits and underscores; key and size together give
// that, as in V_size_8.
std::string bufferCaseName(const testing::TestParamInfo<BufferCase> &info)
{
    return std::string(info.param.key) + "_size_" + std::to_string(info.param.size);
}

class Buffer : public testing::TestWithParam<BufferCase> {};

TEST_P(Buffer, CopiesAtMostSizeMinusOneAndANul)
{
    const BufferCase &c = GetParam();
    const IniDocument doc(bufferFile);
    const ReadResult result = readInto("S", c.key, "", c.size, doc);
    EXPECT_EQ(result.ret, c.ret);
    EXPECT_EQ(result.written, c.written);
    EXPECT_TRUE(result.guardKept);
}

INSTANTIATE_TEST_SUITE_P(Cases, Buffer, testing::ValuesIn(bufferCases), bufferCaseName);

// Takes the parameter through WithParamInterface because TempFolder already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class BufferInFile : public TempFolder, public testing::WithParamInterface<BufferCase> {};

TEST_P(BufferInFile, RulesHoldForFiles)
{
    const BufferCase &c = GetParam();
    writeAll(path("b.ini"), bufferFile);
    const std::string file = native(path("b.ini"));
    const ReadResult result = readInto("S", c.key, "", c.size, file.c_str());
    EXPECT_EQ(result.ret, c.ret);
    EXPECT_EQ(result.written, c.written);
    EXPECT_TRUE(result.guardKept);
}

INSTANTIATE_TEST_SUITE_P(Cases, BufferInFile, testing::ValuesIn(bufferCases), bufferCaseName);

TEST(BufferBytes, TruncationIsByteWise)
{
    const IniDocument doc(QByteArray("[S]\r\nA=\xc3\xa9\xc3\xa9\r\n"));
    // The value is four bytes, two characters of two bytes each. Size 4 leaves room for three, so
    // the second character is cut in half and its first byte is kept.
    const ReadResult result = readInto("S", "A", "", 4, doc);
    EXPECT_EQ(result.ret, 3u);
    EXPECT_EQ(result.written, QByteArray("\xc3\xa9\xc3\0", 4));
}

TEST(BufferBytes, NullBufferIsNotWritten)
{
    const IniDocument doc(bufferFile);
    // The size of 10 does not matter here: without a buffer the return value is 0, although V has
    // a value.
    EXPECT_EQ(getPrivateProfileString("S", "V", "", nullptr, 10, doc), 0u);
}

// ---------------------------------------------------------------------------
// Defaults: copied like a value, without trailing blanks.

struct DefaultCase {
    const char *name;
    const char *section, *key, *defaultValue;
    unsigned long size;
    QByteArray written;
    unsigned long ret;
};

void PrintTo(const DefaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class Defaults : public testing::TestWithParam<DefaultCase> {};

TEST_P(Defaults, CopiedWhenNothingIsFound)
{
    const DefaultCase &c = GetParam();
    const IniDocument doc(bufferFile);
    const ReadResult result = readInto(c.section, c.key, c.defaultValue, c.size, doc);
    EXPECT_EQ(result.ret, c.ret);
    EXPECT_EQ(result.written, c.written);
}

// Only trailing blanks go: " DEF \t " keeps its leading blank and gives 4 bytes. Quotes stay in a
// default, unlike those around the value of Q in the file. A null default acts as an empty one,
// and a null section or key gives the default, not a list of names.
INSTANTIATE_TEST_SUITE_P(
    Cases, Defaults,
    testing::Values(
        DefaultCase{"missing key", "S", "X", "DEF", 10, QByteArray("DEF\0", 4), 3},
        DefaultCase{"missing section", "T", "V", "DEF", 10, QByteArray("DEF\0", 4), 3},
        DefaultCase{"trailing blanks removed", "S", "X", " DEF \t ", 10, QByteArray(" DEF\0", 5), 4},
        DefaultCase{"quotes kept", "S", "X", "\"DEF\"", 10, QByteArray("\"DEF\"\0", 6), 5},
        DefaultCase{"cut to the buffer", "S", "X", "DEFAULT", 4, QByteArray("DEF\0", 4), 3},
        DefaultCase{"size 0", "S", "X", "DEF", 0, "", 0},
        DefaultCase{"null default", "S", "X", nullptr, 10, QByteArray("\0", 1), 0},
        DefaultCase{"null section", nullptr, "V", "DEF", 10, QByteArray("DEF\0", 4), 3},
        DefaultCase{"null key", "S", nullptr, "DEF", 10, QByteArray("DEF\0", 4), 3},
        DefaultCase{"found empty value wins over the default", "S", "E", "DEF", 10, QByteArray("\0", 1), 0}),
    [](const testing::TestParamInfo<DefaultCase> &caseInfo) { return caseName(caseInfo.param.name); });

TEST_F(TempFolder, MissingFileReadsTheDefaultAndCreatesNothing)
{
    const std::string file = native(path("missing.ini"));
    const ReadResult result = readInto("S", "V", "DEF", 10, file.c_str());
    EXPECT_EQ(result.ret, 3u);
    EXPECT_EQ(result.written, QByteArray("DEF\0", 4));
    EXPECT_FALSE(QFile::exists(path("missing.ini")));
    // The cast makes Source `const char *`; a bare nullptr would be deduced as std::nullptr_t and
    // not as a path.
    EXPECT_EQ(readInto("S", "V", "DEF", 10, static_cast<const char *>(nullptr)).written,
              QByteArray("DEF\0", 4));
}

// ---------------------------------------------------------------------------
// The in-memory write routine

TEST(WriteToDocument, SetsRemovesAndRefusesNullNames)
{
    IniDocument doc(QByteArray("[S]\r\nA=1\r\n"));
    EXPECT_TRUE(writePrivateProfileString("S", "B", "2", doc));
    EXPECT_TRUE(writePrivateProfileString("S", "A", "1", doc));  // unchanged: still a success
    // A null value removes the key, and removing a key that is not there also succeeds; the empty
    // string further down sets an empty value instead.
    EXPECT_TRUE(writePrivateProfileString("S", "A", nullptr, doc));
    EXPECT_TRUE(writePrivateProfileString("S", "missing", nullptr, doc));
    EXPECT_TRUE(writePrivateProfileString("S", "E", "", doc));
    EXPECT_FALSE(writePrivateProfileString(nullptr, "A", "x", doc));
    EXPECT_FALSE(writePrivateProfileString("S", nullptr, "x", doc));
    // A null key is refused even with a null value, so this call does not remove the section.
    EXPECT_FALSE(writePrivateProfileString("S", nullptr, nullptr, doc));
    EXPECT_EQ(doc.toBytes(), QByteArray("[S]\r\nB=2\r\nE=\r\n"));
}

// ---------------------------------------------------------------------------
// The file routines

TEST_F(TempFolder, NewFileHasExactBytes)
{
    const std::string file = native(path("schedule.ini"));
    EXPECT_TRUE(writePrivateProfileString("Schedule", "Name1", "Dentist", file.c_str()));
    EXPECT_EQ(readAll(path("schedule.ini")), QByteArray("[Schedule]\r\nName1=Dentist\r\n"));
    char buffer[50];
    // Section and key are found although their case differs from the file; 7 is the length of
    // "Dentist" without the NUL.
    EXPECT_EQ(getPrivateProfileString("schedule", "NAME1", "", buffer, sizeof buffer, file.c_str()), 7u);
    EXPECT_STREQ(buffer, "Dentist");
}

TEST_F(TempFolder, EachCallSeesTheFileAsItIsNow)
{
    const std::string file = native(path("s.ini"));
    char buffer[20];
    writeAll(path("s.ini"), "[S]\nA=1\n");
    getPrivateProfileString("S", "A", "", buffer, sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, "1");
    writeAll(path("s.ini"), "[S]\nA=2\n");
    getPrivateProfileString("S", "A", "", buffer, sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, "2");
    EXPECT_TRUE(writePrivateProfileString("S", "B", "3", file.c_str()));
    // Adds a line behind the routine's back. If the next write worked from a copy kept since the
    // last one, C=4 would be lost.
    writeAll(path("s.ini"), readAll(path("s.ini")) + "C=4\n");
    EXPECT_TRUE(writePrivateProfileString("S", "D", "5", file.c_str()));
    EXPECT_EQ(readAll(path("s.ini")), QByteArray("[S]\nA=2\nB=3\nC=4\nD=5\n"));
}

TEST_F(TempFolder, EditKeepsEveryOtherByte)
{
    // Mixes a byte order mark, lone CR, CR CR LF and LF line ends, and bytes that are not valid
    // UTF-8, so decoding the text or unifying its line ends would show up.
    const QByteArray before = "\xef\xbb\xbf; c\r\r\n[S]\rA = 1\r\r[T]\n\x80\xff\n";
    writeAll(path("odd.ini"), before);
    const std::string file = native(path("odd.ini"));
    EXPECT_TRUE(writePrivateProfileString("S", "A", "2", file.c_str()));
    // The new line goes right after the last key, before the blank line, and takes the CR line end
    // used around it.
    EXPECT_TRUE(writePrivateProfileString("S", "B", "3", file.c_str()));
    // The line in [T] has no equals sign, so it does not count as a key of that name and the
    // removal leaves it there.
    EXPECT_TRUE(writePrivateProfileString("T", "\x80\xff", nullptr, file.c_str()));
    EXPECT_EQ(readAll(path("odd.ini")),
              QByteArray("\xef\xbb\xbf; c\r\r\n[S]\rA = 2\rB=3\r\r[T]\n\x80\xff\n"));
}

TEST_F(TempFolder, NoChangeLeavesTheFileUntouched)
{
    writeAll(path("s.ini"), "[S]\r\nA = 1\r\n");
    const std::string file = native(path("s.ini"));
    const ino_t before = inodeOf(path("s.ini"));
    EXPECT_TRUE(writePrivateProfileString("S", "A", "1", file.c_str()));
    EXPECT_TRUE(writePrivateProfileString("S", "B", nullptr, file.c_str()));
    EXPECT_TRUE(writePrivateProfileString("T", "A", nullptr, file.c_str()));
    EXPECT_EQ(inodeOf(path("s.ini")), before);
    EXPECT_EQ(readAll(path("s.ini")), QByteArray("[S]\r\nA = 1\r\n"));
    // a change replaces the file as a whole (a new file renamed over the old one)
    EXPECT_TRUE(writePrivateProfileString("S", "A", "2", file.c_str()));
    // The old file still exists while the new one is written beside it, so the two cannot share an
    // inode number.
    EXPECT_NE(inodeOf(path("s.ini")), before);
}

TEST_F(TempFolder, RemovalInAMissingFileCreatesNothing)
{
    const std::string file = native(path("missing.ini"));
    EXPECT_TRUE(writePrivateProfileString("S", "A", nullptr, file.c_str()));
    EXPECT_FALSE(QFile::exists(path("missing.ini")));
}

// A folder, a read-only file and a missing folder beside them: a write to any
// of them fails and leaves all three as they were.
class FailedWrite : public TempFolder {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
        writeAll(path("readonly.ini"), "[S]\r\nA=1\r\n");
        // The folder stays writable, so a rename could still replace this file; the refusal has to
        // come from the file's own permissions.
        ASSERT_TRUE(QFile::setPermissions(path("readonly.ini"),
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    void expectNothingChanged() const
    {
        EXPECT_FALSE(QFile::exists(path("nofolder")));
        // Hidden entries are listed too, so a temporary file left behind by a failed write is
        // noticed.
        EXPECT_EQ(QDir(path("folder")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(readAll(path("readonly.ini")), QByteArray("[S]\r\nA=1\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"folder", "readonly.ini"}));
    }
};

struct FailedWriteCase {
    const char *name;
    // Relative to the test's temporary folder.
    const char *file;
    // Null asks for a removal.
    const char *value;
};

void PrintTo(const FailedWriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class FailedWriteTo : public FailedWrite, public testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWriteTo, ReturnsFalseAndChangesNothing)
{
    const FailedWriteCase &c = GetParam();
    // The temporary string from native() lives until the end of the full expression, so the
    // pointer is valid during the call.
    EXPECT_FALSE(writePrivateProfileString("S", "A", c.value, native(path(c.file)).c_str()));
    expectNothingChanged();
}

// The removals must fail here, although a removal in a missing file succeeds: these paths exist
// but cannot be changed.
INSTANTIATE_TEST_SUITE_P(Cases, FailedWriteTo,
                         testing::Values(FailedWriteCase{"missing folder", "nofolder/s.ini", "1"},
                                         FailedWriteCase{"path is a folder", "folder", "1"},
                                         FailedWriteCase{"path is a folder, removal", "folder", nullptr},
                                         FailedWriteCase{"read-only file", "readonly.ini", "2"},
                                         FailedWriteCase{"read-only file, removal", "readonly.ini", nullptr}),
                         [](const testing::TestParamInfo<FailedWriteCase> &caseInfo) {
                             return caseName(caseInfo.param.name);
                         });

TEST_F(FailedWrite, AFolderReadsTheDefaultAndANullPathFails)
{
    // reading a folder gives the default
    EXPECT_EQ(readInto("S", "A", "DEF", 10, native(path("folder")).c_str()).written, QByteArray("DEF\0", 4));
    EXPECT_FALSE(writePrivateProfileString("S", "A", "1", nullptr));
    expectNothingChanged();
}

TEST_F(TempFolder, NullNamesWriteNothing)
{
    const std::string file = native(path("s.ini"));
    EXPECT_FALSE(writePrivateProfileString(nullptr, "A", "1", file.c_str()));
    EXPECT_FALSE(writePrivateProfileString("S", nullptr, "1", file.c_str()));
    // The refusal comes before anything is created, so no empty file is left.
    EXPECT_FALSE(QFile::exists(path("s.ini")));
}

TEST_F(TempFolder, PathsAreEightBitFileNames)
{
    // Built without path(), whose QLatin1String cannot carry a character such as U+65E5.
    const QString name = dir.filePath(QStringLiteral("caf\u00e9 \u65e5.ini"));
    const std::string file = native(name);
    EXPECT_TRUE(writePrivateProfileString("S", "A", "1", file.c_str()));
    EXPECT_EQ(readAll(name), QByteArray("[S]\r\nA=1\r\n"));
}

}  // namespace
