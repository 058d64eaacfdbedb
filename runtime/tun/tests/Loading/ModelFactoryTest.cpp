// The flat-model factory's collection of behaviour scripts and dependent
// models. Locator answers are given by hand; the script factory is a double.
#include <gtest/gtest.h>

#include "../World/WorldHarness.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "runtime/tun/Messages/ScriptFactoryMessages.h"
#include "runtime/tun/Models/FlatModelFactory.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scripts/IScriptFactory.h"
#include "tools/worldgen/WorldWriter.h"

namespace {

using namespace tun;

// Finishes each script request at its second call, recording its module.
class ScriptFactoryDouble : public IScriptFactory {
    TOV_DECLARE_CLASS(ScriptFactoryDouble, 0xE0F31101)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    int32_t LoadAsset(tov::AssetFactoryManager*, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override {
        auto* script = tov::QueryInterfaceAs<ScriptFactoryRequest>(request);
        // A request of another type is told to wait, and its response stays unset.
        if (script == nullptr) return tov::kAssetLoadWait;
        // The first call for a request reports progress and the second completes it, so the model
        // factory has to carry a script load across several calls.
        if (++calls[script] < 2) return tov::kAssetLoadProgress;
        // Recorded on completion, so both lists are in the order in which the scripts finished.
        modules.push_back(script->GetModuleName().c_str());
        paths.push_back(script->GetPath().c_str());
        *response = new ScriptFactoryResponse(script->GetURN(), script->GetResponseCategory(),
                                              tov::kAssetLoadLoaded, script->GetPath(),
                                              script->GetModuleName(), script->IsReload());
        return tov::kAssetLoadDone;
    }
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }
    uint32_t GetScriptType() const override { return BehaviorType_Lua; }

    // Calls seen per request, keyed by the request's address.
    std::map<const void*, int> calls;
    std::vector<std::string> modules;
    std::vector<std::string> paths;
};

TOV_IMPLEMENT_CLASS(ScriptFactoryDouble, tun::IScriptFactory)

class LocatingModelFactory : public FlatModelFactory {
public:
    using FlatModelFactory::FlatModelFactory;
    // The URIs asked for, in order. Nothing replies to them until a test calls Answer.
    std::vector<std::string> locates;

protected:
    // The manager goes unused here and in the script double, which lets the tests pass null for it
    // to LoadAsset.
    void RequestLocate(tov::AssetFactoryManager*, const tov::utf8string& uri) override {
        locates.push_back(uri.c_str());
    }
};

// Leaves the type at its default; a behaviour of another type, such as Glow below, is built by
// hand.
worldgen::ModelBehavior LuaBehavior(const char* name, uint32_t id, const char* source) {
    worldgen::ModelBehavior behavior;
    behavior.name = name;
    behavior.id = id;
    behavior.source = source;
    return behavior;
}

// Runs the model factory without a manager: the test calls LoadAsset itself, plays the locator
// through Answer, and gets scripts from the double. SetUp writes three models, where Shade depends
// on Lamp and Bulb, and Bulb in turn on Wire.
class ModelFactory : public testing::Test {
protected:
    void SetUp() override {
        factory = new LocatingModelFactory(&world.Models());
        factory->SetScriptFactory(scripts);
        worldgen::FlatModelText lamp{"Lamp", 61, {}, {{"Lit", 601, "Boolean", "false", ""}}, {}};
        // Both behaviours name the same source, so the model needs a single script, EseLamp.
        lamp.behaviors = {LuaBehavior("OnCreate", 611, "Lamp"), LuaBehavior("Toggle", 612, "Lamp")};
        Model(lamp);
        // Shade reaches its dependents in two ways: Dim through a source that names another model,
        // Glow through its invocation order.
        worldgen::FlatModelText shade{"Shade", 62, {}, {}, {LuaBehavior("Dim", 621, "Lamp")}};
        worldgen::ModelBehavior glow;
        glow.name = "Glow";
        glow.id = 622;
        glow.type = "Virtual";
        glow.invocationOrder = {"Bulb"};
        shade.behaviors.push_back(glow);
        Model(shade);
        // Burn uses Bulb's own script. Fuse points to Wire, a second level of dependence seen from
        // Shade, and no file is written for it.
        Model({"Bulb",
               63,
               {},
               {},
               {LuaBehavior("Burn", 631, "Bulb"), LuaBehavior("Fuse", 632, "Wire")}});
    }
    void Model(const worldgen::FlatModelText& model) {
        folder.Write(model.name + ".flat", worldgen::WriteFlatModel(model));
    }
    std::string Path(const std::string& name) { return folder.Windows(name + ".flat"); }
    tov::SmartPointer<FlatModelFactoryRequest> Request(const std::string& name) {
        return new FlatModelFactoryRequest(MakeFlatModelURN(name.c_str()), kAnswers,
                                           Path(name).c_str(), true, false, false);
    }
    // An empty path produces an answer without a location, which is how the tests say that a URI
    // was not found.
    void Answer(const std::string& uri, const std::string& path) {
        tov::SmartPointer<tov::AssetLocatorResponse> answer(new tov::AssetLocatorResponse());
        answer->SetURI(uri.c_str());
        if (!path.empty()) answer->AddLocation("urn:uuid:1", "", "", "", path.c_str(), "urn:llid:");
        factory->HandleAssetLocatorResponse(answer, FlatModelFactory::kOwnCategory);
    }
    // Calls until done; the response or null.
    tov::SmartPointer<FlatModelFactoryResponse> Finish(FlatModelFactoryRequest* request) {
        // Ten calls are enough for the loads here once their locates are answered. With an answer
        // still outstanding the loop runs out and returns null, so a stuck load fails the test and
        // does not hang it.
        for (int call = 0; call < 10; ++call) {
            tov::SmartPointer<tov::AssetLoadResponse> response;
            if (factory->LoadAsset(nullptr, request, &response) == tov::kAssetLoadDone) {
                // A finished load must leave nothing pending in the factory.
                EXPECT_EQ(factory->GetPendingCount(), 0u);
                return tov::QueryInterfaceAs<FlatModelFactoryResponse>(response.Get());
            }
        }
        return nullptr;
    }
    // A set, so comparisons do not depend on the order of the response's models.
    static std::set<std::string> Names(const FlatModelFactoryResponse& response) {
        std::set<std::string> names;
        for (const auto& entry : response.GetModels()) names.insert(entry.first.c_str());
        return names;
    }

    static constexpr tov::Category kAnswers{tov::Category::kUsagePrivate, 0xFFF, 0x07F0AB01};
    worldtest::World world;
    fv_test::TempFolder folder;
    tov::SmartPointer<ScriptFactoryDouble> scripts{new ScriptFactoryDouble()};
    // Declared last and therefore released first, while the world whose model manager it was given
    // still exists.
    tov::SmartPointer<LocatingModelFactory> factory;
};

TEST_F(ModelFactory, TheLampAsksOnceForItsScriptAndKeepsTheAnswer) {
    auto request = Request("Lamp");
    tov::SmartPointer<tov::AssetLoadResponse> response;
    // The first call reads the model file and sends out the locate, which counts as progress; the
    // next has nothing to do but wait for the answer.
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadProgress);
    EXPECT_EQ(factory->locates, (std::vector<std::string>{"urn:lua-behavior:EseLamp"}));
    EXPECT_EQ(factory->LoadAsset(nullptr, request, &response), tov::kAssetLoadWait);
    Answer("urn:lua-behavior:EseLamp", "/scripts/EseLamp.lua");
    auto done = Finish(request);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->GetResult(), tov::kAssetLoadLoaded);
    EXPECT_EQ(Names(*done), std::set<std::string>{"Lamp"});
    ASSERT_EQ(done->GetScriptResponses().size(), 1u);
    EXPECT_EQ(scripts->modules, std::vector<std::string>{"EseLamp"});
    // The answer was given with forward slashes, and the script request carries the path with
    // backslashes.
    EXPECT_EQ(scripts->paths, std::vector<std::string>{"\\scripts\\EseLamp.lua"});

    // A second load of the model uses the kept answer: no second locate.
    auto again = Finish(Request("Lamp"));
    ASSERT_NE(again, nullptr);
    // The count still includes the first load's locate, so 1 means that the second load added
    // none.
    EXPECT_EQ(factory->locates.size(), 1u);
    EXPECT_EQ(again->GetScriptResponses().size(), 1u);
}

TEST_F(ModelFactory, DependentModelsLoadOneLevelDeep) {
    auto request = Request("Shade");
    tov::SmartPointer<tov::AssetLoadResponse> response;
    // Only the locates matter at this point. They are compared as a set because the order of the
    // two dependents is not part of the check.
    factory->LoadAsset(nullptr, request, &response);
    // Dim's source is Lamp, Glow invokes Bulb; Shade has no script of its own.
    EXPECT_EQ(
        std::set<std::string>(factory->locates.begin(), factory->locates.end()),
        (std::set<std::string>{"urn:corvanta-flat-model:Lamp", "urn:corvanta-flat-model:Bulb"}));
    // No LoadAsset call follows before the count is checked: handling the answer is itself what
    // reads the dependent model and asks for its script. Two model locates and two script locates
    // make the four expected below.
    Answer("urn:corvanta-flat-model:Lamp", Path("Lamp"));
    Answer("urn:corvanta-flat-model:Bulb", Path("Bulb"));
    // Their scripts are asked for, but not Bulb's dependent Wire.
    EXPECT_EQ(factory->locates.size(), 4u);
    EXPECT_EQ(std::count(factory->locates.begin(), factory->locates.end(),
                         "urn:corvanta-flat-model:Wire"),
              0);
    Answer("urn:lua-behavior:EseLamp", "/s/EseLamp.lua");
    Answer("urn:lua-behavior:EseBulb", "/s/EseBulb.lua");
    auto done = Finish(request);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->GetResult(), tov::kAssetLoadLoaded);
    EXPECT_EQ(done->GetModelName(), "Shade");
    EXPECT_EQ(Names(*done), (std::set<std::string>{"Bulb", "Lamp", "Shade"}));
    // One response each for EseLamp and EseBulb; Shade adds none.
    EXPECT_EQ(done->GetScriptResponses().size(), 2u);
}

TEST_F(ModelFactory, FailuresGiveTheirResults) {
    // A file that cannot be read: at the first call, with no models.
    auto unreadable = Request("Missing");
    tov::SmartPointer<tov::AssetLoadResponse> response;
    // Done at the first call, with no locate to wait for, because the model's own file is read
    // straight from the request's path.
    EXPECT_EQ(factory->LoadAsset(nullptr, unreadable, &response), tov::kAssetLoadDone);
    auto* failed = tov::QueryInterfaceAs<FlatModelFactoryResponse>(response.Get());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->GetResult(), tov::kAssetLoadParseFailed);
    EXPECT_TRUE(failed->GetModels().empty());

    // A dependent that is not located: 8, the other models still there.
    auto request = Request("Shade");
    factory->LoadAsset(nullptr, request, &response);
    // Without a location Lamp is never read, so its script is never asked for. The locates end up
    // as Lamp, Bulb and Bulb's script: three in all.
    Answer("urn:corvanta-flat-model:Lamp", "");
    Answer("urn:corvanta-flat-model:Bulb", Path("Bulb"));
    Answer("urn:lua-behavior:EseBulb", "/s/EseBulb.lua");
    auto done = Finish(request);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->GetResult(), 8);
    EXPECT_EQ(Names(*done), (std::set<std::string>{"Bulb", "Shade"}));

    // An entity from such an answer is still made, with a fresh id for the
    // request's 0; the kept answers finish its model load.
    tov::SmartPointer<EntityFactory> entities(new EntityFactory(factory));
    tov::SmartPointer<EntityFactoryRequest> entityRequest(new EntityFactoryRequest(
        MakeFlatModelURN("Shade"), kAnswers, Path("Shade").c_str(), 0, true));
    tov::SmartPointer<tov::AssetLoadResponse> entityResponse;
    // Stops at the first response, or after ten calls, in which case the null check below fails
    // the test.
    for (int call = 0; call < 10 && entityResponse == nullptr; ++call) {
        entities->LoadAsset(nullptr, entityRequest, &entityResponse);
    }
    auto* made = tov::QueryInterfaceAs<EntityFactoryResponse>(entityResponse.Get());
    ASSERT_NE(made, nullptr);
    // The entity counts as loaded although the same model's own load ended with 8.
    EXPECT_EQ(made->GetResult(), tov::kAssetLoadLoaded);
    ASSERT_NE(made->GetEntity(), nullptr);
    EXPECT_NE(made->GetEntityID(), kInvalidEntityID);
    // Still the three locates from before: the answer that found nothing for Lamp was kept too,
    // and it is not asked for again.
    EXPECT_EQ(factory->locates.size(), 3u);

    // A dependent whose file is unreadable fails the load with 6.
    worldgen::FlatModelText lone{"Lone", 64, {}, {}, {LuaBehavior("Run", 641, "Ghost")}};
    Model(lone);
    auto broken = Request("Lone");
    factory->LoadAsset(nullptr, broken, &response);
    // Ghost is located, but no such file was ever written. That sets it apart from Lamp above,
    // which had no location at all and gave 8.
    Answer("urn:corvanta-flat-model:Ghost", folder.Windows("Ghost.flat"));
    auto failedDependent = Finish(broken);
    ASSERT_NE(failedDependent, nullptr);
    EXPECT_EQ(failedDependent->GetResult(), tov::kAssetLoadParseFailed);
}

}  // namespace
