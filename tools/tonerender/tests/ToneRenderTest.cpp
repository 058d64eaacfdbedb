// Tone presets in JSON and the renderer's processing loop.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "data/tests/Support/JsonEnvironment.h"
#include "tools/tonerender/TonePreset.h"
#include "tools/tonerender/ToneRender.h"

namespace {

// The JSON library's tables live for the whole test program.
class JsonTables : public testing::Environment {
public:
    // GoogleTest calls this once before the first test and TearDown after the last, so the tests
    // can apply presets without starting the library themselves.
    void SetUp() override { JSONLibraryStartup(); }
    void TearDown() override { JSONLibraryShutdown(); }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here. The initialiser
// registers it before main runs the tests.
const testing::Environment* const g_jsonTables = testing::AddGlobalTestEnvironment(new JsonTables);

// Uses EXPECT_EQ because the ASSERT macros return without a value and cannot stand in a function
// that returns one.
ToneDesignerFXParams BypassBlock() {
    ToneDesignerFXParams params;
    EXPECT_EQ(params.Init(nullptr, nullptr, 0), AU_Success);
    return params;
}

TEST(TonePreset, SettingsReachTheirParameters) {
    ToneDesignerFXParams params = BypassBlock();
    std::string error;
    ASSERT_TRUE(ApplyTonePreset(R"({
        "drive": {"enabled": true, "type": 4, "amount": 55.5},
        "lofi": {"enabled": false, "bitDepth": 6.7},
        "levels": {"outputLevel": -6, "mix": 40}
    })",
                                params, error))
        << error;
    const ToneParamValues& values = params.Values();
    EXPECT_TRUE(values.drive.enabled);
    EXPECT_EQ(values.drive.settings.type, 4);
    // 55.5 has an exact float form, so plain equality holds.
    EXPECT_EQ(values.drive.settings.amount, 55.5f);
    EXPECT_FALSE(values.lofi.enabled);
    EXPECT_EQ(values.lofi.settings.bitDepthIndex, 6);  // sent as a float, truncated
    // The preset gives decibels and the block holds a linear gain: 10^(-6/20) is about 0.501187.
    EXPECT_NEAR(values.levels.outputLevel, 0.501187f, 1e-6f);
    EXPECT_EQ(values.levels.mix, 40.0f);
}

TEST(TonePreset, MistakesAreNamed) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[1, 2]", "the preset is not a JSON object"},
        {"{\"drive\": {\"amount\": 5", "the preset is not a JSON object"},
        {R"({"reverb": {"size": 5}})", "unknown group reverb"},
        {R"({"drive": {"gain": 5}})", "unknown setting drive.gain"},
        {R"({"drive": {"enabled": 1}})", "drive.enabled must be true or false"},
        {R"({"gate": {"hold": "long"}})", "gate.hold must be a number"},
        {R"({"gate": 3})", "gate must be an object of settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh block for each row keeps settings taken from one row out of the next.
        ToneDesignerFXParams params = BypassBlock();
        std::string error;
        EXPECT_FALSE(ApplyTonePreset(c.text, params, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(TonePreset, ExamplePresetsRead) {
    for (const char* name : {"clean", "crunch", "lofi"}) {
        SCOPED_TRACE(name);
        std::ifstream file(std::string(FV_TEST_SOURCE_DIR) + "/presets/" + name + ".json");
        // Stops at a missing file, which would otherwise show up as a confusing parse error on
        // empty text.
        ASSERT_TRUE(file);
        std::ostringstream text;
        text << file.rdbuf();
        ToneDesignerFXParams params = BypassBlock();
        std::string error;
        EXPECT_TRUE(ApplyTonePreset(text.str().c_str(), params, error)) << error;
    }
}

TEST(ToneRender, BypassKeepsTheSignalAndATonePlaysTheSameEachTime) {
    Signal pluck;
    MakeDefaultPluck(pluck);
    ASSERT_GT(pluck.size(), 48000u);
    // RenderTone overwrites its signal, so the original is kept for comparison.
    Signal bypassed = pluck;
    ASSERT_TRUE(RenderTone(BypassBlock(), 48000, bypassed));
    EXPECT_EQ(bypassed, pluck);

    ToneDesignerFXParams crunch = BypassBlock();
    std::string error;
    ASSERT_TRUE(ApplyTonePreset(
        R"({"drive": {"enabled": true, "type": 3, "amount": 70},
            "noise": {"enabled": true, "level": -40},
            "gate": {"enabled": true, "threshold": -45, "closedGain": -60}})",
        crunch, error));
    Signal first = pluck, second = pluck;
    ASSERT_TRUE(RenderTone(crunch, 48000, first));
    // The last argument is the buffer size. The preset turns noise on, so equal results also need
    // the noise to run the same way in both renders.
    ASSERT_TRUE(RenderTone(crunch, 48000, second, 100));
    // Without this, a tone that did nothing would pass the equality check below.
    EXPECT_NE(first, pluck);
    // Two equal infinities would pass the comparison below, so finiteness is checked on its own.
    for (float y : first) ASSERT_TRUE(std::isfinite(y));
    // Another buffer size changes nothing but where settings could apply.
    EXPECT_EQ(first, second);
}

}  // namespace
