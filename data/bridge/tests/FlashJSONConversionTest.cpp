// The Flash and JSON value conversions: arrays both ways, members that
// convert to null, bindings with nothing bound, objects that reach
// themselves, depth, and member order both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/bridge/FlashJSONConversion.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "data/json/JSONWriter.h"
#include "tools/movie/MovieWriter.h"

namespace {

// The fixture supplies a live view, which is needed to create Flash objects and arrays, and a
// running JSON library, which is started once for the whole suite. Tests build a value on one
// side, convert it with FlashValueToJSON or JSONToFlashValue, and inspect the other side member by
// member or as text. Values local to a test body are destroyed before TearDown releases the view
// they came from.
class FlashJSON : public testing::Test {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        path = (std::filesystem::path(testing::TempDir()) / "conversion.swf").string();
        std::string reason;
        ASSERT_TRUE(moviegen::WriteMovieFiles(path, moviegen::MovieDescription(), "", &reason)) << reason;
        definition = uikit::Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        ASSERT_TRUE(definition);
        view = uikit::Ptr<uikit::MovieView>::Adopt(definition->CreateInstance(uikit::MemoryParams(), true));
    }
    void TearDown() override {
        // The view is an instance of the definition, so it is released first, and the file is
        // removed once both are gone.
        view.Reset();
        definition.Reset();
        std::filesystem::remove(path);
    }
    static std::string Text(const JSONValue* value) {
        tov::utf8string text;
        JSONWriteToString(value, text);
        std::string compact;
        // Dropping whitespace makes the comparison independent of the writer's layout. It also
        // removes spaces inside string values, so expected texts must not rely on them.
        for (char c : std::string(text.c_str()))
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') compact += c;
        return compact;
    }
    uikit::Value Object() {
        uikit::Value object;
        view->CreateObject(&object);
        return object;
    }

    std::string path;
    uikit::Loader loader;
    uikit::Ptr<uikit::MovieDef> definition;
    uikit::Ptr<uikit::MovieView> view;
};

TEST_F(FlashJSON, AnArrayOfFourKindsConvertsBothWaysInOrder) {
    uikit::Value array;
    view->CreateArray(&array);
    array.PushBack(uikit::Value(true));
    array.PushBack(uikit::Value(2.0));
    array.PushBack(uikit::Value("x"));
    array.PushBack(uikit::Value::Null());
    JSONValuePtr json = FlashValueToJSON(array);
    ASSERT_TRUE(json);
    // Numbers are written with six decimals, so 2.0 appears as 2.000000. The null keeps its slot,
    // which holds the array at four elements for the way back.
    EXPECT_EQ(Text(json.Get()), "[true,2.000000,\"x\",null]");

    uikit::Value back;
    JSONToFlashValue(&back, view.Get(), json.Get());
    ASSERT_TRUE(back.IsArray());
    ASSERT_EQ(back.GetArraySize(), 4u);
    // One value is reused for the four reads; each GetElement replaces what the previous one left
    // there.
    uikit::Value element;
    back.GetElement(0, &element);
    EXPECT_TRUE(element.IsBoolean() && element.GetBool());
    back.GetElement(1, &element);
    EXPECT_TRUE(element.IsNumber() && element.GetNumber() == 2.0);
    back.GetElement(2, &element);
    EXPECT_TRUE(element.IsString() && element.GetText() == "x");
    back.GetElement(3, &element);
    EXPECT_TRUE(element.IsNull());
}

TEST_F(FlashJSON, KindsJSONLacksBecomeNull) {
    uikit::Value object = Object();
    object.SetMember("undefined", uikit::Value());
    object.SetMember("null", uikit::Value::Null());
    object.SetMember("number", uikit::Value(1.5));
    JSONValuePtr json = FlashValueToJSON(object);
    ASSERT_EQ(json->GetType(), kJSONTypeObject);
    // An undefined member is kept under its name with a JSON null, not left out. After conversion
    // it can no longer be told from the member that was null at the start.
    EXPECT_EQ(json->AsObject()->GetMember(JSONKey::Intern("undefined"))->GetType(), kJSONTypeNull);
    EXPECT_EQ(json->AsObject()->GetMember(JSONKey::Intern("null"))->GetType(), kJSONTypeNull);
    EXPECT_EQ(json->AsObject()->GetMember(JSONKey::Intern("number"))->AsNumber()->GetValue(), 1.5);
}

TEST_F(FlashJSON, ADisplayObjectMemberConvertsToNull) {
    // Scripts attach display objects; the host reaches one through the root.
    const std::string script = "function _root.make(self) return { clip = _root } end\n";
    const std::string scripted = (std::filesystem::path(testing::TempDir()) / "clip.swf").string();
    std::string reason;
    ASSERT_TRUE(moviegen::WriteMovieFiles(scripted, moviegen::MovieDescription(), script, &reason));
    uikit::Ptr<uikit::MovieDef> def = uikit::Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(scripted.c_str()));
    ASSERT_TRUE(def);
    uikit::Ptr<uikit::MovieView> scriptedView =
        uikit::Ptr<uikit::MovieView>::Adopt(def->CreateInstance(uikit::MemoryParams(), true));
    uikit::Value made;
    // The script's function returns a plain object whose clip member is the root itself, a display
    // object. The check on clip below makes sure that the conversion really meets that kind.
    ASSERT_TRUE(scriptedView->Invoke("make", &made, nullptr, 0));
    uikit::Value clip;
    ASSERT_TRUE(made.GetMember("clip", &clip));
    ASSERT_TRUE(clip.IsDisplayObject());
    JSONValuePtr json = FlashValueToJSON(made);
    // Only the value is lost: the member name survives with null, and the object around it
    // converts as usual.
    EXPECT_EQ(Text(json.Get()), "{\"clip\":null}");
    // Both values refer into scriptedView, so they are emptied before the clean-up.
    made.SetUndefined();
    clip.SetUndefined();
    std::filesystem::remove(scripted);
    // The script lies beside the movie under the same name with ".lua" added, so this test has two
    // files to remove.
    std::filesystem::remove(scripted + ".lua");
}

TEST_F(FlashJSON, ABindingWithNothingBoundConvertsToUndefined) {
    JSONPtr<JSONObject> root(new JSONObject());
    JSONPtr<JSONObject> holder(new JSONObject());
    // Both bindings start at root. The first path leads nowhere, while the second names a member
    // that root has by the time of the conversion.
    holder->SetBindingMember(JSONKey::Intern("bound"), root.Get(), "No.Such.Path");
    root->SetNumberMember(JSONKey::Intern("there"), 3);
    holder->SetBindingMember(JSONKey::Intern("resolved"), root.Get(), "there");
    uikit::Value out;
    JSONToFlashValue(&out, view.Get(), holder.Get());
    uikit::Value bound;
    out.GetMember("bound", &bound);
    // A binding without a target gives undefined, unlike a JSON null, which converts to a Flash
    // null.
    EXPECT_TRUE(bound.IsUndefined());
    uikit::Value resolved;
    out.GetMember("resolved", &resolved);
    // The Flash side receives the bound number 3 itself, with no trace of the binding.
    EXPECT_TRUE(resolved.IsNumber() && resolved.GetNumber() == 3.0);
}

TEST_F(FlashJSON, AnObjectThatReachesItselfEnds) {
    uikit::Value object = Object();
    object.SetMember("n", uikit::Value(1.0));
    // The shortest cycle: the object is its own member. The list below adds a longer one that
    // passes through an array.
    object.SetMember("self", object);
    uikit::Value list;
    view->CreateArray(&list);
    list.PushBack(object);
    object.SetMember("list", list);  // object -> list -> object
    // Shared but not cyclic: converted in both places.
    uikit::Value shared = Object();
    shared.SetMember("k", uikit::Value("v"));
    object.SetMember("a", shared);
    object.SetMember("b", shared);
    JSONValuePtr json = FlashValueToJSON(object);
    const JSONObject* converted = json->AsObject();
    ASSERT_NE(converted, nullptr);
    // The object is still being converted when its own member leads back to it, so that member
    // becomes null. Through the list the same happens one step later: the array survives and its
    // single element is null.
    EXPECT_EQ(converted->GetMember(JSONKey::Intern("self"))->GetType(), kJSONTypeNull);
    EXPECT_EQ(Text(converted->GetMember(JSONKey::Intern("list")).Get()), "[null]");
    // The shared object is not among its own holders, so a and b each get its full content.
    // Treating every object seen before as a cycle would turn b into null.
    EXPECT_EQ(Text(converted->GetMember(JSONKey::Intern("a")).Get()), "{\"k\":\"v\"}");
    EXPECT_EQ(Text(converted->GetMember(JSONKey::Intern("b")).Get()), "{\"k\":\"v\"}");
    // The cycle goes with the collection once the host lets go.
    object.SetUndefined();
    list.SetUndefined();
    shared.SetUndefined();
    view->ForceCollectGarbage();
}

TEST_F(FlashJSON, NestingPastTheLimitConvertsToNull) {
    uikit::Value outer = Object();
    uikit::Value current = outer;
    // Together with outer this makes a chain of 101 nested objects. It has to be longer than
    // kMaxConversionDepth for the cut to show, so a higher limit needs a longer chain here.
    for (int level = 0; level < 100; ++level) {
        uikit::Value next = Object();
        current.SetMember("next", next);
        current = next;
    }
    JSONValuePtr json = FlashValueToJSON(outer);
    uint32_t depth = 0;
    const JSONValue* walk = json.Get();
    while (walk != nullptr && walk->GetType() == kJSONTypeObject) {
        // The outermost object counts as level 1. The walk ends at the null that replaces the
        // first object past the limit, so depth is the number of objects that were really
        // converted.
        ++depth;
        JSONValuePtr next = walk->AsObject()->GetMember(JSONKey::Intern("next"));
        // The local pointer ends with each pass, but walk stays valid because the tree held by
        // json still contains the value.
        walk = next.Get();
        if (walk != nullptr && walk->GetType() == kJSONTypeNull) break;
    }
    EXPECT_EQ(depth, kMaxConversionDepth);
}

TEST_F(FlashJSON, MembersKeepTheirSourcesOrderBothWays) {
    uikit::Value object = Object();
    // The names are in neither ascending nor descending order, so a sorted result could not pass
    // for the source's order.
    const std::vector<std::string> names = {"zeta", "alpha", "mid", "Beta"};
    for (size_t i = 0; i < names.size(); ++i) object.SetMember(names[i].c_str(), uikit::Value(double(i)));
    JSONValuePtr json = FlashValueToJSON(object);
    const JSONObject* converted = json->AsObject();
    ASSERT_EQ(converted->GetMemberCount(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Each value is the index of its name, for example 2 for "mid", so a value stored under
        // the wrong name is noticed.
        EXPECT_EQ(converted->GetMember(JSONKey::Intern(names[i].c_str()))->AsNumber()->GetValue(), double(i));
    }
    // Back: the Flash object's members come in the JSON object's order.
    std::vector<std::string> jsonOrder;
    // The expected order is read from the JSON object and not from names, so the last check
    // concerns the way back alone.
    for (const JSONObject::Member& member : converted->GetMembers()) jsonOrder.push_back(JSONKeyText(member.key));
    uikit::Value back;
    JSONToFlashValue(&back, view.Get(), json.Get());
    struct Names : uikit::Value::MemberVisitor {
        std::vector<std::string> order;
        void Visit(const char* name, const uikit::Value&) override { order.push_back(name); }
    } visited;
    back.VisitMembers(&visited);
    EXPECT_EQ(visited.order, jsonOrder);
}

// Every converted object and array is the child of the one that holds it:
// moved elsewhere, it leaves its holder.
TEST_F(FlashJSON, ConvertedContainersAreChildrenOfTheirHolders) {
    uikit::Value object = Object();
    uikit::Value list;
    view->CreateArray(&list);
    uikit::Value element = Object();
    element.SetMember("k", uikit::Value(1.0));
    list.PushBack(element);
    list.PushBack(uikit::Value("s"));
    object.SetMember("list", list);
    uikit::Value inner = Object();
    inner.SetMember("a", uikit::Value(true));
    object.SetMember("inner", inner);
    JSONValuePtr json = FlashValueToJSON(object);
    JSONObject* root = json->AsObject();
    ASSERT_NE(root, nullptr);
    // The top of the converted tree has no holder. The containers below point to the one directly
    // above them, which the next checks follow down to the element of the list.
    EXPECT_EQ(root->GetParent(), nullptr);
    JSONValuePtr convertedList = root->GetMember(JSONKey::Intern("list"));
    JSONValuePtr convertedInner = root->GetMember(JSONKey::Intern("inner"));
    ASSERT_NE(convertedList, nullptr);
    ASSERT_NE(convertedInner, nullptr);
    EXPECT_EQ(convertedList->GetParent(), root);
    EXPECT_EQ(convertedInner->GetParent(), root);
    ASSERT_EQ(convertedList->AsArray()->GetCount(), 2u);
    EXPECT_EQ(convertedList->AsArray()->GetAt(0)->GetParent(), convertedList.Get());
    JSONPtr<JSONArray> other(new JSONArray());
    // A container has one parent at a time, so appending it to another array takes it out of root.
    // The text below therefore no longer shows "inner", though no line removes it.
    ASSERT_TRUE(other->Append(convertedInner));
    EXPECT_EQ(convertedInner->GetParent(), other.Get());
    EXPECT_EQ(Text(root), "{\"list\":[{\"k\":1.000000},\"s\"]}");
    // The same holds one level deeper: the object leaves the list inside root, and the string "s"
    // moves up to be its only element.
    ASSERT_TRUE(other->Append(convertedList->AsArray()->GetAt(0)));
    EXPECT_EQ(Text(root), "{\"list\":[\"s\"]}");
}

// A list of objects whose members hold lists of objects of their own, with
// numbers before, inside and after them: each object gets its own numbers
// and its containers, wherever they nest.
TEST_F(FlashJSON, ListsOfObjectsInsideListsOfObjectsKeepTheirNumbers) {
    uikit::Value songs;
    view->CreateArray(&songs);
    for (int i = 0; i < 2; ++i) {
        uikit::Value song = Object();
        // "n" is set before the nested list and "z" after it, so numbers belonging to the song
        // surround those of its parts. A mix-up between the levels would show in one of them.
        song.SetMember("n", uikit::Value(double(i)));
        uikit::Value parts;
        view->CreateArray(&parts);
        for (int j = 0; j < 2; ++j) {
            uikit::Value part = Object();
            // The four parts get 0, 1, 10.5 and 11.5. Since all differ, a number that lands in
            // another part or another song fails the comparison.
            part.SetMember("v", uikit::Value(10.5 * i + j));
            parts.PushBack(part);
        }
        // A plain number after the objects checks that the array goes on correctly once its nested
        // objects are finished. The -1.0 at the end of songs does the same for the outer list.
        parts.PushBack(uikit::Value(7.0));
        song.SetMember("parts", parts);
        song.SetMember("z", uikit::Value(100.0 + i));
        songs.PushBack(song);
    }
    songs.PushBack(uikit::Value(-1.0));
    JSONValuePtr json = FlashValueToJSON(songs);
    const JSONArray* list = json->AsArray();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3u);
    auto number = [](const JSONValue* value) {
        // A missing value or one of another kind yields -99.0, which occurs nowhere in the data.
        // The comparison then fails with a readable message where a null pointer would otherwise
        // be followed.
        return value != nullptr && value->AsNumber() != nullptr ? value->AsNumber()->GetValue() : -99.0;
    };
    EXPECT_EQ(number(list->GetAt(2)), -1.0);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const JSONObject* song = list->GetAt(i)->AsObject();
        ASSERT_NE(song, nullptr);
        // Parents are checked at each level, from song to list, parts to song and part to parts,
        // because equal numbers alone would not show which container holds them.
        EXPECT_EQ(song->GetParent(), json.Get());
        EXPECT_EQ(song->GetMemberCount(), 3u);
        EXPECT_EQ(number(song->GetMember(JSONKey::Intern("n"))), double(i));
        EXPECT_EQ(number(song->GetMember(JSONKey::Intern("z"))), 100.0 + i);
        JSONValuePtr parts = song->GetMember(JSONKey::Intern("parts"));
        ASSERT_NE(parts, nullptr);
        ASSERT_NE(parts->AsArray(), nullptr);
        EXPECT_EQ(parts->GetParent(), song);
        ASSERT_EQ(parts->AsArray()->GetCount(), 3u);
        for (uint32_t j = 0; j < 2; ++j) {
            const JSONObject* part = parts->AsArray()->GetAt(j)->AsObject();
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->GetParent(), parts.Get());
            // The count excludes strays: a part holds "v" and nothing taken over from its
            // neighbours or its song.
            EXPECT_EQ(part->GetMemberCount(), 1u);
            EXPECT_EQ(number(part->GetMember(JSONKey::Intern("v"))), 10.5 * i + j);
        }
        EXPECT_EQ(number(parts->AsArray()->GetAt(2)), 7.0);
    }
}

// More names and texts than a conversion keeps at hand, many of one length
// and last byte, numbers among them and an object inside each: every member
// gets its own name and its own value.
TEST_F(FlashJSON, ManyNamesTextsAndNumbersEachKeepTheirOwn) {
    constexpr int kObjects = 3;
    constexpr int kMembers = 150;
    // The remainder of the number in the name picks the kind: m3 is the number 3, m4 the text "v4"
    // and m5 the text "shared". The name must have digits after its first letter, since std::stoi
    // throws otherwise.
    auto expected = [](const std::string& name) {
        const int m = std::stoi(name.substr(1));
        return m % 3 == 0 ? "number " + std::to_string(m) : m % 3 == 1 ? "v" + name.substr(1) : "shared";
    };
    uikit::Value list;
    view->CreateArray(&list);
    // The array gets its full size first and is then filled by index, unlike the other tests,
    // which append.
    ASSERT_TRUE(list.SetArraySize(kObjects));
    for (int o = 0; o < kObjects; ++o) {
        uikit::Value object = Object();
        for (int m = 0; m < kMembers; ++m) {
            const std::string name = "m" + std::to_string(m);
            // Every third member is a number, so each object holds 50 numbers, 50 texts of their
            // own and 50 copies of "shared", with the kinds alternating throughout.
            if (m % 3 == 0) {
                object.SetMember(name.c_str(), uikit::Value(double(m)));
            } else {
                object.SetMember(name.c_str(), uikit::Value(expected(name).c_str()));
            }
            // The nested object goes in right after m75, with members still to come. The outer
            // object's names and values must continue correctly after it.
            if (m == kMembers / 2) {
                uikit::Value inner = Object();
                inner.SetMember("a", uikit::Value(1.5));
                inner.SetMember("b", uikit::Value("x"));
                // "c" is 2.5, 3.5 and 4.5 in the three objects. It is the one member that differs
                // between them and so shows whether each inner object stayed with its own holder.
                inner.SetMember("c", uikit::Value(2.5 + o));
                object.SetMember("inner", inner);
            }
        }
        // An empty name with an empty text is still a member. With "inner" it accounts for the two
        // added to kMembers in the count below, 152 in all.
        object.SetMember("", uikit::Value(""));
        ASSERT_TRUE(list.SetElement(static_cast<uint32_t>(o), object));
    }
    JSONValuePtr json = FlashValueToJSON(list);
    const JSONArray* array = json->AsArray();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->GetCount(), uint32_t(kObjects));
    for (uint32_t o = 0; o < array->GetCount(); ++o) {
        SCOPED_TRACE(o);
        const JSONObject* object = array->GetAt(o)->AsObject();
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->GetMemberCount(), uint32_t(kMembers + 2));
        std::vector<std::string> flashOrder;
        struct Names : uikit::Value::MemberVisitor {
            std::vector<std::string>* order;
            void Visit(const char* name, const uikit::Value&) override { order->push_back(name); }
        } visited;
        visited.order = &flashOrder;
        uikit::Value source;
        ASSERT_TRUE(list.GetElement(o, &source));
        // The names are read again from the Flash object, so the comparison at the end rests on
        // what the source really holds and not on the loop that filled it.
        source.VisitMembers(&visited);
        std::vector<std::string> jsonOrder;
        for (const JSONObject::Member& member : object->GetMembers()) {
            const std::string name = JSONKeyText(member.key);
            jsonOrder.push_back(name);
            // The empty name and "inner" are handled before the rest because expected cannot take
            // them: neither has a number after its first letter.
            if (name.empty()) {
                EXPECT_EQ(std::string(member.value->AsString()->GetText()), "");
            } else if (name == "inner") {
                const JSONObject* inner = member.value->AsObject();
                ASSERT_NE(inner, nullptr);
                ASSERT_EQ(inner->GetMemberCount(), 3u);
                EXPECT_EQ(inner->GetMember(JSONKey::Intern("a"))->AsNumber()->GetValue(), 1.5);
                EXPECT_EQ(std::string(inner->GetMember(JSONKey::Intern("b"))->AsString()->GetText()), "x");
                EXPECT_EQ(inner->GetMember(JSONKey::Intern("c"))->AsNumber()->GetValue(), 2.5 + o);
            } else if (const JSONNumber* number = member.value->AsNumber()) {
                // The number is turned into the same form that expected gives, so 3 under "m3"
                // becomes "number 3". A number stored under the name of a text member fails as
                // well, because the expected text then lacks that prefix.
                ASSERT_EQ("number " + std::to_string(int(number->GetValue())), expected(name)) << name;
            } else {
                // Texts such as "v10" and "v40" agree in length and last character, so only a
                // comparison of the whole text proves that the right one was kept.
                ASSERT_EQ(std::string(member.value->AsString()->GetText()), expected(name)) << name;
            }
        }
        // A large object keeps its members in an order of its own; the
        // names are the kit object's.
        std::sort(jsonOrder.begin(), jsonOrder.end());
        std::sort(flashOrder.begin(), flashOrder.end());
        EXPECT_EQ(jsonOrder, flashOrder);
    }
}

}  // namespace
