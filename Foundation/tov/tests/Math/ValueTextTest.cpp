// Printing and parsing the fixed text forms of the foundation's values.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "Foundation/tov/tests/Support/GermanLocale.h"
#include "tov/Math/ValueText.h"

namespace {

using tov::utf8string;

TEST(ValueText, PrintsTheFixedForms) {
    tov::Matrix3 identity;
    identity.MakeIdentity();
    struct Case {
        std::function<bool(utf8string&)> print;
        const char* expected;
    };
    // The rows pin six decimals with rounding (-1234567.0000004 loses its tail), no exponent even
    // for 1e20, both ends of the integer ranges, and a character written as its UTF-8 bytes.
    const Case cases[] = {
        {[](utf8string& out) {
             return tov::FormatPoint2({1.5f, -2}, out);
         },
         "<1.500000, -2.000000>"},
        {[](utf8string& out) {
             return tov::FormatPoint3({1, 2, 3}, out);
         },
         "<1.000000, 2.000000, 3.000000>"},
        {[](utf8string& out) {
             return tov::FormatColor({0.25f, 0.5f, 1}, out);
         },
         "[0.250000, 0.500000, 1.000000]"},
        {[](utf8string& out) {
             return tov::FormatColorA({0, 0.125f, 1, 0.5f}, out);
         },
         "[0.000000, 0.125000, 1.000000, 0.500000]"},
        {[&](utf8string& out) { return tov::FormatMatrix3(identity, out); },
         "{ (1.000000, 0.000000, 0.000000), (0.000000, 1.000000, 0.000000), "
         "(0.000000, 0.000000, 1.000000) }"},
        {[](utf8string& out) { return tov::FormatFloat32(0.1f, out); }, "0.100000"},
        {[](utf8string& out) { return tov::FormatFloat64(-1234567.0000004, out); },
         "-1234567.000000"},
        {[](utf8string& out) { return tov::FormatFloat64(1e20, out); },
         "100000000000000000000.000000"},
        {[](utf8string& out) { return tov::FormatSInt8(-128, out); }, "-128"},
        {[](utf8string& out) { return tov::FormatUInt8(255, out); }, "255"},
        {[](utf8string& out) { return tov::FormatSInt16(-5, out); }, "-5"},
        {[](utf8string& out) { return tov::FormatUInt16(65535, out); }, "65535"},
        {[](utf8string& out) { return tov::FormatSInt32(INT32_MIN, out); }, "-2147483648"},
        {[](utf8string& out) { return tov::FormatUInt32(UINT32_MAX, out); }, "4294967295"},
        {[](utf8string& out) { return tov::FormatSInt64(INT64_MIN, out); }, "-9223372036854775808"},
        {[](utf8string& out) { return tov::FormatUInt64(UINT64_MAX, out); },
         "18446744073709551615"},
        {[](utf8string& out) { return tov::FormatBool(true, out); }, "true"},
        {[](utf8string& out) { return tov::FormatBool(false, out); }, "false"},
        {[](utf8string& out) { return tov::FormatChar(tov::utf8char_t(0x20ACu), out); },
         "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        // Starting from other text shows that a formatter replaces the output instead of appending
        // to it.
        utf8string out = "old text";
        EXPECT_TRUE(c.print(out));
        EXPECT_EQ(out, c.expected);
    }
}

// One row per (parser, text): the answer and what the value holds afterwards
// (it starts at 99 or 99.0, so an untouched value reads 99).
struct ScalarCase {
    const char* text;
    bool result;
    // Held as double for all types. Values up to 32 bits are exact; the largest 64-bit ones round,
    // but the parsed value and the literal round alike, UINT64_MAX to 2^64 on both sides.
    double stored;
};

// The parser is passed as a function pointer and T is named at the call, so one loop serves every
// scalar type.
template <typename T>
void CheckScalar(const char* name, bool (*parse)(const utf8string&, T&),
                 std::initializer_list<ScalarCase> cases) {
    for (const ScalarCase& c : cases) {
        // 99 fits even int8_t, and a fresh value per row keeps one row's result from leaking into
        // the next.
        T value = static_cast<T>(99);
        EXPECT_EQ(parse(c.text, value), c.result) << name << " '" << c.text << "'";
        EXPECT_EQ(static_cast<double>(value), c.stored) << name << " '" << c.text << "'";
    }
}

TEST(ValueText, ParsesScalars) {
    // The prefix selects the base: "010" is octal 8 and "0x10" is 16. A leading blank is accepted,
    // a trailing one is not, and empty text counts as zero. The range is -127 to 127, and a
    // refused text leaves the value alone.
    CheckScalar<int8_t>("SInt8", tov::ParseSInt8,
                        {{"127", true, 127},
                         {"-127", true, -127},
                         {"-128", false, 99},
                         {"128", false, 99},
                         {"010", true, 8},
                         {"0x10", true, 16},
                         {"", true, 0},
                         {"12 ", false, 99},
                         {" 12", true, 12},
                         {"1e3", false, 99}});
    // A negative text is refused here, whereas the 32-bit unsigned parser wraps it.
    CheckScalar<uint8_t>(
        "UInt8", tov::ParseUInt8,
        {{"255", true, 255}, {"256", false, 99}, {"-1", false, 99}, {"0x0F", true, 15}});
    // Follows the 8-bit rules: a symmetric range, and nothing stored from "7x" although it begins
    // with a digit.
    CheckScalar<int16_t>("SInt16", tov::ParseSInt16,
                         {{"32767", true, 32767},
                          {"-32767", true, -32767},
                          {"-32768", false, 99},
                          {"40000", false, 99},
                          {"7x", false, 99}});
    // Octal 0177777 is sixteen one bits, the largest value that fits.
    CheckScalar<uint16_t>("UInt16", tov::ParseUInt16,
                          {{"65535", true, 65535},
                           {"65536", false, 99},
                           {"-1", false, 99},
                           {"0177777", true, 65535}});
    // From 32 bits on the rules change. A number out of range is clamped to the nearest limit and
    // still succeeds, and a failing text stores what was read before the bad character: 12 from
    // "12abc", 0 from "abc".
    CheckScalar<int32_t>("SInt32", tov::ParseSInt32,
                         {{"-2147483648", true, INT32_MIN},
                          {"99999999999", true, INT32_MAX},
                          {"-99999999999", true, INT32_MIN},
                          {"12abc", false, 12},
                          {"0x10", true, 16},
                          {"", true, 0},
                          {"abc", false, 0}});
    // A minus sign wraps modulo 2^32, so -1 becomes 4294967295 and -4294967295 becomes 1, while a
    // number that is too large is clamped to the maximum.
    CheckScalar<uint32_t>("UInt32", tov::ParseUInt32,
                          {{"-1", true, 4294967295.0},
                           {"0x10", true, 16},
                           {"4294967296", true, 4294967295.0},
                           {"-4294967295", true, 1},
                           {"5 ", false, 5},
                           {"010", true, 8}});
    // Integers know no exponent: reading "1e3" stops at the e, stores 1 and fails.
    CheckScalar<int64_t>("SInt64", tov::ParseSInt64,
                         {{"-9223372036854775807", true, -9223372036854775807.0},
                          {"0x7fffffff", true, 2147483647},
                          {"1e3", false, 1}});
    // Octal 077 is 7 * 8 + 7 = 63.
    CheckScalar<uint64_t>(
        "UInt64", tov::ParseUInt64,
        {{"18446744073709551615", true, 18446744073709551615.0}, {"077", true, 63}, {"", true, 0}});
    // As with the wide integers, the number read so far is stored even when trailing text makes
    // the parse fail. The last row goes through 0.1f because the nearest float to 0.1, widened,
    // differs from the double 0.1.
    CheckScalar<float>("Float32", tov::ParseFloat32,
                       {{"1.5x", false, 1.5},
                        {"1e3", true, 1000},
                        {"-0.25", true, -0.25},
                        {"", true, 0},
                        {" 2.5", true, 2.5},
                        {"2.5 ", false, 2.5},
                        {"0.1", true, static_cast<double>(0.1f)}});
    // Only a point separates decimals, so "1,5" stops at the comma with 1 stored.
    CheckScalar<double>("Float64", tov::ParseFloat64,
                        {{"0.1", true, 0.1}, {"1,5", false, 1}, {"x", false, 0}});
}

TEST(ValueText, ParsesBooleansCharactersAndStrings) {
    struct BoolCase {
        const char* text;
        bool result, stored;
    };
    // Letter case is ignored but the whole text must match, so "true " with its blank is refused.
    const BoolCase bools[] = {{"1", true, true},  {"TRUE", true, true},   {"tRuE", true, true},
                              {"0", true, false}, {"False", true, false}, {"yes", false, true},
                              {"", false, true},  {"true ", false, true}};
    for (const BoolCase& c : bools) {
        // Starting at true makes a stored false visible and shows that refused texts write
        // nothing.
        bool value = true;
        EXPECT_EQ(tov::ParseBool(c.text, value), c.result) << c.text;
        EXPECT_EQ(value, c.stored) << c.text;
    }

    // Starts as a non-empty character so that parsing empty text can be seen to clear it.
    tov::utf8char_t character(0x41u);
    EXPECT_TRUE(tov::ParseUtf8Char("", character));
    EXPECT_TRUE(character.empty());
    // Three bytes, but one character, which is what the parser counts.
    EXPECT_TRUE(tov::ParseUtf8Char("\xE2\x82\xAC", character));
    EXPECT_EQ(character, tov::utf8char_t(0x20ACu));
    // Two characters are refused and the previous one stays.
    EXPECT_FALSE(tov::ParseUtf8Char("ab", character));
    EXPECT_EQ(character, tov::utf8char_t(0x20ACu));

    utf8string text = "before";
    EXPECT_TRUE(tov::CopyStringValue("after", text));
    EXPECT_EQ(text, "after");
    // Source and destination are the same object here; a copy that cleared its destination first
    // would lose the text.
    EXPECT_TRUE(tov::CopyStringValue(text, text));
    EXPECT_EQ(text, "after");
}

TEST(ValueText, VectorsSplitOnAnyBracketCommaOrBlank) {
    // Brackets need not match or pair up, and a run of separators counts as one, so "((1)),2,,3"
    // has just three tokens.
    const char* same[] = {"<1, 2, 3>", "1 2 3", "(1,2,3)", "[1 2 3]", "((1)),2,,3", "{\t1}{2}{3}"};
    for (const char* text : same) {
        tov::Point3 point;
        EXPECT_TRUE(tov::ParsePoint3(text, point)) << text;
        EXPECT_EQ(point, (tov::Point3{1, 2, 3})) << text;
    }

    const tov::Point3 old{7, 8, 9};
    // The number of tokens decides before anything is stored, so two, four or no tokens leave the
    // old point whole.
    for (const char* text : {"<1, 2>", "1, 2, 3, 4", "", "<>"}) {
        tov::Point3 point = old;
        EXPECT_FALSE(tov::ParsePoint3(text, point)) << text;
        EXPECT_EQ(point, old) << text;
    }
    tov::Point3 point = old;
    // With the right count, a bad token no longer protects the value: "2x" fails the parse but
    // leaves its 2, and the neighbours are stored too.
    EXPECT_FALSE(tov::ParsePoint3("1, 2x, 3", point));
    EXPECT_EQ(point, (tov::Point3{1, 2, 3}));

    tov::Point2 point2;
    EXPECT_TRUE(tov::ParsePoint2("<0.5, -1e2>", point2));
    EXPECT_EQ(point2, (tov::Point2{0.5f, -100}));
    EXPECT_FALSE(tov::ParsePoint2("<1, 2, 3>", point2));

    tov::Color color;
    // ParsePoint3 also fills a Color, and the angle brackets do not matter although colours print
    // with square ones.
    EXPECT_TRUE(tov::ParsePoint3("<0.5, 0.5, 1>", color));
    EXPECT_EQ(color, (tov::Color{0.5f, 0.5f, 1}));
    tov::ColorA colorA;
    EXPECT_TRUE(tov::ParseColorA("[0.1, 0.2, 0.3, 0.4]", colorA));
    EXPECT_EQ(colorA, (tov::ColorA{0.1f, 0.2f, 0.3f, 0.4f}));
    // One token short, so the colour parsed above must survive unchanged.
    EXPECT_FALSE(tov::ParseColorA("[0.1, 0.2, 0.3]", colorA));
    EXPECT_EQ(colorA, (tov::ColorA{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST(ValueText, MatrixKeepsEntriesWhoseTokenIsBad) {
    tov::Matrix3 matrix;
    // Index i runs row by row: 4 is row 1, column 1. The text never contains -1, so an entry that
    // still holds it was not written.
    for (int i = 0; i < 9; ++i) matrix.m[i / 3][i % 3] = -1.0f;
    // The fifth token "1q" is bad, so entry [1][1] keeps its -1 while the other eight are stored.
    // ParsePoint3 differs here: it keeps the leading number of such a token.
    EXPECT_FALSE(tov::ParseMatrix3("1 2 3 4 1q 6 7 8 9", matrix));
    EXPECT_TRUE(matrix == (tov::Matrix3{{{1, 2, 3}, {4, -1, 6}, {7, 8, 9}}}));
    // Eight tokens are too few. Had they been stored, the fifth would have put 5 into the middle
    // entry.
    EXPECT_FALSE(tov::ParseMatrix3("1 2 3 4 5 6 7 8", matrix));
    EXPECT_EQ(matrix.m[1][1], -1.0f);
}

// Printing and parsing back gives the value again (to the six decimals printed).
TEST(ValueText, FormsRoundTrip) {
    tov::Matrix3 matrix;
    matrix.FromEulerAnglesXYZ(0.5f, -0.25f, 2.0f);
    utf8string text;
    tov::FormatMatrix3(matrix, text);
    tov::Matrix3 back;
    // Fatal on failure, because comparing a matrix that was not parsed would say nothing.
    ASSERT_TRUE(tov::ParseMatrix3(text, back)) << text.c_str();
    // Six decimals put the text within 5e-7 of the entry, which leaves room for float rounding
    // inside 1e-6.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.m[i / 3][i % 3], matrix.m[i / 3][i % 3], 1e-6f);

    // These components are exact both in binary and in six decimals, so the round trip can be
    // compared for equality.
    tov::ColorA color{0.125f, 0.5f, 0.75f, 1.0f};
    tov::FormatColorA(color, text);
    tov::ColorA colorBack;
    ASSERT_TRUE(tov::ParseColorA(text, colorBack));
    EXPECT_EQ(colorBack, color);

    // The most negative value has no positive counterpart in 64 bits, so a parser that read the
    // digits first and negated afterwards could overflow on it.
    tov::FormatSInt64(INT64_MIN, text);
    int64_t integer = 0;
    ASSERT_TRUE(tov::ParseSInt64(text, integer));
    EXPECT_EQ(integer, INT64_MIN);
}

// A process locale with a decimal comma changes neither form.
TEST(ValueText, NumbersIgnoreTheProcessLocale) {
    // A null locale only queries the current one. The name is copied at once because a later
    // setlocale call may overwrite the returned string.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    const std::string german = fv_test::GermanLocaleName();
    // Skipping here needs no cleanup: either setlocale was not called or it failed, and a failed
    // call leaves the locale as it was.
    if (german.empty() || std::setlocale(LC_ALL, german.c_str()) == nullptr)
        GTEST_SKIP() << "no German locale available";
    char comma[16] = {};
    // snprintf follows the process locale, so this text records which decimal sign was active
    // during the calls below.
    std::snprintf(comma, sizeof(comma), "%.1f", 1.5);

    utf8string text;
    tov::FormatPoint2({1.5f, -0.25f}, text);
    float value = 0;
    bool parsed = tov::ParseFloat32("2.75", value);
    // Restored before any check, because a failing ASSERT leaves the test at once and would pass
    // the German locale on to later tests.
    std::setlocale(LC_ALL, saved.c_str());

    ASSERT_STREQ(comma, "1,5");  // the locale really was in force
    EXPECT_EQ(text, "<1.500000, -0.250000>");
    EXPECT_TRUE(parsed);
    EXPECT_EQ(value, 2.75f);
}

// An asset id prints its URN only; parsing replaces the URN and keeps the
// flag and the value the caller set.
TEST(ValueText, AssetIdsKeepTheirFlagAndValue) {
    // Flag and value are both non-zero, so a parse that reset them would be noticed.
    tov::AssetID id(utf8string("urn:old"), 3, 77);
    EXPECT_TRUE(tov::ParseAssetID("urn:uuid:5f000000-0000-4000-8000-000000000001", id));
    EXPECT_EQ(id.urn, "urn:uuid:5f000000-0000-4000-8000-000000000001");
    EXPECT_EQ(id.flag, 3);
    EXPECT_EQ(id.value, 77u);
    utf8string text = "old";
    EXPECT_TRUE(tov::FormatAssetID(id, text));
    EXPECT_EQ(text, "urn:uuid:5f000000-0000-4000-8000-000000000001");
}

// Every code with a text form parses a text into a variable of its type and
// prints it back; codes without one touch nothing.
TEST(ValueText, SelectsTheFormByDataTypeCode) {
    // The printed text is taken after the parse, so it also shows what a failed parse left behind.
    struct Case {
        uint32_t code;
        const char* text;
        bool parsed;
        const char* printed;
    };
    // The answers follow the single parsers: "15abc" fails yet prints 15, and "-1" wraps in the
    // unsigned 32-bit row. Two codes read three numbers each and differ only in the brackets they
    // print.
    const Case cases[] = {
        {0xF0000001, "TRUE", true, "true"},
        {0xF0000002, "\xE2\x82\xAC", true, "\xE2\x82\xAC"},
        {0xF0000003, "-0x10", true, "-16"},
        {0xF0000004, "010", true, "8"},
        {0xF0000005, "-32767", true, "-32767"},
        {0xF0000006, "65535", true, "65535"},
        {0xF0000007, "15abc", false, "15"},
        {0xF0000008, "-1", true, "4294967295"},
        {0xF0000009, "-5", true, "-5"},
        {0xF000000A, "0x10", true, "16"},
        {0xF000000B, "1e3", true, "1000.000000"},
        {0xF000000C, "0.5", true, "0.500000"},
        {0xF000000D, "any text", true, "any text"},
        {0xF000000E, "(1,2)", true, "<1.000000, 2.000000>"},
        {0xF000000F, "[1 2 3]", true, "<1.000000, 2.000000, 3.000000>"},
        {0xF0000011, "1 0 0 0 1 0 0 0 1", true,
         "{ (1.000000, 0.000000, 0.000000), (0.000000, 1.000000, 0.000000), "
         "(0.000000, 0.000000, 1.000000) }"},
        {0xF0000012, "<0.5, 0.5, 1>", true, "[0.500000, 0.500000, 1.000000]"},
        {0xF0000013, "0 0.25 0.5 1", true, "[0.000000, 0.250000, 0.500000, 1.000000]"},
        {0xF0000015, "urn:x", true, "urn:x"},
    };
    // Storage big enough and aligned for every type of the list.
    union Storage {
        // Starting with the matrix, the largest member, gives every byte of the storage an owner;
        // the double brings the alignment that 64-bit values need. The empty destructor destroys
        // no member, so only plain numeric types belong in here.
        Storage() : matrix() {}
        ~Storage() {}
        tov::Matrix3 matrix;
        tov::ColorA color;
        double number;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(tov::HasValueText(c.code));
        bool parsed = false;
        utf8string printed;
        // Strings and asset ids are objects: made and destroyed in place.
        if (c.code == 0xF000000D) {
            // The value travels as an untyped pointer, so the variable's type must be the one the
            // code stands for.
            utf8string value;
            parsed = tov::ParseValueOfType(c.code, c.text, &value);
            tov::FormatValueOfType(c.code, &value, printed);
        } else if (c.code == 0xF0000015) {
            tov::AssetID value;
            parsed = tov::ParseValueOfType(c.code, c.text, &value);
            tov::FormatValueOfType(c.code, &value, printed);
        } else if (c.code == 0xF0000002) {
            // The character gets a variable of its own too, as the union has no member of that
            // type.
            tov::utf8char_t value;
            parsed = tov::ParseValueOfType(c.code, c.text, &value);
            tov::FormatValueOfType(c.code, &value, printed);
        } else {
            Storage storage;
            parsed = tov::ParseValueOfType(c.code, c.text, &storage);
            // Formatting must succeed even in the row whose parse failed, since that row still
            // holds the number read.
            EXPECT_TRUE(tov::FormatValueOfType(c.code, &storage, printed));
        }
        EXPECT_EQ(parsed, c.parsed);
        EXPECT_EQ(printed, c.printed);
    }
    // Three codes left out of the table above, plus zero, which lies outside its range.
    for (uint32_t code : {0xF0000010u, 0xF0000014u, 0xF0000016u, 0u}) {
        SCOPED_TRACE(code);
        // The text "1" would suit any numeric form, so an unchanged 99 and "kept" show that the
        // code alone caused the refusal.
        double value = 99.0;
        utf8string text = "kept";
        EXPECT_FALSE(tov::HasValueText(code));
        EXPECT_FALSE(tov::ParseValueOfType(code, "1", &value));
        EXPECT_FALSE(tov::FormatValueOfType(code, &value, text));
        EXPECT_EQ(value, 99.0);
        EXPECT_EQ(text, "kept");
    }
}

}  // namespace
