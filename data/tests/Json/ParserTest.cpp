// The parser: the lenient grammar, escapes, numbers, malformed text and the
// reader form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <map>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "JsonTestSupport.h"
#include "data/json/JSONTreeArena.h"

using namespace jsontest;

namespace {

struct ParseResult {
    std::string value;
    std::string rest;
};

// The parsed value and the text left after the cursor ("<none>" and the whole
// text on failure).
ParseResult ParseWithRest(const char* text) {
    const char* cursor = text;
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return {Describe(value), cursor};
}

}  // namespace

TEST(JSONParser, AcceptsTheLenientGrammar) {
    struct Case {
        const char* text;
        const char* value;
        const char* rest;
    };
    const Case cases[] = {
        {R"(  {"b":1,"a":2} tail)", "{a:2,b:1}", " tail"},
        {"{}", "{}", ""},
        {"[]", "[]", ""},
        {"[ ]", "[]", ""},
        {"[1,,2,]", "[1,2]", ""},
        {"[1 2]", "[1,2]", ""},
        {R"({"a":1 "b":2,,})", "{a:1,b:2}", ""},
        {"[0123]", "[0,123]", ""},
        {"-0", "-0", ""},
        {"1e3", "1000", ""},
        {"2E-2", "0.02", ""},
        {"1.e2", "100", ""},
        {"[1.]", "[1]", ""},
        {"-2.", "-2", ""},
        {"1.abc", "1", "abc"},
        {"-1.#IND00", "0", ""},
        {"[1.#INF00,-1.#QNAN0,1.#SNAN0]", "[0,0,0]", ""},
        {"0.1", "0.10000000000000001", ""},
        {"1e400", "inf", ""},
        {"truex", "true", "x"},
        {"falsey", "false", "y"},
        {"nullx", "null", "x"},
        {" \t\r\n[true]", "[true]", ""},
        {R"({"k":1,"k":2})", "{k:2,k:1}", ""},
    };
    for (const Case& c : cases) {
        ParseResult result = ParseWithRest(c.text);
        EXPECT_EQ(result.value, c.value) << c.text;
        EXPECT_EQ(result.rest, c.rest) << c.text;
    }
}

TEST(JSONParser, DecodesEscapes) {
    struct Case {
        const char* literal;
        std::string bytes;
    };
    const Case cases[] = {
        {R"("a\u00e9b")",
         "a\xE9"
         "b"},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("a\u0000b")", "a"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\u00C3\u00A9")", "\xC3\xA9"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {"\"raw \xC3\xA9 \x01\"", "raw \xC3\xA9 \x01"},
        {"\"C:\\\\\"", "C:\\"},
    };
    for (const Case& c : cases) {
        tov::utf8string out;
        const char* cursor = c.literal;
        ASSERT_TRUE(JSONParseStringLiteral(out, &cursor)) << c.literal;
        EXPECT_EQ(std::string(out.data(), out.size()), c.bytes) << c.literal;
        EXPECT_EQ(*cursor, '\0') << c.literal;
        JSONValuePtr value = Parse(c.literal);
        ASSERT_NE(value, nullptr) << c.literal;
        EXPECT_STREQ(value->AsString()->GetText(), c.bytes.c_str()) << c.literal;
    }
}

// Plain numbers, and those with a small exponent, take a short way to their
// double: every text must still give the very bits the C library's conversion
// gives, on both sides of where the short way stops (2^53, nineteen digits,
// 10^22 either way), subnormals and signed zeros included.
TEST(JSONParser, NumbersReadAsTheNearestDouble) {
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.000000",
                                      "-0.000000",
                                      "7",
                                      "1960.000000",
                                      "120.500000",
                                      "0.1",
                                      "-2.5",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "-9007199254740993",
                                      "900719925474099.3",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.0000000000000000000001",
                                      "1.0000000000000000000001",
                                      "0.1234567890123456789012",
                                      "123456.7890123456789012",
                                      "4503599627370497.5",
                                      "0.010309278350515464",
                                      "1e22",
                                      "3.5e-7",
                                      "1.7976931348623157e308",
                                      // Exponents where the one multiplication
                                      // or division stops (10^22 either way).
                                      "9007199254740992e22",
                                      "9007199254740993e22",
                                      "9007199254740992e23",
                                      "1e-22",
                                      "1e-23",
                                      "9007199254740991e-22",
                                      "9007199254740991e-23",
                                      "123.456e20",
                                      "123.456e19",
                                      "0.0000001e29",
                                      "1234567e-28",
                                      "12345e+3",
                                      "12345E-3",
                                      "-0e0",
                                      "-0.0e-5",
                                      "0e99999999999999999999",
                                      "-0e-99999999999999999999",
                                      // 15, 16 and 17 significant digits.
                                      "123456789012345e-5",
                                      "1234567890123456e-5",
                                      "12345678901234567e-5",
                                      "0.1234567890123456e3",
                                      "4.9406564584124654e-324",
                                      "2.2250738585072011e-308",
                                      "2.2250738585072014e-308",
                                      "5e-324",
                                      "2e-324",
                                      "1e-400",
                                      "-1e-400",
                                      "1.7976931348623159e308",
                                      "1e400"};
    std::mt19937_64 random(11);
    char text[64];
    for (int i = 0; i < 24000; ++i) {
        const double value =
            std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80));
        switch (i % 6) {
            case 4:
                // Up to seventeen digits with an exponent on both sides of
                // the exact range.
                std::snprintf(text, sizeof(text), "%llue%d",
                              static_cast<unsigned long long>(random() % 100000000000000000ull),
                              static_cast<int>(random() % 61) - 30);
                break;
            case 5:
                std::snprintf(text, sizeof(text), "%.*e", static_cast<int>(random() % 18),
                              std::ldexp(value, static_cast<int>(random() % 200) - 100));
                break;
            case 0:
                std::snprintf(text, sizeof(text), "%f", value);
                break;
            case 1:
                std::snprintf(text, sizeof(text), "%.17g", value);
                break;
            case 2:
                std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(random() % 23), value);
                break;
            default:
                std::snprintf(text, sizeof(text), "-%llu",
                              static_cast<unsigned long long>(random() >> (random() % 64)));
                break;
        }
        texts.emplace_back(text);
    }
    for (const std::string& number : texts) {
        double value = 0.0;
        size_t consumed = 0;
        ASSERT_TRUE(JSONScanNumber(number.c_str(), value, consumed)) << number;
        EXPECT_EQ(consumed, number.size()) << number;
        const double expected = std::strtod(number.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof(value)), 0) << number;
    }
}

// Closed containers leave their places on the parser's stacks to the next
// ones: a failure after them must still give back everything gathered.
TEST(JSONParser, AFailedParseLeavesNoValueBehind) {
    const char* const texts[] = {
        R"({"never-seen-name":[1234.5,{"other-new-name":6789.5}],"x":)",
        (R"([{"k-one":"v-one","k-two":[1.25,2.25]},{"k-three":{"k-four":"v-two"}},)"
         R"({"k-five":"v-three","k-six":[3.25,"v-four",{"k-seven":4.25}],"k-eight":})"),
        R"([[["s-one",5.25],["s-two"]],[["s-three",6.25,[7.25,"s-four"],x]]])",
    };
    for (const char* text : texts) {
        size_t keys = JSONKey::GetTableCount();
        size_t numbers = JSONNumber::GetTableCount();
        const char* cursor = text;
        EXPECT_EQ(JSONParseText(&cursor, nullptr), nullptr) << text;
        EXPECT_EQ(JSONKey::GetTableCount(), keys) << text;
        EXPECT_EQ(JSONNumber::GetTableCount(), numbers) << text;
    }
}

namespace {

// A text of `records` objects, each with numbers of its own at two depths,
// one value every record repeats and one that a caller may hold already.
std::string ManyNumbersText(int records, double held) {
    std::string text = "[";
    char line[256];
    for (int i = 0; i < records; ++i) {
        std::snprintf(line, sizeof(line),
                      "%s{\"id\": %d.25, \"list\": [%d.5, 7, %.17g, {\"deep\": [%d.75, -%d]}], "
                      "\"z\": %d.125}",
                      i == 0 ? "" : ",", i, i, held, i, i + 1, i);
        text += line;
    }
    return text + "]";
}

// Every number that the walk meets, in text order of the records' layout.
void CollectNumbers(const JSONValue* value, std::vector<const JSONNumber*>& out) {
    if (const JSONNumber* number = value->AsNumber()) {
        out.push_back(number);
    } else if (const JSONArray* array = value->AsArray()) {
        for (uint32_t i = 0; i < array->GetCount(); ++i) CollectNumbers(array->GetStoredAt(i), out);
    } else if (const JSONObject* object = value->AsObject()) {
        for (const JSONObject::Member& member : object->GetMembers()) {
            CollectNumbers(member.value, out);
        }
    }
}

}  // namespace

// A document of far more numbers than the parser makes at once: each one is
// the shared instance of its value, equal to a Create of it, and freeing the
// tree leaves the table as it was, but for a number held outside.
TEST(JSONParser, NumbersOfALargeDocumentAreTheSharedInstances) {
    const size_t before = JSONNumber::GetTableCount();
    JSONPtr<JSONNumber> held = JSONNumber::Create(0.1);
    const int records = 300;
    const std::string text = ManyNumbersText(records, 0.1);
    JSONValuePtr tree = Parse(text.c_str());
    ASSERT_NE(tree, nullptr);
    std::vector<const JSONNumber*> numbers;
    CollectNumbers(tree, numbers);
    ASSERT_EQ(numbers.size(), static_cast<size_t>(records) * 7);
    for (const JSONNumber* number : numbers) {
        SCOPED_TRACE(number->GetValue());
        ASSERT_EQ(number, JSONNumber::Create(number->GetValue()).Get());
    }
    EXPECT_EQ(held->GetRefCount(), 1 + records);
    // Five numbers a record of its own, 7 and the held one.
    EXPECT_EQ(JSONNumber::GetTableCount(), before + records * 5 + 2);
    EXPECT_EQ(Describe(tree->AsArray()->GetAt(records - 1)),
              "{id:299.25,list:[299.5,7,0.10000000000000001,{deep:[299.75,-300]}],z:299.125}");
    tree = nullptr;
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(JSONNumber::GetTableCount(), before + 1);
}

// Numbers of a document larger than one batch of the parser's: a value met
// in several batches, or many times in one, is still one instance counted
// once per use; a zero takes the sign of the first zero in the text; values
// at the edges of the double's range read as the C library reads them; the
// whole tree's free gives every use back.
TEST(JSONParser, NumbersOfManyBatchesAreSharedAndCountedPerUse) {
    const size_t before = JSONNumber::GetTableCount();
    JSONPtr<JSONNumber> held = JSONNumber::Create(0.1);
    const char* const edges[] = {"1e308",
                                 "1.7976931348623157e308",
                                 "1e309",
                                 "-1e400",
                                 "4.9406564584124654e-324",
                                 "2.2250738585072009e-308",
                                 "1e-400",
                                 "0.12345678901234567",
                                 "9007199254740993",
                                 "18446744073709551617",
                                 "123456789012345678901234567890"};
    const int count = 40000;
    std::vector<std::string> texts;
    texts.emplace_back("-0");
    char text[64];
    for (int i = 1; i + 1 < count; ++i) {
        switch (i % 5) {
            case 0:
                std::snprintf(text, sizeof(text), "%d", i % 997);
                break;
            case 1:
                std::snprintf(text, sizeof(text), "%d.5", i);
                break;
            case 2:
                std::snprintf(text, sizeof(text), "0.1");
                break;
            case 3:
                std::snprintf(text, sizeof(text), "%s", edges[i % std::size(edges)]);
                break;
            default:
                std::snprintf(text, sizeof(text), "-%d.25e-3", i % 3001);
                break;
        }
        texts.emplace_back(text);
    }
    texts.emplace_back("0.0");
    std::string document = "[";
    for (const std::string& number : texts) document += number + ",";
    document += "]";
    JSONValuePtr tree = Parse(document.c_str());
    ASSERT_NE(tree, nullptr);
    const JSONArray* array = tree->AsArray();
    ASSERT_EQ(array->GetCount(), static_cast<uint32_t>(count));
    std::map<uint64_t, int> uses;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(texts[i]);
        const JSONNumber* number = array->GetStoredAt(i)->AsNumber();
        ASSERT_NE(number, nullptr);
        const double expected = std::strtod(texts[i].c_str(), nullptr);
        if (expected != 0.0) {
            const double value = number->GetValue();
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof(value)), 0);
        }
        ASSERT_EQ(number, JSONNumber::Create(expected).Get());
        ++uses[expected == 0.0 ? 0 : std::bit_cast<uint64_t>(expected)];
    }
    // Both zeros are the one instance, with the sign of the first.
    EXPECT_EQ(array->GetStoredAt(0), array->GetStoredAt(count - 1));
    EXPECT_TRUE(std::signbit(array->GetStoredAt(0)->AsNumber()->GetValue()));
    for (const auto& [bits, n] : uses) {
        const double value = std::bit_cast<double>(bits);
        SCOPED_TRACE(value);
        const int own = value == 0.1 ? 1 : 0;
        // The Create's reference beside the tree's uses (and the held one).
        ASSERT_EQ(JSONNumber::Create(value)->GetRefCount(), 1 + n + own);
    }
    EXPECT_EQ(JSONNumber::GetTableCount(), before + uses.size());
    tree = nullptr;
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(JSONNumber::GetTableCount(), before + 1);
}

// Small integers that later batches meet again are the shared instances of
// the first batch, counted once per use wherever they are held: in the
// document's first containers (on the heap) and in its chunk objects, whose
// uses leave with the whole tree. A -0 among them is the one zero. A parse
// that fails after such uses gives every one of them back.
TEST(JSONParser, SmallIntegersOfLaterBatchesAreSharedAndCountedPerUse) {
    const size_t before = JSONNumber::GetTableCount();
    const uint32_t chunks = JSONTreeArena::GetLiveChunkCount();
    JSONPtr<JSONNumber> held[] = {JSONNumber::Create(7), JSONNumber::Create(0),
                                  JSONNumber::Create(4095), JSONNumber::Create(4096)};
    const int records = 6000;
    std::string text = "[1, 7, 7, 4095, ";
    char line[160];
    for (int i = 0; i < records; ++i) {
        std::snprintf(line, sizeof(line),
                      "%s{\"a\": %d, \"b\": [%d, 7, -0, 4095, 4096, %d.5], \"c\": %d, "
                      "\"d\": %d.000000, \"e\": %d.25, \"f\": %d.}",
                      i == 0 ? "" : ",", i % 50, (i * 7) % 4097, i, i % 3 == 0 ? 0 : i % 301,
                      i % 50, i % 50, i % 60);
        text += line;
    }
    text += "]";
    const uint32_t wholeBefore = JSONTreeArena::GetWholeFreeCount();
    {
        JSONValuePtr tree = Parse(text.c_str());
        ASSERT_NE(tree, nullptr);
        std::vector<const JSONNumber*> numbers;
        CollectNumbers(tree, numbers);
        ASSERT_EQ(numbers.size(), 4 + static_cast<size_t>(records) * 11);
        // Whole numbers written with a point are the same numbers; others keep
        // their fractions.
        const JSONArray* array = tree->AsArray();
        for (int i = 0; i < records; i += 7) {
            SCOPED_TRACE(i);
            const JSONObject* record = array->GetStoredAt(4 + i)->AsObject();
            ASSERT_NE(record, nullptr);
            auto member = [record](const char* name) {
                return record->FindMemberValue(Key(name).Get());
            };
            EXPECT_EQ(member("d"), member("a"));
            EXPECT_EQ(member("e")->AsNumber()->GetValue(), i % 50 + 0.25);
            EXPECT_EQ(member("f")->AsNumber()->GetValue(), i % 60);
            const JSONArray* list = member("b")->AsArray();
            EXPECT_EQ(list->GetStoredAt(5)->AsNumber()->GetValue(), i + 0.5);
        }
        std::map<const JSONNumber*, int> uses;
        for (const JSONNumber* number : numbers) {
            SCOPED_TRACE(number->GetValue());
            ASSERT_EQ(number, JSONNumber::Create(number->GetValue()).Get());
            ++uses[number];
        }
        for (const auto& [number, n] : uses) {
            SCOPED_TRACE(number->GetValue());
            const int own = std::count_if(std::begin(held), std::end(held),
                                          [number](const auto& h) { return h.Get() == number; });
            ASSERT_EQ(number->GetRefCount(), n + own);
        }
        EXPECT_EQ(held[1]->GetRefCount(), 1 + uses[held[1].Get()]);
        EXPECT_FALSE(std::signbit(held[1]->GetValue()));
    }
    EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore + 1);
    for (const auto& number : held) EXPECT_EQ(number->GetRefCount(), 1);
    EXPECT_EQ(JSONNumber::GetTableCount(), before + std::size(held));
    EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), chunks);
    // Cut within the last records, long after the first batch was made.
    for (const size_t cut : {text.size() - 1, text.size() - 40}) {
        SCOPED_TRACE(cut);
        const std::string broken = text.substr(0, cut) + "x";
        const char* cursor = broken.c_str();
        EXPECT_EQ(JSONParseText(&cursor, nullptr), nullptr);
        for (const auto& number : held) EXPECT_EQ(number->GetRefCount(), 1);
        EXPECT_EQ(JSONNumber::GetTableCount(), before + std::size(held));
        EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), chunks);
    }
}

// A name or string written with escapes is the same text as one written
// plainly, so it is the same key.
TEST(JSONParser, EscapedAndPlainTextsAreOneKey) {
    JSONValuePtr tree =
        Parse(R"([{"name": "val\/"}, {"name": "val/"}, "name", {"name": 1}])");
    ASSERT_NE(tree, nullptr);
    const JSONArray* array = tree->AsArray();
    JSONKeyPtr name = Key("name");
    JSONKeyPtr value = Key("val/");
    for (uint32_t i : {0u, 1u, 3u}) {
        SCOPED_TRACE(i);
        const JSONObject* object = array->GetStoredAt(i)->AsObject();
        ASSERT_EQ(object->GetMembers().size(), 1u);
        EXPECT_EQ(object->GetMembers()[0].key.Get(), name.Get());
    }
    EXPECT_TRUE(array->GetStoredAt(0)->AsObject()->GetMembers()[0].value->AsString()->HasKey(value));
    EXPECT_TRUE(array->GetStoredAt(1)->AsObject()->GetMembers()[0].value->AsString()->HasKey(value));
    EXPECT_TRUE(array->GetStoredAt(2)->AsString()->HasKey(name));
}

// A parse that fails after many numbers, in closed containers and in open
// ones, leaves no number behind, no reference on one held outside and no
// chunk of its own.
TEST(JSONParser, AFailedParseOfManyNumbersLeavesNoneBehind) {
    const std::string whole = ManyNumbersText(200, 0.1);
    const std::string cases[] = {
        whole.substr(0, whole.size() - 1) + ",",  // ends inside the list
        whole.substr(0, whole.size() - 1) + ", [1.5, 2.5, {\"a\": 3.5, :}]]",  // a bad name
        whole.substr(0, whole.size() / 2) + "x",  // in the middle of a record
        whole.substr(0, whole.size() - 1) + ", [" + std::string(100, '9') + ".5, 1e]]",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(text.size() - 40));
        const size_t before = JSONNumber::GetTableCount();
        const uint32_t chunks = JSONTreeArena::GetLiveChunkCount();
        JSONPtr<JSONNumber> held = JSONNumber::Create(0.1);
        const char* cursor = text.c_str();
        EXPECT_EQ(JSONParseText(&cursor, nullptr), nullptr);
        EXPECT_EQ(cursor, text.c_str());
        EXPECT_EQ(held->GetRefCount(), 1);
        held = nullptr;
        EXPECT_EQ(JSONNumber::GetTableCount(), before);
        EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), chunks);
    }
}

// The containers (with their members and elements), strings and nulls of a
// large document come from a few chunks of its parse; a small document's
// from the heap. A value held after its tree is freed keeps its own chunk,
// and stays whole and changeable (a chunk given back
// early is a use after free in sanitizer builds); the release of the last
// value of a chunk gives the chunk back, on whatever thread it runs, and a
// failed parse gives back every chunk it took.
TEST(JSONParser, ValuesOfALargeDocumentOutliveTheirTreeInTheirChunks) {
    const uint32_t before = JSONTreeArena::GetLiveChunkCount();
    JSONValuePtr small = Parse(R"({"a":[1,"b",null,{"c":[]}]})");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), before);
    std::string text = "[";
    for (int i = 0; i < 2000; ++i) {
        text += i == 0 ? "{" : ",{";
        text += "\"name\":\"item " + std::to_string(i) + "\",\"list\":[1,\"x\",null],";
        text += "\"inner\":{\"k\":\"v" + std::to_string(i) + "\"}}";
    }
    const std::string failing = text + ",{\"name\":}]";
    text += "]";
    JSONValuePtr tree = Parse(text.c_str());
    ASSERT_NE(tree, nullptr);
    EXPECT_GT(JSONTreeArena::GetLiveChunkCount(), before + 2);
    auto record = [&](uint32_t index) { return tree->AsArray()->GetAt(index)->AsObject(); };
    JSONValuePtr inner = record(1500)->GetMember(Key("inner"));
    JSONValuePtr name = record(10)->GetMember(Key("name"));
    JSONValuePtr null = record(1999)->GetMember(Key("list"))->AsArray()->GetAt(2);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(null, nullptr);
    ASSERT_NE(null->AsNull(), nullptr);
    tree = nullptr;
    EXPECT_GE(JSONTreeArena::GetLiveChunkCount(), before + 1);
    EXPECT_LE(JSONTreeArena::GetLiveChunkCount(), before + 3);
    EXPECT_EQ(inner->GetParent(), nullptr);
    EXPECT_EQ(Describe(inner), "{k:\"v1500\"}");
    EXPECT_STREQ(name->AsString()->GetText(), "item 10");
    // Members that outgrow the parse's storage move to the heap.
    inner->AsObject()->SetNumberMember(Key("added"), 5);
    inner->AsObject()->SetStringMember(Key("more"), "text");
    EXPECT_EQ(Describe(inner), "{added:5,k:\"v1500\",more:\"text\"}");
    std::thread([&] {
        inner = nullptr;
        name = nullptr;
        null = nullptr;
    }).join();
    EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), before);
    const char* cursor = failing.c_str();
    EXPECT_EQ(JSONParseText(&cursor, nullptr), nullptr);
    EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), before);
}

// The numbers a large parse makes for the first time lie in its chunks and
// are still the shared ones: a Create of the value, here or on another
// thread, and a later parse find the very instance. A number held after
// its tree is freed keeps its chunk and its table entry (a chunk given back
// early is a use after free in sanitizer builds); the release of the last
// holder, on any thread, takes it out of the table and gives the chunk back.
TEST(JSONParser, NumbersOfALargeDocumentStaySharedAndOutliveTheirTree) {
    const uint32_t chunks = JSONTreeArena::GetLiveChunkCount();
    const size_t numbers = JSONNumber::GetTableCount();
    const std::string text = ManyNumbersText(1500, 0.1);
    JSONValuePtr tree = Parse(text.c_str());
    ASSERT_NE(tree, nullptr);
    const JSONArray* records = tree->AsArray();
    ASSERT_NE(records, nullptr);
    // id 1200.25, list[0] 1200.5, deep[0] 1200.75 and z 1200.125 each once.
    JSONValuePtr id = records->GetAt(1200)->AsObject()->GetMember(Key("id"));
    ASSERT_NE(id, nullptr);
    ASSERT_NE(id->AsNumber(), nullptr);
    EXPECT_EQ(id->AsNumber()->GetValue(), 1200.25);
    EXPECT_EQ(JSONNumber::Create(1200.25).Get(), id.Get());
    JSONPtr<JSONNumber> z;
    std::thread([&] { z = JSONNumber::Create(1300.125); }).join();
    EXPECT_EQ(z.Get(), records->GetAt(1300)->AsObject()->GetMember(Key("z")).Get());
    EXPECT_EQ(z->GetRefCount(), 2);
    tree = nullptr;
    records = nullptr;
    // Two numbers of the tree are left; the others are gone from the table.
    EXPECT_EQ(JSONNumber::GetTableCount(), numbers + 2);
    EXPECT_GE(JSONTreeArena::GetLiveChunkCount(), chunks + 1);
    EXPECT_LE(JSONTreeArena::GetLiveChunkCount(), chunks + 2);
    EXPECT_EQ(id->AsNumber()->GetValue(), 1200.25);
    EXPECT_EQ(z->GetValue(), 1300.125);
    EXPECT_EQ(z->GetRefCount(), 1);
    {
        JSONValuePtr again = Parse(text.c_str());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->AsArray()->GetAt(1200)->AsObject()->GetMember(Key("id")).Get(), id.Get());
        EXPECT_EQ(again->AsArray()->GetAt(1300)->AsObject()->GetMember(Key("z")).Get(), z.Get());
    }
    EXPECT_EQ(z->GetRefCount(), 1);
    std::thread([&] {
        id = nullptr;
        z = nullptr;
    }).join();
    EXPECT_EQ(JSONNumber::GetTableCount(), numbers);
    EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), chunks);
}

// A tree freed within release scopes gives its places back to its chunks by
// the end of the outermost scope, however the scopes nest and on whichever
// thread; none is left owing.
TEST(JSONParser, ChunksOfATreeFreedWithinScopesGoByTheOutermostEnd) {
    const uint32_t chunks = JSONTreeArena::GetLiveChunkCount();
    const std::string text = ManyNumbersText(1500, 0.1);
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread);
        JSONValuePtr tree = Parse(text.c_str());
        ASSERT_NE(tree, nullptr);
        EXPECT_GT(JSONTreeArena::GetLiveChunkCount(), chunks + 2);
        auto release = [&] {
            JSONReleaseScope outer;
            {
                JSONReleaseScope inner;
                tree = nullptr;
            }
        };
        if (otherThread) {
            std::thread(release).join();
        } else {
            release();
        }
        EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), chunks);
    }
}

// Each member name and string value that a parse makes holds one reference
// to its key, however the parse came by it; a failed parse leaves every
// count as it found it.
TEST(JSONParser, EveryNameAndStringHoldsItsKey) {
    JSONKeyPtr name = Key("repeated");
    JSONKeyPtr text = Key("some text");
    std::string document = "[";
    for (int i = 0; i < 500; ++i) {
        document += i == 0 ? "" : ",";
        document += R"({"repeated": "some text", "x": {"repeated": ["some text"]}})";
    }
    const std::string failing = document + ", {\"repeated\": \"some text\" ";
    document += "]";
    {
        JSONValuePtr tree = Parse(document.c_str());
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(name->GetRefCount(), 1 + 1000);
        EXPECT_EQ(text->GetRefCount(), 1 + 1000);
    }
    EXPECT_EQ(name->GetRefCount(), 1);
    EXPECT_EQ(text->GetRefCount(), 1);
    const size_t keys = JSONKey::GetTableCount();
    const char* cursor = failing.c_str();
    EXPECT_EQ(JSONParseText(&cursor, nullptr), nullptr);
    EXPECT_EQ(name->GetRefCount(), 1);
    EXPECT_EQ(text->GetRefCount(), 1);
    EXPECT_EQ(JSONKey::GetTableCount(), keys);
}

TEST(JSONParser, ParsedContainersKnowTheirParents) {
    JSONPtr<JSONObject> root = ParseObject(R"({"o":{"a":[{"x":1}]}})");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    JSONValue* inner = root->FindPath("o");
    JSONValue* list = root->FindPath("o.a");
    EXPECT_EQ(inner->GetParent(), root.Get());
    EXPECT_EQ(list->GetParent(), inner);
    EXPECT_EQ(list->AsArray()->GetAt(0)->GetParent(), list);
}

TEST(JSONParser, ClassFormsParseOnlyTheirOwnValues) {
    const char* text = "  true";
    EXPECT_EQ(JSONBoolean::ParseText(&text).Get(), JSONBoolean::Get(true));
    EXPECT_EQ(*text, '\0');
    text = " null";
    EXPECT_EQ(JSONNull::ParseText(&text), nullptr);
    text = "nullx";
    EXPECT_NE(JSONNull::ParseText(&text), nullptr);
    EXPECT_STREQ(text, "x");
    text = "12,";
    EXPECT_EQ(JSONNumber::ParseText(&text)->GetValue(), 12);
    EXPECT_STREQ(text, ",");
    text = R"("s")";
    EXPECT_STREQ(JSONString::ParseText(&text)->GetText(), "s");
    text = "[1]";
    EXPECT_EQ(JSONObject::ParseText(&text, nullptr), nullptr);
    EXPECT_NE(JSONArray::ParseText(&text, nullptr), nullptr);
}

namespace {

// Feeds the text in the given pieces, one after the other.
class PieceReader : public JSONTextReader {
public:
    explicit PieceReader(std::vector<std::string> pieces) : m_pieces(std::move(pieces)) {}
    void Advance(uint32_t count) override {
        m_position += count;
        while (m_piece < m_pieces.size() && m_position >= m_pieces[m_piece].size()) {
            m_position -= m_pieces[m_piece].size();
            ++m_piece;
        }
    }
    const char* Current() override {
        return m_piece < m_pieces.size() ? m_pieces[m_piece].c_str() + m_position : "";
    }

private:
    std::vector<std::string> m_pieces;
    size_t m_piece = 0;
    size_t m_position = 0;
};

}  // namespace

TEST(JSONParser, ReaderFormReadsTextFedInPieces) {
    const char* whole = R"( {"a": [1, "two", {"b": null}], "c": true} )";
    PieceReader reader({R"( {"a":)", R"( [1, )", R"("two", {"b")", ": null}], ", R"("c": true} )"});
    JSONValuePtr fromPieces = JSONParseReader(reader, nullptr);
    ASSERT_NE(fromPieces, nullptr);
    EXPECT_EQ(Describe(fromPieces), Describe(Parse(whole)));
    EXPECT_STREQ(reader.Current(), " ");

    PieceReader split({R"({"a":)", "1}"});
    EXPECT_EQ(Describe(JSONParseReader(split, nullptr)), "{a:1}");
    PieceReader truncated({R"({"a":)", "[1"});
    EXPECT_EQ(JSONParseReader(truncated, nullptr), nullptr);
}

// Objects are sorted once when they close; the order must be the one that
// inserting each member as it comes gives, duplicates included (the later of
// equal names first).
// The objects are parsed as the elements of one list: objects of one parse
// that put names of the same length at the same places must still each get
// their own names.
TEST(JSONParser, MembersTakeTheOrderOfInsertionOneByOne) {
    const char* const names[] = {"alpha", "beta",     "gamma",          "delta",
                                 "k",     "SongName", "\\u00e9t\\u00e9"};
    std::mt19937 random(7);
    std::string text = "[";
    std::vector<JSONPtr<JSONObject>> expectedObjects;
    for (int round = 0; round < 80; ++round) {
        std::string object = "{";
        JSONPtr<JSONObject> expected(new JSONObject());
        // Small objects are sorted in place, larger ones through an order.
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            const char* name = names[random() % (round % 2 == 0 ? 7 : 4)];
            object += std::string(i == 0 ? "" : ",") + "\"" + name + "\":" + std::to_string(i);
            tov::utf8string decoded;
            const std::string literal = std::string("\"") + name + "\"";
            const char* cursor = literal.c_str();
            ASSERT_TRUE(JSONParseStringLiteral(decoded, &cursor));
            expected->InsertMember(JSONKey::Intern(decoded.data(), decoded.size()),
                                   JSONNumber::Create(i));
        }
        text += (round == 0 ? "" : ",") + object + "}";
        expectedObjects.push_back(expected);
    }
    text += "]";
    const char* cursor = text.c_str();
    JSONValuePtr parsed = JSONParseText(&cursor, nullptr);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(parsed->AsArray()->GetCount(), expectedObjects.size());
    for (uint32_t round = 0; round < expectedObjects.size(); ++round) {
        SCOPED_TRACE(round);
        const JSONObject* object = parsed->AsArray()->GetStoredAt(round)->AsObject();
        const JSONObject* expected = expectedObjects[round];
        ASSERT_EQ(object->GetMemberCount(), expected->GetMemberCount());
        for (uint32_t i = 0; i < object->GetMemberCount(); ++i) {
            EXPECT_EQ(object->GetMembers()[i].key.Get(), expected->GetMembers()[i].key.Get())
                << "member " << i;
            EXPECT_EQ(object->GetMembers()[i].value.Get(), expected->GetMembers()[i].value.Get())
                << "member " << i;
        }
    }
}

namespace {

// A page the test may write followed by one that may not be read: a text
// placed so that its NUL is the first page's last byte makes any read past
// the NUL fault.
class PageBeforeAGuard {
public:
    PageBeforeAGuard() : m_page(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* mapping =
            mmap(nullptr, m_page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) return;
        m_mapping = static_cast<char*>(mapping);
        if (mprotect(m_mapping + m_page, m_page, PROT_NONE) != 0) {
            munmap(m_mapping, m_page * 2);
            m_mapping = nullptr;
        }
    }
    ~PageBeforeAGuard() {
        if (m_mapping != nullptr) munmap(m_mapping, m_page * 2);
    }
    PageBeforeAGuard(const PageBeforeAGuard&) = delete;
    PageBeforeAGuard& operator=(const PageBeforeAGuard&) = delete;
    bool Ready() const { return m_mapping != nullptr; }
    // The text and its NUL, ending at the guard.
    char* Place(const std::string& text) {
        char* start = m_mapping + m_page - text.size() - 1;
        std::memcpy(start, text.c_str(), text.size() + 1);
        return start;
    }

private:
    size_t m_page;
    char* m_mapping = nullptr;
};

}  // namespace

// String literals are scanned sixteen bytes at a time: a literal whose NUL is
// the last byte before an unreadable page still parses, and one cut short by
// it fails, whatever its alignment.
TEST(JSONParser, LiteralsEndingAtAPageBoundaryAreReadSafely) {
    PageBeforeAGuard guard;
    ASSERT_TRUE(guard.Ready());
    for (size_t length = 0; length < 40; ++length) {
        for (bool closed : {true, false}) {
            std::string text = "\"" + std::string(length, 'q') + (closed ? "\"" : "");
            char* start = guard.Place(text);
            const char* cursor = start;
            JSONValuePtr value = JSONParseText(&cursor, nullptr);
            EXPECT_EQ(value != nullptr, closed) << length;
            if (value != nullptr) {
                EXPECT_EQ(std::strlen(value->AsString()->GetText()), length);
            }
        }
    }
    // Numbers too, whose digits are read a word at a time.
    for (size_t length = 1; length < 30; ++length) {
        std::string digits;
        for (size_t i = 0; i < length; ++i) digits += static_cast<char>('1' + i % 9);
        for (const std::string& text : {digits, "-" + digits, "0." + digits, digits + ".25"}) {
            char* start = guard.Place(text);
            double value = 0.0;
            size_t consumed = 0;
            ASSERT_TRUE(JSONScanNumber(start, value, consumed)) << text;
            EXPECT_EQ(consumed, text.size()) << text;
            EXPECT_EQ(value, std::strtod(text.c_str(), nullptr)) << text;
        }
    }
}

// A member name at the place where the object before had that name is
// matched as it is written, quotes and all, sixteen bytes at a time: texts
// that share its bytes but say another name (longer, shorter, escaped, with
// the name's bytes and more) must each get their own, and a document cut
// anywhere before an unreadable page must fail without reading past it.
TEST(JSONParser, NamesAtTheirExpectedPlacesAreReadAsWritten) {
    struct Case {
        const char* written;  // the second object's name, as in the text
        const char* name;     // the name it says
    };
    const Case cases[] = {
        {"name", "name"},         {"names", "names"},       {"nam", "nam"},
        {"na\\u006de", "name"},  {"nam\\\"e", "nam\"e"},  {"name\\u0000x", "name"},
        {"", ""},                 {"name\\\\", "name\\"}, {"fourteen_bytes", "fourteen_bytes"},
        {"fourteen_bytesX", "fourteen_bytesX"},
    };
    for (const Case& each : cases) {
        for (const char* first : {"name", "fourteen_bytes", "", "nam\\\"e"}) {
            SCOPED_TRACE(std::string(first) + " then " + each.written);
            const std::string text = std::string("[{\"") + first + "\": 1}, {\"" + each.written +
                                     "\": 2, \"zz\": 3}]";
            const char* cursor = text.c_str();
            JSONValuePtr parsed = JSONParseText(&cursor, nullptr);
            ASSERT_NE(parsed, nullptr);
            EXPECT_EQ(cursor, text.c_str() + text.size());
            const JSONObject* second = parsed->AsArray()->GetStoredAt(1)->AsObject();
            JSONKeyPtr said = JSONKey::Intern(each.name);
            JSONValuePtr value = second->GetMember(said);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->AsNumber()->GetValue(), 2.0);
            EXPECT_EQ(second->GetMemberCount(), 2u);
        }
    }
    PageBeforeAGuard guard;
    ASSERT_TRUE(guard.Ready());
    const std::string whole = R"([{"name": 1, "k": 2}, {"name": 3, "k": 4}, {"name"  :5,"k":6}])";
    for (size_t length = 0; length <= whole.size(); ++length) {
        const std::string text = whole.substr(0, length);
        char* start = guard.Place(text);
        const char* cursor = start;
        JSONValuePtr parsed = JSONParseText(&cursor, nullptr);
        EXPECT_EQ(parsed != nullptr, length == whole.size()) << length;
        if (parsed != nullptr) {
            EXPECT_EQ(cursor, start + text.size());
            const char* again = whole.c_str();
            tov::utf8string written;
            tov::utf8string expected;
            JSONWriteToString(parsed, written);
            JSONWriteToString(JSONParseText(&again, nullptr), expected);
            EXPECT_EQ(written, expected);
        }
    }
}

// The keywords are compared a byte at a time: one cut short by an unreadable
// page, or misspelt, fails and leaves the cursor where it was, alone or
// inside a container, and a whole one parses right before the page.
TEST(JSONParser, KeywordsCutShortAtAPageBoundaryFail) {
    PageBeforeAGuard guard;
    ASSERT_TRUE(guard.Ready());
    struct Keyword {
        std::string text;
        const char* value;
    };
    const Keyword keywords[] = {{"true", "true"}, {"false", "false"}, {"null", "null"}};
    for (const Keyword& keyword : keywords) {
        for (size_t length = 0; length <= keyword.text.size(); ++length) {
            const std::string cut = keyword.text.substr(0, length);
            const bool whole = length == keyword.text.size();
            for (const std::string& text : {cut, "[" + cut, "{\"k\":" + cut}) {
                SCOPED_TRACE(text);
                char* start = guard.Place(text);
                const char* cursor = start;
                JSONValuePtr value = JSONParseText(&cursor, nullptr);
                if (whole && text == cut) {
                    EXPECT_EQ(Describe(value), keyword.value);
                    EXPECT_EQ(cursor, start + text.size());
                } else {
                    // A container left open fails however its value ends.
                    EXPECT_EQ(value, nullptr);
                    EXPECT_EQ(cursor, start);
                }
            }
        }
    }
    for (const char* text : {"trUe", "ture", "fAlse", "falsE", "nulL", "nill", "[tru]", "[t]",
                             "{\"a\":fals}", "{\"a\":nul,\"b\":1}"}) {
        SCOPED_TRACE(text);
        const char* cursor = text;
        EXPECT_EQ(JSONParseText(&cursor, nullptr), nullptr);
        EXPECT_EQ(cursor, text);
    }
}

// Numbers of containers still open when a batch is made wait on: their
// places are renumbered, so that the list of waiting values does not keep
// every number read since. The document's outer numbers (small integers
// among them, read before any batch could give them, and a -0) sit around
// lists long enough to make several batches; every number must still be its
// own value, counted once a use, and a parse that fails after such batches
// gives every one of them back.
TEST(JSONParser, NumbersOfOpenContainersOutliveBatchesOfInnerOnes) {
    std::vector<std::string> texts;
    std::string document;
    int next = 0;
    auto number = [&](const std::string& text) {
        texts.push_back(text);
        document += text;
    };
    auto list = [&](int count) {
        document += "[";
        for (int i = 0; i < count; ++i) {
            number(std::to_string(next++) + "." + std::to_string(1 + i % 9) + "25");
            document += ",";
        }
        document += "]";
    };
    document += "[3, ";
    number("-0");
    document += ", 7.5, {\"a\": ";
    number("12");
    document += ", \"b\": ";
    list(20000);
    document += ", \"c\": ";
    number("0.5");
    document += ", \"d\": {\"e\": ";
    number("4095");
    document += ", \"f\": ";
    list(17000);
    document += ", \"g\": ";
    number("-2.75");
    document += "}, \"h\": ";
    number("12");
    document += "}, ";
    list(16500);
    document += ", ";
    number("1e-5");
    document += "]";
    texts.insert(texts.begin(), "3");
    texts.insert(texts.begin() + 2, "7.5");

    const size_t before = JSONNumber::GetTableCount();
    const uint32_t chunks = JSONTreeArena::GetLiveChunkCount();
    {
        JSONValuePtr tree = Parse(document.c_str());
        ASSERT_NE(tree, nullptr);
        // The numbers in reading order, as a walk of the tree meets them.
        std::vector<const JSONNumber*> read;
        auto walk = [&read](auto& self, const JSONValue* value) -> void {
            if (const JSONNumber* each = value->AsNumber()) {
                read.push_back(each);
            } else if (const JSONArray* array = value->AsArray()) {
                for (uint32_t i = 0; i < array->GetCount(); ++i) self(self, array->GetStoredAt(i));
            } else if (const JSONObject* object = value->AsObject()) {
                // Written in member order, which here is the text's.
                for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
                    JSONValuePtr member = object->GetMember(JSONKey::Intern(name));
                    if (member != nullptr) self(self, member.Get());
                }
            }
        };
        walk(walk, tree.Get());
        ASSERT_EQ(read.size(), texts.size());
        std::map<uint64_t, int> uses;
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            const double expected = std::strtod(texts[i].c_str(), nullptr);
            const double value = read[i]->GetValue();
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof(value)), 0);
            ASSERT_EQ(read[i], JSONNumber::Create(expected).Get());
            ++uses[std::bit_cast<uint64_t>(expected == 0.0 ? 0.0 : expected)];
        }
        for (const auto& [bits, n] : uses) {
            SCOPED_TRACE(std::bit_cast<double>(bits));
            ASSERT_EQ(JSONNumber::Create(std::bit_cast<double>(bits))->GetRefCount(), 1 + n);
        }
    }
    EXPECT_EQ(JSONNumber::GetTableCount(), before);
    EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), chunks);

    // Cut after two batches, inside an object whose outer containers hold
    // numbers still waiting.
    const std::string cut = document.substr(0, document.find(", \"g\"")) + ", :";
    const char* cursor = cut.c_str();
    EXPECT_EQ(JSONParseText(&cursor, nullptr), nullptr);
    EXPECT_EQ(cursor, cut.c_str());
    EXPECT_EQ(JSONNumber::GetTableCount(), before);
    EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), chunks);
}
