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

    SoundDescription sound;
    sound.id = BankIdFromName("Sine_Plugin");
    sound.source.pluginKey = fv_test_plugins::kSineKey;
    sound.source.mediaId = sine.id;  // a plug-in source names its effect object
    sound.nodeBlock = PlainNodeBlock(0);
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

class PluginSoundTest : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        StartWithBank(PluginSineBank(), kPluginSoundObject);
        // The threshold is the game's and outlives an engine; another test
        // may have left it high enough to keep every voice virtual.
        ASSERT_EQ(AU::SoundEngine::SetVolumeThreshold(-96.3f), AU_Success);
    }
};

TEST_F(PluginSoundTest, APostedSinePluginSoundsAtItsPitchAndLevel) {
    const fv_captured_tone::Tone tone = Capture(kPluginSineEvent, 24);
    ASSERT_TRUE(tone.heard) << "nothing was heard";
    const std::vector<float>& left = tone.left;
    const size_t start = tone.start + 2 * AU_NUM_SAMPLES_PER_FRAME;  // past the fade-in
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
