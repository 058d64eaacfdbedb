// Crowd modes, clapping and the song events' reactions.
#include <gtest/gtest.h>

#include <limits>

#include "game/presentation/crowd/CrowdSystem.h"
#include "game/presentation/tests/crowd/CrowdTestSupport.h"

namespace {

using crowdtest::MakeClip;

// Every level names "neutral"; its clips sit at modes 1 (clapping), 2, 3
// and 4, and "positive" at 3 (more moods for the queue's order).
TQCrowdAnimSetRef ModeSet() {
    // Each clip gets its own texture name, n1 to n4, so no two modes share cached textures and a
    // mode's clip can only become resident through its own load.
    auto set = std::make_shared<TQCrowdAnimSet>();
    for (int32_t tempo : {1, 2, 3, 4})
        crowdtest::AddClip(*set, MakeClip("neutral", tempo, "n" + std::to_string(tempo)));
    return set;
}

// The system is given raw pointers to world and loader, so both are declared before it: members
// are built in this order and destroyed in reverse, which keeps the two alive for as long as the
// system exists.
struct ModeCrowd {
    crowdtest::ManualWorld world;
    crowdtest::GateLoader loader;
    TQCrowdSystem system{&world, &loader};
    std::shared_ptr<TQCrowdBox> box =
        std::make_shared<TQCrowdBox>(TQCrowdBox{{200, 120, 40}, {}, {}});

    // With populate false the handler, box and sets are still in place but PopulateCrowd is not
    // called, for tests that need a crowd without fans.
    explicit ModeCrowd(bool populate = true) {
        TQCrowdHandlerValues handler;
        handler.levels = {{"neutral"}, {"neutral"}, {"neutral"}, {"neutral"}};
        handler.gridDensity = 1.0f;
        system.SetHandler(handler);
        system.SetDensityCap(1.0f);
        system.AddBox(box);
        system.SetAnimationSets({ModeSet()});
        if (populate) {
            system.PopulateCrowd(3);
            Settle();
        }
    }
    // Streaming comes first so that the textures are in when the fans are updated; the step of 0
    // seconds lets them take their clips without advancing time.
    void Settle() {
        crowdtest::StreamUntilIdle(system);
        system.UpdateMembers(0.0f);
    }
    // Looks in the first active set only. The set keeps ownership of the clip, and a tempo with no
    // clip gives null.
    TQCrowdClip* Clip(int32_t tempo) {
        for (const TQCrowdClipRef& clip : system.ActiveSets()[0]->clips.at("neutral"))
            if (clip->tempo == tempo) return clip.get();
        return nullptr;
    }
    // Also true when there are no fans, so it proves something only on a populated crowd.
    bool AllShow(int32_t tempo) {
        for (const TQCrowdMember* fan : system.FanSlots())
            if (fan->currentClip != Clip(tempo)) return false;
        return true;
    }
};

TEST(CrowdModes, ACheerClapsAtOnceAndReturnsAfterFiveSeconds) {
    ModeCrowd crowd;
    ASSERT_TRUE(crowd.AllShow(3));
    crowd.system.PlaySongEventReaction("G0");
    ASSERT_EQ(crowd.world.sounds, (std::vector<std::string>{"Play_GenericCheer_3"}));
    EXPECT_EQ(crowd.system.Mode(), 1);
    EXPECT_EQ(crowd.system.ClapTimer(), 5.0f);
    // The mode has already changed inside the reaction call; the fans are checked only after the
    // clapping clip has had its chance to load.
    crowd.Settle();
    EXPECT_TRUE(crowd.AllShow(1));
    // Without a crossfade.
    for (const TQCrowdMember* fan : crowd.system.FanSlots()) {
        EXPECT_FALSE(fan->sprite->IsBlending());
        EXPECT_EQ(fan->previousClip, nullptr);
    }
    // 49 steps of 0.1 s make 4.9 s, just short of the 5 s timer; the 0.2 s step below then passes
    // it at 5.1 s, so rounding in the sum cannot decide the result.
    for (int i = 0; i < 49; ++i) crowd.system.Update(0.1f);
    EXPECT_EQ(crowd.system.Mode(), 1);
    crowd.system.Update(0.2f);
    EXPECT_EQ(crowd.system.Mode(), 3);
    EXPECT_EQ(crowd.system.ClapTimer(), -1.0f);
    // The medium clips were unloaded while clapping: one reload, paced over 5 s.
    EXPECT_EQ(crowd.system.SpreadRemaining(), 1);
    EXPECT_FLOAT_EQ(crowd.system.SpreadInterval(), 5.0f);
}

TEST(CrowdModes, BookEndsClapUntilTheirStopAndReturnOverTwelveSeconds) {
    ModeCrowd crowd;
    // Starting from 4 instead of the initial 3 shows that the return goes to the mode held before
    // the clapping, not to a fixed one.
    crowd.system.SetCrowdMode(4, 0.0f);
    crowd.Settle();
    crowd.system.PlaySongEventReaction("E3");
    EXPECT_EQ(crowd.system.Mode(), 1);
    crowd.Settle();
    EXPECT_TRUE(crowd.AllShow(1));
    // 100 steps of 0.5 s are 50 s, ten times a cheer's clapping, and the mode must still hold.
    for (int i = 0; i < 100; ++i) crowd.system.Update(0.5f);
    EXPECT_EQ(crowd.system.Mode(), 1);
    crowd.system.PlaySongEventReaction("E13");
    EXPECT_EQ(crowd.world.sounds,
              (std::vector<std::string>{"Play_CrowdBookEnds_Start_0", "Play_CrowdBookEnds_Stop"}));
    EXPECT_EQ(crowd.system.Mode(), 4);
    EXPECT_EQ(crowd.system.SpreadRemaining(), 1);
    EXPECT_FLOAT_EQ(crowd.system.SpreadInterval(), 12.0f);
}

TEST(CrowdModes, TheSameModeAndASecondClappingDoNothing) {
    ModeCrowd crowd;
    crowd.system.SetCrowdMode(3, 4.0f);
    EXPECT_EQ(crowd.system.SpreadRemaining(), 0);
    EXPECT_TRUE(crowd.AllShow(3));
    crowd.system.RequestClapping(2.0f, 0.0f, 1.0f);
    // The running request wins: the timer stays at 2 and not 9, and the previous mode stays 3.
    // Storing 1 there would make the crowd return to clapping.
    crowd.system.RequestClapping(9.0f, 0.0f, 1.0f);
    EXPECT_EQ(crowd.system.ClapTimer(), 2.0f);
    EXPECT_EQ(crowd.system.PreviousMode(), 3);
}

TEST(CrowdModes, ReactionsNeedAPopulatedCrowd) {
    ModeCrowd crowd(false);
    crowd.system.PlaySongEventReaction("e1");
    crowd.system.PlaySongEventReaction("e2");
    EXPECT_TRUE(crowd.world.sounds.empty());
    EXPECT_EQ(crowd.system.Mode(), 3);
    // The sound still goes out; the crowd does not clap.
    crowd.system.PlaySongEventReaction("A0");
    EXPECT_EQ(crowd.world.sounds, (std::vector<std::string>{"Play_GenericCheer_1"}));
    EXPECT_EQ(crowd.system.Mode(), 3);
}

TEST(CrowdModes, EventNamesMapToTheirSounds) {
    const struct {
        const char* event;
        const char* sound;  // null: none
    } kRows[] = {
        {"E2", "Play_VR_Start_0"},
        {"D2", "Play_VR_Start_2"},
        {"E12", "Stop_VR"},
        {"A1", "Play_ShoutOut_1"},
        {"G4", "Play_Ambience_3"},
        {"E14", "Stop_Ambience_CT"},
        {"D8", "Play_Misc4_2"},
        {"B1", "Play_InGame_Click"},
        {"B0", "Play_InGame_Click_Accent"},
        {"e0", nullptr},
        {"X0", nullptr},
        {"E9", nullptr},
        {"E", nullptr},
        {"e11", nullptr},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.event);
        // A new crowd for each row, since the world's sound list only grows and must hold this
        // event's sound alone.
        ModeCrowd crowd(false);
        crowd.system.PlaySongEventReaction(row.event);
        // A std::string must not be built from a null pointer, so rows without a sound take their
        // own branch.
        if (row.sound == nullptr)
            EXPECT_TRUE(crowd.world.sounds.empty());
        else
            EXPECT_EQ(crowd.world.sounds, (std::vector<std::string>{row.sound}));
    }
}

TEST(CrowdModes, BadEventNamesAndTimesAreIgnored) {
    ModeCrowd crowd;
    crowd.system.PlaySongEventReaction(nullptr);
    crowd.system.PlaySongEventReaction(std::string(300, 'E').c_str());
    // A NaN never compares as run out and an infinite time never counts down, so either one as a
    // timer would leave the crowd clapping for good.
    crowd.system.RequestClapping(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f);
    crowd.system.RequestClapping(std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
    EXPECT_EQ(crowd.system.Mode(), 3);
    EXPECT_TRUE(crowd.world.sounds.empty());
    // Here only the time is rejected: the mode still changes to 2, with a spread interval of 0.
    crowd.system.SetCrowdMode(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(crowd.system.Mode(), 2);
    EXPECT_EQ(crowd.system.SpreadInterval(), 0.0f);
}

}  // namespace
