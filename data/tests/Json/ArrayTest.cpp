// Arrays: element operations, the announcements each makes, cloning and the
// listener-set rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "JsonTestSupport.h"

using namespace jsontest;
using ::testing::ElementsAre;

namespace {

JSONPtr<JSONArray> ParseArray(const char* text) {
    JSONValuePtr value = Parse(text);
    return value != nullptr ? JSONPtr<JSONArray>(value->AsArray()) : nullptr;
}

}  // namespace

TEST(JSONArray, EachOperationAnnouncesItsChange) {
    JSONPtr<JSONArray> array = ParseArray(R"(["a","b","c"])");
    Recorder recorder;
    array->AddListener(&recorder);

    EXPECT_TRUE(array->InsertAt(JSONValuePtr(new JSONString("x")), 100));
    EXPECT_TRUE(array->InsertAt(JSONValuePtr(new JSONString("y")), 0));
    EXPECT_TRUE(array->SetAt(JSONNumber::Create(5), 1));
    EXPECT_TRUE(array->Move(0, 4));
    EXPECT_FALSE(array->Move(1, 1));
    EXPECT_FALSE(array->Move(0, 5));
    EXPECT_TRUE(array->RemoveAt(0));
    EXPECT_FALSE(array->RemoveAt(4));
    EXPECT_FALSE(array->SetAt(JSONNumber::Create(1), 4));

    EXPECT_EQ(Describe(array), R"(["b","c","x","y"])");
    EXPECT_THAT(recorder.events,
                ElementsAre(R"(inserted 3 "x")", R"(inserted 0 "y")", R"(replaced 1 "a" -> 5)",
                            "moved 0 -> 4", "removed 0 5"));
    array->RemoveListener(&recorder);
}

TEST(JSONArray, SetAtRefusesAContainerThatIsAlreadyAnElement) {
    JSONPtr<JSONArray> array = ParseArray("[[1],[2]]");
    JSONValuePtr first = array->GetAt(0);
    Recorder recorder;
    array->AddListener(&recorder);
    EXPECT_FALSE(array->SetAt(first, 0));
    EXPECT_FALSE(array->SetAt(first, 1));
    EXPECT_EQ(Describe(array), "[[1],[2]]");
    EXPECT_TRUE(recorder.events.empty());
    array->RemoveListener(&recorder);
}

// Numbers and booleans are shared instances: storing one where an equal one
// already is must work.
TEST(JSONArray, SetAtAcceptsASharedScalarThatIsAlreadyAnElement) {
    JSONPtr<JSONArray> array = ParseArray("[true,false,1,2]");
    EXPECT_TRUE(array->SetAt(JSONValuePtr(JSONBoolean::Get(true)), 1));
    EXPECT_TRUE(array->SetAt(JSONNumber::Create(1), 3));
    EXPECT_TRUE(array->SetAt(JSONNumber::Create(1), 2));
    EXPECT_EQ(Describe(array), "[true,true,1,1]");
}

TEST(JSONArray, AppendingItsOwnContainerMovesItToTheEnd) {
    JSONPtr<JSONArray> array = ParseArray(R"([{"k":1},2])");
    JSONValuePtr object = array->GetAt(0);
    Recorder recorder;
    array->AddListener(&recorder);
    EXPECT_TRUE(array->Append(object));
    EXPECT_EQ(Describe(array), R"([2,{k:1}])");
    EXPECT_EQ(object->GetParent(), array.Get());
    EXPECT_THAT(recorder.events, ElementsAre("removed 0 {k:1}", "inserted 1 {k:1}"));
    array->RemoveListener(&recorder);
}

TEST(JSONArray, MovingAnElementToAnotherArrayAnnouncesBoth) {
    JSONPtr<JSONArray> from = ParseArray("[[1]]");
    JSONPtr<JSONArray> to = ParseArray("[]");
    Recorder fromRecorder("from");
    Recorder toRecorder("to");
    from->AddListener(&fromRecorder);
    to->AddListener(&toRecorder);
    JSONValuePtr inner = from->GetAt(0);
    EXPECT_TRUE(to->Append(inner));
    EXPECT_EQ(inner->GetParent(), to.Get());
    EXPECT_EQ(from->GetCount(), 0u);
    EXPECT_THAT(fromRecorder.events, ElementsAre("from: removed 0 [1]"));
    EXPECT_THAT(toRecorder.events, ElementsAre("to: inserted 0 [1]"));
    EXPECT_TRUE(inner->DetachFromParent());
    EXPECT_THAT(toRecorder.events, ElementsAre("to: inserted 0 [1]", "to: removed 0 [1]"));
    from->RemoveListener(&fromRecorder);
    to->RemoveListener(&toRecorder);
}

TEST(JSONArray, TakeAllAppendsEverythingAndEmptiesTheSource) {
    JSONPtr<JSONArray> target = ParseArray(R"(["a"])");
    JSONPtr<JSONArray> source = ParseArray(R"(["x",["y"]])");
    JSONValuePtr inner = source->GetAt(1);
    Recorder targetRecorder("target");
    Recorder sourceRecorder("source");
    target->AddListener(&targetRecorder);
    source->AddListener(&sourceRecorder);
    target->TakeAll(source);
    EXPECT_EQ(Describe(target), R"(["a","x",["y"]])");
    EXPECT_EQ(source->GetCount(), 0u);
    EXPECT_EQ(inner->GetParent(), target.Get());
    EXPECT_THAT(targetRecorder.events,
                ElementsAre(R"(target: inserted 1 "x")", R"(target: inserted 2 ["y"])"));
    EXPECT_THAT(sourceRecorder.events,
                ElementsAre(R"(source: removed 0 "x")", R"(source: removed 1 ["y"])"));
    target->TakeAll(target);
    EXPECT_EQ(target->GetCount(), 3u);
    target->RemoveListener(&targetRecorder);
    source->RemoveListener(&sourceRecorder);
}

TEST(JSONArray, CloneIsDeepExceptForSharedScalars) {
    JSONPtr<JSONArray> array = ParseArray("[true,[1],null]");
    JSONValuePtr copy = array->Clone();
    JSONArray* clone = copy->AsArray();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetParent(), nullptr);
    EXPECT_EQ(clone->GetAt(0).Get(), array->GetAt(0).Get());
    EXPECT_NE(clone->GetAt(1).Get(), array->GetAt(1).Get());
    EXPECT_EQ(clone->GetAt(1)->GetParent(), clone);
    EXPECT_NE(clone->GetAt(2).Get(), array->GetAt(2).Get());
    EXPECT_EQ(Describe(clone), "[true,[1],null]");
}

TEST(JSONArray, DestructionAnnouncesAndOrphansContainerElements) {
    JSONValuePtr inner;
    Recorder recorder;
    {
        JSONPtr<JSONArray> array = ParseArray("[[1]]");
        inner = array->GetAt(0);
        array->AddListener(&recorder);
    }
    EXPECT_THAT(recorder.events, ElementsAre("array destroyed"));
    EXPECT_EQ(inner->GetParent(), nullptr);
}

namespace {

struct RemovalContext {
    JSONArray* array;
    Recorder* other;
};

void RemoveOtherAndSelf(Recorder& recorder) {
    auto* context = static_cast<RemovalContext*>(recorder.context);
    context->array->RemoveListener(context->other);
    context->array->RemoveListener(&recorder);
}

}  // namespace

// A listener that leaves, or makes another leave, during an announcement:
// whoever left is not called afterwards, and freeing the emptied set is safe.
TEST(JSONArray, ListenersThatLeaveDuringAnAnnouncementAreSkipped) {
    JSONPtr<JSONArray> array = ParseArray("[]");
    Recorder first("first");
    Recorder second("second");
    RemovalContext firstContext{array, &second};
    RemovalContext secondContext{array, &first};
    first.onEvent = &RemoveOtherAndSelf;
    first.context = &firstContext;
    second.onEvent = &RemoveOtherAndSelf;
    second.context = &secondContext;
    array->AddListener(&first);
    array->AddListener(&second);
    array->Append(JSONNumber::Create(1));
    EXPECT_EQ(first.events.size() + second.events.size(), 1u);
    array->Append(JSONNumber::Create(2));
    EXPECT_EQ(first.events.size() + second.events.size(), 1u);
}

// Clear removes the stored values, binding values included, although a
// binding reports its target as the child.
TEST(JSONContainer, ClearRemovesEveryElementAndMemberBindingsIncluded) {
    JSONPtr<JSONObject> root = ParseObject(R"({"v":1})");
    JSONPtr<JSONArray> array = ParseArray("[[1],2]");
    JSONValuePtr inner = array->GetAt(0);
    array->Append(JSONValuePtr(new JSONBindingValue(root, "v")));
    Recorder recorder;
    array->AddListener(&recorder);
    array->Clear();
    EXPECT_EQ(array->GetCount(), 0u);
    EXPECT_EQ(inner->GetParent(), nullptr);
    EXPECT_THAT(recorder.events, ElementsAre("removed 0 [1]", "removed 0 2", "removed 0 1"));
    // The binding no longer reports to the array.
    root->SetNumberMember(Key("v"), 5);
    EXPECT_EQ(recorder.events.size(), 3u);
    array->RemoveListener(&recorder);

    JSONPtr<JSONObject> object = ParseObject(R"({"a":{},"b":2})");
    object->SetBindingMember(Key("link"), root, "v");
    object->Clear();
    EXPECT_EQ(Describe(object), "{}");
    EXPECT_EQ(object->GetMemberCount(), 0u);
}
