// The plug-in voice source: a sound whose description names an effect object
// of a source plug-in plays what the plug-in makes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PluginFixture.h"
#include "audio/engine/core/PitchResampler.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/SourceDescriptor.h"
#include "audio/engine/objects/SrcPlugin.h"

namespace {

using fv_test_plugins::PluginTest;
using fv_test_plugins::TestSineSource;

// Each test runs one voice source without a mixer. An effect object comes first, then a playback
// instance whose descriptor names it by id, then the source made from that instance. EnsureStarted
// brings up the plug-in, so buffers, skips and seeks come only after it. The fixture keeps every
// object it made until teardown, and the test plug-in's own counters show which calls reached it.
constexpr AuUniqueID kSineFx = 0x5100;

// Owns the objects behind each voice. Sources are raw pointers that have to go through
// CAuVPLSrcNode::Destroy, while instances and descriptors are owned by unique_ptr.
class PluginSource : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // The frame counts and durations expected below are worked out at 48000 Hz, so the rate is
        // fixed here rather than left to what an earlier test set.
        ASSERT_EQ(CAuPitchResampler::SetOutputRate(48000), AU_Success);
    }
    void TearDown() override {
        // Teardown runs against the order of creation: a source was made from an instance, and an
        // instance was given a raw descriptor pointer. A test that destroys its sources early must
        // also empty m_sources, or they would be destroyed twice here.
        for (CAuVPLSrcNode* source : m_sources) CAuVPLSrcNode::Destroy(source);
        m_instances.clear();
        m_descriptors.clear();
        PluginTest::TearDown();
    }

    // A playing sound whose source is the plug-in of effect `fxId`.
    CAuPlaybackInstance* MakeInstance(AuUniqueID fxId) {
        auto descriptor = std::make_unique<CAuSourceDescriptor>();
        descriptor->SetPlugin(fxId);
        AuInstanceCreateInfo info;
        info.playingID = 31;
        auto instance = std::make_unique<CAuPlaybackInstance>(info);
        // The instance gets a bare pointer, so the descriptor is moved into m_descriptors to
        // outlive it. Moving the unique_ptr does not move the descriptor itself, and the pointer
        // stays good.
        instance->SetSourceDescriptor(descriptor.get());
        m_descriptors.push_back(std::move(descriptor));
        m_instances.push_back(std::move(instance));
        return m_instances.back().get();
    }
    // Returns null both when creation fails and when the source is of another kind. In the second
    // case it is already listed in m_sources and is still destroyed at teardown.
    CAuSrcPlugin* MakeSource(CAuPlaybackInstance* instance) {
        CAuVPLSrcNode* source = CAuVPLSrcNode::Create(instance);
        if (source != nullptr) m_sources.push_back(source);
        return dynamic_cast<CAuSrcPlugin*>(source);
    }
    // The cast is unchecked and the result is dereferenced, so call this only after a successful
    // start of an effect made with kSineKey.
    static TestSineSource& Sine(CAuSrcPlugin& source) {
        return *static_cast<TestSineSource*>(source.Plugin());
    }

    std::vector<std::unique_ptr<CAuSourceDescriptor>> m_descriptors;
    std::vector<std::unique_ptr<CAuPlaybackInstance>> m_instances;
    std::vector<CAuVPLSrcNode*> m_sources;
};

TEST_F(PluginSource, ASinePluginFillsTheVoicesBuffersUntilItEnds) {
    // 1 kHz at 0.25 for 600 frames.
    ASSERT_NE(MakeFx(kSineFx, fv_test_plugins::kSineKey, {1000.0f, 0.25f, 600.0f}), nullptr);
    CAuPlaybackInstance* instance = MakeInstance(kSineFx);
    CAuSrcPlugin* source = MakeSource(instance);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->EnsureStarted(), AU_Success);
    EXPECT_EQ(instance->SourceFormat().sampleRate, 48000u);
    EXPECT_EQ(instance->SourceFormat().packed, CAuSrcPlugin::kDefaultFormat);
    // In milliseconds: 600 frames / 48000 Hz = 12.5.
    EXPECT_FLOAT_EQ(source->GetDuration(), 12.5f);
    // The plug-in's context answers for this voice.
    TestSineSource& sine = Sine(*source);
    ASSERT_NE(sine.context, nullptr);
    EXPECT_EQ(sine.context->QueryPlayingId(), 31u);
    EXPECT_EQ(sine.context->QueryMaxFrames(), 256u);
    EXPECT_EQ(sine.context->QueryLoopCount(), instance->LoopCount());

    struct Expected {
        uint16_t frames;
        AURESULT state;
    };
    // Counts frames across buffers, so the samples of the second buffer are compared from frame
    // 256 on and a sine that restarted at a buffer's edge would fail.
    uint32_t first = 0;
    // 600 frames split as 256 + 256 + 88. The short last buffer carries its frames and
    // AU_NoMoreData together, so the end must not be read as an empty buffer.
    for (const Expected& expected :
         {Expected{256, AU_DataReady}, Expected{256, AU_DataReady}, Expected{88, AU_NoMoreData}}) {
        SCOPED_TRACE(testing::Message() << "buffer from frame " << first);
        AuMixBuffer buffer;
        buffer.maxFrames = 256;
        source->GetBuffer(buffer);
        ASSERT_EQ(buffer.validFrames, expected.frames);
        EXPECT_EQ(buffer.state, expected.state);
        EXPECT_EQ(buffer.channelMask, 0x4u);
        EXPECT_EQ(sine.calls.lastInputState, AU_DataNeeded);  // as the record entered
        for (uint32_t n = 0; n < buffer.validFrames; ++n) {
            ASSERT_FLOAT_EQ(buffer.data[n],
                            TestSineSource::Sample(1000.0f, 0.25f, 48000, first + n))
                << n;
        }
        first += buffer.validFrames;
        source->ReleaseBuffer();
    }
    AuMixBuffer none;
    source->GetBuffer(none);
    EXPECT_EQ(none.state, AU_NoMoreData);  // zero frames asked
}

TEST_F(PluginSource, OnlyLayoutsTheMixerTakesPlayAndARefusedStartLeavesNothing) {
    struct Row {
        const char* name;
        AuUniqueID fxId;
        AuPluginID key;
        float mask;
        AURESULT result;
    };
    // Taken before any source exists and compared after all are destroyed, so it covers the
    // refused rows as well as the playing ones.
    const uint32_t lowerBefore = UsedBytes(g_LEngineDefaultPoolId);
    for (const Row& row :
         {Row{"stereo", 0x10, fv_test_plugins::kSineKey, 3.0f, AU_Success},
          Row{"5.1", 0x11, fv_test_plugins::kSineKey, 63.0f, AU_Success},
          Row{"front left and centre", 0x12, fv_test_plugins::kSineKey, 5.0f, AU_Fail},
          Row{"an effect, not a source", 0x13, fv_test_plugins::kGainKey, 0.0f, AU_Fail},
          Row{"unknown plug-in", 0x14, AU::AuMakePluginKey(9, 9, 2), 0.0f, AU_Fail}}) {
        SCOPED_TRACE(row.name);
        // The channel mask travels as the plug-in's fourth float parameter and is cast back for
        // the comparison with the instance's mask below.
        ASSERT_NE(MakeFx(row.fxId, row.key, {440.0f, 0.5f, 0.0f, row.mask}), nullptr);
        CAuPlaybackInstance* instance = MakeInstance(row.fxId);
        CAuSrcPlugin* source = MakeSource(instance);
        // A source is made even for rows that cannot play; the refusal comes from EnsureStarted.
        ASSERT_NE(source, nullptr);
        // Measured after the effect, instance and source were made, so only what the start itself
        // allocates is compared.
        const uint32_t defaultBefore = UsedBytes(g_DefaultPoolId);
        EXPECT_EQ(source->EnsureStarted(), row.result);
        if (row.result != AU_Success) {
            EXPECT_EQ(source->Plugin(), nullptr);
            EXPECT_EQ(source->QueryPluginParam(), nullptr);
            EXPECT_EQ(UsedBytes(g_DefaultPoolId), defaultBefore);
            // Asking a source for data after a refused start must give AU_Fail rather than reach
            // for a plug-in that is not there.
            AuMixBuffer buffer;
            buffer.maxFrames = 256;
            source->GetBuffer(buffer);
            EXPECT_EQ(buffer.state, AU_Fail);
            continue;
        }
        EXPECT_EQ(instance->ChannelMask(), static_cast<uint32_t>(row.mask));
        AuMixBuffer buffer;
        buffer.maxFrames = 256;
        source->GetBuffer(buffer);
        EXPECT_EQ(buffer.state, AU_DataReady);
        ASSERT_EQ(buffer.validFrames, 256u);
        // Every plane carries the sine.
        EXPECT_FLOAT_EQ(buffer.Plane(buffer.NumChannels() - 1)[5],
                        TestSineSource::Sample(440.0f, 0.5f, 48000, 5));
        source->ReleaseBuffer();
    }
    // The sources go before the pool is measured, and the list is cleared so that TearDown does
    // not destroy them again. Cached buffers would still count as used, so they are freed too.
    for (CAuVPLSrcNode* source : m_sources) CAuVPLSrcNode::Destroy(source);
    m_sources.clear();
    CAuLowerEngine::FreeCachedBuffers();
    EXPECT_EQ(UsedBytes(g_LEngineDefaultPoolId), lowerBefore);
}

// Either way the voice moves on by 256 frames: a plug-in that can skip gets one time skip and no
// execute, one that cannot is asked and then executed once.
TEST_F(PluginSource, VirtualVoicesSkipThroughThePluginOrRenderWhenItCannot) {
    for (const bool canSkip : {false, true}) {
        SCOPED_TRACE(canSkip ? "skips" : "renders");
        // The first pass's effect object still exists during the second pass, so each has its own
        // id.
        const AuUniqueID fxId = canSkip ? 0x21 : 0x20;
        ASSERT_NE(MakeFx(fxId, fv_test_plugins::kSineKey,
                         {440.0f, 0.5f, 0.0f, 0.0f, canSkip ? 1.0f : 0.0f}),
                  nullptr);
        CAuSrcPlugin* source = MakeSource(MakeInstance(fxId));
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->EnsureStarted(), AU_Success);
        TestSineSource& sine = Sine(*source);
        // Passed by reference: it goes in as the frames wanted and comes back as the frames
        // skipped.
        uint32_t frames = 256;
        EXPECT_EQ(source->TimeSkip(frames), AU_DataReady);
        EXPECT_EQ(frames, 256u);
        EXPECT_EQ(sine.position, 256u);
        EXPECT_EQ(sine.calls.timeSkips, 1u);
        EXPECT_EQ(sine.calls.executes, canSkip ? 0u : 1u);

        // Starting over from the beginning resets it; resuming later does not.
        const uint32_t resets = sine.calls.resets;
        source->SuspendForVirtual(AuVirtualQueue_FromElapsedTime);
        EXPECT_EQ(sine.calls.resets, resets);
        source->SuspendForVirtual(AuVirtualQueue_FromBeginning);
        EXPECT_EQ(sine.calls.resets, resets + 1);
        EXPECT_EQ(sine.position, 0u);
    }
}

TEST_F(PluginSource, SeeksByTimeOrPercentageReachThePlugin) {
    // 4800 frames: 100 ms.
    ASSERT_NE(MakeFx(kSineFx, fv_test_plugins::kSineKey, {440.0f, 0.5f, 4800.0f}), nullptr);
    CAuPlaybackInstance* instance = MakeInstance(kSineFx);
    CAuSrcPlugin* source = MakeSource(instance);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(source->EnsureStarted(), AU_Success);
    TestSineSource& sine = Sine(*source);

    // With no seek pending this succeeds without calling the plug-in.
    EXPECT_EQ(source->ApplyStartSeek(), AU_Success);
    EXPECT_EQ(sine.calls.seeks, 0u);  // nothing asked
    // 25 ms x 48 frames per ms = frame 1200.
    instance->SeekByTime(25, false);
    EXPECT_EQ(source->ApplyStartSeek(), AU_Success);
    EXPECT_EQ(sine.calls.lastSeekFrame, 1200u);
    // Applying a seek uses it up, so a later call does not repeat it.
    EXPECT_FALSE(instance->IsSeekPending());
    // A fraction of the whole length: 0.75 x 4800 = frame 3600.
    instance->SeekByPercent(0.75f, false);
    EXPECT_EQ(source->Seek(), AU_Success);
    EXPECT_EQ(sine.calls.lastSeekFrame, 3600u);
    EXPECT_FALSE(instance->IsSeekPending());
    EXPECT_FALSE(instance->IsSeekByPercent());
    EXPECT_EQ(sine.calls.seeks, 2u);
}

}  // namespace
