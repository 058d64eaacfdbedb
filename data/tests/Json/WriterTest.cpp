// The writer and the debug dumps: exact text, escaping, number forms, and
// write-then-parse of generated trees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "Foundation/tov/tests/Support/GermanLocale.h"
#include "Foundation/tov/tests/Support/TestRandom.h"
#include "JsonTestSupport.h"

using namespace jsontest;

namespace {

// Stands in for the indent callback: it has the same parameters but writes nothing, so what is
// left of the text comes from the writer alone.
void WriteNothing(JSONWriteFunc, void*, int32_t) {}

// Records each write call as one piece.
void RecordPiece(void* userData, const char* format, ...) {
    auto* pieces = static_cast<std::vector<std::string>*>(userData);
    // vsnprintf cuts a piece at 511 characters to leave room for the NUL, so this recorder suits
    // the short tokens of the test below and not long strings.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    pieces->push_back(text);
}

}  // namespace

TEST(JSONWriter, WritesTheExactTextOfATree) {
    JSONPtr<JSONObject> object(new JSONObject());
    // Output order is not insertion order. "b" precedes "a" here, where it is added first, and
    // also in the dump test further down, where "a" is parsed first.
    object->SetNumberMember(Key("b"), 1);
    JSONPtr<JSONArray> list = object->SetNewArrayMember(Key("a"));
    list->Append(JSONValuePtr(JSONBoolean::Get(true)));
    list->Append(JSONValuePtr(new JSONString("x")));
    EXPECT_EQ(Write(object),
              "{\n\t\"b\" : 1.000000,\n\t\"a\" : \n\t[\n\t\ttrue,\n\t\t\"x\"\n\t]\n}");
}

TEST(JSONWriter, WritesEmptyContainersAndScalarsWithoutATrailingBreak) {
    struct Case {
        const char* text;
        const char* written;
    };
    // An array brings its own leading line break, an object does not. 0.1 stays in the six-decimal
    // form because "0.100000" reads back to the same double; 0.0000001 would become "0.000000" and
    // read back as zero, so the shortest text 1e-07 is used.
    const Case cases[] = {
        {"{}", "{\n}"},
        {"[]", "\n[\n]"},
        {R"({"e":{},"l":[]})", "{\n\t\"l\" : \n\t[\n\t],\n\t\"e\" : {\n\t}\n}"},
        {"null", "null"},
        {"false", "false"},
        {"0.1", "0.100000"},
        {"-2.5", "-2.500000"},
        {"1e20", "100000000000000000000.000000"},
        {"0.0000001", "1e-07"},
        {"0.3333333333333333", "0.3333333333333333"},
        {"5e-324", "5e-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(Write(Parse(c.text)), c.written) << c.text;

    tov::utf8string unindented;
    // The line breaks must stay although the indent callback writes nothing, which shows that they
    // are sent through the sink by the writer itself.
    Parse("[]")->WriteText(&JSONWriteToStringSink, &WriteNothing, &unindented, 0);
    EXPECT_EQ(unindented, "\n[\n]");
}

TEST(JSONWriter, EachCallCarriesAWholeToken) {
    std::vector<std::string> pieces;
    Parse(R"({"k":[12.5,"s"]})")->WriteText(&RecordPiece, &JSONWriteIndentTabs, &pieces, 0);
    // Indentation arrives as one call per level, so "12.500000" at depth two follows two separate
    // tabs. A name, its quotes and the colon form one piece. The comma travels with the line break
    // after the first element, while the last element gets a bare break.
    EXPECT_THAT(pieces, ::testing::ElementsAre("{\n", "\t", "\"k\" : ", "\n", "\t", "[\n", "\t",
                                               "\t", "12.500000", ",\n", "\t", "\t", "\"s\"", "\n",
                                               "\t", "]", "\n", "}"));
}

TEST(JSONWriter, EscapesStringsAndNames) {
    struct Case {
        std::string text;
        const char* escaped;
    };
    const Case cases[] = {
        {"a\"b/c", R"(a\"b\/c)"},
        {"A\xC3\xA9", R"(A\u00C3\u00A9)"},
        {"\\\b\f\n\r\t", R"(\\\b\f\n\r\t)"},
        {"\x01\x7F", "\x01\x7F"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(JSONEscapeString(c.text.c_str()), c.escaped);
    EXPECT_EQ(JSONEscapeString(nullptr), "");

    // A name with a quote is escaped too, so the text parses again.
    JSONPtr<JSONObject> object(new JSONObject());
    object->SetStringMember(Key("say \"hi\"\n"), "A\xC3\xA9");
    std::string text = Write(object);
    EXPECT_EQ(text, "{\n\t\"say \\\"hi\\\"\\n\" : \"A\\u00C3\\u00A9\"\n}");
    JSONPtr<JSONObject> back = ParseObject(text.c_str());
    ASSERT_NE(back, nullptr);
    tov::utf8string value;
    EXPECT_TRUE(back->GetStringMember(Key("say \"hi\"\n"), value));
    EXPECT_EQ(value, "A\xC3\xA9");
}

namespace {

std::string EscapeByteByByte(const std::string& text) {
    // The two tables run in parallel: the index of a byte here picks its letter in kLetters, so a
    // tab at index 1 gives 't'. An entry added to one needs its partner at the same position in
    // the other.
    static const char kEscaped[] = "\b\t\n\f\r\"/\\";
    static const char kLetters[] = "btnfr\"/\\";
    std::string escaped;
    for (unsigned char byte : text) {
        // This has to come before the lookup, because strchr also finds the terminating NUL: a
        // zero byte would count as listed and index the end of kLetters.
        if (byte == 0) break;
        const char* listed = std::strchr(kEscaped, byte);
        if (listed != nullptr) {
            escaped += '\\';
            escaped += kLetters[listed - kEscaped];
        } else if (byte >= 0x80) {
            char unicode[8];
            std::snprintf(unicode, sizeof(unicode), "\\u%04X", byte);
            escaped += unicode;
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

}  // namespace

// Texts long and short, plain for long stretches or dense with escapes, as
// values and as names, stop at their first NUL.
TEST(JSONWriter, EscapesLongAndMixedTextsByteForByte) {
    static const char kSpecial[] = "\"/\\\b\t\n\f\r\x01\x1F\x7F\x80\xC3\xA9\xFF";
    fv_test::XorshiftRandom random(1357);
    for (int round = 0; round < 300; ++round) {
        // The first hundred rounds use each length from 0 to 99 once, so errors at short lengths
        // cannot be missed by chance; later rounds draw lengths up to 4999.
        const uint32_t length = round < 100 ? round : random.Below(5000);
        const uint32_t density = random.Below(4);  // none, 1 in 64, 1 in 8, 1 in 2
        std::string text;
        for (uint32_t i = 0; i < length; ++i) {
            const bool special = density != 0 && random.Below(density == 1   ? 64
                                                              : density == 2 ? 8
                                                                             : 2) == 0;
            // The minus one keeps the literal's own NUL out of the draw. A NUL inside the text
            // would end c_str() early, and the text would be shorter than its drawn length.
            text += special ? kSpecial[random.Below(sizeof(kSpecial) - 1)]
                            : static_cast<char>('a' + random.Below(26));
        }
        const std::string escaped = EscapeByteByByte(text);
        ASSERT_EQ(std::string(JSONEscapeString(text.c_str())), escaped) << round;
        // The same text goes through three paths that must agree: the escape function alone, a
        // string value, and below it a member name.
        ASSERT_EQ(Write(JSONValuePtr(new JSONString(text.c_str()))), '"' + escaped + '"') << round;
        if (text.empty()) continue;
        JSONPtr<JSONObject> object(new JSONObject());
        object->SetNullMember(Key(text.c_str()));
        ASSERT_EQ(Write(object), "{\n\t\"" + escaped + "\" : null\n}") << round;
    }

    // The explicit length keeps all six bytes; without it the std::string constructor would stop
    // at "ab". The full length is also handed to Intern, so the cut at the NUL shows in the
    // written text and not in the input.
    const std::string withNul("ab\0\"cd", 6);
    JSONValuePtr value(new JSONString(JSONKey::Intern(withNul.data(), withNul.size())));
    EXPECT_EQ(Write(value), "\"ab\"");
}

TEST(JSONWriter, NonFiniteNumbersAreWrittenAsNull) {
    JSONPtr<JSONArray> list(new JSONArray());
    // JSON has no notation for infinity or NaN. Writing null keeps the text parseable, at the
    // price that a reload gives null values where numbers were.
    list->Append(JSONNumber::Create(std::numeric_limits<double>::infinity()));
    list->Append(JSONNumber::Create(std::nan("")));
    std::string text = Write(list);
    EXPECT_EQ(text, "\n[\n\tnull,\n\tnull\n]");
    EXPECT_NE(Parse(text.c_str()), nullptr);
}

namespace {

// Selects a numeric locale with a decimal comma.
bool UseDecimalCommaLocale() {
    const char* german = fv_test::GermanLocaleName();
    // The empty name is tested first because setlocale takes an empty string as a request for the
    // environment's default locale, which could succeed without a decimal comma.
    return *german != '\0' && std::setlocale(LC_NUMERIC, german) != nullptr;
}

}  // namespace

TEST(JSONWriter, NumberTextIgnoresTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    // The locale belongs to the whole process, so the checks below are EXPECTs: a mismatch does
    // not return early and the last line still restores it.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!UseDecimalCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma";
    char probe[16];
    // Proves that the locale has really changed what printf does. If 1.5 still came out as "1.5",
    // the checks below would pass without testing anything.
    std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
    EXPECT_EQ(Write(JSONNumber::Create(1.5)), "1.500000");
    EXPECT_EQ(Write(JSONNumber::Create(1e-7)), "1e-07");
    EXPECT_EQ(Parse("2.25")->AsNumber()->GetValue(), 2.25);
    // A number too large for a double parses to HUGE_VAL instead of failing.
    EXPECT_EQ(Parse("1e999")->AsNumber()->GetValue(), HUGE_VAL);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

namespace {

// A deterministic tree of every value class, with awkward names and texts.
JSONValuePtr Generate(fv_test::XorshiftRandom& random, int depth) {
    // Beyond depth 3 just the four leaf kinds can be drawn, which ends the recursion: containers
    // occur at depths 0 to 3 and leaves at depth 4 at the latest.
    int kind = depth > 3 ? random.Next() % 4 : random.Next() % 6;
    switch (kind) {
        case 0: {
            static const double kNumbers[] = {
                0,     -0.0, 1, -1.5, 0.1, 1.0 / 3, 1e300, -2.5e-300, 123456789.125, 4294967296.0,
                5e-324};
            return JSONNumber::Create(kNumbers[random.Next() % std::size(kNumbers)]);
        }
        case 1: {
            static const char* const kTexts[] = {"",
                                                 "plain",
                                                 "quote\" and \\",
                                                 "tab\tline\n",
                                                 "caf\xC3\xA9 \xE2\x82\xAC",
                                                 "/slash/",
                                                 "\x01\x1F ctl"};
            return JSONValuePtr(new JSONString(kTexts[random.Next() % std::size(kTexts)]));
        }
        case 2:
            return JSONValuePtr(JSONBoolean::Get(random.Next() % 2 == 0));
        case 3:
            return JSONValuePtr(new JSONNull());
        case 4: {
            JSONPtr<JSONArray> array(new JSONArray());
            int count = random.Next() % 5;
            for (int i = 0; i < count; ++i) array->Append(Generate(random, depth + 1));
            return array;
        }
        default: {
            JSONPtr<JSONObject> object(new JSONObject());
            int count = random.Next() % 5;
            for (int i = 0; i < count; ++i) {
                // Up to four members share seven base names, so one object can draw the same name
                // twice. About one name in four gets a quote, a two-byte character and a dot,
                // which makes the writer escape names as well as values.
                std::string name = "m" + std::to_string(random.Next() % 7);
                if (random.Next() % 4 == 0) name += "\"\xC3\xA9.";
                object->SetMember(Key(name.c_str()), Generate(random, depth + 1));
            }
            return object;
        }
    }
}

// Compares two trees by structure, recursing into arrays and objects. Position counts as well as
// content, so a reload that reordered members would fail.
bool Equal(const JSONValue* a, const JSONValue* b) {
    if (a->GetType() != b->GetType()) return false;
    switch (a->GetType()) {
        case kJSONTypeNumber:
            // Comparing bits catches a difference in the last digit that a printed value might
            // hide. Zero is the exception: 0.0 and -0.0 have different bits but count as equal
            // here.
            return std::bit_cast<uint64_t>(a->AsNumber()->GetValue()) ==
                       std::bit_cast<uint64_t>(b->AsNumber()->GetValue()) ||
                   (a->AsNumber()->GetValue() == 0 && b->AsNumber()->GetValue() == 0);
        case kJSONTypeString:
            return a->AsString()->GetKey() == b->AsString()->GetKey();
        case kJSONTypeBoolean:
            return a->AsBoolean()->GetValue() == b->AsBoolean()->GetValue();
        case kJSONTypeArray: {
            const JSONArray* x = a->AsArray();
            const JSONArray* y = b->AsArray();
            if (x->GetCount() != y->GetCount()) return false;
            for (uint32_t i = 0; i < x->GetCount(); ++i) {
                if (!Equal(x->GetAt(i), y->GetAt(i))) return false;
            }
            return true;
        }
        case kJSONTypeObject: {
            const auto& x = a->AsObject()->GetMembers();
            const auto& y = b->AsObject()->GetMembers();
            if (x.size() != y.size()) return false;
            for (size_t i = 0; i < x.size(); ++i) {
                if (x[i].key != y[i].key || !Equal(x[i].value, y[i].value)) return false;
            }
            return true;
        }
        default:
            // Types not handled above are compared by type alone, which is enough for null because
            // it carries no data.
            return true;
    }
}

}  // namespace

TEST(JSONWriter, WrittenTreesParseBackEqual) {
    fv_test::XorshiftRandom random(20240611);
    for (int round = 0; round < 200; ++round) {
        JSONPtr<JSONObject> tree(new JSONObject());
        for (int i = 0; i < 4; ++i) {
            tree->SetMember(Key(("root" + std::to_string(i)).c_str()), Generate(random, 0));
        }
        std::string text = Write(tree);
        JSONValuePtr back = Parse(text.c_str());
        ASSERT_NE(back, nullptr) << text;
        ASSERT_TRUE(Equal(tree, back)) << text;
        // Writing the reloaded tree must give the same bytes again. This is stricter than Equal,
        // which would let a zero that lost its sign pass.
        EXPECT_EQ(Write(back), text);
    }
}

namespace {

// A sink that formats each call as printf would.
void AppendFormatted(void* userData, const char* format, ...) {
    auto* out = static_cast<std::string*>(userData);
    va_list arguments;
    va_start(arguments, format);
    // A va_list cannot be reused once vsnprintf has walked it. The first call, with no buffer,
    // just measures the length and works on the copy; the second does the formatting with the
    // original.
    va_list copy;
    va_copy(copy, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One byte more than the measured size, since vsnprintf also stores a NUL; the append below
    // leaves that byte out.
    std::string piece(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(piece.data(), piece.size(), format, arguments);
    va_end(arguments);
    out->append(piece.c_str(), static_cast<size_t>(size));
}

// Gives the expected text by sending each token through a formatting sink and each indent through
// the tab callback, starting at depth 0 as the string writer's text does.
std::string WriteThroughCallbacks(const JSONValue* value) {
    std::string text;
    value->WriteText(&AppendFormatted, &JSONWriteIndentTabs, &text, 0);
    return text;
}

}  // namespace

// The string writer takes no callback per token; its text must be the one the
// callbacks give, for every value class, bindings and repeated names included,
// at any depth.
TEST(JSONWriter, TheStringWriterWritesWhatTheCallbacksWrite) {
    fv_test::XorshiftRandom random(77);
    for (int round = 0; round < 100; ++round) {
        JSONPtr<JSONObject> tree(new JSONObject());
        for (int i = 0; i < 4; ++i) {
            // Four inserts draw from the three names r0 to r2, so each tree is sure to get at
            // least one repeated insert.
            tree->InsertMember(Key(("r" + std::to_string(random.Below(3))).c_str()),
                               Generate(random, 0));
        }
        ASSERT_EQ(Write(tree), WriteThroughCallbacks(tree)) << round;
    }

    JSONPtr<JSONObject> root = ParseObject(R"({"target":{"x":[1,"two"]}})");
    // A binding holds its root: stored under that same root it would keep the
    // whole tree, and every shared number in it, alive for good.
    JSONPtr<JSONObject> source = ParseObject(R"({"target":{"x":[1,"two"]}})");
    JSONPtr<JSONArray> list = root->SetNewArrayMember(Key("list"));
    // The bindings cover three cases: a path that leads to an array, a path that source does not
    // have, and, inside the list, one that leads to an object.
    root->SetBindingMember(Key("found"), source, "target.x");
    root->SetBindingMember(Key("missing"), source, "no.such.path");
    list->Append(JSONValuePtr(new JSONBindingValue(source, "target")));
    JSONPtr<JSONObject> level = root;
    // Each pass nests one more object in the last, which puts the deepest one 1030 levels below
    // the root and tests indentation far beyond ordinary documents.
    for (int depth = 0; depth < 1030; ++depth) {
        level = level->SetNewObjectMember(Key("deeper"));
        level->SetNumberMember(Key("at"), depth + 0.5);
    }
    const std::string text = Write(root);
    EXPECT_EQ(text, WriteThroughCallbacks(root));
    // The last pass stores 1029 + 0.5. Members of the root have one tab and each nested object
    // adds one, so this line needs 1030 + 1 tabs.
    EXPECT_NE(text.find(std::string(1031, '\t') + "\"at\" : 1029.500000"), std::string::npos);
}

// "%f" when it reads back to the same double, else the shortest exact text:
// decided from the shortest digits without printing twice, which must agree
// with printing "%f" and reading it back, across magnitudes and fractions.
TEST(JSONWriter, NumbersAreFixedWhenThatReadsBackElseTheShortestText) {
    auto reference = [](double value) {
        // The largest double has 309 digits before the point; with a sign, the point and six
        // decimals that makes 317 characters, so 400 leaves room for the NUL.
        char fixed[400];
        auto end =
            std::to_chars(fixed, fixed + sizeof(fixed) - 1, value, std::chars_format::fixed, 6);
        *end.ptr = '\0';
        double back = 0;
        std::from_chars(fixed, end.ptr, back);
        // 0.5 gives "0.500000", which reads back equal and is kept. 5e-7 cannot be held in six
        // decimals, so the comparison fails and the buffer is reused for the shortest text.
        if (back == value) return std::string(fixed);
        end = std::to_chars(fixed, fixed + sizeof(fixed) - 1, value);
        return std::string(fixed, end.ptr);
    };
    fv_test::XorshiftRandom random(4242);
    auto next64 = [&random] { return uint64_t{random.Next()} << 32 | random.Next(); };
    // Edge values picked by hand: 1e-6 is one unit of the last decimal and 5e-7 half of it;
    // 8589934592 is 2^33; 9007199254740993 is 2^53 + 1, which a double can only hold as 2^53.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-6,
                                  5e-7,
                                  4.9999999999999998e-7,
                                  0.1234565,
                                  8589934592.5,
                                  8589934592.0000019,
                                  9007199254740993.0,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min()};
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns spread over the whole exponent range, so most are huge or tiny.
        // Infinities and NaNs turn up among them and are dropped, as NaN never compares equal to
        // what is read back.
        double value = std::bit_cast<double>(next64());
        if (std::isfinite(value)) values.push_back(value);
        // Few decimals at every magnitude, and fractions of binary powers.
        values.push_back(static_cast<double>(random.Below(2000000)) /
                         std::pow(10.0, random.Below(10)) * std::pow(10.0, random.Below(12)));
        // The shift leaves 53 bits, just what a double holds exactly, and ldexp then moves the
        // binary point by up to 79 places without rounding.
        values.push_back(
            std::ldexp(static_cast<double>(next64() >> 11), -static_cast<int>(random.Below(80))));
    }
    // Around the magnitudes where the ways of finding the text change: few
    // decimals, their neighbours, and halves of the last decimal.
    for (int exponent : {19, 20, 21, 32, 33, 34}) {
        for (int i = 0; i < 2000; ++i) {
            // Offsets run from -2 to just under 2 in steps of a millionth. From 2^33 up,
            // neighbouring doubles are at least 2^-19 apart, about 1.9 millionths, so rounding to
            // six decimals always reads back. Just below 2^33 the gap is about 0.95 millionths,
            // and it may not.
            const double millionths = static_cast<double>(random.Below(4000000)) - 2000000;
            const double near = std::ldexp(1.0, exponent) + millionths / 1e6;
            values.push_back(near);
            values.push_back(std::nextafter(near, 0.0));
            values.push_back(std::nextafter(near, HUGE_VAL));
            values.push_back(-near);
            values.push_back(std::ldexp(1.0, exponent) + (millionths + 0.5) / 1e6);
        }
    }
    for (double value : values) {
        char text[kJSONNumberTextSize];
        JSONFormatNumber(value, text);
        // hexfloat prints the failing value exactly, where the stream's default six digits could
        // not tell neighbouring doubles apart.
        ASSERT_EQ(std::string(text), reference(value)) << std::hexfloat << value;
    }
}

TEST(JSONWriter, RepeatedMemberNamesKeepTheirOrderAcrossSavesAndReloads) {
    JSONPtr<JSONObject> loaded = ParseObject(R"({"a":"b","z":1,"a":"c","z":2,"m":0,"z":3})");
    ASSERT_NE(loaded, nullptr);
    const std::string order = Describe(loaded);
    // Among equal names the one parsed last comes first: z runs 3, 2, 1. To survive a reload, the
    // writer therefore has to put repeated names into the text in the opposite order, 1, 2, 3.
    EXPECT_EQ(order, "{a:\"c\",a:\"b\",m:0,z:3,z:2,z:1}");
    JSONValuePtr current = loaded;
    std::string previousText;
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        std::string text = Write(current);
        current = Parse(text.c_str());
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(Describe(current), order);
        tov::utf8string value;
        // A lookup by name finds the first of the repeated members, so the value that came last in
        // the text wins, and this must hold after each reload.
        EXPECT_TRUE(current->AsObject()->GetStringMember(Key("a"), value));
        EXPECT_EQ(value, "c");
        // The first save has no earlier text to compare with.
        if (save == 2) {
            EXPECT_EQ(text, previousText);
        }
        previousText = text;
    }
}

TEST(JSONWriter, LooksLikeIDWantsExactly32HexDigits) {
    struct Case {
        const char* text;
        bool id;
    };
    // Outer blanks and one pair of braces are accepted, and a single dash in the middle shows that
    // the usual grouping is not required. 31 or 33 digits fail, and so do 32 digits split over two
    // brace groups.
    const Case cases[] = {
        {"{0123456789ABCDEF-0123456789abcdef}", true},
        {" \t{01234567-89AB-CDEF-0123-456789abcdef} ", true},
        {"0123456789abcdef0123456789abcdef", true},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"0123456789abcdef0123456789abcdeg", false},
        {"{0123456789abcdef}{0123456789abcdef}", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(JSONLooksLikeID(c.text), c.id) << c.text;
}

TEST(JSONDump, ValuesOutlineTheTree) {
    JSONPtr<JSONObject> root =
        ParseObject(R"({"b":true,"a":[1,{"s":"t"}],"0123456789abcdef0123456789abcdef":{},"e":[]})");
    tov::utf8string out;
    JSONDumpValues(root, out, 0);
    // A scalar shares the line with its name, while a container puts its children one tab deeper.
    // Array elements are labelled by index, the name of 32 hex digits stands in brackets, and
    // empty containers say so.
    EXPECT_EQ(out,
              "e\r\n"
              "\t(no elements)\r\n"
              "b = true\r\n"
              "a\r\n"
              "\t[0] 1.000000\r\n"
              "\t[1]\r\n"
              "\t\ts = \"t\"\r\n"
              "[0123456789abcdef0123456789abcdef]\r\n"
              "\t(no elements)\r\n");
}

TEST(JSONDump, ValuesNameEachMemberEvenWhenValuesAreShared) {
    tov::utf8string out;
    // Both members hold an equal number, which may be one shared object, so a name looked up from
    // the value could come out twice. The last argument is the starting depth: 1 puts a tab before
    // each line.
    JSONDumpValues(Parse(R"({"a":1,"b":1})"), out, 1);
    EXPECT_EQ(out, "\tb = 1.000000\r\n\ta = 1.000000\r\n");
}

TEST(JSONDump, TypesDescribeOneElementAndOneIdKeyedMember) {
    // The id-keyed member comes first in member order, so it alone is listed.
    JSONPtr<JSONObject> songs = ParseObject(
        R"({"0123456789abcdef0123456789abcdef":{"n":1},"other":2,"flag":[{"x":"y"},3]})");
    tov::utf8string out;
    JSONDumpTypes(songs, out, 0);
    EXPECT_EQ(out, "[ID]\r\n\tn = (Number)\r\n");

    JSONPtr<JSONObject> plain = ParseObject(R"({"list":[{"x":"y"},3],"flag":null,"e":[]})");
    out.clear();
    JSONDumpTypes(plain, out, 0);
    // With no id-keyed member, all members are listed. The array is described by its first element
    // alone: the object with "x" appears, the 3 after it does not.
    EXPECT_EQ(out,
              "e (Array)\r\n"
              "\t(no elements)\r\n"
              "list (Array)\r\n"
              "\t[element]\r\n"
              "\t\tx = (String)\r\n"
              "flag = (Null)\r\n");
}
