// Reading, integer parsing and in-place writing of INI files held as lines.
#include "monitor/profile.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace pelmor {
namespace {

// The integer readers below are expected to stop at these bounds instead of wrapping: 99999999999
// gives kMax and -99999999999 gives kMin.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Text as Notepad's "Unicode" saves it: a byte order mark, then UTF-16LE.
std::string utf16LeFile(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    // Each unit goes out low byte first, so '[' (0x005B) becomes 5B 00. Units are copied one by
    // one without pairing surrogates, which lets a test put a lone surrogate into a file.
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The variants cover CR LF, LF and CR alone, mixtures of them, and a last line with no line end. A
// mark stands directly before "[s]", so if it stayed in the text the header would not match and
// both reads would give "-".
TEST(ProfileRead, AcceptsEveryLineEndAndByteOrderMark) {
    const std::string variants[] = {
        "[s]\r\na=1\r\nb=2\r\n",
        "[s]\na=1\nb=2\n",
        "[s]\na=1\r\nb=2",
        "\xEF\xBB\xBF[s]\r\na=1\r\nb=2\r\n",
        "\xEF\xBB\xBF[s]\na=1\nb=2",
        "[s]\ra=1\rb=2\r",
        "[s]\ra=1\nb=2",
        utf16LeFile(u"[s]\r\na=1\r\nb=2\r\n"),
        utf16LeFile(u"[s]\ra=1\rb=2"),
    };
    for (const auto& bytes : variants) {
        SCOPED_TRACE(bytes);
        const Profile profile = Profile::parse(bytes);
        EXPECT_EQ(profile.getString("s", "a", "-"), "1");
        EXPECT_EQ(profile.getString("s", "b", "-"), "2");
    }
}

// One text serves all the cases. Blanks around section names, keys and values do not count and
// case is ignored, while a pair of double quotes is removed and keeps the blanks inside it. A key
// with nothing after "=", or with no "=" at all, is present and reads as empty, not as the
// fallback.
TEST(ProfileRead, FindsValuesTheWayTheProfileFunctionsDo) {
    const Profile profile = Profile::parse(
        "top=before any section\n"
        "[Main]\n"
        "  Name\t=\t spaced out \t\n"
        "quoted=\"  kept inside  \"\n"
        "half=\"open only\n"
        "single='as is'\n"
        "empty=\n"
        "bare\n"
        ";hidden=1\n"
        "  ; note=2\n"
        "dup=first\n"
        "dup=second\n"
        "[ other ]\n"
        "only=in other\n"
        "[main]\n"
        "late=in the second Main\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"main", "name", "spaced out"},
        {"MAIN", "NAME", "spaced out"},
        {"Main", "quoted", "  kept inside  "},
        {"Main", "half", "\"open only"},
        {"Main", "single", "'as is'"},
        {"Main", "empty", ""},
        {"Main", "bare", ""},
        {"Main", "hidden", "fallback"},
        {"Main", "note", "fallback"},
        {"Main", "dup", "first"},
        {"Main", "late", "fallback"},  // only the first section of a name counts
        {"Main", "only", "fallback"},
        {"other", "only", "in other"},
        {"", "top", "fallback"},
        {"missing", "name", "fallback"},
        {"Main", "missing", "fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(profile.getString(c.section, c.key, "fallback"), c.expected);
    }
}

// The quoted value is 257 characters with its quotes, and all 255 inside must come back. Cutting
// before removing the quotes could lose the closing one, and a value with only an opening quote
// keeps it, as "half" shows in the test above.
TEST(ProfileRead, CutsValuesAfterRemovingQuotes) {
    const std::string longValue(300, 'v');
    const std::string quoted = "\"" + std::string(255, 'q') + "\"";
    const Profile profile = Profile::parse("[s]\nlong=" + longValue + "\nquoted=" + quoted + "\n");
    EXPECT_EQ(profile.getString("s", "long", ""), std::string(kProfileValueMax, 'v'));
    EXPECT_EQ(profile.getString("s", "quoted", ""), std::string(255, 'q'));
}

// Leading white space is skipped, then come an optional sign, an optional 0x, 0o or 0b, and digits
// up to the first one that does not belong to the base. So "0b102" reads binary 10 and gives 2,
// and "0o17" gives 8 + 7 = 15. A prefix with no digit after it gives 0. Clamping goes by value and
// not by length, hence the long row of zeros before the 7.
TEST(ProfileInt, ParsesLikeTheProfileIntegerRead) {
    struct Case {
        const char* value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {" 12", 12},
        {"\t\n42", 42},
        {"-7", -7},
        {"+5z", 5},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {"0o17", 15},
        {"0b101", 5},
        {"0b102", 2},
        {"0x", 0},
        {"0b2", 0},
        {"1e3", 1},
        {"abc", 0},
        {"-", 0},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"99999999999", kMax},
        {"0xFFFFFFFFFFFFFFFFFFFF", kMax},
        {"0x10000000000000000", kMax},  // 2^64: would wrap to 0 in a 64-bit accumulator
        {"-2147483647", -2147483647},
        {"-2147483648", kMin},
        {"-99999999999", kMin},
        {"000000000000000000000000000000000000000000007", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parseProfileInt(c.value, -99), c.expected);
    }
    // Only empty text gives the default; text without a number, such as "abc", gives 0.
    EXPECT_EQ(parseProfileInt("", -99), -99);
}

// A value of blanks alone is trimmed to nothing and falls back like an empty one. Quotes are gone
// before the number is read, so "12" in quotes gives 12. A word is a value that is present, so it
// gives 0 and not the fallback.
TEST(ProfileInt, FallsBackOnlyWhenNothingIsRead) {
    const Profile profile = Profile::parse("[s]\nempty=\nblank=   \nquoted=\"12\"\nword=abc\n");
    EXPECT_EQ(profile.getInt("s", "missing", 7), 7);
    EXPECT_EQ(profile.getInt("none", "missing", 7), 7);
    EXPECT_EQ(profile.getInt("s", "empty", 7), 7);
    EXPECT_EQ(profile.getInt("s", "blank", 7), 7);
    EXPECT_EQ(profile.getInt("s", "quoted", 7), 12);
    EXPECT_EQ(profile.getInt("s", "word", 7), 0);
}

// Unlike parseProfileInt, this knows no base prefix, so "0x10" stops at the x and gives 0, and
// text without a leading number gives no value instead of 0. A sign must touch its digits. 2^64 +
// 1 would wrap to 1 in a 64-bit accumulator.
TEST(ScanDecimal, ReadsLeadingDecimalNumberOnly) {
    struct Case {
        const char* value;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {"85", 85},
        {"12abc", 12},
        {"  -3", -3},
        {"+4", 4},
        {"0x10", 0},
        {"007", 7},
        {"99999999999", kMax},
        {"-99999999999", kMin},
        {"18446744073709551617", kMax},  // 2^64 + 1
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"- 3", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(scanDecimal(c.value), c.expected);
    }
}

// The section and key are found whatever their case, and the whole line is replaced by "a=new" in
// the caller's spelling, so the old indent, blanks and quotes go. Only the first section of that
// name is touched.
TEST(ProfileWrite, ChangesKeyInPlaceAndLeavesOtherLinesAlone) {
    Profile profile = Profile::parse(
        "; comment\n"
        "[Other]\n"
        "a = untouched \n"
        "[S]\n"
        "  A = \"old\"\n"
        "stale=9\n"
        "\n"
        "[s]\n"
        "a=second section\n");
    profile.writeString("s", "a", "new");
    EXPECT_EQ(profile.serialize(),
              "; comment\r\n"
              "[Other]\r\n"
              "a = untouched \r\n"
              "[S]\r\n"
              "a=new\r\n"
              "stale=9\r\n"
              "\r\n"
              "[s]\r\n"
              "a=second section\r\n");
}

// A comment counts as a non-blank line but a line holding only a tab does not, so "b=2" lands
// below the comment and above both blank lines. In a section with no lines the key goes directly
// under the header.
TEST(ProfileWrite, AddsKeyAfterLastNonBlankLineOfItsSection) {
    Profile profile = Profile::parse(
        "[first]\n"
        "a=1\n"
        "; last word\n"
        "\n"
        "\t\n"
        "[empty]\n"
        "[last]\n"
        "z=26");
    profile.writeString("first", "b", "2");
    profile.writeString("empty", "e", "");
    profile.writeString("last", "y", "25");
    EXPECT_EQ(profile.serialize(),
              "[first]\r\n"
              "a=1\r\n"
              "; last word\r\n"
              "b=2\r\n"
              "\r\n"
              "\t\r\n"
              "[empty]\r\n"
              "e=\r\n"
              "[last]\r\n"
              "z=26\r\n"
              "y=25\r\n");
}

TEST(ProfileWrite, AddsNewSectionAtEndWithoutBlankLine) {
    // The text ends in one empty line, which stays; the new header follows it with no further
    // blank line.
    Profile profile = Profile::parse("[a]\nk=v\n\n");
    profile.writeString("b", "key", "value");
    EXPECT_EQ(profile.serialize(), "[a]\r\nk=v\r\n\r\n[b]\r\nkey=value\r\n");

    Profile empty;
    empty.writeString("log", "0", "");
    EXPECT_EQ(empty.serialize(), "[log]\r\n0=\r\n");
}

TEST(ProfileWrite, ReadsSeeEveryEarlierWrite) {
    Profile profile = Profile::parse("[a]\nk=1\n[b]\nk=2\n");
    // This read comes before any write. If lookups remember line positions, the insertion below
    // makes the one for [b] out of date, and the next read would show it.
    ASSERT_EQ(profile.getString("b", "k", ""), "2");
    profile.writeString("a", "new", "x");  // moves the lines of [b] down by one
    EXPECT_EQ(profile.getString("b", "k", ""), "2");
    EXPECT_EQ(profile.getString("a", "new", ""), "x");
    profile.writeString("A", "K", "3");
    EXPECT_EQ(profile.getString("a", "k", ""), "3");
    profile.writeString("c", "k", "4");
    EXPECT_EQ(profile.getString("c", "k", ""), "4");
    EXPECT_EQ(profile.getString("b", "k", ""), "2");
}

TEST(ProfileSerialize, KeepsByteOrderMarkAndEndsEveryLineWithCrLf) {
    EXPECT_EQ(Profile::parse("\xEF\xBB\xBF[a]\nk=v").serialize(), "\xEF\xBB\xBF[a]\r\nk=v\r\n");
    EXPECT_EQ(Profile::parse("[a]\r\n\r\nk=v\r\n").serialize(), "[a]\r\n\r\nk=v\r\n");
    // An empty file has no lines, so no line end is added.
    EXPECT_EQ(Profile::parse("").serialize(), "");
}

TEST(ProfileSerialize, EndsLinesThatEndedInCrAloneWithCrLf) {
    struct Case {
        const char* bytes;
        const char* expected;
    };
    // CR LF is one line end, but CR CR is two. In the last case CR ends "[a]", CR LF ends an empty
    // line, LF ends "k=v" and the final CR ends another empty line, which gives four lines.
    const Case cases[] = {
        {"[a]\rk=v\r", "[a]\r\nk=v\r\n"},
        {"[a]\r\rk=v", "[a]\r\n\r\nk=v\r\n"},
        {"[a]\r\r\nk=v\n\r", "[a]\r\n\r\nk=v\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Profile::parse(c.bytes).serialize(), c.expected);
    }
}

TEST(ProfileSerialize, Utf16FileIsChangedAndWrittenBackAsUtf16) {
    // Japanese text, a character beyond the 16-bit range, and a surrogate without its partner
    // all come back exactly; the half character at the end is dropped, as Windows does.
    const std::u16string before =
        u"; Pelmorの設定 \U0001F50B\r\n[log]\r\n0=85\r\n1=\r\n[x]\rlone=\xD800!\n";
    // The extra byte is half of a 16-bit unit and leaves the file with an odd length.
    Profile profile = Profile::parse(utf16LeFile(before) + "\x0A");
    EXPECT_EQ(profile.getString("log", "0", ""), "85");
    // The lone surrogate D800 is held as the three bytes ED A0 80, which strict UTF-8 does not
    // allow. Replacing it on reading would lose the unit that has to be written back.
    EXPECT_EQ(profile.getString("x", "lone", ""), "\xED\xA0\x80!");

    // The three writes take the three paths: a line replaced, a key added to a section, and a new
    // section at the end.
    profile.writeString("log", "1", "84");
    profile.writeString("log", "2", "");
    profile.writeString("Setup", "x", "100");
    EXPECT_EQ(profile.serialize(),
              utf16LeFile(u"; Pelmorの設定 \U0001F50B\r\n[log]\r\n0=85\r\n1=84\r\n2=\r\n"
                          u"[x]\r\nlone=\xD800!\r\n[Setup]\r\nx=100\r\n"));
    // A file holding only the mark still comes back as UTF-16, mark included.
    EXPECT_EQ(Profile::parse(utf16LeFile(u"")).serialize(), utf16LeFile(u""));
}

TEST(ProfileSerialize, WrittenValuesReadBackAfterRoundTrip) {
    Profile profile;
    profile.writeString("Setup", "x", "-12");
    profile.writeString("log", "0", "85");
    // This finds the section and key written first and replaces the line. The header keeps its
    // first spelling, the key takes the latest one, and no second section appears.
    profile.writeString("SETUP", "X", "640");
    const Profile reread = Profile::parse(profile.serialize());
    EXPECT_EQ(reread.getInt("setup", "x", 0), 640);
    EXPECT_EQ(reread.getString("log", "0", ""), "85");
    EXPECT_EQ(reread.serialize(), "[Setup]\r\nX=640\r\n[log]\r\n0=85\r\n");
}

}  // namespace
}  // namespace pelmor
