// A sound whose source is a sine plug-in, posted through the whole engine:
// the bank's effect object names the plug-in and its settings, and the mixed
// output, captured as a WAV file, holds the sine at its pitch and level.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/SpeakerPan.h"
#include "audio/engine/core/WavCapture.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/FirstSoundBank.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

constexpr AuGameObjectID kPluginSoundObject = 9;
constexpr const char* kPluginSineEvent = "Play_Plugin_Sine";
constexpr float kPluginSineHertz = 1000.0f;
constexpr float kPluginSineAmplitude = 0.25f;

// Takes exactly the buffers the test grants.
class PluginSoundSink final : public CAuSink {
public:
    PluginSoundSink() { m_channelMask = 3; }
    AURESULT Init() override { return AU_Success; }
    AURESULT Play() override { return AU_Success; }
    void Term() override {}
    uint32_t GetWaitTime() override { return 1; }
    bool IsStarved() override { return false; }
    void ResetStarvation() override {}
    AURESULT IsDataNeeded(uint32_t& needed) override {
        needed = std::min<uint32_t>(granted.load() - rendered.load(), 8);
        return AU_Success;
    }
    AURESULT PassData(const AuMixBuffer&) override { return Rendered(); }
    AURESULT PassSilence(uint32_t) override { return Rendered(); }
    const char* GetName() const override { return "PluginSound"; }

    std::atomic<uint32_t> granted{0};
    std::atomic<uint32_t> rendered{0};

private:
    AURESULT Rendered() {
        rendered.fetch_add(1);
        return AU_Success;
    }
};

// The first-sound bank (for its buses) and a 2-D mono sound of the sine
// plug-in, played by its event.
bankgen::BankDescription PluginSineBank() {
    using namespace bankgen;
    BankDescription bank = MakeFirstSoundBank();
    EffectDescription sine;
    sine.id = BankIdFromName("Sine_Plugin_Settings");
    sine.pluginKey = fv_test_plugins::kSineKey;
    const float params[] = {kPluginSineHertz, kPluginSineAmplitude};
    sine.params.resize(sizeof(params));
    std::memcpy(sine.params.data(), params, sizeof(params));
    bank.items.push_back(EffectItem(sine));

    ActorNodeBase base;
    base.positioning.overrideParent = true;
    base.positioning.threeD = false;
    SoundDescription sound;
    sound.id = BankIdFromName("Sine_Plugin");
    sound.source.pluginKey = fv_test_plugins::kSineKey;
    sound.source.mediaId = sine.id;  // a plug-in source names its effect object
    BankBytes block;
    AppendActorNodeBase(block, base, false);
    sound.nodeBlock = block.Take();
    bank.items.push_back(SoundItem(sound));

    ActionDescription action;
    action.id = BankIdFromName(std::string(kPluginSineEvent) + "_Action");
    action.typeWord = 0x4011;  // play the target for the posting game object
    action.target = sound.id;
    action.bankId = bank.bankId;
    bank.items.push_back(ActionItem(action));
    bank.items.push_back(EventItem(BankIdFromName(kPluginSineEvent), {action.id}));
    return bank;
}

class PluginSoundTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
        // The threshold is the game's and outlives an engine; another test
        // may have left it high enough to keep every voice virtual.
        ASSERT_EQ(AU::SoundEngine::SetVolumeThreshold(-96.3f), AU_Success);
        {
            tov::ScopedLock guard(AuGlobalLock());
            sink = AuNew<PluginSoundSink>(g_LEngineDefaultPoolId);
            ASSERT_NE(sink, nullptr);
            CAuSink::Destroy(CAuLowerEngine::ExchangeSink(sink));
        }
        ASSERT_TRUE(fv_test_plugins::RegisterTestPlugins());
        const std::vector<uint8_t> bytes = bankgen::WriteBank(PluginSineBank());
        bank = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16));
        ASSERT_NE(bank, nullptr);
        std::memcpy(bank, bytes.data(), bytes.size());
        AuBankID id = 0;
        ASSERT_EQ(AU::SoundEngine::LoadBank(bank, static_cast<uint32_t>(bytes.size()), id),
                  AU_Success);
        ASSERT_EQ(AU::SoundEngine::RegisterGameObj(kPluginSoundObject, "listener"), AU_Success);
    }
    void TearDown() override {
        EngineTest::TearDown();
        std::free(bank);
    }
    void Render(uint32_t buffers) {
        const uint32_t target = sink->rendered.load() + buffers;
        sink->granted.store(target);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sink->rendered.load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        { tov::ScopedLock guard(AuGlobalLock()); }
    }

    PluginSoundSink* sink = nullptr;
    uint8_t* bank = nullptr;
    fv_test::TempFolder folder;
    AuWavCapture capture;
};

TEST_F(PluginSoundTest, APostedSinePluginSoundsAtItsPitchAndLevel) {
    ASSERT_TRUE(capture.Start(folder.Windows("plugin.wav").c_str(), CAuLowerEngine::GetSampleRate(),
                              CAuLowerEngine::GetChannelMask()));
    EXPECT_NE(AU::SoundEngine::PostEvent(kPluginSineEvent, kPluginSoundObject), 0u);
    AU::SoundEngine::RenderAudio();
    Render(24);
    capture.Stop();

    const std::vector<float> left = fv_captured_tone::LeftChannel(folder.Read("plugin.wav"));
    size_t start = 0;
    while (start < left.size() && left[start] == 0.0f) ++start;
    ASSERT_LT(start, left.size()) << "nothing was heard";
    start = start / AU_NUM_SAMPLES_PER_FRAME * AU_NUM_SAMPLES_PER_FRAME +
            2 * AU_NUM_SAMPLES_PER_FRAME;  // past the fade-in
    const size_t window = 8 * AU_NUM_SAMPLES_PER_FRAME;
    ASSERT_LE(start + window, left.size());
    EXPECT_NEAR(fv_captured_tone::MeasureHertz(left, start, window, 48000.0), kPluginSineHertz,
                0.5);

    // A centred mono voice at 0 dB folded onto the left speaker, as the
    // first sound's test works it out; the peak of the sine, within 0.1 dB.
    const float gain = fv_captured_tone::LeftGainOfCentredMono();
    float peak = 0.0f;
    for (size_t i = start; i < start + window; ++i) peak = std::max(peak, std::fabs(left[i]));
    EXPECT_NEAR(20.0 * std::log10(peak / (kPluginSineAmplitude * gain)), 0.0, 0.1);
}

}  // namespace
