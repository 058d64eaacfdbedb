// Continuous containers heard through the engine: children that follow one
// another in the capture, and the hand-over each transition mode posts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturedTone.h"
#include "audio/engine/core/DynamicSequence.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/ContinuousPlayback.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

// The tests start the bank with this game object and open the dynamic sequence on it.
constexpr AuGameObjectID kContinuousObject = 12;
// At this rate one millisecond is 48 samples, the factor the delay check in
// OverlapsNeedFiftyMillisecondsLeft counts on.
constexpr uint32_t kContinuousRate = 48000;
// Not a whole number of buffers, so that each join falls inside one.
constexpr uint32_t kShortFrames = 1000;
constexpr uint32_t kLongFrames = kContinuousRate;
// The levels must rise, because the join check finds a child by an upward step. It also expects
// their ratios, 3000/6000 = 0.5 and 6000/9000 = 2/3, so new levels need new numbers there.
const int16_t kLevels[] = {3000, 6000, 9000};

using bankgen::BankIdFromName;

// Sequences of three constant levels: each sample tells whose it is.
bankgen::BankDescription ContinuousBank() {
    using namespace bankgen;
    BankDescription bank = NamedBank("Continuous");
    for (uint32_t i = 0; i < 3; ++i) {
        // Every level is written in both lengths: media 10 to 12 hold the 1000-frame tones and 20
        // to 22 the one-second ones. The containers below pick a set by the same base number plus
        // the child's index.
        for (uint32_t length : {kShortFrames, kLongFrames}) {
            WaveDescription wave;
            wave.sampleRate = kContinuousRate;
            wave.frames.assign(length, kLevels[i]);
            bank.media.push_back(Media{(length == kShortFrames ? 10 : 20) + i, WriteWave(wave)});
        }
    }
    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));

    // Joined has no transition and uses short tones, so a capture can hold all three children. The
    // other rows use one-second tones, which leaves the first child sounding while a test looks at
    // its hand-over.
    const struct {
        const char* name;
        uint8_t mode;
        float timeMs;
        bool longTones;
    } containers[] = {{"Joined", 0, 0.0f, false},
                      {"Overlap1", 1, 100.0f, true},
                      {"Overlap2", 2, 100.0f, true},
                      {"Timed", 5, 0.0f, true}};
    for (const auto& each : containers) {
        RanSeqDescription sequence;
        sequence.id = BankIdFromName(each.name);
        sequence.nodeBlock = PlainNodeBlock(master.id, true);
        sequence.mode = 1;
        sequence.continuous = true;
        sequence.transitionMode = each.mode;
        sequence.transitionTimeMs = each.timeMs;
        for (uint32_t i = 0; i < 3; ++i) {
            SoundDescription sound;
            // Names such as Joined_0 matter outside this loop: the dynamic sequence test enqueues
            // these sounds directly by them.
            sound.id = BankIdFromName(std::string(each.name) + "_" + std::to_string(i));
            // EXPECT is needed here, since a fatal assertion cannot be used in a function that
            // returns a value. The media must already be in the bank.
            EXPECT_TRUE(InMemorySource(bank, (each.longTones ? 20 : 10) + i, sound.source));
            sound.nodeBlock = PlainNodeBlock(0, false);
            bank.items.push_back(SoundItem(sound));
            sequence.children.push_back(sound.id);
            sequence.playlist.push_back(PlaylistEntry{sound.id, 50});
        }
        bank.items.push_back(RanSeqContainerItem(sequence));
        ActionDescription play;
        play.id = BankIdFromName(std::string("Play_") + each.name + "_Action");
        play.target = sequence.id;
        play.bankId = bank.bankId;
        bank.items.push_back(ActionItem(play));
        // Each container gets an event with a single action, so Play_Joined starts the sequence
        // Joined and nothing else.
        bank.items.push_back(EventItem(BankIdFromName(std::string("Play_") + each.name), {play.id}));
    }
    return bank;
}

// The two fields differ in unit: delay is in samples, crossfadeMs in milliseconds. A 25 ms
// hand-over is recorded as 1200 and 25.
struct PostedContinuation {
    int32_t delay;
    int32_t crossfadeMs;
};
// Global because the observer is a free function with no fixture to reach. It has to be emptied
// before each measurement, or counts from an earlier one remain.
std::vector<PostedContinuation> g_continuations;

// Called for each action the engine runs. Actions that are not a play-and-continue, such as the
// event's own play, yield null and are skipped, so the list holds hand-overs only.
void RecordContinuation(const AuPendingAction& record, uint32_t /*tick*/) {
    IAuPlayAndContinue* continuation = record.PlayAndContinue();
    if (continuation == nullptr) return;
    auto* action = static_cast<CAuActionPlayAndContinue*>(continuation);
    g_continuations.push_back({record.action->GetDelay(), action->CrossfadeMs()});
}

// The three short children of a capture follow one another with nothing
// between them; `third` is where the third one's level begins.
void ExpectChildrenJoinedOnTheNextSample(const fv_captured_tone::Tone& tone, size_t& third) {
    // Where each child's level begins: the first sample of a new level.
    std::vector<size_t> starts;
    // Starting at index 1 leaves out a first child that already sounds at sample 0, which is why
    // two starts are enough below. Falls to silence are not counted, only rises of more than 0.01.
    for (size_t i = 1; i < tone.left.size(); ++i) {
        if (tone.left[i] != 0.0f && tone.left[i] > tone.left[i - 1] + 0.01f) starts.push_back(i);
    }
    // A failure here returns from this helper alone and leaves `third` unset, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_GE(starts.size(), 2u);
    const size_t second = starts[starts.size() - 2];
    third = starts.back();
    // The distance must be exactly 1000: a gap of one sample would give 1001, an overlap of one
    // 999.
    EXPECT_EQ(third - second, kShortFrames);
    // Nothing between them: the sample before each join is the child before's.
    EXPECT_NEAR(tone.left[second - 1] / tone.left[second], 0.5, 0.01);
    // Comparing ratios instead of levels keeps the check independent of the playback gain. Silence
    // before the join would give 0 instead of 2/3.
    EXPECT_NEAR(tone.left[third - 1] / tone.left[third], 2.0 / 3.0, 0.01);
}

class ContinuousPlayback : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(ContinuousBank(), kContinuousObject);
        g_continuations.clear();
        // Installed last, after the bank has started and the list is empty. TearDown removes it
        // before the engine goes down, so nothing is recorded in between tests.
        AuSetActionRunObserver(RecordContinuation);
    }
    void TearDown() override {
        AuSetActionRunObserver(nullptr);
        CapturedEngineTest::TearDown();
    }
    // The instance the play started, after its first buffer.
    CAuContinuousPlaybackInstance* Started(const char* event) {
        Post(event);
        Render(1);
        // Takes the head of the engine's list, so no other instance may be alive when this is
        // called. The cast gives null for an instance of another kind, and callers assert on that.
        return dynamic_cast<CAuContinuousPlaybackInstance*>(CAuUpperEngine::First());
    }
};

TEST_F(ContinuousPlayback, ChildrenWithoutATransitionJoinOnTheNextSample) {
    const fv_captured_tone::Tone tone = Capture("Play_Joined", 20);
    ASSERT_TRUE(tone.heard);
    size_t third = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectChildrenJoinedOnTheNextSample(tone, third));
    // The third ends after its own length and the play is over.
    EXPECT_NE(tone.left[third + kShortFrames - 1], 0.0f);
    // The last level is heard at offset 999 and is gone at offset 1000, so the third child is
    // neither cut short nor held.
    EXPECT_EQ(tone.left[third + kShortFrames], 0.0f);
    EXPECT_EQ(CAuUpperEngine::Count(), 0u);
}

// PrepareNextPlay is called directly with a chosen time left, so the 49 and 50 ms boundary is hit
// exactly without waiting for a tone to run down.
TEST_F(ContinuousPlayback, OverlapsNeedFiftyMillisecondsLeft) {
    for (const char* event : {"Play_Overlap1", "Play_Overlap2"}) {
        SCOPED_TRACE(event);
        for (uint32_t msLeft : {49u, 50u}) {
            g_continuations.clear();
            CAuContinuousPlaybackInstance* instance = Started(event);
            ASSERT_NE(instance, nullptr);
            {
                // The instance is touched under the engine's global lock, and the inner scope
                // releases it before rendering resumes.
                tov::ScopedLock guard(AuGlobalLock());
                instance->PrepareNextPlay(msLeft);
            }
            // The observer sees the action when it runs, so the rendering must cover its
            // 1200-sample delay; eight buffers of 256 samples give 2048.
            Render(8);
            if (msLeft == 49) {
                EXPECT_TRUE(g_continuations.empty());
            } else {
                ASSERT_EQ(g_continuations.size(), 1u);
                // Half the time left, below the 100 ms transition.
                EXPECT_EQ(g_continuations[0].delay, 25 * 48);
                // With 50 ms left the crossfade is min(100, 50 / 2) = 25 ms, and the delay is the
                // same 25 ms in samples.
                EXPECT_EQ(g_continuations[0].crossfadeMs, 25);
            }
            {
                tov::ScopedLock guard(AuGlobalLock());
                // The step reads nextInEngine after StopNow, so the loop relies on a stopped
                // instance staying valid and linked until the next render.
                for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
                     each = each->nextInEngine)
                    each->StopNow(0, false);
            }
            Render(4);
            // The next round's Started takes the first instance in the list and would pick up a
            // leftover one.
            ASSERT_EQ(CAuUpperEngine::Count(), 0u);
        }
    }
}

TEST_F(ContinuousPlayback, ATimedLaunchWaitsABufferAndRefusesSeeks) {
    CAuContinuousPlaybackInstance* instance = Started("Play_Timed");
    ASSERT_NE(instance, nullptr);
    {
        tov::ScopedLock guard(AuGlobalLock());
        instance->SeekByTime(100, false);
        EXPECT_FALSE(instance->IsSeekPending());
    }
    // Nothing here calls PrepareNextPlay: the timed mode posts its continuation by itself while
    // the one-second first tone is still playing.
    Render(4);
    ASSERT_FALSE(g_continuations.empty());
    // The bank's transition time is 0 ms, yet the delay is one buffer of 256 samples, about 5.3
    // ms, and not zero.
    EXPECT_EQ(g_continuations[0].delay, 256);
    EXPECT_EQ(g_continuations[0].crossfadeMs, 0);
}

TEST_F(ContinuousPlayback, ASeekIsAllowedWithoutATransition) {
    CAuContinuousPlaybackInstance* instance = Started("Play_Joined");
    ASSERT_NE(instance, nullptr);
    // No rendering follows, so the lock can be held to the end of the test and the pending seek is
    // read before it is carried out.
    tov::ScopedLock guard(AuGlobalLock());
    instance->SeekByTime(10, false);
    EXPECT_TRUE(instance->IsSeekPending());
}

}  // namespace

namespace {

// Plays the same three short sounds without their container, so the joins here come from the
// playlist, and the same helper can judge them.
TEST_F(ContinuousPlayback, ASampleAccurateDynamicSequenceChainsItsItemsInOneVoice) {
    namespace Sequence = AU::SoundEngine::DynamicSequence;
    const AuPlayingID id = Sequence::Open(kContinuousObject, 0, nullptr, nullptr,
                                          Sequence::DynamicSequenceType_SampleAccurate);
    ASSERT_NE(id, 0u);
    // The playlist is filled between lock and unlock, before Play, so all three items are queued
    // when the sequence starts.
    Sequence::Playlist* playlist = Sequence::LockPlaylist(id);
    ASSERT_NE(playlist, nullptr);
    for (const char* item : {"Joined_0", "Joined_1", "Joined_2"})
        ASSERT_EQ(playlist->Enqueue(BankIdFromName(item)), AU_Success);
    ASSERT_EQ(Sequence::UnlockPlaylist(id), AU_Success);
    // Capture starts before Play so that the first samples of the sequence are not missed.
    ASSERT_TRUE(StartCapture());
    ASSERT_EQ(Sequence::Play(id), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(20);
    const fv_captured_tone::Tone tone = StopCapture();
    ASSERT_TRUE(tone.heard);
    size_t third = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectChildrenJoinedOnTheNextSample(tone, third));
    EXPECT_EQ(tone.left[third + kShortFrames], 0.0f);
    EXPECT_EQ(Sequence::Close(id), AU_Success);
}

}  // namespace
