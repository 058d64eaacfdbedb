// Objects: member changes and their announcements, merging, cloning, dotted
// paths and the path getters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "JsonTestSupport.h"

using namespace jsontest;
using ::testing::ElementsAre;

// Fills two objects with the same members in opposite order and compares the written text of both.
// The position of a member comes from the hash of its name, so "b" stands before "a" either way,
// and text written by JSONWrite-style output never shows the order of the calls.
TEST(JSONObject, MembersFollowHashOrderWhateverTheCallOrder) {
    JSONPtr<JSONObject> first(new JSONObject());
    first->SetNumberMember(Key("a"), 1);
    first->SetNumberMember(Key("b"), 2);
    JSONPtr<JSONObject> second(new JSONObject());
    second->SetNumberMember(Key("b"), 2);
    second->SetNumberMember(Key("a"), 1);
    const char* expected = "{\n\t\"b\" : 2.000000,\n\t\"a\" : 1.000000\n}";
    EXPECT_EQ(Write(first), expected);
    EXPECT_EQ(Write(second), expected);
}

// Add refuses a name that is already there, while Set replaces its value. The recorder hears three
// events for seven calls: the two refused adds and the two failed removals announce nothing.
TEST(JSONObject, SetAddAndRemoveAnnounceTheirChanges) {
    JSONPtr<JSONObject> object = ParseObject(R"({"k":1})");
    Recorder recorder;
    object->AddListener(&recorder);
    // A refused add shows as false here and as a null pointer in the typed form below. Both leave
    // the old value in place, which is why the later change reads "1 -> 4" and not "2 -> 4" or "3
    // -> 4".
    EXPECT_FALSE(object->AddMember(Key("k"), JSONNumber::Create(2)));
    EXPECT_EQ(object->AddNumberMember(Key("k"), 3), nullptr);
    object->SetMember(Key("k"), JSONNumber::Create(4));
    EXPECT_NE(object->AddTrueMember(Key("t")), nullptr);
    EXPECT_TRUE(object->RemoveMember(Key("t")));
    EXPECT_FALSE(object->RemoveMember(Key("t")));
    EXPECT_FALSE(object->RemoveMember(Key("never-a-member")));
    EXPECT_EQ(Describe(object), "{k:4}");
    EXPECT_THAT(recorder.events, ElementsAre("changed k 1 -> 4", "added t true", "removed t true"));
    // Locals die in reverse order, so the recorder goes before the object. An object announces its
    // own destruction to its listeners, so a recorder still registered here would be called after
    // its lifetime ended.
    object->RemoveListener(&recorder);
}

TEST(JSONObject, StoringAMemberOfAnotherObjectMovesIt) {
    JSONPtr<JSONObject> from = ParseObject(R"({"child":{"x":1}})");
    JSONPtr<JSONObject> to(new JSONObject());
    Recorder fromRecorder("from");
    Recorder toRecorder("to");
    from->AddListener(&fromRecorder);
    to->AddListener(&toRecorder);
    // This reference is held across both moves, so the checks below look at the very value that
    // was stored and not at a copy of it.
    JSONValuePtr child = from->GetMember(Key("child"));
    // Storing the child under another object takes it out of its old parent first. The caller
    // doesn't have to detach it, and the two objects never both list it.
    to->SetMember(Key("moved"), child);
    EXPECT_EQ(child->GetParent(), to.Get());
    EXPECT_EQ(Describe(from), "{}");
    EXPECT_THAT(fromRecorder.events, ElementsAre("from: removed child {x:1}"));
    EXPECT_THAT(toRecorder.events, ElementsAre("to: added moved {x:1}"));
    // Renaming within one object: removed under the old name, added under the new.
    to->SetMember(Key("renamed"), child);
    // The recorder keeps its whole history, so the first entry is still the one from the move
    // above; the rename adds the last two.
    EXPECT_THAT(toRecorder.events, ElementsAre("to: added moved {x:1}", "to: removed moved {x:1}",
                                               "to: added renamed {x:1}"));
    from->RemoveListener(&fromRecorder);
    to->RemoveListener(&toRecorder);
}

// Parsing keeps both members of a repeated name, and a lookup by name gives the later one. The
// later member also stands first in member order, so index 0 is {n:2} and index 1 is {n:1}.
TEST(JSONObject, DuplicateNamesFromTextKeepBothAndReadTheLast) {
    JSONPtr<JSONObject> object = ParseObject(R"({"k":{"n":1},"k":{"n":2}})");
    ASSERT_EQ(object->GetMemberCount(), 2u);
    EXPECT_EQ(Describe(object->GetMember(Key("k"))), "{n:2}");
    // Detaching the first one removes that very member, not its namesake.
    JSONValuePtr older = object->GetMembers()[1].value;
    EXPECT_EQ(Describe(older), "{n:1}");
    // A removal by name would take the first match, {n:2}. The detach has to go by the value
    // itself, and the remaining {n:2} proves that it does.
    EXPECT_TRUE(older->DetachFromParent());
    ASSERT_EQ(object->GetMemberCount(), 1u);
    EXPECT_EQ(Describe(object->GetMember(Key("k"))), "{n:2}");
}

// The overwrite flag decides clashes on the top level alone. With it, "a" becomes 1; without it,
// "a" stays 2 and the refused member stays behind in the source. Inside "o" the target's p:2 wins
// in both cases, and the source's "o" is used up although its p:1 was not taken.
TEST(JSONObject, MergeMovesMembersAndOnDeeperLevelsExistingValuesWin) {
    struct Case {
        bool overwrite;
        const char* merged;
        const char* sourceLeft;
    };
    const Case cases[] = {
        {false, "{a:2,o:{p:2,q:3}}", "{a:1}"},
        {true, "{a:1,o:{p:2,q:3}}", "{}"},
    };
    for (const Case& c : cases) {
        // Both objects are parsed again for each case, because Merge takes members out of the
        // source and changes the target.
        JSONPtr<JSONObject> target = ParseObject(R"({"a":2,"o":{"p":2,"q":3}})");
        JSONPtr<JSONObject> source = ParseObject(R"({"a":1,"o":{"p":1}})");
        target->Merge(source, c.overwrite);
        EXPECT_EQ(Describe(target), c.merged) << c.overwrite;
        EXPECT_EQ(Describe(source), c.sourceLeft) << c.overwrite;
    }
}

// Covers three outcomes of one merge without overwriting: arrays of the same name are joined, a
// new member moves over, and a clashing plain value stays in the source.
TEST(JSONObject, MergeAnnouncesRemovalsFromTheSourceThenAdditions) {
    JSONPtr<JSONObject> target = ParseObject(R"({"list":[1],"keep":true})");
    JSONPtr<JSONObject> source = ParseObject(R"({"list":[2,3],"fresh":{"x":1},"keep":false})");
    JSONValuePtr fresh = source->GetMember(Key("fresh"));
    Recorder targetRecorder("target");
    Recorder sourceRecorder("source");
    target->AddListener(&targetRecorder);
    source->AddListener(&sourceRecorder);
    target->Merge(source, false);
    // The source's elements are appended to the target's array, so [1] and [2,3] give [1,2,3].
    // Describe lists the names alphabetically here, which is not the member order that the
    // source's events follow.
    EXPECT_EQ(Describe(target), "{fresh:{x:1},keep:true,list:[1,2,3]}");
    EXPECT_EQ(Describe(source), "{keep:false}");
    EXPECT_EQ(fresh->GetParent(), target.Get());
    // Source members in member order: "list" hashes below "fresh".
    EXPECT_THAT(sourceRecorder.events,
                ElementsAre("source: removed list []", "source: removed fresh {x:1}"));
    // The target's list grew in place, so its member was not replaced and the object has nothing
    // to announce for it. On the source side the list was already emptied when its removal was
    // announced, hence "list []".
    EXPECT_THAT(targetRecorder.events, ElementsAre("target: added fresh {x:1}"));
    target->RemoveListener(&targetRecorder);
    source->RemoveListener(&sourceRecorder);
}

TEST(JSONObject, CloneIsDeepAndCarriesNoListeners) {
    JSONPtr<JSONObject> object = ParseObject(R"({"o":{"s":"t"},"n":1})");
    Recorder recorder;
    object->AddListener(&recorder);
    JSONValuePtr copy = object->Clone();
    // A plain pointer into the copy; it stays valid because copy holds the reference until the
    // test ends.
    JSONObject* clone = copy->AsObject();
    EXPECT_EQ(Describe(clone), Describe(object));
    JSONValuePtr inner = clone->GetMember(Key("o"));
    // Equal text alone would also fit a shallow copy that shares the inner object, so the pointers
    // are compared as well, and the inner copy must name the clone as its parent.
    EXPECT_NE(inner.Get(), object->GetMember(Key("o")).Get());
    EXPECT_EQ(inner->GetParent(), clone);
    // Changes the clone while the recorder listens to the original. An event here would mean that
    // the listener list had been copied too.
    clone->SetNumberMember(Key("n"), 2);
    EXPECT_TRUE(recorder.events.empty());
    object->RemoveListener(&recorder);
}

// Missing objects on the way are created, a value that is no object is replaced by one (X:5
// becomes X:{Y:1}), and an existing object keeps its other members. An empty segment in the middle
// is a member with the empty name, but an empty last segment stores nothing: "X." leaves just
// X:{}, and the empty path changes nothing.
TEST(JSONObject, SetPathCreatesTheObjectsOnTheWay) {
    struct Case {
        const char* before;
        const char* path;
        const char* after;
    };
    const Case cases[] = {
        {"{}", "X.Y.Z", "{X:{Y:{Z:1}}}"},
        {R"({"X":5})", "X.Y", "{X:{Y:1}}"},
        {R"({"X":{"Q":2}})", "X.Y", "{X:{Q:2,Y:1}}"},
        {"{}", "X.", "{X:{}}"},
        {"{}", "", "{}"},
        {"{}", "a..b", "{a:{:{b:1}}}"},
    };
    for (const Case& c : cases) {
        JSONPtr<JSONObject> object = ParseObject(c.before);
        object->SetPath(c.path, JSONNumber::Create(1));
        EXPECT_EQ(Describe(object), c.after) << c.path;
    }
}

TEST(JSONObject, SetPathAnnouncesEachStep) {
    JSONPtr<JSONObject> object = ParseObject(R"({"X":5})");
    Recorder recorder;
    object->AddListener(&recorder);
    // The path is given as a key here and is split at its dots just as text is.
    object->SetPath(Key("X.Y"), JSONNumber::Create(1));
    // The new object is put in place before it is filled, so the event shows it as {}. Y is then
    // added to that inner object, which has no listener of its own, and the root does not report
    // changes made below it.
    EXPECT_THAT(recorder.events, ElementsAre("changed X 5 -> {}"));
    object->RemoveListener(&recorder);
}

// A removal succeeds once and then reports false. It also reports false when a step on the way is
// missing (Q) or is not an object (the string S), and in those cases nothing is created or
// changed.
TEST(JSONObject, RemovePathFollowsObjectsOnly) {
    JSONPtr<JSONObject> object = ParseObject(R"({"X":{"Y":1,"Z":2},"S":"text"})");
    EXPECT_TRUE(object->RemovePath("X.Y"));
    EXPECT_FALSE(object->RemovePath("X.Y"));
    EXPECT_FALSE(object->RemovePath("S.Y"));
    EXPECT_FALSE(object->RemovePath("Q.Y"));
    EXPECT_TRUE(object->RemovePath(Key("S")));
    EXPECT_EQ(Describe(object), "{X:{Z:2}}");
}

// Arrays are not indexed by path, so "L.0" finds nothing, and a number has no members, so "A.B.C"
// ends at B. The empty path does not mean the root: it reads the member with the empty name, and
// ".e" goes through that member to 3.
TEST(JSONObject, FindPathWalksMembersOfObjects) {
    JSONPtr<JSONObject> root = ParseObject(R"({"A":{"B":1},"L":[1,2],"":{"e":3}})");
    struct Case {
        const char* path;
        const char* found;
    };
    const Case cases[] = {
        {"A.B", "1"},        {"A", "{B:1}"}, {"L.0", "<none>"}, {"A.C", "<none>"},
        {"A.B.C", "<none>"}, {".e", "3"},    {"", "{e:3}"},     {"missing", "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(root->FindPath(c.path)), c.found) << c.path;
        EXPECT_EQ(Describe(root->FindPathConst(c.path)), c.found) << c.path;
    }
}

// A path split once reads what the text path reads, whatever the path, and
// every typed getter over it leaves its output alone on failure.
TEST(JSONKeyPath, FindsWhatTheTextPathFinds) {
    // The nested empty names give the dot-only paths something to find: "." reaches {f:4} and
    // "..f" reaches 4.
    JSONPtr<JSONObject> root = ParseObject(
        R"({"A":{"B":1,"S":"t"},"L":[1,2],"":{"e":3,"":{"f":4}},"N":null,"T":true})");
    // Bound elsewhere: a binding on its own root would hold the root.
    JSONPtr<JSONObject> source = ParseObject(R"({"A":{"B":1}})");
    root->SetBindingMember(Key("Bound"), source, "A");
    // This binding's path leads nowhere in the source, so the two lookups must also agree on an
    // unresolved binding, both at its end and on the way through it.
    root->SetBindingMember(Key("Loose"), source, "Nowhere.At.All");
    const char* const paths[] = {"A.B", "A",         "L.0",   "L",         "A.C",
                                 "A.B.C", ".e",      "",      "..f",       ".",
                                 "missing", "A.S.x", "N.x",   "Bound.B",   "Bound",
                                 "Loose", "Loose.x", "T"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const JSONKeyPath keys(path);
        EXPECT_TRUE(keys.IsValid());
        EXPECT_EQ(keys.GetText(), path);
        // Compares the returned pointers and not texts, so both ways must reach the same instance,
        // and two misses agree as null.
        EXPECT_EQ(keys.Find(root.Get()), root->FindPath(path));
        EXPECT_EQ(keys.Find(static_cast<const JSONValue*>(root.Get())), root->FindPathConst(path));
    }
    // A null text makes an invalid path, unlike the empty text in the list above, which is valid
    // and names the member with the empty name.
    const JSONKeyPath none(nullptr);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.Find(root.Get()), nullptr);
    EXPECT_EQ(JSONKeyPath().Find(root.Get()), nullptr);
    // The cast gives the null pointer a type, because Find takes both const and non-const values.
    EXPECT_EQ(JSONKeyPath("A").Find(static_cast<JSONValue*>(nullptr)), nullptr);

    int32_t integer = 77;
    EXPECT_TRUE(JSONGetIntAtPath(JSONKeyPath("A.B"), root, integer));
    EXPECT_EQ(integer, 1);
    // 77 is a value the document does not hold. It is set again after the success above, so that
    // one check afterwards shows that neither failed read wrote to it.
    integer = 77;
    EXPECT_FALSE(JSONGetIntAtPath(JSONKeyPath("A.S"), root, integer));
    EXPECT_FALSE(JSONGetIntAtPath(none, root, integer));
    EXPECT_EQ(integer, 77);
    double number = 5;
    // The getters don't convert between types: true is not read as a number, nor 1 as a string,
    // nor null as a boolean.
    EXPECT_FALSE(JSONGetNumberAtPath(JSONKeyPath("T"), root, number));
    EXPECT_EQ(number, 5);
    // The binding is followed in the middle of the path: Bound stands for the source's A, and B is
    // read from there.
    EXPECT_TRUE(JSONGetNumberAtPath(JSONKeyPath("Bound.B"), root, number));
    EXPECT_EQ(number, 1);
    tov::utf8string text = "unchanged";
    EXPECT_FALSE(JSONGetStringAtPath(JSONKeyPath("A.B"), root, text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(JSONGetStringAtPath(JSONKeyPath("A.S"), root, text));
    EXPECT_EQ(text, "t");
    bool flag = false;
    EXPECT_FALSE(JSONGetBoolAtPath(JSONKeyPath("N"), root, flag));
    EXPECT_TRUE(JSONGetBoolAtPath(JSONKeyPath("T"), root, flag));
    EXPECT_TRUE(flag);
    EXPECT_NE(JSONGetArrayAtPath(JSONKeyPath("L"), root), nullptr);
    EXPECT_EQ(JSONGetArrayAtPath(JSONKeyPath("A"), root), nullptr);
    EXPECT_NE(JSONGetObjectAtPath(JSONKeyPath("Bound"), root), nullptr);
    EXPECT_EQ(JSONGetObjectAtPath(JSONKeyPath("L"), root), nullptr);
}

// The path holds its names: members made under them later, after every
// other holder of the name let go, are the same keys and are found.
TEST(JSONKeyPath, FindsMembersNamedOnlyAfterItWasMade) {
    // The counts are taken relative to this one, as other keys may be in the table. The two names
    // below must not be in use anywhere else while the test runs, or the path would add fewer than
    // two.
    const size_t keysBefore = JSONKey::GetTableCount();
    const JSONKeyPath keys("NotYetANameZ1.NotYetANameZ2");
    EXPECT_EQ(JSONKey::GetTableCount(), keysBefore + 2);
    JSONPtr<JSONObject> root(new JSONObject());
    EXPECT_EQ(keys.Find(root.Get()), nullptr);
    root->SetPath("NotYetANameZ1.NotYetANameZ2", JSONNumber::Create(8));
    double number = 0;
    EXPECT_TRUE(JSONGetNumberAtPath(keys, root, number));
    EXPECT_EQ(number, 8);
    // Frees the members that used the names. The count stays two higher because the path still
    // holds both keys.
    root = nullptr;
    EXPECT_EQ(JSONKey::GetTableCount(), keysBefore + 2);
}

// Members are found by their key's identity: in small objects by a scan, in
// large ones by the hash and then among the members of an equal hash. Two
// names of one FNV hash and a duplicate name from the text stand in objects
// of both sizes; every member reads its own value, the duplicate the one
// written last, a name no member has nothing.
TEST(JSONObject, MembersAreFoundInObjectsOfEverySize) {
    // Two names of one 32-bit hash (the first such pair of "c<number>").
    const std::string clash[2] = {"c1479599", "c1662382"};
    // The test means nothing for clashing names unless these two really share a hash, so it stops
    // here if the hash function ever gives them different values.
    ASSERT_EQ(tov::HashString(clash[0].c_str(), clash[0].size()),
              tov::HashString(clash[1].c_str(), clash[1].size()));
    // With the four extra members these give objects of 5, 16, 17 and 44 members.
    for (const int plain : {1, 12, 13, 40}) {
        SCOPED_TRACE(plain);
        std::string text = "{\"dup\":-1";
        for (int i = 0; i < plain; ++i)
            text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
        // The clashing names are written in the reverse of their array order, and the second "dup"
        // comes last, with all other members between it and the first.
        text += ",\"" + clash[1] + "\":1001,\"" + clash[0] + "\":1000,\"dup\":-2}";
        JSONPtr<JSONObject> object = ParseObject(text.c_str());
        ASSERT_NE(object, nullptr);
        // The four extra members are the two clashing names and both of the duplicates, which are
        // counted separately.
        EXPECT_EQ(object->GetMemberCount(), uint32_t(plain + 4));
        for (int i = 0; i < plain; ++i) {
            int32_t value = -100;
            EXPECT_TRUE(object->GetIntMember(Key(("m" + std::to_string(i)).c_str()), value));
            EXPECT_EQ(value, i);
        }
        int32_t value = 0;
        EXPECT_TRUE(object->GetIntMember(Key(clash[0].c_str()), value));
        EXPECT_EQ(value, 1000);
        EXPECT_TRUE(object->GetIntMember(Key(clash[1].c_str()), value));
        EXPECT_EQ(value, 1001);
        EXPECT_TRUE(object->GetIntMember(Key("dup"), value));
        EXPECT_EQ(value, -2);
        EXPECT_EQ(object->GetMember(Key("no-member-has-this-name")), nullptr);
        EXPECT_EQ(object->FindMemberValue(nullptr), nullptr);
        const JSONKeyPtr dup = Key("dup");
        // FindByKeys takes a range of keys with its end one past the last, so a single key is a
        // path of one step.
        EXPECT_EQ(Describe(object->FindByKeys(&dup, &dup + 1)), "-2");
        // The first of the duplicates goes first, and the other is found then.
        EXPECT_TRUE(object->RemoveMember(Key("dup")));
        // The removal took the member written last, -2, as it stands first among its equals; the
        // older -1 is now what the name reads.
        EXPECT_TRUE(object->GetIntMember(Key("dup"), value));
        EXPECT_EQ(value, -1);
        // Removing one of two names with the same hash must match the key itself. A removal by
        // hash alone could take the other one, which is still expected to read 1001.
        EXPECT_TRUE(object->RemoveMember(Key(clash[0].c_str())));
        EXPECT_FALSE(object->GetIntMember(Key(clash[0].c_str()), value));
        EXPECT_TRUE(object->GetIntMember(Key(clash[1].c_str()), value));
        EXPECT_EQ(value, 1001);
    }
}

// A path segment far beyond any stack buffer.
TEST(JSONObject, PathsOfAnyLengthWork) {
    std::string longName(100000, 'n');
    JSONPtr<JSONObject> root(new JSONObject());
    // Two segments of 100000 characters and the dot make a path of 200001 characters, used here to
    // create, then to read and to remove.
    root->SetPath((longName + "." + longName).c_str(), JSONNumber::Create(9));
    double value = 0;
    EXPECT_TRUE(JSONGetNumberAtPath((longName + "." + longName).c_str(), root, value));
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(root->RemovePath((longName + "." + longName).c_str()));
}

// Integer reads cut the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. A number beyond
// the range of int32_t still counts as found: 4294967298 is 2^32 + 2 and gives 2, and 1e30 gives
// 0. A wrong type or a missing member returns false and leaves the output as it was.
TEST(JSONPathHelpers, ReadTypedValuesAndLeaveOutputsAloneOnFailure) {
    JSONPtr<JSONObject> root =
        ParseObject(R"({"n":{"up":2.9,"down":-2.9,"big":4294967298,"huge":1e30},)"
                    R"("s":"text","b":true,"o":{},"a":[]})");
    int32_t integer = 77;
    struct IntCase {
        const char* path;
        bool found;
        int32_t value;
    };
    const IntCase ints[] = {
        {"n.up", true, 2},   {"n.down", true, -2}, {"n.big", true, 2},
        {"n.huge", true, 0}, {"s", false, 77},     {"missing", false, 77},
    };
    for (const IntCase& c : ints) {
        // Reset for each case, since a value left by the case before would hide whether a failed
        // read wrote anything.
        integer = 77;
        EXPECT_EQ(JSONGetIntAtPath(c.path, root, integer), c.found) << c.path;
        EXPECT_EQ(integer, c.value) << c.path;
    }
    tov::utf8string text = "unchanged";
    EXPECT_FALSE(JSONGetStringAtPath("n.up", root, text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(JSONGetStringAtPath("s", root, text));
    EXPECT_EQ(text, "text");
    bool flag = false;
    EXPECT_TRUE(JSONGetBoolAtPath("b", root, flag));
    EXPECT_TRUE(flag);
    float single = 0;
    EXPECT_TRUE(JSONGetFloatAtPath("n.up", root, single));
    // 2.9 has no exact binary form, so the narrowed value is compared with a tolerance of a few
    // units in the last place.
    EXPECT_FLOAT_EQ(single, 2.9f);
    EXPECT_NE(JSONGetObjectAtPath("o", root), nullptr);
    EXPECT_EQ(JSONGetObjectAtPath("a", root), nullptr);
    EXPECT_NE(JSONGetArrayAtPath("a", root), nullptr);
    // A null path and a null root both count as nothing found.
    EXPECT_EQ(JSONGetArrayAtPath(nullptr, root), nullptr);
    EXPECT_EQ(JSONGetArrayAtPath("a", nullptr), nullptr);
}

TEST(JSONObject, TypedMemberGettersCheckTheClass) {
    JSONPtr<JSONObject> object = ParseObject(R"({"n":-3.7,"s":"x","b":false,"o":{}})");
    int32_t integer = 0;
    EXPECT_TRUE(object->GetIntMember(Key("n"), integer));
    // Cut towards zero as well; rounding down would give -4.
    EXPECT_EQ(integer, -3);
    EXPECT_FALSE(object->GetIntMember(Key("s"), integer));
    tov::utf8string text;
    EXPECT_TRUE(object->GetStringMember(Key("s"), text));
    EXPECT_FALSE(object->GetStringMember(Key("b"), text));
    EXPECT_EQ(text, "x");
    // Starts as true so that reading the stored false visibly changes it.
    bool flag = true;
    EXPECT_TRUE(object->GetBoolMember(Key("b"), flag));
    EXPECT_FALSE(flag);
    JSONObjectPtr inner;
    EXPECT_FALSE(object->GetObjectMember(Key("n"), inner));
    EXPECT_TRUE(object->GetObjectMember(Key("o"), inner));
    EXPECT_NE(inner, nullptr);
    tov::utf8string name;
    // Looks the other way round, from a value held by the object to the name it is stored under.
    EXPECT_TRUE(object->GetKeyTextOfValue(inner, name));
    EXPECT_EQ(name, "o");
}

// The callback removes "a" during the walk, which must neither end the walk nor disturb it. It
// returns true after the first member (1 < 2) and false after the second (2 < 2 fails), so the
// third is not visited. Which two are seen depends on hash order, so just their number is checked.
TEST(JSONObject, ForEachMemberWalksASnapshotAndStopsOnFalse) {
    JSONPtr<JSONObject> object = ParseObject(R"({"a":1,"b":2,"c":3})");
    struct Walk {
        JSONObject* object;
        std::vector<std::string> seen;
    } walk{object, {}};
    object->ForEachMember(
        [](const JSONObject::Member& member, JSONValue*, void* userData) {
            // The lambda captures nothing, so its state comes in through the user data pointer.
            auto* w = static_cast<Walk*>(userData);
            w->seen.push_back(member.key->GetText());
            w->object->RemoveMember(JSONKey::Intern("a"));
            return w->seen.size() < 2;
        },
        &walk);
    EXPECT_EQ(walk.seen.size(), 2u);
    EXPECT_EQ(Describe(object), "{b:2,c:3}");
}

// The recorder is declared outside the block and outlives the object, so it can hear the
// destruction without being removed first. No separate removal is announced for "o".
TEST(JSONObject, DestructionAnnouncesAndOrphansContainerMembers) {
    Recorder recorder;
    JSONValuePtr inner;
    {
        JSONPtr<JSONObject> object = ParseObject(R"({"o":{}})");
        inner = object->GetMember(Key("o"));
        object->AddListener(&recorder);
    }
    EXPECT_THAT(recorder.events, ElementsAre("object destroyed"));
    // The child is kept alive by the reference held here, so its parent pointer has to be cleared
    // or it would point at a freed object.
    EXPECT_EQ(inner->GetParent(), nullptr);
}

namespace {

// Tells a recorder's callback which listener to remove and from which object; it is reached
// through the recorder's context pointer.
struct Removal {
    JSONObject* object;
    Recorder* other;
};

}  // namespace

// Listeners change the list while it is being walked. The recorder self removes itself on "a" and
// so misses "b". Whichever of first and second is called first removes the other, which must then
// be skipped in that same announcement.
TEST(JSONObject, ListenersRemovedDuringAnAnnouncementAreSkipped) {
    JSONPtr<JSONObject> object(new JSONObject());
    Recorder self("self");
    Recorder first("first");
    Recorder second("second");
    // Each of first and second removes the other; exactly one of them hears.
    Removal firstRemoval{object, &second};
    Removal secondRemoval{object, &first};
    first.context = &firstRemoval;
    second.context = &secondRemoval;
    auto removeOther = [](Recorder& recorder) {
        auto* removal = static_cast<Removal*>(recorder.context);
        removal->object->RemoveListener(removal->other);
    };
    first.onEvent = removeOther;
    second.onEvent = removeOther;
    Removal selfRemoval{object, &self};
    self.context = &selfRemoval;
    self.onEvent = removeOther;
    object->AddListener(&self);
    object->AddListener(&first);
    object->AddListener(&second);
    object->SetNumberMember(Key("a"), 1);
    object->SetNumberMember(Key("b"), 2);
    EXPECT_THAT(self.events, ElementsAre("self: added a 1"));
    // The one that remains hears both "a" and "b", which makes two events. Had both heard "a" and
    // then removed each other, the sum would also be two, so the next check demands that one of
    // them heard nothing.
    EXPECT_EQ(first.events.size() + second.events.size(), 2u);
    EXPECT_TRUE(first.events.empty() || second.events.empty());
    // One of these two was already removed by the other's callback; removing a listener that is no
    // longer registered is allowed.
    object->RemoveListener(&first);
    object->RemoveListener(&second);
}
