/*
 * Checks that an INI document reads and edits text byte for byte, mostly through tables of cases
 * that parameterized tests run one by one. Each reading case goes through the document in memory
 * and through the file routine; each writing case is applied plainly, with a settle after every
 * step, and through a file on disk. Later tests reach one result by two routes and compare them: a
 * changed document against a fresh parse of its own bytes, and changes made by line number against
 * the same changes made by name. Values come out of a document as views, so small helpers copy
 * them before they are compared. The tests share constant tables and helpers, and each builds its
 * own documents.
 */
#include "case_name.h"
#include "platform/ini_document.h"
#include "platform/profile_routines.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// Readable failure messages: bytes outside printable ASCII as %XX.
void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"';
    // The percent sign is escaped too, so that an escape in a message can't be mistaken for text
    // in the value. The bytes "x\xa0" print as "x%A0": 0xA0 >> 4 is 10, the digit A, and 0xA0 & 15
    // is 0.
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xA0 is negative; without the cast it would fail
        // the range test and then index the digit string below its start.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && u != '%')
            *os << c;
        else
            *os << '%' << "0123456789ABCDEF"[u >> 4] << "0123456789ABCDEF"[u & 15];
    }
    *os << '"';
}

namespace {

// Copies up to the first NUL, so text with a NUL inside it must go through bytesWithNul() instead.
QByteArray bytes(const char *text)
{
    return QByteArray(text);
}

// The length comes from the array type, which counts the NUL the compiler adds at the end of a
// literal; hence N - 1. "A\0B" has N = 4 and gives the three bytes A, NUL, B.
template <size_t N>
QByteArray bytesWithNul(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// Returns an owned copy, so a result can be kept and compared after the document has changed or
// gone. A key that isn't found gives nullopt, while a key with nothing after its equals sign gives
// an empty array; the cases tell the two apart.
std::optional<QByteArray> read(const IniDocument &doc, QByteArrayView section, QByteArrayView key)
{
    const auto value = doc.value(section, key);
    if (!value)
        return std::nullopt;
    return value->toByteArray();
}

// The same through the file routine; a default that no case holds tells
// "missing" from "empty".
std::optional<QByteArray> readFile(const QString &path, const QByteArray &section, const QByteArray &key)
{
    static const char missing[] = "<missing>";
    // Far larger than the value of any case that comes through here, so a difference is never just
    // a cut-off value.
    std::vector<char> buffer(400000);
    // The encoded path is a temporary; it lives until the end of this full expression, which is
    // long enough for the call.
    const unsigned long size = getPrivateProfileString(
        section.constData(), key.constData(), missing, buffer.data(),
        static_cast<unsigned long>(buffer.size()), QFile::encodeName(path).constData());
    // Takes the length from the routine instead of looking for a NUL. The size must leave out the
    // ending NUL, or the comparison with the default below would not match.
    const QByteArray text(buffer.data(), qsizetype(size));
    if (text == missing)
        return std::nullopt;
    return text;
}

// Returns void because the ASSERT_ macros leave a function with a plain return. A failure in here
// ends only this helper: the calling test is marked as failed but goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // Closed, and so flushed, when the helper returns; the file routines that open the same path
    // next see all the bytes.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// ---------------------------------------------------------------------------
// Reading

struct ReadCase {
    // Also becomes the test's name, so two cases must still differ once every character other than
    // a letter or digit has turned into an underscore.
    const char *name;
    QByteArray file;
    // Section and key are given as the caller asks for them, which may differ from the file in
    // letter case, in blanks around the name or by a NUL inside it.
    QByteArray section;
    QByteArray key;
    std::optional<QByteArray> expected;  // nullopt: not found
};

// Found by GoogleTest through the argument's namespace, so it has to stay in the same namespace as
// ReadCase. Without it a failing case would be shown as a dump of the object's raw bytes.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

// Holds no state; it only ties the table to the two tests below, which both run for every case.
class Reading : public testing::TestWithParam<ReadCase> {};

// The temporary document lives until the whole expectation has been evaluated, and read() has
// copied the value by then.
TEST_P(Reading, FindsWhatTheClassicRoutinesFind)
{
    const ReadCase &c = GetParam();
    EXPECT_EQ(read(IniDocument(c.file), c.section, c.key), c.expected);
}

// Sends the same bytes through a real file, so that the routine and the document can't drift apart
// in what they find. Every case gets a fresh folder, which is deleted with its contents when the
// test ends.
TEST_P(Reading, FileRoutineFindsTheSame)
{
    const ReadCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("case.ini");
    writeFile(path, c.file);
    EXPECT_EQ(readFile(path, c.section, c.key), c.expected);
}

// Some literals are split in two because a hex escape takes in every hex digit that follows:
// "\xbfA" would be one escape, not the byte 0xBF and an A. The order of the reading steps shows in
// the NUL cases: for V= x \0y the blanks go first, leaving "x \0y", and the cut at the NUL then
// leaves "x " with its blank. Quotes come last: "ab\0c" in double quotes is cut to an opening
// quote and ab, which has no closing quote any more, so the quote stays.
const std::vector<ReadCase> readCases = {
    // blanks
    {"blanks around name, equals and value", bytes("[S]\r\n  K1  =  v1  \r\n"), "S", "K1", bytes("v1")},
    {"tabs around name, equals and value", bytes("[S]\r\n\tK2\t=\tv2\t\r\n"), "S", "K2", bytes("v2")},
    {"inner blanks of a value kept", bytes("[S]\r\nK3= a  b \r\n"), "S", "K3", bytes("a  b")},
    {"empty value is found", bytes("[S]\r\nName3=\r\n"), "S", "Name3", bytes("")},
    {"all-blank value is empty", bytes("[S]\r\nName4=   \r\n"), "S", "Name4", bytes("")},
    {"blanks around asked names ignored", bytes("[Schedule]\r\nName1=x\r\n"), " Schedule\t", "\tName1 ",
     bytes("x")},
    {"only space and tab are trimmed", bytes("[S]\r\nK=\x0bv\x0c\r\n"), "S", "K", bytes("\x0bv\x0c")},
    {"NBSP is not trimmed", bytes("[S]\r\nA=x\xa0\r\n"), "S", "A", bytes("x\xa0")},
    {"inner blanks of a key must match", bytes("[S]\r\nmy  key2 = v2\r\n"), "S", "my key2", std::nullopt},
    {"inner blanks of a key matched exactly", bytes("[S]\r\nmy  key2 = v2\r\n"), "S", "my  key2",
     bytes("v2")},
    // letter case
    {"section name ignores case", bytes("[Sec]\r\nName1=x\r\n"), "SEC", "name1", bytes("x")},
    {"only ASCII letters fold", bytes("[S]\r\n\xc9=x\r\n"), "S", "\xe9", std::nullopt},
    // quotes
    {"double quotes removed", bytes("[S]\r\nQ1=\"abc\"\r\n"), "S", "Q1", bytes("abc")},
    {"single quotes removed", bytes("[S]\r\nQ2='abc'\r\n"), "S", "Q2", bytes("abc")},
    {"blanks trimmed before quotes", bytes("[S]\r\nQ5=  \"abc\"  \r\n"), "S", "Q5", bytes("abc")},
    {"blanks inside quotes kept", bytes("[S]\r\nQ12=\" abc \"\r\n"), "S", "Q12", bytes(" abc ")},
    {"empty quotes read empty", bytes("[S]\r\nQ9=\"\"\r\n"), "S", "Q9", bytes("")},
    {"lone quote kept", bytes("[S]\r\nQ=\"\r\n"), "S", "Q", bytes("\"")},
    {"unmatched quotes kept", bytes("[S]\r\nQ=\"a'\r\n"), "S", "Q", bytes("\"a'")},
    {"opening quote only kept", bytes("[S]\r\nQ=\"abc\r\n"), "S", "Q", bytes("\"abc")},
    {"only the outer pair goes", bytes("[S]\r\nQ6=\"a\"b\"\r\n"), "S", "Q6", bytes("a\"b")},
    {"three quotes leave one", bytes("[S]\r\nQ17=\"\"\"\r\n"), "S", "Q17", bytes("\"")},
    {"quotes of different words", bytes("[S]\r\nQ=\"a\" and \"b\"\r\n"), "S", "Q", bytes("a\" and \"b")},
    {"inner quotes kept", bytes("[S]\r\nQ=a\"b\"c\r\n"), "S", "Q", bytes("a\"b\"c")},
    // comments and odd lines
    {"semicolon line is no key", bytes("[S]\r\n;C1=c1\r\n"), "S", "C1", std::nullopt},
    {"semicolon line is no key by its full name", bytes("[S]\r\n;C1=c1\r\n"), "S", ";C1", std::nullopt},
    {"indented semicolon line is no key", bytes("[S]\r\n  ;C1=c1\r\n"), "S", ";C1", std::nullopt},
    {"hash starts a key name", bytes("[S]\r\n#C2=c2\r\n"), "S", "#C2", bytes("c2")},
    {"semicolon inside a value kept", bytes("[S]\r\nK1=a ; b\r\n"), "S", "K1", bytes("a ; b")},
    {"value starting with semicolon", bytes("[S]\r\nK4=;x\r\n"), "S", "K4", bytes(";x")},
    {"hash inside a value kept", bytes("[S]\r\nK3=a # b\r\n"), "S", "K3", bytes("a # b")},
    {"line without equals is no key", bytes("[S]\r\nnoequals\r\n"), "S", "noequals", std::nullopt},
    {"first equals splits", bytes("[S]\r\nName3=a=b=c\r\n"), "S", "Name3", bytes("a=b=c")},
    {"empty key name", bytes("[S]\r\n=noname\r\n"), "S", "", bytes("noname")},
    {"brackets inside a value", bytes("[S]\r\nK2=a[b]c\r\n"), "S", "K2", bytes("a[b]c")},
    // duplicates
    {"first duplicate key wins", bytes("[S]\r\nK=first\r\nK=second\r\nk=third\r\n"), "S", "K",
     bytes("first")},
    {"second same-named section unseen", bytes("[S]\r\nA=1\r\nK=one\r\n[T]\r\n[s]\r\nB=2\r\nK=two\r\n"), "S",
     "B", std::nullopt},
    {"first same-named section seen", bytes("[S]\r\nA=1\r\nK=one\r\n[T]\r\n[s]\r\nB=2\r\nK=two\r\n"), "S",
     "K", bytes("one")},
    // section headers
    {"text after the bracket ignored", bytes("[T]x\r\nA=1\r\n"), "T", "A", bytes("1")},
    {"header with comment after it", bytes("[U] ; comment\r\nA=1\r\n"), "U", "A", bytes("1")},
    {"name runs to the last bracket", bytes("[E]]\r\nA=1\r\n"), "E]", "A", bytes("1")},
    {"header line with equals is a header", bytes("[S]\r\n[K3]=v\r\n"), "S", "[K3]", std::nullopt},
    {"header line with equals names a section", bytes("[S]\r\n[K3]=v\r\nA=1\r\n"), "K3", "A", bytes("1")},
    {"bracket without close is a line of the section", bytes("[S]\r\n[D\r\nA=1\r\n"), "S", "A", bytes("1")},
    {"bracket without close with equals is a key", bytes("[S]\r\n[D=2\r\n"), "S", "[D", bytes("2")},
    {"blanks inside brackets trimmed", bytes("[ A ]\r\nK=1\r\n"), "A", "K", bytes("1")},
    {"indented header", bytes("  [B]  \r\nK=1\r\n"), "B", "K", bytes("1")},
    {"inner blanks of a section kept", bytes("[ F G ]\r\nK=1\r\n"), "F G", "K", bytes("1")},
    {"keys before the first header: no section", bytes("K0=zero\r\n[S]\r\n"), "", "K0", std::nullopt},
    {"empty brackets name the empty section", bytes("K0=zero\r\n[]\r\nK0=one\r\n"), "", "K0", bytes("one")},
    {"missing section", bytes("[S]\r\nA=1\r\n"), "T", "A", std::nullopt},
    // line ends
    {"LF line ends", bytes("[S]\nA=1\nB=2\n"), "S", "B", bytes("2")},
    {"CR line ends", bytes("[S]\rA=1\rB=2\r"), "S", "B", bytes("2")},
    {"mixed runs of line ends", bytes("[S]\r\r\n\n\rA=1\n\r\r\nB=2"), "S", "B", bytes("2")},
    {"no final line end", bytes("[S]\r\nA=1"), "S", "A", bytes("1")},
    {"blank lines ignored", bytes("\r\n\r\n[S]\r\n\r\n  \r\nA=1\r\n\r\n"), "S", "A", bytes("1")},
    // NUL: blanks are trimmed first, then the text ends at the NUL
    {"NUL ends a value", bytesWithNul("[S]\r\nA=x\0y\r\n"), "S", "A", bytes("x")},
    {"NUL ends a name", bytesWithNul("[S]\r\nC\0D=3\r\n"), "S", "C", bytes("3")},
    {"blank before a NUL stays", bytesWithNul("[S]\r\nV= x \0y\r\n"), "S", "V", bytes("x ")},
    {"quotes looked at after the NUL cut", bytesWithNul("[S]\r\nQ=\"ab\0c\"\r\n"), "S", "Q", bytes("\"ab")},
    {"NUL ends a section name", bytesWithNul("[S\0x]\r\nA=1\r\n"), "S", "A", bytes("1")},
    {"NUL in an asked name ends it", bytes("[S]\r\nA=1\r\n"), "S", bytesWithNul("A\0B"), bytes("1")},
    // bytes
    {"UTF-8 BOM skipped", bytes("\xef\xbb\xbf[S]\r\nA=caf\xc3\xa9\r\n"), "S", "A", bytes("caf\xc3\xa9")},
    {"BOM later in the file is bytes",
     bytes("[S]\r\n\xef\xbb\xbf"
           "A=1\r\n"),
     "S", "A", std::nullopt},
    {"high bytes returned as they are", bytes("[S]\r\nA=\x80\x81\x8d\x8f\x90\x9d\xff\r\n"), "S", "A",
     bytes("\x80\x81\x8d\x8f\x90\x9d\xff")},
    {"control bytes inside a value kept",
     bytes("[S]\r\nA=a\x01\x1b\x7f"
           "b\r\n"),
     "S", "A",
     bytes("a\x01\x1b\x7f"
           "b")},
};

INSTANTIATE_TEST_SUITE_P(Rules, Reading, testing::ValuesIn(readCases),
                         [](const testing::TestParamInfo<ReadCase> &caseInfo) {
                             // GoogleTest allows only letters, digits and underscores here and
                             // needs each name once within the suite. "blanks around name, equals
                             // and value" becomes "blanks_around_name__equals_and_value", the
                             // comma and the blank giving one underscore each.
                             std::string name;
                             for (const char *p = caseInfo.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// B stands after both long lines: finding it shows that the parse took up again at the right place
// and that no part of a long line was read as a line of its own.
TEST(ReadingLongLines, LongLinesAndNamesAreReadWhole)
{
    const QByteArray longValue(300000, 'v');
    const QByteArray longName(2000, 'n');
    const QByteArray file = "[S]\r\nA=" + longValue + "\r\n" + longName + "=x\r\nB=after\r\n";
    const IniDocument doc(file);
    EXPECT_EQ(read(doc, "S", "A"), longValue);
    EXPECT_EQ(read(doc, "S", longName), bytes("x"));
    EXPECT_EQ(read(doc, "S", "B"), bytes("after"));
}

// The last line opens a bracket that is never closed, so it is no header, and it has no equals
// sign, so it is no key. Section S therefore goes on through it and A stays readable.
TEST(ReadingLongLines, HugeLineWithoutLineEndOrBracket)
{
    QByteArray file = "[S]\r\nA=1\r\n[";
    // 4 << 20 is 4,194,304 bytes, so a parser that scanned the rest of this line again for each
    // byte would show up as a very slow test.
    file.append(QByteArray(4 << 20, 'x'));
    const IniDocument doc(file);
    EXPECT_EQ(read(doc, "S", "A"), bytes("1"));
    EXPECT_EQ(doc.toBytes(), file);
}

// ---------------------------------------------------------------------------
// Writing: every step of a case is applied in order, then the bytes compared.

struct Step {
    bool set;  // false: removeKey
    const char *section;
    const char *key;
    // Null in a removal, so it may be used only where set is true.
    const char *value;
    bool changes;  // the expected return value
};

// Most steps are meant to change the document; a step that must leave it alone passes false as its
// last argument.
Step set(const char *section, const char *key, const char *value, bool changes = true)
{
    return {true, section, key, value, changes};
}

// Leaves the value null, which the file routine's test also uses as the sign for "remove this
// key".
Step removal(const char *section, const char *key, bool changes = true)
{
    return {false, section, key, nullptr, changes};
}

struct WriteCase {
    const char *name;
    // A new document and an empty file give the same bytes, but they differ for the file routine:
    // with no file at the start, none may appear unless something changes.
    std::optional<QByteArray> file;  // nullopt: a new document
    // Steps build on each other: a later one sees the document as the earlier ones left it, and
    // only the state after the last is compared with the expected bytes.
    std::vector<Step> steps;
    QByteArray expected;
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.name;
}

// Every case runs through three tests: on a plain document, on one that settles after each step,
// and through a file.
class Writing : public testing::TestWithParam<WriteCase> {};

TEST_P(Writing, ChangesOnlyTheLinesItMust)
{
    const WriteCase &c = GetParam();
    IniDocument doc = c.file ? IniDocument(*c.file) : IniDocument();
    for (const Step &step : c.steps) {
        // The returned flag is part of the contract: true only where the bytes change. Writing v
        // over K = v gives false, but over K="v" it gives true, although both read as v.
        const bool changed = step.set ? doc.setValue(step.section, step.key, step.value)
                                      : doc.removeKey(step.section, step.key);
        // An expectation rather than an assertion, so the remaining steps still run and the final
        // bytes are compared as well; the message names the step that went wrong.
        EXPECT_EQ(changed, step.changes)
            << (step.set ? "set " : "remove ") << step.section << '/' << step.key;
    }
    EXPECT_EQ(doc.toBytes(), c.expected);
}

// A document that settles on its bytes after every step writes the same
// bytes as one that never does, and counts a change exactly where one is made.
TEST_P(Writing, SettlingOnItsBytesChangesNothing)
{
    const WriteCase &c = GetParam();
    IniDocument doc = c.file ? IniDocument(*c.file) : IniDocument();
    // Copied before any step, so both start from equal content; from here on the two are changed
    // side by side.
    IniDocument settled = doc;
    // Settling returns the document's bytes, and it must do so before the first change too.
    EXPECT_EQ(settled.settle(), doc.toBytes());
    for (const Step &step : c.steps) {
        // Only whether the counter moved is checked, not by how much, so a step may count more
        // than once but must not count when it reports no change.
        const quint64 before = settled.changeCount();
        const bool changed = step.set ? settled.setValue(step.section, step.key, step.value)
                                      : settled.removeKey(step.section, step.key);
        EXPECT_EQ(settled.changeCount() != before, changed);
        // The plain document takes the same step for comparison; its return value is left aside
        // because the test above already checks it.
        step.set ? doc.setValue(step.section, step.key, step.value) : doc.removeKey(step.section, step.key);
        EXPECT_EQ(settled.settle(), doc.toBytes())
            << (step.set ? "set " : "remove ") << step.section << '/' << step.key;
    }
    EXPECT_EQ(settled.toBytes(), c.expected);
}

// The file routine writes the same bytes, and leaves a file alone (or absent)
// when nothing changes.
TEST_P(Writing, FileRoutineWritesTheSameBytes)
{
    const WriteCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("case.ini");
    // Without a starting file the path stays absent, and the first step that changes something has
    // to create the file.
    if (c.file)
        writeFile(path, *c.file);
    // Kept in a variable because every step of the loop uses its character pointer; the pointer is
    // valid only as long as this array lives.
    const QByteArray file = QFile::encodeName(path);
    bool anyChange = false;
    for (const Step &step : c.steps) {
        // A null value asks the routine to remove the key. It reports success, not change:
        // removing a key that isn't there is expected to return true as well.
        EXPECT_TRUE(writePrivateProfileString(step.section, step.key, step.set ? step.value : nullptr,
                                              file.constData()));
        // Gathered from what the table expects, not from what the routine returned, since its
        // result doesn't tell whether anything changed.
        anyChange = anyChange || step.changes;
    }
    QFile written(path);
    // Removing a key from a file that never existed must not leave an empty file behind. In
    // "remove from a new document" there was no file and no step changes anything, so none may
    // exist here.
    ASSERT_EQ(written.exists(), c.file.has_value() || anyChange);
    if (written.exists()) {
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), c.expected);
    }
}

// A new key goes after the last line of its section that isn't blank, so blank lines stay in front
// of the next header. With A removed from [S], blank, A=1, blank, [T], no such line but the header
// is left, and C=3 lands right under [S] with both blanks after it. A new line takes the first
// line end found in the file, or CR LF if there is none. Replacing a value keeps all that stands
// before it and drops the blanks after it: "  Key \t=  old value  " becomes "  Key \t=  new".
const std::vector<WriteCase> writeCases = {
    // new documents, sections and keys
    {"new document",
     std::nullopt,
     {set("Schedule", "Name1", "Dentist")},
     bytes("[Schedule]\r\nName1=Dentist\r\n")},
    {"empty file",
     bytes(""),
     {set("Schedule", "Name1", "Dentist")},
     bytes("[Schedule]\r\nName1=Dentist\r\n")},
    {"keys of a new section in order",
     std::nullopt,
     {set("S", "A", "1"), set("S", "B", "2"), set("T", "C", "3"), set("S", "D", "4")},
     bytes("[S]\r\nA=1\r\nB=2\r\nD=4\r\n[T]\r\nC=3\r\n")},
    {"names trimmed, value as given",
     std::nullopt,
     {set(" Sp ", "\tkey ", "  two  ")},
     bytes("[Sp]\r\nkey=  two  \r\n")},
    {"new key after comments and odd lines",
     bytes("[S]\r\nA=1\r\n;note\r\nodd line\r\n[T]\r\nB=2\r\n"),
     {set("S", "C", "3")},
     bytes("[S]\r\nA=1\r\n;note\r\nodd line\r\nC=3\r\n[T]\r\nB=2\r\n")},
    {"blank lines stay before the next section",
     bytes("[S]\r\nA=1\r\n\r\n  \r\n[T]\r\nB=2\r\n"),
     {set("S", "C", "3"), set("S", "D", "4")},
     bytes("[S]\r\nA=1\r\nC=3\r\nD=4\r\n\r\n  \r\n[T]\r\nB=2\r\n")},
    {"new key in a header-only section",
     bytes("[S]\r\n\r\n[T]\r\n"),
     {set("S", "A", "1")},
     bytes("[S]\r\nA=1\r\n\r\n[T]\r\n")},
    {"new key in the last section, trailing blanks kept",
     bytes("[S]\r\nA=1\r\n\r\n\r\n"),
     {set("S", "B", "2")},
     bytes("[S]\r\nA=1\r\nB=2\r\n\r\n\r\n")},
    {"new section after blank lines",
     bytes("[S]\r\nA=1\r\n\r\n"),
     {set("T", "B", "2")},
     bytes("[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n")},
    {"keys before the first header stay there",
     bytes("K0=zero\r\n"),
     {set("S", "K0", "1")},
     bytes("K0=zero\r\n[S]\r\nK0=1\r\n")},
    // line ends
    {"missing final line end, new key",
     bytes("[S]\r\nA=1"),
     {set("S", "B", "2")},
     bytes("[S]\r\nA=1\r\nB=2\r\n")},
    {"missing final line end, new section",
     bytes("[S]\nA=1"),
     {set("T", "B", "2")},
     bytes("[S]\nA=1\n[T]\nB=2\n")},
    {"missing final line end after a header", bytes("[S]"), {set("S", "A", "1")}, bytes("[S]\r\nA=1\r\n")},
    {"missing final line end on a blank line",
     bytes("[S]\r\nA=1\r\n  "),
     {set("S", "B", "2"), set("T", "C", "3")},
     bytes("[S]\r\nA=1\r\nB=2\r\n  \r\n[T]\r\nC=3\r\n")},
    {"missing final line end, replaced value",
     bytes("[S]\r\nA=1"),
     {set("S", "A", "2")},
     bytes("[S]\r\nA=2")},
    {"LF-only file",
     bytes("[S]\nA=1\n\n[T]\nB=2\n"),
     {set("S", "A", "9"), set("S", "C", "3")},
     bytes("[S]\nA=9\nC=3\n\n[T]\nB=2\n")},
    {"CR-only file",
     bytes("[S]\rA=1\r"),
     {set("S", "B", "2"), set("T", "C", "3")},
     bytes("[S]\rA=1\rB=2\r[T]\rC=3\r")},
    {"first line end decides", bytes("[S]\nA=1\r\n"), {set("S", "B", "2")}, bytes("[S]\nA=1\r\nB=2\n")},
    // A line ending in a lone CR right before a blank line ending in LF would
    // read as one CR LF with it: a change that puts one there ends it in CR LF.
    {"a new line ending in a lone CR keeps the blank LF line after it",
     bytes("[S]\rA=1\n\n[T]\nk=v\n"),
     {set("S", "B", "2")},
     bytes("[S]\rA=1\nB=2\r\n\n[T]\nk=v\n")},
    {"a removal that brings a lone CR before a blank LF line keeps the blank line",
     bytes("[S]\rA=1\rB=2\n\n[T]\n"),
     {removal("S", "B")},
     bytes("[S]\rA=1\r\n\n[T]\n")},
    {"file without line end gets CR LF", bytes("[S]"), {set("T", "A", "1")}, bytes("[S]\r\n[T]\r\nA=1\r\n")},
    // replacing
    {"replace keeps spelling and spacing",
     bytes("[S]\r\n  Key \t=  old value  \r\n"),
     {set("s", "KEY", "new")},
     bytes("[S]\r\n  Key \t=  new\r\n")},
    {"replace quoted value",
     bytes("[S]\r\nK=\"old\"\r\n"),
     {set("S", "K", "new")},
     bytes("[S]\r\nK=new\r\n")},
    {"replace with empty value", bytes("[S]\r\nK = old\r\n"), {set("S", "K", "")}, bytes("[S]\r\nK = \r\n")},
    {"replace empty value", bytes("[S]\r\nK=\r\n"), {set("S", "K", "v")}, bytes("[S]\r\nK=v\r\n")},
    {"replace value with NUL after it",
     bytesWithNul("[S]\r\nA=x\0y\r\n"),
     {set("S", "A", "z")},
     bytes("[S]\r\nA=z\r\n")},
    {"replace twice",
     bytes("[S]\r\nK=1\r\n"),
     {set("S", "K", "2"), set("S", "K", "3")},
     bytes("[S]\r\nK=3\r\n")},
    {"same value changes nothing",
     bytes("[S]\r\nK = v\r\n"),
     {set("S", "K", "v", false)},
     bytes("[S]\r\nK = v\r\n")},
    {"same value of a new key changes nothing",
     std::nullopt,
     {set("S", "K", "v"), set("S", "K", "v", false)},
     bytes("[S]\r\nK=v\r\n")},
    {"trailing blanks differ: a change",
     bytes("[S]\r\nK=v  \r\n"),
     {set("S", "K", "v")},
     bytes("[S]\r\nK=v\r\n")},
    {"quoted value read the same still rewritten",
     bytes("[S]\r\nK=\"v\"\r\n"),
     {set("S", "K", "v")},
     bytes("[S]\r\nK=v\r\n")},
    // every other byte stays
    {"BOM kept",
     bytes("\xef\xbb\xbf[S]\r\nA=1\r\n"),
     {set("S", "A", "2"), set("S", "B", "3")},
     bytes("\xef\xbb\xbf[S]\r\nA=2\r\nB=3\r\n")},
    {"BOM-only file", bytes("\xef\xbb\xbf"), {set("S", "A", "1")}, bytes("\xef\xbb\xbf[S]\r\nA=1\r\n")},
    // (A NUL in the first two bytes would make the file UTF-16 without a mark.)
    {"odd bytes kept",
     bytesWithNul("ju\0nk\r\n[S]\r\n;c\x01\xff\r\nA=\x80\r\n[T]x\r\n"),
     {set("S", "B", "\x81"), set("T", "C", "3")},
     bytesWithNul("ju\0nk\r\n[S]\r\n;c\x01\xff\r\nA=\x80\r\nB=\x81\r\n[T]x\r\nC=3\r\n")},
    {"duplicate key: first changed",
     bytes("[S]\r\nK=1\r\nK=2\r\n"),
     {set("S", "K", "9")},
     bytes("[S]\r\nK=9\r\nK=2\r\n")},
    {"second same-named section untouched",
     bytes("[S]\r\nA=1\r\n[T]\r\n[S]\r\nB=2\r\n"),
     {set("S", "B", "3")},
     bytes("[S]\r\nA=1\r\nB=3\r\n[T]\r\n[S]\r\nB=2\r\n")},
    // removing
    {"remove takes its line end",
     bytes("[S]\r\nA=1\r\nB=2\r\nC=3\r\n"),
     {removal("S", "b")},
     bytes("[S]\r\nA=1\r\nC=3\r\n")},
    {"remove last key keeps the header",
     bytes("[S]\r\nA=1\r\n[T]\r\n"),
     {removal("S", "A")},
     bytes("[S]\r\n[T]\r\n")},
    {"remove last line without line end",
     bytes("[S]\r\nA=1\r\nB=2"),
     {removal("S", "B")},
     bytes("[S]\r\nA=1\r\n")},
    {"remove missing key", bytes("[S]\r\nA=1\r\n"), {removal("S", "B", false)}, bytes("[S]\r\nA=1\r\n")},
    {"remove from missing section",
     bytes("[S]\r\nA=1\r\n"),
     {removal("T", "A", false)},
     bytes("[S]\r\nA=1\r\n")},
    {"remove from a new document", std::nullopt, {removal("S", "A", false)}, bytes("")},
    {"remove a comment-looking name",
     bytes("[S]\r\n;A=1\r\n"),
     {removal("S", ";A", false)},
     bytes("[S]\r\n;A=1\r\n")},
    {"remove first duplicate, then the next",
     bytes("[S]\r\nK=1\r\nX=0\r\nK=2\r\n"),
     {removal("S", "K"), set("S", "K", "2", false), removal("S", "K"), removal("S", "K", false)},
     bytes("[S]\r\nX=0\r\n")},
    {"remove twice from the second section",
     bytes("[S]\r\nA=1\r\n[S]\r\nA=2\r\n"),
     {removal("S", "A"), removal("S", "A", false)},
     bytes("[S]\r\n[S]\r\nA=2\r\n")},
    // removing and adding
    {"new key after a removed last key",
     bytes("[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\n"),
     {removal("S", "B"), set("S", "C", "3")},
     bytes("[S]\r\nA=1\r\nC=3\r\n\r\n[T]\r\n")},
    {"new key after all keys removed",
     bytes("[S]\r\n\r\nA=1\r\n\r\n[T]\r\n"),
     {removal("S", "A"), set("S", "C", "3")},
     bytes("[S]\r\nC=3\r\n\r\n\r\n[T]\r\n")},
    {"new key after removed new keys",
     bytes("[S]\r\nA=1\r\n"),
     {set("S", "B", "2"), set("S", "C", "3"), removal("S", "B"), removal("S", "C"), removal("S", "A"),
      set("S", "D", "4")},
     bytes("[S]\r\nD=4\r\n")},
    {"removed key written again goes to the end",
     bytes("[S]\r\nA=1\r\nB=2\r\n"),
     {removal("S", "A"), set("S", "A", "1")},
     bytes("[S]\r\nB=2\r\nA=1\r\n")},
    {"new key, removed, added again",
     std::nullopt,
     {set("S", "A", "1"), set("S", "B", "2"), removal("S", "A"), set("S", "A", "3"), set("S", "B", "4")},
     bytes("[S]\r\nB=4\r\nA=3\r\n")},
    {"missing line end and removed last line",
     bytes("[S]\r\nA=1\r\nB=2"),
     {removal("S", "B"), set("T", "C", "3")},
     bytes("[S]\r\nA=1\r\n[T]\r\nC=3\r\n")},
};

// The names follow the same rule as those of the reading cases, so write cases must differ in
// their letters, digits or the places of other characters.
INSTANTIATE_TEST_SUITE_P(Rules, Writing, testing::ValuesIn(writeCases),
                         [](const testing::TestParamInfo<WriteCase> &caseInfo) {
                             std::string name;
                             for (const char *p = caseInfo.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// ---------------------------------------------------------------------------
// Writes whose text changes how the file reads: the document must read the way
// its own bytes read.

struct OddWrite {
    const char *name;
    QByteArray file;
    const char *section, *key;
    // May hold line ends and brackets; once written, these are read as structure and no longer as
    // part of the value.
    QByteArray value;
    // Section, key and what must be found there after the write; nullopt means that the key must
    // not be found.
    std::vector<std::tuple<const char *, const char *, std::optional<QByteArray>>> reads;
};

// GoogleTest prints a case through this operator when a test fails, so the message shows the
// case's name and not its bytes.
std::ostream &operator<<(std::ostream &out, const OddWrite &c)
{
    return out << c.name;
}

// Nothing is escaped or refused: the text is written as given and then counts for what it says.
// Key a=b with value v2 gives the line a=b=v2, which splits at its first equals sign into a and
// b=v2. Writing x] to the key [D gives [D=x], which is now a header named D=x, so the A=1 below it
// leaves section S.
const std::vector<OddWrite> oddWrites = {
    {"value with LF",
     bytes("[S]\r\nK=old\r\n[T]\r\n"),
     "S",
     "K",
     bytes("a\nb=2"),
     {{"S", "K", bytes("a")}, {"S", "b", bytes("2")}}},
    {"value injecting a key",
     bytes("[S]\r\n"),
     "S",
     "Name1",
     bytes("x\r\nName2=injected"),
     {{"S", "Name1", bytes("x")}, {"S", "Name2", bytes("injected")}}},
    {"value injecting a section",
     bytes("[S]\r\nA=1\r\n"),
     "S",
     "B",
     bytes("x\r\n[Other]"),
     {{"S", "B", bytes("x")}, {"Other", "B", std::nullopt}}},
    {"key name with equals",
     bytes("[S]\r\n"),
     "S",
     "a=b",
     bytes("v2"),
     {{"S", "a", bytes("b=v2")}, {"S", "a=b", std::nullopt}}},
    {"key name looking like a header",
     bytes("[S]\r\nA=1\r\n"),
     "S",
     "[k]",
     bytes("v3"),
     {{"S", "[k]", std::nullopt}, {"S", "A", bytes("1")}}},
    {"key name of a comment", bytes("[S]\r\n"), "S", ";c", bytes("v"), {{"S", ";c", std::nullopt}}},
    {"value closing a header",
     bytes("[S]\r\n[D=1\r\nA=1\r\n"),
     "S",
     "[D",
     bytes("x]"),
     {{"S", "[D", std::nullopt}, {"D=x", "A", bytes("1")}, {"S", "A", std::nullopt}}},
    {"section name with a line break",
     bytes(""),
     "S\r\nX=1",
     "K",
     bytes("v"),
     {{"S", "X", std::nullopt}, {"S\r\nX=1", "K", std::nullopt}}},
};

class OddWrites : public testing::TestWithParam<OddWrite> {};

// Every expectation is checked twice, on the changed document and on a fresh parse of its bytes. A
// document that only remembered what it was told would pass neither the missing keys nor the
// injected ones.
TEST_P(OddWrites, ReadAsTheirBytesRead)
{
    const OddWrite &c = GetParam();
    IniDocument doc(c.file);
    EXPECT_TRUE(doc.setValue(c.section, c.key, c.value));
    const IniDocument reread(doc.toBytes());
    for (const auto &[section, key, expected] : c.reads) {
        EXPECT_EQ(read(doc, section, key), expected) << section << '/' << key;
        EXPECT_EQ(read(reread, section, key), expected) << section << '/' << key << " (reread)";
    }
    // later writes go where the bytes say
    doc.setValue("S", "Z", "9");
    // Asks a fresh parse and not the document itself, so a key that landed under the wrong header
    // is noticed even if the document believes it is in S.
    EXPECT_EQ(read(IniDocument(doc.toBytes()), "S", "Z"), bytes("9"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OddWrites, testing::ValuesIn(oddWrites),
                         [](const testing::TestParamInfo<OddWrite> &caseInfo) {
                             return caseName(caseInfo.param.name);
                         });

// ---------------------------------------------------------------------------
// The document against its own bytes: after any sequence of writes, a fresh
// parse of toBytes() reads every key the same.

TEST(WritesAndReread, AgreeAfterRandomWrites)
{
    // The second file ends in a blank line without a line end.
    for (const QByteArray &start :
         {bytes("; top\r\nK0=x\r\n[S]\r\nk1=a\r\n\r\nK2 = b\r\nk1=dup\r\n\r\n[T]\r\n;c\r\nK3=c\r\n"
                "[s]\r\nK4=d\r\n\r\n"),
          bytes("[S]\nk1=a\n  \n[T]\nK3=c\n\t")}) {
        // "s" names the same section as "S", and "U" is in neither starting file, so writes to it
        // have to create the section.
        const char *sections[] = {"S", "T", "U", "s"};
        const char *keys[] = {"K0", "k1", "K2", "K3", "K4", "K5", "K6"};
        // The fixed seed makes every run repeat the same sequence, so a reported round and step
        // can be found again. The numbers are reduced with % rather than a standard distribution,
        // whose results may differ between libraries.
        std::mt19937 random(12345);
        // Each round starts again from the original bytes, but the generator runs on, so the
        // rounds make different changes.
        for (int round = 0; round < 50; ++round) {
            IniDocument doc(start);
            // A twin that settles on its bytes now and then must stay the same.
            IniDocument twin(start);
            for (int step = 0; step < 40; ++step) {
                const char *section = sections[random() % 4];
                const char *key = keys[random() % 7];
                if (random() % 3 == 0) {
                    doc.removeKey(section, key);
                    twin.removeKey(section, key);
                } else {
                    // Only the values 0 to 4 occur, so a write often repeats the value that is
                    // already there and the case of no change is met as well.
                    const QByteArray value = QByteArray::number(int(random() % 5));
                    doc.setValue(section, key, value);
                    twin.setValue(section, key, value);
                }
                if (random() % 2 == 0)
                    twin.settle();
                const IniDocument reread(doc.toBytes());
                // Stops the test at the first difference, since everything after it would only
                // repeat the same mistake. The bytes are compared before any key is read.
                ASSERT_EQ(twin.toBytes(), doc.toBytes()) << "round " << round << " step " << step;
                // Compares all 4 × 7 = 28 pairs after every step, not just the one changed, to
                // notice a write that disturbs some other key. Pairs that don't exist must be
                // missing on both sides.
                for (const char *s : sections) {
                    for (const char *k : keys) {
                        ASSERT_EQ(read(doc, s, k), read(reread, s, k))
                            << "round " << round << " step " << step << ' ' << s << '/' << k;
                        ASSERT_EQ(read(twin, s, k), read(reread, s, k))
                            << "round " << round << " step " << step << ' ' << s << '/' << k;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// A hand-edited file with every kind of line, edited in place.

QByteArray fixture(const char *name)
{
    // The fixture folder is a macro that must expand to a string literal, because it is joined to
    // the next literal at compile time.
    QFile file(QStringLiteral(ORVANE_FIXTURES "/ini/") + QLatin1String(name));
    // ASSERT_ can't be used in a function that returns a value. If the file can't be opened, the
    // failure is recorded and the test goes on with empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The reads come first to pin down what the file holds before it is edited. The whole result is
// then compared with a second fixture, so a lost comment or a changed blank fails the test just as
// a wrong value does.
TEST(HandEditedFile, EditedInPlace)
{
    IniDocument doc(fixture("hand_edited.ini"));
    EXPECT_EQ(read(doc, "Schedule", "Name1"), bytes("Dentist"));
    EXPECT_EQ(read(doc, "Schedule", "Date2"), bytes("12/20/2024 3:30:05 PM"));
    // Asks with another letter case on purpose. The blanks around the value can only have come
    // from inside quotes, since bare ones are trimmed.
    EXPECT_EQ(read(doc, "schedule", "Objective2"), bytes(" padded "));
    EXPECT_TRUE(doc.setValue("Schedule", "Name1", "Doctor"));
    EXPECT_TRUE(doc.setValue("Schedule", "Name3", "Taxes"));
    EXPECT_TRUE(doc.removeKey("Schedule", "Objective2"));
    EXPECT_TRUE(doc.setValue("Extra", "Key", "1"));
    EXPECT_EQ(doc.toBytes(), fixture("hand_edited_after.ini"));
}

// ---------------------------------------------------------------------------
// Views, copies and moves

TEST(DocumentValues, ViewOfAddedValue)
{
    // A value that was added, not parsed, must stay readable while the document grows: the
    // thousand keys after it bring 50,000 bytes of values alone.
    IniDocument doc;
    doc.setValue("S", "A", "first");
    for (int i = 0; i < 1000; ++i)
        doc.setValue("S", "K" + QByteArray::number(i), QByteArray(50, 'x'));
    EXPECT_EQ(read(doc, "S", "A"), bytes("first"));
    EXPECT_EQ(read(doc, "S", "K999"), QByteArray(50, 'x'));
}

// A view read from the document may be written back into it, also when the
// bytes written before it (a long new key) make the store it points into grow.
TEST(DocumentValues, ValueOfTheSameDocumentWrittenBack)
{
    IniDocument doc(bytes("[S]\r\nA=original\r\n"));
    // Replaces the parsed value first, so that the views taken below point to bytes the document
    // has stored itself rather than to the original file.
    doc.setValue("S", "A", QByteArray(100, 'a'));
    for (int i = 0; i < 6; ++i) {
        const QByteArray longKey(3 * doc.toBytes().size(), char('k' + i));
        // The view still points into the document while it is being changed. If the key's bytes
        // moved the store before the value was copied, the value would be read from memory already
        // given up.
        doc.setValue("S", longKey, *doc.value("S", "A"));
        EXPECT_EQ(read(doc, "S", longKey), QByteArray(100, 'a')) << i;
        doc.setValue("S", "A", *doc.value("S", longKey));
        EXPECT_EQ(read(doc, "S", "A"), QByteArray(100, 'a')) << i;
        // The fresh parse checks the written bytes themselves, not only what the document
        // remembers of them.
        EXPECT_EQ(read(IniDocument(doc.toBytes()), "S", longKey), QByteArray(100, 'a')) << i;
    }
}

// Changes one side at a time and looks at the other, after copy construction and again after
// assignment. Any store shared between the two without being separated on a write would show here.
TEST(DocumentValues, CopiesAreIndependent)
{
    IniDocument original(bytes("[S]\r\nA=1\r\n"));
    IniDocument copy(original);
    copy.setValue("S", "A", "2");
    copy.setValue("S", "B", "3");
    EXPECT_EQ(read(original, "S", "A"), bytes("1"));
    EXPECT_EQ(original.toBytes(), bytes("[S]\r\nA=1\r\n"));
    original = copy;
    EXPECT_EQ(original.toBytes(), bytes("[S]\r\nA=2\r\nB=3\r\n"));
    original.removeKey("S", "B");
    EXPECT_EQ(read(copy, "S", "B"), bytes("3"));
}

// A moved-from document has to behave as a new, empty one: A is gone, so removing it reports no
// change, and a write builds the section again. Move construction and move assignment are both
// covered.
TEST(DocumentValues, MovedFromDocumentStaysUsable)
{
    IniDocument source(bytes("[S]\r\nA=1\r\n"));
    IniDocument target(std::move(source));
    EXPECT_EQ(read(target, "S", "A"), bytes("1"));
    // NOLINTNEXTLINE(bugprone-use-after-move): a moved-from document must still work
    EXPECT_FALSE(source.removeKey("S", "A"));
    EXPECT_TRUE(source.setValue("S", "A", "2"));
    EXPECT_EQ(source.toBytes(), bytes("[S]\r\nA=2\r\n"));
    IniDocument assigned;
    assigned = std::move(target);
    EXPECT_EQ(assigned.toBytes(), bytes("[S]\r\nA=1\r\n"));
}

// ---------------------------------------------------------------------------
// The line API (forEachKeyLine, setValueAt, addKey, removeKeyLine) against
// the name API: the same changes made both ways give the same document.

// ASCII letter case ignored, as the document compares names.
std::string folded(QByteArrayView section, QByteArrayView key)
{
    // Joins both names into one string that serves as a map key: "S/A" and "s/a" both give "s/a",
    // so lines of one key in different spellings are kept together.
    std::string id = section.toByteArray().toStdString() + '/' + key.toByteArray().toStdString();
    for (char &c : id)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

// No starting document has a section U, so the comparisons also cover a section that is missing or
// that a change has just created.
const char *const lineSections[] = {"S", "T", "U"};

// The key lines of a section, one a line, as forEachKeyLine gives them.
QByteArray walk(const IniDocument &doc, QByteArrayView section)
{
    // Writes a key line as name=value <written>, so that a difference in the text as it stands in
    // the file shows even when the value reads the same. The views are copied inside the callback.
    QByteArray out;
    doc.forEachKeyLine(section, [&](const IniDocument::KeyLine &key) {
        out +=
            key.name.toByteArray() + '=' + key.value.toByteArray() + " <" + key.written.toByteArray() + ">\n";
    });
    return out;
}

// Keeps the order in which keys() lists them, since one of the comparisons is about that order;
// sorted() is there for those that are not.
std::vector<std::pair<QByteArray, QByteArray>> keyValues(const IniDocument &doc, QByteArrayView section)
{
    std::vector<std::pair<QByteArray, QByteArray>> out;
    for (const IniDocument::KeyValue &key : doc.keys(section))
        out.emplace_back(key.name.toByteArray(), key.value.toByteArray());
    return out;
}

// Takes the list by value, so the caller's own is left in its order.
template <typename List>
List sorted(List list)
{
    std::sort(list.begin(), list.end());
    return list;
}

struct LineOp {
    // Set and Remove go by line on a document changed by line (the first line
    // of the key, as setValue and removeKey by name change); the others go by
    // name on every document. Read compares a value in the middle of a sequence.
    enum Kind { Set, Remove, SetByName, RemoveByName, Read } kind;
    // The value is null for removals and reads.
    const char *section, *key, *value;
};

// This and the next four functions build the steps of the tables below, so that a list of changes
// reads like a script. A plain put or drop goes by line where the document under test allows it;
// the forms with ByName go by name on both documents, and look changes nothing.
LineOp put(const char *section, const char *key, const char *value)
{
    return {LineOp::Set, section, key, value};
}
LineOp drop(const char *section, const char *key)
{
    return {LineOp::Remove, section, key, nullptr};
}
LineOp putByName(const char *section, const char *key, const char *value)
{
    return {LineOp::SetByName, section, key, value};
}
LineOp dropByName(const char *section, const char *key)
{
    return {LineOp::RemoveByName, section, key, nullptr};
}
LineOp look(const char *section, const char *key)
{
    return {LineOp::Read, section, key, nullptr};
}

std::string describe(const LineOp &op)
{
    // Indexed by the kind, so the texts must stay in the order of the enum: Set, Remove,
    // SetByName, RemoveByName, Read.
    static const char *const kinds[] = {"set by line", "remove by line", "set by name", "remove by name",
                                        "read"};
    return std::string(kinds[op.kind]) + ' ' + op.section + '/' + op.key + (op.value ? " = " : "")
           + (op.value ? op.value : "");
}

// The reference side of the comparison: changes by line and by name do the same here, both through
// the name API. The result tells whether the document changed; a read never does.
bool applyByName(IniDocument &doc, const LineOp &op)
{
    switch (op.kind) {
    case LineOp::Set:
    case LineOp::SetByName: return doc.setValue(op.section, op.key, op.value);
    case LineOp::Remove:
    case LineOp::RemoveByName: return doc.removeKey(op.section, op.key);
    case LineOp::Read: break;
    }
    return false;
}

// A document changed by line. It knows the lines of each key from the walk of
// another, fresh document of the same bytes and from what addKey returns, so
// that nothing but the changes themselves is asked of it.
class ByLine {
public:
    // With indexFirst the look-ups by name come before any change, so the document has to keep an
    // index it already built up to date; otherwise it builds one later from changed lines. Their
    // results are not needed.
    ByLine(const QByteArray &file, bool indexFirst) : doc(file)
    {
        const IniDocument fresh(file);
        for (const char *section : lineSections) {
            fresh.forEachKeyLine(section, [&](const IniDocument::KeyLine &key) {
                // The walk goes in file order, so the front of each queue is the key's first line,
                // the one that the name API reads and changes.
                lines[folded(section, key.name)].push_back(key.line);
            });
            if (indexFirst) {
                doc.keys(section);
                doc.value(section, "A");
            }
        }
    }

    // Returns whether the document changed, to be compared with applyByName() for the same step.
    // It also keeps the queues of line numbers in step with the document, or the next change would
    // go to a wrong line.
    bool apply(const LineOp &op)
    {
        // Creates an empty queue for a key not met before; an empty queue means that the key has
        // no line now.
        std::deque<qsizetype> &keyLines = lines[folded(op.section, op.key)];
        switch (op.kind) {
        case LineOp::Set: {
            // The key exists, so its first line is set; only a key without lines is added. This
            // repeats by hand the choice that setValue() makes by name.
            if (!keyLines.empty())
                return doc.setValueAt(keyLines.front(), held(op.value));
            const qsizetype line = doc.addKey(op.section, op.key, held(op.value));
            keyLines.push_back(line >= 0 ? line : onlyLine(op));  // -1: the section was added too
            return true;
        }
        case LineOp::Remove: {
            if (keyLines.empty())
                return false;
            const qsizetype line = keyLines.front();
            keyLines.pop_front();
            return doc.removeKeyLine(op.section, line);
        }
        case LineOp::SetByName: {
            const bool changed = doc.setValue(op.section, op.key, op.value);
            // The write by name has just created the key, so the number of its line has to be
            // looked up before a later step can use it.
            if (keyLines.empty())
                keyLines.push_back(onlyLine(op));
            return changed;
        }
        case LineOp::RemoveByName: {
            const bool removed = doc.removeKey(op.section, op.key);
            // A removal by name takes the key's first line, the one at the front. Popping an empty
            // queue would be undefined, hence the second test.
            if (removed && !keyLines.empty())
                keyLines.pop_front();
            return removed;
        }
        case LineOp::Read: break;
        }
        return false;
    }

    // Overwrites the bytes of the values set by line, which the document
    // must no longer need once it has settled.
    void spoilValues()
    {
        // The strings keep their length and place, so a document still reading them would show #
        // signs in the comparisons that follow rather than touch freed memory.
        for (std::string &value : values)
            std::fill(value.begin(), value.end(), '#');
    }

    IniDocument doc;

private:
    // A copy of `value` that stays where it is until spoilValues().
    QByteArrayView held(const char *value)
    {
        // A deque leaves its elements in place when one is added at the end. In a vector the
        // strings would move, and the views to short ones, which may be stored inside the string
        // object, would point to nothing.
        values.emplace_back(value);
        return QByteArrayView(values.back().data(), qsizetype(values.back().size()));
    }

    // The line of a key that has just been given its only one.
    qsizetype onlyLine(const LineOp &op) const
    {
        // Stays -1 if the key isn't there. With several lines it would give the last one, so it
        // may be asked only about a key that has just been created.
        qsizetype found = -1;
        doc.forEachKeyLine(op.section, [&](const IniDocument::KeyLine &key) {
            if (folded(op.section, key.name) == folded(op.section, op.key))
                found = key.line;
        });
        return found;
    }

    // Relies on a line keeping its number for the document's whole life: removing or adding other
    // lines, and settling, must not renumber it, because numbers taken at the start are used to
    // the end of the test.
    std::map<std::string, std::deque<qsizetype>> lines;  // by folded section/key, live ones in file order
    std::deque<std::string> values;
};

struct LineDocument {
    const char *name;
    QByteArray bytes;
};

struct LineOps {
    const char *name;
    std::vector<LineOp> ops;
};

// Each document is combined with every list of changes below, so one step meets different
// situations: setting S/B replaces a value in most of them, but adds the key to the empty section
// and the section as well to the empty file.
const std::vector<LineDocument> lineDocuments = {
    {"comments and blank lines",
     bytes("; top\r\n[S]\r\nA=1\r\n; note\r\n\r\nB = \"two\" \r\nodd line\r\nC=3\r\n\r\n[T]\r\nX=9\r\n")},
    {"repeated keys in other letter case",
     bytes("[S]\r\nA=1\r\nB=2\r\na=dup\r\nC=3\r\nA=third\r\n[T]\r\nX=9\r\n")},
    {"repeated section", bytes("[S]\r\nA=1\r\n[T]\r\nX=9\r\n[s]\r\nA=2\r\nB=later\r\n")},
    {"LF, no last line end", bytes("[S]\nA=1\nB=2\n[T]\nX=9")},
    {"lone CR", bytes("[S]\rA=1\r\rB=2\r[T]\rX=9\r")},
    {"mixed line ends", bytes("[S]\nA=1\r\rB=2\r\n\n[T]\rX=9\r\n")},
    {"UTF-8 BOM", bytes("\xEF\xBB\xBF[S]\r\nA=caf\xC3\xA9\r\nB=2\r\n")},
    {"empty section", bytes("[S]\r\n[T]\r\nX=9\r\n")},
    {"keys before the first header", bytes("A=0\r\nB=0\r\n[S]\r\nA=1\r\n[T]\r\n")},
    {"key after trailing blank lines", bytes("[S]\r\nA=1\r\n\r\n\r\nB=2\r\n\r\n\r\n[T]\r\nX=9\r\n\r\n")},
    {"blank last line without line end", bytes("[S]\r\nA=1\r\nB=2\r\n  ")},
    {"no such section", bytes("[T]\r\nX=9")},
    {"empty file", bytes("")},
};

// What a step returns depends on the document. Where S has A=1, the list "set to the value as
// written and back" gives no change, a change to z, a change back to 1, and again no change. Where
// A is missing, its first step adds the key instead.
const std::vector<LineOps> lineOpLists = {
    {"set values", {put("S", "A", "new"), put("S", "B", "two"), put("S", "C", "x y")}},
    {"set to the value as written and back",
     {put("S", "A", "1"), put("S", "A", "z"), put("S", "A", "1"), put("S", "A", "1")}},
    {"set twice, last wins", {put("S", "B", "first"), put("S", "B", "second"), look("S", "B")}},
    {"add new keys", {put("S", "N1", "n1"), put("S", "N2", "\"quoted\""), put("S", "A", "a")}},
    {"remove, first line of a repeated key too",
     {drop("S", "A"), drop("S", "B"), put("S", "A", "again"), drop("S", "A")}},
    {"key added then removed", {put("S", "N", "1"), drop("S", "N"), put("S", "N", "2"), put("S", "M", "m")}},
    {"values with quotes and blanks",
     {put("S", "A", ""), put("S", "B", "'single'"), put("S", "C", "\"\""), put("S", "N", "  "),
      put("S", "A", " padded ")}},
    {"key added after values were set", {put("S", "A", "x"), put("S", "N", "1"), put("S", "B", "y")}},
    {"interleaved with changes by name",
     {put("S", "A", "l1"), putByName("T", "X", "t"), put("S", "B", "l2"), dropByName("S", "C"),
      put("S", "C", "back"), putByName("S", "A", "by name"), put("S", "A", "line again"),
      putByName("U", "Y", "new section"), drop("S", "B")}},
    {"set by name to the value set by line",
     {put("S", "A", "p"), putByName("S", "A", "p"), put("S", "B", "q"), putByName("S", "B", "r"),
      look("S", "A")}},
    {"removed by name while set by line", {put("S", "A", "gone"), dropByName("S", "A"), look("S", "A")}},
    {"remove everything, then add",
     {drop("S", "A"), drop("S", "B"), drop("S", "C"), drop("S", "A"), put("S", "N", "1"), look("S", "N")}},
    {"other sections by line",
     {put("T", "X", "tx"), drop("T", "X"), put("T", "Y", "ty"), put("U", "Z", "new")}},
};

// After a settle, a further change of every kind.
const std::vector<LineOp> furtherOps = {put("S", "A", "after"), put("S", "Z", "z"), drop("S", "B"),
                                        putByName("T", "X", "tt"), look("S", "A")};

// The document changed by line reads and writes as the one changed by name;
// both read as a fresh document of their bytes. The order of keys() is
// compared where the key index was built before any change (see KeysOrder).
void expectSameDocument(const IniDocument &byLine, const IniDocument &byName, bool keyOrder)
{
    // Taken from the document changed by name, which serves as the model; the one changed by line
    // has to match it.
    const QByteArray written = byName.toBytes();
    EXPECT_EQ(byLine.toBytes(), written);  // before any read puts the values set by line in place
    const IniDocument reread(written);
    for (const char *section : lineSections) {
        SCOPED_TRACE(section);
        EXPECT_EQ(walk(byLine, section), walk(reread, section));
        EXPECT_EQ(walk(byName, section), walk(reread, section));
        if (keyOrder) {
            EXPECT_EQ(keyValues(byLine, section), keyValues(byName, section));
        } else {
            // Where the index was built only after changes, the two may list keys in different
            // order here, so only their content is compared.
            EXPECT_EQ(sorted(keyValues(byLine, section)), sorted(keyValues(byName, section)));
        }
        // Takes the names from the fresh document, so a key that the document changed by line has
        // lost is asked for too.
        for (const IniDocument::KeyValue &key : reread.keys(section))
            EXPECT_EQ(read(byLine, section, key.name), read(reread, section, key.name)) << key.name.data();
    }
    // Asks for the bytes again, because reading must not alter what is written, even if it moves
    // values to another place inside the document.
    EXPECT_EQ(byLine.toBytes(), written);
}

class LineApi : public testing::TestWithParam<std::tuple<LineDocument, LineOps>> {};

TEST_P(LineApi, GivesWhatTheNameApiGives)
{
    const auto &[file, list] = GetParam();
    // Runs the whole list in both modes with new documents, since an index that exists during the
    // changes and one built after them take different paths.
    for (const bool indexFirst : {false, true}) {
        SCOPED_TRACE(indexFirst ? "key index built first" : "key index built when first needed");
        IniDocument byName(file.bytes);
        ByLine byLine(file.bytes, indexFirst);
        // Does one step on both documents and checks three things at once: the same result, a
        // change counter that moves exactly when something changed, and for a read the same value.
        const auto step = [&](const LineOp &op) {
            SCOPED_TRACE(describe(op));
            const quint64 before = byLine.doc.changeCount();
            const bool changed = applyByName(byName, op);
            EXPECT_EQ(byLine.apply(op), changed);
            EXPECT_EQ(byLine.doc.changeCount() != before, changed);
            if (op.kind == LineOp::Read) {
                EXPECT_EQ(read(byLine.doc, op.section, op.key), read(byName, op.section, op.key));
            }
        };
        for (const LineOp &op : list.ops)
            step(op);
        expectSameDocument(byLine.doc, byName, indexFirst);

        // Settling is the point after which the document no longer needs the caller's bytes. They
        // are overwritten right after it, and the further steps and the last comparison would show
        // any view left behind.
        EXPECT_EQ(byLine.doc.settle(), byName.settle());
        byLine.spoilValues();
        for (const LineOp &op : furtherOps)
            step(op);
        expectSameDocument(byLine.doc, byName, indexFirst);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LineApi,
                         testing::Combine(testing::ValuesIn(lineDocuments), testing::ValuesIn(lineOpLists)),
                         [](const testing::TestParamInfo<std::tuple<LineDocument, LineOps>> &caseInfo) {
                             // Names the document first and the list of changes second, with two
                             // underscores between them, so a failing pair can be read from the
                             // test's name.
                             return caseName(std::get<0>(caseInfo.param).name) + "__"
                                    + caseName(std::get<1>(caseInfo.param).name);
                         });

// ---------------------------------------------------------------------------
// Values set by line are read from the caller's bytes until the document
// writes them: by a settle, or first by a read or a setValue of the same key.

// The line of `key` in `section` of a fresh document of `file`.
qsizetype lineOf(const QByteArray &file, QByteArrayView section, QByteArrayView key)
{
    qsizetype found = -1;
    IniDocument(file).forEachKeyLine(section, [&](const IniDocument::KeyLine &line) {
        // The test for a negative number keeps the first of several lines with the same key, the
        // one a look-up by name would find.
        if (found < 0 && folded(section, line.name) == folded(section, key))
            found = line.line;
    });
    return found;
}

const QByteArray twoKeys = bytes("[S]\r\nA=1\r\nB=2\r\n");

struct Release {
    const char *name;
    std::function<void(IniDocument &)> release;  // after which the value's bytes are no longer read
};

std::ostream &operator<<(std::ostream &out, const Release &c)
{
    return out << c.name;
}

class ValueReleased : public testing::TestWithParam<Release> {};

// The string stands for a buffer that the caller uses again. After the release the document must
// have its own copy of the value, so overwriting the string may change neither the bytes nor what
// is read.
TEST_P(ValueReleased, ValueStaysAfterItsBytesAreGone)
{
    IniDocument doc(twoKeys);
    std::string value = "new";
    // The view covers three bytes of the local string and the document may go on pointing to them,
    // so up to the release the string has to stay unchanged.
    ASSERT_TRUE(doc.setValueAt(lineOf(twoKeys, "S", "A"), QByteArrayView(value.data(), 3)));
    GetParam().release(doc);
    // Has the same length as before and so overwrites the very bytes the view points to; a
    // document still reading them would give A=###.
    value = "###";
    EXPECT_EQ(doc.toBytes(), bytes("[S]\r\nA=new\r\nB=2\r\n"));
    EXPECT_EQ(read(doc, "S", "A"), bytes("new"));
    EXPECT_EQ(walk(doc, "S"), bytes("A=new <new>\nB=2 <2>\n"));
}

// Even a look-up in a section that doesn't exist must put the value in place, so the caller
// needn't know which key a read is about. Setting the same value by name reports no change, since
// it is compared with the value set by line and not with the 1 in the original bytes.
const std::vector<Release> releases = {
    {"settle", [](IniDocument &doc) { EXPECT_EQ(doc.settle(), bytes("[S]\r\nA=new\r\nB=2\r\n")); }},
    {"value", [](IniDocument &doc) { EXPECT_EQ(read(doc, "S", "A"), bytes("new")); }},
    {"value of another section", [](IniDocument &doc) { doc.value("T", "A"); }},
    {"keys", [](IniDocument &doc) { EXPECT_EQ(keyValues(doc, "S").front().second, bytes("new")); }},
    {"forEachKeyLine",
     [](IniDocument &doc) { doc.forEachKeyLine("S", [](const IniDocument::KeyLine &) {}); }},
    {"setValue of the same key", [](IniDocument &doc) { EXPECT_FALSE(doc.setValue("S", "A", "new")); }},
};

INSTANTIATE_TEST_SUITE_P(After, ValueReleased, testing::ValuesIn(releases),
                         [](const testing::TestParamInfo<Release> &caseInfo) {
                             return caseName(caseInfo.param.name);
                         });

// toBytes() too puts the values in place.
INSTANTIATE_TEST_SUITE_P(AfterToBytes, ValueReleased,
                         testing::Values(Release{"toBytes", [](IniDocument &doc) { doc.toBytes(); }}),
                         [](const testing::TestParamInfo<Release> &caseInfo) {
                             return caseName(caseInfo.param.name);
                         });

// Values set one after the other on the line of A: what each call returns,
// and the bytes after the last.
struct SetAtCase {
    const char *name;
    QByteArray file;
    // Each value with what setValueAt() must return for it, in the order in which they are set.
    std::vector<std::pair<const char *, bool>> values;
    QByteArray expected;
};

std::ostream &operator<<(std::ostream &out, const SetAtCase &c)
{
    return out << c.name;
}

class SetValueAt : public testing::TestWithParam<SetAtCase> {};

// One line number serves for all the values, because setting a value doesn't move the line. The
// bytes are asked for before, by and after the settle, and must be the same each time.
TEST_P(SetValueAt, ChangesExactlyWhenTheBytesDo)
{
    const SetAtCase &c = GetParam();
    IniDocument doc(c.file);
    const qsizetype line = lineOf(c.file, "S", "A");
    for (const auto &[value, changes] : c.values) {
        const quint64 before = doc.changeCount();
        EXPECT_EQ(doc.setValueAt(line, value), changes) << value;
        EXPECT_EQ(doc.changeCount() != before, changes) << value;
    }
    EXPECT_EQ(doc.toBytes(), c.expected);
    EXPECT_EQ(doc.settle(), c.expected);
    EXPECT_EQ(doc.toBytes(), c.expected);
}

// The comparison is with the text as written, not with the value as read. For A = "one" with a
// blank at the end, setting that same text, quotes and blank included, changes nothing; setting a
// bare one is a change, although both read as one. After x, setting 1 is again a change even
// though the bytes are then those of the file.
const std::vector<SetAtCase> setAtCases = {
    {"last wins", twoKeys, {{"one", true}, {"two", true}}, bytes("[S]\r\nA=two\r\nB=2\r\n")},
    {"its bytes as they are", twoKeys, {{"1", false}}, twoKeys},
    {"the value set before", twoKeys, {{"x", true}, {"x", false}}, bytes("[S]\r\nA=x\r\nB=2\r\n")},
    {"set and set back", twoKeys, {{"x", true}, {"1", true}, {"1", false}}, twoKeys},
    {"the value as written, quotes and blanks too",
     bytes("[S]\r\nA = \"one\" \r\n"),
     {{"\"one\" ", false}, {"one", true}},
     bytes("[S]\r\nA = one\r\n")},
    {"empty value", bytes("[S]\r\nA=\r\nB=2"), {{"", false}, {"a", true}}, bytes("[S]\r\nA=a\r\nB=2")},
    {"last line without line end", bytes("[S]\nA=1"), {{"22", true}}, bytes("[S]\nA=22")},
};

INSTANTIATE_TEST_SUITE_P(Cases, SetValueAt, testing::ValuesIn(setAtCases),
                         [](const testing::TestParamInfo<SetAtCase> &caseInfo) {
                             return caseName(caseInfo.param.name);
                         });

// Lines that are no live key: neither set nor removed, and nothing changes.
struct NoKeyLine {
    const char *name;
    qsizetype line;
    // When set, the line is a live key at first and is removed before the calls under test.
    bool removedFirst;
};

std::ostream &operator<<(std::ostream &out, const NoKeyLine &c)
{
    return out << c.name;
}

class NotAKeyLine : public testing::TestWithParam<NoKeyLine> {};

TEST_P(NotAKeyLine, IsNeitherSetNorRemoved)
{
    // The lines are 0 the header, 1 the comment, 2 A=1, 3 the blank, 4 the odd line and 5 B=2, so
    // 6 is the first number past the end.
    const QByteArray file = bytes("[S]\r\n; A=c\r\nA=1\r\n\r\nodd line\r\nB=2\r\n");
    IniDocument doc(file);
    QByteArray expected = file;
    if (GetParam().removedFirst) {
        // Removing the line must leave its number dead: the line after it doesn't move up into its
        // place, and a second removal reports no change.
        ASSERT_TRUE(doc.removeKeyLine("S", GetParam().line));
        expected = bytes("[S]\r\n; A=c\r\n\r\nodd line\r\nB=2\r\n");
    }
    // Read after the removal, which counts as a change itself; the two refused calls must not move
    // it.
    const quint64 before = doc.changeCount();
    EXPECT_FALSE(doc.setValueAt(GetParam().line, "x"));
    EXPECT_FALSE(doc.removeKeyLine("S", GetParam().line));
    EXPECT_EQ(doc.changeCount(), before);
    EXPECT_EQ(doc.toBytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotAKeyLine,
                         testing::Values(NoKeyLine{"header", 0, false}, NoKeyLine{"comment", 1, false},
                                         NoKeyLine{"blank line", 3, false}, NoKeyLine{"odd line", 4, false},
                                         NoKeyLine{"removed key", 2, true},
                                         NoKeyLine{"before the first", -1, false},
                                         NoKeyLine{"after the last", 6, false}),
                         [](const testing::TestParamInfo<NoKeyLine> &caseInfo) {
                             return caseName(caseInfo.param.name);
                         });

// Lines appended after values were set by line lie beyond the values' table.
TEST(ValuesSetByLine, KeysAddedAfterThemAreWrittenWhole)
{
    IniDocument doc(twoKeys);
    ASSERT_TRUE(doc.setValueAt(lineOf(twoKeys, "S", "B"), "b"));
    const qsizetype n = doc.addKey("S", "N", "n");
    const qsizetype m = doc.addKey("S", "M", "m");
    EXPECT_GE(n, 0);
    // Checks only that the later line has the higher number. What the numbers are in detail is
    // left to the document.
    EXPECT_GT(m, n);
    const QByteArray expected = bytes("[S]\r\nA=1\r\nB=b\r\nN=n\r\nM=m\r\n");
    EXPECT_EQ(doc.toBytes(), expected);
    EXPECT_EQ(doc.settle(), expected);
    EXPECT_EQ(walk(doc, "S"), bytes("A=1 <1>\nB=b <b>\nN=n <n>\nM=m <m>\n"));
    // Both numbers were handed out before the settle and must still mean the same lines after it.
    // N is removed and M is set, which leaves A, B and M.
    EXPECT_TRUE(doc.setValueAt(m, "mm"));
    EXPECT_TRUE(doc.removeKeyLine("S", n));
    EXPECT_EQ(doc.toBytes(), bytes("[S]\r\nA=1\r\nB=b\r\nM=mm\r\n"));
}

// The line addKey gives is set after values were set on older lines: the
// table of values set must grow with the lines.
TEST(ValuesSetByLine, KeyAddedAfterThemIsSetByItsLine)
{
    IniDocument doc(bytes("[S]\r\nA=1\r\n"));
    ASSERT_TRUE(doc.setValueAt(1, "x"));
    // The section exists, so the call gives the new line's number rather than -1, and it can be
    // used directly.
    const qsizetype n = doc.addKey("S", "N", "1");
    EXPECT_TRUE(doc.setValueAt(n, "2"));
    EXPECT_EQ(doc.toBytes(), bytes("[S]\r\nA=x\r\nN=2\r\n"));
}

// setValue writes a value after the '=' and the blanks behind it, so a value
// that begins with a blank moves that place for the next value; set by line
// twice, the bytes must be the same as by name ("A= ").
TEST(ValuesSetByLine, SetTwiceAsSetValueWould)
{
    // By name, A=1 becomes "A= x", and the value now begins at the x, behind the blank. Setting
    // the empty value then removes only the x and leaves "A= ". By line nothing is read in
    // between, yet the second call must start from the same place.
    const QByteArray file = bytes("[S]\r\nA=1\r\n");
    IniDocument byName(file), byLine(file);
    byName.setValue("S", "A", " x");
    byName.setValue("S", "A", "");
    byLine.setValueAt(1, " x");
    byLine.setValueAt(1, "");
    EXPECT_EQ(byLine.toBytes(), byName.toBytes());
}

// A copy holds the same values set by line, and each document its own changes.
TEST(ValuesSetByLine, CopiedWithTheDocument)
{
    IniDocument doc(twoKeys);
    ASSERT_TRUE(doc.setValueAt(lineOf(twoKeys, "S", "A"), "a"));
    // Copied while the value of A is still only set by line and not yet written into the
    // document's bytes, so the copy has to take over such values as well.
    IniDocument copy(doc);
    EXPECT_TRUE(copy.setValueAt(lineOf(twoKeys, "S", "B"), "b"));
    EXPECT_EQ(copy.settle(), bytes("[S]\r\nA=a\r\nB=b\r\n"));
    EXPECT_EQ(doc.toBytes(), bytes("[S]\r\nA=a\r\nB=2\r\n"));
    EXPECT_EQ(read(doc, "S", "B"), bytes("2"));
}

// ---------------------------------------------------------------------------
// The key index of a section is built on its first look-up by name: what the
// name API gives after changes by line does not depend on when that was.

// Builds the key index of S, or leaves it to the first look-up.
void prepareIndex(IniDocument &doc, bool indexFirst)
{
    // The key needn't exist: looking up any name in S is enough to have its index built.
    if (indexFirst)
        doc.value("S", "none");
}

// A key of three lines, one of them removed by line; then removed by name
// again and again, each time the next of its lines.
struct RepeatedCase {
    const char *name;
    qsizetype removedLine;
    // Ends with nullopt, so the last removal is tried on a key that has no line left.
    std::vector<std::optional<QByteArray>> reads;  // before, and after each removal by name
};

std::ostream &operator<<(std::ostream &out, const RepeatedCase &c)
{
    return out << c.name;
}

class RepeatedKey : public testing::TestWithParam<std::tuple<RepeatedCase, bool>> {};

TEST_P(RepeatedKey, LineRemovedByLineIsGoneForTheNameApi)
{
    const auto &[c, indexFirst] = GetParam();
    IniDocument doc(bytes("[S]\r\nK=1\r\nX=0\r\nk=2\r\nK=3\r\n"));
    prepareIndex(doc, indexFirst);
    ASSERT_TRUE(doc.removeKeyLine("S", c.removedLine));
    for (size_t i = 0; i < c.reads.size(); ++i) {
        EXPECT_EQ(read(doc, "S", "K"), c.reads[i]) << i;
        // A removal succeeds exactly when the read before it found something, so one list serves
        // to check both.
        EXPECT_EQ(doc.removeKey("S", "K"), c.reads[i].has_value()) << i;
    }
    EXPECT_EQ(doc.toBytes(), bytes("[S]\r\nX=0\r\n"));
    // The key is gone completely, so the write adds a new line at the end and doesn't bring back
    // one of the old ones.
    EXPECT_TRUE(doc.setValue("S", "K", "new"));
    EXPECT_EQ(doc.toBytes(), bytes("[S]\r\nX=0\r\nK=new\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatedKey,
                         testing::Combine(testing::Values(RepeatedCase{"first", 1, {"2", "3", std::nullopt}},
                                                          RepeatedCase{"middle", 3, {"1", "3", std::nullopt}},
                                                          RepeatedCase{"last", 4, {"1", "2", std::nullopt}}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<RepeatedCase, bool>> &caseInfo) {
                             return caseName(std::get<0>(caseInfo.param).name) + "_"
                                    + (std::get<1>(caseInfo.param) ? "IndexFirst" : "IndexLater");
                         });

// keys() lists the keys in the order they first appeared, as it does after
// the same changes by name.
struct OrderCase {
    const char *name;
    QByteArray file;
    // Makes its changes by line only; the test then asks by name.
    std::function<void(IniDocument &)> byLine;
    QByteArray names;  // of keys(), one after the other
};

std::ostream &operator<<(std::ostream &out, const OrderCase &c)
{
    return out << c.name;
}

class KeysOrder : public testing::TestWithParam<std::tuple<OrderCase, bool>> {};

// Shared by both tables of this suite; the ending tells whether the index was built before the
// changes or after them.
std::string orderCaseName(const testing::TestParamInfo<std::tuple<OrderCase, bool>> &caseInfo)
{
    return caseName(std::get<0>(caseInfo.param).name)
           + (std::get<1>(caseInfo.param) ? "_IndexFirst" : "_IndexLater");
}

TEST_P(KeysOrder, IsTheOrderKeysFirstAppeared)
{
    const auto &[c, indexFirst] = GetParam();
    IniDocument doc(c.file);
    prepareIndex(doc, indexFirst);
    c.byLine(doc);
    // The names are one letter each, so they can simply be joined: N and M added after A and B
    // give "ABNM".
    QByteArray names;
    for (const IniDocument::KeyValue &key : doc.keys("S"))
        names += key.name.toByteArray();
    EXPECT_EQ(names, c.names);
}

const QByteArray repeated = bytes("[S]\r\nK=1\r\nX=0\r\nk=2\r\n");

// Removing a key's only line takes it off the list, while removing the second line of K leaves its
// first, so the list stays "KX".
const std::vector<OrderCase> orderCases = {
    {"keys added", twoKeys, [](IniDocument &doc) { doc.addKey("S", "N", "n"), doc.addKey("S", "M", "m"); },
     bytes("ABNM")},
    {"value set", twoKeys, [](IniDocument &doc) { doc.setValueAt(1, "x"); }, bytes("AB")},
    {"a key's only line removed", twoKeys, [](IniDocument &doc) { doc.removeKeyLine("S", 1); }, bytes("B")},
    {"second line of a key removed", repeated, [](IniDocument &doc) { doc.removeKeyLine("S", 3); },
     bytes("KX")},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeysOrder, testing::Combine(testing::ValuesIn(orderCases), testing::Bool()),
                         orderCaseName);

// Where the first line of a key is removed by line before the index is
// built, keys() still lists the key where it first appeared, as by name or
// with the index built first.
const std::vector<OrderCase> firstLineRemoved = {
    {"first line of a key removed", repeated, [](IniDocument &doc) { doc.removeKeyLine("S", 1); },
     bytes("kX")},
    {"key removed and added again", twoKeys,
     [](IniDocument &doc) { doc.removeKeyLine("S", 1), doc.addKey("S", "A", "a"); }, bytes("AB")},
};

INSTANTIATE_TEST_SUITE_P(FirstLineRemoved, KeysOrder,
                         testing::Combine(testing::ValuesIn(firstLineRemoved), testing::Bool()),
                         orderCaseName);

}  // namespace
