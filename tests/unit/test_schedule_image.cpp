// The plain shape of schedule files and the pieces its fast reading and
// writing rest on: which files take the plain way, how a value is read from
// its bytes, the read that compares as it goes, shared stores and
// descriptions decoded from the file's bytes.
#include "storage_test_support.h"

#include "platform/file_io.h"
#include "storage/objective.h"
#include "storage/schedule_image.h"
#include "storage/schedule_store.h"

#include <QStringEncoder>

namespace {

// One input to ScheduleImage::read. The bytes stand for a whole file, so line ends, the byte order
// mark and a missing last newline all count.
struct ShapeCase {
    const char *label;
    QByteArray bytes;
    // False means only that read returns an empty optional. It doesn't mean the file is broken:
    // several refused cases hold a complete objective and differ in a detail such as a capital
    // letter or a blank before the equals sign.
    bool plain;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ShapeCase. Without it a failure would print the struct as raw object bytes instead of the label.
void PrintTo(const ShapeCase &c, std::ostream *os)
{
    *os << c.label;
}

// Two complete objectives with CRLF line ends. [Orvane] comes last on purpose: cases that append a
// line to this text put it in that section, which is how a second date form is made. Moving the
// section or adding another behind it would change what those cases test.
const QByteArray ours =
    "[Schedule]\r\nName1=a\r\nName2=b\r\nObjective1=x\r\nObjective2=y\r\nDate1=1/2/2027\r\n"
    "Date2=1/3/2027\r\n[Orvane]\r\nDateForm=M/d/yyyy|h:mm:ss AP|AM|PM\r\n";

class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, PlainOnlyWhereBothWaysReadAlike)
{
    const ShapeCase &c = GetParam();
    const std::optional<ScheduleImage> image = ScheduleImage::read(c.bytes);
    EXPECT_EQ(image.has_value(), c.plain);
}

// Most refused cases change one thing in a small accepted file, so a failure points at one rule.
// Names=z is refused because it starts like the numbered Name keys, while Notes=kept passes; Name1
// under [After] passes because it lies outside [Schedule]. A bare [Schedule] is an image with no
// objectives, but a file without that section is none. The labels become test names through
// caseName, so they must still differ after that conversion.
INSTANTIATE_TEST_SUITE_P(
    Files, Shape,
    ::testing::Values(
        ShapeCase{"as we write it", ours, true},
        ShapeCase{"LF line ends", QByteArray(ours).replace("\r\n", "\n"), true},
        ShapeCase{"a UTF-8 byte order mark", "\xEF\xBB\xBF" + ours, true},
        ShapeCase{"keys interleaved", "[Schedule]\nName1=a\nObjective1=x\nDate1=1/2/2027\n", true},
        ShapeCase{"other sections, comments, blank lines, a key of its own",
                  "; mine\n[Before]\nk=v\n\n[Schedule]\n; "
                  "note\nNotes=kept\nName1=a\n\nObjective1=x\nDate1=1/2/2027\n"
                  "\n[After]\nName1=not ours\n",
                  true},
        ShapeCase{"[Orvane] first",
                  "[Orvane]\nDateForm=d.M.yyyy\n[Schedule]\nName1=a\nObjective1=x\nDate1=2.1.2027\n", true},
        ShapeCase{"quoted and padded values",
                  "[Schedule]\nName1=\" a \"\nObjective1= x  \nDate1='1/2/2027'\n", true},
        ShapeCase{"no objectives yet", "[Schedule]\n", true},
        ShapeCase{"a key in capitals", "[Schedule]\nNAME1=a\nObjective1=x\nDate1=1/2/2027\n", false},
        ShapeCase{"a number with a leading zero", "[Schedule]\nName01=a\nObjective1=x\nDate1=1/2/2027\n",
                  false},
        ShapeCase{"a blank before =", "[Schedule]\nName1 =a\nObjective1=x\nDate1=1/2/2027\n", false},
        ShapeCase{"a blank before the key", "[Schedule]\n Name1=a\nObjective1=x\nDate1=1/2/2027\n", false},
        ShapeCase{"a date missing",
                  "[Schedule]\nName1=a\nName2=b\nObjective1=x\nObjective2=y\nDate1=1/2/2027\n", false},
        ShapeCase{"a gap in the numbers", "[Schedule]\nName2=a\nObjective2=x\nDate2=1/2/2027\n", false},
        ShapeCase{"a key twice", "[Schedule]\nName1=a\nName1=b\nObjective1=x\nDate1=1/2/2027\n", false},
        ShapeCase{"an empty value", "[Schedule]\nName1=a\nObjective1=\nDate1=1/2/2027\n", false},
        ShapeCase{"only quotes", "[Schedule]\nName1=\"\"\nObjective1=x\nDate1=1/2/2027\n", false},
        ShapeCase{"no line end at the end", "[Schedule]\nName1=a\nObjective1=x\nDate1=1/2/2027", false},
        ShapeCase{"a lone CR", "[Schedule]\nName1=a\rObjective1=x\nDate1=1/2/2027\n", false},
        ShapeCase{"two schedule sections", "[Schedule]\nName1=a\nObjective1=x\nDate1=1/2/2027\n[schedule]\n",
                  false},
        ShapeCase{"two date forms", ours + "DateForm=d.M.yyyy\r\n", false},
        ShapeCase{"a date form in other letters", ours + "dateform=d.M.yyyy\r\n", false},
        ShapeCase{"a date form key with a blank", "[Schedule]\n[Orvane]\nDateForm =x\n", false},
        ShapeCase{"a schedule key the lists would take",
                  "[Schedule]\nName1=a\nObjective1=x\nDate1=1/2/2027\nNames=z\n", false},
        ShapeCase{"no schedule section", "[Orvane]\nDateForm=d.M.yyyy\n", false},
        ShapeCase{"empty", "", false}),
    [](const auto &caseInfo) { return caseName(caseInfo.param.label); });

struct SpanCase {
    const char *label;
    QByteArray written;
    // Offset and length within written, not counting quotes that are taken off. For the seven
    // bytes of "\" abc\"" this is {1, 4}: the blank inside the quotes belongs to the value.
    ReadSpan read;
    bool asRead;  // a save writes these very bytes for the value read
};

void PrintTo(const SpanCase &c, std::ostream *os)
{
    *os << c.label;
}

class Span : public ::testing::TestWithParam<SpanCase> {};

// The two answers are separate. "abc" in double quotes and the same word without them read as the
// same value, but only the bare form is what a save would write, so only that one gives true from
// writesAsRead.
TEST_P(Span, ReadsAsTheProfileReaderAndKnowsWhatASaveWrites)
{
    const SpanCase &c = GetParam();
    const ReadSpan read = readSpanOf(c.written);
    EXPECT_EQ(read.start, c.read.start);
    EXPECT_EQ(read.size, c.read.size);
    EXPECT_EQ(writesAsRead(c.written, read), c.asRead);
}

// Only one matching outer pair of quotes comes off: ""x"" gives {1, 3}, which still holds the
// inner pair. The NUL case passes its length of 3 because a QByteArray made from a plain literal
// would stop at the NUL and never contain the b.
INSTANTIATE_TEST_SUITE_P(Values, Span,
                         ::testing::Values(SpanCase{"plain", "abc", {0, 3}, true},
                                           SpanCase{"blanks behind", "abc \t", {0, 3}, false},
                                           SpanCase{"quotes a save drops", "\"abc\"", {1, 3}, false},
                                           SpanCase{"quotes a save keeps", "\" abc\"", {1, 4}, true},
                                           SpanCase{"single quotes", "'x'", {1, 1}, false},
                                           SpanCase{"quotes that do not match", "\"x'", {0, 3}, true},
                                           SpanCase{"a quote at one end", "\"x", {0, 2}, true},
                                           SpanCase{"cut at a NUL", QByteArray("a\0b", 3), {0, 1}, false},
                                           SpanCase{"a vertical tab needs quotes", "\vx", {0, 2}, false},
                                           SpanCase{"a vertical tab quoted", "\"\vx\"", {1, 2}, true},
                                           SpanCase{"quotes inside quotes", "\"\"x\"\"", {1, 3}, true}),
                         [](const auto &caseInfo) { return caseName(caseInfo.param.label); });

// The read that compares with bytes read before.
TEST(ReadAgainstKnown, GivesTheKnownBytesBackOnlyWhileTheFileHoldsThem)
{
    TempFolder folder;
    const QByteArray known = QByteArray(200000, 'k') + "end\n";
    const QString path = folder.write(known);
    const FileContents same = readFileBytes(path, known);
    // Compares addresses, not contents. The result must share the buffer of known, and constData
    // is used because it doesn't detach a shared QByteArray.
    EXPECT_EQ(same.bytes.constData(), known.constData()) << "the same bytes are not kept twice";

    struct Change {
        const char *label;
        QByteArray bytes;
    };
    QByteArray lastByte = known;
    // Writing through the non-const index detaches this copy, so known keeps its newline at index
    // 200003 while the copy gets the X there.
    lastByte[lastByte.size() - 1] = 'X';
    QByteArray firstByte = known;
    firstByte[0] = 'X';
    // The changes cover a difference at either end and in the length. The shorter file is a true
    // prefix of known, and the longer one begins with all of it, so finding no differing byte
    // isn't enough: the lengths must agree too.
    for (const Change &change :
         {Change{"last byte", lastByte}, Change{"first byte", firstByte}, Change{"longer", known + "more\n"},
          Change{"shorter", known.left(70000)}, Change{"empty", QByteArray()}}) {
        // The path from the first write is used again below, so this relies on each write
        // replacing the same file.
        folder.write(change.bytes);
        const FileContents read = readFileBytes(path, known);
        EXPECT_TRUE(read.error.isEmpty()) << change.label;
        EXPECT_EQ(read.bytes, change.bytes) << change.label;
    }
}

TEST(ReadAgainstKnown, ReadsUtf16AsAlways)
{
    TempFolder folder;
    const QString text = QStringLiteral("[Schedule]\r\nName1=\u00e9t\u00e9\r\n");
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QString path = folder.write(encoder.encode(text));
    // UTF-16 contents are handed back as UTF-8 with a byte order mark. Known already equals that
    // result although the bytes on disk differ, so the encoding must still be reported as that of
    // the file.
    const QByteArray utf8 = "\xEF\xBB\xBF" + text.toUtf8();
    const FileContents read = readFileBytes(path, utf8);
    EXPECT_EQ(read.encoding, FileEncoding::Utf16LE);
    EXPECT_EQ(read.bytes, utf8);
}

Objective objective(const QString &name)
{
    return Objective{name, QStringLiteral("todo"), LocalDateTime(QDate(2027, 1, 2))};
}

// Three stores start from the same contents and only one is changed. The checks look at both
// others, since a change that leaked through shared data could show in the source or in the copy.
TEST(SharedStore, ACopyIsItsOwnOnceChanged)
{
    ScheduleStore store;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        ASSERT_TRUE(store.append(objective(name), name));
    const ScheduleStore kept = store;
    ScheduleStore changed = store;
    changed.at(1).todo = QStringLiteral("changed");
    // Removing b moves c from position 3 to 2, so the d appended next lands at 3. Positions count
    // from 1.
    ASSERT_TRUE(changed.removeByKey(QStringLiteral("b")));
    changed.append(objective(QStringLiteral("d")));

    EXPECT_EQ(kept.count(), 3);
    EXPECT_EQ(kept.at(1).todo, QStringLiteral("todo"));
    EXPECT_EQ(kept.positionOf(QStringLiteral("c")), 3);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.positionOf(QStringLiteral("c")), 2);
    EXPECT_EQ(changed.at(3).name, QStringLiteral("d"));
    EXPECT_EQ(store.at(1).todo, QStringLiteral("todo"));
}

// These objectives are appended without a key, so looking them up by name works only after
// fileUnderNames. When a name is taken twice the call returns false and get finds nothing for it,
// not even the first of the two.
TEST(SharedStore, FilingUnderNamesFindsATakenName)
{
    ScheduleStore store;
    store.append(objective(QStringLiteral("a")));
    store.append(objective(QStringLiteral("b")));
    EXPECT_TRUE(store.fileUnderNames());
    EXPECT_EQ(store.positionOf(QStringLiteral("b")), 2);
    store.append(objective(QStringLiteral("a")));
    EXPECT_FALSE(store.fileUnderNames());
    EXPECT_EQ(store.get(QStringLiteral("a")), nullptr);
}

TEST(StoredText, ReadsAsTheDescriptionTheFileHolds)
{
    // The offsets below count bytes of this text. The first description starts at 2 and takes 26
    // bytes: 10 for "Call first", 2 for the backslash and n, 14 for the rest. The next start at 31
    // and 39. Any edit here shifts them.
    const QByteArray file = "x=Call first\\nBring the card|x=Cr\xE8me|x=Cr\xC3\xA8me|";
    const ObjectiveText breaks = ObjectiveText::stored(file, 2, 26);
    const ObjectiveText latin = ObjectiveText::stored(file, 31, 5);
    const ObjectiveText utf8 = ObjectiveText::stored(file, 39, 6);
    EXPECT_EQ(breaks.text(), QStringLiteral("Call first\r\nBring the card"));
    EXPECT_EQ(breaks, QStringLiteral("Call first\r\nBring the card"));
    // The single byte E8 followed by m isn't valid UTF-8, yet it must still read as the accented
    // letter, the same one that C3 A8 gives.
    EXPECT_EQ(latin.text(), QStringLiteral("Cr\u00e8me"));
    EXPECT_EQ(latin, utf8) << "different bytes, the same text";
    EXPECT_NE(latin, breaks);
    EXPECT_FALSE(latin.isEmpty());
    EXPECT_TRUE(ObjectiveText::stored(file, 0, 0).isEmpty());
    ObjectiveText assigned = latin;
    assigned = QStringLiteral("typed");
    // Assigning text cuts the link to the file's bytes, so nothing can take the old bytes for the
    // new description.
    EXPECT_FALSE(assigned.storedBytes().has_value());
    EXPECT_EQ(assigned, QStringLiteral("typed"));
}

// The same bytes are the same description by either backslash rule unless
// two backslashes come before an n.
TEST(StoredText, ComparesByTheRuleOfItsFile)
{
    // In bytes this is a\nb at 0 to 3 and x\\ny at 5 to 9. The older rule turns the second
    // backslash and the n into a line break, leaving one backslash before it. The doubled rule
    // reads the two backslashes as one, and the n stays a letter.
    const QByteArray file = "a\\nb|x\\\\ny|";
    const auto text = [&](qsizetype offset, qsizetype size, LineBreakRule rule) {
        return ObjectiveText::stored(file, offset, size, rule);
    };
    EXPECT_EQ(text(0, 4, LineBreakRule::Older), text(0, 4, LineBreakRule::Doubled));
    EXPECT_NE(text(5, 5, LineBreakRule::Older), text(5, 5, LineBreakRule::Doubled));
    EXPECT_EQ(text(5, 5, LineBreakRule::Older).text(), QStringLiteral("x\\\r\ny"));
    EXPECT_EQ(text(5, 5, LineBreakRule::Doubled).text(), QStringLiteral("x\\ny"));
}

// What our saves write stays in the plain shape, so that it is read and
// written the fast way from then on.
TEST(OwnSaves, StayPlain)
{
    TempFolder folder;
    ScheduleStore store;
    // Each name after the first risks being changed on the way through the file: outer blanks,
    // quotes that belong to the name, a tab, and characters outside Latin script, one of them
    // beyond the 16-bit range.
    const QString names[] = {QStringLiteral("plain"), QStringLiteral(" padded "),
                             QStringLiteral("\"quoted\""), QStringLiteral("tab\tinside"),
                             QStringLiteral("\u65e5\u672c \U0001F527")};
    for (const QString &name : names)
        store.append(
            Objective{name, QStringLiteral("line\r\nnext \\n not a break"), LocalDateTime(QDate(2027, 1, 2))},
            name);
    ASSERT_TRUE(succeeded(writeScheduleFile(store, folder.path())));
    const QByteArray written = TempFolder::read(folder.path());
    const std::optional<ScheduleImage> image = ScheduleImage::read(written);
    ASSERT_TRUE(image.has_value()) << written.toStdString();
    EXPECT_EQ(image->count(), 5);
    // Must come before the read, so that the result is taken from the file and not from anything
    // kept since the save.
    forgetLastScheduleFile();
    ScheduleStore back;
    ASSERT_TRUE(succeeded(readScheduleFile(back, folder.path())));
    for (int position = 1; position <= 5; ++position) {
        EXPECT_EQ(back.at(position).name, names[position - 1]);
        EXPECT_EQ(back.at(position).todo, QStringLiteral("line\r\nnext \\n not a break"));
    }
}

}  // namespace
