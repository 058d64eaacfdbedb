// Motion nodes through the whole engine: the bank writer's motion bank
// loads, a play starts a motion instance only for a device some player has,
// the node joins the master motion bus, and the offset counts in motion
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "CapturedTone.h"
#include "RecordingMotionDevice.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/MotionMgr.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/MotionNode.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "tools/bankgen/MotionItems.h"

namespace {

using fv_motion_test::kCompany;
using fv_motion_test::kDevice;
using fv_motion_test::kSilentDevice;
using fv_motion_test::RecordingMotionDevice;

constexpr AuGameObjectID kMotionObject = 21;

// Fixture for tests that play the bank's one motion node, whose single source is made for kCompany
// and kDevice. It starts with no motion device: a test that wants one calls AddDevice before it
// posts, since the play is where the devices are looked at.
class MotionNodePlay : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(bankgen::MakeMotionBank(kCompany, kDevice), kMotionObject);
        // The engine's start empties the registry.
        fv_motion_test::RegisterRecordingMotionDevices();
    }
    // The node as the bank made it; the bank keeps its reference.
    CAuMotionNode* Node() {
        // The lookup adds a reference that is given back at once, so the caller gets a borrowed
        // pointer and must not release it. It is null when the bank has no such node, which the
        // tests check before use.
        auto* node = static_cast<CAuMotionNode*>(g_pIndex->GetPtrAndAddRef(
            AuIdxAudioNode, bankgen::BankIdFromName(bankgen::kMotionNode)));
        if (node != nullptr) node->Release();
        return node;
    }
    // Listener 0 renders motion too; player 0 follows it.
    void AddDevice(uint32_t device) {
        ASSERT_EQ(AU::SoundEngine::SetListenerPipeline(0, true, true), AU_Success);
        ASSERT_EQ(AU::MotionEngine::AddPlayerMotionDevice(0, kCompany, device, nullptr),
                  AU_Success);
        Render(1);
    }
    // Walks the engine's list of instances and counts the motion ones, leaving audio instances
    // out. The caller holds the global lock during the walk.
    uint32_t MotionInstances() {
        uint32_t count = 0;
        for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
             each = each->nextInEngine) {
            if (each->IsMotion()) ++count;
        }
        return count;
    }
};

TEST_F(MotionNodePlay, TheBankItemGivesOneSourcePerDevice) {
    tov::ScopedLock guard(AuGlobalLock());
    CAuMotionNode* node = Node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->NodeType(), AuNodeMotionFx);
    ASSERT_EQ(node->NumSources(), 1u);
    const CAuMotionNode::Source* source = node->SourceAt(0);
    EXPECT_EQ(source->companyId, kCompany);
    EXPECT_EQ(source->deviceId, kDevice);
    // The key packs both ids: the company in the low 16 bits, the device from bit 16 up. Company 1
    // with device 2 would give 1 + 2 * 65536 = 131073.
    EXPECT_EQ(source->key, kCompany | kDevice << 16);
    EXPECT_EQ(node->FeedbackBus(), nullptr) << "no motion bus until it first plays";

    node->SetSourceVolumeOffset(source->key, -3.0f);
    EXPECT_FLOAT_EQ(node->GetSourceVolumeOffset(source->key), -3.0f);
    // Adding a key twice is no error: the call succeeds and the count stays at one.
    EXPECT_EQ(node->AddSource(source->key, 1, 2), AU_Success);
    EXPECT_EQ(node->NumSources(), 1u) << "a key already there adds nothing";
}

TEST_F(MotionNodePlay, WithoutItsDeviceNothingPlays) {
    Post(bankgen::kMotionEvent);
    Render(1);
    // Count() takes in instances of both kinds, so zero means that the event started no audio
    // instance in place of the motion one either.
    EXPECT_EQ(CAuUpperEngine::Count(), 0u);

    AddDevice(kSilentDevice);
    // The event is posted again because the first post came to nothing and does not start later,
    // when a device appears.
    Post(bankgen::kMotionEvent);
    Render(1);
    EXPECT_EQ(CAuUpperEngine::Count(), 0u) << "another kind of device does not play it";
}

TEST_F(MotionNodePlay, WithItsDeviceAMotionInstanceJoinsTheMasterMotionBus) {
    AddDevice(kDevice);
    Post(bankgen::kMotionEvent);
    Render(1);
    tov::ScopedLock guard(AuGlobalLock());
    EXPECT_EQ(MotionInstances(), 1u);
    CAuMotionNode* node = Node();
    ASSERT_NE(node, nullptr);
    // This getter adds a reference, so each use needs a matching Release, here once the pointer
    // has been compared.
    CAuAudioNode* master = AuGetDefaultMotionBusAndAddRef();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->ID(), bankgen::BankIdFromName(bankgen::kMotionMasterBus));
    // The bus is null until the first play, so this also shows that playing is what connects the
    // node.
    EXPECT_EQ(node->FeedbackBus(), master);
    master->Release();
}

// The buffers the device got of one kind, and whether one carried sound.
struct MotionReceived {
    uint32_t buffers = 0;
    bool heard = false;
    // Starts true and can only turn false. With no two-channel buffer it stays true, so it says
    // something only together with `buffers` and `heard`.
    bool sidesAlike = true;
};
// Looks only at buffers of the wanted rate. A wrong frame count is reported as a failure but does
// not stop the count, so the caller still gets full totals.
MotionReceived Received(const RecordingMotionDevice& device, bool motionRate, uint16_t frames) {
    MotionReceived got;
    for (const fv_motion_test::ReceivedBuffer& buffer : device.received) {
        if (buffer.motionRate != motionRate) continue;
        EXPECT_EQ(buffer.frames, frames);
        ++got.buffers;
        // A buffer whose first frame does not have two channels is counted, but says nothing about
        // sound or sides.
        if (buffer.firstFrame.size() != 2) continue;
        // Only the first frame of a buffer is examined. A sine may cross zero just there, so one
        // nonzero sample among all the buffers is enough.
        got.heard = got.heard || buffer.firstFrame[0] != 0.0f;
        got.sidesAlike = got.sidesAlike && buffer.firstFrame[0] == buffer.firstFrame[1];
    }
    return got;
}

TEST_F(MotionNodePlay, ItsVoiceFeedsTheDeviceAtTheMotionRate) {
    AddDevice(kDevice);
    Post(bankgen::kMotionEvent);
    Render(8);
    tov::ScopedLock guard(AuGlobalLock());
    ASSERT_EQ(RecordingMotionDevice::Live().size(), 1u);
    const RecordingMotionDevice& device = *RecordingMotionDevice::Live()[0];
    // Two frames are what one output buffer makes at the motion rate: 256 * 375 / 48000 = 2.
    const MotionReceived got = Received(device, true, 2);
    // Eight buffers were rendered; the bound leaves two of them for the start of the play.
    EXPECT_GE(got.buffers, 6u);
    EXPECT_TRUE(got.heard);
    EXPECT_TRUE(got.sidesAlike) << "a centred mono source drives both sides alike";
    EXPECT_EQ(Received(device, false, 256).buffers, 0u)
        << "a motion voice makes no audio-rate motion";
}

TEST_F(MotionNodePlay, ASoundUnderTheMotionBusFeedsTheDeviceFromItsAudio) {
    {
        // The tone has to hang under the motion bus before it is posted. The lock covers just this
        // change of the tree and is released before the rendering.
        tov::ScopedLock guard(AuGlobalLock());
        CAuAudioNode* master = AuGetDefaultMotionBusAndAddRef();
        ASSERT_NE(master, nullptr);
        EXPECT_EQ(master->AddChild(bankgen::BankIdFromName(bankgen::kMotionTone)), AU_Success);
        master->Release();
    }
    AddDevice(kDevice);
    Post(bankgen::kMotionToneEvent);
    Render(6);
    tov::ScopedLock guard(AuGlobalLock());
    ASSERT_EQ(RecordingMotionDevice::Live().size(), 1u);
    const MotionReceived got = Received(*RecordingMotionDevice::Live()[0], false, 256);
    EXPECT_GE(got.buffers, 4u);
    EXPECT_TRUE(got.heard);
    EXPECT_TRUE(got.sidesAlike);
}

// The counterpart of the test above: same device and same event, but the tone is not made a child
// of the motion bus. The device is live, yet its list stays empty for both rates.
TEST_F(MotionNodePlay, WithoutAMotionBusTheSoundFeedsNothing) {
    AddDevice(kDevice);
    Post(bankgen::kMotionToneEvent);
    Render(4);
    tov::ScopedLock guard(AuGlobalLock());
    ASSERT_EQ(RecordingMotionDevice::Live().size(), 1u);
    EXPECT_TRUE(RecordingMotionDevice::Live()[0]->received.empty());
}

// The largest magnitude of the first samples the device's motion-rate
// buffers brought from buffer `from` of its list on.
float MotionNodePeakFrom(const RecordingMotionDevice& device, size_t from) {
    // Stays 0 when no buffer qualifies, also when `from` is at the end of the list. With one
    // sample taken per buffer this is the peak of a coarse sampling, so two results compare well
    // only if the sine is sampled at like points or over whole periods.
    float peak = 0.0f;
    for (size_t i = from; i < device.received.size(); ++i) {
        const fv_motion_test::ReceivedBuffer& buffer = device.received[i];
        if (buffer.motionRate && !buffer.firstFrame.empty())
            peak = std::max(peak, std::fabs(buffer.firstFrame[0]));
    }
    return peak;
}

// Fixture for level and pitch tests: the device is already there before the test body runs, and
// the master motion bus is at hand as a borrowed pointer.
class MotionNodeLevels : public MotionNodePlay {
protected:
    void SetUp() override {
        MotionNodePlay::SetUp();
        AddDevice(kDevice);
        // The commands wait for the game's batch to close.
        AU::SoundEngine::RenderAudio();
        Render(1);
        ASSERT_EQ(RecordingMotionDevice::Live().size(), 1u);
        tov::ScopedLock guard(AuGlobalLock());
        bus = AuGetDefaultMotionBusAndAddRef();
        ASSERT_NE(bus, nullptr);
        bus->Release();  // the bank keeps it
    }
    const RecordingMotionDevice& Device() { return *RecordingMotionDevice::Live().at(0); }
    // Returns the first motion instance in the engine's list, or null. The caller holds the lock
    // for as long as it uses the pointer.
    CAuPlaybackInstance* PlayingMotion() {
        for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
             each = each->nextInEngine) {
            if (each->IsMotion()) return each;
        }
        return nullptr;
    }
    // Plays the rumble for 16 buffers (two of its periods and more): the peak
    // it reached and its instance's pitch.
    void PlayRumble(float& peak, float& pitch) {
        // The device's list keeps growing over the whole test, so its size before the post marks
        // where this play's buffers begin.
        const size_t from = Device().received.size();
        Post(bankgen::kMotionEvent);
        Render(16);
        tov::ScopedLock guard(AuGlobalLock());
        peak = MotionNodePeakFrom(Device(), from);
        CAuPlaybackInstance* instance = PlayingMotion();
        // A fatal assertion leaves only this function, which is why the results come back through
        // references and callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(instance, nullptr);
        pitch = instance->GetEffectivePitch();
    }
    // Ends the play before the next one starts. An instance left over could be the one
    // PlayingMotion finds, and its buffers would mix into the next peak.
    void StopRumble() {
        AU::SoundEngine::StopAll(kMotionObject);
        AU::SoundEngine::RenderAudio();
        Render(3);
    }

    CAuAudioNode* bus = nullptr;  // the master motion bus
};

TEST_F(MotionNodeLevels, TheSourceOffsetAndTheMotionBusCountFromThePlayStart) {
    const struct {
        const char* name;
        float sourceOffset;  // dB
        float busVolume;     // dB
        float busPitch;      // cents
        // Decibels of source and bus add up: -6 and -12 give -18, a ratio of 10^(-18 / 20), about
        // 0.126.
        float gainDb;        // expected, against the first row
    } rows[] = {{"as written", 0.0f, 0.0f, 0.0f, 0.0f},
                {"source offset", -6.0f, 0.0f, 0.0f, -6.0f},
                {"motion bus volume", 0.0f, -6.0f, 0.0f, -6.0f},
                {"both", -6.0f, -12.0f, 0.0f, -18.0f},
                {"motion bus pitch", 0.0f, 0.0f, 700.0f, 0.0f}};
    float reference = 0.0f;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            tov::ScopedLock guard(AuGlobalLock());
            CAuMotionNode* node = Node();
            ASSERT_NE(node, nullptr);
            // Every row writes all three values, zeros included, so nothing carries over from the
            // row before.
            node->SetSourceVolumeOffset(node->SourceAt(0)->key, row.sourceOffset);
            bus->AsPropertyNode()->SetBusVolume(row.busVolume);
            bus->AsPropertyNode()->SetBusPitch(row.busPitch);
        }
        float peak = 0.0f;
        float pitch = 0.0f;
        ASSERT_NO_FATAL_FAILURE(PlayRumble(peak, pitch));
        // Zero means not measured yet, so the first row, which has no offsets, becomes the
        // reference for the others.
        if (reference == 0.0f) reference = peak;
        // A silent or faint first play fails here, before the ratios could be mistaken for a level
        // error.
        EXPECT_GT(reference, 0.4f);
        EXPECT_FLOAT_EQ(pitch, row.busPitch);
        // The pitch row samples the sine elsewhere; its level is not compared.
        if (row.busPitch == 0.0f) {
            EXPECT_NEAR(peak / reference, std::pow(10.0f, row.gainDb / 20.0f), 0.01f);
        }
        StopRumble();
    }
}

TEST_F(MotionNodeLevels, MotionBusChangesReachThePlayingMotionOnceAndStay) {
    float before = 0.0f;
    float pitch = 0.0f;
    ASSERT_NO_FATAL_FAILURE(PlayRumble(before, pitch));
    {
        tov::ScopedLock guard(AuGlobalLock());
        bus->AsPropertyNode()->SetBusVolume(-6.0f);
        bus->AsPropertyNode()->SetBusPitch(-1200.0f);
        CAuPlaybackInstance* instance = PlayingMotion();
        ASSERT_NE(instance, nullptr);
        // The new pitch can be read under the same lock, with no buffer rendered since the change.
        EXPECT_FLOAT_EQ(instance->GetEffectivePitch(), -1200.0f) << "heard as the motion's pitch";
    }
    // Half speed: 16 buffers still cover a period of the sine.
    size_t from = Device().received.size();
    Render(16);
    {
        tov::ScopedLock guard(AuGlobalLock());
        // 0.5012 is 10^(-6 / 20), the bus volume alone.
        EXPECT_NEAR(MotionNodePeakFrom(Device(), from) / before, 0.5012f, 0.01f);
        // The values come again from the tree: nothing is counted twice.
        bus->RecalcNotification();
    }
    // Measures afresh after the recalculation. Had the bus values been added a second time, the
    // ratio would be about 0.251 (-12 dB) and the pitch -2400.
    from = Device().received.size();
    Render(16);
    tov::ScopedLock guard(AuGlobalLock());
    EXPECT_NEAR(MotionNodePeakFrom(Device(), from) / before, 0.5012f, 0.01f);
    CAuPlaybackInstance* instance = PlayingMotion();
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->GetEffectivePitch(), -1200.0f);
}

// The rows fit frames * 375 / rate with the fraction dropped: 100 frames at 48000 are 0.78 and
// count as 0. A rate of zero gives 0 instead of a division by zero.
TEST(MotionNodeFrames, OutputFramesCountInMotionFrames) {
    const struct {
        uint32_t frames;
        uint32_t rate;
        uint32_t motion;
    } rows[] = {{256, 48000, 2}, {256, 24000, 4},     {48000, 48000, 375},
                {100, 48000, 0}, {44100, 44100, 375}, {256, 0, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(CAuMotionNode::ToMotionFrames(row.frames, row.rate), row.motion)
            << row.frames << " at " << row.rate;
    }
}

TEST_F(MotionNodePlay, AnItemCutShortIsRefused) {
    bankgen::MotionNodeDescription description;
    description.id = 500;
    bankgen::MotionSource source;
    source.companyId = 1;
    source.deviceId = 2;
    description.sources.push_back(source);
    const bankgen::Item item = bankgen::MotionNodeItem(description);
    EXPECT_EQ(item.type, 17);
    // The copy holds the whole item, and only the size given to the cursor is cut. The refusal
    // must therefore come from the cursor's limit, not from missing bytes.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[item.body.size()]);
    std::copy(item.body.begin(), item.body.end(), copy.get());
    // Inside the source list, and past a count that promises more sources.
    tov::ScopedLock guard(AuGlobalLock());
    for (uint32_t size : {6u, 12u, 20u}) {
        // Each size gets a fresh node, so values read before one refusal cannot affect the next.
        // The test owns the node and releases it.
        CAuMotionNode* node = CAuMotionNode::Create(500);
        ASSERT_NE(node, nullptr);
        AuItemCursor cursor(copy.get(), size);
        EXPECT_EQ(node->SetInitialValues(cursor, false, false), AU_BankReadShort) << size;
        node->Release();
    }
}

}  // namespace
