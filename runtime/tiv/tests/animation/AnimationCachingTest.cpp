// The animation service's second half: entity preloads, cache requests of
// game code and their answers (failures included), emptying the asset
// cache, and reloading changed actor files and sequence files through the
// reload manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tiv/tests/animation/AnimationWorld.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"

namespace animcaching {

using animworld::AnimationWorld;
using animworld::kOwnActorModel;
using animworld::kSharedActorModel;

// Drives the service's caching, preloading and reloading by hand, with the test playing the
// locator and the scene-graph cache. A request makes the service ask the locator; Located delivers
// the answer, WaitForLoads finishes the file load, and AnswerModelCache hands back the model the
// service asked the host for. Answers to requesters are read after a frame has run: the Answers
// listener turns each into a string in the fixture's list, which it reaches through g_answers.
// Reload tests enter through a change notice or OnAssetChanged and answer on the reload category
// instead.
const std::string kUrn = "urn:uuid:00000000-0000-0000-0000-000000000a11";
const std::string kOtherUrn = "urn:uuid:00000000-0000-0000-0000-000000000b22";
const std::string kWaveUrn = "urn:uuid:00000000-0000-0000-0000-00000000fa7e";
// The parts between "urn" and the last one are tags, and the last is the asset's name. Located
// uses this value unless a test passes other tags.
const std::string kActorTags = "urn:kestrion-animation:Arm";

// Points at the running fixture's list and is null between tests, when the handlers drop what they
// hear. It owns nothing.
std::vector<std::string>* g_answers = nullptr;

// Hears cache answers ("<category low> <query> <status>") and preload
// answers ("preloaded <entity>").
class Answers : public tov::IBase {
    TOV_DECLARE_CLASS(Answers, 0xE0F3A301)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Only the low 16 bits of the category are written, to keep the text short: a base id of
    // 0x30005 gives "5 Arm:kestrion-animation 8". The fixture's Answer builds the expected text in
    // the same way, so the two must change together.
    void OnCache(AssetCacheResponse* message, const tov::Category& category) {
        if (g_answers == nullptr) return;
        g_answers->push_back(std::to_string(category.GetBaseID() & 0xFFFF) + " " +
                             message->GetName().c_str() + " " + std::to_string(message->GetStatus()));
    }
    void OnPreloaded(tun::EntityPreloadResponse* message, const tov::Category&) {
        if (g_answers != nullptr && message->GetEntity() != nullptr)
            g_answers->push_back("preloaded " + std::to_string(message->GetEntity()->GetID()));
    }
};
TOV_IMPLEMENT_CLASS(Answers, tov::IBase)
const tov::MessageHandler<AssetCacheResponse, Answers> s_cache(AssetCacheResponse::kClassID,
                                                               &Answers::OnCache);
// Nothing names this object later. Constructing it with the message class and the member function
// is what ties the two together.
const tov::MessageHandler<tun::EntityPreloadResponse, Answers> s_preloaded(
    tun::EntityPreloadResponse::kClassID, &Answers::OnPreloaded);

// Counts what a reload manager tells it.
class CountingHandler : public tov::IReloadHandler {
public:
    // Each call adds one entry, so a handler told twice shows up as two equal strings.
    void OnAssetChanged(const tov::utf8string& urn, const tov::utf8string& tags) override {
        told.push_back(std::string(urn.c_str()) + " " + tags.c_str());
    }
    std::vector<std::string> told;
};

class AnimationCachingTest : public AnimationWorld {
protected:
    // The list is hooked up before the listener subscribes, so no answer can arrive without a
    // place to go. The two categories stand for two separate requesters.
    void SetUp() override {
        AnimationWorld::SetUp();
        g_answers = &answers;
        listener = new Answers();
        first = world->Messages().GetGloballyUniqueCategory();
        second = world->Messages().GetGloballyUniqueCategory();
        for (const tov::Category* category : Listened())
            world->Messages().Subscribe(listener, category, 0, false);
    }
    // Must run before the base teardown, since Listened asks the service for one of its categories
    // and unsubscribing needs the world's message service. The global is cleared because the list
    // it points at dies with the fixture.
    void TearDown() override {
        for (const tov::Category* category : Listened())
            world->Messages().Unsubscribe(listener, category, false);
        listener = nullptr;
        g_answers = nullptr;
        AnimationWorld::TearDown();
    }
    // The pointers lead into the fixture and the service, so they hold only while both exist.
    // Setup and teardown both use this list, which keeps subscriptions and removals paired.
    std::vector<const tov::Category*> Listened() const {
        return {&first, &second, &service->GetPreloadResponseCategory()};
    }
    std::string Answer(const tov::Category& category, const std::string& query, int32_t status) const {
        return std::to_string(category.GetBaseID() & 0xFFFF) + " " + query + " " + std::to_string(status);
    }
    // A locator answer on `category`: no location when `urn` is empty.
    void Located(const tov::Category& category, const std::string& query, const std::string& urn,
                 const std::string& path, const std::string& tags = kActorTags) {
        tov::SmartPointer<tov::AssetLocatorResponse> response = LocatorAnswer();
        response->SetURI(query.c_str());
        // Without a location the response still carries the query, which is how a test says that
        // the locator found nothing.
        if (!urn.empty()) {
            tov::AssetLocation location;
            location.path = path.c_str();
            location.tagURN = tags.c_str();
            location.llidURN = "urn:llid:";
            response->AddLocation(urn.c_str(), location);
        }
        // The service handles the answer inside this call; tests check its counters straight
        // afterwards without running a frame.
        world->Messages().DeliverToSubscribers(response, category, false);
    }
    void Cache(const std::string& asset, const tov::Category& category) {
        tov::AssetID id;
        id.urn = asset.c_str();
        service->CacheAnimationAsset(id, category);
    }
    // Calls the service's handler directly instead of sending the request through the message
    // service. The answer still comes as a message on the preload response category.
    void AskPreload(tun::Entity* entity) {
        tov::SmartPointer<tun::EntityPreloadRequest> request(new tun::EntityPreloadRequest());
        request->SetEntity(entity);
        service->HandlePreloadRequest(request, tun::PreloadRequestCategory);
    }
    // One entity animated by the arm actor of `urn`.
    tun::EntityPtr AnimatedEntity(const std::string& urn = kUrn) {
        // The checks in this helper are EXPECT and not ASSERT, because a googletest ASSERT returns
        // without a value and this function must return the entity.
        const std::string kfm = WriteArm();
        AddActorModel(kSharedActorModel, urn, true);
        tun::EntityPtr entity = Spawn(kSharedActorModel);
        AnswerLocate(urn, urn, kfm);
        EXPECT_TRUE(WaitForLoads());
        ModelArrives(entity);
        return entity;
    }
    // A record marked as loaded but holding no more than its path; the tests compare the record's
    // address or presence, not its contents.
    static SceneGraphCache::DataPointer CachedRecord(const std::string& path) {
        SceneGraphCache::DataPointer data(new SceneGraphCache::SceneGraphData());
        data->path = path.c_str();
        data->state = SceneGraphCache::SceneGraphData::kLoaded;
        return data;
    }
    // The reply category and context are handed back just as the service gave them in its request
    // to the host.
    void AnswerModelCache(const animworld::ModelHost::CacheAsk& ask, bool withData) {
        tov::SmartPointer<SceneGraphCacheResponse> response(
            new SceneGraphCacheResponse(ask.path.c_str(), ask.reply, ask.context, 0, 0));
        if (withData) response->AddData(CachedRecord(ask.path));
        world->Messages().DeliverToSubscribers(response, ask.reply, false);
    }

    std::vector<std::string> answers;
    tov::IBasePtr listener;
    tov::Category first;
    tov::Category second;
};

// The bare name "Guitar" gets ":kestrion-animation" appended, while a query that already carries
// the tag is sent unchanged.
TEST_F(AnimationCachingTest, ACacheQueryWithoutTheAnimationTagGainsIt) {
    const struct {
        std::string asset;
        std::string located;
    } cases[] = {
        {"Guitar", "Guitar:kestrion-animation"},
        {"urn:kestrion-animation:Guitar", "urn:kestrion-animation:Guitar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asset);
        Cache(c.asset, first);
        // Guards the call to back() below, which is undefined on an empty vector.
        ASSERT_FALSE(locator->uris.empty());
        EXPECT_EQ(locator->uris.back(), c.located);
    }
}

TEST_F(AnimationCachingTest, TwoRequestsBeforeTheAnswerLocateOnceAndEachRequesterHearsOnce) {
    const std::string kfm = WriteArm();
    Cache("Arm", first);
    Cache("Arm", second);
    // The second request joins the first: one query for two requesters.
    ASSERT_EQ(locator->uris, std::vector<std::string>{"Arm:kestrion-animation"});
    Located(service->GetCacheLocateCategory(), "Arm:kestrion-animation", kUrn, kfm);
    ASSERT_TRUE(WaitForLoads());
    // The actor data is loaded; its model goes into the scene-graph cache.
    ASSERT_EQ(host.cacheAsks.size(), 1u);
    // Loaded actor data alone does not complete the request. The requesters wait until the model
    // is cached too.
    EXPECT_TRUE(answers.empty());
    AnswerModelCache(host.cacheAsks.front(), true);
    Frames(1);
    // Both requesters get status 8, the success value in these tests, in the order in which they
    // asked.
    EXPECT_EQ(answers, (std::vector<std::string>{Answer(first, "Arm:kestrion-animation", 8),
                                                 Answer(second, "Arm:kestrion-animation", 8)}));
    EXPECT_TRUE(service->IsDataKept(kUrn.c_str()));
    EXPECT_NE(service->GetCachedModel(kUrn.c_str()), nullptr);
    EXPECT_EQ(service->GetCacheRequestCount(), 0u);
    // Two further frames must bring no repeat, so the list stays at two entries.
    Frames(2);
    EXPECT_EQ(answers.size(), 2u);
}

// The entity has already loaded the actor data, and the host has the model ready, so neither a
// file load nor a cache reply is left to wait for.
TEST_F(AnimationCachingTest, AModelAlreadyCachedCompletesInTheLocatorAnswerAndKeepsTheData) {
    tun::EntityPtr entity = AnimatedEntity();
    host.atOnce = CachedRecord(Path(animgen::kActorModelFile));
    Cache("Arm", first);
    Located(service->GetCacheLocateCategory(), "Arm:kestrion-animation", kUrn, Path("arm.kfm"));
    // No WaitForLoads comes before this check; a new load started for the same actor would show
    // here as 1.
    EXPECT_EQ(service->GetInFlightCount(), 0u);
    EXPECT_EQ(service->GetCacheRequestCount(), 0u);
    EXPECT_TRUE(service->IsDataKept(kUrn.c_str()));
    // Compares addresses: the service holds the very record the host gave out, not a copy.
    EXPECT_EQ(service->GetCachedModel(kUrn.c_str()), host.atOnce.Get());
    Frames(1);
    EXPECT_EQ(answers, std::vector<std::string>{Answer(first, "Arm:kestrion-animation", 8)});
}

TEST_F(AnimationCachingTest, AFailedActorFileAnswersItsResultAndReleasesWaitingPreloads) {
    // Two bytes that cannot be parsed as an actor file, so the location resolves and the load
    // itself is what fails.
    WriteBytes("junk.kfm", {'n', 'o'});
    AddActorModel(kOwnActorModel, "junk-actor", false);
    tun::EntityPtr waiting = world->Make(("ActorModel" + std::to_string(kOwnActorModel)).c_str());
    AskPreload(waiting);
    Cache("junk-actor", first);
    // The preload asks with the bare name from the entity's model and the cache request adds the
    // tag, so the same asset is located under two queries. Each needs its own answer below.
    ASSERT_EQ(locator->uris, (std::vector<std::string>{"junk-actor", "junk-actor:kestrion-animation"}));
    Located(service->GetCacheLocateCategory(), "junk-actor", kUrn, Path("junk.kfm"));
    Located(service->GetCacheLocateCategory(), "junk-actor:kestrion-animation", kUrn, Path("junk.kfm"));
    ASSERT_TRUE(WaitForLoads());
    Frames(1);
    // The factory's own result, not the answer of a cached asset; the
    // entity's creation goes on without an actor.
    EXPECT_NE(std::find(answers.begin(), answers.end(),
                        Answer(first, "junk-actor:kestrion-animation", kKFMNotParsed)),
              answers.end());
    EXPECT_NE(std::find(answers.begin(), answers.end(), "preloaded " + std::to_string(waiting->GetID())),
              answers.end());
    // The two searches above accept either order; the size rules out extra or repeated answers.
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(service->GetCacheRequestCount(), 0u);
    // The failed load leaves no actor data entry behind, though two requests had been waiting on
    // it.
    EXPECT_EQ(service->GetActorDataCount(), 0u);
}

// Covers two ways of finding nothing: an answer with no location at all, and a location whose tags
// are not an actor's. This test never writes arm.kfm, so the second answer has to be refused by
// its tag, before any file is read.
TEST_F(AnimationCachingTest, AnUnresolvableQueryAnswersNotFoundAndReleasesWaitingPreloads) {
    AddActorModel(kOwnActorModel, "nowhere-actor", false);
    tun::EntityPtr waiting = world->Make(("ActorModel" + std::to_string(kOwnActorModel)).c_str());
    AskPreload(waiting);
    Cache("Nowhere", first);
    Located(service->GetCacheLocateCategory(), "nowhere-actor", "", "");
    // A location without the actor tag is no location of an actor.
    Located(service->GetCacheLocateCategory(), "Nowhere:kestrion-animation", kUrn, Path("arm.kfm"),
            "urn:kestrion-scenegraph:Nowhere");
    Frames(1);
    // The whole list is compared, so the order counts: the preload was answered first and is heard
    // first. An entity whose actor cannot be found is still released.
    EXPECT_EQ(answers, (std::vector<std::string>{"preloaded " + std::to_string(waiting->GetID()),
                                                 Answer(first, "Nowhere:kestrion-animation",
                                                        tov::kAssetLoadNotFound)}));
    EXPECT_EQ(service->GetCacheRequestCount(), 0u);
}

// The first entity's load supplies the data, so the preload needs no locate of its own. It is then
// counted against the actor until the preloads are cleared.
TEST_F(AnimationCachingTest, APreloadOfLoadedDataIsAnsweredAtOnceAndHeldUntilTheCacheEmpties) {
    tun::EntityPtr entity = AnimatedEntity();
    tun::EntityPtr next = world->Make(("ActorModel" + std::to_string(kSharedActorModel)).c_str());
    AskPreload(next);
    EXPECT_TRUE(locator->uris.size() == 1u);  // the entity's own locate only
    Frames(1);
    EXPECT_EQ(answers, std::vector<std::string>{"preloaded " + std::to_string(next->GetID())});
    EXPECT_EQ(service->GetPreloadingCount(kUrn.c_str()), 1u);
    service->ClearPreloads();
    EXPECT_EQ(service->GetPreloadingCount(kUrn.c_str()), 0u);
    // Clearing the preloads drops the count from 1 to 0 but not the data, which the first entity
    // still uses.
    EXPECT_TRUE(service->HasActorData(kUrn.c_str()));
}

TEST_F(AnimationCachingTest, APreloadWaitingForItsDataPreloadsTheModelOnceLoaded) {
    const std::string kfm = WriteArm();
    AddActorModel(kSharedActorModel, kUrn, true);
    tun::EntityPtr waiting = world->Make(("ActorModel" + std::to_string(kSharedActorModel)).c_str());
    AskPreload(waiting);
    // A preload sends the model's URN as it stands, without the animation tag that a cache request
    // for a bare name gains.
    ASSERT_EQ(locator->uris, std::vector<std::string>{kUrn});
    Located(service->GetCacheLocateCategory(), kUrn, kUrn, kfm);
    ASSERT_TRUE(WaitForLoads());
    // Once the data is in, the host is asked to preload the model for the waiting entity, exactly
    // once.
    EXPECT_EQ(host.preloaded, std::vector<tun::EntityID>{waiting->GetID()});
    EXPECT_EQ(service->GetPreloadingCount(kUrn.c_str()), 1u);
    // A preload only: nothing is put into the scene-graph cache.
    EXPECT_TRUE(host.cacheAsks.empty());
    EXPECT_EQ(service->GetCacheRequestCount(), 0u);
}

// Sets up two actors: one used by an entity, the other only kept by a cache request. Emptying
// takes two steps, and only the second may drop the kept one, so the count of 2 beforehand
// matters.
TEST_F(AnimationCachingTest, EmptyingTheCacheLeavesOnlyActorDataWithEntities) {
    tun::EntityPtr entity = AnimatedEntity();
    // Writes the same model and clips again under a second actor file, so the two actors differ in
    // their URN and actor file only.
    WriteArm(false, "other.kfm");
    Cache("Other", first);
    Located(service->GetCacheLocateCategory(), "Other:kestrion-animation", kOtherUrn, Path("other.kfm"));
    ASSERT_TRUE(WaitForLoads());
    ASSERT_EQ(host.cacheAsks.size(), 1u);
    AnswerModelCache(host.cacheAsks.front(), true);
    ASSERT_TRUE(service->IsDataKept(kOtherUrn.c_str()));
    ASSERT_EQ(service->GetActorDataCount(), 2u);

    service->ClearPreloads();
    // Kept data survives the first step.
    EXPECT_TRUE(service->HasActorData(kOtherUrn.c_str()));
    service->ReleaseUnusedActorData();
    EXPECT_FALSE(service->HasActorData(kOtherUrn.c_str()));
    EXPECT_TRUE(service->HasActorData(kUrn.c_str()));
    // Releasing the actor data also gives its model back to the host, by the same path that was
    // asked for when caching it.
    EXPECT_EQ(host.released, std::vector<std::string>{host.cacheAsks.front().path});
    EXPECT_NE(service->GetActorManager(entity->GetID()), nullptr);
}

// The first entity's manager is the template and the second's is a clone of it. A changed clip is
// read into the template in place, and the clone is replaced by a new one.
TEST_F(AnimationCachingTest, AChangedSequenceFileReloadsIntoItsTemplateAndReclonesTheOthers) {
    const std::string kfm = WriteArm();
    AddActorModel(kSharedActorModel, kUrn, true);
    tun::EntityPtr owner = Spawn(kSharedActorModel);
    tun::EntityPtr sharer = Spawn(kSharedActorModel);
    AnswerLocate(kUrn, kUrn, kfm);
    ASSERT_TRUE(WaitForLoads());
    ModelArrives(owner);
    ModelArrives(sharer);
    KyActorManager* actorTemplate = service->GetActorManager(owner->GetID());
    // Held, so that no new object can take the old one's address.
    KyPointer<KyActorManager> clone = service->GetActorManager(sharer->GetID());
    ASSERT_NE(actorTemplate, nullptr);
    ASSERT_NE(clone, nullptr);
    // The counted pointer keeps the old clip alive, so the reloaded one cannot get the same
    // address and the inequality below means what it says.
    KyPointer<KySequenceData> oldWave = actorTemplate->GetSequence(animgen::kWaveID);
    ASSERT_NE(oldWave, nullptr);
    ASSERT_TRUE(service->ListenForTextKeyEvents(sharer->GetID(), "OnKey", nullptr, nullptr));
    // Noted before the reload, to check that the new clone takes over the same number of
    // registrations.
    const uint32_t registrations = clone->GetCallbackRecordCount();
    ASSERT_GT(registrations, 0u);

    // The asset server's notice reaches the service through the reload manager.
    tov::SmartPointer<tov::AssetLocatorResponse> notice(
        new tov::AssetLocatorResponse(tov::kAssetChangeNoticeType));
    tov::AssetLocation changed;
    changed.tagURN = "urn:kestrion-sequence-file:wave";
    notice->AddLocation(kWaveUrn.c_str(), changed);
    world->Messages().DeliverToSubscribers(notice, tov::kAssetChangeCategory, false);
    // The notice carries only the URN and tags, so the service first has to locate the file.
    ASSERT_EQ(locator->uris.back(), kWaveUrn);

    // The locator's spelling: other case, '\' separators.
    std::string spelled = Path("wave.kf");
    // A path such as /tmp/x/wave.kf becomes \TMP\X\WAVE.KF. The service must still match it to the
    // clip file the actor loaded, ignoring case and the kind of separator.
    std::replace(spelled.begin(), spelled.end(), '/', '\\');
    std::transform(spelled.begin(), spelled.end(), spelled.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The reload is complete when this call returns; there is no WaitForLoads before the checks.
    Located(service->GetReloadCategory(), kWaveUrn, kWaveUrn, spelled,
            "urn:kestrion-sequence-file:wave");

    // The template keeps its address, so the owner's manager is still valid; only the clip inside
    // it has changed.
    EXPECT_EQ(service->GetActorManager(owner->GetID()), actorTemplate);
    EXPECT_NE(actorTemplate->GetSequence(animgen::kWaveID), oldWave);
    EXPECT_NE(actorTemplate->GetSequence(animgen::kWaveID), nullptr);
    KyActorManager* reclone = service->GetActorManager(sharer->GetID());
    ASSERT_NE(reclone, nullptr);
    EXPECT_NE(reclone, clone);
    // The new clone is attached to the model the entity already had; no second ModelArrives is
    // needed.
    EXPECT_EQ(reclone->GetModelRoot(), host.GetModelRoot(sharer->GetID()));
    // Template and clone share one clip object, so the clone sees the reloaded data without a copy
    // of its own.
    EXPECT_EQ(reclone->GetSequence(animgen::kWaveID), actorTemplate->GetSequence(animgen::kWaveID));
    // The fresh clone keeps the listener's registrations.
    EXPECT_EQ(reclone->GetCallbackRecordCount(), registrations);
    EXPECT_NE(reclone->GetCallbackObject(), nullptr);
    // The callback object has moved to the new clone. The old one, still held by this test, can no
    // longer call it.
    EXPECT_EQ(clone->GetCallbackObject(), nullptr);
}

TEST_F(AnimationCachingTest, AChangedActorFileLoadsOnceForItsSharingEntities) {
    tun::EntityPtr entity = AnimatedEntity();
    // Loading the actor the first time already attached the model, so the test compares against
    // this count and not against zero.
    const size_t attachesBefore = std::count(host.calls.begin(), host.calls.end(),
                                             "attach " + std::to_string(entity->GetID()));
    service->OnAssetChanged(kUrn.c_str(), kActorTags.c_str());
    ASSERT_EQ(locator->uris.back(), kUrn);
    Located(service->GetReloadCategory(), kUrn, kUrn, Path("arm.kfm"));
    // Unlike a clip, a whole actor file goes through the loader, so the locator answer leaves
    // exactly one load in flight.
    EXPECT_EQ(service->GetInFlightCount(), 1u);
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "attach " + std::to_string(entity->GetID())),
              static_cast<std::ptrdiff_t>(attachesBefore + 1));
    // The reload attached the entity's model anew, so it has to arrive again before the entity
    // gets its actor manager.
    ModelArrives(entity);
    EXPECT_NE(service->GetActorManager(entity->GetID()), nullptr);
    // Other tags are no business of the service.
    const size_t asked = locator->uris.size();
    service->OnAssetChanged(kUrn.c_str(), "urn:kestrion-scenegraph:Arm");
    EXPECT_EQ(locator->uris.size(), asked);
}

TEST_F(AnimationCachingTest, TheServiceWithdrawsItsReloadHandlerAtShutdown) {
    // Registered once for each of its two tags.
    EXPECT_EQ(reloads->GetHandlerCount(), 2u);
    // The same handler under the same tag is refused, which shows that the service itself holds
    // this registration.
    EXPECT_FALSE(reloads->RegisterHandler("kestrion-animation", service.Get()));
    service->OnShutdown();
    EXPECT_EQ(reloads->GetHandlerCount(), 0u);
}

TEST_F(AnimationCachingTest, TheReloadManagerTellsEachHandlerOfTheAssetsTagsOnce) {
    // These handlers are locals that the reload manager knows by address, so they are unregistered
    // before the block that declares them ends.
    CountingHandler both, other;
    ASSERT_TRUE(reloads->RegisterHandler("alpha", &both));
    ASSERT_TRUE(reloads->RegisterHandler("beta", &both));
    EXPECT_FALSE(reloads->RegisterHandler("alpha", &both));
    EXPECT_FALSE(reloads->RegisterHandler("", &both));
    ASSERT_TRUE(reloads->RegisterHandler("gamma", &other));
    tov::SmartPointer<tov::AssetLocatorResponse> notice(
        new tov::AssetLocatorResponse(tov::kAssetChangeNoticeType));
    tov::AssetLocation changed;
    // Splits into the tags alpha and beta and the name "gamma-named". The handler registered under
    // both tags must be told once, not twice.
    changed.tagURN = "urn:alpha:beta:gamma-named";
    notice->AddLocation("urn:uuid:1", changed);
    reloads->HandleAssetChangeNotice(notice, tov::kAssetChangeCategory);
    EXPECT_EQ(both.told, std::vector<std::string>{"urn:uuid:1 urn:alpha:beta:gamma-named"});
    // The last part is the asset's name, not a tag.
    EXPECT_TRUE(other.told.empty());
    EXPECT_TRUE(reloads->UnregisterHandler("alpha", &both));
    EXPECT_FALSE(reloads->UnregisterHandler("alpha", &both));
    EXPECT_TRUE(reloads->UnregisterHandler("beta", &both));
    EXPECT_TRUE(reloads->UnregisterHandler("gamma", &other));

    // A well-formed value starts with "urn" and ends with a name, and what lies between are the
    // tags. "urn:name" therefore has none, and neither has a value with another prefix or an empty
    // one.
    const struct {
        const char* tags;
        std::vector<std::string> split;
    } cases[] = {
        {"urn:a:b:name", {"a", "b"}},
        {"urn:a:name", {"a"}},
        {"urn:name", {}},
        {"", {}},
        {"nourn:a:name", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tags);
        std::vector<std::string> split;
        for (const tov::utf8string& tag : tov::ReloadManager::SplitTags(c.tags)) split.push_back(tag.c_str());
        EXPECT_EQ(split, c.split);
    }
}

}  // namespace animcaching
