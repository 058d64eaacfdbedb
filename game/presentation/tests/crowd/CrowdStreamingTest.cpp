// Clip residency and the streaming thread, with a loader the test holds at
// a gate: the budget, the shared cache, loads dropped by a delete or a
// reset, stopping and starting, aging, and a file without its textures.
#include <gtest/gtest.h>

#include "game/presentation/crowd/CrowdSystem.h"
#include "game/presentation/tests/crowd/CrowdTestSupport.h"
#include "tov/Threads/Thread.h"

namespace {

using crowdtest::GateLoader;
using crowdtest::MakeClip;
using crowdtest::ManualWorld;

// One set of `count` neutral clips at mode 3, each with its own files.
TQCrowdAnimSetRef ManyClips(int count) {
    auto set = std::make_shared<TQCrowdAnimSet>();
    for (int i = 0; i < count; ++i)
        crowdtest::AddClip(*set, MakeClip("neutral", 3, "tex" + std::to_string(i)));
    return set;
}

TQCrowdClip* ClipAt(const TQCrowdAnimSetRef& set, const char* name, size_t index) {
    return set->clips.at(name)[index].get();
}

TEST(CrowdStreaming, TheThreadKeepsItsFullNameAndStack) {
    GateLoader loader;
    TQCrowdTextureStreamer streamer(&loader);
    ASSERT_TRUE(streamer.IsRunning());
    EXPECT_STREQ(streamer.GetThread()->GetName(), "CrowdTextureStreaming");
    EXPECT_EQ(streamer.GetThread()->GetStackSize(), 128u * 1024u);
    EXPECT_EQ(streamer.GetThread()->GetPriority(), 3);
}

TEST(CrowdStreaming, NoMoreThanTwentySixClipsAreResidentOrLoading) {
    ManualWorld world;
    GateLoader loader;
    TQCrowdSystem crowd(&world, &loader);
    TQCrowdAnimSetRef set = ManyClips(30);
    crowd.SetAnimationSets({set});
    for (size_t i = 0; i < 30; ++i) crowd.RequestTextures(ClipAt(set, "neutral", i));
    EXPECT_EQ(crowd.LoadQueue().size(), 30u);
    crowdtest::StreamUntilIdle(crowd, 100);
    EXPECT_EQ(crowd.ResidentCount(), 26);
    EXPECT_EQ(crowd.LoadQueue().size(), 4u);
    EXPECT_EQ(loader.Loads(), 26);
    for (size_t i = 0; i < 26; ++i) EXPECT_EQ(ClipAt(set, "neutral", i)->state, kClipResident);

    // One unloaded: one more loads, the first still queued.
    crowd.RequestUnload(ClipAt(set, "neutral", 3));
    EXPECT_EQ(crowd.ResidentCount(), 25);
    crowdtest::StreamUntilIdle(crowd, 10);
    EXPECT_EQ(crowd.ResidentCount(), 26);
    EXPECT_EQ(ClipAt(set, "neutral", 26)->state, kClipResident);
    EXPECT_EQ(crowd.LoadQueue().size(), 3u);
}

TEST(CrowdStreaming, ClipsNamingTheSameFilesShareTheCachedTextures) {
    ManualWorld world;
    GateLoader loader;
    TQCrowdSystem crowd(&world, &loader);
    auto set = std::make_shared<TQCrowdAnimSet>();
    crowdtest::AddClip(*set, MakeClip("neutral", 3, "same"));
    crowdtest::AddClip(*set, MakeClip("neutral", 2, "same"));
    crowd.SetAnimationSets({set});
    TQCrowdClip* first = ClipAt(set, "neutral", 0);
    TQCrowdClip* second = ClipAt(set, "neutral", 1);
    crowd.RequestTextures(first);
    crowdtest::StreamUntilIdle(crowd);
    ASSERT_EQ(first->state, kClipResident);
    crowd.RequestTextures(second);
    EXPECT_EQ(second->state, kClipResident);
    EXPECT_EQ(second->texture1, first->texture1);
    EXPECT_EQ(crowd.CacheUseCount(first->texture1Path), 2);
    EXPECT_EQ(crowd.CacheUseCount(first->texture2Path), 2);
    EXPECT_EQ(loader.Loads(), 1);

    crowd.Unload(first);
    EXPECT_EQ(crowd.CacheUseCount(second->texture1Path), 1);
    EXPECT_NE(second->texture1, nullptr);
    EXPECT_EQ(crowd.ResidentCount(), 1);
    crowd.Unload(second);
    EXPECT_EQ(crowd.CacheUseCount(second->texture1Path), 0);
    EXPECT_EQ(crowd.ResidentCount(), 0);
}

// DeleteFans and ResetCrowd while a load runs: the sets (and the clip in
// flight) go at once; the request holds its own clip and paths, comes back
// later and is let go, and the resident count returns to where it was.
TEST(CrowdStreaming, ALoadInFlightSurvivesDeleteAndReset) {
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "ResetCrowd" : "DeleteFans");
        ManualWorld world;
        GateLoader loader;
        TQCrowdSystem crowd(&world, &loader);
        TQCrowdAnimSetRef set = ManyClips(2);
        std::weak_ptr<TQCrowdClip> inFlight = set->clips.at("neutral")[0];
        crowd.SetAnimationSets({set});
        crowd.RequestTextures(ClipAt(set, "neutral", 0));
        crowd.RequestTextures(ClipAt(set, "neutral", 1));
        loader.Close();
        crowd.StreamingTick();
        ASSERT_TRUE(crowd.HasRequestInFlight());
        EXPECT_EQ(crowd.ResidentCount(), 1);
        loader.WaitForStarts(1);
        if (reset)
            crowd.ResetCrowd();
        else
            crowd.DeleteFans();
        set.reset();
        EXPECT_TRUE(crowd.ActiveSets().empty());
        EXPECT_TRUE(crowd.LoadQueue().empty());
        // Only the request keeps the clip now.
        EXPECT_FALSE(inFlight.expired());
        loader.Open();
        ASSERT_TRUE(crowd.WaitForLoad());
        crowd.StreamingTick();
        EXPECT_FALSE(crowd.HasRequestInFlight());
        EXPECT_EQ(crowd.ResidentCount(), 0);
        EXPECT_EQ(crowd.CacheUseCount(CrowdTexturePath("tex0")), 0);
        EXPECT_TRUE(inFlight.expired());
        EXPECT_TRUE(crowd.IsReady());
    }
}

TEST(CrowdStreaming, StoppingKeepsTheQueueAndStartingResumesWithItsFirst) {
    ManualWorld world;
    GateLoader loader;
    TQCrowdSystem crowd(&world, &loader);
    TQCrowdAnimSetRef set = ManyClips(2);
    crowd.SetAnimationSets({set});
    crowd.SetStreamingStopped(true);
    crowd.RequestTextures(ClipAt(set, "neutral", 1));
    crowd.RequestTextures(ClipAt(set, "neutral", 0));
    for (int i = 0; i < 5; ++i) crowd.StreamingTick();
    EXPECT_FALSE(crowd.HasRequestInFlight());
    EXPECT_EQ(crowd.LoadQueue().size(), 2u);
    crowd.SetStreamingStopped(false);
    crowd.StreamingTick();
    ASSERT_TRUE(crowd.HasRequestInFlight());
    ASSERT_EQ(crowd.LoadQueue().size(), 1u);
    EXPECT_EQ(crowd.LoadQueue()[0], ClipAt(set, "neutral", 0));
    crowdtest::StreamUntilIdle(crowd);
    EXPECT_EQ(ClipAt(set, "neutral", 1)->state, kClipResident);
}

TEST(CrowdStreaming, UnusedClipsAgeOutAfterTwentySeconds) {
    ManualWorld world;
    GateLoader loader;
    TQCrowdSystem crowd(&world, &loader);
    TQCrowdAnimSetRef set = ManyClips(1);
    crowd.SetAnimationSets({set});
    world.now = 100.0;
    crowd.RequestTextures(ClipAt(set, "neutral", 0));
    crowdtest::StreamUntilIdle(crowd);
    ASSERT_EQ(ClipAt(set, "neutral", 0)->state, kClipResident);
    world.now = 119.5;
    crowd.StreamingTick();
    crowd.StreamingTick();
    EXPECT_EQ(ClipAt(set, "neutral", 0)->state, kClipResident);
    world.now = 120.5;
    crowd.StreamingTick();
    crowd.StreamingTick();
    EXPECT_EQ(ClipAt(set, "neutral", 0)->state, kClipNotResident);
    EXPECT_EQ(crowd.ResidentCount(), 0);
}

// A texture file without its two textures is a failed load: the clip does
// not become resident with empty textures and is not asked for again.
TEST(CrowdStreaming, AFileWithoutItsTwoTexturesIsAFailedLoad) {
    ManualWorld world;
    GateLoader loader;
    loader.broken.insert(CrowdTexturePath("tex0"));
    TQCrowdSystem crowd(&world, &loader);
    TQCrowdAnimSetRef set = ManyClips(1);
    crowd.SetAnimationSets({set});
    TQCrowdClip* clip = ClipAt(set, "neutral", 0);
    crowd.RequestTextures(clip);
    crowdtest::StreamUntilIdle(crowd);
    EXPECT_EQ(clip->state, kClipNotResident);
    EXPECT_TRUE(clip->loadFailed);
    EXPECT_EQ(clip->texture1, nullptr);
    EXPECT_EQ(crowd.ResidentCount(), 0);
    crowd.RequestTextures(clip);
    EXPECT_TRUE(crowd.LoadQueue().empty());
    EXPECT_EQ(loader.Loads(), 1);
}

}  // namespace

namespace {

// A fan whose clip cannot be read takes its set's fallback: the first name
// (in name order) whose first clip is of kind 0, at any mode; names the
// file left empty are passed over.
TEST(CrowdStreaming, AFanWhoseClipFailsToLoadTakesTheFallback) {
    ManualWorld world;
    GateLoader loader;
    loader.broken.insert(CrowdTexturePath("broken"));
    TQCrowdSystem crowd(&world, &loader);
    auto set = std::make_shared<TQCrowdAnimSet>();
    set->clips["aaa_empty"];
    crowdtest::AddClip(*set, MakeClip("wave", 3, "broken"));
    crowdtest::AddClip(*set, MakeClip("idle", 5, "idle"));
    crowd.SetAnimationSets({set});
    TQCrowdHandlerValues handler;
    handler.levels = {{"wave"}, {"wave"}};
    handler.gridDensity = 1.0f;
    crowd.SetHandler(handler);
    crowd.SetDensityCap(1.0f);
    auto box = std::make_shared<TQCrowdBox>(TQCrowdBox{{40, 40, 40}, {}, {}});
    crowd.AddBox(box);
    crowd.PopulateCrowd(3);
    ASSERT_EQ(crowd.FanSlots().size(), 1u);
    TQCrowdMember& fan = *crowd.FanSlots()[0];
    crowdtest::StreamUntilIdle(crowd);
    crowd.UpdateMembers(0.0f);  // the failed clip: the fallback is asked for
    ASSERT_NE(fan.pendingClip, nullptr);
    EXPECT_EQ(fan.pendingClip->name, "idle");
    crowdtest::StreamUntilIdle(crowd);
    crowd.UpdateMembers(0.0f);
    ASSERT_NE(fan.currentClip, nullptr);
    EXPECT_EQ(fan.currentClip->name, "idle");
    EXPECT_NE(fan.sprite->clip->texture1, nullptr);
}

TEST(CrowdStreaming, TheCrowdIsReadyAgainOnceItsTexturesAreIn) {
    ManualWorld world;
    GateLoader loader;
    TQCrowdSystem crowd(&world, &loader);
    crowd.OnCreateCrowd();
    EXPECT_TRUE(crowd.IsReady());  // no handler: nothing to wait for
    TQCrowdHandlerValues handler;
    handler.levels = {{"neutral"}, {"neutral"}};
    handler.gridDensity = 1.0f;
    crowd.SetHandler(handler);
    crowd.SetDensityCap(1.0f);
    auto box = std::make_shared<TQCrowdBox>(TQCrowdBox{{200, 120, 40}, {}, {}});
    crowd.AddBox(box);
    crowd.OnCreateCrowd();
    EXPECT_FALSE(crowd.IsReady());
    crowd.SetAnimationSets({ManyClips(1)});
    crowd.PopulateCrowd(3);
    loader.Close();
    crowd.StreamingTick();
    EXPECT_FALSE(crowd.IsReady());
    loader.Open();
    crowdtest::StreamUntilIdle(crowd);
    EXPECT_TRUE(crowd.IsReady());
}

}  // namespace

namespace {

// New sets while a load of an old set's clip runs: the old fans and their
// clips go, and the load coming back gives its budget place back instead
// of filling the cache for a clip nobody holds.
TEST(CrowdStreaming, NewSetsDuringALoadGiveTheBudgetBack) {
    ManualWorld world;
    GateLoader loader;
    TQCrowdSystem crowd(&world, &loader);
    TQCrowdAnimSetRef old = ManyClips(1);
    crowd.SetAnimationSets({old});
    crowd.RequestTextures(ClipAt(old, "neutral", 0));
    loader.Close();
    crowd.StreamingTick();
    ASSERT_TRUE(crowd.HasRequestInFlight());
    crowd.SetAnimationSets({ManyClips(1)});
    loader.Open();
    ASSERT_TRUE(crowd.WaitForLoad());
    crowd.StreamingTick();
    EXPECT_EQ(crowd.ResidentCount(), 0);
    EXPECT_EQ(crowd.CacheUseCount(CrowdTexturePath("tex0")), 0);
    EXPECT_EQ(ClipAt(old, "neutral", 0)->texture1, nullptr);
}

}  // namespace
