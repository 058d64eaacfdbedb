// The block slider's effect set: loading, its timed effects and its HUD
// messages.
#include <gtest/gtest.h>

#include "game/minigames/tests/SuperSliderFixture.h"

using slidertest::Scene;

TEST(SuperSliderEffects, PoolsAreNamedByTheirEntitiesSequence) {
    RecordingSuperSliderWorld world;
    const MinigameEntityId game = world.AddEntity("game");
    SuperSlider_Effects effects(world);
    effects.Load(game, 0, 1.0f, 10.0f, {});
    // The pools are filled by Load with ten entities apiece, and their cursors start at the front.
    // These entities carry no sequence name, so the pools stay unnamed.
    for (size_t pool = 0; pool < effects.explosions.size(); ++pool) {
        SCOPED_TRACE(pool);
        EXPECT_EQ(effects.explosions[pool].entities.size(), 10u);
        EXPECT_EQ(effects.explosions[pool].cursor, 0u);
        EXPECT_EQ(effects.explosions[pool].name, "");
    }
    // Pool 17 holds the model that belongs to the pair (5, 2), in line with three pools to each
    // first index: 5 * 3 + 2 = 17. A first index of 6 is past the last and gives null.
    EXPECT_EQ(world.Find(effects.explosions[17].entities[0])->model, "SliderEffect_Explode_Orange");
    EXPECT_STREQ(SuperSliderExplosionModel(5, 2), "SliderEffect_Explode_Orange");
    EXPECT_EQ(SuperSliderExplosionModel(6, 0), nullptr);

    SuperSlider_EffectPool named;
    const MinigameEntityId plain = world.AddEntity("plain");
    const MinigameEntityId sequenced = world.AddEntity("sequenced");
    world.Find(sequenced)->strings[slider::kSequenceNameProperty] = "explode";
    // The unnamed entity goes in first, so the pool's name must come from whichever entity carries
    // one and not simply from the first.
    named.Add(world, plain);
    named.Add(world, sequenced);
    EXPECT_EQ(named.name, "explode");
    // Next hands out entities in the order they were added and starts over after the last, so a
    // pool of two gives the first again on the third call.
    EXPECT_EQ(named.Next(), plain);
    EXPECT_EQ(named.Next(), sequenced);
    EXPECT_EQ(named.Next(), plain);
}

TEST(SuperSliderEffects, PairedEntitiesTakeTheirSlotsAndRowMarkersTheirPlaces) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    const SuperSlider_Effects& effects = scene.slider->effects;
    const auto& paired = scene.world.Find(scene.game)->lists.at(0xDE95597B);
    // Entity 5 has n = 2 and b false: slot 5; entity 4 has b true: slot 4.
    EXPECT_EQ(effects.pairedEntities[5], paired[5]);
    EXPECT_EQ(effects.pairedEntities[4], paired[4]);
    const auto& first = *scene.world.Find(effects.rowMarkers[0]);
    const auto& last = *scene.world.Find(effects.rowMarkers[19]);
    // Row markers run down from the origin by one cube size per row. With the scene's size of 10
    // the first lies at y 0 and the twentieth at -(19 * 10) = -190.
    EXPECT_FLOAT_EQ(first.position.z, -20.0f);
    EXPECT_FLOAT_EQ(first.position.y, 0.0f);
    EXPECT_FLOAT_EQ(last.position.y, -190.0f);
}

TEST(SuperSliderEffects, ASetEntityOutsideItsSetIsSkipped) {
    RecordingSuperSliderWorld world;
    const MinigameEntityId game = world.AddEntity("game");
    const MinigameEntityId stray = world.AddEntity("stray");
    // The index 6 lies outside the set this list fills. Load has to drop the entity before it uses
    // the number as a slot.
    world.Find(stray)->uints[slider::kIndexProperty] = 6;
    world.Find(game)->lists[0x2ED07088] = {stray};
    SuperSlider_Effects effects(world);
    effects.Load(game, 0, 1.0f, 10.0f, {});
    for (MinigameEntityId entity : effects.landingMarkers) EXPECT_EQ(entity, kNoMinigameEntity);
    // Still being visible shows that the skipped entity was left alone and not merely kept out of
    // the slots.
    EXPECT_TRUE(world.Find(stray)->visible);
}

TEST(SuperSliderEffects, ALeftMessageHidesOnTheSeventhHalfSecondStep) {
    RecordingSuperSliderWorld world;
    SuperSlider_Effects effects(world);
    effects.Load(world.AddEntity("game"), 0, 1.0f, 10.0f, {});
    SuperSlider_Message message;
    message.text = "hello";
    message.kind = 0;
    effects.PostMessage(message);
    // Steps of 0.5 add up without rounding, so the step count is exact: after six steps, 3.0 s, no
    // hide has been sent, and the seventh sends it. Checking the count on each step catches a hide
    // that comes too early as well as one that is missing.
    for (int step = 1; step <= 7; ++step) {
        effects.Update(0.5f);
        EXPECT_EQ(world.CountLog("hud playLeftMsg \"\" \"false\""), step == 7 ? 1u : 0u) << step;
    }
}

TEST(SuperSliderEffects, ASecondRightMessageRestartsItsTimer) {
    RecordingSuperSliderWorld world;
    SuperSlider_Effects effects(world);
    effects.Load(world.AddEntity("game"), 0, 1.0f, 10.0f, {});
    SuperSlider_Message message;
    message.kind = 1;
    effects.PostMessage(message);
    // Two seconds run before the second message arrives, so the timer has something to lose when
    // it goes back to 0.
    effects.Update(2.0f);
    effects.PostMessage(message);
    EXPECT_FLOAT_EQ(effects.rightTimer, 0.0f);
    // Five more seconds are enough for the restarted message to run out. Two messages but a single
    // hide: the second takes over the first one's place and leaves no earlier hide behind.
    for (int i = 0; i < 10; ++i) effects.Update(0.5f);
    EXPECT_EQ(world.CountLog("hud playRightMsg \"\" \"false\""), 1u);
}

TEST(SuperSliderEffects, TheCentreScoreSendsItsPointFlipped) {
    RecordingSuperSliderWorld world;
    SuperSlider_Effects effects(world);
    effects.Load(world.AddEntity("game"), 0, 1.0f, 10.0f, {});
    SuperSlider_Message message;
    message.secondText = "300";
    message.kind = 2;
    message.x = 0.25f;
    message.y = 0.8f;
    effects.PostMessage(message);
    // The height is turned round as 1 - 0.8 = 0.2, while x passes unchanged. The call is compared
    // as text, so the six decimals matter too.
    EXPECT_EQ(world.CountLog("hud setCenterScore \"300\" \"0.250000\" \"0.200000\" \"true\""), 1u);
}

TEST(SuperSliderEffects, TheBonusScoreShowsOnceAndHidesOnce) {
    RecordingSuperSliderWorld world;
    SuperSlider_Effects effects(world);
    effects.ShowBonusScore(12, 3);
    // One score makes two calls, told apart by the second argument: the first number goes with
    // "true" and the second with "false".
    EXPECT_EQ(world.CountLog("hud setBonusScore \"x 12\" \"true\" \"true\""), 1u);
    EXPECT_EQ(world.CountLog("hud setBonusScore \"x 3\" \"false\" \"true\""), 1u);
    effects.HideBonusScore();
    // The second hide must send nothing, as the score is no longer shown. The counts of 1 below
    // would be 2 if hiding did not remember that.
    effects.HideBonusScore();
    EXPECT_EQ(world.CountLog("hud setBonusScore \"\" \"true\" \"false\""), 1u);
    EXPECT_EQ(world.CountLog("hud setBonusScore \"\" \"false\" \"false\""), 1u);
}

TEST(SuperSliderEffects, AnUnknownKindIsKeptWithoutACall) {
    RecordingSuperSliderWorld world;
    SuperSlider_Effects effects(world);
    SuperSlider_Message message;
    message.kind = 5;
    effects.PostMessage(message);
    EXPECT_TRUE(world.log.empty());
    ASSERT_EQ(effects.Messages().size(), 1u);
    // Its 2 s are tested before each step adds its time.
    effects.UpdateMessages(2.0f);
    // The message has exactly 2.0 s behind it when this step tests it and it stays, so it must be
    // past the limit and not just at it. The step then brings it to 2.1, and the next one removes
    // it.
    effects.UpdateMessages(0.1f);
    EXPECT_EQ(effects.Messages().size(), 1u);
    effects.UpdateMessages(0.1f);
    EXPECT_TRUE(effects.Messages().empty());
}

TEST(SuperSliderEffects, TimedEffectsRetireButPersistentOnesStay) {
    RecordingSuperSliderWorld world;
    SuperSlider_Effects effects(world);
    const MinigameEntityId entity = world.AddEntity("effect");
    effects.PlayEffect({1, 2, 3}, entity, "pop");
    EXPECT_TRUE(world.Find(entity)->visible);
    EXPECT_EQ(world.Find(entity)->sequence, "pop");
    // The record's time is tested before the step is added. On this step 0 is not past a duration
    // of 0, so the effect stays. On the next step 0.1 is, and the entity is hidden as its record
    // goes.
    effects.Update(0.1f);
    EXPECT_EQ(effects.TimedEffects().size(), 1u);
    effects.Update(0.1f);  // no actor: a duration of 0 retires on the second step
    EXPECT_TRUE(effects.TimedEffects().empty());
    EXPECT_FALSE(world.Find(entity)->visible);
    // Without an entity there is nothing to show or to hide later, so no record is made.
    effects.PlayEffect({}, kNoMinigameEntity, "none");
    EXPECT_TRUE(effects.TimedEffects().empty());
}

TEST(SuperSliderEffects, ReleaseReturnsOnlyTheSpawnedEntities) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Effects& effects = scene.slider->effects;
    // The ids are copied before Release, because afterwards the sets can't be relied on to name
    // the entities that were given back.
    const MinigameEntityId growth = effects.growthEffects[0];
    const MinigameEntityId colour = effects.colourEffects[0];
    effects.Release();
    EXPECT_TRUE(scene.world.Find(growth)->despawned);
    EXPECT_FALSE(scene.world.Find(colour)->despawned);
    // A set entity that was not spawned keeps its slot as well as its life, whereas the explosion
    // pools are emptied.
    EXPECT_EQ(effects.colourEffects[0], colour);
    EXPECT_TRUE(effects.explosions[0].entities.empty());
}

// Retired records make room for the next effects: the timed list holds
// exactly what plays, whether its records are new or come back, and a
// retire takes every record of its entity only.
TEST(SuperSliderEffects, RetiredRecordsComeBackForTheNextEffects) {
    RecordingSuperSliderWorld world;
    SuperSlider_Effects effects(world);
    std::vector<MinigameEntityId> entities;
    for (int i = 0; i < 4; ++i) entities.push_back(world.AddEntity("effect"));
    // Lists the playing entities in record order and checks that no record carries over time or
    // persistence from an earlier use. It has to be called before any Update, since it expects
    // every elapsed time to be 0.
    auto playing = [&] {
        std::vector<MinigameEntityId> ids;
        for (const SuperSlider_TimedEffect& record : effects.TimedEffects()) {
            EXPECT_FALSE(record.persistent);
            EXPECT_EQ(record.elapsed, 0.0f);
            ids.push_back(record.entity);
        }
        return ids;
    };
    // The first round starts with an empty list, and the later two follow rounds whose records
    // have all retired. Each round must look the same, with the effects in the order they were
    // played.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (MinigameEntityId entity : entities) effects.PlayEffect({}, entity, "pop");
        EXPECT_EQ(playing(), entities);
        // Two updates are needed for effects without a length: the first tests them at 0 and keeps
        // them, the second retires them.
        effects.Update(0.1f);
        effects.Update(0.1f);
        EXPECT_TRUE(effects.TimedEffects().empty());
    }
    effects.PlayEffect({}, entities[1], "pop");
    effects.PlayEffect({}, entities[2], "pop");
    // Entity 1 now has two records with entity 2's between them. Retiring it must take both and
    // leave the one in the middle.
    effects.PlayEffect({}, entities[1], "pop");
    effects.Retire(entities[1]);
    EXPECT_EQ(playing(), std::vector<MinigameEntityId>{entities[2]});
    EXPECT_FALSE(world.Find(entities[1])->visible);
    effects.PlayEffect({}, entities[3], "pop");
    EXPECT_EQ(playing(), (std::vector<MinigameEntityId>{entities[2], entities[3]}));
}

// An update retires records between others: those left keep their order
// and each has its step added once, whatever retired before it.
TEST(SuperSliderEffects, AnUpdateKeepsTheRecordsLeftInTheirOrder) {
    RecordingSuperSliderWorld world;
    SuperSlider_Effects effects(world);
    // Records that retire and records that stay alternate, so each gap opens next to one that must
    // survive. With a length of 0 they go on the second update; with 0.5 they have only 0.2 s
    // behind them by then.
    const float lengths[5] = {0.0f, 0.5f, 0.0f, 0.5f, 0.0f};
    std::vector<MinigameEntityId> entities;
    for (float length : lengths) {
        entities.push_back(world.AddEntity("effect"));
        world.Find(entities.back())->firstSequence = length;
        effects.PlayEffect({}, entities.back(), "pop");
    }
    effects.Update(0.1f);
    ASSERT_EQ(effects.TimedEffects().size(), 5u);
    effects.Update(0.1f);  // the ones without a length retire
    // This refers to the live list and is no copy, so the checks after the next PlayEffect see the
    // new record through the same name.
    const std::vector<SuperSlider_TimedEffect>& left = effects.TimedEffects();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].entity, entities[1]);
    EXPECT_EQ(left[1].entity, entities[3]);
    // Exact equality is meant: the same two float additions give the same bits. A record passed
    // over while others were removed would show 0.1, and one stepped twice would show more.
    for (const SuperSlider_TimedEffect& record : left) EXPECT_EQ(record.elapsed, 0.1f + 0.1f);
    for (size_t i = 0; i < entities.size(); ++i) EXPECT_EQ(world.Find(entities[i])->visible, lengths[i] > 0.0f) << i;
    // The room of the retired records takes the next ones, after those left.
    effects.PlayEffect({}, entities[0], "pop");
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[2].entity, entities[0]);
    EXPECT_EQ(left[1].elapsed, 0.1f + 0.1f);
}
