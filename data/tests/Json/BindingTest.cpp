// Path bindings and binding values: finding, losing and following a path as
// the tree changes, and how containers present the values they hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "JsonTestSupport.h"

using namespace jsontest;
using ::testing::ElementsAre;

namespace {

struct Watched {
    std::unique_ptr<JSONPathBinding> binding;
    Recorder recorder;
    Watched(JSONObject* root, const char* path) : binding(new JSONPathBinding(root, path)) {
        binding->AddListener(&recorder);
    }
    ~Watched() {
        if (binding) binding->RemoveListener(&recorder);
    }
    std::string Target() const { return Describe(binding->GetTarget()); }
};

}  // namespace

TEST(JSONPathBinding, LosesAndFindsItsTargetAsMembersComeAndGo) {
    JSONPtr<JSONObject> root = ParseObject(R"({"a":{"b":1}})");
    Watched watched(root, "a.b");
    EXPECT_EQ(watched.Target(), "1");
    root->RemoveMember(Key("a"));
    EXPECT_EQ(watched.Target(), "<none>");
    root->SetMember(Key("a"), ParseObject(R"({"b":2})"));
    EXPECT_EQ(watched.Target(), "2");
    EXPECT_THAT(watched.recorder.events, ElementsAre("lost 1", "found 2"));
}

TEST(JSONPathBinding, FollowsChangesAlongThePath) {
    struct Case {
        const char* start;
        const char* path;
        const char* setPath;
        const char* newValue;
        const char* target;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {R"({"a":5})", "a.b", "a", R"({"b":3})", "3", {"found 3"}},
        {R"({"a":{"b":1}})", "a.b", "a", R"({"b":7})", "7", {"target changed 1 -> 7"}},
        {R"({"a":{"b":1}})", "a.b", "a", "9", "<none>", {"lost 1"}},
        {R"({"a":{"b":1}})", "a.b", "a", R"({"c":1})", "<none>", {"lost 1"}},
        {R"({"a":{"b":1}})", "a.b", "a.b", R"("x")", R"("x")", {R"(target changed 1 -> "x")"}},
        {R"({"a":{"b":1}})", "a.b", "a.c", "2", "1", {}},
        {R"({"a":{}})", "a.b.c", "a.b", "{}", "<none>", {}},
        {R"({"a":{"b":{}}})", "a.b.c", "a.b.c", "4", "4", {"found 4"}},
        {R"({"a":{"b":{"c":4}}})", "a.b.c", "x", "1", "4", {}},
        {R"({"a":{"b":{"c":4}}})", "a..c", "a..c", "6", "6", {"found 6"}},
        {"{}", "", "a", "1", "{a:1}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.path + " set " + c.setPath);
        JSONPtr<JSONObject> root = ParseObject(c.start);
        Watched watched(root, c.path);
        root->SetPath(c.setPath, Parse(c.newValue));
        EXPECT_EQ(watched.Target(), c.target);
        EXPECT_EQ(watched.recorder.events, c.events);
    }
}

// After a level has been replaced the binding listens to the new objects
// only: changes inside the old branch are no longer heard.
TEST(JSONPathBinding, StopsListeningToObjectsThatLeftThePath) {
    JSONPtr<JSONObject> root = ParseObject(R"({"a":{"b":{"c":1}}})");
    JSONValuePtr oldBranch = root->FindPath("a.b");
    Watched watched(root, "a.b.c");
    root->SetPath("a.b", ParseObject(R"({"c":2})"));
    oldBranch->AsObject()->SetNumberMember(Key("c"), 3);
    root->SetPath("a.b.c", JSONNumber::Create(4));
    EXPECT_EQ(watched.Target(), "4");
    EXPECT_THAT(watched.recorder.events,
                ElementsAre("target changed 1 -> 2", "target changed 2 -> 4"));
}

TEST(JSONPathBinding, DestructionAnnouncesAndLeavesEveryObject) {
    JSONPtr<JSONObject> root = ParseObject(R"({"a":{"b":1}})");
    Watched watched(root, "a.b");
    watched.binding.reset();
    EXPECT_THAT(watched.recorder.events, ElementsAre("binding destroyed"));
    // Nobody is left listening: these changes must reach no freed binding.
    root->SetPath("a.b", JSONNumber::Create(2));
    root->RemoveMember(Key("a"));
}

TEST(JSONBindingValue, ForwardsToItsTargetButKeepsItsOwnType) {
    JSONPtr<JSONObject> root = ParseObject(R"({"n":4,"o":{"x":1}})");
    JSONPtr<JSONBindingValue> number(new JSONBindingValue(root, "n"));
    JSONPtr<JSONBindingValue> object(new JSONBindingValue(root, "o"));
    JSONPtr<JSONBindingValue> missing(new JSONBindingValue(root, "none"));
    EXPECT_EQ(number->GetType(), kJSONTypeBindingValue);
    EXPECT_EQ(number->AsNumber(), root->GetMember(Key("n"))->AsNumber());
    EXPECT_EQ(number->AsObject(), nullptr);
    EXPECT_TRUE(object->IsContainer());
    EXPECT_EQ(Describe(object->FindPath("x")), "1");
    EXPECT_EQ(missing->AsNull(), nullptr);
    EXPECT_NE(missing->GetTarget(), nullptr);
    EXPECT_EQ(missing->GetTarget(), missing->GetPlaceholder());
    EXPECT_EQ(number->GetParent(), nullptr);
    EXPECT_FALSE(number->DetachFromParent());
    EXPECT_EQ(Write(number), "4.000000");
    EXPECT_EQ(Write(missing), "null");
}

TEST(JSONBindingValue, CloneBindsTheSamePathWithItsOwnBinding) {
    JSONPtr<JSONObject> root = ParseObject(R"({"x":{"y":{"z":"deep"}}})");
    JSONPtr<JSONBindingValue> original(new JSONBindingValue(root, "x.y.z"));
    JSONValuePtr copy = original->Clone();
    JSONBindingValue* clone = copy->AsBindingValue();
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetBinding(), original->GetBinding());
    EXPECT_EQ(clone->GetBinding()->GetRoot(), root.Get());
    EXPECT_EQ(clone->GetTarget(), original->GetTarget());
    root->SetPath("x.y.z", JSONNumber::Create(8));
    EXPECT_EQ(Describe(clone->GetTarget()), "8");
    EXPECT_EQ(Describe(original->GetTarget()), "8");
}

TEST(JSONBindingValue, AnArrayPresentsItsTargetAndAnnouncesRetargetingAsReplacement) {
    JSONPtr<JSONObject> root = ParseObject(R"({"src":{}})");
    JSONPtr<JSONArray> array(new JSONArray());
    array->Append(JSONNumber::Create(0));
    Recorder recorder;
    array->AddListener(&recorder);
    array->Append(JSONValuePtr(new JSONBindingValue(root, "src.v")));
    JSONValuePtr unresolved = array->GetAt(1);
    ASSERT_NE(unresolved, nullptr);
    EXPECT_NE(unresolved->AsNull(), nullptr);
    EXPECT_EQ(array->GetAt(2), nullptr);

    root->SetPath("src.v", JSONNumber::Create(1));
    root->SetPath("src.v", JSONNumber::Create(2));
    root->RemovePath("src.v");
    EXPECT_THAT(recorder.events, ElementsAre("inserted 1 null", "replaced 1 null -> 1",
                                             "replaced 1 1 -> 2", "replaced 1 2 -> null"));
    array->RemoveListener(&recorder);
}

TEST(JSONBindingValue, AnObjectPresentsItsTargetAndAnnouncesRetargetingAsChange) {
    JSONPtr<JSONObject> root = ParseObject(R"({"data":{"v":{"inner":1}}})");
    JSONPtr<JSONObject> view(new JSONObject());
    Recorder recorder;
    view->AddListener(&recorder);
    view->SetBindingMember(Key("link"), root, "data.v");
    EXPECT_EQ(Describe(view->GetMember(Key("link"))), "{inner:1}");
    int32_t inner = 0;
    EXPECT_TRUE(JSONGetIntAtPath("link.inner", view, inner));
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(Write(view), "{\n\t\"link\" : {\n\t\t\"inner\" : 1.000000\n\t}\n}");

    root->SetPath("data.v", JSONNumber::Create(5));
    root->RemovePath("data.v");
    root->SetPath("data.v", JSONNumber::Create(6));
    view->RemoveMember(Key("link"));
    EXPECT_THAT(recorder.events,
                ElementsAre("added link {inner:1}", "changed link {inner:1} -> 5",
                            "changed link 5 -> null", "changed link null -> 6", "removed link 6"));
    // Once removed the object no longer hears the binding.
    root->SetPath("data.v", JSONNumber::Create(7));
    EXPECT_EQ(recorder.events.size(), 5u);
    view->RemoveListener(&recorder);
}

// A binding value outliving the object that held it must not call back into it.
TEST(JSONBindingValue, OutlivesTheContainersThatHeldIt) {
    JSONPtr<JSONObject> root = ParseObject(R"({"v":1})");
    JSONValuePtr binding(new JSONBindingValue(root, "v"));
    {
        JSONPtr<JSONObject> holder(new JSONObject());
        holder->SetMember(Key("b"), binding);
        JSONPtr<JSONArray> list(new JSONArray());
        list->Append(binding);
        JSONPtr<JSONObject> replaced = ParseObject(R"({"b":0})");
        JSONPtr<JSONObject> source(new JSONObject());
        source->SetMember(Key("b"), binding);
        replaced->Merge(source, true);
        replaced->Merge(ParseObject(R"({"b":2})"), true);
    }
    root->SetNumberMember(Key("v"), 3);
    EXPECT_EQ(Describe(binding->AsBindingValue()->GetTarget()), "3");
}
