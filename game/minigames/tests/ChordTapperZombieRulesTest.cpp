// The chord shooter's zombie gaits and reactions, the mound's and the gun's
// state guards, and the jump targets.
#include <gtest/gtest.h>

#include <string>

#include "game/minigames/chordshooter/ChordTapperZombieRules.h"

namespace {

using namespace chordshooter;

TEST(ChordTapperZombie, GaitsBySpeed) {
    // Below 100 the zombie walks, from 100 it runs and from 150 it sprints. The animation's speed
    // is v / 70 for the first two and v / 200 for the sprint, so 150 gives 0.75. The run's sound
    // is off at exactly 150 and on at 200.
    const struct {
        float v;
        const char* first;
        float speed;
        bool runSound;
    } kCases[] = {
        {70.0f, "ChordTapper_Zombie_Walk_01", 1.0f, false},
        {99.9f, "ChordTapper_Zombie_Walk_01", 99.9f / 70.0f, false},
        {100.0f, "ChordTapper_Zombie_Run_01", 100.0f / 70.0f, false},
        {150.0f, "ChordTapper_Zombie_Sprint_01", 0.75f, false},
        {200.0f, "ChordTapper_Zombie_Sprint_01", 1.0f, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.v);
        const Gait gait = GaitOf(c.v);
        EXPECT_STREQ(gait.first, c.first);
        EXPECT_FLOAT_EQ(gait.speed, c.speed);
        EXPECT_EQ(gait.runSound, c.runSound);
    }
}

TEST(ChordTapperZombie, ReactionBandsAndLaughs) {
    std::map<int32_t, ChordTapperReactionMap> ratings;
    // The chances are laid end to end: explode covers 0 up to 0.5, falling back up to 0.8, falling
    // forward the rest. A draw on a border belongs to the next band, and 1.0 still gets the last
    // one.
    ratings[kRatingGood] = {{kReactionExplode, 0.5f}, {kReactionFallBack, 0.3f}, {kReactionFallForward, 0.2f}};
    const std::pair<float, int32_t> kBands[] = {
        {0.0f, kReactionExplode},   {0.49f, kReactionExplode},   {0.5f, kReactionFallBack},
        {0.79f, kReactionFallBack}, {0.8f, kReactionFallForward}, {1.0f, kReactionFallForward}};
    for (const auto& [r, reaction] : kBands) {
        SCOPED_TRACE(r);
        EXPECT_EQ(HitReaction(r, ratings, kRatingGood), reaction);
    }
    // No chances are set for this rating; the reaction is then falling forward, even for a draw of
    // 0.
    EXPECT_EQ(HitReaction(0.0f, ratings, kRatingExcellent), kReactionFallForward);
    // Here a border belongs to the band on its left, the other way round from the reactions: 0.8
    // is still the middle right and 0.81 is the right.
    const std::pair<float, const char*> kLaughs[] = {{0.22f, "Play_laugh_left"},
                                                     {0.3f, "Play_laugh_mid_left"},
                                                     {0.6f, "Play_laugh_mid"},
                                                     {0.8f, "Play_laugh_mid_right"},
                                                     {0.81f, "Play_laugh_right"}};
    for (const auto& [x, laugh] : kLaughs) {
        SCOPED_TRACE(x);
        EXPECT_STREQ(LaughOf(x), laugh);
    }
}

TEST(ChordTapperZombie, MoundGuard) {
    EXPECT_FALSE(MoundAccepts(0, 3));  // an underground mound does not shrink
    EXPECT_TRUE(MoundAccepts(1, 3));
    EXPECT_TRUE(MoundAccepts(2, 3));
    EXPECT_FALSE(MoundAccepts(4, 3));
    // The first number is the mound's state, the second the one asked for. Asking for the state it
    // already has is refused, so a rise or a shrink does not start over; a number that is no
    // state, such as 7, is refused too.
    EXPECT_FALSE(MoundAccepts(2, 2));
    EXPECT_TRUE(MoundAccepts(0, 1));
    EXPECT_FALSE(MoundAccepts(0, 7));
}

TEST(ChordTapperGun, ARepeatedStateChangesNothing) {
    GunState gun;
    std::vector<const char*> sounds;
    EXPECT_TRUE(gun.Set(1, 2, sounds));
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(gun.Set(3, 1, sounds));
    // The repeat is refused as a whole: the level stays 1 although 2 is passed, and no second
    // scream or shot joins the list.
    EXPECT_FALSE(gun.Set(3, 2, sounds));
    EXPECT_EQ(gun.level, 1);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_STREQ(sounds[0], "Play_zombie_sream");
    EXPECT_STREQ(sounds[1], "Play_Zarororo_gunshot");
    sounds.clear();
    // The return value is the state before the call, 3, while the gun itself drops to 2. In states
    // 1 and 2, checked below, there is no firing to stop: the state stays and no sound is added.
    EXPECT_EQ(gun.StopFiring(sounds), 3);
    EXPECT_EQ(gun.state, 2);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_STREQ(sounds[0], "Stop_zombie_sream");
    sounds.clear();
    for (int32_t held : {1, 2}) {
        SCOPED_TRACE(held);
        GunState still;
        std::vector<const char*> none;
        still.Set(held, 2, none);
        // Set may have added sounds of its own, so the list is emptied to leave just those of
        // StopFiring.
        none.clear();
        EXPECT_EQ(still.StopFiring(none), held);
        EXPECT_EQ(still.state, held);
        EXPECT_TRUE(none.empty());
    }
    // State 4 sounds the shot without the scream that state 3 starts.
    EXPECT_TRUE(gun.Set(4, 2, sounds));
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_STREQ(sounds[0], "Play_Zarororo_gunshot");
}

TEST(ChordTapperJumpTargets, BuiltAlongRaysAndTakenInTurn) {
    ChordTapper_Config config("none");
    config.zombieEscapeDistancePercentage = 0.25f;
    config.hitPoints = {{1, 1.0f, 0.3f, 0.2f, 40.0f}, {2, 1.0f, 0.6f, 0.9f, -20.0f}};
    ChordTapper_JumpTargets targets(config);
    EXPECT_EQ(targets.NextJumpTarget().offset.x, 0.0f);  // none built: zero
    std::vector<std::pair<float, float>> asked;
    // The callback is asked for the ray through a screen point, once per hit point. Its y is
    // turned over first, 1 - 0.2 = 0.8.
    targets.BuildJumpTargets(200.0f, [&](float x, float y) {
        asked.push_back({x, y});
        return GridVector{0.0f, 0.0f, -1.0f};
    });
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FLOAT_EQ(asked[0].second, 0.8f);  // y from the bottom
    const JumpTarget first = targets.NextJumpTarget();
    EXPECT_EQ(first.id, 1);
    // A target lies along the ray at the distance less the escape share: 200 x (1 - 0.25) = 150,
    // toward negative z as the ray points.
    EXPECT_FLOAT_EQ(first.offset.z, -150.0f);
    EXPECT_FLOAT_EQ(first.angle, 30.0f);
    EXPECT_FLOAT_EQ(first.screenX, 0.5f);
    EXPECT_EQ(targets.NextJumpTarget().id, 2);
    EXPECT_EQ(targets.NextJumpTarget().id, 1);  // past the end: from the first
    targets.NextJumpTarget();
    targets.RewindJumpTargets();
    EXPECT_EQ(targets.NextJumpTarget().id, 1);
}

}  // namespace
