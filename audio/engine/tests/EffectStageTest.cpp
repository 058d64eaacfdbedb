// Effect stages of the voice: bypass, tails, the out-of-place stretcher's
// pulls and time skips, virtual-voice calls, and which plug-ins a voice runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PluginFixture.h"
#include "audio/engine/objects/VPLEffectStage.h"

namespace {

using fv_test_plugins::PluginTest;
using fv_test_plugins::TestGainEffect;
using fv_test_plugins::TestStretchEffect;

// Pulls audio through one effect stage at a time and compares the samples, states and call counts
// with worked-out values. FxStageInput makes up the input and logs calls that reach it; Make
// creates a stage around a test plug-in and links it to such an input; FxPullFrame then runs one
// buffer through: get, feed while data is needed, copy, release. Since each input sample is known
// from its frame number, the tests can tell which input frame an output sample came from. The last
// test creates stages directly, to check plug-in choice, formats and memory.
constexpr AuChannelMask kFxStereo = 0x3;

AuAudioFormat FxStereoFloat() {
    AuAudioFormat format;
    AuSampleFormat(format, 48000, kFxStereo, 32, 8, AU_FLOAT, AU_NONINTERLEAVED);
    return format;
}

// Frame n of channel c of the input.
float FxInputSample(uint32_t n, uint32_t c) {
    // The + 1 keeps frame 0 from being silent (it is 0.001), so it differs from the zeros a delay
    // puts out. Channel 1 lies 10 higher, so data from the wrong channel stands out.
    return static_cast<float>(n + 1) * 0.001f + static_cast<float>(c) * 10.0f;
}

// Stands in for the pitch stage: hands out stereo buffers of up to 256
// frames until `total` frames are out (the last with AU_NoMoreData), each
// with its position; logs what reaches it from below.
class FxStageInput : public CAuVPLNode {
public:
    explicit FxStageInput(uint32_t total) : m_total(total), m_storage(2 * 256) {}

    void GetBuffer(AuMixBuffer& buffer) {
        ++pulls;
        // The same storage is refilled for each buffer, so a second request before the release
        // would overwrite frames still in use.
        EXPECT_EQ(outstanding, 0) << "a buffer was asked for before the last went back";
        const uint32_t frames = std::min<uint32_t>(256, m_total - m_delivered);
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t n = 0; n < frames; ++n)
                m_storage[c * 256 + n] = FxInputSample(m_delivered + n, c);
        }
        buffer.data = m_storage.data();
        buffer.channelMask = kFxStereo;
        buffer.maxFrames = 256;
        buffer.validFrames = static_cast<uint16_t>(frames);
        // m_delivered is still the count before this buffer, so the position is that of its first
        // frame; it is raised only further down.
        buffer.position = AuPositionInfo{m_delivered, 1.0f, m_total, 48000};
        // Two cues inside the first buffer.
        buffer.markers = m_delivered == 0 ? m_cues : nullptr;
        // Frames 10 and 200 lie in different halves of the 256, so a stretcher that gives out half
        // an input buffer at a time has to part them.
        buffer.markerCount = m_delivered == 0 ? 2 : 0;
        m_delivered += frames;
        // The last frames and AU_NoMoreData come in the same buffer; no empty one follows.
        buffer.state = m_delivered == m_total ? AU_NoMoreData : AU_DataReady;
        ++outstanding;
    }
    void ReleaseBuffer() override {
        ++releases;
        --outstanding;
    }
    AURESULT TimeSkip(uint32_t& frames) override {
        log += "skip " + std::to_string(frames) + " ";
        return AU_DataReady;
    }
    void SuspendForVirtual(AuVirtualQueueBehavior behavior) override {
        log += "suspend " + std::to_string(behavior) + " ";
    }
    AURESULT ResumeFromVirtual(AuVirtualQueueBehavior, bool) override {
        log += "resume ";
        // Differs from what a finished stage answers by itself, AU_Success, so seeing this code
        // come back shows that the call went up to the input.
        return AU_FormatNotReady;
    }
    AURESULT Restart() override {
        log += "restart ";
        return AU_Success;
    }

    int pulls = 0;
    int releases = 0;
    int outstanding = 0;
    std::string log;

private:
    uint32_t m_total;
    uint32_t m_delivered = 0;
    std::vector<float> m_storage;
    AuBufferMarker m_cues[2] = {{nullptr, 10, {1, 10, nullptr}}, {nullptr, 200, {2, 200, nullptr}}};
};

// One buffer of a voice with one effect slot, pulled as the lower engine
// does: the stage first, input while it needs some, then the release.
struct FxFrame {
    AURESULT state;
    std::vector<float> left;  // the valid frames of channel 0
    AuPositionInfo position;
    std::vector<uint32_t> cues;  // marker ids
};

FxFrame FxPullFrame(CAuVPLEffectStage& stage, FxStageInput& input) {
    AuMixBuffer record;
    record.maxFrames = 256;
    record.channelMask = kFxStereo;
    // The stage is asked first because it may still have output of its own: the second half of a
    // stretched buffer or an effect's tail. Input is pulled only on AU_DataNeeded.
    stage.GetBuffer(record);
    // The guard makes a stage that keeps asking for input fail a check rather than hang the run.
    for (int guard = 0; record.state == AU_DataNeeded && guard < 8; ++guard) {
        input.GetBuffer(record);
        stage.ProcessBuffer(record);
    }
    FxFrame frame{record.state, {}, record.position, {}};
    // Samples must be copied before the release hands the buffer back. Channels are planar, so the
    // first validFrames floats are channel 0.
    if (record.data != nullptr) frame.left.assign(record.data, record.data + record.validFrames);
    for (uint32_t i = 0; i < record.markerCount; ++i)
        frame.cues.push_back(record.markers[i].marker.identifier);
    stage.ReleaseBuffer();
    return frame;
}

class EffectStages : public PluginTest {
protected:
    // A stage of the effect, linked to `input`.
    CAuVPLEffectStage* Make(AuPluginID key, const std::vector<float>& params, FxStageInput& input) {
        CAuFxBase* fx = MakeFx(0x100 + static_cast<AuUniqueID>(m_stages.size()), key, params);
        // ASSERT cannot be used in a function that returns a value, so failures are recorded with
        // EXPECT and reported as null for the caller to assert on.
        EXPECT_NE(fx, nullptr);
        if (fx == nullptr) return nullptr;
        CAuVPLEffectStage* stage = nullptr;
        EXPECT_EQ(CAuVPLEffectStage::Create(*fx, 1, nullptr, FxStereoFloat(), stage), AU_Success);
        if (stage == nullptr) return nullptr;
        stage->SetInput(&input);
        m_stages.push_back(stage);
        return stage;
    }
    void TearDown() override {
        // The inputs are locals of the test bodies and are already gone here, so destroying a
        // stage must not call up its chain.
        for (CAuVPLEffectStage* stage : m_stages) CAuVPLEffectStage::Destroy(stage);
        PluginTest::TearDown();
    }
    std::vector<CAuVPLEffectStage*> m_stages;
};

TEST_F(EffectStages, ABypassedEffectPassesBuffersUntouchedAndResetsOnce) {
    FxStageInput input(100000);
    auto* stage =
        static_cast<CAuVPLInPlaceEffectStage*>(Make(fv_test_plugins::kGainKey, {0.5f}, input));
    ASSERT_NE(stage, nullptr);
    auto& plugin = *static_cast<TestGainEffect*>(stage->InPlacePlugin());
    EXPECT_EQ(plugin.calls.resets, 1u);  // the one after Init

    // Seven buffers, four of them not bypassed, so four executes. The three bypassed ones in a row
    // add a single reset to the one after Init, two in all.
    const bool bypass[] = {false, false, true, true, true, false, false};
    uint32_t first = 0;
    for (bool bypassed : bypass) {
        SCOPED_TRACE(testing::Message() << "frame from " << first << " bypassed " << bypassed);
        stage->SetBypass(bypassed);
        const FxFrame frame = FxPullFrame(*stage, input);
        ASSERT_EQ(frame.left.size(), 256u);
        const float gain = bypassed ? 1.0f : 0.5f;
        EXPECT_FLOAT_EQ(frame.left[0], FxInputSample(first, 0) * gain);
        EXPECT_FLOAT_EQ(frame.left[255], FxInputSample(first + 255, 0) * gain);
        first += 256;
    }
    EXPECT_EQ(plugin.calls.resets, 2u);
    EXPECT_EQ(plugin.calls.executes, 4u);
    EXPECT_EQ(input.releases, input.pulls);
}

TEST_F(EffectStages, AnEffectKeepsProducingItsTailAfterItsInputEnds) {
    // 600 frames through a delay of 300: 900 frames out, in four buffers.
    FxStageInput input(600);
    auto* stage = static_cast<CAuVPLInPlaceEffectStage*>(
        Make(fv_test_plugins::kGainKey, {0.5f, 300.0f}, input));
    ASSERT_NE(stage, nullptr);
    auto& plugin = *static_cast<TestGainEffect*>(stage->InPlacePlugin());
    std::vector<float> out;
    std::vector<AURESULT> states;
    for (int i = 0; i < 6 && (states.empty() || states.back() != AU_NoMoreData); ++i) {
        const FxFrame frame = FxPullFrame(*stage, input);
        states.push_back(frame.state);
        out.insert(out.end(), frame.left.begin(), frame.left.end());
    }
    // The third input buffer has 88 frames; 168 of tail fill it up to 256, and the remaining 132
    // make the fourth: 168 + 132 is the delay of 300.
    EXPECT_EQ(states,
              (std::vector<AURESULT>{AU_DataReady, AU_DataReady, AU_DataReady, AU_NoMoreData}));
    ASSERT_EQ(out.size(), 900u);
    for (uint32_t n = 0; n < 900; ++n) {
        // The delay puts out 300 zeros first, then the input at half gain: frame 300 is 0.001 x
        // 0.5.
        const float expected = n < 300 ? 0.0f : FxInputSample(n - 300, 0) * 0.5f;
        ASSERT_FLOAT_EQ(out[n], expected) << n;
    }
    // The last buffer was the effect's own, empty when it reached the plug-in.
    EXPECT_TRUE(stage->IsFinished());
    EXPECT_EQ(plugin.calls.lastInputState, AU_NoMoreData);
    EXPECT_EQ(plugin.calls.lastInputFrames, 0u);
    EXPECT_EQ(input.pulls, 3);
    EXPECT_EQ(input.releases, 3);
}

TEST_F(EffectStages, AStretcherAsksForInputEveryOtherBuffer) {
    FxStageInput input(512);
    auto* stage =
        static_cast<CAuVPLOutOfPlaceEffectStage*>(Make(fv_test_plugins::kStretchKey, {}, input));
    ASSERT_NE(stage, nullptr);
    std::vector<float> out;
    std::vector<int> pulls;
    std::vector<uint32_t> positions;
    std::vector<std::vector<uint32_t>> cues;
    FxFrame frame{AU_DataNeeded, {}, AU_NO_POSITION, {}};
    for (int i = 0; i < 6 && frame.state != AU_NoMoreData; ++i) {
        const int before = input.pulls;
        frame = FxPullFrame(*stage, input);
        pulls.push_back(input.pulls - before);
        cues.push_back(frame.cues);
        out.insert(out.end(), frame.left.begin(), frame.left.end());
        // The last, empty buffer has no position, so five pulls give four entries.
        if (AuHasPosition(frame.position)) {
            positions.push_back(frame.position.position);
            // The input moves half as fast as the output.
            EXPECT_GT(frame.position.rate, 0.5f);
            EXPECT_LT(frame.position.rate, 0.52f);
        }
    }
    EXPECT_EQ(frame.state, AU_NoMoreData);
    // Each 256 input frames make 512, two output buffers, so the input is asked every other time;
    // the fifth pull brings only AU_NoMoreData.
    EXPECT_EQ(pulls, (std::vector<int>{1, 0, 1, 0, 0}));
    // 256 frames out use up 128 in, so the positions step by 128.
    EXPECT_EQ(positions, (std::vector<uint32_t>{0, 128, 256, 384}));
    // Each cue leaves with the output of the input half that held it.
    EXPECT_EQ(cues, (std::vector<std::vector<uint32_t>>{{1}, {2}, {}, {}, {}}));
    ASSERT_EQ(out.size(), 1024u);
    // Each input frame comes out twice: outputs 6 and 7 are both input frame 3.
    for (uint32_t n = 0; n < 1024; ++n) ASSERT_FLOAT_EQ(out[n], FxInputSample(n / 2, 0)) << n;
    EXPECT_EQ(input.releases, 2);
    EXPECT_EQ(input.outstanding, 0);
}

TEST_F(EffectStages, SkippingTimeThroughAStretcherSkipsItsInputEverySecondBlock) {
    FxStageInput stretchInput(100000);
    FxStageInput gainInput(100000);
    CAuVPLEffectStage* stretch = Make(fv_test_plugins::kStretchKey, {}, stretchInput);
    CAuVPLEffectStage* gain = Make(fv_test_plugins::kGainKey, {}, gainInput);
    ASSERT_NE(stretch, nullptr);
    ASSERT_NE(gain, nullptr);
    std::string expected;
    for (int block = 1; block <= 6; ++block) {
        // The count is passed by reference and may be changed, so it is set again before each
        // call.
        uint32_t frames = 256;
        EXPECT_EQ(stretch->TimeSkip(frames), AU_DataReady);
        EXPECT_EQ(frames, 256u);
        // A block of 256 uses 128 input frames, and the input is told only once a whole 256 is
        // due. Six blocks are 768 input frames, three skips.
        if (block % 2 == 0) expected += "skip 256 ";
        EXPECT_EQ(stretchInput.log, expected) << "after block " << block;
        frames = 256;
        EXPECT_EQ(gain->TimeSkip(frames), AU_DataReady);
    }
    EXPECT_EQ(gainInput.log, "skip 256 skip 256 skip 256 skip 256 skip 256 skip 256 ");
    EXPECT_EQ(
        static_cast<TestGainEffect*>(static_cast<CAuVPLInPlaceEffectStage*>(gain)->InPlacePlugin())
            ->calls.timeSkips,
        6u);
}

TEST_F(EffectStages, VirtualVoiceCallsResetTheEffectAndGoUpTheChain) {
    FxStageInput input(2000);
    auto* stage =
        static_cast<CAuVPLOutOfPlaceEffectStage*>(Make(fv_test_plugins::kStretchKey, {}, input));
    ASSERT_NE(stage, nullptr);
    auto& plugin = *static_cast<TestStretchEffect*>(stage->OutOfPlacePlugin());
    ASSERT_EQ(FxPullFrame(*stage, input).state, AU_DataReady);
    ASSERT_EQ(input.outstanding, 1);  // half of the input still buffered

    // Resume keeps the plug-in as it is; the others reset it and drop input.
    stage->SuspendForVirtual(AuVirtualQueue_Resume);
    EXPECT_EQ(plugin.calls.resets, 1u);
    EXPECT_EQ(input.outstanding, 1);
    // The plug-in is reset and the half-used input buffer goes back, or it would stay held while
    // the voice is virtual.
    stage->SuspendForVirtual(AuVirtualQueue_FromElapsedTime);
    EXPECT_EQ(plugin.calls.resets, 2u);
    EXPECT_EQ(input.outstanding, 0);
    EXPECT_EQ(stage->ResumeFromVirtual(AuVirtualQueue_FromElapsedTime, true), AU_FormatNotReady);
    EXPECT_EQ(stage->Restart(), AU_Success);
    EXPECT_EQ(plugin.calls.resets, 3u);
    // The behaviours print as numbers: 2 for Resume, 1 for FromElapsedTime.
    EXPECT_EQ(input.log, "suspend 2 suspend 1 resume restart ");

    // A finished stage answers for itself.
    FxStageInput shortInput(100);
    auto* finished = Make(fv_test_plugins::kGainKey, {}, shortInput);
    ASSERT_NE(finished, nullptr);
    // 100 frames fit in one buffer and this gain has no delay, so the stage finishes on its first
    // pull.
    EXPECT_EQ(FxPullFrame(*finished, shortInput).state, AU_NoMoreData);
    ASSERT_TRUE(finished->IsFinished());
    uint32_t frames = 256;
    EXPECT_EQ(finished->TimeSkip(frames), AU_NoMoreData);
    EXPECT_EQ(finished->ResumeFromVirtual(AuVirtualQueue_FromBeginning, false), AU_Success);
    finished->SuspendForVirtual(AuVirtualQueue_FromElapsedTime);
    EXPECT_EQ(shortInput.log, "");
    // Of the two suspends of the finished stage, this is the one that clears the finished state,
    // and the input is told as well; the calls before it leave the log empty.
    finished->SuspendForVirtual(AuVirtualQueue_FromBeginning);
    EXPECT_FALSE(finished->IsFinished());
    EXPECT_EQ(shortInput.log, "suspend 0 ");
}

TEST_F(EffectStages, AVoiceRunsInPlaceAndOutOfPlaceEffectsButNoAsynchronousOne) {
    const uint32_t defaultBefore = UsedBytes(g_DefaultPoolId);
    const uint32_t lowerBefore = UsedBytes(g_LEngineDefaultPoolId);
    struct Row {
        const char* name;
        AuPluginID key;
        AURESULT result;
        bool inPlace;
    };
    AuUniqueID fxId = 0x200;
    for (const Row& row : {Row{"gain", fv_test_plugins::kGainKey, AU_Success, true},
                           Row{"stretch", fv_test_plugins::kStretchKey, AU_Success, false},
                           Row{"asynchronous", fv_test_plugins::kAsyncKey, AU_NotCompatible, false},
                           Row{"unknown", AU::AuMakePluginKey(99, 1, 3), AU_Fail, false}}) {
        SCOPED_TRACE(row.name);
        CAuFxBase* fx = MakeFx(++fxId, row.key, {0.25f});
        ASSERT_NE(fx, nullptr);
        // Measured after the effect is made, as the effect stays allocated; any growth from here
        // is the stage's and must be gone after a refusal or Destroy.
        const uint32_t withFx = UsedBytes(g_DefaultPoolId);
        CAuVPLEffectStage* stage = nullptr;
        EXPECT_EQ(CAuVPLEffectStage::Create(*fx, 3, nullptr, FxStereoFloat(), stage), row.result);
        EXPECT_EQ(stage != nullptr, row.result == AU_Success);
        if (stage == nullptr) {
            EXPECT_EQ(UsedBytes(g_DefaultPoolId), withFx) << "the refused plug-in was not let go";
            continue;
        }
        EXPECT_EQ(dynamic_cast<CAuVPLInPlaceEffectStage*>(stage) != nullptr, row.inPlace);
        EXPECT_EQ(stage->Slot(), 3u);
        // The plug-in runs on the voice's layout: planar float at the voice's rate.
        const AuAudioFormat given =
            row.inPlace ? static_cast<TestGainEffect*>(
                              static_cast<CAuVPLInPlaceEffectStage*>(stage)->InPlacePlugin())
                              ->format
                        : static_cast<TestStretchEffect*>(
                              static_cast<CAuVPLOutOfPlaceEffectStage*>(stage)->OutOfPlacePlugin())
                              ->format;
        EXPECT_EQ(given.sampleRate, 48000u);
        EXPECT_EQ(given.packed, FxStereoFloat().packed);
        EXPECT_EQ(given.GetChannelMask(), kFxStereo);
        EXPECT_EQ(stage->FxId(), fxId);
        // The voice's own copy of the parameters, not the effect's.
        auto* params = static_cast<fv_test_plugins::TestPluginParams*>(stage->Params());
        ASSERT_NE(params, nullptr);
        EXPECT_NE(stage->Params(), fx->Params());
        EXPECT_FLOAT_EQ(params->Get(fv_test_plugins::kGain, 1.0f), 0.25f);
        // Created without Make, so TearDown does not know this stage; it is destroyed here.
        CAuVPLEffectStage::Destroy(stage);
        EXPECT_EQ(UsedBytes(g_DefaultPoolId), withFx);
    }
    EXPECT_EQ(UsedBytes(g_LEngineDefaultPoolId), lowerBefore);
    EXPECT_GT(UsedBytes(g_DefaultPoolId), defaultBefore);  // the effects, freed at the end
}

}  // namespace
