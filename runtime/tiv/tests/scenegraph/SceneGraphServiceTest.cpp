// The scene-graph service among the entity framework's services: loads that
// fail and are asked for again, and attachments that fail and succeed. The
// cache's loads are answered by the test, as the loader thread's would
// arrive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "runtime/tiv/scenegraph/KYFFactory.h"
#include "runtime/tiv/scenegraph/SceneGraphCache.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Strings/InternedString.h"

namespace {

class SceneSteppedManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// Stands in for the asset factory manager the service waits for: the test
// answers the cache's loads itself.
class IdleFactories : public tov::ISystemService {
    TOV_DECLARE_CLASS(IdleFactories, 0xE0F3A101)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
};
TOV_IMPLEMENT_CLASS(IdleFactories, tov::ISystemService)

// Hears the preload answers on its category.
class PreloadAnswers : public tov::IBase {
    TOV_DECLARE_CLASS(PreloadAnswers, 0xE0F3A102)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void Hear(SceneGraphCacheResponse* response, const tov::Category&) {
        contexts.push_back(response->GetContext());
        data.push_back(response->GetData());
    }
    std::vector<int32_t> contexts;
    std::vector<SceneGraphCache::DataList> data;
};
TOV_IMPLEMENT_CLASS(PreloadAnswers, tov::IBase)
const tov::MessageHandler<SceneGraphCacheResponse, PreloadAnswers> s_preloadAnswers(
    SceneGraphCacheResponse::kClassID, &PreloadAnswers::Hear);

// Hears the scene-graph and attachment messages: "added <id>", "removed
// <id>", "made <name>", "broken <name>".
class SceneGraphNews : public tov::IBase {
    TOV_DECLARE_CLASS(SceneGraphNews, 0xE0F3A103)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnGraph(SceneGraphMessage* message, const tov::Category&) {
        heard.push_back(std::string(message->GetClassID() == SceneGraphAddedMessage::kClassID
                                        ? "added "
                                        : "removed ") +
                        std::to_string(message->GetEntityID()));
    }
    void OnAttachment(AttachmentMessage* message, const tov::Category&) {
        heard.push_back(std::string(message->GetClassID() == AttachmentMadeMessage::kClassID
                                        ? "made "
                                        : "broken ") +
                        message->GetName().c_str());
    }
    std::vector<std::string> heard;
};
TOV_IMPLEMENT_CLASS(SceneGraphNews, tov::IBase)
const tov::MessageHandler<SceneGraphMessage, SceneGraphNews> s_addedNews(
    SceneGraphAddedMessage::kClassID, &SceneGraphNews::OnGraph);
const tov::MessageHandler<SceneGraphMessage, SceneGraphNews> s_removedNews(
    SceneGraphRemovedMessage::kClassID, &SceneGraphNews::OnGraph);
const tov::MessageHandler<AttachmentMessage, SceneGraphNews> s_madeNews(
    AttachmentMadeMessage::kClassID, &SceneGraphNews::OnAttachment);
const tov::MessageHandler<AttachmentMessage, SceneGraphNews> s_brokenNews(
    AttachmentBrokenMessage::kClassID, &SceneGraphNews::OnAttachment);

class SceneWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        folder = std::filesystem::temp_directory_path() /
                 ("fv_scenegraphservice_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);

        services = new SceneSteppedManager();
        messages = new tov::MessageService();
        models = new tun::FlatModelManager();
        entities = new tun::EntityManager();
        service = new SceneGraphService();
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        tov::SmartPointer<tun::Scheduler> scheduler(new tun::Scheduler());
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        tov::SmartPointer<IdleFactories> factories(new IdleFactories());
        services->RegisterSystemService(tov::AssetFactoryManager::kClassID, factories, 900);
        services->RegisterSystemService(SceneGraphService::kClassID, service,
                                        SceneGraphService::kPriority);
        services->RunUntilInitialized(SceneGraphService::kClassID);
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr plain =
            reader.LoadText("<model id=\"3735928559\" name=\"Plain\"></model>", "test");
        ASSERT_NE(plain, nullptr);
        ASSERT_TRUE(models->AddModel(plain));
        // Attachments are keyed values of the property the service reads.
        tun::FlatModelPtr holder = reader.LoadText(
            "<model id=\"3735928558\" name=\"Holder\"><property id=\"4052223838\" "
            "name=\"Attachments\" type=\"AssocAttachedKyfAsset\"/></model>",
            "test");
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(models->AddModel(holder));
        // An entity that shows an asset and is rendered, as the game's are.
        for (const char* text :
             {"<model id=\"3176107662\" name=\"AssetMesh\"></model>",
              "<model id=\"3759402445\" name=\"Rendered\"></model>",
              "<model id=\"3735928557\" name=\"Shown\"><mixin id=\"3176107662\" "
              "name=\"AssetMesh\"/><mixin id=\"3759402445\" name=\"Rendered\"/>"
              "<property id=\"1997430726\" name=\"SceneGraphAsset\" type=\"AssetID\"/>"
              "<property id=\"4052223838\" name=\"Attachments\" "
              "type=\"AssocAttachedKyfAsset\"/></model>"}) {
            tun::FlatModelPtr model = reader.LoadText(text, "test");
            ASSERT_NE(model, nullptr) << text;
            ASSERT_TRUE(models->AddModel(model)) << text;
        }
        news = new SceneGraphNews();
        messages->Subscribe(news, &SceneGraphAddedMessage().GetDestinationCategory(), 0, false);
    }
    void TearDown() override {
        messages->Unsubscribe(news, &SceneGraphAddedMessage().GetDestinationCategory(), false);
        services->ShutdownAndWait();
        service = nullptr;
        entities = nullptr;
        models = nullptr;
        messages = nullptr;
        services = nullptr;
        std::filesystem::remove_all(folder);
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    tun::EntityPtr Spawn(const char* model = "Plain") {
        tun::EntityPtr entity = models->FactoryEntity(model, 0, true);
        EXPECT_NE(entity, nullptr);
        if (entity != nullptr) {
            EXPECT_TRUE(entities->AddEntity(entity, nullptr));
        }
        return entity;
    }
    // A scene file of one node named "Root" (or as given), with a child
    // "Mount" if asked.
    std::string WriteScene(const char* name, bool mount = false, const char* rootName = "Root") {
        KyStream stream;
        KyPointer<KyNode> root = new KyNode();
        root->SetName(KyFixedString(rootName));
        if (mount) {
            KyPointer<KyNode> child = new KyNode();
            child->SetName(KyFixedString("Mount"));
            root->AttachChild(child);
        }
        stream.InsertObject(root);
        const std::string path = (folder / name).string();
        EXPECT_TRUE(stream.Save(path.c_str()));
        return path;
    }
    // What the KYF factory answers for the path reaches the cache, and its
    // answers reach the service.
    void LoaderAnswers(const std::string& path, bool reload = false) {
        SceneGraphCache* cache = service->GetCache();
        const tov::Category& category =
            reload ? cache->GetReloadReplyCategory() : cache->GetLoadReplyCategory();
        tov::SmartPointer<tov::AssetLoadRequest> request(
            new tov::AssetLoadRequest(path.c_str(), category, path.c_str(), true, false, false));
        tov::SmartPointer<KYFFactory> factory(new KYFFactory(cache->GetTextureTable()));
        tov::SmartPointer<tov::AssetLoadResponse> response;
        factory->LoadAsset(nullptr, request, &response);
        cache->HandleAssetLoadResponse(response, category);
        services->RunOnce();
        services->RunOnce();
    }

    // A "Shown" entity of the asset, with its attachments (name, text), made
    // and added: the service discovers it in the next frame.
    tun::EntityPtr SpawnShown(
        const std::string& asset,
        const std::vector<std::pair<std::string, std::string>>& attachments = {}) {
        tun::EntityPtr entity = models->FactoryEntity("Shown", 0, true);
        EXPECT_NE(entity, nullptr);
        if (entity == nullptr) return entity;
        EXPECT_EQ(
            entity->SetPropertyValueFromString(SceneGraphService::kAssetProperty, asset.c_str()),
            0);
        for (const auto& [name, text] : attachments) {
            EXPECT_EQ(entity->SetPropertyValueFromStringByKey(
                          SceneGraphService::kAttachmentsProperty, name.c_str(), text.c_str()),
                      0);
        }
        EXPECT_TRUE(entities->AddEntity(entity, nullptr));
        services->RunOnce();
        return entity;
    }
    std::string Id(const tun::EntityPtr& entity) const { return std::to_string(entity->GetID()); }

    std::filesystem::path folder;
    tov::SmartPointer<SceneGraphNews> news;
    tov::SmartPointer<SceneSteppedManager> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<tun::FlatModelManager> models;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<SceneGraphService> service;
};

TEST_F(SceneWorld, AFailedLoadLetsGoOfItsWaitersAndTheNextRequestLoadsAgain) {
    const std::string path = (folder / "late.kyf").string();
    const tov::AssetID asset(path.c_str(), 0);
    tun::EntityPtr first = Spawn();
    tun::EntityPtr second = Spawn();
    ASSERT_TRUE(service->CreateSceneGraphFromAsset(first, asset, false));
    ASSERT_TRUE(service->CreateSceneGraphFromAsset(second, asset, false));
    EXPECT_EQ(service->GetPendingLoadCount(), 1u);  // one load for both
    EXPECT_EQ(service->GetCache()->GetLoadingCount(), 1u);

    LoaderAnswers(path);  // the file is not there yet
    EXPECT_EQ(service->GetPendingLoadCount(), 0u);
    EXPECT_EQ(service->FindEntityRecord(first->GetID()), nullptr);
    EXPECT_EQ(service->GetCache()->GetLoadingCount(), 0u);

    // Asked again once the file exists, the load starts anew and arrives.
    WriteScene("late.kyf");
    ASSERT_TRUE(service->CreateSceneGraphFromAsset(first, asset, false));
    EXPECT_EQ(service->GetPendingLoadCount(), 1u);
    EXPECT_EQ(service->GetCache()->GetLoadingCount(), 1u);
    LoaderAnswers(path);
    EXPECT_EQ(service->GetPendingLoadCount(), 0u);
    const SceneGraphService::SceneGraphRecord* record = service->FindEntityRecord(first->GetID());
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->GetRoot(), nullptr);
    EXPECT_STREQ(record->GetRoot()->GetName().GetText(), "Root");
    // The second entity asked only the failed load, and is not shown.
    EXPECT_EQ(service->FindEntityRecord(second->GetID()), nullptr);
}

// An attachment to a node the host lacks is undone whole: no record, no
// waiting entry, and its handle is the next one handed out; the same asset on
// a node the host has is attached.
TEST_F(SceneWorld, AFailedAttachLeavesNothingBehindAndItsHandleIsHandedOutAgain) {
    const std::string host = WriteScene("host.kyf", true);
    const std::string gem = WriteScene("gem.kyf");
    tun::EntityPtr holder = Spawn("Holder");
    ASSERT_TRUE(service->CreateSceneGraphFromAsset(holder, tov::AssetID(host.c_str(), 0), false));
    LoaderAnswers(host);
    ASSERT_NE(service->GetSceneGraphFromEntity(holder->GetID()), nullptr);

    ASSERT_EQ(holder->SetPropertyValueFromStringByKey(
                  SceneGraphService::kAttachmentsProperty, "hat",
                  ("Nowhere;" + gem + ";<0, 0, 1>;<0, 0, 0>;1").c_str()),
              0);
    service->CreateAttachments(holder);
    LoaderAnswers(gem);  // the attachment's asset arrives, and the attach fails
    EXPECT_EQ(service->GetAttachedRoot(holder->GetID(), "hat"), nullptr);
    EXPECT_EQ(service->GetAttachmentCount(), 0u);
    EXPECT_EQ(service->GetWaitingAttachmentCount(), 0u);
    EXPECT_EQ(service->GetFreeHandleCount(), 1u);
    const SceneGraphService::Roots roots{KyPointer<KyObject>(new KyNode())};
    const uint32_t handle = service->CreateSceneGraph(roots, false, false);
    EXPECT_EQ(handle, 1u);
    service->RemoveSceneGraph(handle);

    ASSERT_EQ(holder->SetPropertyValueFromStringByKey(
                  SceneGraphService::kAttachmentsProperty, "hat",
                  ("Mount;" + gem + ";<0, 0, 1>;<0, 0, 0>;1").c_str()),
              0);
    service->CreateAttachments(holder);
    services->RunOnce();
    KyAVObject* attached = service->GetAttachedRoot(holder->GetID(), "hat");
    ASSERT_NE(attached, nullptr);
    ASSERT_NE(attached->GetParent(), nullptr);
    EXPECT_STREQ(attached->GetParent()->GetName().GetText(), "Mount");
    EXPECT_EQ(service->GetAttachmentCount(), 1u);
}

// A preload without an entity answers its caller with its value, keeps the
// file loaded for entities that come later, and lets go of it once released
// and unused; a preload of a loaded asset answers at once.
TEST_F(SceneWorld, APreloadWithoutAnEntityKeepsTheFileUntilItIsReleasedAndUnused) {
    const std::string path = WriteScene("kept.kyf");
    const tov::Category reply = messages->GetGloballyUniqueCategory();
    tov::SmartPointer<PreloadAnswers> answers(new PreloadAnswers());
    messages->Subscribe(answers, &reply, 0, false);
    SceneGraphCache::DataList out;
    EXPECT_FALSE(service->PreloadSceneGraphFile(path.c_str(), 7, reply, out));
    LoaderAnswers(path);
    services->RunOnce();
    ASSERT_EQ(answers->contexts, std::vector<int32_t>{7});
    ASSERT_EQ(answers->data[0].size(), 1u);
    EXPECT_EQ(service->GetLoadedAssetCount(), 1u);

    // An entity built from the file now copies it without a load.
    tun::EntityPtr user = Spawn();
    ASSERT_TRUE(service->CreateSceneGraphFromAsset(user, tov::AssetID(path.c_str(), 0), false));
    EXPECT_NE(service->FindEntityRecord(user->GetID()), nullptr);
    EXPECT_EQ(service->GetPendingLoadCount(), 0u);
    SceneGraphCache::DataList again;
    EXPECT_TRUE(service->PreloadSceneGraph(tov::AssetID(path.c_str(), 0), 8, reply, again));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Get(), answers->data[0][0].Get());

    // Released while the entity uses it, the file stays; once the entity's
    // scene graph goes too, the service and the cache let go of it.
    service->ReleasePreloaded(answers->data[0]);
    service->ReleasePreloaded(again);
    EXPECT_EQ(service->GetLoadedAssetCount(), 1u);
    answers->data.clear();
    again.clear();
    service->RemoveEntitySceneGraph(user, true);
    EXPECT_EQ(service->GetLoadedAssetCount(), 0u);
    EXPECT_EQ(service->GetCache()->GetLoadedCount(), 0u);

    // A preload of a file that cannot be read still answers, with nothing.
    const std::string missing = (folder / "missing.kyf").string();
    EXPECT_FALSE(service->PreloadSceneGraphFile(missing.c_str(), 9, reply, out));
    LoaderAnswers(missing);
    services->RunOnce();
    ASSERT_EQ(answers->contexts, (std::vector<int32_t>{7, 9}));
    EXPECT_TRUE(answers->data.back().empty());
    messages->Unsubscribe(answers, &reply, false);
}

// A reloaded file rebuilds every scene graph copied from it: the entity's
// root is the new file's, still shown under the service's root node, and an
// attachment in place hangs from the new root's node of its name; a changed
// asset located at another file is read from there.
TEST_F(SceneWorld, AReloadRebuildsTheEntitysSceneGraphAndKeepsItsAttachment) {
    const std::string host = WriteScene("host.kyf", true, "First");
    const std::string gem = WriteScene("gem.kyf");
    tun::EntityPtr holder = Spawn("Holder");
    ASSERT_TRUE(service->CreateSceneGraphFromAsset(holder, tov::AssetID(host.c_str(), 0), false));
    LoaderAnswers(host);
    ASSERT_EQ(holder->SetPropertyValueFromStringByKey(
                  SceneGraphService::kAttachmentsProperty, "hat",
                  ("Mount;" + gem + ";<0, 0, 1>;<0, 0, 0>;1").c_str()),
              0);
    service->CreateAttachments(holder);
    LoaderAnswers(gem);
    const KyPointer<KyAVObject> before = service->GetSceneGraphFromEntity(holder->GetID());
    ASSERT_NE(before, nullptr);
    ASSERT_NE(service->GetAttachedRoot(holder->GetID(), "hat"), nullptr);
    EXPECT_FALSE(service->ReloadSceneGraphAsset("nothing.kyf", ""));

    WriteScene("host.kyf", true, "Second");
    ASSERT_TRUE(service->ReloadSceneGraphAsset("nothing.kyf", host.c_str()));
    LoaderAnswers(host, true);
    KyAVObject* after = service->GetSceneGraphFromEntity(holder->GetID());
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->GetName().GetText(), "Second");
    EXPECT_EQ(after->GetParent(), service->GetRootNode());
    EXPECT_EQ(before->GetParent(), nullptr);
    KyAVObject* hat = service->GetAttachedRoot(holder->GetID(), "hat");
    ASSERT_NE(hat, nullptr);
    ASSERT_NE(hat->GetParent(), nullptr);
    EXPECT_EQ(hat->GetParent()->GetParent(), after);
    EXPECT_EQ(service->GetLoadedAssetCount(), 2u);
    EXPECT_EQ(service->GetCache()->GetLoadedCount(), 2u);

    // The changed asset located at another file: the entity's scene graph is
    // built from that file, and the cache keeps only the files in use.
    const std::string moved = WriteScene("moved.kyf", true, "Third");
    // As the locator answers: a result on the service's locator reply category.
    tov::SmartPointer<tov::AssetLocatorResponse> located(
        new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
    located->SetURI(host.c_str());
    located->SetCategory(service->GetLocatorReplyCategory());
    located->AddLocation(host.c_str(), tov::AssetLocation{"Host", "", "", moved.c_str(), ""});
    messages->PostNextTick(located.Get(), service->GetLocatorReplyCategory(), false);
    services->RunOnce();
    LoaderAnswers(moved);
    after = service->GetSceneGraphFromEntity(holder->GetID());
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->GetName().GetText(), "Third");
    EXPECT_EQ(service->GetCache()->GetLoadedCount(), 2u);
    EXPECT_NE(service->GetCache()->FindLoaded(moved.c_str()), nullptr);
}

// Two entities of one asset ask the cache once and get their scene graphs in
// the order they were discovered; the look-up makes the scene graph of an
// entity whose asset is loaded, and starts nothing for one whose asset is not.
TEST_F(SceneWorld, EntitiesOfOneAssetShareOneLoadAndTheLookUpNeverLoads) {
    const std::string path = WriteScene("one.kyf");
    tun::EntityPtr first = SpawnShown(path);
    tun::EntityPtr second = SpawnShown(path);
    EXPECT_EQ(service->GetPendingLoadCount(), 1u);
    EXPECT_EQ(service->GetCache()->GetLoadingCount(), 1u);
    LoaderAnswers(path);
    EXPECT_EQ(news->heard, (std::vector<std::string>{"added " + Id(first), "added " + Id(second)}));
    KyNode* root = service->GetRootNode();
    ASSERT_EQ(root->GetArrayCount(), 2u);
    EXPECT_EQ(root->GetAt(0), service->GetSceneGraphFromEntity(first->GetID()));
    EXPECT_EQ(root->GetAt(1), service->GetSceneGraphFromEntity(second->GetID()));

    // Entities discovered without an asset that have one now (the update
    // not yet heard): the look-up makes the scene graph of the loaded asset
    // and starts no load of another.
    tun::EntityPtr third = SpawnShown("");
    tun::EntityPtr elsewhere = SpawnShown("");
    const std::string other = (folder / "other.kyf").string();
    ASSERT_EQ(third->SetPropertyValueFromString(SceneGraphService::kAssetProperty, path.c_str()),
              0);
    ASSERT_EQ(
        elsewhere->SetPropertyValueFromString(SceneGraphService::kAssetProperty, other.c_str()), 0);
    EXPECT_NE(service->GetSceneGraphFromEntity(third->GetID()), nullptr);
    EXPECT_EQ(service->GetSceneGraphFromEntity(elsewhere->GetID()), nullptr);
    EXPECT_EQ(service->FindEntityRecord(elsewhere->GetID()), nullptr);
    EXPECT_EQ(service->GetPendingLoadCount(), 0u);
    EXPECT_EQ(service->GetCache()->GetLoadingCount(), 0u);
}

// A deferred scene graph is not rendered until asked for; a render asked for
// before the scene graph exists applies when it comes.
TEST_F(SceneWorld, ADeferredSceneGraphIsRenderedOnlyOnRequest) {
    const std::string path = WriteScene("deferred.kyf");
    const tov::AssetID asset(path.c_str(), 0);
    tun::EntityPtr later = Spawn("Shown");  // not of the asset: nothing is discovered
    tun::EntityPtr early = Spawn("Shown");
    service->RequestRender(early);
    ASSERT_TRUE(service->CreateSceneGraphFromAsset(later, asset, true));
    ASSERT_TRUE(service->CreateSceneGraphFromAsset(early, asset, true));
    LoaderAnswers(path);
    auto rendered = [&](const tun::EntityPtr& entity) {
        const SceneGraphService::SceneGraphRecord* record =
            service->FindEntityRecord(entity->GetID());
        return record != nullptr && (record->flags & SceneGraphService::kRendered) != 0;
    };
    ASSERT_NE(service->FindEntityRecord(later->GetID()), nullptr);
    EXPECT_FALSE(rendered(later));
    EXPECT_TRUE(rendered(early));
    service->RequestRender(later);
    EXPECT_TRUE(rendered(later));
}

// A deferred scene graph that replaces one already drawn is drawn too (an
// actor's model coming after the entity's own), and one that replaces a
// scene graph nobody asked to draw stays undrawn.
TEST_F(SceneWorld, AReplacementKeepsWhetherTheEntityIsDrawn) {
    auto rendered = [&](const tun::EntityPtr& entity) {
        const SceneGraphService::SceneGraphRecord* record =
            service->FindEntityRecord(entity->GetID());
        return record != nullptr && (record->flags & SceneGraphService::kRendered) != 0;
    };
    auto roots = [] { return SceneGraphService::Roots{KyPointer<KyObject>(new KyNode())}; };
    tun::EntityPtr drawn = Spawn("Shown");
    tun::EntityPtr waiting = Spawn("Shown");
    ASSERT_TRUE(service->CreateSceneGraphFromObjects(drawn, roots(), false));
    ASSERT_TRUE(service->CreateSceneGraphFromObjects(waiting, roots(), true));
    ASSERT_TRUE(rendered(drawn));
    ASSERT_FALSE(rendered(waiting));
    ASSERT_TRUE(service->CreateSceneGraphFromObjects(drawn, roots(), true));
    ASSERT_TRUE(service->CreateSceneGraphFromObjects(waiting, roots(), true));
    EXPECT_TRUE(rendered(drawn));
    EXPECT_FALSE(rendered(waiting));
    // Asked for later, the replacement is drawn as any deferred one is.
    service->RequestRender(waiting);
    EXPECT_TRUE(rendered(waiting));
}

// A scene graph the caller built stays when its entity leaves; one from an
// asset goes with it, with its removed message.
TEST_F(SceneWorld, ACallerBuiltSceneGraphSurvivesItsEntity) {
    const std::string path = WriteScene("leaving.kyf");
    tun::EntityPtr built = Spawn();
    const SceneGraphService::Roots roots{KyPointer<KyObject>(new KyNode())};
    ASSERT_TRUE(service->CreateSceneGraphFromObjects(built, roots, false));
    tun::EntityPtr loaded = SpawnShown(path);
    LoaderAnswers(path);
    ASSERT_NE(service->FindEntityRecord(loaded->GetID()), nullptr);
    news->heard.clear();
    EXPECT_TRUE(entities->RemoveEntity(built));
    EXPECT_TRUE(entities->RemoveEntity(loaded));
    services->RunOnce();
    services->RunOnce();
    EXPECT_NE(service->FindEntityRecord(built->GetID()), nullptr);
    EXPECT_EQ(service->FindEntityRecord(loaded->GetID()), nullptr);
    EXPECT_EQ(news->heard, std::vector<std::string>{"removed " + Id(loaded)});
}

// A second caller-built scene graph for an entity takes the first one's
// place: the first leaves the root node and the lists with its removed
// message, so removing the others later touches only live records.
TEST_F(SceneWorld, ASecondCallerBuiltSceneGraphReplacesTheFirst) {
    tun::EntityPtr other = Spawn();
    tun::EntityPtr twice = Spawn();
    const KyPointer<KyNode> otherRoot = new KyNode();
    const KyPointer<KyNode> first = new KyNode();
    const KyPointer<KyNode> second = new KyNode();
    ASSERT_TRUE(service->CreateSceneGraphFromObjects(other, {KyPointer<KyObject>(otherRoot.Get())},
                                                     false));
    ASSERT_TRUE(
        service->CreateSceneGraphFromObjects(twice, {KyPointer<KyObject>(first.Get())}, false));
    news->heard.clear();
    ASSERT_TRUE(
        service->CreateSceneGraphFromObjects(twice, {KyPointer<KyObject>(second.Get())}, false));
    EXPECT_EQ(news->heard, (std::vector<std::string>{"removed " + Id(twice), "added " + Id(twice)}));
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(second->GetParent(), service->GetRootNode());
    EXPECT_EQ(service->GetRootNode()->GetChildCount(), 2u);
    EXPECT_EQ(service->GetSceneGraphFromEntity(twice->GetID()), second.Get());
    EXPECT_TRUE(service->IsEntitySceneGraphShown(twice->GetID()));

    // The visible list holds [other, second]: removing both moves records
    // over each other's slots.
    service->RemoveEntitySceneGraph(twice, true);
    service->RemoveEntitySceneGraph(other, true);
    services->RunOnce();
    EXPECT_EQ(service->GetRootNode()->GetChildCount(), 0u);
    EXPECT_FALSE(service->IsEntitySceneGraphShown(twice->GetID()));
    EXPECT_FALSE(service->IsEntitySceneGraphShown(other->GetID()));
}

// An entity with two attachments whose files come later is announced once
// both are in place, each attachment made once (they are asked for on
// discovery and again when the host's scene graph comes); an attachment to a
// node the host lacks is refused without a message.
TEST_F(SceneWorld, TheAddedMessageWaitsForEveryAttachment) {
    const std::string host = WriteScene("host.kyf", true);
    const std::string hat = WriteScene("hat.kyf");
    const std::string cap = WriteScene("cap.kyf");
    auto text = [](const std::string& node, const std::string& file) {
        return node + ";" + file + ";<0, 0, 0>;<0, 0, 0>;1";
    };
    tun::EntityPtr entity =
        SpawnShown(host, {{"hat", text("Mount", hat)}, {"cap", text("Mount", cap)}});
    LoaderAnswers(host);
    ASSERT_NE(service->GetSceneGraphFromEntity(entity->GetID()), nullptr);
    EXPECT_TRUE(news->heard.empty());
    LoaderAnswers(hat);
    EXPECT_EQ(news->heard, std::vector<std::string>{"made hat"});
    LoaderAnswers(cap);
    EXPECT_EQ(news->heard,
              (std::vector<std::string>{"made hat", "made cap", "added " + Id(entity)}));

    news->heard.clear();
    KyAVObject* root = service->GetSceneGraphFromEntity(entity->GetID());
    KyPointer<KyNode> loose = new KyNode();
    tun::AttachKyfData nowhere("Nowhere", tov::AssetID(hat.c_str(), 0));
    EXPECT_FALSE(service->AttachToNode(root, loose, nowhere));
    EXPECT_EQ(loose->GetParent(), nullptr);
    services->RunOnce();
    EXPECT_TRUE(news->heard.empty());
}

// An attachment whose file is loaded but whose host has no scene graph yet
// waits, and is placed without an attachment message when the host's scene
// graph comes, which is then announced.
TEST_F(SceneWorld, AWaitingAttachmentIsPlacedSilentlyWhenItsHostComes) {
    const std::string gem = WriteScene("gem.kyf");
    SceneGraphCache::DataList preloaded;
    EXPECT_FALSE(service->PreloadSceneGraphFile(gem.c_str(), 1, tov::Category(), preloaded));
    LoaderAnswers(gem);
    tun::EntityPtr holder = Spawn("Holder");
    ASSERT_EQ(holder->SetPropertyValueFromStringByKey(
                  SceneGraphService::kAttachmentsProperty, "hat",
                  ("Mount;" + gem + ";<0, 0, 0>;<0, 0, 0>;1").c_str()),
              0);
    service->CreateAttachments(holder);
    EXPECT_EQ(service->GetWaitingAttachmentCount(), 1u);
    EXPECT_EQ(service->GetAttachedRoot(holder->GetID(), "hat"), nullptr);

    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> mount = new KyNode();
    mount->SetName(KyFixedString("Mount"));
    root->AttachChild(mount);
    news->heard.clear();
    ASSERT_TRUE(
        service->CreateSceneGraphFromObjects(holder, {KyPointer<KyObject>(root.Get())}, false));
    EXPECT_EQ(service->GetWaitingAttachmentCount(), 0u);
    KyAVObject* hat = service->GetAttachedRoot(holder->GetID(), "hat");
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(hat->GetParent(), mount.Get());
    EXPECT_EQ(news->heard, std::vector<std::string>{"added " + Id(holder)});
}

}  // namespace
