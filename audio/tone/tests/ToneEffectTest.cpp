// The tone effect plug-in: its parameter block, the storage it takes at Init,
// the level ramps and mix, and its registration with the sound engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/plugin/PluginRegistry.h"
#include "audio/tone/ToneDesignerFX.h"
#include "audio/tone/tests/ToneTestRig.h"

namespace {

// Counts what the effect takes and gives back; can refuse after a number of
// allocations.
class CountingAllocator : public AU::IAuPluginMemAlloc {
public:
    // The limit is compared with all allocations made so far, not with the live ones, so freeing
    // memory does not earn another success. A refused request is not counted.
    void* Malloc(size_t size) override {
        if (failAfter >= 0 && allocations >= failAfter) return nullptr;
        ++allocations;
        ++live;
        return std::malloc(size);
    }
    // Each call lowers the live count, so a block freed twice or never shows up as a count other
    // than zero.
    void Free(void* memory) override {
        --live;
        std::free(memory);
    }
    int32_t allocations = 0;
    int32_t live = 0;
    // Negative means no limit; 0 refuses the very first request.
    int32_t failAfter = -1;
};

// Planar buffers of the engine's layout.
struct PlanarBuffer {
    // The planes lie one after another, each of the full frame count, so channel 1 starts at
    // sample index `frames`. All samples start at 0.
    PlanarBuffer(uint32_t channelMask, uint16_t frames)
        : samples(size_t(std::popcount(channelMask)) * frames) {
        buffer.data = samples.data();
        buffer.channelMask = channelMask;
        buffer.maxFrames = frames;
        buffer.validFrames = frames;
    }
    // The buffer points into this vector. A test that assigns a whole new signal must set the data
    // pointer again, because the assignment may move the storage.
    std::vector<float> samples;
    AuMixBuffer buffer;
};

// A failed assertion returns from this helper only; the calling test carries on.
void SetFloat(ToneDesignerFXParams& params, uint16_t id, float value) {
    ASSERT_EQ(params.SetParam(id, &value, sizeof value), AU_Success);
}
// Passes the raw four bytes of an int. This also serves the enables, which read just the first
// byte: 1 for the int 1.
void SetInt(ToneDesignerFXParams& params, uint16_t id, int32_t value) {
    ASSERT_EQ(params.SetParam(id, &value, sizeof value), AU_Success);
}

// An effect with its block, both from one counting allocator.
struct EffectRig {
    // Builds and initialises the parameter block but only creates the effect. Tests can therefore
    // set parameters first and have Init start from them, or change them afterwards to see a ramp.
    explicit EffectRig(uint32_t channelMask = 0x1, uint32_t sampleRate = 48000) {
        params = static_cast<ToneDesignerFXParams*>(CreateToneDesignerFXParams(&allocator));
        EXPECT_EQ(params->Init(&allocator, nullptr, 0), AU_Success);
        effect = static_cast<ToneDesignerFX*>(CreateToneDesignerFX(&allocator));
        // The 4 is the size of one sample, since each channel has its own plane; it does not grow
        // with the channel count.
        AuSampleFormat(format, sampleRate, channelMask, 32, 4, AU_FLOAT, AU_NONINTERLEAVED);
    }
    // The effect goes first because it was given the parameter block at Init. It is also
    // terminated when Init failed or never ran, and the balance check then proves that no path
    // leaks.
    ~EffectRig() {
        if (effect != nullptr) effect->Term(&allocator);
        params->Term(&allocator);
        EXPECT_EQ(allocator.live, 0);
    }
    AURESULT Init() { return effect->Init(&allocator, nullptr, params, format); }
    // Bit depth and hold are written as floats although the stage stores whole numbers, while the
    // model index is a true int parameter. Using the wrong helper would store a different value.
    void EnableAll() {
        for (uint16_t id : {kToneCutEnable, kToneDriveEnable, kToneEqEnable, kToneNoiseEnable,
                            kToneModelEnable, kToneGateEnable, kToneLofiEnable}) {
            SetInt(*params, id, 1);
        }
        SetFloat(*params, kToneDriveAmount, 60.0f);
        SetFloat(*params, kToneEqGain, 6.0f);
        SetFloat(*params, kToneNoiseLevel, -50.0f);
        SetInt(*params, kToneModelIndex, 8);
        SetFloat(*params, kToneLofiBitDepth, 4.0f);
        SetFloat(*params, kToneLofiHold, 2.0f);
    }
    CountingAllocator allocator;
    ToneDesignerFXParams* params = nullptr;
    ToneDesignerFX* effect = nullptr;
    AuAudioFormat format;
};

TEST(ToneDesignerFX, BypassIsTheIdentity) {
    EffectRig rig(0x3);
    ASSERT_EQ(rig.Init(), AU_Success);
    PlanarBuffer planes(0x3, 256);
    const std::vector<float> signal = SineSignal(440, 48000, 512, 0.8f);
    // The 512 samples fill both planes, 256 each, so the channels carry different parts of the
    // sine and a mix-up between them would show.
    std::copy(signal.begin(), signal.end(), planes.samples.begin());
    rig.effect->Execute(&planes.buffer);
    EXPECT_EQ(planes.samples, signal);
}

// The input gain still scales the dry signal; only the processed share disappears. The comparison
// is exact, so no trace of the enabled stages may leak in. Three passes let their state build up
// first.
TEST(ToneDesignerFX, MixZeroIsTheDrySignal) {
    EffectRig rig;
    rig.EnableAll();
    SetFloat(*rig.params, kToneMix, 0.0f);
    SetFloat(*rig.params, kToneInputGain, -6.0f);
    ASSERT_EQ(rig.Init(), AU_Success);
    // Setting the gain before Init means that the first buffer already runs at 10^(-6/20) =
    // 0.501187, without a ramp from 1.
    const float gain = rig.params->Values().levels.inputGain;
    EXPECT_NEAR(gain, 0.501187f, 1e-6f);
    PlanarBuffer planes(0x1, 256);
    const std::vector<float> signal = SineSignal(220, 48000, 256, 0.9f);
    for (int32_t pass = 0; pass < 3; ++pass) {
        planes.samples = signal;
        planes.buffer.data = planes.samples.data();
        rig.effect->Execute(&planes.buffer);
        for (size_t i = 0; i < signal.size(); ++i) ASSERT_EQ(planes.samples[i], signal[i] * gain);
    }
}

TEST(ToneDesignerFX, LevelChangesRampOverOneBuffer) {
    EffectRig rig;
    ASSERT_EQ(rig.Init(), AU_Success);
    PlanarBuffer planes(0x1, 256);
    std::fill(planes.samples.begin(), planes.samples.end(), 1.0f);
    rig.effect->Execute(&planes.buffer);
    EXPECT_EQ(planes.samples[255], 1.0f);

    SetFloat(*rig.params, kToneInputGain, -6.0f);
    std::fill(planes.samples.begin(), planes.samples.end(), 1.0f);
    rig.effect->Execute(&planes.buffer);
    EXPECT_EQ(planes.samples[0], 1.0f);
    // Sample i gets old + i * (new - old) / 256. Sample 0 therefore still has the old gain and
    // sample 255 is one step short of the new one; the next buffer starts exactly on target.
    EXPECT_NEAR(planes.samples[255], 1.0f + 255.0f * (0.501187f - 1.0f) / 256.0f, 1e-6f);
    std::fill(planes.samples.begin(), planes.samples.end(), 1.0f);
    rig.effect->Execute(&planes.buffer);
    for (float y : planes.samples) ASSERT_NEAR(y, 0.501187f, 1e-6f);

    // The output level ramps the processed signal only, and the mix its
    // share: 50 % at -inf dB output leaves half the dry signal.
    SetFloat(*rig.params, kToneInputGain, 0.0f);
    SetFloat(*rig.params, kToneMix, 50.0f);
    SetFloat(*rig.params, kToneOutputLevel, -200.0f);
    std::fill(planes.samples.begin(), planes.samples.end(), 1.0f);
    // This buffer carries the ramps, so its output is not checked. The next one is steady at 0.5 *
    // 1 + 0.5 * 0.
    rig.effect->Execute(&planes.buffer);
    std::fill(planes.samples.begin(), planes.samples.end(), 1.0f);
    rig.effect->Execute(&planes.buffer);
    for (float y : planes.samples) ASSERT_NEAR(y, 0.5f, 1e-6f);
}

TEST(ToneDesignerFX, SettingsApplyOncePerBufferAndNotOnEmptyOnes) {
    EffectRig rig;
    SetInt(*rig.params, kToneEqEnable, 1);
    ASSERT_EQ(rig.Init(), AU_Success);
    PlanarBuffer planes(0x1, 64);
    // An empty buffer must return before the settings are taken over. Clearing the flags here
    // would lose the change for the next real buffer.
    planes.buffer.validFrames = 0;
    rig.effect->Execute(&planes.buffer);
    EXPECT_TRUE(rig.params->Values().eq.changed);
    EXPECT_TRUE(rig.params->Values().cut.changed);
    planes.buffer.validFrames = 64;
    rig.effect->Execute(&planes.buffer);
    EXPECT_FALSE(rig.params->Values().eq.changed);
    // The cut stage is not enabled, yet its flag is cleared along with the others.
    EXPECT_FALSE(rig.params->Values().cut.changed);
}

TEST(ToneDesignerFXParams, SetParamReadsEachKindItsOwnWay) {
    CountingAllocator allocator;
    ToneDesignerFXParams params;
    ASSERT_EQ(params.Init(&allocator, nullptr, 0), AU_Success);
    EXPECT_FALSE(params.Values().drive.enabled);  // no bank data: every stage off
    // Float parameters with whole-number targets are cut towards zero: 7.9 becomes 7 and -2.5
    // becomes -2. Values beyond the int range saturate.
    SetFloat(params, kToneLofiBitDepth, 7.9f);
    EXPECT_EQ(params.Values().lofi.settings.bitDepthIndex, 7);
    SetFloat(params, kToneLofiHold, -2.5f);
    EXPECT_EQ(params.Values().lofi.settings.holdCount, -2);
    SetFloat(params, kToneLofiHold, 1e20f);
    EXPECT_EQ(params.Values().lofi.settings.holdCount, INT32_MAX);
    // An int parameter takes the bits as they are.
    const float asFloat = 3.0f;
    int32_t bits;
    std::memcpy(&bits, &asFloat, sizeof bits);
    SetFloat(params, kToneModelIndex, asFloat);
    // The float 3.0 arrives as its bit pattern 0x40400000, that is 1077936128, and not as 3.
    EXPECT_EQ(params.Values().model.settings.model, bits);
    SetFloat(params, kToneOutputLevel, -6.0f);
    EXPECT_NEAR(params.Values().levels.outputLevel, 0.501187f, 1e-6f);

    // Enables read their first byte.
    const uint8_t byteOn = 1;
    ASSERT_EQ(params.SetParam(kToneGateEnable, &byteOn, 1), AU_Success);
    EXPECT_TRUE(params.Values().gate.enabled);
    // The float 1.0 is 3F800000 in hex, so its first byte in memory is 0 and the gate turns off.
    SetFloat(params, kToneGateEnable, 1.0f);
    EXPECT_FALSE(params.Values().gate.enabled);
    SetInt(params, kToneGateEnable, 1);
    EXPECT_TRUE(params.Values().gate.enabled);

    // Every write marks its group; a disabled stage's settings wait.
    params.Values().ClearChanged();
    SetFloat(params, kToneNoiseRecovery, 5.0f);
    EXPECT_TRUE(params.Values().noise.changed);
    EXPECT_FALSE(params.Values().gate.changed);

    const float value = 1.0f;
    // Ids that belong to no parameter are refused, and so is a known id with a null value.
    for (uint16_t id : {uint16_t(5), uint16_t(43), uint16_t(57), uint16_t(77), uint16_t(999)}) {
        EXPECT_EQ(params.SetParam(id, &value, 4), AU_InvalidParameter) << id;
    }
    EXPECT_EQ(params.SetParam(kToneMix, nullptr, 4), AU_InvalidParameter);
}

TEST(ToneDesignerFXParams, PackedBlockRoundTrip) {
    CountingAllocator allocator;
    ToneDesignerFXParams source;
    ASSERT_EQ(source.Init(&allocator, nullptr, 0), AU_Success);
    SetInt(source, kToneDriveEnable, 1);
    SetInt(source, kToneDriveType, 7);
    SetFloat(source, kToneDriveAmount, 42.5f);
    SetFloat(source, kToneLofiBitDepth, 9.0f);
    SetFloat(source, kToneInputGain, 12.0f);
    SetFloat(source, kToneMix, 75.0f);
    SetFloat(source, kToneCutHighPassCutoff, 95.0f);
    // Left uninitialised, so what is checked below has to come from the writer.
    uint8_t block[ToneDesignerFXParams::kPackedBlockSize];
    source.WritePackedBlock(block);
    // Spot checks of the layout: little-endian, no alignment.
    EXPECT_EQ(block[25], 1);
    EXPECT_EQ(block[26], 7);
    EXPECT_EQ(block[115], 9);
    float gainDb;
    // Offset 127 is not a multiple of four, so the float is copied out instead of being read
    // through a cast pointer.
    std::memcpy(&gainDb, block + 127, 4);
    // The block holds decibels while the values hold a linear gain. Converting there and back
    // costs a little precision, hence the tolerance here and for the copy; fields stored unchanged
    // compare exactly.
    EXPECT_NEAR(gainDb, 12.0f, 1e-4f);

    ToneDesignerFXParams copy;
    ASSERT_EQ(copy.Init(&allocator, block, sizeof block), AU_Success);
    EXPECT_TRUE(copy.Values().drive.enabled);
    EXPECT_FALSE(copy.Values().gate.enabled);
    EXPECT_EQ(copy.Values().drive.settings.type, 7);
    EXPECT_EQ(copy.Values().drive.settings.amount, 42.5f);
    EXPECT_EQ(copy.Values().lofi.settings.bitDepthIndex, 9);
    EXPECT_EQ(copy.Values().cut.settings.highPassCutoff, 95.0f);
    EXPECT_EQ(copy.Values().levels.mix, 75.0f);
    EXPECT_NEAR(copy.Values().levels.inputGain, source.Values().levels.inputGain, 1e-5f);
    EXPECT_TRUE(copy.Values().lofi.changed);

    // A block cut short is refused whole.
    EXPECT_EQ(copy.SetParamsBlock(block, sizeof block - 1), AU_InvalidParameter);
    EXPECT_EQ(copy.SetParamsBlock(nullptr, sizeof block), AU_InvalidParameter);
    // The type from the earlier good block survives, so a refused block changes nothing.
    EXPECT_EQ(copy.Values().drive.settings.type, 7);
    ToneDesignerFXParams shortInit;
    // Init reports the short block, yet the values stay readable as defaults with the stages off.
    EXPECT_EQ(shortInit.Init(&allocator, block, 10), AU_InvalidParameter);
    EXPECT_FALSE(shortInit.Values().drive.enabled);
    EXPECT_EQ(shortInit.Values().eq.settings.gainDb, -96.0f);
    EXPECT_EQ(allocator.live, 0);
}

TEST(ToneDesignerFXParams, CloneKeepsValuesAndMarksEveryStage) {
    CountingAllocator allocator;
    ToneDesignerFXParams params;
    ASSERT_EQ(params.Init(&allocator, nullptr, 0), AU_Success);
    SetFloat(params, kToneOutputLevel, -12.0f);
    SetInt(params, kToneLofiEnable, 1);
    // Clears the source's flags so that the ones found on the clone must have been set by cloning.
    // A new effect needs them to take over each stage's settings on its first buffer.
    params.Values().ClearChanged();
    auto* clone = static_cast<ToneDesignerFXParams*>(params.Clone(&allocator));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Values().levels.outputLevel, params.Values().levels.outputLevel);
    EXPECT_TRUE(clone->Values().lofi.enabled);
    EXPECT_TRUE(clone->Values().cut.changed && clone->Values().drive.changed &&
                clone->Values().eq.changed && clone->Values().noise.changed &&
                clone->Values().model.changed && clone->Values().gate.changed &&
                clone->Values().lofi.changed);
    EXPECT_EQ(clone->Term(&allocator), AU_Success);
    // Setting the limit to the current total makes the very next request fail. Clone must then
    // answer null and leave nothing allocated.
    allocator.failAfter = allocator.allocations;
    EXPECT_EQ(params.Clone(&allocator), nullptr);
    EXPECT_EQ(allocator.live, 0);
}

// Init takes the storage of every stage, including those still disabled, because a stage can be
// switched on between two buffers and processing must not allocate.
TEST(ToneDesignerFX, StageEnabledAfterInitHasStorage) {
    EffectRig rig;
    ASSERT_EQ(rig.Init(), AU_Success);
    const int32_t allocations = rig.allocator.allocations;
    rig.EnableAll();
    PlanarBuffer planes(0x1, 256);
    const std::vector<float> signal = SineSignal(110, 48000, 256, 0.5f);
    bool changed = false;
    for (int32_t pass = 0; pass < 50; ++pass) {
        planes.samples = signal;
        planes.buffer.data = planes.samples.data();
        rig.effect->Execute(&planes.buffer);
        for (size_t i = 0; i < signal.size(); ++i) {
            ASSERT_TRUE(std::isfinite(planes.samples[i]));
            // Collects over all passes: single samples may match the input by chance, but not the
            // whole run.
            changed |= planes.samples[i] != signal[i];
        }
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(rig.allocator.allocations, allocations);  // nothing allocated per buffer
}

// The channel count is fixed at Init. A buffer with three planes then has only its first one
// processed, and the other two must come out bit for bit the same.
TEST(ToneDesignerFX, ChannelsBeyondThoseOfInitPassUntouched) {
    EffectRig rig(0x1);
    rig.EnableAll();
    ASSERT_EQ(rig.Init(), AU_Success);
    EXPECT_EQ(rig.effect->GetChannelCount(), 1);
    PlanarBuffer planes(0x7, 128);
    const std::vector<float> signal = SineSignal(330, 48000, 3 * 128, 0.5f);
    planes.samples = signal;
    planes.buffer.data = planes.samples.data();
    rig.effect->Execute(&planes.buffer);
    EXPECT_NE(std::vector<float>(planes.samples.begin(), planes.samples.begin() + 128),
              std::vector<float>(signal.begin(), signal.begin() + 128));
    EXPECT_EQ(std::vector<float>(planes.samples.begin() + 128, planes.samples.end()),
              std::vector<float>(signal.begin() + 128, signal.end()));
}

// All state has to carry over buffer borders without depending on where they fall, so the
// comparison is exact. Each run uses a fresh rig and therefore starts from the same state.
TEST(ToneDesignerFX, LongBuffersMatchTheSameSignalInShortOnes) {
    const std::vector<float> signal = SineSignal(196, 48000, 3000, 0.7f);
    auto run = [&](uint16_t frames) {
        EffectRig rig;
        rig.EnableAll();
        EXPECT_EQ(rig.Init(), AU_Success);
        std::vector<float> out;
        // The frame count must divide the signal's length, or the last copy would read past its
        // end.
        for (size_t first = 0; first < signal.size(); first += frames) {
            PlanarBuffer planes(0x1, frames);
            std::copy(signal.begin() + long(first), signal.begin() + long(first + frames),
                      planes.samples.begin());
            rig.effect->Execute(&planes.buffer);
            out.insert(out.end(), planes.samples.begin(), planes.samples.end());
        }
        return out;
    };
    EXPECT_EQ(run(3000), run(1000));
}

TEST(ToneDesignerFX, NoiseComesFromOneGeneratorAcrossChannels) {
    EffectRig rig(0x3);
    SetInt(*rig.params, kToneNoiseEnable, 1);
    SetFloat(*rig.params, kToneNoiseLevel, -20.0f);
    ASSERT_EQ(rig.Init(), AU_Success);
    PlanarBuffer planes(0x3, 100);
    rig.effect->Execute(&planes.buffer);
    ToneNoiseGenerator expected;
    // Two channels of 100 frames draw 200 values in all. With one generator per channel, or one
    // block shared by both, the state would stand after 100.
    for (int32_t i = 0; i < 200; ++i) expected.Next();
    EXPECT_EQ(rig.effect->GetNoiseState(), expected.GetState());
    // The noise rises from silence at the recovery rate.
    EXPECT_LT(std::fabs(planes.samples[0]), 1e-5f);
    EXPECT_NE(planes.samples[99], 0.0f);
    // Both planes had the same silent input, so a difference at the same frame can only come from
    // different noise.
    EXPECT_NE(planes.samples[99], planes.samples[199]);
}

TEST(ToneDesignerFX, InitRefusesWhatItCannotServe) {
    // Each round lets one more allocation succeed than the last. All eight must fail, so Init for
    // two channels needs more than seven, and the rig's destructor checks that the partial ones
    // are given back.
    for (int32_t failAfter = 0; failAfter < 8; ++failAfter) {
        SCOPED_TRACE(failAfter);
        EffectRig rig(0x3);
        // The rig has already allocated the parameter block and the effect, so the limit counts
        // from there.
        rig.allocator.failAfter = rig.allocator.allocations + failAfter;
        EXPECT_EQ(rig.Init(), AU_InsufficientMemory);
        PlanarBuffer planes(0x3, 16);
        std::fill(planes.samples.begin(), planes.samples.end(), 0.25f);
        rig.effect->Execute(&planes.buffer);  // passes unprocessed
        for (float y : planes.samples) ASSERT_EQ(y, 0.25f);
    }
    EffectRig rig;
    // Without a parameter block there is nothing to read settings from, so Init refuses.
    EXPECT_EQ(rig.effect->Init(&rig.allocator, nullptr, nullptr, rig.format), AU_InvalidParameter);
}

TEST(ToneDesignerFX, InfoResetAndTimeSkip) {
    EffectRig rig;
    AU::AuPluginInfo info;
    EXPECT_EQ(rig.effect->GetPluginInfo(info), AU_Success);
    EXPECT_EQ(info.type, AU::AuPluginTypeEffect);
    EXPECT_TRUE(info.isInPlace);
    EXPECT_FALSE(info.isAsynchronous);
    // Neither this call nor the reset needs an earlier Init.
    EXPECT_EQ(rig.effect->TimeSkip(256), AU_DataReady);
    EXPECT_EQ(rig.effect->Reset(), AU_Success);
}

TEST(ToneDesignerFX, RegistersWithTheSoundEngine) {
    // The registry's tables and the plug-ins live in the engine's default pool.
    ASSERT_EQ(AU::MemoryMgr::Init(), AU_Success);
    g_DefaultPoolId =
        AU::MemoryMgr::CreatePool(nullptr, 0x40000, 64, AU::MemoryMgr::AuMemAttrAllocated);
    ASSERT_NE(g_DefaultPoolId, AU_INVALID_POOL_ID);
    CAuPluginAllocator& allocator = CAuPluginAllocator::Default();
    // The allocator must point at the pool before registration, since the registry and the
    // plug-ins draw their memory through it.
    allocator.SetPoolId(g_DefaultPoolId);

    EXPECT_EQ(RegisterToneDesignerFX(), AU_Success);
    // Registering the same plug-in a second time is refused, and the first registration stays in
    // place, as the lookup below shows.
    EXPECT_EQ(RegisterToneDesignerFX(), AU_Fail);
    const AuPluginID key = AU::AuMakePluginKey(110, 256, AU::AuPluginTypeEffect);
    ASSERT_NE(CAuPluginRegistry::Get().FindPlugin(key), nullptr);

    AU::IAuPlugin* plugin = nullptr;
    AU::IAuPluginParam* params = nullptr;
    ASSERT_EQ(CAuPluginRegistry::Get().CreatePlugin(&allocator, key, plugin), AU_Success);
    ASSERT_EQ(CAuPluginRegistry::Get().CreatePluginParams(&allocator, key, params), AU_Success);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->Init(&allocator, nullptr, 0), AU_Success);
    // The registry hands out the base interface. The cast relies on the effect being an in-place
    // one, as its plug-in info states.
    auto* effect = static_cast<AU::IAuInPlaceEffectPlugin*>(plugin);
    AuAudioFormat format;
    AuSampleFormat(format, 44100, 0x3, 32, 4, AU_FLOAT, AU_NONINTERLEAVED);
    EXPECT_EQ(effect->Init(&allocator, nullptr, params, format), AU_Success);
    PlanarBuffer planes(0x3, 256);
    effect->Execute(&planes.buffer);
    EXPECT_EQ(plugin->Term(&allocator), AU_Success);
    EXPECT_EQ(params->Term(&allocator), AU_Success);
    // The registry's own tables have to go before the pool is measured, otherwise they would count
    // as used bytes.
    CAuPluginRegistry::Get().Term();
    AU::MemoryMgr::PoolMemInfo usage;
    AU::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, usage);
    EXPECT_EQ(usage.usedBytes, 0u);
    // Detaches the allocator before the memory manager shuts down and resets the global pool id,
    // so later tests in this process do not find a pool that is gone.
    allocator.SetPoolId(AU_INVALID_POOL_ID);
    AU::MemoryMgr::Term();
    g_DefaultPoolId = AU_INVALID_POOL_ID;
}

}  // namespace
