// The mix-bus stage: its bus node and effect slots, bypass, the volumes it
// reads and the gains its output leaves with, the buffers it accepts, and a
// steady frame that takes no block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "NodeFakes.h"
#include "TestPlugins.h"
#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/MasterBusStage.h"
#include "audio/engine/core/MixVoice.h"
#include "audio/engine/objects/Bus.h"
#include "audio/engine/objects/MixBusStage.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "tools/bankgen/ItemWriter.h"

namespace {

using fv_test_plugins::TestGainEffect;

// SetFx and SetupEffects name effects by these ids, so each object has its own. None is 0, which
// SetupEffects takes as no environment.
constexpr AuUniqueID kStageMaster = 1;
constexpr AuUniqueID kStageBus = 2;
constexpr AuUniqueID kStageGainFx = 0x300;
constexpr AuUniqueID kStageStretchFx = 0x301;
constexpr AuUniqueID kStageEnvironment = 0x400;
constexpr uint16_t kStageFrames = 256;

// The stage is not set up here, because the layout, the bus's effects and its flags have to be
// chosen before Init. Some tests never call Init, so the Term in TearDown must also cope with a
// stage that was never set up.
class MixBusStageTest : public NodeServicesTest {
protected:
    // The base SetUp comes first because the code after it uses g_DefaultPoolId. The allocators
    // need their pools before any effect is made.
    void SetUp() override {
        NodeServicesTest::SetUp();
        // A pool of its own lets LowerBytes count the lower engine's blocks apart from the default
        // pool's.
        g_LEngineDefaultPoolId =
            AU::MemoryMgr::CreatePool(nullptr, 0x40000, 64, AU::MemoryMgr::AuMemAttrAllocated, 16);
        ASSERT_NE(g_LEngineDefaultPoolId, AU_INVALID_POOL_ID);
        CAuPluginAllocator::Default().SetPoolId(g_DefaultPoolId);
        CAuPluginAllocator::LowerEngine().SetPoolId(g_LEngineDefaultPoolId);
        ASSERT_TRUE(fv_test_plugins::RegisterTestPlugins());
        master = CAuBus::Create(kStageMaster);
        bus = CAuBus::Create(kStageBus);
        ASSERT_NE(master, nullptr);
        ASSERT_NE(bus, nullptr);
        held.push_back(master);
        held.push_back(bus);
        MakeFx<CAuFxBase>(kStageGainFx, fv_test_plugins::kGainKey);
        MakeFx<CAuFxBase>(kStageStretchFx, fv_test_plugins::kStretchKey);
    }
    // The order matters: the stage drops its plug-ins and its hold on the bus while both still
    // exist, and the allocators keep their pool ids until the base class has let the effects go.
    void TearDown() override {
        stage.Term();
        CAuLowerEngine::FreeCachedBuffers();
        CAuPluginRegistry::Get().Term();
        // The held effects give their parameters back through the allocators.
        NodeServicesTest::TearDown();
        CAuPluginAllocator::Default().SetPoolId(AU_INVALID_POOL_ID);
        CAuPluginAllocator::LowerEngine().SetPoolId(AU_INVALID_POOL_ID);
        g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
    }

    // An effect of the plug-in `key`, as a bank item would make it.
    template <typename Fx>
    Fx* MakeFx(AuUniqueID id, AuPluginID key) {
        // ReadEffect is handed the id followed by the item's body, so the id goes into the first
        // four bytes. A failed read is reported with EXPECT, as gtest's ASSERT macros can't be
        // used in a function that returns a value.
        bankgen::EffectDescription description;
        description.id = id;
        description.pluginKey = key;
        const bankgen::Item item = bankgen::EffectItem(description);
        std::vector<uint8_t> body(4);
        std::memcpy(body.data(), &id, 4);
        body.insert(body.end(), item.body.begin(), item.body.end());
        Fx* fx = Make<Fx>(id);
        EXPECT_EQ(fx->ReadEffect(body.data(), static_cast<uint32_t>(body.size())), AU_Success);
        return fx;
    }

    // The cast is unchecked, so ask only for slots meant to hold the gain effect. An empty slot
    // gives null; assert on that before reading the counters.
    TestGainEffect* GainIn(uint32_t slot) const {
        return static_cast<TestGainEffect*>(stage.Slot(slot).plugin);
    }

    static uint32_t LowerBytes() {
        AU::MemoryMgr::PoolMemInfo info;
        AU::MemoryMgr::GetPoolMemoryUsed(g_LEngineDefaultPoolId, info);
        return info.usedBytes;
    }

    // Unit gains from each channel to its own speaker.
    static AuVoiceGains StraightGains() {
        // The cross gains start at zero, and equal next and previous values mean the mix has no
        // ramp.
        AuVoiceGains gains{};
        for (uint32_t c = 0; c < AuVoiceGains::kMaxChannels; ++c)
            gains.next[c].values[c] = gains.previous[c].values[c] = 1.0f;
        return gains;
    }

    // Runs one frame with one stereo voice of `value` on every frame.
    void MixOneFrame(float value) {
        // The calls stand in the order of a real frame. The gains from GetOutput are thrown away,
        // but the call still moves the previous volume on for the next frame. The reset at the end
        // empties the buffer, so tests that look at mixed samples make these calls themselves.
        std::vector<float> samples(2 * kStageFrames, value);
        AuMixBuffer voice{samples.data(), 0x3, AU_DataReady, kStageFrames, kStageFrames};
        stage.BeginFrame();
        stage.MixIn(voice, StraightGains());
        stage.ProcessEffects();
        float next[8];
        float previous[8];
        stage.GetOutput(next, previous);
        stage.VoiceDone();
        stage.ResetBuffer();
    }

    CAuBus* master = nullptr;
    CAuBus* bus = nullptr;
    CAuMixBusStage stage;
};

}  // namespace

TEST_F(MixBusStageTest, HoldsItsBusActiveAndStartsSilentAndIdle) {
    ASSERT_EQ(stage.Init(0x3F, kStageFrames, bus), AU_Success);
    ASSERT_NE(bus->Activity(), nullptr);
    EXPECT_EQ(bus->Activity()->activityCount, 1u);
    EXPECT_EQ(stage.GetState(), CAuMixBusStage::Idle);
    EXPECT_EQ(stage.Buffer().state, AU_NoMoreData);
    EXPECT_EQ(stage.Buffer().maxFrames, kStageFrames);
    EXPECT_EQ(stage.Buffer().validFrames, 0);
    for (uint32_t i = 0; i < 6u * kStageFrames; ++i) ASSERT_EQ(stage.Buffer().data[i], 0.0f);
    for (uint32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(stage.Slot(slot).effectId, CAuMixBusStage::kNoEffect);

    // TearDown calls Term again, so a second Term must do nothing harmful.
    stage.Term();
    EXPECT_EQ(bus->Activity(), nullptr);
    EXPECT_EQ(stage.Buffer().data, nullptr);
}

TEST_F(MixBusStageTest, SlotsTakeInPlaceEffectsOnlyAndKeepTheBusBypass) {
    ASSERT_EQ(bus->SetFx(1, kStageGainFx, false), AU_Success);
    ASSERT_EQ(bus->SetFx(2, kStageStretchFx, false), AU_Success);
    // The arguments are the values and the mask. Bit 1 is slot 1 and bit 4 covers all effects:
    // 0x10 + 0x02 = 0x12. Setting them before Init shows that the stage takes over a bypass the
    // bus already has.
    bus->SetBypassBits(0x12, 0x12);  // slot 1 and every effect
    ASSERT_EQ(stage.Init(0x3, kStageFrames, bus), AU_Success);
    stage.SetupEffects(0);

    EXPECT_EQ(stage.Slot(0).plugin, nullptr);
    ASSERT_NE(GainIn(1), nullptr);
    EXPECT_EQ(stage.Slot(1).effectId, kStageGainFx);
    EXPECT_EQ(stage.Slot(1).flags, CAuMixBusStage::kBypassedNow);
    EXPECT_EQ(stage.BypassAllFlags(), CAuMixBusStage::kBypassedNow);
    // A bypassed effect is still initialised and reset, so it is ready when the bypass is lifted.
    EXPECT_EQ(GainIn(1)->calls.inits, 1u);
    EXPECT_EQ(GainIn(1)->calls.resets, 1u);
    // The plug-in gets the stage's own layout: two channels of 32-bit floats make a block align of
    // 8, even with separate planes.
    const AuAudioFormat& format = GainIn(1)->format;
    EXPECT_EQ(format.sampleRate, CAuLowerEngine::GetSampleRate());
    EXPECT_EQ(format.GetChannelMask(), 0x3u);
    EXPECT_EQ(format.GetBitsPerSample(), 32u);
    EXPECT_EQ(format.GetBlockAlign(), 8u);
    EXPECT_EQ(format.GetType(), AU_FLOAT);
    EXPECT_EQ(format.GetInterleaveID(), AU_NONINTERLEAVED);
    ASSERT_NE(stage.Slot(1).context, nullptr);

    // The stretcher runs out of place: refused, and its slot stays empty.
    EXPECT_EQ(stage.SetupEffect(2), AU_Fail);
    EXPECT_EQ(stage.Slot(2).plugin, nullptr);
    EXPECT_EQ(stage.Slot(2).effectId, CAuMixBusStage::kNoEffect);
    EXPECT_EQ(stage.Slot(2).params, nullptr);
}

TEST_F(MixBusStageTest, BypassedEffectIsResetOnceAndNotRun) {
    ASSERT_EQ(bus->SetFx(0, kStageGainFx, false), AU_Success);
    ASSERT_EQ(stage.Init(0x3, kStageFrames, bus), AU_Success);
    stage.SetupEffects(0);
    TestGainEffect* gain = GainIn(0);
    ASSERT_NE(gain, nullptr);
    const uint32_t resetsAtStart = gain->calls.resets;

    MixOneFrame(0.5f);
    EXPECT_EQ(gain->calls.executes, 1u);

    // The rows run in order on one stage, and the counts are running totals. A reset comes on the
    // frame where the effect goes from running to bypassed, by its own bit or the one for all: row
    // 0 resets, row 1 finds it bypassed already, row 2 runs it, row 3 resets again.
    const struct {
        uint32_t bits;
        uint32_t mask;
        uint32_t executes;  // after the frame
        uint32_t resets;    // since the start
    } frames[] = {
        {0x1, 0x1, 1, 1},    // bypassed: reset once, not run
        {0x1, 0x1, 1, 1},    // still bypassed: nothing
        {0x0, 0x1, 2, 1},    // back: runs
        {0x10, 0x10, 2, 2},  // every effect bypassed: reset once more
        {0x10, 0x10, 2, 2}, {0x0, 0x10, 3, 2},
    };
    for (uint32_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        stage.SetBypass(frames[i].bits, frames[i].mask);
        MixOneFrame(0.5f);
        EXPECT_EQ(gain->calls.executes, frames[i].executes);
        EXPECT_EQ(gain->calls.resets - resetsAtStart, frames[i].resets);
    }
}

TEST_F(MixBusStageTest, VolumesAreReadInDecibelsAndRampIntoTheOutput) {
    bus->SetBusVolume(-6.0f);
    bus->SetBusLFE(-12.0f);
    ASSERT_EQ(stage.Init(0x3F, kStageFrames, bus), AU_Success);
    stage.BeginFrame();
    EXPECT_FLOAT_EQ(stage.VolumeDb(), bus->GetVolume(0));
    // The exact comparison holds because the expected gain comes from the same DbToLinear; another
    // formula could differ in the last bit.
    EXPECT_EQ(stage.CurrentVolume(), AuMath::DbToLinear(stage.VolumeDb()));
    // Previous equals current on the first frame, so a new stage does not fade in from silence.
    EXPECT_EQ(stage.PreviousVolume(), stage.CurrentVolume());
    EXPECT_EQ(stage.CurrentLFE(), AuMath::DbToLinear(stage.LFEDb()));
    EXPECT_EQ(stage.PreviousLFE(), stage.CurrentLFE());
    const float volume = stage.CurrentVolume();
    const float lfe = stage.CurrentLFE();

    // A volume set while the stage renders ramps from the old gain.
    stage.SetVolume(-3.0f);
    float next[8];
    float previous[8];
    ASSERT_EQ(stage.GetOutput(next, previous), &stage.Buffer());
    const float raised = AuMath::DbToLinear(-3.0f);
    for (uint32_t speaker = 0; speaker < 5; ++speaker) {
        EXPECT_EQ(next[speaker], raised) << speaker;
        EXPECT_EQ(previous[speaker], volume) << speaker;
    }
    // The LFE has a volume of its own, so SetVolume leaves it alone.
    EXPECT_EQ(next[AuSpeaker_Lfe], lfe);
    EXPECT_EQ(previous[AuSpeaker_Lfe], lfe);
    // GetOutput has a side effect: the gain just handed out becomes the next starting point. A
    // second call in the same frame would lose the ramp.
    EXPECT_EQ(stage.PreviousVolume(), raised);

    // The next frame starts where this one ended.
    stage.GetOutput(next, previous);
    EXPECT_EQ(previous[AuSpeaker_Center], raised);
}

TEST_F(MixBusStageTest, EnvironmentVolumesScaleTheGainsUpToUnity) {
    auto* environment = MakeFx<CAuEnvironment>(kStageEnvironment, fv_test_plugins::kGainKey);
    environment->volumes = AuSpeakerVolumes{2.0f, 0.5f, 1.0f, 1.0f, 1.0f, 2.0f};
    bus->SetEnvironmentBus(true);
    ASSERT_EQ(stage.Init(0x3F, kStageFrames, bus), AU_Success);
    // A nonzero id puts the environment into slot 0 in place of the bus's own effects.
    stage.SetupEffects(kStageEnvironment);
    ASSERT_NE(GainIn(0), nullptr);  // the environment's own effect, in slot 0
    EXPECT_EQ(stage.Slot(0).effectId, kStageEnvironment);
    EXPECT_EQ(stage.Slot(0).flags, 0);
    EXPECT_EQ(stage.Slot(1).plugin, nullptr);

    stage.BeginFrame();
    stage.SetVolume(-1.94f);  // about 0.8
    stage.SetLFE(-1.94f);
    float next[8];
    float previous[8];
    stage.GetOutput(next, previous);
    const float volume = stage.CurrentVolume();
    // The cap checks need a volume above 0.5, where doubling passes 1: 0.8 * 2 = 1.6 is held at 1,
    // while 0.8 * 0.5 = 0.4 goes through unchanged.
    ASSERT_NEAR(volume, 0.8f, 0.01f);
    EXPECT_EQ(next[AuSpeaker_FrontLeft], 1.0f);  // not 1.6
    EXPECT_EQ(next[AuSpeaker_FrontRight], volume * 0.5f);
    EXPECT_EQ(next[AuSpeaker_Lfe], 1.0f);
}

TEST_F(MixBusStageTest, ShortVoiceIsPaddedWithSilenceBeforeMixing) {
    ASSERT_EQ(stage.Init(0x3, kStageFrames, bus), AU_Success);
    std::vector<float> samples(2 * kStageFrames, 7.0f);  // the tail holds stale samples
    std::fill_n(samples.begin(), 100, 0.25f);
    std::fill_n(samples.begin() + kStageFrames, 100, 0.25f);
    AuMixBuffer voice{samples.data(), 0x3, AU_DataReady, kStageFrames, 100};
    stage.BeginFrame();
    stage.MixIn(voice, StraightGains());
    // MixIn changes the caller's buffer: frames 100 to 255 of each plane become zeros and
    // validFrames goes from 100 to 256. The samples must be writable, with room for maxFrames in
    // each plane.
    EXPECT_EQ(voice.validFrames, kStageFrames);
    EXPECT_EQ(samples[150], 0.0f);
    EXPECT_EQ(stage.GetState(), CAuMixBusStage::Mixing);
    EXPECT_EQ(stage.Buffer().state, AU_DataReady);
    // Frame 99 is the last real one and frame 100 the first padded one, where a stale tail would
    // show as 7.
    EXPECT_EQ(stage.Buffer().Plane(0)[99], 0.25f);
    EXPECT_EQ(stage.Buffer().Plane(1)[100], 0.0f);
    EXPECT_EQ(stage.Buffer().validFrames, kStageFrames);
}

TEST_F(MixBusStageTest, TakesBuffersOfEveryLayoutOntoItsOwn) {
    ASSERT_EQ(stage.Init(0x3, kStageFrames, bus), AU_Success);
    std::vector<float> samples(8 * kStageFrames, 1.0f);
    AuVoiceGains gains{};  // every channel to the centre
    for (uint32_t c = 0; c < 6; ++c)
        gains.next[c].values[AuSpeaker_Center] = gains.previous[c].values[AuSpeaker_Center] = 1.0f;

    AuMixBuffer empty{samples.data(), 0x3, AU_DataReady, kStageFrames, 0};
    AuMixBuffer sevenOne{samples.data(), 0x63F, AU_DataReady, kStageFrames, kStageFrames};
    stage.MixIn(empty, gains);     // no frames
    stage.MixIn(sevenOne, gains);  // wider than the gains
    // A refused buffer leaves no trace: the stage stays idle and its buffer is not marked ready.
    EXPECT_EQ(stage.Buffer().state, AU_NoMoreData);
    EXPECT_EQ(stage.GetState(), CAuMixBusStage::Idle);

    AuMixBuffer mono{samples.data(), 0x4, AU_DataReady, kStageFrames, kStageFrames};
    stage.MixIn(mono, gains);
    EXPECT_FLOAT_EQ(stage.Buffer().Plane(0)[10], std::sqrt(0.5f));
    EXPECT_EQ(stage.GetState(), CAuMixBusStage::Mixing);

    // A 5.1 buffer into this stereo stage folds onto its two planes.
    AuMixBuffer surround{samples.data(), 0x3F, AU_DataReady, kStageFrames, kStageFrames};
    stage.MixInByOutput(surround, gains);
    // This mix adds to the one before. All six channels, the LFE channel included, are sent to the
    // centre here, so six shares of 0.707 join the one already there, about 4.95 in all.
    EXPECT_FLOAT_EQ(stage.Buffer().Plane(1)[10], 7.0f * std::sqrt(0.5f));
}

// ResetBuffer empties the buffer, but gives up Mixing only if nothing was mixed since the last
// reset. The reset inside MixOneFrame therefore keeps the state, and the second one, with no mix
// in between, turns it to Idle.
TEST_F(MixBusStageTest, ResetGoesIdleOnlyAfterAFrameWithNothingMixed) {
    ASSERT_EQ(stage.Init(0x3, kStageFrames, bus), AU_Success);
    MixOneFrame(0.5f);
    EXPECT_EQ(stage.GetState(), CAuMixBusStage::Mixing);
    EXPECT_EQ(stage.Buffer().state, AU_NoMoreData);
    EXPECT_EQ(stage.Buffer().validFrames, 0);
    EXPECT_EQ(stage.Buffer().Plane(0)[3], 0.0f);
    stage.ResetBuffer();
    EXPECT_EQ(stage.GetState(), CAuMixBusStage::Idle);
}

TEST_F(MixBusStageTest, SteadyFramesTakeNoBlock) {
    ASSERT_EQ(bus->SetFx(0, kStageGainFx, false), AU_Success);
    ASSERT_EQ(stage.Init(0x3, kStageFrames, bus), AU_Success);
    stage.SetupEffects(0);
    // The first frame may take blocks that are kept for reuse, so counting starts after it.
    MixOneFrame(0.25f);
    const uint32_t lower = LowerBytes();
    const uint32_t fromDefault = UsedBytes();
    for (int frame = 0; frame < 20; ++frame) MixOneFrame(0.25f);
    EXPECT_EQ(LowerBytes(), lower);
    EXPECT_EQ(UsedBytes(), fromDefault);
    // 1 + 20 frames: the effect really ran while the bytes were being compared.
    EXPECT_EQ(GainIn(0)->calls.executes, 21u);
}

TEST_F(MixBusStageTest, NodeReferenceAnswersNeutrallyWithoutNode) {
    const CAuMixBusNodeRef none;
    AuFxAnswer answer;
    none.GetFx(0, 0, answer);
    AuUniqueID media = 0;
    EXPECT_EQ(none.GetFxMediaId(0, 0, media), 0u);
    EXPECT_EQ(media, 0xFFFFFFFFu);
    EXPECT_EQ(answer.fx, nullptr);
    // Neutral means a 5.1 layout and 0 dB, which leaves the level unchanged, not silence.
    EXPECT_EQ(none.GetChannelMask(), 0x3Fu);
    EXPECT_EQ(none.GetBusVolume(), 0.0f);
    EXPECT_EQ(none.GetBusLFE(), 0.0f);
    EXPECT_EQ(none.GetID(), 0u);
    EXPECT_FALSE(none.HasEffects());
    EXPECT_FALSE(none.IsEnvironmentBus());
    EXPECT_FALSE(none.IsMasterBus());
    EXPECT_FALSE(none.GetBypassAllFx());
    EXPECT_EQ(none.GetOutputMixingBus(), nullptr);

    // The references are made before the bus gets its effect, yet HasEffects turns true later:
    // they read the node when asked.
    const CAuMixBusNodeRef plain(bus);
    const CAuMixBusNodeRef top(master);
    EXPECT_FALSE(plain.HasEffects());
    ASSERT_EQ(bus->SetFx(3, kStageGainFx, false), AU_Success);
    EXPECT_TRUE(plain.HasEffects());
    EXPECT_TRUE(top.IsMasterBus());
    EXPECT_FALSE(plain.IsMasterBus());
    EXPECT_EQ(plain.GetID(), kStageBus);
    bus->SetEnvironmentBus(true);
    plain.GetFx(0, kStageGainFx, answer);
    EXPECT_NE(answer.fx, nullptr);
    plain.GetFx(3, kStageGainFx, answer);  // an environment bus has slot 0 only
    // The answer still held slot 0's effect, so null also shows that a miss clears it.
    EXPECT_EQ(answer.fx, nullptr);
}

TEST_F(MixBusStageTest, ChildOutputFoldsIntoAStereoParent) {
    ASSERT_EQ(stage.Init(0x3F, kStageFrames, bus), AU_Success);
    CAuMixBusStage parent;
    ASSERT_EQ(parent.Init(0x3, kStageFrames, master), AU_Success);
    std::vector<float> samples(6 * kStageFrames, 1.0f);
    AuMixBuffer voice{samples.data(), 0x3F, AU_DataReady, kStageFrames, kStageFrames};
    stage.BeginFrame();
    stage.MixIn(voice, StraightGains());
    stage.SetVolume(-6.0f);  // the child's output glides down to this
    float next[8];
    float previous[8];
    AuMixBuffer* output = stage.GetOutput(next, previous);
    AuVoiceGains gains;
    // This turns the output's per-speaker gains into per-channel ones, so a child bus can be mixed
    // like a voice.
    AuBusOutputGains(output->channelMask, next, previous, gains);
    parent.BeginFrame();
    parent.MixIn(*output, gains);

    // Each side takes its front plane, and its rear plane and the centre at
    // half power each, all at the child's gain; the LFE plane stays out.
    const float side = 1.0f + 2.0f * std::sqrt(0.5f);
    const float end = AuMath::DbToLinear(-6.0f);
    EXPECT_FLOAT_EQ(parent.Buffer().Plane(0)[0], side);
    // The gain at -6 dB is about 0.501, so halfway through the buffer it is about 0.751, and the
    // side value 2.414 comes out near 1.812.
    EXPECT_NEAR(parent.Buffer().Plane(1)[128], side * (1.0f + 128 * (end - 1.0f) / 256), 1e-5f);
    // TearDown ends only the fixture's stage, so this one has to let go of the master bus here.
    parent.Term();
}

TEST_F(MixBusStageTest, EffectVisitsReachTheSlotsOfThatEffect) {
    ASSERT_EQ(bus->SetFx(0, kStageGainFx, false), AU_Success);
    // Slot 1 stays empty between the two, so a visit has to pass over the gap.
    ASSERT_EQ(bus->SetFx(2, kStageGainFx, false), AU_Success);
    ASSERT_EQ(stage.Init(0x3, kStageFrames, bus), AU_Success);
    EXPECT_EQ(stage.SetupEffects(0), AU_Success);
    EXPECT_TRUE(stage.HoldsEffect(kStageGainFx));
    EXPECT_FALSE(stage.HoldsEffect(kStageStretchFx));
    std::vector<AU::IAuPluginParam*> visited;
    // The lambda captures nothing; the list reaches it through the data pointer.
    stage.ForEachEffect(
        kStageGainFx,
        [](AU::IAuPluginParam& params, AuGameObjectID, void* data) {
            static_cast<std::vector<AU::IAuPluginParam*>*>(data)->push_back(&params);
        },
        &visited);
    EXPECT_EQ(visited,
              (std::vector<AU::IAuPluginParam*>{stage.Slot(0).params, stage.Slot(2).params}));
    stage.ReleaseEffects();
    EXPECT_FALSE(stage.HoldsEffect(kStageGainFx));
}

TEST_F(MixBusStageTest, MasterWriterInterleavesStereoAndFiveOneAndSilencesOtherLayouts) {
    const AuBusStageFactory factory = AuMixBusStages();
    // This array serves as both next and previous, so there is no ramp and a row's frames are
    // alike.
    const float next[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
    const struct {
        AuChannelMask mask;
        std::vector<float> frame;  // every interleaved frame
    } rows[] = {
        {0x3, {1.0f, 2.0f}},
        {0x3F, {1.0f, 2.0f, 3.0f, 3.0f, 4.0f, 5.0f}},  // LFE (6 x 0.5) fourth
        {0x63F, std::vector<float>(8, 0.0f)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << row.mask);
        const uint32_t channels = AuChannelCount(row.mask);
        std::vector<float> planes(channels * kStageFrames);
        for (uint32_t c = 0; c < channels; ++c)
            std::fill_n(planes.begin() + c * kStageFrames, kStageFrames, c + 1.0f);
        // A 9 left over would betray a sample not written. For mask 0x63F the writer must store
        // zeros and still report 256 valid frames.
        std::vector<float> frames(channels * kStageFrames, 9.0f);
        AuMixBuffer planar{planes.data(), row.mask, AU_DataReady, kStageFrames, kStageFrames};
        AuMixBuffer interleaved{frames.data(), row.mask, AU_DataNeeded, kStageFrames, 0};
        factory.writeOutput(planar, next, next, interleaved);
        EXPECT_EQ(interleaved.validFrames, kStageFrames);
        for (uint32_t k = 0; k < channels; ++k)
            EXPECT_EQ(frames[(kStageFrames - 1) * channels + k], row.frame[k]) << k;
    }
}

// The lower engine's master stage on these stages: the master bus's volume
// read through the bus traits, a child's output accepted with its gains, and
// the planes written as the sink's frames.
TEST_F(MixBusStageTest, MasterStageWritesTheMixAtTheMasterVolume) {
    master->SetBusVolume(-6.0f);
    CAuMasterBusStage output;
    output.Init(
        AuMixBusStages(), AuMixBusNodeTraits,
        []() -> CAuAudioNode* {
            // The reference added by the getter is given back at once, so the pointer returned is
            // borrowed. It stays good because the fixture keeps the master bus alive during the
            // test.
            CAuAudioNode* node = AuGetMasterBusAndAddRef();
            if (node != nullptr) node->Release();
            return node;
        },
        0x3);
    output.ReadVolumes();
    EXPECT_FLOAT_EQ(output.GetVolumeDb(), master->GetVolume(0));

    std::vector<float> planes(2 * kStageFrames, 0.5f);
    AuMixBuffer child{planes.data(), 0x3, AU_DataReady, kStageFrames, kStageFrames};
    const float unity[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    output.Accept(child, unity, unity);
    std::vector<float> frames(2 * kStageFrames, 9.0f);
    AuMixBuffer interleaved{frames.data(), 0x3, AU_DataNeeded, kStageFrames, 0};
    output.Output(interleaved);
    ASSERT_EQ(interleaved.validFrames, kStageFrames);
    const float gain = AuMath::DbToLinear(output.GetVolumeDb());
    // The first and last samples match because the gain does not ramp on the first frame: 0.5
    // comes out near 0.25 throughout.
    EXPECT_EQ(frames[0], 0.5f * gain);
    EXPECT_EQ(frames[2 * kStageFrames - 1], 0.5f * gain);
    output.ResetBuffer();
    output.Term();
}
