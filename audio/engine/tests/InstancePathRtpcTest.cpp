// Game parameters on a path sound's positioning: each playing instance's
// copy takes them (the loop flag, the transition time through its playlist,
// the path mode) and the node's own record keeps its bank values.
#include <gtest/gtest.h>

#include "BankTestSupport.h"
#include "CapturedTone.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/ActorNode.h"
#include "audio/engine/objects/Path.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/PositioningItems.h"

namespace {

// Drives three path settings of a playing sound through game parameters and compares the
// instance's copy with the node's record. PathRtpcBank builds one sound with two paths and a curve
// per setting, and Fields reduces either record to plain numbers that can be compared. The test
// sets one parameter at a time, renders, and reads the copy under the global lock. Only after all
// changes does it look at the node, which must still show the bank's values.
constexpr AuGameObjectID kPathRtpcObject = 31;
constexpr const char* kPathSound = "Sine_Rtpc_Path";
constexpr uint32_t kBankTransitionMs = 100;
constexpr AuUniqueID kLoopRtpc = 601;
constexpr AuUniqueID kTransitionRtpc = 602;
constexpr AuUniqueID kModeRtpc = 603;

// A looping sine on two continuous paths whose loop flag, transition time
// and path mode follow one game parameter each, value for value.
bankgen::BankDescription PathRtpcBank() {
    using namespace bankgen;
    FirstSoundOptions options;
    options.name = "PathRtpcs";
    options.masterBus = true;
    BankDescription bank = MakeFirstSoundBank(options);
    // Each path's last vertex is given a duration of 0 here, yet the records are expected to show
    // the transition time there.
    Positioning positioning =
        PathPositioning({PathDescription{{{0.0f, 0.0f, 1.0f, 40}, {0.0f, 0.0f, 5.0f, 0}}, 0, 0},
                         PathDescription{{{2.0f, 0.0f, 1.0f, 40}, {2.0f, 0.0f, 5.0f, 0}}, 0, 0}},
                        AuPathMode_Continuous, false, kBankTransitionMs);
    positioning.spatialized = true;
    ActorNodeBase base;
    base.positioning = positioning;
    base.outputBusId = BankIdFromName(kFirstSoundMasterBus);
    // Ranges where the values the test sets fall on exact binary fractions.
    auto identity = [](float from, float to) {
        // A value's place in its range decides how exactly it comes back: (750 + 1000) / 2000 is
        // 0.875 and 5 / 8 is 0.625, both exact in a float, so 750 cannot come out as 749.
        return std::vector<CurvePoint>{CurvePoint{from, from}, CurvePoint{to, to}};
    };
    base.rtpcs = {NodeRtpc{kLoopRtpc, 35, 1, 0, identity(0.0f, 1.0f)},
                  NodeRtpc{kTransitionRtpc, 36, 2, 0, identity(-1000.0f, 1000.0f)},
                  NodeRtpc{kModeRtpc, 37, 3, 0, identity(0.0f, 8.0f)}};
    SoundDescription sound;
    sound.id = BankIdFromName(kPathSound);
    sound.loopCount = 0;
    // On failure the bank comes back without the sound and its event, which leaves the test
    // nothing to play.
    if (!InMemorySource(bank, kFirstSoundPcmMedia, sound.source)) return bank;
    sound.nodeBlock = ActorNodeBlock(base);
    bank.items.push_back(SoundItem(sound));
    AddOneActionEvent(bank, std::string("Play_") + kPathSound, 0x4011, sound.id);
    return bank;
}

struct PathFields {
    bool loop = false;
    uint32_t transitionMs = 0;
    uint32_t lastVertexMs[2] = {0, 0};
    uint32_t mode = 0;
};

// Reads a live record, so both callers hold the global lock around the call.
PathFields Fields(const CAuPositioningRecord& record) {
    PathFields fields;
    fields.loop = (record.flags & CAuPositioningRecord::PathLoop) != 0;
    fields.transitionMs = record.transitionTimeMs;
    // A playlist shorter than two leaves a 0 in the result, which the rows expecting 100 or 750
    // would catch.
    for (uint32_t i = 0; i < 2 && i < record.playlist.Length(); ++i) {
        const AuPathListItem& entry = record.playlist[i];
        // The entry must have at least one vertex, or the index would wrap below zero.
        fields.lastVertexMs[i] =
            static_cast<uint32_t>(entry.vertices[entry.vertexCount - 1].durationMs);
    }
    fields.mode = record.pathMode;
    return fields;
}

class InstancePathRtpcs : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(PathRtpcBank(), kPathRtpcObject);
    }
    void SetGameParameter(AuUniqueID rtpc, float value) {
        ASSERT_EQ(AU::SoundEngine::SetRTPCValue(rtpc, value, kPathRtpcObject), AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(1);
    }
};

}  // namespace

TEST_F(InstancePathRtpcs, ThePlayingCopyTakesThePathParametersAndTheNodeKeepsItsOwn) {
    Post((std::string("Play_") + kPathSound).c_str());
    Render(1);
    CAuPlaybackInstance* instance = CAuUpperEngine::First();
    ASSERT_NE(instance, nullptr);

    struct Row {
        const char* what;
        AuUniqueID rtpc;
        float value;
        PathFields copy;
    };
    // Each row states the whole copy, so it also checks that the other settings did not move: 750
    // still stands when the mode becomes 5. In the last row -20 has to end at 0 and not wrap to a
    // huge unsigned number.
    const Row rows[] = {
        {"loop on", kLoopRtpc, 1.0f, {true, kBankTransitionMs, {100, 100}, AuPathMode_Continuous}},
        {"transition time",
         kTransitionRtpc,
         750.0f,
         {true, 750, {750, 750}, AuPathMode_Continuous}},
        {"path mode", kModeRtpc, 5.0f, {true, 750, {750, 750}, 5}},
        {"below zero", kTransitionRtpc, -20.0f, {true, 0, {0, 0}, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetGameParameter(row.rtpc, row.value);
        // Taken after the change has been rendered and dropped at the end of each round, so the
        // lock is not held across the next SetGameParameter.
        tov::ScopedLock guard(AuGlobalLock());
        ASSERT_NE(instance->PositioningCopy(), nullptr);
        const PathFields copy = Fields(*instance->PositioningCopy());
        EXPECT_EQ(copy.loop, row.copy.loop);
        EXPECT_EQ(copy.transitionMs, row.copy.transitionMs);
        EXPECT_EQ(copy.lastVertexMs[0], row.copy.lastVertexMs[0]);
        EXPECT_EQ(copy.lastVertexMs[1], row.copy.lastVertexMs[1]);
        EXPECT_EQ(copy.mode, row.copy.mode);
    }

    tov::ScopedLock guard(AuGlobalLock());
    auto* node = fv_bank_test::FindNode<CAuActorNode>(kPathSound);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->Positioning(), nullptr);
    const PathFields own = Fields(*node->Positioning());
    // The copy's transition time has by now gone to 750 and then to 0, so 100 here shows that the
    // two records are separate.
    EXPECT_EQ(own.transitionMs, kBankTransitionMs);
    EXPECT_EQ(own.lastVertexMs[0], kBankTransitionMs);
    EXPECT_EQ(own.mode, static_cast<uint32_t>(AuPathMode_Continuous));
}
