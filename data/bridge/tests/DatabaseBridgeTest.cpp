// The database bridge of the menu movies: the bridge object and its
// members, queries and bindings with their native methods and listener
// notifications, native data tied to an object's life, the Flash receivers
// of database messages, menu data, the menu context, commands and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/bridge/GFxDataObjects.h"
#include "data/bridge/TQGfxMessageHandler.h"
#include "data/database/DatabaseCommandQueue.h"
#include "data/json/JSON.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/TQDisplaySettings.h"
#include "game/career/TQCareerPort.h"
#include "game/career/stats/TQTimeline.h"
#include "game/play/RiffFreeSpeedGame.h"
#include "game/play/TunerGame.h"
#include "game/play/SongFlowPorts.h"
#include "game/presentation/localization/Localization.h"
#include "tov/Files/PathHooks.h"
#include "data/tests/Database/DatabaseTestSupport.h"
#include "tools/movie/MovieWriter.h"

namespace {

JSONObjectPtr ParseObject(const char* json) {
    const char* cursor = json;
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    // The new pointer takes its own share in the object, since `value` gives up its share when the
    // function returns. Text that does not parse gives null, which callers can assert on.
    return value != nullptr ? JSONObjectPtr(value->AsObject()) : nullptr;
}

JSONValuePtr ParseArray(const char* json) {
    const char* cursor = json;
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    // The value pointer itself is returned, once it is known to be an array, so the result can be
    // given straight to SetMember.
    return value != nullptr && value->AsArray() != nullptr ? value : nullptr;
}

std::string TextOf(const JSONValue* value) {
    if (value == nullptr) return "<none>";
    tov::utf8string text;
    JSONWriteToString(value, text);
    // White space is dropped everywhere, inside quoted texts too: "Player 2" comes out as
    // "Player2". Both sides of a comparison therefore have to pass through here, or the expected
    // text must be written without spaces.
    std::string compact;
    for (char c : std::string(text.c_str()))
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') compact += c;
    return compact;
}

// A native function that notes each call: its name and its first argument.
class Recorder final : public uikit::FunctionHandler {
public:
    // The user data is the method name that Listener handed to CreateFunction. A line is that name
    // and, if there is an argument, its number, its "Name" member or "{}": for example "inserted
    // 3", "hello Ada" or "hello {}".
    void Call(const Params& params) override {
        std::string line = static_cast<const char*>(params.userData);
        if (params.argumentCount > 0) {
            const uikit::Value& first = params.arguments[0];
            if (first.IsNumber()) line += " " + std::to_string(static_cast<int>(first.GetNumber()));
            if (first.IsObject()) {
                uikit::Value name;
                line += first.GetMember("Name", &name) && name.IsString()
                            ? std::string(" ") + name.GetString()
                            : std::string(" {}");
            }
        }
        calls.push_back(line);
    }
    // One recorder serves every listener of a test, so calls to different listeners land in one
    // list in the order they happened.
    std::vector<std::string> calls;
};

// Native data that notes its destruction.
class NotedUserData final : public TQGfxUserData {
public:
    NotedUserData(const uikit::Value& object, uikit::MovieView* movie, bool* destroyed)
        : TQGfxUserData(object, movie), m_destroyed(destroyed) {}
    ~NotedUserData() override { *m_destroyed = true; }

private:
    // Points at a flag of the test, which must be declared outside the scope of the data, as the
    // destructor writes through it.
    bool* m_destroyed;
};

// The base of the bridge tests: it writes a small movie file, loads it and makes a view, so that
// script objects, methods and garbage collection are those of a real movie.
class MovieFixture : public testing::Test {
protected:
    void SetUp() override {
        path = (std::filesystem::path(testing::TempDir()) / "bridge.swf").string();
        std::string reason;
        ASSERT_TRUE(moviegen::WriteMovieFiles(path, moviegen::MovieDescription(), "", &reason))
            << reason;
        // CreateMovie and CreateInstance return a reference the caller owns; Adopt takes it over
        // without adding another, which would otherwise never be released.
        definition = uikit::Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        ASSERT_TRUE(definition);
        view = uikit::Ptr<uikit::MovieView>::Adopt(
            definition->CreateInstance(uikit::MemoryParams(), true));
        recorder = uikit::Ptr<Recorder>::Adopt(new Recorder());
    }
    void TearDown() override {
        // Released in the reverse order of creation: the recorder, the view, then the definition
        // the view was made from. The file goes last, when nothing loaded from it is left.
        recorder.Reset();
        view.Reset();
        definition.Reset();
        std::filesystem::remove(path);
    }
    uikit::Value Object() {
        uikit::Value object;
        view->CreateObject(&object);
        return object;
    }
    // An object with a recording method of each name.
    uikit::Value Listener(const std::vector<const char*>& methods) {
        uikit::Value listener = Object();
        for (const char* method : methods) {
            uikit::Value function;
            // The function keeps the bare pointer to the name as its user data and Recorder reads
            // it at each call, so the names must outlive the listener. The tests pass string
            // literals.
            view->CreateFunction(&function, recorder.Get(), const_cast<char*>(method));
            listener.SetMember(method, function);
        }
        return listener;
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        // Swapping empties the recorder, so each check sees only what was called since the
        // previous one. Tests also call this without using the answer, to discard the calls made
        // during their preparation.
        calls.swap(recorder->calls);
        return calls;
    }

    std::string path;
    uikit::Loader loader;
    uikit::Ptr<uikit::MovieDef> definition;
    uikit::Ptr<uikit::MovieView> view;
    uikit::Ptr<Recorder> recorder;
};

// ---- Native data and message receivers (no database needed).

TEST_F(MovieFixture, UserDataGoesWhenTheMovieCollectsItsObject) {
    // Declared outside the block, since the flag is written when the data is destroyed, which
    // happens only after the block has ended.
    bool destroyed = false;
    {
        uikit::Value object = Object();
        auto* data = new NotedUserData(object, view.Get(), &destroyed);
        // Drops the reference that `new` gave. From here on the data lives through the member it
        // put on the object, which the next lines check: the member exists and can be invoked
        // without destroying anything.
        data->Release();
        EXPECT_TRUE(object.HasMember(TQGfxUserData::kMemberName));
        uikit::Value result;
        EXPECT_TRUE(object.Invoke(TQGfxUserData::kMemberName, &result));
        EXPECT_TRUE(result.IsUndefined());
        EXPECT_FALSE(destroyed);
    }
    // The block has ended, so no Value refers to the object any more. The collection frees the
    // object and its hidden member, and with that the data.
    view->ForceCollectGarbage();
    EXPECT_TRUE(destroyed);
}

class MessageReceivers : public MovieFixture {
protected:
    // The JSON library is started once for the whole suite and has to be running before any JSON
    // object is made, which includes the payloads and interned keys in the tests.
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        MovieFixture::SetUp();
        messages = new DatabaseMessageSystem();
    }
    void TearDown() override {
        // The system goes before the view. Handlers whose objects the movie has not collected yet
        // are destroyed later, when their weak link no longer locks, and must not try to
        // unregister.
        messages = nullptr;
        MovieFixture::TearDown();
    }
    // A receiver registered under the name whose object has the methods; the
    // object is returned, the receiver lives while it does.
    uikit::Value Receiver(const char* name, const std::vector<const char*>& methods,
                          TQGfxMessageHandler** made = nullptr) {
        uikit::Value object = Listener(methods);
        auto* handler = new TQGfxMessageHandler(view.Get(), object, name, messages.Get());
        if (made != nullptr) *made = handler;
        // After this the script object alone keeps the handler alive. The pointer given back
        // through `made` adds no reference, so it may be used only while the returned object
        // lives.
        handler->Release();
        return object;
    }
    DatabaseMessageSystemPtr messages;
};

TEST_F(MessageReceivers, AMessageCallsTheReceiversMethodWithThePayload) {
    // Two receivers share the name "HUD" and one is called "UI". A message to "HUD" must reach
    // both of the first and not the third, so exactly two lines are expected.
    TQGfxMessageHandler* first = nullptr;
    uikit::Value one = Receiver("HUD", {"hello"}, &first);
    uikit::Value two = Receiver("HUD", {"hello"});
    uikit::Value other = Receiver("UI", {"hello"});
    EXPECT_TRUE(messages->IsRegistered("HUD", first));

    JSONObjectPtr payload(new JSONObject());
    payload->SetStringMember(JSONKey::Intern("Name"), "Ada");
    messages->SendMessage("HUD", tov::utf8string("hello"), payload.Get());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hello Ada", "hello Ada"}));

    // Another letter case is another message name; no payload arrives as an
    // empty object; a receiver without the method is skipped.
    messages->SendMessage("hud", tov::utf8string("hello"), payload.Get());
    EXPECT_TRUE(Calls().empty());
    messages->SendMessage("UI", tov::utf8string("hello"), nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hello {}"}));
    messages->SendMessage("UI", tov::utf8string("goodbye"), nullptr);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MessageReceivers, AReceiverLeavesTheSystemWhenItsObjectIsCollected) {
    TQGfxMessageHandler* handler = nullptr;
    uikit::Value object = Receiver("UI", {"hello"}, &handler);
    EXPECT_TRUE(messages->IsRegistered("UI", handler));
    // `object` held the last reference. The collection destroys the object and then the handler,
    // whose destructor unregisters; a message sent afterwards finds no one.
    object.SetUndefined();
    view->ForceCollectGarbage();
    EXPECT_EQ(messages->GetHandlerCount(), 0u);
    messages->SendMessage("UI", tov::utf8string("hello"), nullptr);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MessageReceivers, AReceiverThatOutlivesTheSystemLeavesNothingBehind) {
    uikit::Value object = Receiver("UI", {"hello"});
    // The database service goes first; the receiver's later destruction
    // must not reach the system it registered with (the sanitizer reports
    // any use of it), nor a new one.
    messages = new DatabaseMessageSystem();
    uikit::Value kept = Receiver("UI", {"hello"});
    EXPECT_EQ(messages->GetHandlerCount(), 1u);
    // The object of the first receiver is collected after its system was replaced. Its weak link
    // belongs to the old system, so the new one must still count 1 handler and deliver to it
    // exactly once.
    object.SetUndefined();
    view->ForceCollectGarbage();
    EXPECT_EQ(messages->GetHandlerCount(), 1u);
    messages->SendMessage("UI", tov::utf8string("hello"), nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hello {}"}));
}

// ---- The bridge over a running database.

class Bridge : public MovieFixture {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        MovieFixture::SetUp();
        // The database has to run before Attach, which is given the service. ASSERT is used here
        // because every later step dereferences what the earlier one made.
        ASSERT_TRUE(rig.Start());
        JSONObjectPtr transient = rig.database->GetTransientRoot();
        ASSERT_NE(transient, nullptr);
        // Three entries of which B and C share the key "k2". Lookups by key can thus show both the
        // first match (B) and all matches (B and C).
        JSONValuePtr items = ParseArray(
            R"([{"Name":"A","Attributes":{"SongKey":"k1"}},{"Name":"B","Attributes":{"SongKey":"k2"}},
                {"Name":"C","Attributes":{"SongKey":"k2"}}])");
        ASSERT_NE(items, nullptr);
        transient->SetMember(JSONKey::Intern("Items"), items);
        ASSERT_TRUE(DatabaseCommandHandler::Attach(rig.database.Get(), view.Get(),
                                                   DatabaseCommandHandler::kBridgePath));
        ASSERT_TRUE(view->GetVariable(&bridge, DatabaseCommandHandler::kBridgePath));
        ASSERT_TRUE(bridge.IsObject());
    }
    void TearDown() override {
        // The order matters: the test's own reference goes first, then the bridge is detached, and
        // the collection destroys the queries and bindings that scripts left behind. `rig` is a
        // member and still exists at that point, so their destructors find the database.
        bridge.SetUndefined();
        DatabaseCommandHandler::Detach(view.Get());
        view->ForceCollectGarbage();
        MovieFixture::TearDown();
    }
    // `result` starts undefined and stays so if there is no method of that name. A misspelled
    // handler name therefore does not fail here; it shows only in the check of the answer.
    uikit::Value Call(const char* name, std::vector<uikit::Value> arguments = {}) {
        uikit::Value result;
        bridge.Invoke(name, &result, arguments.data(), static_cast<uint32_t>(arguments.size()));
        return result;
    }
    static uikit::Value Method(uikit::Value& object, const char* name,
                               std::vector<uikit::Value> arguments = {}) {
        uikit::Value result;
        object.Invoke(name, &result, arguments.data(), static_cast<uint32_t>(arguments.size()));
        return result;
    }
    // Reduces an answer to a word for comparison: a text is itself, an object its "Name", null is
    // "null". "?" is an object without a name and "other" anything else, so unexpected kinds show
    // up in the failure text.
    static std::string NameOf(const uikit::Value& entry) {
        if (entry.IsString()) return entry.GetString();
        uikit::Value name;
        if (!entry.IsObject()) return entry.IsNull() ? "null" : "other";
        return entry.GetMember("Name", &name) && name.IsString() ? name.GetString() : "?";
    }
    uikit::Value Description(const char* get, const char* order = nullptr,
                             const uikit::Value* notify = nullptr) {
        uikit::Value description = Object();
        description.SetMember("get", uikit::Value(get));
        // A sort member is set only together with an order, so a description without one leaves
        // the entries in the order of the array.
        if (order != nullptr) {
            description.SetMember("sort_by", uikit::Value("Name"));
            description.SetMember("sort_order", uikit::Value(order));
        }
        if (notify != nullptr) description.SetMember("notification", *notify);
        return description;
    }
    std::string Text(const uikit::Value& value) const {
        // Converted to JSON and compacted by TextOf, so an answer from Flash can be compared with
        // a JSON text regardless of spacing.
        return TextOf(FlashValueToJSON(value).Get());
    }
    // "name=value" of each member, by name.
    static std::string Members(const uikit::Value& value) {
        if (!value.IsObject()) return value.IsNull() ? "null" : "other";
        struct Collect final : uikit::Value::MemberVisitor {
            std::vector<std::string> lines;
            void Visit(const char* name, const uikit::Value& member) override {
                lines.push_back(std::string(name) + "=" +
                                (member.IsString() ? member.GetString() : "?"));
            }
        } collect;
        value.VisitMembers(&collect);
        // Sorted because the order in which members are visited is not part of what the tests
        // check. A member that is no text is shown as "?".
        std::sort(collect.lines.begin(), collect.lines.end());
        std::string joined;
        for (const std::string& line : collect.lines) joined += (joined.empty() ? "" : ",") + line;
        return joined;
    }

    dbtest::DataFolder folder;
    // Declared before `rig`, which keeps its address: members are made in this order and destroyed
    // in the reverse, so the environment outlives the rig.
    dbtest::FakeEnvironment environment;
    dbtest::DatabaseRig rig{&environment};
    uikit::Value bridge;
};

TEST_F(Bridge, TheBridgeHasItsTablesMembersOnlyAndASecondAttachKeepsTheFirst) {
    // The table ends with a row whose name is null. Walking it here means that a row added later
    // is checked without a change to the test.
    for (const DatabaseCommandHandler::Row* row = DatabaseCommandHandler::GetTable();
         row->name != nullptr; ++row) {
        SCOPED_TRACE(row->name);
        EXPECT_TRUE(bridge.HasMember(row->name));
    }
    uikit::Value result(1.0);
    EXPECT_FALSE(bridge.Invoke("NoSuchFunction", &result));
    EXPECT_FALSE(bridge.HasMember("NoSuchFunction"));
    // A mark on the first bridge object. If the second Attach replaced the object, the variable
    // read back afterwards would have no "Marker".
    bridge.SetMember("Marker", uikit::Value("first"));
    ASSERT_TRUE(DatabaseCommandHandler::Attach(rig.database.Get(), view.Get(),
                                               DatabaseCommandHandler::kBridgePath));
    uikit::Value again;
    ASSERT_TRUE(view->GetVariable(&again, DatabaseCommandHandler::kBridgePath));
    uikit::Value marker;
    EXPECT_TRUE(again.GetMember("Marker", &marker) && marker.IsString());
}

TEST_F(Bridge, GetItemRoundsItsIndexAndRefusesNegativeAndNonFiniteOnes) {
    uikit::Value query = Call("CreateQuery", {Description("Transient.Items")});
    ASSERT_TRUE(query.IsObject());
    EXPECT_EQ(Method(query, "GetCount").GetNumber(), 3.0);
    EXPECT_TRUE(Method(query, "IsValid").GetBool());
    struct Case {
        double index;
        const char* name;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Indexes are rounded to the nearest: 1.5 gives 2 and so "C", 0.49 gives 0 and "A". The sign
    // is tested on the number as given, as -0.2 is refused although it would round to 0. 3 is one
    // past the end, and 1e300 is finite but names no entry.
    const Case cases[] = {{0, "A"},           {1.5, "C"},          {2.49, "C"},    {0.49, "A"},
                          {3, "null"},        {-0.2, "null"},      {-1, "null"},   {nan, "null"},
                          {infinity, "null"}, {-infinity, "null"}, {1e300, "null"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(c.index)})), c.name);
        // GetItemKey is held to the same answers as GetItem for the same index, the refused ones
        // included.
        EXPECT_EQ(NameOf(Method(query, "GetItemKey", {uikit::Value(c.index)})), c.name);
    }
    // With an index, a second argument takes a member of the entry: entry 1 has the name "B". A
    // member the entry lacks gives null, as an index out of range does.
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(1.0), uikit::Value("Name")})), "B");
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(1.0), uikit::Value("Missing")})),
              "null");
    // By key: the first match; a third string takes its member.
    EXPECT_EQ(
        NameOf(Method(query, "GetItem", {uikit::Value("Attributes.SongKey"), uikit::Value("k2")})),
        "B");
    EXPECT_EQ(NameOf(Method(
                  query, "GetItem",
                  {uikit::Value("Attributes.SongKey"), uikit::Value("k2"), uikit::Value("Name")})),
              "B");
    EXPECT_EQ(NameOf(Method(query, "GetItem",
                            {uikit::Value("Attributes.SongKey"), uikit::Value("none")})),
              "null");
    // None of the reads above moved the query's own position. Seek answers false on a plain query
    // and leaves the index at 0; the iterable queries tested further down are the ones that walk.
    EXPECT_FALSE(Method(query, "IsAtEnd").GetBool());
    EXPECT_FALSE(Method(query, "Seek", {uikit::Value(1.0)}).GetBool());
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 0.0);
}

TEST_F(Bridge, GetAllItemsTakesEveryOrTheMatchingEntries) {
    uikit::Value query = Call("CreateQuery", {Description("Transient.Items")});
    // The number of arguments selects the form: none takes the whole list, a path with a value
    // takes the matches, and a third text takes that member of each match. A path without its
    // value matches nothing and gives an empty array, not null.
    EXPECT_EQ(Method(query, "GetAllItems").GetArraySize(), 3u);
    EXPECT_EQ(Method(query, "GetAllItems", {uikit::Value("Attributes.SongKey")}).GetArraySize(),
              0u);
    uikit::Value matching =
        Method(query, "GetAllItems", {uikit::Value("Attributes.SongKey"), uikit::Value("k2")});
    ASSERT_EQ(matching.GetArraySize(), 2u);
    uikit::Value names =
        Method(query, "GetAllItems",
               {uikit::Value("Attributes.SongKey"), uikit::Value("k2"), uikit::Value("Name")});
    EXPECT_EQ(Text(names), "[\"B\",\"C\"]");

    // A path that leads nowhere still gives a query object, which says itself that it is not
    // valid. Scripts can call the other methods on it and get 0, an empty array and null.
    uikit::Value invalid = Call("CreateQuery", {Description("Transient.Missing")});
    ASSERT_TRUE(invalid.IsObject());
    EXPECT_FALSE(Method(invalid, "IsValid").GetBool());
    EXPECT_EQ(Method(invalid, "GetCount").GetNumber(), 0.0);
    EXPECT_EQ(Method(invalid, "GetAllItems").GetArraySize(), 0u);
    EXPECT_TRUE(Method(invalid, "GetItem", {uikit::Value(0.0)}).IsNull());
}

TEST_F(Bridge, AnUpperCaseSortWordSortsAndListenersHearOnlyTheMethodsTheyHave) {
    // The order word is given in capitals here, and "C" as the first entry shows that it was
    // understood: unsorted the first would be "A".
    uikit::Value query = Call("CreateQuery", {Description("Transient.Items", "DESCENDING")});
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(0.0)})), "C");

    uikit::Value all = Listener({"valid", "invalid", "inserted", "deleted", "changed"});
    // Creating a query with a listener tells the listener at once, so one "valid" is expected
    // before anything in the list has changed.
    uikit::Value notified = Call("CreateQuery", {Description("Transient.Items", nullptr, &all)});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"valid"}));
    JSONArray* items = JSONGetArrayAtPath("Transient.Items", rig.database->GetTree());
    ASSERT_NE(items, nullptr);
    // The new entry lands behind A, B and C, so its index is 3. Removing the first reports index 0
    // and leaves B, C and D, which the later numbers depend on.
    items->Append(ParseObject(R"({"Name":"D"})"));
    items->RemoveAt(0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"inserted 3", "deleted 0"}));

    uikit::Value onlyChanged = Listener({"changed"});
    // Kept in a variable although it is not used again: the query must exist while the list
    // changes, or its listener, which lacks "inserted", would not be put to the test.
    uikit::Value quiet =
        Call("CreateQuery", {Description("Transient.Items", nullptr, &onlyChanged)});
    uikit::Value none = Call("CreateQuery", {Description("Transient.Items")});
    // Discards what creating the two queries may have recorded, so the next check sees the calls
    // of the append alone.
    Calls();
    items->Append(ParseObject(R"({"Name":"E"})"));
    // Only the first listener has "inserted"; the query without one still answers.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"inserted 3"}));
    EXPECT_EQ(Method(none, "GetCount").GetNumber(), 4.0);
}

TEST_F(Bridge, ABindingAnswersItsTargetAndTellsItsListener) {
    uikit::Value listener = Listener({"valid", "invalid", "changed"});
    // Nothing exists at the path yet. The binding is made all the same and tells its listener
    // "invalid" straight away.
    uikit::Value binding = Call("CreateBinding", {uikit::Value("Transient.Bound"), listener});
    ASSERT_TRUE(binding.IsObject());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"invalid"}));
    EXPECT_FALSE(Method(binding, "IsValid").GetBool());
    EXPECT_TRUE(Method(binding, "GetTarget").IsNull());
    JSONObjectPtr transient = rig.database->GetTransientRoot();
    // One step for each notification: the first text makes the path exist ("valid"), the second
    // replaces it ("changed"), and the removal takes it away ("invalid"). The binding follows the
    // path and not one value, so "third" makes it valid again.
    transient->SetStringMember(JSONKey::Intern("Bound"), "first");
    transient->SetStringMember(JSONKey::Intern("Bound"), "second");
    transient->RemoveMember(JSONKey::Intern("Bound"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"valid", "changed", "invalid"}));
    transient->SetStringMember(JSONKey::Intern("Bound"), "third");
    EXPECT_TRUE(Method(binding, "IsValid").GetBool());
    EXPECT_EQ(NameOf(Method(binding, "GetTarget")), "third");
    // A path that is no text gives no binding at all, unlike a path that leads nowhere.
    EXPECT_TRUE(Call("CreateBinding", {uikit::Value(1.0)}).IsNull());
}

TEST_F(Bridge, MenuDataFallsBackToDefaultMergesAndRemoves) {
    auto object = [&](const char* json) {
        uikit::Value out;
        JSONToFlashValue(&out, view.Get(), ParseObject(json).Get());
        return out;
    };
    // Stored once and then asked for under two other words. "Other" has no data of its own, so the
    // entry that "DEFAULT" finds answers for it as well.
    Call("SetTransientMenuData", {uikit::Value("Entry"), uikit::Value(""), object(R"({"a":"1"})")});
    EXPECT_EQ(
        Members(Call("GetTransientMenuData", {uikit::Value("Entry"), uikit::Value("DEFAULT")})),
        "a=1");
    EXPECT_EQ(Members(Call("GetTransientMenuData", {uikit::Value("Entry"), uikit::Value("Other")})),
              "a=1");
    // The merge flag defaults to true: both members stay; false keeps only the second's.
    Call("SetTransientMenuData",
         {uikit::Value("Entry"), uikit::Value("DEFAULT"), object(R"({"b":"2"})")});
    EXPECT_EQ(Members(Call("GetTransientMenuData", {uikit::Value("Entry"), uikit::Value("")})),
              "a=1,b=2");
    Call("SetTransientMenuData",
         {uikit::Value("Entry"), uikit::Value(""), object(R"({"c":"3"})"), uikit::Value(false)});
    EXPECT_EQ(Members(Call("GetTransientMenuData", {uikit::Value("Entry"), uikit::Value("")})),
              "c=3");
    // Null as the data removes the entry, so the next read answers null and not an empty object.
    Call("SetTransientMenuData", {uikit::Value("Entry"), uikit::Value(""), uikit::Value::Null()});
    EXPECT_TRUE(Call("GetTransientMenuData", {uikit::Value("Entry"), uikit::Value("")}).IsNull());
    // Wrong counts and kinds change nothing.
    Call("SetTransientMenuData", {uikit::Value(""), uikit::Value(""), object(R"({"d":"4"})")});
    // A Number is neither an object nor null, so it must not be stored, and it must not count as a
    // removal either. The single-argument read below is refused for its count.
    Call("SetTransientMenuData", {uikit::Value("Entry"), uikit::Value(""), uikit::Value(5.0)});
    EXPECT_TRUE(Call("GetTransientMenuData", {uikit::Value("Entry"), uikit::Value("")}).IsNull());
    EXPECT_TRUE(Call("GetTransientMenuData", {uikit::Value("Entry")}).IsNull());
}

TEST_F(Bridge, ThePlayerIndexMustBeZeroOrOne) {
    struct Case {
        const char* name;
        uikit::Value player;
    };
    // Above the range, below it, not a number, and a digit given as text. The last shows that a
    // text is not converted to an index.
    const Case cases[] = {{"2", uikit::Value(2.0)},
                          {"-1", uikit::Value(-1.0)},
                          {"NaN", uikit::Value(std::numeric_limits<double>::quiet_NaN())},
                          {"String", uikit::Value("0")}};
    uikit::Value entry;
    JSONToFlashValue(&entry, view.Get(), ParseObject(R"({"x":1})").Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uikit::Value result =
            Call("SetProfileMenuData", {c.player, uikit::Value("Entry"), uikit::Value(""), entry});
        EXPECT_TRUE(result.IsNull());
        EXPECT_TRUE(Call("GetProfileMenuData", {c.player, uikit::Value("Entry"), uikit::Value("")})
                        .IsNull());
    }
    // Looked up in the database directly for both players. The bridge's own read refuses these
    // indexes too and would answer null even if the write had gone through to some player.
    EXPECT_EQ(rig.database->GetProfileMenuItem(0, "DEFAULT", "Entry"), nullptr);
    EXPECT_EQ(rig.database->GetProfileMenuItem(1, "DEFAULT", "Entry"), nullptr);
}

TEST_F(Bridge, TheMenuContextReplacesByDefaultAndClears) {
    auto object = [&](const char* json) {
        uikit::Value out;
        JSONToFlashValue(&out, view.Get(), ParseObject(json).Get());
        return out;
    };
    Call("SetMenuContext", {object(R"({"a":"1"})")});
    // The second call replaces the first, so "a" is gone: the context replaces by default where
    // menu data merges. With true as the second argument "c" is added to "b".
    Call("SetMenuContext", {object(R"({"b":"2"})")});
    EXPECT_EQ(Members(Call("GetMenuContext")), "b=2");
    Call("SetMenuContext", {object(R"({"c":"3"})"), uikit::Value(true)});
    // The answer still holds the members, so they are taken before the context is cleared; the
    // next read then finds nothing.
    EXPECT_EQ(Members(Call("GetAndClearMenuContext")), "b=2,c=3");
    EXPECT_TRUE(Call("GetMenuContext").IsNull());
}

TEST_F(Bridge, ACommandNeedsAName) {
    DatabaseCommandQueue* queue = rig.database->GetCommandQueue();
    ASSERT_NE(queue, nullptr);
    // The count is compared with its value at the start, as the service may have commands of its
    // own pending. Of the three posts only the named one may add to it: an object with an empty
    // name and a plain text are both refused.
    const uint32_t before = queue->GetPendingCount();
    uikit::Value unnamed = Object();
    unnamed.SetMember("Command", uikit::Value(""));
    EXPECT_FALSE(Call("PostCommand", {unnamed}).GetBool());
    EXPECT_FALSE(Call("PostCommand", {uikit::Value("PlaySong")}).GetBool());
    uikit::Value named = Object();
    named.SetMember("Command", uikit::Value("PlaySong"));
    EXPECT_TRUE(Call("PostCommand", {named}).GetBool());
    EXPECT_EQ(queue->GetPendingCount(), before + 1);
}

TEST_F(Bridge, GetValueReadsTheWholeTreeAndRegisteredReceiversHearMessages) {
    EXPECT_EQ(NameOf(Call("GetValue", {uikit::Value("Transient.Items")}).IsArray()
                         ? uikit::Value("array")
                         : uikit::Value("other")),
              "array");
    EXPECT_TRUE(Call("GetValue", {uikit::Value("Transient.Nothing")}).IsNull());
    EXPECT_TRUE(Call("GetValue").IsNull());

    uikit::Value receiver = Listener({"hello"});
    // Registering answers null even when it succeeds, so the answer does not tell whether it
    // worked. The two calls after it, with an empty name and with a receiver that is no object,
    // must register nothing.
    EXPECT_TRUE(Call("RegisterMessageHandler", {uikit::Value("UI"), receiver}).IsNull());
    Call("RegisterMessageHandler", {uikit::Value(""), receiver});
    Call("RegisterMessageHandler", {uikit::Value("UI"), uikit::Value(1.0)});
    JSONObjectPtr payload = ParseObject(R"({"Name":"Grace"})");
    rig.database->SendMessage("UI", tov::utf8string("hello"), payload.Get());
    // One line only: had the refused calls registered the receiver again, the message would be
    // recorded more than once.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hello Grace"}));
}

// ---- Audio settings, player options and the mixer.

// Notes the mixer parameters the settings handlers set.
class MixerParameters final : public TQSessionPortDefaults {
public:
    void ApplyMixerOptions(int32_t player) override {
        lines.push_back("mixer options " + std::to_string(player));
    }
    // The value is cut to a whole number for the record, so a volume of 30.0 is noted as "30".
    void SetMixerParameter(const char* name, float value) override {
        lines.push_back(std::string(name) + " " + std::to_string(static_cast<int>(value)));
    }
    std::vector<std::string> lines;
};

// A global because the path hook is a plain function pointer and cannot carry the fixture along.
std::string g_settingsFolder;
bool SettingsFolder(char* buffer, uint32_t size) {
    // One byte more than the text is needed for the terminating zero, which the copy below
    // includes. A buffer that is too small is refused and left as it was.
    if (g_settingsFolder.size() + 1 > size) return false;
    std::memcpy(buffer, g_settingsFolder.c_str(), g_settingsFolder.size() + 1);
    return true;
}

class BridgeSettings : public Bridge {
protected:
    void SetUp() override {
        Bridge::SetUp();
        // The folder is set before the hook is installed, so that whoever asks for the settings
        // path gets the temporary folder of this test and not one on the user's machine.
        g_settingsFolder = folder.Root() + "/";
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, &SettingsFolder, nullptr);
        TQSetSessionPort(&mixer);
        // The templates hold what differs for each player: the second one has a MusicVolume of 70
        // in place of the common 80, while the first takes the common values.
        const char* defaults = R"({"MusicVolume":80,"GuitarVolume":60,"BassVolume":50,
            "LeftHandGuitar":false,"GuitarClass":"Standard","ScreenMode":"WINDOWED",
            "PlayerTemplates":[{},{"MusicVolume":70}]})";
        const char* cursor = defaults;
        rig.database->GetRoot()->SetPath("Options", JSONParseText(&cursor, nullptr));
        // Applied after the tree is filled, since the defaults are read from "Options".
        TQOptions::ApplyOptionDefaults(0);
        TQOptions::ApplyOptionDefaults(1);
    }
    void TearDown() override {
        // The port is taken back before the fixture is destroyed, as `mixer` is a member and the
        // global pointer would otherwise outlive it. The hooks are cleared for the same reason.
        TQSetSessionPort(nullptr);
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        Bridge::TearDown();
    }
    std::string Ini() const {
        // Read anew from the file at each call, so a check sees what was really written and not a
        // value held in memory.
        std::ifstream in(folder.Root() + "/Fretvault.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    MixerParameters mixer;
};

TEST_F(BridgeSettings, AudioKeysAreReadWithTheirDefaultsAndWrittenOnlyInRange) {
    // No settings file has been written yet, so these are the defaults: exclusive on, recording
    // device off, latency 4.
    EXPECT_TRUE(Call("GetAudioExclusivityStatus").GetBool());
    EXPECT_FALSE(Call("GetAudioRecordingDeviceStatus").GetBool());
    EXPECT_EQ(Call("GetAudioLatency").GetNumber(), 4.0);
    // Truncated, not rounded: 3.9 is stored as 3. The file and the read are both checked.
    Call("SetAudioLatency", {uikit::Value(3.9)});
    EXPECT_NE(Ini().find("LatencyBuffer=3"), std::string::npos) << Ini();
    EXPECT_EQ(Call("GetAudioLatency").GetNumber(), 3.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Below and above the range, not finite, a text, and undefined. 0.9 belongs here because it
    // truncates to 0. The latency must still be 3 after each of them.
    for (const uikit::Value& refused : {uikit::Value(0.9), uikit::Value(17.0), uikit::Value(-2.0),
                                        uikit::Value(nan), uikit::Value(infinity),
                                        uikit::Value("8"), uikit::Value()}) {
        Call("SetAudioLatency", {refused});
        EXPECT_EQ(Call("GetAudioLatency").GetNumber(), 3.0);
    }
    // No argument at all: nothing read past the end, nothing written.
    Call("SetAudioLatency");
    Call("SetAudioExclusivityStatus");
    EXPECT_EQ(Call("GetAudioLatency").GetNumber(), 3.0);
    Call("SetAudioExclusivityStatus", {uikit::Value(false)});
    EXPECT_FALSE(Call("GetAudioExclusivityStatus").GetBool());
    // 1.0 is not taken for true: the setting accepts Booleans only, so it stays off until the real
    // true below.
    Call("SetAudioRecordingDeviceStatus", {uikit::Value(1.0)});
    EXPECT_FALSE(Call("GetAudioRecordingDeviceStatus").GetBool());
    Call("SetAudioRecordingDeviceStatus", {uikit::Value(true)});
    EXPECT_TRUE(Call("GetAudioRecordingDeviceStatus").GetBool());
    const std::string before = Ini();
    // Neither a known nor an unknown word may change the file: the settings were stored when they
    // were set, and the text is compared as a whole.
    Call("SaveAudioSettingsAsDefault", {uikit::Value("AudioLatency")});
    Call("SaveAudioSettingsAsDefault", {uikit::Value("Anything")});
    EXPECT_EQ(Ini(), before);
}

TEST_F(BridgeSettings, OptionsAreReadAndWrittenByTheirType) {
    EXPECT_EQ(Call("GetOption", {uikit::Value(0.0), uikit::Value("LeftHandGuitar")}).GetBool(),
              false);
    EXPECT_TRUE(Call("SetOption", {uikit::Value(0.0), uikit::Value("LeftHandGuitar"),
                                   uikit::Value(true)})
                    .GetBool());
    EXPECT_TRUE(Call("GetOption", {uikit::Value(0.0), uikit::Value("LeftHandGuitar")}).GetBool());
    EXPECT_TRUE(Call("SetOption", {uikit::Value(1.0), uikit::Value("MusicVolume"),
                                   uikit::Value(42.5)})
                    .GetBool());
    EXPECT_EQ(Call("GetOption", {uikit::Value(1.0), uikit::Value("MusicVolume")}).GetNumber(),
              42.5);
    // One line for three options touched: the volume of player 1 was passed to the mixer, the
    // left-hand option of player 0 was not.
    EXPECT_EQ(mixer.lines, (std::vector<std::string>{"mixer options 1"}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        uikit::Value value;
    } refused[] = {{"LeftHandGuitar", uikit::Value(1.0)}, {"MusicVolume", uikit::Value(nan)},
                   {"MusicVolume", uikit::Value("9")},    {"ScreenMode", uikit::Value("")},
                   {"ScreenMode", uikit::Value(3.0)},     {"NoSuchOption", uikit::Value(true)},
                   {"MusicVolume", uikit::Value()}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Call("SetOption", {uikit::Value(0.0), uikit::Value(c.name), c.value}).IsNull());
    }
    // The refused writes above must have left the value from the defaults in place. The two reads
    // that follow fail for the player and for the name.
    EXPECT_EQ(Call("GetOption", {uikit::Value(0.0), uikit::Value("ScreenMode")}).GetText(),
              "WINDOWED");
    EXPECT_TRUE(Call("GetOption", {uikit::Value(2.0), uikit::Value("ScreenMode")}).IsNull());
    EXPECT_TRUE(Call("GetOption", {uikit::Value(0.0), uikit::Value("NoSuchOption")}).IsNull());
}

TEST_F(BridgeSettings, MixerModesAndVolumesFollowTheGuitarClass) {
    // Three modes and then the volumes, in the order of the expected lines. 60 is the GuitarVolume
    // of the defaults; the BassVolume of 50 does not appear. The preview sends the 30 it was given
    // and not a stored value.
    Call("SelectNoInstrumentMode");
    Call("SelectMPInstrumentMode");
    Call("SelectSPInstrumentMode", {uikit::Value(0.0)});
    Call("RebuildSPInstrumentVolume", {uikit::Value(0.0)});
    Call("RebuildMPInstrumentVolume");
    Call("PreviewBassVolume", {uikit::Value(0.0), uikit::Value("BassVolume"), uikit::Value(30.0)});
    // The test environment's guitar class is 7: not a bass.
    EXPECT_EQ(mixer.lines,
              (std::vector<std::string>{"Instrument_Mode 0", "Instrument_Mode 3", "Instrument_Mode 1",
                                        "Mixer_Instrument 60", "Mixer_Instrument 60",
                                        "mixer options 0", "Mixer_Instrument 30"}));
}

TEST_F(BridgeSettings, RestoringDefaultsKeepsTheGuitarClassAndResetsTheAudioKeys) {
    // Values that differ from the defaults are set first, so the restore has something to undo.
    // The class is set both as an option and in the environment, so the two agree on "Bass".
    TQOptions::SetPlayerOption(1, "MusicVolume", 5.0f);
    TQOptions::SetPlayerOption(1, "GuitarClass", "Bass");
    environment.guitarClass = 2;
    Call("SetAudioLatency", {uikit::Value(9.0)});
    // Player 2 does not exist and answers null; the checks below are about the second call alone.
    EXPECT_TRUE(Call("RestoreDefaultOptions", {uikit::Value(2.0)}).IsNull());
    EXPECT_TRUE(Call("RestoreDefaultOptions", {uikit::Value(1.0)}).GetBool());
    float volume = 0.0f;
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "MusicVolume", volume));
    // 70 is the second player's own template value; the common default would have been 80.
    EXPECT_EQ(volume, 70.0f);
    tov::utf8string guitarClass;
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "GuitarClass", guitarClass));
    EXPECT_STREQ(guitarClass.c_str(), "Bass");
    // Starts as the opposite of the expected value, so a read that left it untouched would fail
    // the check.
    bool flag = true;
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "MicrophoneEnabled", flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(Call("GetAudioLatency").GetNumber(), 4.0);
    EXPECT_TRUE(Call("GetAudioExclusivityStatus").GetBool());
    tov::utf8string text;
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "ScreenMode", text));
    // The option follows the display default that the restore sets, not the "WINDOWED" written in
    // the option defaults of this fixture.
    EXPECT_STREQ(text.c_str(), "FULLSCREEN");
}

// ---- Platform, language, localised text and dialogs.

class PlatformSession final : public TQSessionPortDefaults {
public:
    TQLocalization* GetLocalization() override { return localization.Get(); }
    // The arguments in the order the handler added them.
    tov::utf8string GetLocalizationText() override {
        // Joins the arguments in the order they arrived, so a test can read from one text which
        // were added, in what order and in what form.
        tov::utf8string text("args");
        for (const tov::utf8string& argument : localization->GetArguments()) text += " " + argument;
        return text;
    }
    void UseHandCursor(bool wanted) override { handCursor = wanted ? 1 : 0; }
    tov::SmartPointer<TQLocalization> localization{new TQLocalization()};
    // -1 means never called, which lets a test tell a refused call from one that switched the
    // cursor off (0).
    int handCursor = -1;
};

class BridgePlatform : public Bridge {
protected:
    void SetUp() override {
        Bridge::SetUp();
        TQSetSessionPort(&session);
    }
    void TearDown() override {
        TQSetSessionPort(nullptr);
        Bridge::TearDown();
    }
    uikit::Value List(std::vector<uikit::Value> elements) {
        uikit::Value list;
        view->CreateArray(&list);
        // `elements` is a copy and its values are set one by one, so the list mixes kinds just as
        // a script's array does.
        for (uint32_t i = 0; i < elements.size(); ++i) list.SetElement(i, elements[i]);
        return list;
    }
    PlatformSession session;
};

TEST_F(BridgePlatform, FixedAnswersAndTheRegionWord) {
    EXPECT_TRUE(Call("IsWin32").GetBool());
    EXPECT_TRUE(Call("IsWin32OrMac").GetBool());
    // The answer has to be a real Boolean. A null or undefined answer would look false to a script
    // but fails here.
    for (const char* name : {"IsX360", "IsPS3", "IsMac", "IsOnlineRestrictedDueToParentalControl",
                             "IsVenueLoaded", "IsMultiplayerGame"}) {
        SCOPED_TRACE(name);
        const uikit::Value answer = Call(name);
        EXPECT_TRUE(answer.IsBoolean() && !answer.GetBool());
    }
    EXPECT_TRUE(Call("IsPS3JapanEnterButtonAssignment").IsUndefined());
    // No setting names a region: it stays undetermined.
    EXPECT_EQ(Call("GetRegion").GetText(), "UNKNOWN");
    EXPECT_EQ(Call("GetCurrentLanguage").GetNumber(), 1.0);
    session.localization->SetLanguageText("english");
    // The answer is taken before the text changes and compared after it, which shows that the
    // value does not follow the session's text.
    const uikit::Value language = Call("GetSystemLanguage");
    session.localization->SetLanguageText("changed");
    EXPECT_EQ(language.GetText(), "english");
    // A Number is refused, so the session is not called and the mark stays at -1; only true itself
    // gets through.
    Call("Win32_UseHandCursor", {uikit::Value(1.0)});
    EXPECT_EQ(session.handCursor, -1);
    Call("Win32_UseHandCursor", {uikit::Value(true)});
    EXPECT_EQ(session.handCursor, 1);
}

TEST_F(BridgePlatform, LocalizedTextsTakeTheirArgumentsFromTheLastDown) {
    // A lone "$" carries no text number and comes back as it is. A plain text comes back too,
    // without its argument being used.
    EXPECT_EQ(Call("GetLocalizedText", {List({uikit::Value("$")})}).GetText(), "$");
    EXPECT_EQ(Call("GetLocalizedText", {List({uikit::Value("Plain"), uikit::Value(3.0)})}).GetText(),
              "Plain");
    // Three arguments are given: 3.7, "ten" and true. They are added from the last down, the
    // Boolean is left out, and 3.7 becomes 3, so the session sees "ten" and then "3".
    EXPECT_EQ(Call("GetLocalizedText", {List({uikit::Value("$[5]Got {0} of {1}"), uikit::Value(3.7),
                                             uikit::Value("ten"), uikit::Value(true)})})
                  .GetText(),
              "args ten 3");
    EXPECT_TRUE(Call("GetLocalizedText", {List({uikit::Value("")})}).IsNull());
    // The same text outside a list is refused, as the handler expects an array with the text as
    // its first element.
    EXPECT_TRUE(Call("GetLocalizedText", {uikit::Value("$[5]x")}).IsNull());
}

TEST_F(BridgePlatform, DialogStylesMatchIgnoringCaseAndTheLastWins) {
    const char* styles = R"([{"Name":"Plain","Size":1},{"Name":"WIDE","Size":2},
                             {"Name":"wide","Size":3}])";
    const char* cursor = styles;
    rig.database->GetRoot()->SetPath("UI.Config.DialogSystem.Styles", JSONParseText(&cursor, nullptr));
    // "Wide" matches "WIDE" and "wide" but not "Plain". The size tells which of the two was taken:
    // 3 is the later one.
    uikit::Value style = Call("GetDialogStyleByName", {uikit::Value("Wide")});
    ASSERT_TRUE(style.IsObject());
    uikit::Value size;
    ASSERT_TRUE(style.GetMember("Size", &size));
    EXPECT_EQ(size.GetNumber(), 3.0);
    EXPECT_TRUE(Call("GetDialogStyleByName", {uikit::Value("None")}).IsNull());
    EXPECT_TRUE(Call("GetDialogStyleByName").IsNull());
    EXPECT_TRUE(Call("FindDialogObjectByID", {uikit::Value("Any")}).IsNull());
}

// ---- Progress, pads, online and the ticker.

class MessageLog final : public IDatabaseMessageHandler {
public:
    void HandleDatabaseMessage(const char*, const tov::utf8string& message, JSONValue*) override {
        heard.push_back(message.c_str());
    }
    std::vector<std::string> heard;
};

// Counts up from the value a test gives it, so each draw is known in advance. It is a global
// because the random source is installed as a plain function.
int g_nextRandom = 0;
int CountingRandom() { return g_nextRandom++; }

class BridgeProgress : public Bridge {
protected:
    void SetUp() override {
        Bridge::SetUp();
        // Three ranks at 0, 1000 and 5000 points, in rising order. The rank test reads its names
        // and limits from here.
        SetStatic("Ranks", R"({"Entries":[{"FretvaultPoints":0,"Name":"Busker"},
            {"FretvaultPoints":1000,"Name":"Opener"},{"FretvaultPoints":5000,"Name":"Headliner"}]})");
    }
    void TearDown() override {
        // The source is static in the handler and would stay in place for the tests that follow.
        DatabaseCommandHandler::SetTickerRandom(nullptr);
        Bridge::TearDown();
    }
    void SetStatic(const char* path, const char* json) {
        const char* cursor = json;
        rig.database->GetRoot()->SetPath(path, JSONParseText(&cursor, nullptr));
    }
    void SetPoints(double points) {
        rig.database->GetProfile(0)->SetNumberMember(JSONKey::Intern("FretvaultPoints"), points);
    }
    std::string Member(const uikit::Value& object, const char* name) {
        uikit::Value member;
        if (!object.GetMember(name, &member)) return "<none>";
        if (member.IsNumber()) return std::to_string(static_cast<long long>(member.GetNumber()));
        return member.GetText();
    }
};

TEST_F(BridgeProgress, RankInfoFindsTheNextThresholdAboveThePoints) {
    const struct {
        double points;
        const char* expected;
    } cases[] = {{0, "Busker Opener 0 1000 1"},
                 {999, "Busker Opener 0 1000 1"},
                 {1000, "Opener Headliner 1000 5000 2"},
                 {7000, "Headliner Headliner 5000 5000 3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        SetPoints(c.points);
        const uikit::Value info = Call("GetPlayerRankInfo", {uikit::Value(0.0)});
        ASSERT_TRUE(info.IsObject());
        EXPECT_EQ(Member(info, "rankname") + " " + Member(info, "nextrankname") + " " +
                      Member(info, "lastrank") + " " + Member(info, "nextrank") + " " +
                      Member(info, "rankLevelNum"),
                  c.expected);
    }
    // The lowest rank begins at 500 and the player has 10, so no rank is reached. The first name
    // is given for both the rank and the next one, and the level number is 0.
    SetStatic("Ranks", R"({"Entries":[{"FretvaultPoints":500,"Name":"Busker"}]})");
    SetPoints(10);
    const uikit::Value bottom = Call("GetPlayerRankInfo", {uikit::Value(0.0)});
    EXPECT_EQ(Member(bottom, "rankname") + " " + Member(bottom, "nextrankname") + " " +
                  Member(bottom, "rankLevelNum"),
              "Busker Busker 0");
    SetStatic("Ranks", R"({"Entries":[]})");
    EXPECT_TRUE(Call("GetPlayerRankInfo", {uikit::Value(0.0)}).IsNull());
    // The points come from the profile and not from the ranks, so they are still answered with the
    // rank list empty.
    EXPECT_EQ(Call("GetPlayerFretvaultPoints", {uikit::Value(0.0), uikit::Value("")}).GetNumber(), 10.0);
}

TEST_F(BridgeProgress, TickerEntriesShowOnceEachAndOtherPlatformsEntriesGo) {
    // Four entries, one of them for another platform. That one must be neither shown nor kept, so
    // three remain to be drawn.
    SetStatic("Ticker.Entries", R"([{"Text":"one"},{"Text":"console","IsPS3Only":true},
        {"Text":"two"},{"Text":"three","IsWin32Only":true}])");
    DatabaseCommandHandler::SetTickerRandom(&CountingRandom);
    // Starting at 1 and not at 0 makes the order drawn differ from the order in the list, which
    // would otherwise hide a source that is not used.
    g_nextRandom = 1;
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) shown.push_back(Member(Call("GetNextActivityFeed", {uikit::Value(0.0)}), "Text"));
    std::vector<std::string> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"one", "three", "two"}));
    // The source drawn 1, 2, 3: position 1 of {0,1,2}, position 0 of {0,2}, then {2}.
    EXPECT_EQ(shown, (std::vector<std::string>{"two", "one", "three"}));
    const JSONValue* entries = rig.database->GetRoot()->FindPathConst("Ticker.Entries");
    ASSERT_TRUE(entries != nullptr && entries->AsArray() != nullptr);
    // The entry of the other platform is gone from the database list itself, not just passed over
    // while drawing.
    EXPECT_EQ(entries->AsArray()->GetCount(), 3u);
    // All three have been shown, so this fourth call begins a new round. The entry has only a
    // "Text", and the other members are filled in with their defaults.
    const uikit::Value item = Call("GetNextActivityFeed", {uikit::Value(0.0)});
    EXPECT_EQ(Member(item, "Category"), "Default");
    EXPECT_EQ(Member(item, "Heading"), "");
    SetStatic("Ticker.Entries", "[]");
    EXPECT_EQ(Member(Call("GetNextActivityFeed", {uikit::Value(0.0)}), "Text"),
              "ERROR: Could not find ticker data!");
    // Exactly one argument is expected; a second makes the answer null even though the player is
    // valid.
    EXPECT_TRUE(Call("GetNextActivityFeed", {uikit::Value(0.0), uikit::Value(1.0)}).IsNull());
}

TEST_F(BridgeProgress, PadsZeroToThreeAreStoredAndOnlineAnswersAreOffline) {
    MessageLog messages;
    rig.database->RegisterMessageHandler("UI", &messages);
    // Pad 4 is out of range: nothing may be stored for the player. The answer is false for the
    // valid pad 2 as well, so the test looks at the tree and the messages to tell them apart.
    EXPECT_FALSE(Call("OnPlayerPadSelect", {uikit::Value(1.0), uikit::Value(4.0)}).GetBool());
    EXPECT_EQ(rig.database->GetTransientRoot()->FindPathConst("UI.ControllerMap.Player1"), nullptr);
    EXPECT_FALSE(Call("OnPlayerPadSelect", {uikit::Value(1.0), uikit::Value(2.0)}).GetBool());
    // The log is a local of this test, so it has to leave the message system before the function
    // ends.
    rig.database->UnregisterMessageHandler("UI", &messages);
    const JSONValue* pad = rig.database->GetTransientRoot()->FindPathConst("UI.ControllerMap.Player1");
    ASSERT_TRUE(pad != nullptr && pad->AsNumber() != nullptr);
    EXPECT_EQ(pad->AsNumber()->GetValue(), 2.0);
    // One message for two calls: the refused pad sends none.
    ASSERT_EQ(messages.heard.size(), 1u);
    EXPECT_NE(messages.heard[0].find("OnSignInFlowComplete"), std::string::npos);
    for (const char* name : {"IsFriendOfSignedInGamer", "IsSignedInGamer"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Call(name, {uikit::Value(0.0), uikit::Value("Tag")}).GetBool());
    }
    EXPECT_FALSE(Call("IsUserOnline", {uikit::Value(0.0)}).GetBool());
    // No career port is set in this test, so there is no timeline to answer with.
    EXPECT_TRUE(Call("GetCurrentTimelineSession", {uikit::Value(0.0)}).IsNull());
}

// An online service that notes the boards asked for and keeps one text
// entry open at a time.
class NotedOnline final : public ITQOnlineServicesPort {
public:
    bool IsPlayerOnline(int32_t) override { return false; }
    bool IsSignedInGamer(int32_t, const char*) override { return false; }
    bool RequestLeaderboard(int32_t player, const char* kind, const char* key, const char* view,
                            int32_t start) override {
        requests.push_back(std::to_string(player) + " " + kind + " " + key + " " + view + " " +
                           std::to_string(start));
        // The service accepts whatever reaches it. A false answer in the test below therefore
        // comes from the handler's own checks.
        return true;
    }
    tov::utf8string NextActivityFeed() override { return tov::utf8string(); }
    bool ShowKeyboardUI() override {
        // Refuses while an entry is open, and nothing here closes it, so a second request in the
        // same test has to fail.
        if (keyboardOpen) return false;
        keyboardOpen = true;
        return true;
    }
    std::vector<std::string> requests;
    bool keyboardOpen = false;
};

// The career as the program has it, over the bridge's database.
class BridgeCareerWorld final : public ITQCareerWorld {
public:
    explicit BridgeCareerWorld(DatabaseService* database) : m_database(database) {}
    DatabaseService* GetDatabase() override { return m_database; }
    int32_t GetPlayerGuitarClass(int32_t) override { return 1; }
    // A fixed clock, so the time written into a committed session can be compared exactly.
    double NowSeconds() override { return 1700000000.0; }

private:
    DatabaseService* m_database;
};

// The timeline sessions the menus read are the career's: the current one
// while it runs, none committed yet; taking it commits it once and leaves
// it as the last one; a second take with nothing new gives nothing.
TEST_F(BridgeProgress, TheTimelineSessionsAreTheCareersAndTakingOneCommitsItOnce) {
    BridgeCareerWorld world(rig.database.Get());
    // The port keeps using `world`, which is declared before it and so is destroyed after it.
    TQCareerPort career(world);
    TQSetCareerPort(&career);
    SetStatic("Timeline", R"({"PointTemplates": [{"Type": "Start", "SubType": ""}]})");
    const char* cursor = R"({"Entries": [], "Pending": []})";
    rig.database->GetProfile(0)->SetMember(JSONKey::Intern("Timeline"),
                                           JSONParseText(&cursor, nullptr));
    // Set before the session starts, since the start value of the session is read at that moment;
    // 250 is checked below.
    SetPoints(250);
    // The first session's start point marks it.
    TQTimeline::StartSession({world, 0, 1});
    const uikit::Value current = Call("GetCurrentTimelineSession", {uikit::Value(0.0)});
    ASSERT_TRUE(current.IsObject());
    EXPECT_EQ(Member(current, "StartFretvaultPoints"), "250");
    // A running session has no end time yet. It appears when the session is committed.
    EXPECT_EQ(Member(current, "EndDateTime"), "<none>");
    EXPECT_TRUE(Call("GetLastTimelineSession", {uikit::Value(0.0)}).IsNull());
    EXPECT_TRUE(Call("GetCurrentTimelineSession", {uikit::Value(2.0)}).IsNull());

    // Taking the session commits it, which writes the end time from the fixed clock. The take that
    // follows finds nothing new and gives null, but the committed session can still be read as the
    // last one.
    const uikit::Value taken = Call("GetAndClearCurrentTimelineSession", {uikit::Value(0.0)});
    ASSERT_TRUE(taken.IsObject());
    EXPECT_EQ(Member(taken, "EndDateTime"), "1700000000");
    EXPECT_TRUE(Call("GetAndClearTimelineContext", {uikit::Value(0.0)}).IsNull())
        << "nothing new since the commit";
    const uikit::Value last = Call("GetLastTimelineSession", {uikit::Value(0.0)});
    ASSERT_TRUE(last.IsObject());
    EXPECT_EQ(Member(last, "EndDateTime"), "1700000000");
    EXPECT_EQ(TQTimeline::GetEntryCount({world, 0, 1}), 2u) << "the committed entry and the next";
    // Taken back here, as the career is a local and the global pointer must not outlive it.
    TQSetCareerPort(nullptr);
}

TEST_F(BridgeProgress, LeaderboardsAreAskedOnlyForKnownSongsAndGamesAndFittingArguments) {
    // The entry is stored as "S1" but its SongKey is "Anthem": requests have to use the key.
    // Together with the one game "Geese" this lets the cases try a song name as a game and a game
    // name as a song.
    SetStatic("Songs.Entries", R"({"S1":{"Attributes":{"SongKey":"Anthem"}}})");
    SetStatic("Strumfair.Games.Entries", R"([{"Name":"Geese"}])");
    NotedOnline online;
    TQSetOnlinePort(&online);
    const uikit::Value p0(0.0);
    const struct {
        std::vector<uikit::Value> arguments;
        bool expected;
    } cases[] = {
        {{p0, uikit::Value("song"), uikit::Value("Anthem"), uikit::Value("World")}, true},
        {{p0, uikit::Value("SONG"), uikit::Value("Anthem"), uikit::Value("friends"), uikit::Value(10.7)},
         true},
        {{uikit::Value(1.0), uikit::Value("game"), uikit::Value("Geese"), uikit::Value("MyScore")}, true},
        {{p0, uikit::Value("SONG"), uikit::Value("Unknown"), uikit::Value("World")}, false},
        {{p0, uikit::Value("song"), uikit::Value("Geese"), uikit::Value("World")}, false},
        {{p0, uikit::Value("game"), uikit::Value("Anthem"), uikit::Value("World")}, false},
        {{p0, uikit::Value("song"), uikit::Value("Anthem"), uikit::Value("Galaxy")}, false},
        {{p0, uikit::Value("score"), uikit::Value("Anthem"), uikit::Value("World")}, false},
        {{uikit::Value(2.0), uikit::Value("song"), uikit::Value("Anthem"), uikit::Value("World")}, false},
        {{p0, uikit::Value("song"), uikit::Value("Anthem")}, false},
        {{p0, uikit::Value("song"), uikit::Value("Anthem"), uikit::Value("World"),
          uikit::Value(std::nan(""))},
         false},
        {{p0, uikit::Value("song"), uikit::Value(""), uikit::Value("World")}, false},
    };
    // The index is traced, as the cases have no names of their own. Most refused cases change a
    // single argument of the first, accepted one.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Call("RequestLeaderboardData", cases[i].arguments).GetBool(), cases[i].expected);
    }
    // Only the three accepted cases reach the service, with kind and view in the letter case they
    // were given. A start that is left out arrives as -1, and 10.7 arrives as 10.
    EXPECT_EQ(online.requests, (std::vector<std::string>{"0 song Anthem World -1",
                                                         "0 SONG Anthem friends 10",
                                                         "1 game Geese MyScore -1"}));
    TQSetOnlinePort(nullptr);
    // The same arguments that were accepted above fail once there is no online service.
    EXPECT_FALSE(Call("RequestLeaderboardData", cases[0].arguments).GetBool());
}

TEST_F(BridgeProgress, TheKeyboardEntryNeedsFourArgumentsAndOpensOnceAtATime) {
    NotedOnline online;
    TQSetOnlinePort(&online);
    const std::vector<uikit::Value> entry = {uikit::Value(0.0), uikit::Value("Tone"),
                                             uikit::Value("Name"), uikit::Value("")};
    // Three arguments in place of four, and then an empty second text. Neither may open the entry,
    // which the flag of the service confirms.
    EXPECT_FALSE(Call("ShowKeyboardUI", {uikit::Value(0.0), uikit::Value("Tone"), uikit::Value("Name")})
                     .GetBool());
    EXPECT_FALSE(Call("ShowKeyboardUI", {uikit::Value(0.0), uikit::Value(""), uikit::Value("Name"),
                                         uikit::Value("")})
                     .GetBool());
    EXPECT_FALSE(online.keyboardOpen);
    EXPECT_TRUE(Call("ShowKeyboardUI", entry).GetBool());
    // The first entry is still open, so the service refuses and the handler passes that answer on.
    EXPECT_FALSE(Call("ShowKeyboardUI", entry).GetBool());
    TQSetOnlinePort(nullptr);
    EXPECT_FALSE(Call("ShowKeyboardUI", entry).GetBool());
}

// A session whose first instrument input is a named cable.
class CaptureSession final : public TQSessionPortDefaults {
public:
    // The name contains "%s" on purpose for the test below: it has to come back unchanged, so it
    // must not be used as a format text on the way.
    tov::utf8string GetAudioRecordingDeviceName() override { return tov::utf8string("Cable %s 1"); }
};

TEST_F(Bridge, TheRecordingDeviceIsTheSessionsNamedCableOrTheEmptyText) {
    // Asked before a session is set, when the default port has no device to name.
    EXPECT_EQ(NameOf(Call("GetAudioRecordingDeviceName")), "");
    CaptureSession session;
    TQSetSessionPort(&session);
    EXPECT_EQ(NameOf(Call("GetAudioRecordingDeviceName")), "Cable %s 1");
    TQSetSessionPort(nullptr);
}

// ---- Local profiles through the session's profile service.

// A profile service of two profiles; player 0 has a pad and "Alice".
class ProfileSession final : public TQSessionPortDefaults {
public:
    JSONObjectPtr GetLocalProfileList(bool unusedOnly) override {
        // Every call is noted with its arguments, so the test can show both what was forwarded and
        // what the handler stopped.
        calls.push_back(unusedOnly ? "list unused" : "list");
        return ParseObject(
            R"({"Profiles":[{"UniqueID":"00112233445566778899AABBCCDDEEFF","PlayerName":"Alice","LastModified":1}]})");
    }
    void SelectLocalProfile(int32_t player, const char* id) override {
        calls.push_back("select " + std::to_string(player) + " " + id);
    }
    void CancelLocalProfileSelection() override { calls.push_back("cancel"); }
    JSONObjectPtr CreateNewLocalProfile(const char* name) override {
        calls.push_back(std::string("create ") + name);
        // Only "Bob" can be created, and below only the id "FF" can be deleted. Other names and
        // ids reach the service and fail there.
        if (std::strcmp(name, "Bob") != 0) return nullptr;
        return ParseObject(R"({"UniqueID":"FF","PlayerName":"Bob","LastModified":2})");
    }
    bool DeleteLocalProfile(const char* id) override {
        calls.push_back(std::string("delete ") + id);
        return std::strcmp(id, "FF") == 0;
    }
    void SignOutPlayers() override { calls.push_back("sign out"); }
    bool IsValidNewLocalProfileName(const char* name) override {
        return std::strcmp(name, "Alice") != 0;
    }
    tov::utf8string GetInvalidProfileNameReason(const char* name) override {
        return std::strcmp(name, "Alice") == 0 ? tov::utf8string("taken") : tov::utf8string();
    }
    tov::utf8string GenerateNewLocalProfileName() override { return tov::utf8string("Player 2"); }
    bool IsProfileActive(int32_t player) override { return player == 0; }
    bool GetPlayerProfileName(int32_t player, tov::utf8string& name) override {
        if (player != 0) return false;
        name = "Alice";
        return true;
    }
    std::vector<std::string> calls;
};

class BridgeProfiles : public Bridge {
protected:
    static std::string Bob() {
        return TextOf(ParseObject(R"({"UniqueID":"FF","PlayerName":"Bob","LastModified":2})").Get());
    }
    void SetUp() override {
        Bridge::SetUp();
        TQSetSessionPort(&session);
    }
    void TearDown() override {
        TQSetSessionPort(nullptr);
        Bridge::TearDown();
    }
    ProfileSession session;
};

TEST_F(BridgeProfiles, TheProfileRowsForwardCheckedArgumentsAndConvertTheAnswers) {
    // The expected text comes from a direct call to the session, which is noted as well. That is
    // why the list of calls below begins with "list" twice.
    EXPECT_EQ(Text(Call("GetLocalProfileList")),
              TextOf(session.GetLocalProfileList(false).Get()));
    Call("GetLocalProfileList", {uikit::Value(true)});
    EXPECT_EQ(Text(Call("CreateNewLocalProfile", {uikit::Value("Bob")})),
              Bob());
    EXPECT_TRUE(Call("CreateNewLocalProfile", {uikit::Value("Carol")}).IsNull());
    // Stopped by the handler: the list of calls has no line for it, while "Carol" was forwarded
    // and refused by the service. Both answer null.
    EXPECT_TRUE(Call("CreateNewLocalProfile", {uikit::Value("")}).IsNull());
    EXPECT_TRUE(Call("DeleteLocalProfile", {uikit::Value("FF")}).GetBool());
    EXPECT_FALSE(Call("DeleteLocalProfile", {uikit::Value("EE")}).GetBool());
    EXPECT_FALSE(Call("DeleteLocalProfile", {uikit::Value(1.0)}).GetBool());
    EXPECT_TRUE(Call("SelectLocalProfile", {uikit::Value(1.0), uikit::Value("FF")}).IsNull());
    // A player that does not exist, and then an empty id. Neither appears among the calls; the
    // valid selection before them answers null too, so only the list tells them apart.
    Call("SelectLocalProfile", {uikit::Value(2.0), uikit::Value("FF")});
    Call("SelectLocalProfile", {uikit::Value(0.0), uikit::Value("")});
    Call("CancelLocalProfileSelection");
    // Both players leave whichever asks, but the index has to be one.
    Call("ExitLocalProfile", {uikit::Value(1.0)});
    Call("ExitLocalProfile", {uikit::Value(-1.0)});
    // The exit by player 1 is noted as one "sign out" without a player, and the exit with -1 is
    // not noted at all.
    EXPECT_EQ(session.calls, (std::vector<std::string>{"list", "list", "list unused", "create Bob",
                                                       "create Carol", "delete FF", "delete EE",
                                                       "select 1 FF", "cancel", "sign out"}));

    EXPECT_FALSE(Call("IsValidNewLocalProfileName", {uikit::Value("Alice")}).GetBool());
    EXPECT_TRUE(Call("IsValidNewLocalProfileName", {uikit::Value("Dora")}).GetBool());
    EXPECT_TRUE(Call("IsValidNewLocalProfileName", {uikit::Value("")}).IsNull());
    EXPECT_EQ(NameOf(Call("GetErrorDescriptionForInvalidNewLocalProfileName", {uikit::Value("Alice")})),
              "taken");
    // A name that is allowed has no reason to give: the empty text of the service becomes null for
    // the script.
    EXPECT_TRUE(Call("GetErrorDescriptionForInvalidNewLocalProfileName", {uikit::Value("Dora")}).IsNull());
    EXPECT_EQ(NameOf(Call("GenerateNewLocalProfileName")), "Player 2");
    EXPECT_TRUE(Call("IsProfileActive", {uikit::Value(0.0)}).GetBool());
    EXPECT_FALSE(Call("IsProfileActive", {uikit::Value(1.0)}).GetBool());
    EXPECT_FALSE(Call("IsProfileActive", {uikit::Value(5.0)}).GetBool());
    EXPECT_EQ(NameOf(Call("GetPlayerProfileName", {uikit::Value(0.0)})), "Alice");
    EXPECT_TRUE(Call("GetPlayerProfileName", {uikit::Value(1.0)}).IsNull());
}

TEST_F(BridgeProfiles, WithoutAProfileServiceTheRowsAnswerNothing) {
    // Puts the default port back in place of the one set by the fixture. Queries for objects and
    // texts then answer null, and questions with a yes or no answer false.
    TQSetSessionPort(nullptr);
    EXPECT_TRUE(Call("GetLocalProfileList").IsNull());
    EXPECT_TRUE(Call("CreateNewLocalProfile", {uikit::Value("Bob")}).IsNull());
    EXPECT_FALSE(Call("DeleteLocalProfile", {uikit::Value("FF")}).GetBool());
    EXPECT_FALSE(Call("IsProfileActive", {uikit::Value(0.0)}).GetBool());
    EXPECT_TRUE(Call("GetPlayerProfileName", {uikit::Value(0.0)}).IsNull());
}

// A caller without a movie reads object and text answers as JSON; scalars
// stay kit values; a name the table lacks runs nothing.
TEST_F(BridgeProfiles, TheCallHelperRunsARowByNameWithOrWithoutAMovie) {
    uikit::Value result;
    JSONValuePtr answer;
    std::vector<uikit::Value> bob = {uikit::Value("Bob")};
    // No view is given, so there is nothing to build script objects with and the object comes back
    // as JSON in `answer`.
    ASSERT_TRUE(DatabaseCommandHandler::CallRow(rig.database.Get(), nullptr, "CreateNewLocalProfile",
                                                bob.data(), 1, &result, &answer));
    EXPECT_EQ(TextOf(answer.Get()), Bob());
    ASSERT_TRUE(DatabaseCommandHandler::CallRow(rig.database.Get(), nullptr,
                                                "GenerateNewLocalProfileName", nullptr, 0, &result,
                                                &answer));
    // Written without its space because TextOf removes it; the name itself is "Player 2".
    EXPECT_EQ(TextOf(answer.Get()), R"("Player2")");
    std::vector<uikit::Value> player = {uikit::Value(0.0)};
    ASSERT_TRUE(DatabaseCommandHandler::CallRow(rig.database.Get(), nullptr, "IsProfileActive",
                                                player.data(), 1, &result, &answer));
    EXPECT_TRUE(result.GetBool());
    // `answer` held the text of the call before. Null here shows that a scalar answer also clears
    // it, so an old answer is not mistaken for a new one.
    EXPECT_EQ(answer, nullptr);
    ASSERT_TRUE(DatabaseCommandHandler::CallRow(rig.database.Get(), view.Get(),
                                                "CreateNewLocalProfile", bob.data(), 1, &result,
                                                &answer));
    // With a view the same row answers through `result` as a script object, and `answer` is null.
    EXPECT_EQ(Text(result), Bob());
    EXPECT_EQ(answer, nullptr);
    // Cleared so that the last check can show that an unknown name and a null name ran nothing at
    // all.
    session.calls.clear();
    EXPECT_FALSE(DatabaseCommandHandler::CallRow(rig.database.Get(), nullptr, "NoSuchRow",
                                                 bob.data(), 1, &result, &answer));
    EXPECT_FALSE(DatabaseCommandHandler::CallRow(rig.database.Get(), nullptr, nullptr, nullptr, 0,
                                                 &result, &answer));
    EXPECT_TRUE(session.calls.empty());
}

// ---- Display settings through the bridge.

class BridgeDisplayDevice final : public ITQDisplayDevice {
public:
    bool GetPresentation(TQDisplayPresentation& out) override {
        out = current;
        return true;
    }
    uint32_t Recreate(const TQDisplayPresentation& settings) override {
        // Adopts the settings as a device would and counts the call. The counter is how the test
        // sees whether a request got as far as the device.
        current = settings;
        ++recreations;
        return 2;
    }
    void GetModes(std::vector<std::pair<uint32_t, uint32_t>>& out) override {
        // One size is listed twice and one is small, so the list given to the menu can be checked
        // for both.
        out = {{640, 480}, {800, 600}, {800, 600}, {1920, 1080}};
    }
    void SetMipmapSkipLevel(uint16_t) override {}
    uint32_t GetQualityLevel() override { return quality; }
    void SetQualityLevel(uint32_t level) override { quality = level; }
    void SetHighQualityFeatures(bool) override {}
    void MakeWindowNotTopmost() override {}
    void SetPendingWindow(int32_t x, int32_t y, uint32_t, uint32_t) override {
        window = std::to_string(x) + "," + std::to_string(y);
    }
    void SaveDefault(int32_t which, const TQDisplayPresentation&, uint32_t) override {
        // The saves are appended to one text with "r" for a reset, so their order can be read from
        // it.
        saved += std::to_string(which);
    }
    void ResetDefaults() override { saved += "r"; }
    TQDisplayPresentation current{1280, 720, TQDisplayPresentation::kFullscreenFlag, 0};
    uint32_t quality = 4;
    int recreations = 0;
    std::string window;
    std::string saved;
};

class BridgeDisplay : public BridgeSettings {
protected:
    void SetUp() override {
        BridgeSettings::SetUp();
        TQDisplaySettings::SetDevice(&device);
    }
    void TearDown() override {
        // The device is a member of the fixture, so the global pointer to it is cleared before the
        // base class takes the rest down.
        TQDisplaySettings::SetDevice(nullptr);
        BridgeSettings::TearDown();
    }
    BridgeDisplayDevice device;
};

TEST_F(BridgeDisplay, WordsAndResolutionsReachTheDisplaySettings) {
    EXPECT_EQ(Call("GetScreenMode").GetText(), "FULLSCREEN");
    EXPECT_EQ(Call("GetScreenResolution").GetText(), "1280x720");
    Call("SetVisualQuality", {uikit::Value("medium")});
    EXPECT_EQ(device.quality, 4u);
    // "ultra" is no known word. The one recreation belongs to "medium"; a second would mean that
    // the unknown word was acted on.
    Call("SetVisualQuality", {uikit::Value("ultra")});
    EXPECT_EQ(device.recreations, 1);
    // The device reports a level that has no word, and the answer is an empty text and not null.
    // Level 8 is "HIGH".
    device.quality = 6;
    EXPECT_EQ(Call("GetVisualQuality").GetText(), "");
    device.quality = 8;
    EXPECT_EQ(Call("GetVisualQuality").GetText(), "HIGH");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each of these lacks a usable pair: no height, a width that is NaN, a height given as text, a
    // width that is too large, a width of 0. The recreation count must stay at 1.
    Call("SetScreenResolution", {uikit::Value(800.0)});
    Call("SetScreenResolution", {uikit::Value(nan), uikit::Value(600.0)});
    Call("SetScreenResolution", {uikit::Value(800.0), uikit::Value("600")});
    Call("SetScreenResolution", {uikit::Value(20000.0), uikit::Value(600.0)});
    Call("SetScreenResolution", {uikit::Value(0.0), uikit::Value(600.0)});
    EXPECT_EQ(device.recreations, 1);
    // Both sizes are truncated, so 800.9 by 600.2 is the mode 800x600.
    Call("SetScreenResolution", {uikit::Value(800.9), uikit::Value(600.2)});
    EXPECT_EQ(Call("GetScreenResolution").GetText(), "800x600");
    Call("SetScreenMode", {uikit::Value("windowed")});
    EXPECT_EQ(Call("GetScreenMode").GetText(), "WINDOWED");
    EXPECT_EQ(device.window, "0,0");
    const uikit::Value list = Call("GetCompatibleScreenResolutionList");
    ASSERT_TRUE(list.IsArray());
    // Two of the four modes remain, and the first is 800x600: the small mode is left out and the
    // repeated one is listed once.
    ASSERT_EQ(list.GetArraySize(), 2u);
    uikit::Value first;
    ASSERT_TRUE(list.GetElement(0, &first));
    EXPECT_EQ(first.GetText(), "800x600");
    // The word is accepted with a small first letter, and an unknown word saves nothing, so a
    // single "1" is noted.
    Call("SaveVideoSettingsAsDefault", {uikit::Value("screenResolution")});
    Call("SaveVideoSettingsAsDefault", {uikit::Value("Other")});
    EXPECT_EQ(device.saved, "1");
}

TEST_F(BridgeDisplay, RestoringDefaultsSetsTheDisplayBackAndStoresIt) {
    // Size, mode and quality are all moved away from the defaults, so that each of them has to be
    // set back.
    device.current = {1024, 768, 0, 0};
    device.quality = 2;
    EXPECT_TRUE(Call("RestoreDefaultOptions", {uikit::Value(0.0)}).GetBool());
    EXPECT_EQ(Call("GetScreenResolution").GetText(), "1280x720");
    EXPECT_EQ(Call("GetScreenMode").GetText(), "FULLSCREEN");
    EXPECT_EQ(device.quality, 4u);
    // The stored defaults are reset first and then saved again one by one, in the order 1, 2, 0.
    EXPECT_EQ(device.saved, "r120");
}

}  // namespace

// ---- Iterable queries: a cursor under filter texts.

namespace {

// The career's event songs: the ids it was given, asked for once.
class EventCareer final : public ITQCareerPort {
public:
    void RefreshPlayerCareer(int32_t) override {}
    void AddPoints(int32_t, int32_t, uint64_t) override {}
    JSONObjectPtr GetCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr GetLastTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr TakeCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    void CollectEventSongIds(int32_t guitarClass, std::set<std::string>& out) override {
        // Counted so that a test can show that the career is asked once when a query is made, and
        // not at all without the option.
        ++asked;
        askedClass = guitarClass;
        out.insert(ids.begin(), ids.end());
    }
    std::set<std::string> ids;
    int asked = 0;
    int32_t askedClass = 0;
};

}  // namespace

class IterableBridge : public Bridge {
protected:
    void SetUp() override {
        Bridge::SetUp();
        // Lead and rhythm of one song, its vocals, a second song, a locked one.
        JSONValuePtr songs = ParseArray(R"([
            {"Name":"lead","Attributes":{"SongKey":"s1","PersistentID":"P1","ArrangementName":"Lead","Flag":true}},
            {"Name":"rhythm","Attributes":{"SongKey":"s1","PersistentID":"P2","ArrangementName":"Rhythm","Flag":false}},
            {"Name":"vocals","Attributes":{"SongKey":"s1","PersistentID":"P3","ArrangementName":"Vocals","Tags":["a"]}},
            {"Name":"other","Attributes":{"SongKey":"s2","PersistentID":"P4","ArrangementName":"Lead","Tags":[]}},
            {"Name":"locked","Attributes":{"SongKey":"s3","PersistentID":"P5","UnlockKey":"NeverUnlocked"}}])");
        ASSERT_NE(songs, nullptr);
        // Stored under "Transient", so these songs do not touch the static song list.
        rig.database->GetTransientRoot()->SetMember(JSONKey::Intern("Songs"), songs);
        rig.database->GetTransientRoot()->SetMember(JSONKey::Intern("Nothing"),
                                                    ParseArray("[]"));
    }
    void TearDown() override {
        TQSetCareerPort(nullptr);
        Bridge::TearDown();
    }
    uikit::Value Iterable(const char* get, const char* special = nullptr) {
        uikit::Value description = Description(get);
        if (special != nullptr) description.SetMember("filter_special", uikit::Value(special));
        return Call("CreateIterableQuery", {description});
    }
    // The names GetItem walks to the end.
    static std::string Walk(uikit::Value& query, const char* filter, bool backward = false) {
        std::string names;
        // The guard ends the loop if GetItem does not come to null. It must exceed the longest
        // list walked here, which has 60 entries, or a walk would be cut short and compared as if
        // it were complete.
        for (int guard = 0; guard < 70; ++guard) {
            const uikit::Value item =
                Method(query, "GetItem", {uikit::Value(backward), uikit::Value(filter)});
            if (item.IsNull()) break;
            names += (names.empty() ? "" : ",") + NameOf(item);
        }
        return names;
    }
};

TEST_F(IterableBridge, FilterConditionsNameWhatToLeaveOut) {
    struct Case {
        const char* filter;
        const char* names;
    };
    // A pair is a path and what to leave out. "Attributes.Flag;true" leaves "rhythm" alone: "lead"
    // has the value and the other two have no such member, which fails a Boolean test. "not:Lead"
    // leaves out whatever is not "Lead". An odd number of parts, as in "a;b;c", passes nothing,
    // while empty parts between separators are dropped.
    const Case cases[] = {
        {"", "lead,rhythm,vocals,other"},
        {"Attributes.Flag;true", "rhythm"},
        {"Attributes.Flag;false", "lead"},
        {"Attributes.Tags;empty", "vocals"},
        {"Attributes.ArrangementName;not:Lead", "lead,other"},
        {"Attributes.ArrangementName;Lead", "rhythm,vocals"},
        {"Attributes.ArrangementName;x:Vocals", "lead,rhythm,other"},
        // A leading ':' leaves one part: compared whole, so nothing equals it.
        {"Attributes.ArrangementName;:Lead", "lead,rhythm,vocals,other"},
        {";;Attributes.ArrangementName;;;Vocals;", "lead,rhythm,other"},
        {"Attributes.ArrangementName;Vocals;Attributes.SongKey;s2", "lead,rhythm"},
        {"Attributes.ArrangementName", ""},
        {"a;b;c", ""},
        // Names and texts no value has had before the filter came: a member
        // missing everywhere passes a text test, a text nothing has is
        // equal to nothing.
        {"Attributes.NoEntryHasThisMember;Lead", "lead,rhythm,vocals,other"},
        {"Attributes.NoEntryHasThisMember;true", ""},
        {"Attributes.ArrangementName;not:NoArrangementIsCalledThis", ""},
        {"Attributes.ArrangementName;NoArrangementIsCalledThis", "lead,rhythm,vocals,other"},
        {"Attributes.SongKey;not:s1;Attributes.SongKey;skip", "lead"},
        // Paths of one name, of a first name no entry has and through a
        // member that is no object, beside those below "Attributes".
        {"Name;vocals", "lead,rhythm,other"},
        {"Missing.ArrangementName;Lead", "lead,rhythm,vocals,other"},
        {"Missing.Flag;false", ""},
        {"Name.Inner;true", ""},
        {"Attributes.Flag;true;Name;lead;Attributes.ArrangementName;Vocals", "rhythm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // A new query for each case: the cursor and the effect of a "skip" pair stay with the
        // query and would change the next result.
        uikit::Value query = Iterable("Transient.Songs");
        ASSERT_TRUE(query.IsObject());
        // The locked entry never passes; its missing members would pass the
        // string tests.
        EXPECT_EQ(Walk(query, c.filter), c.names);
    }
}

// Each filter text one query object counts with reads its own paths in
// every entry, whatever texts and entries it read before; the locked entry
// stays out under each.
TEST_F(IterableBridge, CountsUnderOneFilterAfterAnotherReadEachEntryAfresh) {
    // One query for all cases, in contrast to the test above, so anything it remembers from an
    // earlier filter would show.
    uikit::Value query = Iterable("Transient.Songs");
    ASSERT_TRUE(query.IsObject());
    struct Case {
        const char* filter;
        double count;
    };
    // The first filter comes back in fourth place and has to give 2 again (rhythm and vocals). In
    // the case with three pairs, "lead" is left out by its flag, and "vocals" and "other" for
    // having none, so 1 remains.
    const Case cases[] = {
        {"Attributes.ArrangementName;Lead", 2},
        {"Name;vocals", 3},
        {"Missing.Flag;false", 0},
        {"Attributes.ArrangementName;Lead", 2},
        {"Name.Inner;true", 0},
        {"Attributes.Flag;true;Name;lead;Attributes.ArrangementName;Vocals", 1},
        {"Attributes.Tags;empty;Attributes.ArrangementName;Lead", 1},
        {"Name;lead", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(Method(query, "GetCount", {uikit::Value(c.filter)}).GetNumber(), c.count);
    }
}

// The pairs of a filter without a skip pair may be asked in any order: what
// passes must stay what passes the pairs in the text's order, walk after
// walk, forward and back, while the query learns which pair leaves out most.
TEST_F(IterableBridge, WalkAfterWalkAFilterPassesWhatItsPairsPassInTheirOrder) {
    std::string json = "[";
    std::vector<std::string> passing;
    for (int i = 0; i < 60; ++i) {
        // The three properties repeat every 3, 5 and 4 entries, so they occur in many combinations
        // within the 60. Passing are the multiples of 4 that are multiples of neither 3 nor 5: 4,
        // 8, 16, 28, 32, 44, 52 and 56.
        const bool flag = i % 3 == 0;
        const bool tagged = i % 5 != 0;
        const bool lead = i % 4 == 0;
        json += std::string(i == 0 ? "" : ",") + R"({"Name":"e)" + std::to_string(i) +
                R"(","Attributes":{"Flag":)" + (flag ? "true" : "false") + R"(,"Tags":)" +
                (tagged ? R"(["t"])" : "[]") + R"(,"ArrangementName":")" +
                (lead ? "Lead" : "Rhythm") + R"("}})";
        if (!flag && tagged && lead) passing.push_back("e" + std::to_string(i));
    }
    JSONValuePtr many = ParseArray((json + "]").c_str());
    ASSERT_NE(many, nullptr);
    rig.database->GetTransientRoot()->SetMember(JSONKey::Intern("Many"), many);
    // The expected lists are built from the properties in plain C++, without the filter code, and
    // the backward one is the same names in reverse.
    std::string forward;
    std::string backward;
    for (const std::string& name : passing) forward += (forward.empty() ? "" : ",") + name;
    for (auto name = passing.rbegin(); name != passing.rend(); ++name)
        backward += (backward.empty() ? "" : ",") + *name;

    // Three pairs, each leaving out a different share of the entries: a third by the flag, a fifth
    // by the empty tags and three quarters by the name.
    const char* filter =
        "Attributes.Flag;true;Attributes.Tags;empty;Attributes.ArrangementName;not:Lead";
    uikit::Value query = Iterable("Transient.Many");
    ASSERT_TRUE(query.IsObject());
    // Repeated because the order in which the pairs are asked may change as the query learns. The
    // count in between must not move the cursor, and the backward walk begins where the forward
    // one ended.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(Method(query, "GetCount", {uikit::Value(filter)}).GetNumber(),
                  static_cast<double>(passing.size()));
        EXPECT_EQ(Walk(query, filter), forward);
        EXPECT_EQ(Walk(query, filter, true), backward);
    }
}

TEST_F(IterableBridge, AnOddFilterFailsAtOnceWithoutMovingTheCursor) {
    uikit::Value query = Iterable("Transient.Songs");
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(false), uikit::Value("")})), "lead");
    // The filter has three parts and fails before any entry is looked at. The cursor stays on
    // "lead", so the next good call goes on to "rhythm".
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(false), uikit::Value("a;b;c")})),
              "null");
    EXPECT_FALSE(Method(query, "IsAtEnd").GetBool());
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 0.0);
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(false), uikit::Value("")})),
              "rhythm");
    EXPECT_EQ(Method(query, "GetCount", {uikit::Value("a;b;c")}).GetNumber(), 0.0);
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(false), uikit::Value(""),
                                               uikit::Value("Attributes.ArrangementName")})),
              "Vocals");
    // The member is absent and the answer is null, but the step to the fourth entry was made. That
    // is why the index at the end is 3, and why a null answer alone does not mean the walk is
    // over.
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(false), uikit::Value(""),
                                               uikit::Value("Attributes.Missing")})),
              "null");
    // Kinds: a number first, or a missing filter, give null and no step.
    EXPECT_TRUE(Method(query, "GetItem", {uikit::Value(1.0), uikit::Value("")}).IsNull());
    EXPECT_TRUE(Method(query, "GetItem", {uikit::Value(false)}).IsNull());
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 3.0);
}

TEST_F(IterableBridge, CountsAndIndexesRestoreTheCursor) {
    uikit::Value query = Iterable("Transient.Songs");
    // Without a filter the count is the length of the list, the locked entry included; a Number as
    // the argument is no filter and counts the same. A real filter leaves the locked entry out: 3
    // without "vocals".
    EXPECT_EQ(Method(query, "GetCount").GetNumber(), 5.0);
    EXPECT_EQ(Method(query, "GetCount", {uikit::Value("")}).GetNumber(), 0.0);
    EXPECT_EQ(Method(query, "GetCount", {uikit::Value(3.0)}).GetNumber(), 5.0);
    EXPECT_EQ(Method(query, "GetCount", {uikit::Value("Attributes.ArrangementName;Vocals")})
                  .GetNumber(),
              3.0);
    // Two steps put the cursor on index 1. The questions that follow search the list on their own,
    // and the position is checked again after them.
    Method(query, "GetItem", {uikit::Value(false), uikit::Value("")});
    Method(query, "GetItem", {uikit::Value(false), uikit::Value("")});
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 1.0);
    const char* noLead = "Attributes.ArrangementName;Lead";
    // True asks for the first passing entry and false for the last: without "Lead" those are
    // "rhythm" at 1 and "vocals" at 2. If nothing passes, the answer is -1.
    EXPECT_EQ(Method(query, "GetIndex", {uikit::Value(true), uikit::Value(noLead)}).GetNumber(),
              1.0);
    EXPECT_EQ(Method(query, "GetIndex", {uikit::Value(false), uikit::Value(noLead)}).GetNumber(),
              2.0);
    EXPECT_EQ(Method(query, "GetIndex", {uikit::Value(true), uikit::Value("")}).GetNumber(), 0.0);
    EXPECT_EQ(Method(query, "GetIndex", {uikit::Value(false), uikit::Value("")}).GetNumber(), 4.0);
    EXPECT_EQ(Method(query, "GetIndex", {uikit::Value(true), uikit::Value("Name;not:none")})
                  .GetNumber(),
              -1.0);
    // The walk goes on where it was.
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 1.0);
    EXPECT_EQ(NameOf(Method(query, "GetItem", {uikit::Value(false), uikit::Value("")})),
              "vocals");

    // An empty list is at its end from the start, has no index to give, and a Seek on it answers
    // false.
    uikit::Value empty = Iterable("Transient.Nothing");
    EXPECT_EQ(Method(empty, "GetIndex", {uikit::Value(false), uikit::Value("")}).GetNumber(),
              -1.0);
    EXPECT_TRUE(Method(empty, "IsAtEnd").GetBool());
    EXPECT_FALSE(Method(empty, "Seek", {uikit::Value(1.0), uikit::Value("")}).GetBool());
}

TEST_F(IterableBridge, SeekStopsEarlyAtTheEndsAndRefusesCountsThatAreNoNumbers) {
    uikit::Value query = Iterable("Transient.Songs");
    const char* twoPass = "Attributes.SongKey;not:s1;Attributes.ArrangementName;Vocals";
    // Seek answers true if it had to stop early, not if it succeeded. Zero steps are always made
    // in full, so the answer is false and the cursor is unchanged.
    EXPECT_FALSE(Method(query, "Seek", {uikit::Value(0.0), uikit::Value(twoPass)}).GetBool());
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 0.0);
    EXPECT_FALSE(Method(query, "IsAtEnd").GetBool());
    // Two passing entries ahead (lead, rhythm), three asked: early stop.
    EXPECT_TRUE(Method(query, "Seek", {uikit::Value(3.0), uikit::Value(twoPass)}).GetBool());
    EXPECT_TRUE(Method(query, "IsAtEnd").GetBool());
    // The cursor rests on the last entry that passed, "rhythm" at 1, and not behind the list.
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 1.0);
    // Back two: rhythm then lead, every step made.
    EXPECT_FALSE(Method(query, "Seek", {uikit::Value(-2.9), uikit::Value(twoPass)}).GetBool());
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 0.0);
    // The cursor is on the first entry, so a step back cannot be made and the answer is true.
    EXPECT_TRUE(Method(query, "Seek", {uikit::Value(-1.0), uikit::Value("")}).GetBool());
    uikit::Value fromStart = Object();
    fromStart.SetMember("SeekFromStart", uikit::Value(true));
    // Moves the cursor to the end first. Counted from the start, one step then lands on "lead" at
    // index 0; counted from the cursor it could not be made.
    Method(query, "Seek", {uikit::Value(5.0), uikit::Value("")});
    EXPECT_FALSE(
        Method(query, "Seek", {uikit::Value(1.0), uikit::Value(""), fromStart}).GetBool());
    EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Neither the cursor nor the end mark may change for a count that is not finite, and the
    // answer is false, not the true of an early stop.
    for (double count : {nan, infinity, -infinity}) {
        SCOPED_TRACE(count);
        EXPECT_FALSE(Method(query, "Seek", {uikit::Value(count), uikit::Value("")}).GetBool());
        EXPECT_EQ(Method(query, "GetIndex").GetNumber(), 0.0);
        EXPECT_FALSE(Method(query, "IsAtEnd").GetBool());
    }
    // A huge finite count is as many steps as there are entries, then a stop.
    EXPECT_TRUE(Method(query, "Seek", {uikit::Value(1e300), uikit::Value("")}).GetBool());
    EXPECT_TRUE(Method(query, "IsAtEnd").GetBool());
    EXPECT_FALSE(Method(query, "Seek", {uikit::Value("1"), uikit::Value("")}).GetBool());
}

TEST_F(IterableBridge, RemovingDuplicatesKeepsTheFirstArrangementOfASongEvenWalkingBack) {
    uikit::Value query = Iterable("Transient.Songs", "sort;remove_dup");
    // One name for each song: "rhythm" and "vocals" share the key of "lead".
    EXPECT_EQ(Walk(query, ""), "lead,other");
    // Walking back meets "vocals" first, yet "lead" is given: which arrangement stands for a song
    // is decided by the list and not by the direction.
    EXPECT_EQ(Walk(query, "", true), "other,lead");
    // The filter leaves nothing out, as no entry is called "none", so the 2 comes from the removal
    // of duplicates alone. The plain query below counts 4, without the locked entry.
    EXPECT_EQ(Method(query, "GetCount", {uikit::Value("Name;none")}).GetNumber(), 2.0);
    // Without the option every arrangement passes.
    uikit::Value all = Iterable("Transient.Songs", "none");
    EXPECT_EQ(Method(all, "GetCount", {uikit::Value("Name;none")}).GetNumber(), 4.0);
}

TEST_F(IterableBridge, ASkipPairKeepsCollapsingInLaterCalls) {
    uikit::Value query = Iterable("Transient.Songs");
    // The filter of this one call holds a "skip" pair, and the query remembers it. The walk that
    // follows uses another filter and still passes over "rhythm" and "vocals".
    EXPECT_EQ(NameOf(Method(query, "GetItem",
                            {uikit::Value(false), uikit::Value("Attributes.SongKey;skip")})),
              "lead");
    // No "skip" pair now, yet the rest of song s1 is collapsed.
    EXPECT_EQ(Walk(query, ""), "other");
}

TEST_F(IterableBridge, EventOptionsAskTheCareerOnceForPlayerZerosClass) {
    EventCareer career;
    TQSetCareerPort(&career);
    environment.guitarClass = 2;
    // The career has no ids yet. It is asked while the query is made, so ids added later reach
    // only queries made after them; this is why a new query follows each change.
    uikit::Value none = Iterable("Transient.Songs", "only_events");
    EXPECT_EQ(career.asked, 1);
    EXPECT_EQ(career.askedClass, 2);
    // No events for the class: the event test lets every entry through.
    EXPECT_EQ(Walk(none, ""), "lead,rhythm,vocals,other");
    // The ids are compared with PersistentID, so these two stand for "rhythm" and "other", which
    // are arrangements of different songs.
    career.ids = {"P2", "P4"};
    uikit::Value events = Iterable("Transient.Songs", "only_events");
    EXPECT_EQ(Walk(events, ""), "rhythm,other");
    // The option is found although another word stands before it, and it passes exactly what the
    // query above left out.
    uikit::Value others = Iterable("Transient.Songs", "x only_nonevents");
    EXPECT_EQ(Walk(others, ""), "lead,vocals");
    career.asked = 0;
    // The option words are exact in letter case: in this spelling the career is not asked and
    // nothing is filtered.
    uikit::Value plain = Iterable("Transient.Songs", "Only_Events");
    EXPECT_EQ(career.asked, 0);
    EXPECT_EQ(Walk(plain, ""), "lead,rhythm,vocals,other");
}

// ---- Song, section and arrangement handlers.

class SongBridge : public Bridge {
protected:
    static constexpr const char* kCombo = "{30000000-0000-0000-0000-000000000001}";
    static constexpr const char* kBass = "30000000000000000000000000000002";
    void SetUp() override {
        Bridge::SetUp();
        // The entries are stored under the text that the id gives back, not under the spelling of
        // the constants. The handlers are called with the constants, one with braces and dashes
        // and one without, and both have to find their song.
        const std::string combo = TQSongIdFromKey(kCombo).ToString().c_str();
        const std::string bass = TQSongIdFromKey(kBass).ToString().c_str();
        // The first song has one section, "riff" with number 2, and the second has none. Both have
        // chord templates, so a false answer about chords for the second comes from its being a
        // bass.
        const std::string json = R"({")" + combo + R"(":{"Attributes":{"SongKey":"s1",
              "ArrangementName":"Combo","ChordTemplates":[{}],"AlbumArtPath":"art/c","SongName":"Combo Song",
              "PluckedType":"Not Picked","Sections":[{"Name":"riff","Number":2,"StartPhraseIterationIndex":0,
              "EndPhraseIterationIndex":0}],"PhraseIterations":[{"Name":"p","PhraseIndex":0,
              "MaxScorePerDifficulty":[5]}],"Phrases":[{"Name":"p","MaxDifficulty":2}]}},
            ")" + bass + R"(":{"Attributes":{"SongKey":"s2","ArrangementName":"Bass","ChordTemplates":[{}]}}})";
        const char* cursor = json.c_str();
        const JSONValuePtr songs = JSONParseText(&cursor, nullptr);
        ASSERT_NE(songs, nullptr);
        rig.database->GetRoot()->SetPath("Songs.Entries", songs);
    }
    // Texts are put in quotes, so a handler that returned the text "null" or "0" would not pass
    // for one that returned null or a Number.
    static std::string Answer(const uikit::Value& value) {
        if (value.IsNull()) return "null";
        if (value.IsUndefined()) return "undefined";
        if (value.IsBoolean()) return value.GetBool() ? "true" : "false";
        if (value.IsNumber()) {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", value.GetNumber());
            return text;
        }
        if (value.IsString()) return std::string("'") + value.GetString() + "'";
        return "object";
    }
};

TEST_F(SongBridge, HandlersAnswerFromTheSongOrTheirDefaults) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    using V = uikit::Value;
    struct Case {
        const char* handler;
        std::vector<V> arguments;
        const char* answer;
    };
    // Section 2.7 is read as 2 and found. 4294967298 is 2 more than 2 to the power of 32: kept to
    // its low 32 bits it would be 2 again, so it has to be refused by its range. Player 5 is
    // accepted for visibility, while player 2 is refused where the player is used.
    const Case cases[] = {
        {"IsSongSectionVisible", {V(5.0), V(kCombo), V("riff"), V(2.7)}, "true"},
        {"IsSongSectionVisible", {V(0.0), V(kCombo), V("riff"), V(nan)}, "false"},
        {"IsSongSectionVisible", {V(0.0), V(kCombo), V("riff"), V(infinity)}, "false"},
        {"IsSongSectionVisible", {V(0.0), V(kCombo), V("riff"), V(4294967298.0)}, "false"},
        {"IsSongSectionVisible", {V(0.0), V("bad key"), V("riff"), V(2.0)}, "false"},
        {"IsSongSectionLocked", {V(0.0), V(kCombo), V("riff"), V(2.0)}, "false"},
        {"IsSongSectionLocked", {V(0.0), V(kCombo), V("riff"), V(nan)}, "false"},
        {"IsSongSectionLocked", {V(2.0), V(kCombo), V("riff"), V(2.0)}, "false"},
        {"ComputeSongSectionMastery", {V(0.0), V(kCombo), V("riff"), V(2.0)}, "0"},
        {"ComputeSongSectionMastery", {V(0.0), V(kCombo), V("riff"), V(3.0)}, "null"},
        {"ComputeSongSectionSpeed", {V(0.0), V(kCombo), V("riff"), V(2.0)}, "0"},
        {"ComputeSongSectionSpeed", {V(0.0), V("zz"), V("riff"), V(2.0)}, "null"},
        {"IsSongUsingChords", {V(kCombo)}, "true"},
        {"IsSongUsingChords", {V(kBass)}, "false"},
        {"IsSongUsingChords", {V("zz")}, "false"},
        {"HasGuitarClassArrangements", {V("s1"), V("Standard")}, "true"},
        {"HasGuitarClassArrangements", {V("s1"), V("Bass")}, "false"},
        {"HasGuitarClassArrangements", {V("s2"), V("Bass")}, "true"},
        {"HasGuitarClassArrangements", {V("s1"), V("Standard"), V(1.0)}, "false"},
        {"GetSongObject", {V(kCombo)}, "object"},
        {"GetSongObject", {V("zz")}, "null"},
        {"GetSongAlbumArtPath", {V(kCombo)}, "'art/c'"},
        {"GetSongAlbumArtPath", {V(kBass)}, "null"},
        {"GetSongPluckingStyleUIName", {V(kCombo)}, "'Fingered'"},
        {"GetSongPluckingStyleUIName", {V("zz")}, "null"},
        {"GetSongArrangementFullName", {V(kCombo)}, "'Combo'"},
        {"GetArrangementFullName", {V("Rhythm"), V(3.0)}, "'Chord 3'"},
        {"GetArrangementFullName", {V("Rhythm"), V(nan)}, "null"},
        {"GetSectionFullName", {V("$[1]Riff[1]"), V(0.0)}, "'Riff'"},
        {"GetSectionFullName", {V("$[1]Riff[1]")}, "null"},
        {"GetUITechniqueInfoPanel", {V(0.0), V("None")}, "null"},
        {"GetUIEventInfoPanel", {V(1.0), V(2.0)}, "null"},
    };
    for (const Case& c : cases) {
        // The trace names the handler and the number of arguments, which tells apart cases that
        // differ in an argument left out.
        SCOPED_TRACE(std::string(c.handler) + " " + std::to_string(c.arguments.size()));
        EXPECT_EQ(Answer(Call(c.handler, c.arguments)), c.answer);
    }
}

TEST_F(SongBridge, PanelsAndTechniquesComeAsObjects) {
    using V = uikit::Value;
    // The third argument is a text where an event index belongs. It is ignored and the panel is
    // built, whereas the player 2 below makes the answer null.
    uikit::Value panel = Call("GetUISongInfoPanel", {V(0.0), V(kCombo), V("not a number")});
    ASSERT_TRUE(panel.IsObject());
    uikit::Value name;
    ASSERT_TRUE(panel.GetMember("SongName", &name));
    EXPECT_STREQ(name.GetString(), "Combo Song");
    EXPECT_TRUE(Call("GetUISongInfoPanel", {V(2.0), V(kCombo)}).IsNull());
    // Only the player is given; the song key is optional for this panel.
    uikit::Value techniques = Call("GetUITechniquesInfoPanel", {V(0.0)});
    ASSERT_TRUE(techniques.IsObject());
    uikit::Value title;
    ASSERT_TRUE(techniques.GetMember("Title", &title));
    EXPECT_STREQ(title.GetString(), "Technique Challenges");
    uikit::Value associated = Call("GetSongAssociatedTechniques", {V(0.0), V(kCombo)});
    uikit::Value entries;
    ASSERT_TRUE(associated.IsObject() && associated.GetMember("entries", &entries));
    // The list comes as the member "entries" and is an array, so a script can loop over it without
    // a test of its kind.
    EXPECT_TRUE(entries.IsArray());
}

// ---- Phrase levels and the running riff game, through the session.

// The profile records the phrase levels are read from: notes which players'
// profiles were asked for (there are none, so nothing changes).
class NotedResultsData final : public ITQResultsData {
public:
    tun::Entity* GetProfileEntity(int32_t playerIndex) override {
        // Noted before null is returned, so a test can see that the records were asked for
        // although no profile exists.
        players.push_back(playerIndex);
        return nullptr;
    }
    std::vector<int32_t> players;
};

// A riff practice game whose section has two iterations of 3 and 5 levels.
class SectionRiffGame final : public TQGame_PlaySong_Riff_FreeSpeed {
public:
    SectionRiffGame() {
        m_section.isInterval = true;
        m_section.first = 0;
        m_section.last = 1;
        // These are the highest level numbers, counted from 0, so the iterations have 3 and 5
        // levels.
        m_section.maxLevels = {2, 4};
        m_section.currentLevels = {1, 1};
    }
};

class GameSession final : public TQSessionPortDefaults {
public:
    // Both pointers are set by the tests and not owned here. While they are null the session has
    // no game and no records.
    TQGame* GetCurrentGame() override { return game; }
    ITQResultsData* GetResultsData() override { return results; }
    TQGame* game = nullptr;
    ITQResultsData* results = nullptr;
};

class GameBridge : public SongBridge {
protected:
    void SetUp() override {
        SongBridge::SetUp();
        // Set after the database fixture is up and taken back before it goes down, as `session` is
        // a member of this fixture.
        TQSetSessionPort(&session);
    }
    void TearDown() override {
        TQSetSessionPort(nullptr);
        SongBridge::TearDown();
    }
    GameSession session;
};

TEST_F(GameBridge, PhraseLevelResetsReachThePlayersProfileRecords) {
    using V = uikit::Value;
    // Without the session's records there is nothing to reset.
    EXPECT_EQ(Answer(Call("ResetPhraseLevelsToLowest", {V(1.0)})), "false");
    NotedResultsData data;
    session.results = &data;
    // The answer is true although the player has no profile: it says that the session's records
    // were reached, not that a level changed.
    EXPECT_EQ(Answer(Call("ResetPhraseLevelsToLowest", {V(1.0)})), "true");
    ASSERT_FALSE(data.players.empty());
    // Compared as a set because the reset may ask for the same profile more than once; what
    // matters is that no other player was asked for.
    EXPECT_EQ(std::set<int32_t>(data.players.begin(), data.players.end()), std::set<int32_t>{1});
    data.players.clear();
    EXPECT_EQ(Answer(Call("ResetPhraseLevelsToHighest", {V(0.0)})), "true");
    EXPECT_EQ(std::set<int32_t>(data.players.begin(), data.players.end()), std::set<int32_t>{0});
    data.players.clear();
    // A player index that is no player asks for no records.
    EXPECT_EQ(Answer(Call("ResetPhraseLevelsToHighest", {V(2.0)})), "false");
    EXPECT_EQ(Answer(Call("ResetPhraseLevelsToLowest", {V("0")})), "false");
    EXPECT_TRUE(data.players.empty());
}

TEST_F(GameBridge, RiffQuestionsAskTheRunningGame) {
    using V = uikit::Value;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both games are locals of this test, and the session gets bare pointers to them for one case
    // at a time.
    SectionRiffGame riff;
    // The tuner is no song game and has the in-game menu.
    TQGame_Tuner plain;
    struct Case {
        TQGame* game;
        const char* handler;
        std::vector<V> arguments;
        const char* answer;
    };
    // With the riff game, 2.9 is read as level 2 and gives 50, and a level above those of both
    // iterations gives 100. The level count is the larger of the two, 5. An index that is
    // negative, NaN or absent leaves 0, the same answer as without a riff game.
    const Case cases[] = {
        // No game: 0, and no answer for the in-game menu.
        {nullptr, "CalculateRiffDifficultyRatioFromDifficultyIndex", {V(2.0)}, "0"},
        {nullptr, "GetRiffCurrentDifficultyIndex", {}, "0"},
        {nullptr, "GetRiffCurrentSpeed", {}, "0"},
        {nullptr, "DoGameSupportInGameMenu", {}, "null"},
        // A game that is no riff game has no levels and no song speed.
        {&plain, "CalculateRiffDifficultyRatioFromDifficultyIndex", {V(2.0)}, "0"},
        {&plain, "GetRiffCurrentDifficultyIndex", {}, "0"},
        {&plain, "GetRiffCurrentSpeed", {}, "0"},
        {&plain, "DoGameSupportInGameMenu", {}, "true"},
        // Every iteration at level 2 of 3 and 5 levels: (2 + 2) / 8.
        {&riff, "CalculateRiffDifficultyRatioFromDifficultyIndex", {V(2.9)}, "50"},
        {&riff, "CalculateRiffDifficultyRatioFromDifficultyIndex", {V(9.0)}, "100"},
        {&riff, "CalculateRiffDifficultyRatioFromDifficultyIndex", {V(-1.0)}, "0"},
        {&riff, "CalculateRiffDifficultyRatioFromDifficultyIndex", {V(nan)}, "0"},
        {&riff, "CalculateRiffDifficultyRatioFromDifficultyIndex", {}, "0"},
        {&riff, "GetRiffCurrentDifficultyIndex", {}, "5"},
        {&riff, "GetRiffCurrentSpeed", {}, "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.handler) + (c.game == &riff ? " riff" : c.game ? " plain" : ""));
        session.game = c.game;
        EXPECT_EQ(Answer(Call(c.handler, c.arguments)), c.answer);
    }
    // The games are destroyed when this function ends, before TearDown runs, so the session must
    // not be left pointing at one.
    session.game = nullptr;
}
