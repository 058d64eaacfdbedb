// Freeing a large parsed tree whole: what its values hold of names, numbers
// and booleans goes from its ledger and its chunks go without a walk, but
// only while nothing changed it and nothing else holds one of its values;
// otherwise it goes value by value. Either way every count, table and chunk
// ends as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "JsonTestSupport.h"
#include "data/json/JSONTreeArena.h"

using namespace jsontest;

namespace {

// Records with names of their own, repeated names and texts, numbers of
// their own and repeated ones, booleans, nulls and nested containers.
std::string RecordsText(int records, const char* tag) {
    std::string text = "{\"kind\": \"records\", \"count\": 3.5, \"records\": [";
    char line[320];
    for (int i = 0; i < records; ++i) {
        std::snprintf(line, sizeof(line),
                      "%s{\"id\": %d.375, \"name\": \"%s %d\", \"flag\": %s, \"none\": null, "
                      "\"shared\": \"same text\", \"list\": [%d.625, 2, 0.1, true, {\"deep\": "
                      "[%d.875, \"same text\"]}]}",
                      i == 0 ? "" : ",", i, tag, i, i % 3 == 0 ? "true" : "false", i, i);
        text += line;
    }
    return text + "]}";
}

// The counts a parse and its release must leave as they found them.
struct Counts {
    size_t keys;
    size_t numbers;
    uint32_t chunks;
    int32_t sameText;
    int32_t pointOne;
    int32_t trueValue;
    int32_t falseValue;
};

Counts Measure(const JSONKeyPtr& sameText, const JSONPtr<JSONNumber>& pointOne) {
    return Counts{JSONKey::GetTableCount(),
                  JSONNumber::GetTableCount(),
                  JSONTreeArena::GetLiveChunkCount(),
                  sameText->GetRefCount(),
                  pointOne->GetRefCount(),
                  JSONBoolean::Get(true)->GetRefCount(),
                  JSONBoolean::Get(false)->GetRefCount()};
}

void ExpectSame(const Counts& now, const Counts& before) {
    EXPECT_EQ(now.keys, before.keys);
    EXPECT_EQ(now.numbers, before.numbers);
    EXPECT_EQ(now.chunks, before.chunks);
    EXPECT_EQ(now.sameText, before.sameText);
    EXPECT_EQ(now.pointOne, before.pointOne);
    EXPECT_EQ(now.trueValue, before.trueValue);
    EXPECT_EQ(now.falseValue, before.falseValue);
}

JSONObject* Record(const JSONValuePtr& tree, uint32_t index) {
    JSONValue* records = tree->AsObject()->FindPath("records");
    return records->AsArray()->GetAt(index)->AsObject();
}

}  // namespace

// What is done to a tree before its release decides whether it goes whole;
// each way it leaves every count, table and chunk as it found them, and a
// value held past the tree stays whole and readable.
TEST(JSONTreeFree, EveryWayOfFreeingLeavesTheCountsAsTheyWere) {
    JSONKeyPtr sameText = Key("same text");
    JSONPtr<JSONNumber> pointOne = JSONNumber::Create(0.1);
    const std::string text = RecordsText(800, "record");
    struct Case {
        const char* what;
        bool whole;
        // Done to the tree; may hand back a value to hold past it.
        std::function<JSONValuePtr(JSONValuePtr&)> act;
    };
    const Case cases[] = {
        {"nothing", true, [](JSONValuePtr&) { return JSONValuePtr(); }},
        {"values read and let go", true,
         [](JSONValuePtr& tree) {
             JSONValuePtr name = Record(tree, 500)->GetMember(Key("name"));
             JSONValuePtr list = Record(tree, 20)->GetMember(Key("list"));
             JSONValueVector children;
             Record(tree, 7)->GetChildren(children);
             EXPECT_STREQ(name->AsString()->GetText(), "record 500");
             EXPECT_EQ(list->AsArray()->GetCount(), 5u);
             return JSONValuePtr();
         }},
        {"a member set", false,
         [](JSONValuePtr& tree) {
             Record(tree, 300)->SetNumberMember(Key("id"), 12.5);
             return JSONValuePtr();
         }},
        {"an element removed", false,
         [](JSONValuePtr& tree) {
             Record(tree, 300)->FindPath("list")->AsArray()->RemoveAt(4);
             return JSONValuePtr();
         }},
        {"a value held past the tree", false,
         [](JSONValuePtr& tree) { return Record(tree, 640)->GetMember(Key("list")); }},
        {"a string also stored elsewhere", false,
         [](JSONValuePtr& tree) {
             JSONPtr<JSONArray> elsewhere(new JSONArray());
             elsewhere->Append(Record(tree, 9)->GetMember(Key("shared")));
             return JSONValuePtr(elsewhere);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const Counts before = Measure(sameText, pointOne);
        const uint32_t wholeBefore = JSONTreeArena::GetWholeFreeCount();
        JSONValuePtr tree = Parse(text.c_str());
        ASSERT_NE(tree, nullptr);
        EXPECT_GT(JSONTreeArena::GetLiveChunkCount(), before.chunks + 2);
        EXPECT_EQ(sameText->GetRefCount(), before.sameText + 1600);
        EXPECT_EQ(pointOne->GetRefCount(), before.pointOne + 800);
        JSONValuePtr kept = test.act(tree);
        tree = nullptr;
        EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore + (test.whole ? 1 : 0));
        if (kept != nullptr) {
            if (const JSONArray* list = kept->AsArray(); list != nullptr && list->GetCount() == 5) {
                EXPECT_EQ(list->GetParent(), nullptr);
                EXPECT_EQ(Describe(list), "[640.625,2,0.10000000000000001,true,{deep:[640.875,\"same text\"]}]");
            } else {
                EXPECT_EQ(Describe(kept), "[\"same text\"]");
            }
            EXPECT_GE(JSONTreeArena::GetLiveChunkCount(), before.chunks + 1);
            kept = nullptr;
        }
        ExpectSame(Measure(sameText, pointOne), before);
    }
}

// The numbers a tree made first are the shared ones, in its chunks: another
// tree that holds them keeps those chunks after the first is freed whole,
// and reads the very values until it goes too.
TEST(JSONTreeFree, ATreeFreedWholeLeavesTheNumbersAnotherTreeHolds) {
    JSONKeyPtr sameText = Key("same text");
    JSONPtr<JSONNumber> pointOne = JSONNumber::Create(0.1);
    const Counts before = Measure(sameText, pointOne);
    const uint32_t wholeBefore = JSONTreeArena::GetWholeFreeCount();
    const std::string text = RecordsText(600, "first");
    JSONValuePtr first = Parse(text.c_str());
    ASSERT_NE(first, nullptr);
    JSONValuePtr second = Parse(text.c_str());
    ASSERT_NE(second, nullptr);
    const JSONValue* id = Record(second, 450)->FindPath("id");
    EXPECT_EQ(id, Record(first, 450)->FindPath("id"));
    const size_t numbersOfBoth = JSONNumber::GetTableCount();
    first = nullptr;
    EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore + 1);
    // The second tree holds every number the first one made.
    EXPECT_EQ(JSONNumber::GetTableCount(), numbersOfBoth);
    EXPECT_GT(JSONTreeArena::GetLiveChunkCount(), before.chunks + 2);
    EXPECT_EQ(id->AsNumber()->GetValue(), 450.375);
    EXPECT_EQ(Describe(Record(second, 599)->FindPath("list")),
              "[599.625,2,0.10000000000000001,true,{deep:[599.875,\"same text\"]}]");
    std::thread([&] { second = nullptr; }).join();
    EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore + 2);
    ExpectSame(Measure(sameText, pointOne), before);
}

// A record moved out of its tree into another object is no longer the
// tree's: it outlives the tree with its parent, members and counts, and its
// last release gives back the chunks it kept.
TEST(JSONTreeFree, AValueMovedOutOfATreeOutlivesIt) {
    JSONKeyPtr sameText = Key("same text");
    JSONPtr<JSONNumber> pointOne = JSONNumber::Create(0.1);
    const Counts before = Measure(sameText, pointOne);
    const uint32_t wholeBefore = JSONTreeArena::GetWholeFreeCount();
    JSONPtr<JSONObject> keeper(new JSONObject());
    {
        const std::string text = RecordsText(700, "moved");
        JSONValuePtr tree = Parse(text.c_str());
        ASSERT_NE(tree, nullptr);
        keeper->SetMember(Key("taken"), JSONValuePtr(Record(tree, 333)));
        EXPECT_EQ(tree->AsObject()->FindPath("records")->AsArray()->GetCount(), 699u);
    }
    EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore);
    JSONValuePtr taken = keeper->GetMember(Key("taken"));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetParent(), keeper.Get());
    EXPECT_EQ(Describe(taken),
              "{flag:true,id:333.375,list:[333.625,2,0.10000000000000001,true,{deep:[333.875,"
              "\"same text\"]}],name:\"moved 333\",none:null,shared:\"same text\"}");
    EXPECT_EQ(sameText->GetRefCount(), before.sameText + 2);
    EXPECT_EQ(pointOne->GetRefCount(), before.pointOne + 1);
    EXPECT_GE(JSONTreeArena::GetLiveChunkCount(), before.chunks + 1);
    taken = nullptr;
    keeper = nullptr;
    ExpectSame(Measure(sameText, pointOne), before);
}

// A tree's values held by a container of the parse's heap part (here the
// records list, held while the document's root goes) go whole with that
// container; a failed parse leaves nothing, and frees nothing whole.
TEST(JSONTreeFree, ATreeGoesWholeWithItsLastHolderAndAFailedParseLeavesNothing) {
    JSONKeyPtr sameText = Key("same text");
    JSONPtr<JSONNumber> pointOne = JSONNumber::Create(0.1);
    const Counts before = Measure(sameText, pointOne);
    const uint32_t wholeBefore = JSONTreeArena::GetWholeFreeCount();
    const std::string text = RecordsText(500, "held");
    JSONValuePtr tree = Parse(text.c_str());
    ASSERT_NE(tree, nullptr);
    JSONValuePtr records = tree->AsObject()->GetMember(Key("records"));
    tree = nullptr;
    EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore);
    EXPECT_EQ(records->GetParent(), nullptr);
    EXPECT_EQ(Describe(records->AsArray()->GetAt(499)->AsObject()->GetMember(Key("name"))),
              "\"held 499\"");
    records = nullptr;
    EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore + 1);
    ExpectSame(Measure(sameText, pointOne), before);

    for (const std::string& failing :
         {text.substr(0, text.size() - 2) + ", {\"id\": 1.5, :}]}", text.substr(0, text.size() / 2)}) {
        const char* cursor = failing.c_str();
        EXPECT_EQ(JSONParseText(&cursor, nullptr), nullptr);
        EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore + 1);
        ExpectSame(Measure(sameText, pointOne), before);
    }
}

// A long list of numbers of their own fills chunks with numbers alone: held
// by a list in a chunk, each such chunk goes with its last number when the
// tree is freed whole, and one another holder keeps its chunk; held by the
// document's root on the heap, they may go before the tree's other values
// do, and the whole free must not read those chunks.
TEST(JSONTreeFree, ChunksOfNumbersAloneGoWithTheirNumbers) {
    JSONKeyPtr sameText = Key("same text");
    JSONPtr<JSONNumber> pointOne = JSONNumber::Create(0.1);
    std::string numbers;
    for (int i = 0; i < 20000; ++i) numbers += (i == 0 ? "" : ",") + std::to_string(i) + ".5";
    // After the parse's first values (on the heap), so that the objects and
    // the inner list lie in chunks.
    std::string objects;
    for (int i = 0; i < 70; ++i) objects += "{\"a\": 1},";
    for (const bool inChunk : {true, false}) {
        SCOPED_TRACE(inChunk);
        const Counts before = Measure(sameText, pointOne);
        const uint32_t wholeBefore = JSONTreeArena::GetWholeFreeCount();
        const std::string text = inChunk ? "[" + objects + "[" + numbers + "]]"
                                         : "[" + objects + numbers + "]";
        JSONValuePtr tree = Parse(text.c_str());
        ASSERT_NE(tree, nullptr);
        EXPECT_GT(JSONTreeArena::GetLiveChunkCount(), before.chunks + 4);
        JSONPtr<JSONNumber> kept = JSONNumber::Create(17777.5);
        const JSONValue* list = inChunk ? tree->AsArray()->GetStoredAt(70) : tree.Get();
        EXPECT_EQ(JSONTreeArena::InChunk(list), inChunk);
        EXPECT_EQ(kept.Get(), list->AsArray()->GetStoredAt(inChunk ? 17777 : 17777 + 70));
        tree = nullptr;
        EXPECT_EQ(JSONTreeArena::GetWholeFreeCount(), wholeBefore + 1);
        EXPECT_EQ(JSONNumber::GetTableCount(), before.numbers + 1);
        EXPECT_EQ(JSONTreeArena::GetLiveChunkCount(), before.chunks + 1);
        EXPECT_EQ(kept->GetValue(), 17777.5);
        kept = nullptr;
        ExpectSame(Measure(sameText, pointOne), before);
    }
}
