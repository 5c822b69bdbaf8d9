// Files that are not plain UTF-8 or 8-bit text files: UTF-16 text, things
// that are not regular files, files of another owner.
#include "storage/schedule_change.h"
#include "storage/schedule_file.h"
#include "storage_test_support.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

ScheduleStore oneObjective(const QString &name)
{
    ScheduleStore store;
    store.append(Objective{name, QStringLiteral("d"), LocalDateTime(QDate(2026, 5, 6), QTime(7, 8, 9))});
    return store;
}

// A file with a comment, another section and characters outside ASCII.
const QByteArray utf8Text = "; Notizen f\xC3\xBCr sp\xC3\xA4ter\r\n[Schedule]\r\nName1=Caf\xC3\xA9\r\n"
                            "Objective1=\xE6\x97\xA5\xE6\x9C\xAC\\nzwei\r\nDate1=1/2/2026\r\n"
                            "[Other]\r\nKey=\xC3\xBC \xF0\x9F\x98\x80\r\n";
const QByteArray utf8Mark = "\xEF\xBB\xBF";

// A U+FEFF at the start of `utf8` is text and is encoded too.
QByteArray utf16(QStringConverter::Encoding encoding, const QByteArray &utf8, bool mark = true)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QStringEncoder encode(encoding,
                          mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encode(QString(decode(utf8)));
}

struct Utf16Case {
    const char *label;
    QStringConverter::Encoding encoding;
    bool mark;
    QByteArray lead = {};  // before the text: a U+FEFF of its own, after the mark
};

void PrintTo(const Utf16Case &c, std::ostream *os)
{
    *os << c.label;
}

// A UTF-16 file (with its byte-order mark, as Windows editors save "Unicode"
// text, or without, as other programs do) reads like the same text in UTF-8,
// and a save writes it back in UTF-16, with a mark where it had one: the very
// bytes the UTF-8 file gets, in UTF-16, with no line of UTF-8 in it. A
// U+FEFF that starts the text after the mark stays, as a second UTF-8 mark
// stays in an 8-bit file.
class Utf16FileRoundTrip : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16FileRoundTrip, ReadsAndIsWrittenBackInItsEncodingByteForByte)
{
    const Utf16Case &c = GetParam();
    TempFolder dir;
    const QByteArray original = utf16(c.encoding, c.lead + utf8Text, c.mark);
    const QString path = dir.write(original);
    const QString twin = dir.write(utf8Mark + c.lead + utf8Text, "twin.ini");

    ScheduleStore store;
    ASSERT_TRUE(succeeded(readScheduleFile(store, path))) << c.label;
    ASSERT_EQ(store.count(), 1) << c.label;
    EXPECT_EQ(store.at(1).name, QString::fromUtf8("Caf\xC3\xA9")) << c.label;
    EXPECT_EQ(store.at(1).todo, QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\r\nzwei")) << c.label;

    ASSERT_TRUE(succeeded(writeScheduleFile(store, path))) << c.label;
    EXPECT_EQ(TempFolder::read(path), original) << c.label << ": an unchanged save changed the file";

    store.append(Objective{"Neu", "zwei\r\nZeilen", LocalDateTime(QDate(2026, 7, 8), QTime(9, 10, 11))});
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path))) << c.label;
    ASSERT_TRUE(succeeded(writeScheduleFile(store, twin))) << c.label;
    EXPECT_TRUE(TempFolder::read(twin).startsWith(utf8Mark + c.lead + ';')) << c.label;
    EXPECT_EQ(TempFolder::read(path), utf16(c.encoding, TempFolder::read(twin).mid(3), c.mark)) << c.label;

    ScheduleStore back;
    ASSERT_TRUE(succeeded(readScheduleFile(back, path))) << c.label;
    ASSERT_EQ(back.count(), 2) << c.label;
    EXPECT_EQ(back.at(2).todo, QString("zwei\r\nZeilen")) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16FileRoundTrip,
    testing::Values(
        Utf16Case{"little-endian", QStringConverter::Utf16LE, true},
        Utf16Case{"big-endian", QStringConverter::Utf16BE, true},
        Utf16Case{"little-endian without a mark", QStringConverter::Utf16LE, false},
        Utf16Case{"big-endian without a mark", QStringConverter::Utf16BE, false},
        Utf16Case{"little-endian, text starting with U+FEFF", QStringConverter::Utf16LE, true, utf8Mark},
        Utf16Case{"big-endian, text starting with U+FEFF", QStringConverter::Utf16BE, true, utf8Mark}),
    [](const testing::TestParamInfo<Utf16Case> &caseInfo) { return caseName(caseInfo.param.label); });

// Unmarked UTF-16 whose save would leave too few NULs where its byte order
// has them (here: the save removes an ASCII line, and the comment's
// characters have their NUL first) is written with the mark of its byte
// order, so that it does not read back as the other order or not at all.
TEST(Utf16WithoutMark, GetsItsMarkWhereTheSavedBytesWouldReadOtherwise)
{
    const QByteArray comment = ";" + QString(23, QChar(0x6100)).toUtf8() + "\r\n";
    const QByteArray text = comment + "[Schedule]\r\nDate2=\r\n";
    TempFolder dir;
    const QString path = dir.write(utf16(QStringConverter::Utf16LE, text, false));
    const QString twin = dir.write(utf8Mark + text, "twin.ini");

    ScheduleStore store;
    ASSERT_TRUE(succeeded(readScheduleFile(store, path)));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, twin)));
    ASSERT_FALSE(TempFolder::read(twin).contains("Date2"));
    EXPECT_EQ(TempFolder::read(path), utf16(QStringConverter::Utf16LE, TempFolder::read(twin).mid(3), true));

    // Read again, it keeps its mark and its text.
    forgetLastScheduleFile();
    store.append(Objective{"a", "b", LocalDateTime(QDate(2026, 7, 8))});
    ASSERT_TRUE(succeeded(writeScheduleFile(store, path)));
    ASSERT_TRUE(succeeded(writeScheduleFile(store, twin)));
    EXPECT_EQ(TempFolder::read(path), utf16(QStringConverter::Utf16LE, TempFolder::read(twin).mid(3), true));
    ScheduleStore back;
    ASSERT_TRUE(succeeded(readScheduleFile(back, path)));
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(1).name, QString("a"));
}

struct DamagedUtf16 {
    const char *label;
    QByteArray bytes;
};

void PrintTo(const DamagedUtf16 &c, std::ostream *os)
{
    *os << c.label;
}

class DamagedUtf16File : public testing::TestWithParam<DamagedUtf16> {};

// What cannot be read is said, never shown as an empty schedule that the next
// save would write over, nor read as the 8-bit text it is not.
TEST_P(DamagedUtf16File, IsReportedAndNotWritten)
{
    const QByteArray &bytes = GetParam().bytes;
    TempFolder dir;
    const QString path = dir.write(bytes);
    ScheduleStore store = oneObjective("x");
    EXPECT_FALSE(readScheduleFile(store, path).ok());
    EXPECT_EQ(store.count(), 0);
    EXPECT_FALSE(writeScheduleFile(oneObjective("new"), path).ok());
    EXPECT_FALSE(changeScheduleFile(ScheduleChange::append(oneObjective("new").at(1)), path).ok());
    EXPECT_EQ(TempFolder::read(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedUtf16File,
    testing::Values(DamagedUtf16{"an odd number of bytes", QByteArray("\xFF\xFE[\0S\0", 6) + "c"},
                    DamagedUtf16{"a lone high surrogate", QByteArray("\xFF\xFE[\0S\0\x00\xD8]\0", 10)},
                    DamagedUtf16{"no mark, an odd number of bytes", QByteArray("[\0S\0c\0h", 7)},
                    DamagedUtf16{"no mark, a lone low surrogate", QByteArray("\0[\0S\xDC\x00\0]", 8)},
                    // Too short for UTF-16, and no text of ours starts with a NUL.
                    DamagedUtf16{"a lone NUL", QByteArray("\0", 1)},
                    // A NUL first, but not in every other byte after it.
                    DamagedUtf16{
                        "no mark, too few NULs",
                        QByteArray("\0[Schedule]\r\nName1=a\r\nObjective1=b\r\nDate1=1/1/2026\r\n", 52)}),
    [](const testing::TestParamInfo<DamagedUtf16> &caseInfo) { return caseName(caseInfo.param.label); });

struct OddFile {
    const char *label;
    std::function<void(const QString &)> make;
    std::function<bool(const QString &)> still;
};

void PrintTo(const OddFile &c, std::ostream *os)
{
    *os << c.label;
}

// Makes a symbolic link to `target` at a path, and tells one apart.
std::function<void(const QString &)> linkTo(const char *target)
{
    return [target](const QString &path) { ASSERT_TRUE(QFile::link(QString::fromLatin1(target), path)); };
}

std::function<bool(const QString &)> linksTo(const char *target)
{
    return [target](const QString &path) { return QFileInfo(path).symLinkTarget() == QLatin1String(target); };
}

// Only a regular file, or a link to one, is read or replaced. A FIFO would
// block the start for good, a device would be read without end or replaced by
// a regular file: each is reported on loading and saving, reads as an empty
// schedule, and stays what it was.
const OddFile oddFiles[] = {
    {"FIFO", [](const QString &p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0644), 0); },
     [](const QString &p) {
         struct stat info {};
         return ::lstat(QFile::encodeName(p).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
     }},
    {"link to /dev/null", linkTo("/dev/null"), linksTo("/dev/null")},
    {"link to /dev/zero", linkTo("/dev/zero"), linksTo("/dev/zero")},
    {"link to /dev/urandom", linkTo("/dev/urandom"), linksTo("/dev/urandom")},
    {"folder", [](const QString &p) { ASSERT_TRUE(QDir().mkdir(p)); },
     [](const QString &p) { return QFileInfo(p).isDir(); }},
};

class NotARegularFile : public testing::TestWithParam<OddFile> {};

TEST_P(NotARegularFile, IsReportedOnLoadAndSaveAndLeftAsItIs)
{
    const OddFile &c = GetParam();
    TempFolder dir;
    const QString path = dir.path();
    c.make(path);
    ScheduleStore store = oneObjective("x");
    EXPECT_FALSE(readScheduleFile(store, path).ok()) << c.label;
    EXPECT_EQ(store.count(), 0) << c.label;
    EXPECT_FALSE(writeScheduleFile(oneObjective("new"), path).ok()) << c.label;
    EXPECT_FALSE(changeScheduleFile(ScheduleChange::append(oneObjective("new").at(1)), path).ok()) << c.label;
    EXPECT_TRUE(c.still(path)) << c.label << " was replaced";
    EXPECT_EQ(filesIn(dir.folder()).filter("orvane-save"), QStringList()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, NotARegularFile, testing::ValuesIn(oddFiles),
                         [](const testing::TestParamInfo<OddFile> &caseInfo) {
                             return caseName(caseInfo.param.label);
                         });

// A save by root of another user's file leaves it theirs, mode included;
// otherwise they could no longer read their own schedule.
TEST(FileOwner, ASaveKeepsTheOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TempFolder dir;
    const QString path = dir.write("[Schedule]\r\nName1=old\r\nObjective1=o\r\nDate1=1/1/2026\r\n");
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chown(name.constData(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);

    ASSERT_TRUE(succeeded(writeScheduleFile(oneObjective("new"), path)));
    struct stat info {};
    ASSERT_EQ(::stat(name.constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(TempFolder::read(path).contains("Name1=new"));
}

}  // namespace
