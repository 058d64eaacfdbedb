// The fans: boxes filled on a grid, characters, the spawned share and
// "Crowd_Size", excitement, back-and-forth playback, handler numbers from
// outside, and the draw order's batches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/presentation/crowd/CrowdSystem.h"
#include "game/presentation/tests/crowd/CrowdTestSupport.h"
#include "tov/Math/Random.h"

namespace {

using crowdtest::GateLoader;
using crowdtest::MakeClip;
using crowdtest::ManualWorld;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Levels 0..3 name "negative", "neutral", "positive", "very_positive"; each
// has a clip at mode 3 and the outro.
TQCrowdAnimSetRef FanSet(const std::string& tag, int32_t frames = 4) {
    // The tag is put before each sheet name, so sets built with "a" and "b" name different
    // textures and their clips stay apart when batches are counted.
    auto set = std::make_shared<TQCrowdAnimSet>();
    for (const char* name : {"negative", "neutral", "positive", "very_positive"}) {
        crowdtest::AddClip(*set, MakeClip(name, 3, tag + name, frames));
        crowdtest::AddClip(*set, MakeClip(name, 1, tag + name + "_clap", frames));
    }
    return set;
}

// A valid handler that tests then spoil one value at a time. Each level has a single name, so the
// clip a fan gets at a level does not hang on a random pick among names.
TQCrowdHandlerValues Handler(float density = 1.0f) {
    TQCrowdHandlerValues values;
    values.levels = {{"negative"}, {"neutral"}, {"positive"}, {"very_positive"}};
    values.gridDensity = density;
    values.spriteSize = 64;
    values.hasFocus = true;
    return values;
}

// A crowd with its collaborators. The system is given the addresses of world and loader, so they
// are declared before it and destroyed after it.
struct Crowd {
    ManualWorld world;
    GateLoader loader;
    TQCrowdSystem system{&world, &loader};
    // These shared pointers are what keeps the boxes alive: once they are cleared, PopulateCrowd
    // finds nothing to fill.
    std::vector<std::shared_ptr<TQCrowdBox>> boxes;

    void Box(TQCrowdPoint size, TQCrowdPoint position = {}) {
        boxes.push_back(std::make_shared<TQCrowdBox>(TQCrowdBox{size, position, {}}));
        system.AddBox(boxes.back());
    }
    // Streams every load and shows the clips (one frame step of 0).
    void Settle() {
        crowdtest::StreamUntilIdle(system);
        // The step is 0 so that showing the clips uses up no time: the fade-in test needs blend to
        // be still 0 after this.
        system.UpdateMembers(0.0f);
    }
};

// At density 1 a cell is 40 units wide, so 200 x 120 gives 5 columns by 3 rows, 15 fans.
TEST(CrowdFans, ABoxIsFilledOnItsGrid) {
    Crowd crowd;
    crowd.system.SetHandler(Handler());
    crowd.system.SetAnimationSets({FanSet("a")});
    crowd.Box({200, 120, 40});
    crowd.system.PopulateCrowd(3);
    EXPECT_EQ(crowd.system.FanSlots().size(), 15u);
}

// With 2,040 members taken only 8 places are left.
TEST(CrowdFans, TheSecondBoxGetsWhatTheRingHasLeft) {
    Crowd crowd;
    crowd.system.SetHandler(Handler(1.0f));
    crowd.system.SetAnimationSets({FanSet("a")});
    crowd.Box({40.0f * 2040, 40, 40});  // 2,040 columns, one row
    crowd.Box({200, 120, 40});          // 15 cells, 8 left
    crowd.system.PopulateCrowd(3);
    EXPECT_EQ(crowd.system.FanSlots().size(), 2048u);
    int inSecond = 0;
    // The first box has taken members 0 to 2039, so active ones from 2040 on can only belong to
    // the second box.
    for (int i = 2040; i < 2048; ++i) inSecond += crowd.system.Member(i).active ? 1 : 0;
    EXPECT_EQ(inSecond, 8);
}

TEST(CrowdFans, OneSetGoesToEveryFan) {
    Crowd crowd;
    crowd.system.SetHandler(Handler(2.0f));
    TQCrowdAnimSetRef only = FanSet("a");
    crowd.system.SetAnimationSets({only});
    crowd.Box({200, 120, 40});
    crowd.system.PopulateCrowd(3);
    // Without this the loop below would pass on an empty crowd.
    ASSERT_FALSE(crowd.system.FanSlots().empty());
    for (const TQCrowdMember* member : crowd.system.FanSlots()) {
        EXPECT_EQ(member->animSet, only.get());
        // The type is the index of the character's set, so with one set it must be 0 for all.
        EXPECT_EQ(member->sprite->Type(), 0u);
    }
}

TEST(CrowdFans, TheSpawnedShareIsTheNearestAndSetsTheCrowdSize) {
    // The cap is the share of the 100 grid places that is spawned: 0.2 spawns 20 and reports size
    // 0, 0.5 spawns 50 and reports 1, 1.0 spawns all and reports 2.
    const struct {
        float cap;
        int32_t spawned;
        float size;
    } kRows[] = {{0.5f, 50, 1.0f}, {0.2f, 20, 0.0f}, {1.0f, 100, 2.0f}};
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.cap);
        Crowd crowd;
        crowd.system.SetHandler(Handler(1.0f));
        crowd.system.SetAnimationSets({FanSet("a")});
        crowd.system.SetDensityCap(row.cap);
        crowd.Box({400, 400, 40}, {0, 300, 0});  // 10 x 10
        crowd.system.PopulateCrowd(3);
        // The slots also hold the fans that are not spawned, so the count stays 100 whatever the
        // cap.
        ASSERT_EQ(crowd.system.FanSlots().size(), 100u);
        EXPECT_EQ(crowd.system.SpawnedCount(), row.spawned);
        // One populate reports the size once, not once a fan.
        ASSERT_EQ(crowd.world.crowdSizes.size(), 1u);
        EXPECT_EQ(crowd.world.crowdSizes[0], row.size);
        const auto& slots = crowd.system.FanSlots();
        for (size_t i = 0; i < slots.size(); ++i) {
            // A spawned fan starts at level 1, "neutral"; -1 marks one that is not spawned. As the
            // slots run from near to far, the spawned ones must be the first row.spawned entries.
            EXPECT_EQ(slots[i]->level, static_cast<int32_t>(i) < row.spawned ? 1 : -1);
            if (i > 0) {
                EXPECT_LE(slots[i - 1]->distanceSq, slots[i]->distanceSq);
            }
        }
    }
}

// Excitement adds up over calls: the nearest fan stays at level 1 after 0.5 and rises to 2 when
// the sum reaches 1.0, while the same calls leave the farthest at 1.
TEST(CrowdFans, ExcitementRaisesTheNearestFanFirst) {
    Crowd crowd;
    crowd.system.SetHandler(Handler(1.0f));
    crowd.system.SetAnimationSets({FanSet("a")});
    crowd.system.SetDensityCap(1.0f);
    crowd.Box({200, 120, 40}, {0, 200, 0});
    crowd.system.PopulateCrowd(3);
    crowd.Settle();
    TQCrowdMember* nearest = crowd.system.FanSlots().front();
    TQCrowdMember* farthest = crowd.system.FanSlots().back();
    ASSERT_EQ(nearest->shownLevel, 1);
    crowd.system.UpdateCrowdExcitement(0.5f);
    EXPECT_EQ(nearest->level, 1);
    crowd.system.UpdateCrowdExcitement(0.5f);
    EXPECT_EQ(nearest->level, 2);
    EXPECT_EQ(farthest->level, 1);
    // The level changes at once, but the new clip is held as pending until its textures have
    // streamed in.
    EXPECT_EQ(nearest->pendingClip, crowd.system.ActiveSets()[0]->clips.at("positive")[0].get());
    // Its change waits for textures: more excitement does not move it.
    crowd.system.UpdateCrowdExcitement(1.0f);
    EXPECT_EQ(nearest->level, 2);
}

TEST(CrowdFans, AFanAtTheFocusCountsAsTheNearest) {
    // The same draws place the same fans: the second crowd's focus stands
    // exactly on the first crowd's first fan, whose distance is then 0 and
    // the nearest distance too.
    TQCrowdPoint onFan;
    for (int pass = 0; pass < 2; ++pass) {
        // Seeding before the crowd is built makes both passes draw the same random numbers and so
        // place their fans alike.
        tov::SRand(5);
        Crowd crowd;
        TQCrowdHandlerValues handler = Handler(1.0f);
        handler.focusPoint = onFan;
        crowd.system.SetHandler(handler);
        crowd.system.SetAnimationSets({FanSet("a")});
        crowd.system.SetDensityCap(1.0f);
        crowd.Box({80, 80, 17}, {0, 100, 0});
        crowd.system.PopulateCrowd(3);
        crowd.Settle();
        // Taken by member index, because the slots are sorted by distance and the focus differs
        // between the passes.
        TQCrowdMember& fan = crowd.system.Member(0);
        if (pass == 0) {
            // Copied to a variable outside the loop, since this pass's crowd is destroyed at its
            // end.
            onFan = fan.sprite->position;
            continue;
        }
        ASSERT_EQ(fan.distanceSq, 0.0f);
        ASSERT_EQ(crowd.system.MinDistanceSq(), 0.0f);
        crowd.system.UpdateCrowdExcitement(1.0f);
        EXPECT_EQ(fan.level, 2);
        // Both distances are 0 here, so a plain ratio of them would be 0/0. A NaN equals nothing,
        // so this also shows that none got into the fan's excitement.
        EXPECT_EQ(fan.excitement, 0.0f);
    }
}

TEST(CrowdFans, AFourFrameClipPlaysBackAndForth) {
    Crowd crowd;
    crowd.system.SetHandler(Handler(1.0f));
    crowd.system.SetAnimationSets({FanSet("a", 4)});
    crowd.system.SetDensityCap(1.0f);
    crowd.Box({40, 40, 40});
    crowd.system.PopulateCrowd(3);
    crowd.Settle();
    TQCrowdSprite* sprite = crowd.system.FanSlots().front()->sprite;
    ASSERT_NE(sprite->clip, nullptr);
    // A fixed start frame, direction and time make the sequence below independent of how the fan
    // was populated.
    sprite->SetFrame(0);
    sprite->SetStep(1);
    sprite->frameTime = 0.0f;
    std::vector<int32_t> frames = {sprite->Frame()};
    for (int i = 0; i < 8; ++i) {
        // A frame lasts 0.1 s, and the small excess makes each call cross one frame boundary
        // despite rounding. Eight calls carry over just 0.0008 s, too little for an extra frame.
        crowd.system.AdvanceFans(0.1001f);
        frames.push_back(sprite->Frame());
    }
    // The end frames 3 and 0 are shown once at each turn, not twice.
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 0, 1, 2}));
    // A huge step keeps the frame inside the clip and returns.
    crowd.system.AdvanceFans(1.0e9f);
    EXPECT_GE(sprite->Frame(), 0);
    EXPECT_LT(sprite->Frame(), 4);
}

TEST(CrowdFans, TheFirstClipFadesInWithinHalfASecond) {
    Crowd crowd;
    crowd.system.SetHandler(Handler(1.0f));
    crowd.system.SetAnimationSets({FanSet("a")});
    crowd.system.SetDensityCap(1.0f);
    crowd.Box({40, 40, 40});
    crowd.system.PopulateCrowd(3);
    crowd.Settle();
    TQCrowdSprite* sprite = crowd.system.FanSlots().front()->sprite;
    EXPECT_TRUE(sprite->IsBlending());
    EXPECT_EQ(sprite->blend, 0.0f);
    crowd.system.AdvanceFans(0.25f);
    // Blend grows by 2 a second: 0.25 s gives 0.5, and 0.3 s more would give 1.1, which is held at
    // 1 and ends the blend.
    EXPECT_FLOAT_EQ(sprite->blend, 0.5f);
    crowd.system.AdvanceFans(0.3f);
    EXPECT_EQ(sprite->blend, 1.0f);
    EXPECT_FALSE(sprite->IsBlending());
}

// Bad densities and box sizes give no fans, while a huge finite density fills the crowd to its
// 2,048 places. A sprite size that is negative or infinite becomes 0 and a huge finite one is cut
// to 4096; neither changes the 15 fans of the grid.
TEST(CrowdFans, HandlerAndBoxNumbersFromOutsideAreChecked) {
    const struct {
        const char* what;
        float density, size;
        TQCrowdPoint box;
        size_t fans;
        uint32_t sprite;
    } kRows[] = {
        {"NaN density", kNaN, 64, {200, 120, 40}, 0, 64},
        {"negative density", -1, 64, {200, 120, 40}, 0, 64},
        {"huge density", 1e30f, 64, {200, 120, 40}, 2048, 64},
        {"infinite sprite", 1, kInf, {200, 120, 40}, 15, 0},
        {"huge sprite", 1, 1e9f, {200, 120, 40}, 15, 4096},
        {"negative sprite", 1, -5, {200, 120, 40}, 15, 0},
        {"NaN box", 1, 64, {kNaN, 120, 40}, 0, 64},
        {"negative box", 1, 64, {-200, 120, 40}, 0, 64},
        {"infinite box", 1, 64, {kInf, 120, 40}, 0, 64},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        Crowd crowd;
        TQCrowdHandlerValues handler = Handler(row.density);
        handler.spriteSize = row.size;
        crowd.system.SetHandler(handler);
        crowd.system.SetAnimationSets({FanSet("a")});
        crowd.Box(row.box);
        crowd.system.PopulateCrowd(3);
        EXPECT_EQ(crowd.system.FanSlots().size(), row.fans);
        EXPECT_EQ(crowd.system.SpriteSize(), row.sprite);
    }
}

TEST(CrowdFans, NoLevelsOrNoNamesGiveTheEmptyName) {
    Crowd crowd;
    TQCrowdHandlerValues handler = Handler();
    // With no levels there is no last level to cap the index to, so the lookup has to handle the
    // empty list by itself.
    handler.levels.clear();
    crowd.system.SetHandler(handler);
    EXPECT_EQ(crowd.system.AnimationName(1), "");
    // The second level exists but has no names. Index 3 is capped to 1 and so meets the same empty
    // list.
    handler.levels = {{"neutral"}, {}};
    crowd.system.SetHandler(handler);
    EXPECT_EQ(crowd.system.AnimationName(1), "");
    EXPECT_EQ(crowd.system.AnimationName(3), "");  // capped at the last level
    EXPECT_EQ(crowd.system.AnimationName(0), "neutral");
}

TEST(CrowdFans, ABoxItsOwnerLetGoIsNotFilled) {
    Crowd crowd;
    crowd.system.SetHandler(Handler());
    crowd.system.SetAnimationSets({FanSet("a")});
    crowd.Box({200, 120, 40});
    // Drops the last owner before the crowd is populated; the system's own record of the box must
    // not keep it alive.
    crowd.boxes.clear();
    crowd.system.PopulateCrowd(3);
    EXPECT_TRUE(crowd.system.FanSlots().empty());
}

TEST(CrowdFans, SortedFansDrawOneBatchPerClip) {
    Crowd crowd;
    crowd.system.SetHandler(Handler(2.0f));
    crowd.system.SetAnimationSets({FanSet("a"), FanSet("b")});
    crowd.system.SetDensityCap(1.0f);
    crowd.Box({200, 120, 40});
    crowd.system.PopulateCrowd(3);
    crowd.Settle();
    // Batches are split by blend source as well as by clip, so a fan still fading could add a
    // batch. 0.6 s is longer than the half-second fade.
    crowd.system.AdvanceFans(0.6f);  // every crossfade done
    crowd.system.SortFans(false);
    std::vector<TQCrowdBatch> batches;
    crowd.system.BuildBatches(batches);
    ASSERT_EQ(batches.size(), 2u);  // one clip per character
    // The density cap of 1 spawns every fan, so the two batches together must cover all the slots.
    EXPECT_EQ(batches[0].count + batches[1].count,
              static_cast<int32_t>(crowd.system.FanSlots().size()));
    EXPECT_NE(batches[0].clip, batches[1].clip);
    // Sorting reorders the sprites, so each member's pointer must follow its sprite to the new
    // place. The whole array is checked, places without a fan included.
    for (int32_t i = 0; i < kCrowdMaxFans; ++i)
        EXPECT_EQ(crowd.system.Sprites()[i].member->sprite, &crowd.system.Sprites()[i]);

    // All fans deleted: nothing is drawn.
    crowd.system.DeleteFans();
    // The vector still holds the two earlier batches, so this also shows that BuildBatches
    // replaces its contents and does not append.
    crowd.system.BuildBatches(batches);
    EXPECT_TRUE(batches.empty());
}

}  // namespace
