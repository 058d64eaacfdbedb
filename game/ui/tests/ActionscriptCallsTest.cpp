// Game code's ActionScript calls and the script module "toskGFx": which
// movie a call reaches, the three invoke forms, variables and their
// conversions, the render order, and the module's overloads, counts and
// errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <lua.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/main/system/KyMain.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/service/GFxActionscript.h"
#include "game/ui/service/GFxModels.h"
#include "game/ui/service/GFxService.h"
#include "game/ui/service/GFxValueWrapper.h"
#include "runtime/tun/Entities/Entity.h"
#include "tools/movie/MovieWriter.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Messages/MessageService.h"
#include "tov/Strings/InternedString.h"

namespace {

// The Lua chunks further down write these ids as plain 7 and 8, so a change of value here has to
// be made in their text as well.
constexpr tun::EntityID kMovieEntity = 7;
constexpr tun::EntityID kPlainEntity = 8;     // no "GFxMovie" model
constexpr tun::EntityID kUnloadedEntity = 9;  // a model without a movie

// Borrowed pointers: the fixture's smart pointers own the entities. SetUp fills the map once they
// exist and TearDown empties it before they are released, so a lookup cannot reach a freed entity.
std::map<tun::EntityID, tun::Entity*> s_entities;

// Handed to toskGFx::SetEntityLookup by address, so it works on the file-level map and not on a
// fixture. An id that is not in the map, such as 42, answers null; find is used because operator[]
// would add an entry for it.
tun::Entity* LookUp(tun::EntityID id) {
    auto found = s_entities.find(id);
    return found != s_entities.end() ? found->second : nullptr;
}

// A model calls behaviours such as OnGFxFileLoad on its entity as its movie loads and goes. They
// are dropped here, since these tests look at calls into the movie and not at what comes out of
// it.
class QuietMovieModel final : public GFxMovieModel {
protected:
    void CallBehavior(const char*, tov::DataStream*) override {}
};

// Each function leaves what it received in _root, where a test reads it back. The call's own
// arguments start after self: setScore with 5 makes _root.score 5. tostring lets pair run on
// missing arguments, where joining a nil with .. would raise an error.
constexpr const char* kScript = R"LUA(
_root.setScore = function(self, n) _root.score = n end
_root.title = function(self, text) _root.shown = text end
_root.pair = function(self, a, b) _root.shown = tostring(a) .. "+" .. tostring(b) end
)LUA";

// The fixture builds its services by hand, without a service manager, so it decides which model
// gets a movie: one entity has a loaded movie, one has no movie model, and one has a model whose
// asset is never answered.
class ActionscriptCalls : public testing::Test {
protected:
    // The order matters: the movie file is on disk before an answer names it, and the lookup is
    // installed after the map is filled. A failed ASSERT ends SetUp and skips the test body, but
    // TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        folder = std::filesystem::path(testing::TempDir()) / "actionscript_calls";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string moviePath = (folder / "menu.swf").string();
        std::string reason;
        ASSERT_TRUE(
            moviegen::WriteMovieFiles(moviePath, moviegen::MovieDescription(), kScript, &reason))
            << reason;
        service = std::make_unique<GFxService>();
        kit = uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
        service->SetMovieManager(KyGFxManager::Create(nullptr, folder.string().c_str(), false,
                                                      kit.Get(), nullptr, nullptr));
        messages = new tov::MessageService();
        movieEntity = AddEntity(kMovieEntity, &model);
        plainEntity = new tun::Entity(nullptr, kPlainEntity, true);
        unloadedEntity = AddEntity(kUnloadedEntity, &unloaded);
        s_entities = {{kMovieEntity, movieEntity.Get()},
                      {kPlainEntity, plainEntity.Get()},
                      {kUnloadedEntity, unloadedEntity.Get()}};
        toskGFx::SetEntityLookup(&LookUp);
        // The models are bound with no locator, so the answer a locator would give is made here
        // and handed over directly. The other model has the same asset id but gets no answer,
        // which keeps it without a movie.
        tov::SmartPointer<tov::AssetLocatorResponse> answer =
            new tov::AssetLocatorResponse(tov::kAssetLocatorResultType);
        tov::AssetLocation location;
        location.name = "Demo";
        location.path = moviePath.c_str();
        answer->AddLocation("urn:uuid:menu", location);
        model->HandleAssetLookupResponse(answer, model->GetLookupCategory());
        ASSERT_NE(model->GetMovie(), nullptr);
        model->GetMovie()->Advance(0);
    }
    // Undoes SetUp from the outside in: first the lookup and its map, then the models' movies,
    // then the entities that own the models, and the service after them. The null checks cover a
    // SetUp that stopped before AddEntity had made the models.
    void TearDown() override {
        toskGFx::SetEntityLookup(nullptr);
        s_entities.clear();
        if (model != nullptr) model->OnLifecycleEnd(4);
        if (unloaded != nullptr) unloaded->OnLifecycleEnd(4);
        movieEntity = nullptr;
        plainEntity = nullptr;
        unloadedEntity = nullptr;
        messages = nullptr;
        service.reset();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
        std::filesystem::remove_all(folder);
    }
    // The entity takes the model over, so the pointer stored in out is borrowed and ends with the
    // entity. The checks are EXPECT and not ASSERT because ASSERT returns without a value, which a
    // function with a result cannot do.
    tov::SmartPointer<tun::Entity> AddEntity(tun::EntityID id, QuietMovieModel** out) {
        tov::SmartPointer<tun::Entity> entity = new tun::Entity(nullptr, id, true);
        auto* made = new QuietMovieModel();
        EXPECT_TRUE(entity->AddBuiltinModel(GFxMovieModel::kModelID, made));
        made->Init(entity, tun::PropertyDescriptorList());
        made->BindServices(service.get(), nullptr, messages);
        const tov::AssetID asset(tov::utf8string("urn:uuid:menu"));
        EXPECT_EQ(made->m_movieAsset.SetValue(GFxMovieModel::kMovieAsset, &asset),
                  tun::PropertyResult_Ok);
        *out = made;
        return entity;
    }
    // Reads through the movie's view and not through toskGFx::GetVariable, so that a test of a
    // toskGFx setter does not lean on a toskGFx getter.
    uikit::Value Variable(const char* path) const {
        uikit::Value value;
        model->GetMovie()->GetView()->GetVariable(&value, path);
        return value;
    }

    std::filesystem::path folder;
    std::unique_ptr<GFxService> service;
    uikit::Ptr<uikit::D3D9Renderer> kit;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<tun::Entity> movieEntity, plainEntity, unloadedEntity;
    // Both are owned by their entities. They start as null so that TearDown can tell whether they
    // were made.
    QuietMovieModel* model = nullptr;
    QuietMovieModel* unloaded = nullptr;
};

// The three ids break the way to a movie at three different places: 42 names no entity, 8 an
// entity without the model, 9 a model without a movie. Each function must then answer its failure
// value, which is false, an empty text or zero.
TEST_F(ActionscriptCalls, ACallReachesOnlyALoadedMovieOfAnEntitysMovieModel) {
    for (tun::EntityID id : {tun::EntityID{42}, kPlainEntity, kUnloadedEntity}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(toskGFx::InvokeActionscript(id, "setScore", 5));
        EXPECT_FALSE(toskGFx::InvokeActionscript(id, "title", "x"));
        EXPECT_FALSE(toskGFx::InvokeActionscript(id, "pair", std::vector<std::string>{"a", "b"}));
        EXPECT_FALSE(toskGFx::SetVariable(id, "_root.v", "x"));
        EXPECT_FALSE(toskGFx::SetVariableDouble(id, "_root.v", 1.0f));
        EXPECT_EQ(toskGFx::GetVariable(id, "_root.v"), "");
        EXPECT_EQ(toskGFx::GetVariableDouble(id, "_root.v"), 0.0f);
        EXPECT_EQ(toskGFx::SetRenderOrder(id, true), 0.0);
    }
    // The model without a movie still keeps the flag for its next load.
    EXPECT_TRUE(unloaded->GetPassOrder());

    EXPECT_TRUE(toskGFx::InvokeActionscript(kMovieEntity, "setScore", 5));
    EXPECT_EQ(Variable("_root.score").GetNumber(), 5.0);
    EXPECT_TRUE(toskGFx::InvokeActionscript(kMovieEntity, "title", "Hello"));
    EXPECT_STREQ(Variable("_root.shown").GetString(), "Hello");
    EXPECT_TRUE(
        toskGFx::InvokeActionscript(kMovieEntity, "pair", std::vector<std::string>{"a", "b"}));
    EXPECT_STREQ(Variable("_root.shown").GetString(), "a+b");
    // The movie is loaded here, so false comes from the name alone: a call to a function the
    // script does not define is reported to the caller.
    EXPECT_FALSE(toskGFx::InvokeActionscript(kMovieEntity, "noSuchFunction", 1));
}

TEST_F(ActionscriptCalls, TheAdaptersEachCallTheirForm) {
    EXPECT_TRUE(toskGFx::InvokeIntAdapter(kMovieEntity, "setScore", 9));
    EXPECT_EQ(Variable("_root.score").GetNumber(), 9.0);
    EXPECT_TRUE(toskGFx::InvokeStringAdapter(kMovieEntity, "title", "Adapted"));
    EXPECT_STREQ(Variable("_root.shown").GetString(), "Adapted");
    EXPECT_TRUE(toskGFx::InvokeListAdapter(kMovieEntity, "pair", {"p", "q"}));
    EXPECT_STREQ(Variable("_root.shown").GetString(), "p+q");
    // Without an argument the script's text is missing. The earlier "p+q" is gone afterwards,
    // which shows that the function did run and overwrote it.
    EXPECT_TRUE(toskGFx::InvokeNoArgument(kMovieEntity, "title"));
    EXPECT_STREQ(Variable("_root.shown").GetString(), "");
    EXPECT_FALSE(toskGFx::InvokeNoArgument(kPlainEntity, "title"));
}

TEST_F(ActionscriptCalls, VariablesConvertAsTheKitDoes) {
    EXPECT_TRUE(toskGFx::SetVariable(kMovieEntity, "_root.menu.caption", "12.5"));
    EXPECT_EQ(toskGFx::GetVariable(kMovieEntity, "_root.menu.caption"), "12.5");
    // The kit converts a numeric text.
    EXPECT_FLOAT_EQ(toskGFx::GetVariableDouble(kMovieEntity, "_root.menu.caption"), 12.5f);
    // A float argument passes as the float's double, not as the decimal.
    EXPECT_TRUE(toskGFx::SetVariableDouble(kMovieEntity, "_root.ratio", 0.1f));
    EXPECT_EQ(Variable("_root.ratio").GetNumber(), static_cast<double>(0.1f));
    EXPECT_NE(Variable("_root.ratio").GetNumber(), 0.1);
    EXPECT_TRUE(toskGFx::SetVariableDouble(kMovieEntity, "_root.count", 3.0f));
    // A whole number reads back as text without a decimal part, so 3.0f gives "3" and not "3.0".
    EXPECT_EQ(toskGFx::GetVariable(kMovieEntity, "_root.count"), "3");
    EXPECT_EQ(toskGFx::GetVariable(kMovieEntity, "_root.missing"), "");
    EXPECT_EQ(toskGFx::GetVariableDouble(kMovieEntity, "_root.missing"), 0.0f);
    EXPECT_TRUE(toskGFx::SetVariable(kMovieEntity, "_root.word", "abc"));
    // Text that is no number gives the same 0 as a missing variable, so a caller cannot tell the
    // two apart by this result.
    EXPECT_EQ(toskGFx::GetVariableDouble(kMovieEntity, "_root.word"), 0.0f);
}

// The flag has two homes, the model and its movie. The model keeps it in both halves of this test,
// while the movie gets it only when the model's separate-pass property is set, and the result
// reports which of the two happened.
TEST_F(ActionscriptCalls, TheRenderOrderReachesOnlyALoadedSeparatePassMovie) {
    EXPECT_EQ(toskGFx::SetRenderOrder(kMovieEntity, true), 0.0);
    EXPECT_TRUE(model->GetPassOrder());
    EXPECT_FALSE(model->GetMovie()->m_bPassOrder);
    const bool separate = true;
    ASSERT_EQ(model->m_separatePass.SetValue(GFxMovieModel::kSeparatePass, &separate),
              tun::PropertyResult_Ok);
    EXPECT_EQ(toskGFx::SetRenderOrder(kMovieEntity, true), 1.0);
    EXPECT_TRUE(model->GetMovie()->m_bPassOrder);
    // The result says that the movie was reached, not which flag was set: passing false still
    // answers 1.0.
    EXPECT_EQ(toskGFx::SetRenderOrder(kMovieEntity, false), 1.0);
    EXPECT_FALSE(model->GetMovie()->m_bPassOrder);
}

// ---- The script module.

class ScriptModule : public ActionscriptCalls {
protected:
    void SetUp() override {
        ActionscriptCalls::SetUp();
        state = luaL_newstate();
        luaL_openlibs(state);
        // Called as a plain C function, so anything it leaves on the stack stays there. Run and
        // Global read from the top, at -1, and do not mind what lies below.
        luaopen_toskGFx(state);
    }
    void TearDown() override {
        // Closing the state runs the finalizers of its objects, so it comes before the base class
        // takes the service and the movie away.
        lua_close(state);
        ActionscriptCalls::TearDown();
    }
    // The chunk's error text, or "" when it ran.
    std::string Run(const std::string& chunk) {
        // luaL_dostring answers 0 on success and otherwise leaves the error on the stack. The text
        // is copied before the pop, because Lua may free the string once it is off the stack.
        if (luaL_dostring(state, chunk.c_str()) == 0) return "";
        std::string error = lua_tostring(state, -1);
        lua_pop(state, 1);
        return error;
    }
    std::string Global(const char* name) {
        lua_getglobal(state, name);
        // lua_tostring gives text for strings and numbers but null for booleans, so a global
        // holding true would read as "(nil)". This is why the chunks wrap boolean results in
        // tostring.
        const char* text = lua_tostring(state, -1);
        std::string out = text != nullptr ? text : "(nil)";
        lua_pop(state, 1);
        return out;
    }
    lua_State* state = nullptr;
};

TEST_F(ScriptModule, InvokeActionscriptChoosesItsFormByTheThirdArgument) {
    struct Case {
        const char* call;
        const char* result;  // tostring of the results, joined by ","
        const char* score;   // _root.score or _root.shown afterwards
    };
    // The rows share one movie and run in order. The last call fails on entity 8, so its "score 5"
    // is what the second row left in entity 7's movie. A written nil counts as a third argument
    // and takes the form without one.
    const Case cases[] = {
        {"toskGFx.InvokeActionscript(7, 'setScore', nil)", "true", "score 0"},
        {"toskGFx.InvokeActionscript(7, 'setScore', 5)", "true", "score 5"},
        {"toskGFx.InvokeActionscript(7, 'title', 'Hi')", "true", "shown Hi"},
        {"toskGFx.InvokeActionscript(7, 'pair', {'x', 'y'})", "true,2", "shown x+y"},
        {"toskGFx.InvokeActionscript(8, 'setScore', 1)", "false", "score 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The list form returns a second result, a table. For {'x', 'y'} a is true and #b is 2,
        // which makes "true,2"; in the other rows b is nil and the text is a alone.
        ASSERT_EQ(Run(std::string("local a, b = ") + c.call +
                      " result = tostring(a) .. (b and (',' .. #b) or '')"),
                  "");
        EXPECT_EQ(Global("result"), c.result);
        const std::string which =
            std::string(c.score).substr(0, 5) == "score" ? "_root.score" : "_root.shown";
        const uikit::Value value = Variable(which.c_str());
        const std::string seen =
            value.IsNumber() ? "score " + std::to_string(static_cast<int>(value.GetNumber()))
                             : std::string("shown ") + value.GetString();
        EXPECT_EQ(seen, c.score);
    }
    // An empty list still picks the list form and returns its table: type(b) is "table", #b is 0
    // and a is true, joined to "table0true".
    ASSERT_EQ(Run("local a, b = toskGFx.InvokeActionscript(7, 'pair', {}) empty = type(b) .. #b .. "
                  "tostring(a)"),
              "");
    EXPECT_EQ(Global("empty"), "table0true");
    EXPECT_EQ(Run("toskGFx.InvokeActionscript(7, 'pair', function() end)"),
              "No matching function for overloaded 'InvokeActionscript'");
    EXPECT_EQ(Run("toskGFx.InvokeActionscript({}, 'pair', 1)"),
              "No matching function for overloaded 'InvokeActionscript'");
    // The count is checked before the form is chosen, so two arguments give the count error and
    // not the one about a matching function.
    EXPECT_EQ(Run("toskGFx.InvokeActionscript(7, 'pair')"),
              "Error in toskGFx::InvokeActionscript expected 3..3 args, got 2");
}

TEST_F(ScriptModule, EachFunctionChecksItsArgumentCount) {
    struct Case {
        const char* call;
        const char* error;
    };
    // The two numbers in each error are the least and the most arguments the function takes. They
    // are equal throughout, so one argument too many fails just as one too few does.
    const Case cases[] = {
        {"toskGFx.SetVariable(7, '_root.v')",
         "Error in toskGFx::SetVariable expected 3..3 args, got 2"},
        {"toskGFx.SetInputFocus(7)", "Error in toskGFx::SetInputFocus expected 2..2 args, got 1"},
        {"toskGFx.Reload()", "Error in toskGFx::Reload expected 1..1 args, got 0"},
        {"toskGFx.SetRenderOrder(7, true, 1)",
         "Error in toskGFx::SetRenderOrder expected 2..2 args, got 3"},
        {"toskGFx.SetVariableDouble(7, 'v')",
         "Error in toskGFx::SetVariableDouble expected 3..3 args, got 2"},
        {"toskGFx.GetVariable(7)", "Error in toskGFx::GetVariable expected 2..2 args, got 1"},
        {"toskGFx.GetVariableDouble(7, 'a', 'b')",
         "Error in toskGFx::GetVariableDouble expected 2..2 args, got 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Run(c.call), c.error);
    }
    EXPECT_EQ(Run("ok = tostring(toskGFx.SetVariable(7, '_root.v', 'x')) .. toskGFx.GetVariable(7, "
                  "'_root.v')"),
              "");
    EXPECT_EQ(Global("ok"), "truex");
    // SetVariableDouble returns true, so the "and" goes on to the getter and n holds its number.
    // 2.5 has an exact float form and comes back unchanged.
    EXPECT_EQ(Run("n = toskGFx.SetVariableDouble(7, '_root.n', 2.5) and "
                  "toskGFx.GetVariableDouble(7, '_root.n')"),
              "");
    EXPECT_EQ(Global("n"), "2.5");
    EXPECT_EQ(Run("toskGFx.Reload(7)"), "");
    // Reload from a script does no loading itself: the entity waits in the queue until the service
    // runs its reloads.
    EXPECT_EQ(service->GetReloadQueueSize(), 1u);
}

TEST_F(ScriptModule, SetVariableArrayTakesTheCountsElementsAndRefusesABadCount) {
    // The count decides, not the table's length: three of the four elements are taken and 'four'
    // is left out. Lua's elements 1 to 3 become 0 to 2 in the movie's array.
    ASSERT_EQ(Run("ok = tostring(toskGFx.SetVariableArray(7, '_root.list', 3, {1.5, 'two', true, "
                  "'four'}))"),
              "");
    EXPECT_EQ(Global("ok"), "true");
    const uikit::Value list = Variable("_root.list");
    ASSERT_TRUE(list.IsArray());
    uikit::Value element;
    ASSERT_TRUE(list.GetElement(0, &element));
    EXPECT_EQ(element.GetNumber(), 1.5);
    ASSERT_TRUE(list.GetElement(1, &element));
    EXPECT_STREQ(element.GetString(), "two");
    ASSERT_TRUE(list.GetElement(2, &element));
    EXPECT_TRUE(element.IsBoolean() && element.GetBool());
    EXPECT_EQ(list.GetArraySize(), 3u);

    ASSERT_EQ(Run("ok = toskGFx.SetVariableArray(7, '_root.short', 3, {1, 2})"), "");
    const uikit::Value shortList = Variable("_root.short");
    ASSERT_TRUE(shortList.IsArray());
    EXPECT_EQ(shortList.GetArraySize(), 3u);
    // Starts as a number, so the undefined found below must come from GetElement and not from a
    // fresh value. Count 3 over {1, 2} pads the array to three elements.
    uikit::Value third(1.0);
    EXPECT_TRUE(shortList.GetElement(2, &third));
    EXPECT_TRUE(third.IsUndefined());

    ASSERT_EQ(Run("ok = tostring(toskGFx.SetVariableArray(8, '_root.list', 1, {1}))"), "");
    EXPECT_EQ(Global("ok"), "false");
    // Each text is pasted into the chunk as Lua source. 0/0 is not a number and fails every
    // ordered comparison, so a range check has to be written to refuse it; 'many' shows that text
    // gets the same error as a bad number.
    for (const char* count : {"-1", "0/0", "1/0", "65537", "'many'"}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(Run(std::string("toskGFx.SetVariableArray(7, '_root.list', ") + count + ", {})"),
                  "bad argument #3 to 'SetVariableArray' (count out of range)");
    }
    EXPECT_EQ(Run("toskGFx.SetVariableArray(7, '_root.list', 1, 'x')"),
              "bad argument #4 to 'SetVariableArray' (table expected)");
}

TEST_F(ScriptModule, DoScriptingInitStoresTheValueRegistryAndAnswersItsArgument) {
    ASSERT_EQ(Run("back = toskGFx.DoScriptingInit(7)"), "");
    EXPECT_EQ(Global("back"), "7");
    lua_getfield(state, LUA_REGISTRYINDEX, kGFxValuesRegistryKey);
    // Compares addresses: the registry entry must be the program's one GFxValues object itself,
    // not a copy of it.
    EXPECT_EQ(lua_touserdata(state, -1), &GFxValues());
    lua_pop(state, 1);
}

}  // namespace
