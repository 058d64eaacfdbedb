// The first sound: a generated bank's sines posted through the whole engine,
// from the event to the mixed buffers the sink takes, captured as a WAV file
// and measured: the pitch, the level the node volume, the 2-D pan law and
// the stereo fold give, and the fade-in of the first buffer heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CapturedTone.h"
#include "EngineFixture.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "TestPlugins.h"
#include "audio/engine/bank/BankCalls.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SpeakerPan.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/core/VPLVoice.h"
#include "audio/engine/core/WavCapture.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/NodeServices.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/PropertyNode.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/objects/VPLEffectStage.h"
#include "audio/engine/objects/VPLSrcNode.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

constexpr AuGameObjectID kFirstSoundObject = 7;

// The first-sound bank and a sound of the same sine through four gain
// effects: slot 1 halves it, the others pass it.
constexpr const char* kFxSound = "Sine_PCM_Effects";
constexpr const char* kFxEvent = "Play_Sine_PCM_Effects";
constexpr const char* kQuietSound = "Sine_PCM_Quiet";
constexpr const char* kQuietEvent = "Play_Sine_PCM_Quiet";
constexpr const char* kQuietParameter = "Loudness";
constexpr const char* kLoopSound = "Sine_PCM_Loop";
constexpr const char* kLoopEvent = "Play_Sine_PCM_Loop";
// The sine in 3-D behind an attenuation whose low-pass curve stands at 80
// at every distance. The engine has no attenuations of its own here: the
// test answers for it as the bank's would.
constexpr const char* kMuffledSound = "Sine_PCM_Muffled";
constexpr const char* kMuffledEvent = "Play_Sine_PCM_Muffled";
constexpr const char* kMuffling = "Muffling";
constexpr AuCurvePoint kMufflingCurve[2] = {{0.0f, 80.0f, AuCurveInterpolation_Linear},
                                            {1000.0f, 80.0f, AuCurveInterpolation_Linear}};

class MufflingAttenuation final : public IAuAttenuations {
public:
    MufflingAttenuation() {
        curves.curves = &curve;
        curves.curveCount = 1;
        curves.curveIndex[AuAttenuationCurves::LowPass] = 0;
    }
    bool GetSummary(AuUniqueID id, AuAttenuationSummary& summary) override {
        summary = AuAttenuationSummary{};
        return GetCurves(id) != nullptr;
    }
    const AuAttenuationCurves* GetCurves(AuUniqueID id) override {
        return id == bankgen::BankIdFromName(kMuffling) ? &curves : nullptr;
    }

private:
    AuCurve curve{kMufflingCurve, 2, AuCurveScaling_None};
    AuAttenuationCurves curves;
};

constexpr float kFxSlotGains[CAuVPLVoice::kNumFxSlots] = {1.0f, 0.5f, 1.0f, 1.0f};
// Two steps of one chain: a positive level, then a negative one.
constexpr const char* kStepEvents[2] = {"Play_Step_High", "Play_Step_Low"};
constexpr uint32_t kStepFrames[2] = {1000, 700};
constexpr int16_t kStepLevels[2] = {16384, -8192};
constexpr uint32_t kStepMedia = 20;

bankgen::BankDescription FirstSoundBankWithEffects() {
    using namespace bankgen;
    BankDescription bank = MakeFirstSoundBank();
    ActorNodeBase base;
    base.positioning.overrideParent = true;
    base.positioning.threeD = false;
    base.fx.overrideParent = true;
    for (uint8_t slot = 0; slot < CAuVPLVoice::kNumFxSlots; ++slot) {
        EffectDescription effect;
        effect.id = BankIdFromName("Gain_" + std::to_string(slot));
        effect.pluginKey = fv_test_plugins::kGainKey;
        effect.params.resize(sizeof(float));
        std::memcpy(effect.params.data(), &kFxSlotGains[slot], sizeof(float));
        bank.items.push_back(EffectItem(effect));
        base.fx.entries.push_back(FxSlotEntry{slot, effect.id, false, false});
    }
    SoundDescription sound;
    sound.id = BankIdFromName(kFxSound);
    if (!InMemorySource(bank, kFirstSoundPcmMedia, sound.source)) return bank;
    sound.nodeBlock = ActorNodeBlock(base);
    bank.items.push_back(SoundItem(sound));
    ActionDescription action;
    action.id = BankIdFromName(std::string(kFxEvent) + "_Action");
    action.typeWord = 0x4011;  // play the target for the posting game object
    action.target = sound.id;
    action.bankId = bank.bankId;
    bank.items.push_back(ActionItem(action));
    bank.items.push_back(EventItem(BankIdFromName(kFxEvent), {action.id}));

    // The sine again, silent until a game parameter raises it, on a node that
    // lets its voices go virtual below the threshold.
    ActorNodeBase quiet;
    quiet.positioning.overrideParent = true;
    quiet.positioning.threeD = false;
    quiet.advanced.virtualBehaviour = 2;
    quiet.advanced.overrideVirtual = true;
    quiet.rtpcs.push_back(NodeRtpc{BankIdFromName(kQuietParameter),
                                   0,
                                   1,
                                   0,
                                   {CurvePoint{0.0f, -100.0f, 4}, CurvePoint{1.0f, 0.0f, 4}}});
    SoundDescription quietSound;
    quietSound.id = BankIdFromName(kQuietSound);
    quietSound.source = sound.source;
    quietSound.nodeBlock = ActorNodeBlock(quiet);
    bank.items.push_back(SoundItem(quietSound));
    ActionDescription quietAction = action;
    quietAction.id = BankIdFromName(std::string(kQuietEvent) + "_Action");
    quietAction.target = quietSound.id;
    bank.items.push_back(ActionItem(quietAction));
    bank.items.push_back(EventItem(BankIdFromName(kQuietEvent), {quietAction.id}));

    // The sine looping for ever.
    SoundDescription loop = quietSound;
    loop.id = BankIdFromName(kLoopSound);
    loop.loopCount = 0;
    ActorNodeBase looping;
    looping.positioning = quiet.positioning;
    loop.nodeBlock = ActorNodeBlock(looping);
    bank.items.push_back(SoundItem(loop));
    ActionDescription loopAction = action;
    loopAction.id = BankIdFromName(std::string(kLoopEvent) + "_Action");
    loopAction.target = loop.id;
    bank.items.push_back(ActionItem(loopAction));
    bank.items.push_back(EventItem(BankIdFromName(kLoopEvent), {loopAction.id}));

    for (uint32_t step = 0; step < 2; ++step) {
        WaveDescription wave;
        wave.frames.assign(kStepFrames[step], kStepLevels[step]);
        bank.media.push_back(Media{kStepMedia + step, WriteWave(wave)});
        SoundDescription stepSound = quietSound;
        stepSound.id = BankIdFromName(std::string(kStepEvents[step]) + "_Sound");
        if (!InMemorySource(bank, kStepMedia + step, stepSound.source)) return bank;
        stepSound.nodeBlock = loop.nodeBlock;
        bank.items.push_back(SoundItem(stepSound));
        ActionDescription stepAction = action;
        stepAction.id = BankIdFromName(std::string(kStepEvents[step]) + "_Action");
        stepAction.target = stepSound.id;
        bank.items.push_back(ActionItem(stepAction));
        bank.items.push_back(EventItem(BankIdFromName(kStepEvents[step]), {stepAction.id}));
    }
    // The sine in 3-D, game-defined, behind the muffling attenuation.
    ActorNodeBase positioned;
    positioned.positioning.overrideParent = true;
    positioned.positioning.threeD = true;
    positioned.positioning.kind = 3;
    positioned.positioning.attenuationId = BankIdFromName(kMuffling);
    positioned.positioning.spatialized = true;
    SoundDescription muffled = quietSound;
    muffled.id = BankIdFromName(kMuffledSound);
    muffled.nodeBlock = ActorNodeBlock(positioned);
    bank.items.push_back(SoundItem(muffled));
    ActionDescription muffledAction = action;
    muffledAction.id = BankIdFromName(std::string(kMuffledEvent) + "_Action");
    muffledAction.target = muffled.id;
    bank.items.push_back(ActionItem(muffledAction));
    bank.items.push_back(EventItem(BankIdFromName(kMuffledEvent), {muffledAction.id}));
    return bank;
}

using fv_captured_tone::Tone;

class FirstSoundTest : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(FirstSoundBankWithEffects(), kFirstSoundObject);
    }
    void TearDown() override {
        g_pNodeAttenuations = nullptr;  // a test's own, gone with it
        CapturedEngineTest::TearDown();
    }
};

// Plays every sound a set number of frames into its first buffer.
AuNodePlayer g_firstSoundEnginePlayer = nullptr;
uint32_t g_firstSoundOffset = 0;
// The offset as the action's place in the buffer, or as the delay a dynamic
// sequence gives its item: the voice waits the same either way.
bool g_firstSoundOffsetAsItemDelay = false;
AURESULT OffsetPlayer(CAuAudioNode& node, const AuActionPlayRequest& request) {
    AuActionPlayRequest later = request;
    (g_firstSoundOffsetAsItemDelay ? later.startOffset : later.sampleOffset) += g_firstSoundOffset;
    return g_firstSoundEnginePlayer(node, later);
}

using fv_captured_tone::LeftGainOfCentredMono;
using fv_captured_tone::MeasureHertz;
using fv_captured_tone::RmsDb;

TEST_F(FirstSoundTest, PostedSinesSoundAtTheirPitchAndLevelAndFadeIn) {
    const struct {
        const char* event;
        double hertz;
    } kRows[] = {
        {bankgen::kFirstSoundPcmEvent, 440.0},
        {bankgen::kFirstSoundAdpcmEvent, 440.0},
        {bankgen::kFirstSoundOctaveEvent, 880.0},
    };
    const double rate = CAuLowerEngine::GetSampleRate();
    const float amplitude = bankgen::FirstSoundOptions{}.amplitude * LeftGainOfCentredMono();
    const double expectedDb = 20.0 * std::log10(amplitude / std::sqrt(2.0));
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.event);
        // The sines last a second: 200 buffers hold all of one.
        const Tone tone = Capture(row.event, 200);
        ASSERT_TRUE(tone.heard);
        const size_t steady = tone.start + 4 * AU_NUM_SAMPLES_PER_FRAME;
        // Inside the sound, which an octave up lasts half a second.
        const size_t count = 64 * AU_NUM_SAMPLES_PER_FRAME;
        ASSERT_GE(tone.left.size(), steady + count);
        EXPECT_NEAR(MeasureHertz(tone.left, steady, count, rate), row.hertz, 0.5);
        EXPECT_NEAR(RmsDb(tone.left, steady, count), expectedDb, 0.1);

        // The first buffer heard rises from silence to the voice's gain.
        const float quantum = 2.0f / 32768.0f;
        for (uint32_t i = 0; i < AU_NUM_SAMPLES_PER_FRAME; ++i) {
            const float ceiling = amplitude * static_cast<float>(i + 1) / 256.0f + quantum;
            ASSERT_LE(std::fabs(tone.left[tone.start + i]), ceiling) << "frame " << i;
        }
        // It ended within the capture: the next row starts from silence.
        EXPECT_EQ(tone.left.back(), 0.0f);
    }
}

TEST_F(FirstSoundTest, BypassingAnEffectOfTheSoundReachesItsPlayingVoice) {
    ASSERT_TRUE(StartCapture());
    Post(kFxEvent);
    Render(40);
    {
        tov::ScopedLock guard(AuGlobalLock());
        CAuPlaybackInstance* instance = CAuUpperEngine::First();
        ASSERT_NE(instance, nullptr);
        auto* voice = static_cast<CAuVPLVoice*>(instance->Voice());
        ASSERT_NE(voice, nullptr);
        CAuPropertyNode* node = static_cast<CAuAudioNode*>(instance->Node())->AsPropertyNode();
        ASSERT_NE(node, nullptr);
        node->SetBypassBits(0x2, 0x2);  // slot 1, the one that halves
        for (uint32_t slot = 0; slot < CAuVPLVoice::kNumFxSlots; ++slot)
            EXPECT_EQ(voice->EffectStage(slot)->IsBypassed(), slot == 1) << "slot " << slot;
    }
    Render(40);
    const Tone tone = StopCapture();
    ASSERT_TRUE(tone.heard);
    const size_t window = 20 * AU_NUM_SAMPLES_PER_FRAME;
    const double before = RmsDb(tone.left, tone.start + 10 * AU_NUM_SAMPLES_PER_FRAME, window);
    const double after = RmsDb(tone.left, tone.start + 50 * AU_NUM_SAMPLES_PER_FRAME, window);
    EXPECT_NEAR(after - before, 20.0 * std::log10(2.0), 0.1) << "the halving slot no longer runs";
}

TEST_F(FirstSoundTest, AStopOffsetEndsTheVoiceOnThatFrameOfTheBuffer) {
    ASSERT_TRUE(StartCapture());
    Post(kLoopEvent);
    Render(4);
    {
        tov::ScopedLock guard(AuGlobalLock());
        CAuPlaybackInstance* instance = CAuUpperEngine::First();
        ASSERT_NE(instance, nullptr);
        instance->SetStopOffset(100);
        instance->SetStopOffset(200);  // later than the first: ignored
    }
    Render(4);
    const Tone tone = StopCapture();
    ASSERT_TRUE(tone.heard);
    size_t last = tone.left.size();
    while (last > 0 && tone.left[last - 1] == 0.0f) --last;
    // The loop sounds through four buffers, then 100 frames of the fifth;
    // the sine may cross zero on the frame before.
    EXPECT_GE(last, tone.start + 4 * AU_NUM_SAMPLES_PER_FRAME + 99);
    EXPECT_LE(last, tone.start + 4 * AU_NUM_SAMPLES_PER_FRAME + 100);
    tov::ScopedLock guard(AuGlobalLock());
    EXPECT_EQ(CAuUpperEngine::First(), nullptr) << "the instance ended with its voice";
}

TEST_F(FirstSoundTest, ReplacingTheEffectOfSlotOneKeepsTheOthersAndTheChain) {
    ASSERT_TRUE(StartCapture());
    Post(kFxEvent);
    Render(20);
    CAuVPLEffectStage* before[CAuVPLVoice::kNumFxSlots] = {};
    {
        tov::ScopedLock guard(AuGlobalLock());
        CAuPlaybackInstance* instance = CAuUpperEngine::First();
        ASSERT_NE(instance, nullptr);
        ASSERT_NE(instance->Voice(), nullptr);
        auto* voice = static_cast<CAuVPLVoice*>(instance->Voice());
        for (uint32_t slot = 0; slot < CAuVPLVoice::kNumFxSlots; ++slot) {
            before[slot] = voice->EffectStage(slot);
            ASSERT_NE(before[slot], nullptr) << "slot " << slot;
        }
        EXPECT_EQ(instance->UpdateFx(1), AU_Success);
        for (uint32_t slot = 0; slot < CAuVPLVoice::kNumFxSlots; ++slot) {
            if (slot == 1) continue;
            EXPECT_EQ(voice->EffectStage(slot), before[slot]) << "slot " << slot;
        }
        ASSERT_NE(voice->EffectStage(1), nullptr);
        EXPECT_EQ(voice->EffectStage(2)->Input(), voice->EffectStage(1));
        EXPECT_EQ(voice->EffectStage(1)->Input(), voice->EffectStage(0));
    }
    Render(20);
    const Tone tone = StopCapture();
    ASSERT_TRUE(tone.heard);
    // Slot 1 halves the sine before and after its replacement: the chain
    // still runs through every stage.
    const float amplitude = bankgen::FirstSoundOptions{}.amplitude * LeftGainOfCentredMono() * 0.5f;
    const double expectedDb = 20.0 * std::log10(amplitude / std::sqrt(2.0));
    const size_t count = 12 * AU_NUM_SAMPLES_PER_FRAME;
    EXPECT_NEAR(RmsDb(tone.left, tone.start + 4 * AU_NUM_SAMPLES_PER_FRAME, count), expectedDb,
                0.1);
    EXPECT_NEAR(RmsDb(tone.left, tone.start + 24 * AU_NUM_SAMPLES_PER_FRAME, count), expectedDb,
                0.1);
    AU::SoundEngine::StopAll();
    Render(4);
}

TEST_F(FirstSoundTest, AVoiceStartedBelowTheThresholdIsSilentUntilItsVolumeRises) {
    ASSERT_TRUE(StartCapture());
    Post(kQuietEvent);
    Render(10);
    {
        tov::ScopedLock guard(AuGlobalLock());
        const CAuPlaybackInstance* instance = CAuUpperEngine::First();
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(instance->IsCountedVirtual());
    }
    ASSERT_EQ(AU::SoundEngine::SetRTPCValue(kQuietParameter, 1.0f, kFirstSoundObject), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(20);
    const Tone tone = StopCapture();
    ASSERT_TRUE(tone.heard);
    EXPECT_GE(tone.start, 10u * AU_NUM_SAMPLES_PER_FRAME) << "nothing sounded while virtual";
    const float amplitude = bankgen::FirstSoundOptions{}.amplitude * LeftGainOfCentredMono();
    const double expectedDb = 20.0 * std::log10(amplitude / std::sqrt(2.0));
    EXPECT_NEAR(
        RmsDb(tone.left, tone.start + 4 * AU_NUM_SAMPLES_PER_FRAME, 12 * AU_NUM_SAMPLES_PER_FRAME),
        expectedDb, 0.1);
    AU::SoundEngine::StopAll();
    Render(4);
}

TEST_F(FirstSoundTest, ALoopingSoundPlaysOnPastItsMedia) {
    // The media last a second, 187.5 buffers.
    const Tone tone = Capture(kLoopEvent, 250);
    ASSERT_TRUE(tone.heard);
    ASSERT_GE(tone.left.size(), 250u * AU_NUM_SAMPLES_PER_FRAME);
    float loudest = 0.0f;
    for (size_t i = 240 * AU_NUM_SAMPLES_PER_FRAME; i < tone.left.size(); ++i)
        loudest = std::max(loudest, std::fabs(tone.left[i]));
    EXPECT_GT(loudest, 0.25f);
    AU::SoundEngine::StopAll();
    Render(4);
}

// The sounds of this bank are routed to no bus, so no walk down from a
// master bus finds them: a stop of everything and an unload reach them all
// the same, and a waiting unload here, on the thread that renders, is
// refused rather than waiting for itself.
TEST_F(FirstSoundTest, AStopOfEverythingAndAnUnloadReachVoicesRoutedToNoBus) {
    const auto playing = [] {
        tov::ScopedLock guard(AuGlobalLock());
        return CAuUpperEngine::Count();
    };
    Post(kLoopEvent);
    Render(4);
    ASSERT_EQ(playing(), 1u);
    AU::SoundEngine::StopAll();
    AU::SoundEngine::RenderAudio();
    Render(4);
    EXPECT_EQ(playing(), 0u);

    Post(kLoopEvent);
    Render(4);
    ASSERT_EQ(playing(), 1u);
    const AuBankID bankId = bankgen::BankIdFromName(bankgen::FirstSoundOptions{}.name);
    EXPECT_EQ(AU::SoundEngine::UnloadBank(bankId, nullptr), AU_Fail);
    EXPECT_TRUE(UnloadRendering(bankId, 16));
    EXPECT_EQ(playing(), 0u);
}

// Plays every sound as an item of one chain.
AURESULT ChainedPlayer(CAuAudioNode& node, const AuActionPlayRequest& request) {
    AuActionPlayRequest chained = request;
    chained.chainId = 42;
    return g_firstSoundEnginePlayer(node, chained);
}

TEST_F(FirstSoundTest, AChainedItemFollowsTheVoiceItJoinsWithoutAGap) {
    {
        tov::ScopedLock guard(AuGlobalLock());
        g_firstSoundEnginePlayer = AuGetNodePlayer();
        AuSetNodePlayer(ChainedPlayer);
    }
    ASSERT_TRUE(StartCapture());
    Post(kStepEvents[0]);
    Post(kStepEvents[1]);
    Render(12);
    const Tone tone = StopCapture();
    bool allEnded = false;
    {
        tov::ScopedLock guard(AuGlobalLock());
        AuSetNodePlayer(g_firstSoundEnginePlayer);
        allEnded = CAuUpperEngine::First() == nullptr;
    }
    ASSERT_TRUE(tone.heard);
    // The fade-in's first gain is 0, so the high step may start one late.
    size_t at = tone.start;
    while (at < tone.left.size() && tone.left[at] == 0.0f) ++at;
    const size_t highStart = at;
    while (at < tone.left.size() && tone.left[at] > 0.0f) ++at;
    const size_t highEnd = at;
    while (at < tone.left.size() && tone.left[at] < 0.0f) ++at;
    EXPECT_EQ(highEnd - tone.start, kStepFrames[0]);
    EXPECT_LE(highStart - tone.start, 1u);
    EXPECT_EQ(at - highEnd, kStepFrames[1]) << "the low step starts on the frame after the high";
    ASSERT_LT(at, tone.left.size());
    EXPECT_EQ(tone.left[at], 0.0f);
    EXPECT_TRUE(allEnded) << "both items' instances ended with the voice";
}

TEST_F(FirstSoundTest, TheLowPassOfAThreeDVoicesAttenuationReachesItsChain) {
    MufflingAttenuation attenuation;
    {
        tov::ScopedLock guard(AuGlobalLock());
        g_pNodeAttenuations = &attenuation;
    }
    // The listener at the origin facing the sine, a metre ahead.
    ASSERT_EQ(AU::SoundEngine::SetActiveListeners(kFirstSoundObject, 1), AU_Success);
    ASSERT_EQ(AU::SoundEngine::SetListenerPosition(
                  AuListenerPosition{{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}),
              AU_Success);
    ASSERT_EQ(AU::SoundEngine::SetPosition(
                  kFirstSoundObject, AuSoundPosition{{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}}),
              AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(1);
    // The low-pass the voice's chain filters with, a few buffers in.
    Post(kMuffledEvent);
    Render(3);
    {
        tov::ScopedLock guard(AuGlobalLock());
        const CAuPlaybackInstance* instance = CAuUpperEngine::First();
        ASSERT_NE(instance, nullptr);
        const auto* voice = static_cast<const CAuVPLVoice*>(instance->Voice());
        ASSERT_NE(voice, nullptr);
        ASSERT_TRUE(voice->IsChainBuilt());
        EXPECT_EQ(voice->LowPassStage().Value(), 80.0f);
    }
    AU::SoundEngine::StopAll();
    AU::SoundEngine::RenderAudio();
    Render(4);
}

class FirstSoundOffsetTest : public FirstSoundTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(SampleOffsetOrItemDelay, FirstSoundOffsetTest, ::testing::Bool());

TEST_P(FirstSoundOffsetTest, AStartOffsetPastTwoBuffersCountsDownThenPlacesTheFirstFrame) {
    {
        tov::ScopedLock guard(AuGlobalLock());
        g_firstSoundEnginePlayer = AuGetNodePlayer();
        g_firstSoundOffset = 600;
        g_firstSoundOffsetAsItemDelay = GetParam();
        AuSetNodePlayer(OffsetPlayer);
    }
    ASSERT_TRUE(StartCapture());
    Post(bankgen::kFirstSoundPcmEvent);
    std::vector<uint32_t> left;
    for (int buffer = 0; buffer < 3; ++buffer) {
        Render(1);
        tov::ScopedLock guard(AuGlobalLock());
        const CAuPlaybackInstance* instance = CAuUpperEngine::First();
        left.push_back(instance != nullptr ? instance->StartDelay() : 0xFFFFFFFFu);
    }
    Render(4);
    const Tone tone = StopCapture();
    {
        tov::ScopedLock guard(AuGlobalLock());
        AuSetNodePlayer(g_firstSoundEnginePlayer);
    }
    // Two silent buffers, then the pitch stage starts 88 frames into the
    // third (the sine's first sample is 0).
    EXPECT_EQ(left, (std::vector<uint32_t>{344, 88, 0}));
    ASSERT_TRUE(tone.heard);
    size_t first = 0;
    while (tone.left[first] == 0.0f) ++first;
    EXPECT_EQ(first, 601u);
}

}  // namespace
