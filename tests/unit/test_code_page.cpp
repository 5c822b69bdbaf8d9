#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

#include <ostream>
#include <string>

namespace {

// Lists UTF-16 units rather than code points, so U+1F600 shows as "U+D83D U+DE00 ". Each entry
// ends in a blank, which is why the failure message puts none before "want".
std::string hex(QStringView text)
{
    std::string out;
    for (const QChar c : text)
        out += QString::asprintf("U+%04X ", c.unicode()).toStdString();
    return out;
}

}  // namespace

struct DecodeCase {
    const char *name;
    QByteArray bytes;
    QString text;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class FromCodePage : public testing::TestWithParam<DecodeCase> {};

// The choice of encoding falls on the whole input: E2 82 AC is one euro sign, but without its last
// byte the remaining E2 82 gives two characters, one per byte.
TEST_P(FromCodePage, Decodes)
{
    const DecodeCase &c = GetParam();
    const QString decoded = fromCodePage(c.bytes);
    EXPECT_EQ(decoded, c.text) << "got " << hex(decoded) << "want " << hex(c.text);
}

INSTANTIATE_TEST_SUITE_P(Utf8, FromCodePage,
                         testing::Values(DecodeCase{"Empty", "", ""},
                                         DecodeCase{"Ascii", "Dentist 3/4/2026", "Dentist 3/4/2026"},
                                         DecodeCase{"AsciiControls", QByteArray("a\0b\tc\x7f", 6),
                                                    QStringView(u"a\0b\tc\x7f", 6).toString()},
                                         DecodeCase{"EAcute", "caf\xC3\xA9", u"café"_qs},
                                         DecodeCase{"Euro", "\xE2\x82\xAC", u"€"_qs},
                                         DecodeCase{"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC", u"日本"_qs},
                                         DecodeCase{"Emoji", "\xF0\x9F\x98\x80!", u"\U0001F600!"_qs},
                                         DecodeCase{"LargestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"_qs},
                                         // A byte order mark inside a value is a character like any other.
                                         DecodeCase{"ByteOrderMark", "\xEF\xBB\xBFx", u"\uFEFFx"_qs}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// Anything that is not well-formed UTF-8 is read, all of it, as Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Windows1252, FromCodePage,
    testing::Values(DecodeCase{"EAcute", "caf\xE9", u"café"_qs}, DecodeCase{"Euro", "\x80", u"€"_qs},
                    DecodeCase{"SmartQuotes", "\x93quoted\x94", u"“quoted”"_qs},
                    DecodeCase{"Unassigned", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"_qs},
                    DecodeCase{"LoneLeadAtEnd", "abc\xC3", u"abcÃ"_qs},
                    DecodeCase{"LeadWithoutContinuation", "\xC3x", u"Ãx"_qs},
                    DecodeCase{"TruncatedThreeBytes", "\xE2\x82", u"\u00E2\u201A"_qs},
                    DecodeCase{"LoneContinuation", "\xA9", u"©"_qs},
                    DecodeCase{"OverlongSlash", "\xC0\xAF", u"À¯"_qs},
                    DecodeCase{"OverlongThreeBytes", "\xE0\x80\xAF", u"à€¯"_qs},
                    DecodeCase{"OverlongFourBytes", "\xF0\x80\x80\xAF", u"ð€€¯"_qs},
                    DecodeCase{"Surrogate", "\xED\xA0\x80", u"í\u00A0€"_qs},
                    DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", u"ô\u0090€€"_qs},
                    DecodeCase{"FiveByteLead", "\xF8\x88\x80\x80\x80", u"ø\u02C6€€€"_qs},
                    // One bad byte makes the valid UTF-8 around it 1252 as well.
                    DecodeCase{"MixedValidAndInvalid", "caf\xC3\xA9 \xE9", u"cafÃ© é"_qs}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// Every byte from 0x80 to 0xFF, against ICU's Windows-1252 (which maps the
// five unassigned bytes to the C1 controls too). The string as a whole is not UTF-8.
TEST(FromCodePageWindows1252, AllHighBytesMatchIcu)
{
    QStringDecoder icu("windows-1252");
    if (!icu.isValid())
        GTEST_SKIP() << "Qt was built without ICU";
    // The array starts with 0x80, a continuation byte with no lead before it, so it cannot be
    // UTF-8 and has to take the fallback.
    QByteArray bytes;
    for (int code = 0x80; code <= 0xFF; ++code)
        bytes += char(code);
    const QString decoded = fromCodePage(bytes);
    const QString expected = icu.decode(bytes);
    // Stops on a wrong length because the loop indexes by byte position: one byte must give one
    // UTF-16 unit for index i to stand for byte 0x80 + i.
    ASSERT_EQ(decoded.size(), 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(decoded.at(i), expected.at(i)) << "byte 0x" << std::hex << (0x80 + i);
}

TEST(ToCodePage, WritesUtf8)
{
    EXPECT_EQ(toCodePage(u"Dentist"_qs), QByteArray("Dentist"));
    // The two encodings differ here: é is the single byte E9 in Windows-1252, but must be written
    // as C3 A9.
    EXPECT_EQ(toCodePage(u"café €"_qs), QByteArray("caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_EQ(toCodePage(u"\U0001F600"_qs), QByteArray("\xF0\x9F\x98\x80"));
    EXPECT_EQ(toCodePage(QString()), QByteArray());
}

struct ReadBackCase {
    const char *name;
    QString text;
};

void PrintTo(const ReadBackCase &c, std::ostream *os)
{
    *os << c.name;
}

class ToCodePageReadsBack : public testing::TestWithParam<ReadBackCase> {};

// What we write we read back unchanged, also text that looks like 1252 output
// and the C1 controls that a 1252 file's unassigned bytes turned into.
TEST_P(ToCodePageReadsBack, Unchanged)
{
    const QString &text = GetParam().text;
    // "Ã©" is written as C3 83 C2 A9. That is well-formed UTF-8, so it comes back as the same two
    // characters and does not collapse into é.
    EXPECT_EQ(fromCodePage(toCodePage(text)), text) << hex(text);
}

INSTANTIATE_TEST_SUITE_P(Texts, ToCodePageReadsBack,
                         testing::Values(ReadBackCase{"plain", u"plain"_qs},
                                         ReadBackCase{"accent", u"café"_qs},
                                         ReadBackCase{"quotes_dash_euro", u"“quoted” – €5"_qs},
                                         ReadBackCase{"japanese", u"日本語のテキスト"_qs},
                                         ReadBackCase{"beyond_the_BMP", u"\U0001F600 \U0010FFFF"_qs},
                                         ReadBackCase{"looks_like_1252_output", u"Ã©"_qs},
                                         ReadBackCase{"C1_controls", u"\u0081\u009D"_qs},
                                         ReadBackCase{"byte_order_mark_first", u"\uFEFFstart"_qs}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });
