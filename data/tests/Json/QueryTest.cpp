// Queries: building, sorting, following the source's changes and the path's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "Foundation/tov/tests/Support/TestRandom.h"
#include "JsonTestSupport.h"

using namespace jsontest;
using ::testing::ElementsAre;

namespace {

// The text is spliced in as the value of Entries, so it must be one whole JSON value: ["a","b"]
// gives {"Songs":{"Entries":["a","b"]}}.
JSONPtr<JSONObject> Songs(const char* entries) {
    return ParseObject((std::string(R"({"Songs":{"Entries":)") + entries + "}}").c_str());
}

// Walks the path anew on every call and returns a plain pointer into the tree, so the result is
// good only while the root still holds that array.
JSONArray* Entries(JSONObject* root) {
    return JSONGetArrayAtPath("Songs.Entries", root);
}

}  // namespace

TEST(JSONQuery, UnsortedQueryKeepsSourceOrderAndAppends) {
    JSONPtr<JSONObject> root = Songs(R"(["a","b"])");
    JSONQuery query(kJSONQueryUnsorted, root, "Songs.Entries", "", "");
    Recorder recorder;
    query.AddListener(&recorder);
    EXPECT_TRUE(query.HasSource());
    EXPECT_THAT(Results(query), ElementsAre(R"("a")", R"("b")"));
    Entries(root)->Append(JSONValuePtr(new JSONString("c")));
    // Inserted at the front of the source, "z" still lands at the end of the results, index 3,
    // because an unsorted query appends whatever arrives.
    Entries(root)->InsertAt(JSONValuePtr(new JSONString("z")), 0);
    // The move turns the source from z,a,b,c into a,b,c,z. It raises no event and leaves the
    // results as they were, so only the two insertions are recorded below.
    Entries(root)->Move(0, 3);
    EXPECT_THAT(Results(query), ElementsAre(R"("a")", R"("b")", R"("c")", R"("z")"));
    EXPECT_THAT(recorder.events,
                ElementsAre(R"(result inserted 2 "c")", R"(result inserted 3 "z")"));
    // Four results fill indexes 0 to 3; the index just past them gives null.
    EXPECT_EQ(query.GetAt(4), nullptr);
    // The recorder is declared after the query and so destroyed before it; taking it off first
    // leaves the query no pointer to a dead listener.
    query.RemoveListener(&recorder);
}

TEST(JSONQuery, SortsByAKeyPathWithMissingValuesAtTheAscendingEnd) {
    const char* entries = R"([{"id":"n3","s":{"r":3}},{"id":"none"},{"id":"n1","s":{"r":1}},)"
                          R"({"id":"text","s":{"r":"x"}},{"id":"n2","s":{"r":2}}])";
    struct Case {
        int32_t mode;
        std::vector<std::string> ids;
    };
    // Ascending order puts numbers first, then the text "x", then the entry without s.r;
    // descending is the exact reverse. A mode of 7, which has no named constant here, is expected
    // to sort like descending.
    const Case cases[] = {
        {kJSONQueryAscending, {"n1", "n2", "n3", "text", "none"}},
        {kJSONQueryAscendingSpecial, {"n1", "n2", "n3", "text", "none"}},
        {kJSONQueryDescending, {"none", "text", "n3", "n2", "n1"}},
        {7, {"none", "text", "n3", "n2", "n1"}},
        {kJSONQueryUnsorted, {"n3", "none", "n1", "text", "n2"}},
    };
    JSONPtr<JSONObject> root = Songs(entries);
    for (const Case& c : cases) {
        JSONQuery query(c.mode, root, "Songs.Entries", "s.r", nullptr);
        std::vector<std::string> ids;
        for (uint32_t i = 0; i < query.GetCount(); ++i) {
            tov::utf8string id;
            JSONGetStringAtPath("id", query.GetAt(i), id);
            ids.push_back(id.c_str());
        }
        EXPECT_EQ(ids, c.ids) << c.mode;
    }
}

TEST(JSONQuery, ComparesTextWithoutCaseAndBooleansTrueFirst) {
    JSONPtr<JSONObject> root = Songs(R"(["Banana","apple","Cherry",false,true])");
    JSONQuery query(kJSONQueryAscending, root, "Songs.Entries", "", nullptr);
    // Sort keys walk from each entry; scalars have no members, so nothing sorts.
    EXPECT_THAT(Results(query),
                ElementsAre(R"("Banana")", R"("apple")", R"("Cherry")", "false", "true"));

    // Comparing bytes would put "Banana" before "apple", since capital letters have lower codes.
    // Both booleans come before any text.
    JSONPtr<JSONObject> named =
        Songs(R"([{"n":"Banana"},{"n":"apple"},{"n":"cherry"},{"n":false},{"n":true}])");
    JSONQuery byName(kJSONQueryAscending, named, "Songs.Entries", "n", nullptr);
    EXPECT_THAT(Results(byName), ElementsAre("{n:true}", "{n:false}", R"({n:"apple"})",
                                             R"({n:"Banana"})", R"({n:"cherry"})"));
}

TEST(JSONQuery, SecondaryKeysOrderEntriesWithEqualPrimaryValues) {
    // In the source "z" precedes "y" and "b" precedes "a" within equal p, so keeping source order
    // for ties would fail here.
    JSONPtr<JSONObject> root =
        Songs(R"([{"p":2,"s":"b"},{"p":1,"s":"z"},{"p":2,"s":"a"},{"p":1,"s":"y"}])");
    JSONQuery query(kJSONQueryAscending, root, "Songs.Entries", "p", "s");
    EXPECT_THAT(Results(query), ElementsAre(R"({p:1,s:"y"})", R"({p:1,s:"z"})", R"({p:2,s:"a"})",
                                            R"({p:2,s:"b"})"));
}

TEST(JSONQuery, FollowsThePathAsItStopsAndStartsResolving) {
    JSONPtr<JSONObject> root = Songs(R"([1,2])");
    JSONQuery query(kJSONQueryUnsorted, root, "Songs.Entries", nullptr, nullptr);
    Recorder recorder;
    query.AddListener(&recorder);

    // This reference keeps the removed subtree alive so that the same object can be put back
    // below.
    JSONValuePtr songs = root->GetMember(Key("Songs"));
    // Removing an ancestor of the array is enough to stop the path resolving, and the results
    // empty with it.
    root->RemoveMember(Key("Songs"));
    EXPECT_FALSE(query.HasSource());
    EXPECT_EQ(query.GetCount(), 0u);
    root->SetMember(Key("Songs"), songs);
    EXPECT_THAT(Results(query), ElementsAre("1", "2"));

    // The path still resolves, but to a number, which cannot serve as a source.
    root->SetPath("Songs.Entries", JSONNumber::Create(3));
    EXPECT_FALSE(query.HasSource());
    root->SetPath("Songs.Entries", Parse("[4]"));
    EXPECT_THAT(Results(query), ElementsAre("4"));
    // Swapping one container for another is a single "source changed", with no loss in between and
    // no insertion event for each new element.
    root->SetPath("Songs.Entries", Parse("[5,6]"));
    EXPECT_THAT(Results(query), ElementsAre("5", "6"));
    // An empty object still counts as a source; it just yields no results.
    root->SetPath("Songs.Entries", Parse("{}"));
    EXPECT_TRUE(query.HasSource());
    EXPECT_EQ(query.GetCount(), 0u);

    EXPECT_THAT(recorder.events, ElementsAre("source lost", "source found", "source lost",
                                             "source found", "source changed", "source changed"));
    query.RemoveListener(&recorder);
}

TEST(JSONQuery, AnObjectSourceListsMembersAndFollowsThem) {
    JSONPtr<JSONObject> root =
        ParseObject(R"({"Unlocks":{"SongKeys":{"k1":{"o":2},"k2":{"o":1}}}})");
    JSONQuery query(kJSONQueryAscending, root, "Unlocks.SongKeys", "o", nullptr);
    Recorder recorder;
    query.AddListener(&recorder);
    EXPECT_THAT(Results(query), ElementsAre("{o:1}", "{o:2}"));
    JSONObject* keys = JSONGetObjectAtPath("Unlocks.SongKeys", root);
    keys->SetMember(Key("k3"), ParseObject(R"({"o":0})"));
    // Replacing a member is a removal followed by an insertion. The results stand at 0,1,2; the
    // old 2 leaves index 2, then 9 goes in at index 2 of what remains.
    keys->SetMember(Key("k1"), ParseObject(R"({"o":9})"));
    keys->RemoveMember(Key("k2"));
    EXPECT_THAT(Results(query), ElementsAre("{o:0}", "{o:9}"));
    EXPECT_THAT(recorder.events, ElementsAre("result inserted 0 {o:0}", "result removed 2 {o:2}",
                                             "result inserted 2 {o:9}", "result removed 1 {o:1}"));
    query.RemoveListener(&recorder);
}

TEST(JSONQuery, IgnoresRemovalOfAValueItDoesNotHold) {
    JSONPtr<JSONObject> root = Songs(R"(["a"])");
    JSONQuery query(kJSONQueryUnsorted, root, "Songs.Entries", nullptr, nullptr);
    Recorder recorder;
    query.AddListener(&recorder);
    // Same text as the held entry but another instance, so the match has to be by identity, not by
    // content or by the index 0 passed below.
    JSONValuePtr stranger(new JSONString("a"));
    query.OnElementRemoved(Entries(root), 0, stranger);
    EXPECT_THAT(Results(query), ElementsAre(R"("a")"));
    EXPECT_TRUE(recorder.events.empty());
    query.RemoveListener(&recorder);
}

TEST(JSONQuery, BindingElementsStayInStepWithTheSource) {
    // The src object starts without v, so the binding has nothing to resolve to and reads as null
    // until the path is set.
    JSONPtr<JSONObject> root = ParseObject(R"({"Songs":{"Entries":[]},"src":{}})");
    JSONQuery query(kJSONQueryUnsorted, root, "Songs.Entries", nullptr, nullptr);
    Entries(root)->Append(JSONValuePtr(new JSONBindingValue(root, "src.v")));
    EXPECT_THAT(Results(query), ElementsAre("null"));
    root->SetPath("src.v", JSONNumber::Create(1));
    EXPECT_THAT(Results(query), ElementsAre("1"));
    // The array's element is the binding, although the result read as 1; removing it must still
    // empty the results.
    Entries(root)->RemoveAt(0);
    EXPECT_EQ(query.GetCount(), 0u);
}

// Random insertions, removals and replacements: the live results always equal
// those of a query built afresh (sort values are distinct, so the order is
// fully determined).
TEST(JSONQuery, StaysSortedUnderRandomChanges) {
    for (int32_t mode : {kJSONQueryAscending, kJSONQueryDescending}) {
        JSONPtr<JSONObject> root = Songs("[]");
        JSONQuery live(mode, root, "Songs.Entries", "rank", nullptr);
        // The seed is fixed for each mode, so a failing step can be repeated.
        fv_test::XorshiftRandom random(7 + mode);
        // Each of the 300 steps takes at most one rank, so 400 never run out and the pop from the
        // back never meets an empty vector.
        std::vector<int> unused(400);
        for (int i = 0; i < 400; ++i) unused[i] = i;
        std::shuffle(unused.begin(), unused.end(), random);
        auto entry = [&]() {
            JSONPtr<JSONObject> object(new JSONObject());
            object->SetNumberMember(Key("rank"), unused.back());
            unused.pop_back();
            return object;
        };
        JSONArray* entries = Entries(root);
        for (int step = 0; step < 300; ++step) {
            uint32_t count = entries->GetCount();
            // An empty array must get an insertion, as the other two cases would take a remainder
            // by zero.
            switch (count == 0 ? 0 : random.Next() % 3) {
                case 0:
                    // The extra one allows appending: with 3 entries the index runs from 0 to 3.
                    entries->InsertAt(entry(), random.Next() % (count + 1));
                    break;
                case 1:
                    entries->RemoveAt(random.Next() % count);
                    break;
                default:
                    entries->SetAt(entry(), random.Next() % count);
                    break;
            }
            // The fresh query sorts the current source in one go, while the live one has only
            // followed single changes; comparing after every step names the first change that went
            // astray.
            JSONQuery fresh(mode, root, "Songs.Entries", "rank", nullptr);
            ASSERT_EQ(Results(live), Results(fresh)) << "step " << step;
        }
    }
}
