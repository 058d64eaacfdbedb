// The preload helper: groups that wait for a model and the assets it names,
// their answers, and the one notice when no group is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application/Win32/session/music/PreloadHelper.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tiv/scenegraph/SceneGraphCache.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Strings/InternedString.h"

namespace {

// Hears the helper's answers on the categories it subscribes to.
class Listener : public tov::IBase {
    TOV_DECLARE_CLASS(Listener, 0x0100FE41)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Sorts each answer by the category it came on, so a mix-up of the two reply categories shows
    // in the order of heard. An answer on some other category is kept as "response elsewhere" and
    // so breaks the comparison instead of passing unseen.
    void OnResponse(PreloadHelperResponse* message, const tov::Category& category) {
        heard.push_back(category == first    ? "response first"
                        : category == second ? "response second"
                                             : "response elsewhere");
        groups.push_back(message->group);
    }
    void OnComplete(PreloadHelperComplete*, const tov::Category&) { heard.push_back("complete"); }

    tov::Category first;
    tov::Category second;
    std::vector<std::string> heard;
    // Holds the answered groups by smart pointer, so a test can read their items after the helper
    // has dropped the groups from its count.
    std::vector<tov::SmartPointer<PreloadGroup>> groups;
};
TOV_IMPLEMENT_CLASS(Listener, tov::IBase)
const tov::MessageHandler<PreloadHelperResponse, Listener> s_response(
    PreloadHelperResponse::kClassID, &Listener::OnResponse);
// A handler record ties a message class to a method; the listener also has to subscribe to the
// category, which SetUp does.
const tov::MessageHandler<PreloadHelperComplete, Listener> s_complete(
    PreloadHelperComplete::kClassID, &Listener::OnComplete);

// Takes the place of the real asset services: it notes what is asked, in order, and loads nothing.
// The tests give the answers themselves through OnAssetLoaded.
class RecordingAssets : public IPreloadAssetServices {
public:
    void PreloadActor(const tov::utf8string& asset, const tov::Category&) override {
        asked.push_back(std::string("actor ") + asset.c_str());
    }
    // The result tells the helper whether there is a load to wait for. With false the scene graph
    // counts as present and adds no wait to the group. The output string is left as it came.
    bool PreloadSceneGraph(const tov::utf8string& asset, const tov::Category&,
                           tov::utf8string&) override {
        asked.push_back(std::string("scene ") + asset.c_str());
        return sceneMustLoad;
    }
    std::vector<std::string> asked;
    bool sceneMustLoad = true;
};

class PreloadHelperTest : public testing::Test {
protected:
    void SetUp() override {
        using gameworld::Model;
        using gameworld::Property;
        world.AddModel(Model("ActorKind", PreloadHelper::kActorModel, ""));
        world.AddModel(Model("SceneKind", PreloadHelper::kSceneGraphModel, ""));
        world.AddModel(Model("Plain", 901, ""));
        // Dancer mixes in both kinds and has a value for both asset properties, so one Preload of
        // it grows to three items: the model, its actor and its scene graph. Plain has neither
        // mixin and stays at one item.
        world.AddModel(Model(
            "Dancer", 902,
            "<mixin id=\"" + std::to_string(PreloadHelper::kActorModel) +
                "\" name=\"ActorKind\"/><mixin id=\"" +
                std::to_string(PreloadHelper::kSceneGraphModel) + "\" name=\"SceneKind\"/>" +
                Property(PreloadHelper::kActorAssetProperty, "Actor", "String", "urn:actor:dance") +
                Property(PreloadHelper::kSceneGraphAssetProperty, "Scene", "String",
                         "urn:scene:stage")));
        world.Start();
        helper = new PreloadHelper(world.services.Get());
        // The helper is given a bare pointer to a fixture member, so that member has to outlive
        // it.
        helper->SetAssetServices(&assets);
        listener = new Listener();
        // The same class ID is passed three times, and the tests rely on getting three different
        // categories back. Were two equal, OnResponse could not tell first from second.
        listener->first = world.messages->GetServiceProcessUniqueCategory(Listener::kClassID);
        listener->second = world.messages->GetServiceProcessUniqueCategory(Listener::kClassID);
        completion = world.messages->GetServiceProcessUniqueCategory(Listener::kClassID);
        for (const tov::Category* category : {&listener->first, &listener->second, &completion})
            world.messages->Subscribe(listener, category, 0, false);
        helper->SetCompletionCategory(completion);
    }
    // Undoes each subscription of SetUp while the world and its message service still exist.
    void TearDown() override {
        for (const tov::Category* category : {&listener->first, &listener->second, &completion})
            world.messages->Unsubscribe(listener, category, false);
        helper->Unsubscribe();
    }
    // Messages travel on frames, so nothing is heard until the world runs. Several frames let a
    // posted answer reach the helper and the helper's own messages then reach the listener within
    // one call.
    void Deliver() {
        for (int i = 0; i < 3; ++i) world.Frame(0.01);
    }

    // Members are destroyed in reverse order, so the helper and the listener let go before the
    // recorder and the world they use.
    gameworld::World world;
    RecordingAssets assets;
    tov::SmartPointer<PreloadHelper> helper;
    tov::SmartPointer<Listener> listener;
    tov::Category completion;
};

TEST_F(PreloadHelperTest, TwoGroupsWaitingForOneModelCompleteOnItsAnswerWithOneNotice) {
    // Two requests for one model make two groups, not one shared group, because each has its own
    // category to answer.
    helper->Preload("Plain", listener->first);
    helper->Preload("Plain", listener->second);
    EXPECT_EQ(helper->GetGroupCount(), 2u);
    helper->OnAssetLoaded("urn:corvanta-flat-model:Unknown", "", 9);
    EXPECT_EQ(helper->GetGroupCount(), 2u) << "an answer nobody waits for is ignored";
    // The same asset spelt with an empty component.
    helper->OnAssetLoaded("urn:corvanta-flat-model::Plain", "Models/Plain.xml", 9);
    // The doubled colon still matches the name awaited, and the single answer finishes both
    // groups.
    EXPECT_EQ(helper->GetGroupCount(), 0u);
    Deliver();
    // Answers come in the order of the requests. The notice follows the last of them and comes
    // once, not once for each group.
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{"response first", "response second", "complete"}));
    ASSERT_EQ(listener->groups.size(), 2u);
    const PreloadItem& item = *listener->groups[0]->items.front();
    EXPECT_TRUE(item.done);
    // OnAssetLoaded takes a result and not a load state, so the 9 passed in is stored as it is.
    EXPECT_EQ(item.result, 9);
    EXPECT_STREQ(item.path.c_str(), "Models/Plain.xml");
    EXPECT_TRUE(assets.asked.empty()) << "a plain model names no assets";
}

TEST_F(PreloadHelperTest, AModelsActorAndSceneGraphJoinItsGroupAndFailuresStillComplete) {
    helper->Preload("Dancer", listener->first);
    helper->OnAssetLoaded("urn:corvanta-flat-model:Dancer", "", 9);
    // The assets are asked for only after the model has loaded, actor first. The items keep that
    // order: 0 is the model, 1 the actor, 2 the scene graph.
    EXPECT_EQ(assets.asked,
              (std::vector<std::string>{"actor urn:actor:dance", "scene urn:scene:stage"}));
    EXPECT_EQ(helper->GetGroupCount(), 1u);
    helper->OnAssetLoaded("urn:actor:dance", "", 3);  // failed: done all the same
    EXPECT_EQ(helper->GetGroupCount(), 1u);
    // Load state 8 maps to result 9, so the last item ends loaded while the actor before it
    // failed.
    helper->OnAssetLoaded("urn:scene:stage", "", PreloadHelper::ResultOfLoadState(8));
    EXPECT_EQ(helper->GetGroupCount(), 0u);
    Deliver();
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"response first", "complete"}));
    ASSERT_EQ(listener->groups.size(), 1u);
    ASSERT_EQ(listener->groups[0]->items.size(), 3u);
    // The failure stays readable on its own item. The group's answer arrives as usual, so whoever
    // asked has to look at the items to learn of it.
    EXPECT_EQ(listener->groups[0]->items[1]->result, 3);
}

TEST_F(PreloadHelperTest, AFailedModelFollowsNothingAndASceneAlreadyThereIsNotWaitedFor) {
    helper->Preload("Dancer", listener->first);
    // Load state 6 of the asset cache: failed.
    helper->OnAssetLoaded("urn:corvanta-flat-model:Dancer", "",
                          PreloadHelper::ResultOfLoadState(6));
    // State 6 maps to result 7, a failure, so the model's properties are not followed. The group
    // then has one finished item and is done at once.
    EXPECT_TRUE(assets.asked.empty());
    EXPECT_EQ(helper->GetGroupCount(), 0u);
    assets.sceneMustLoad = false;
    helper->Preload("Dancer", listener->second);
    // Result 8 is enough for the model's assets to be followed, as 9 is in the test above. The
    // scene graph is reported as present, which leaves the actor as the one thing to wait for.
    helper->OnAssetLoaded("urn:corvanta-flat-model:Dancer", "", 8);
    EXPECT_EQ(helper->GetGroupCount(), 1u) << "the actor is still awaited";
    helper->OnAssetLoaded("urn:actor:dance", "", 9);
    Deliver();
    // The count fell to zero twice, once for each request, so there are two notices, each after
    // its own response.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"response first", "complete",
                                                         "response second", "complete"}));
}

TEST_F(PreloadHelperTest, WithoutAReplyCategoryTheHelperAnswersItself) {
    helper->Preload("Plain", tov::InvalidCategory);
    helper->OnAssetLoaded("urn:corvanta-flat-model:Plain", "", 9);
    Deliver();
    // With no category to reply to, the listener hears no response, yet the group still counts
    // toward the completion notice.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"complete"}));
    // Unsubscribing also gives up the request category. TearDown unsubscribes once more, so a
    // second call has to be accepted.
    helper->Unsubscribe();
    EXPECT_EQ(helper->GetRequestCategory(), tov::InvalidCategory);
}

// The scene-graph cache answers with its own message: its load state
// becomes the item's result and the group completes.
TEST_F(PreloadHelperTest, TheSceneGraphCachesAnswerCompletesTheGroup) {
    const struct {
        const char* name;
        bool sceneGraphKind;  // SceneGraphCacheResponse, else the base answer
        int32_t loadState;
        int32_t result;
    } cases[] = {{"scene graph loaded", true, kCacheLoaded, 9},
                 {"scene graph unreadable", true, kCacheCannotRead, 6},
                 {"asset cache loaded", false, kCacheLoaded, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One listener serves all rows; without clearing, the second row would find two groups
        // where one is expected.
        listener->heard.clear();
        listener->groups.clear();
        helper->Preload("Dancer", listener->first);
        // The model and the actor are answered first, so the scene graph is the one item left and
        // the posted message alone decides when the group ends.
        helper->OnAssetLoaded("urn:corvanta-flat-model:Dancer", "", 9);
        helper->OnAssetLoaded("urn:actor:dance", "", 9);
        ASSERT_EQ(helper->GetGroupCount(), 1u) << "waiting for the scene graph";
        // The cast gives both branches of the conditional a common pointer type, since the two
        // message classes differ.
        tov::IMessagePtr answer(
            c.sceneGraphKind
                ? static_cast<tov::IMessage*>(new SceneGraphCacheResponse(
                      "urn:scene:stage", helper->GetRequestCategory(), 0, c.loadState, 0))
                : new AssetCacheResponse("urn:scene:stage", helper->GetRequestCategory(),
                                         c.loadState, 0));
        // Posted to the helper's own request category instead of calling OnAssetLoaded, so the
        // helper's subscription and its handlers are tested too.
        world.messages->PostNextTick(answer, helper->GetRequestCategory(), false);
        Deliver();
        EXPECT_EQ(helper->GetGroupCount(), 0u);
        ASSERT_EQ(listener->groups.size(), 1u);
        ASSERT_EQ(listener->groups[0]->items.size(), 3u);
        EXPECT_TRUE(listener->groups[0]->items[2]->done);
        EXPECT_EQ(listener->groups[0]->items[2]->result, c.result);
    }
}

// Stands in for the asset factory manager the scene-graph service waits
// for; nothing is loaded through it here.
class IdleFactories : public tov::ISystemService {
    TOV_DECLARE_CLASS(IdleFactories, 0x0100FE42)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
};
TOV_IMPLEMENT_CLASS(IdleFactories, tov::ISystemService)

// The helper as the program makes it asks the registered scene-graph
// service, and waits for its cache's answer under the name asked.
TEST(PreloadHelperInTheProgram, ASceneGraphModelWaitsForTheSceneGraphService) {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    {
        using gameworld::Model;
        using gameworld::Property;
        gameworld::World world;
        world.AddModel(Model("SceneKind", PreloadHelper::kSceneGraphModel, ""));
        world.AddModel(Model("Stage", 903,
                             "<mixin id=\"" + std::to_string(PreloadHelper::kSceneGraphModel) +
                                 "\" name=\"SceneKind\"/>" +
                                 Property(PreloadHelper::kSceneGraphAssetProperty, "Scene",
                                          "String", "urn:scene:stage")));
        tov::SmartPointer<IdleFactories> factories(new IdleFactories());
        world.services->RegisterSystemService(tov::AssetFactoryManager::kClassID, factories, 900);
        tov::SmartPointer<SceneGraphService> scenes(new SceneGraphService());
        world.services->RegisterSystemService(SceneGraphService::kClassID, scenes,
                                              SceneGraphService::kPriority);
        world.Start();
        // No SetAssetServices here: the helper is left with the services it has by default, which
        // lead to the registered scene-graph service.
        tov::SmartPointer<PreloadHelper> helper(new PreloadHelper(world.services.Get()));
        helper->Preload("Stage", tov::InvalidCategory);
        helper->OnAssetLoaded("urn:corvanta-flat-model:Stage", "", 9);
        EXPECT_EQ(helper->GetGroupCount(), 1u) << "the scene graph is still to be loaded";
        // The awaited name is longer than the one in the model's property: "urn:scene:stage" gains
        // a suffix. The answer has to carry the full name to match the waiting item.
        const char* awaited = "urn:scene:stage:kestrion-scenegraph";
        tov::IMessagePtr answer(
            new SceneGraphCacheResponse(awaited, helper->GetRequestCategory(), 0, kCacheLoaded, 0));
        world.messages->PostNextTick(answer, helper->GetRequestCategory(), false);
        for (int i = 0; i < 3; ++i) world.Frame(0.01);
        EXPECT_EQ(helper->GetGroupCount(), 0u);
        helper->Unsubscribe();
    }
    // The block above has ended, so the helper, the services and the world are gone before the
    // libraries close, in the reverse of the order they were opened.
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

TEST(PreloadHelper, LoadStatesOfTheAssetCacheMapToResults) {
    // Each row is a load state and its result. States 5 to 8 map to one more than themselves, so
    // no row gives 5. The last two rows, 9 and -1, lie outside the known states and give 7, the
    // same as the failed state 6.
    const int32_t states[][2] = {{0, 0}, {1, 1}, {4, 4}, {5, 6}, {6, 7},
                                 {7, 8}, {8, 9}, {9, 7}, {-1, 7}};
    for (const auto& row : states) {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(PreloadHelper::ResultOfLoadState(row[0]), row[1]);
    }
}

}  // namespace
