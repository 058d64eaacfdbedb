// The pedal chain on its own: a tone read from a description against a
// small catalogue, then applied into fewer or more free effect slots than it
// has effects, its balance fed back, and knob edits by chain slot.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ToneFakes.h"
#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQPlayerTone.h"
#include "audio/tone/TQToneManager.h"
#include "audio/tone/ToneRecords.h"
#include "audio/tone/tests/ToneRecordFakes.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"

using namespace tonefakes;

namespace {

const char* kCatalogue = R"({"Tones": {"Pedals": {"Entries": [
  {"Key": "Fuzz", "SoundBank": "Pedals.bnk", "Effects": [{"Name": "Fuzz_Fx"}],
   "Knobs": [{"TonePedalRTPCName": "Fuzz_Level", "Name": "Level", "DefaultValue": 20}]},
  {"Key": "Amp", "SoundBank": "Amps.bnk", "Effects": [{"Name": "Amp_Pre"}, {"Name": "Amp_Power"}],
   "Knobs": [{"TonePedalRTPCName": "Amp_Gain", "Name": "Gain"},
             {"TonePedalRTPCName": "Amp_Gain_Lo", "Name": "Gain"}]},
  {"Key": "Cab", "Effects": [{"Name": "Cab_Fx"}],
   "Knobs": [{"TonePedalRTPCName": "Cab_Mic", "Name": "Mic", "DefaultValue": 5}]}
]}}})";

JSONObjectPtr Parse(const char* text) {
    const char* cursor = text;
    const JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value && value->AsObject() ? JSONObjectPtr(value->AsObject()) : JSONObjectPtr();
}

class PlayerToneTest : public ::testing::Test {
protected:
    void SetUp() override {
        JSONLibraryStartup();
        records.root = Parse(kCatalogue);
        ASSERT_TRUE(records.root);
        catalogue = std::make_unique<TQToneRecords>(records, "unused");
        manager = std::make_unique<TQToneManager>(services, nullptr, nullptr);
    }
    void TearDown() override {
        manager.reset();
        catalogue.reset();
        records.root = nullptr;
        JSONLibraryShutdown();
    }
    TQPlayerToneRef Load(const char* description) {
        TQPlayerToneRef tone(new TQPlayerTone);
        const JSONObjectPtr object = Parse(description);
        EXPECT_TRUE(object);
        if (object) tone->LoadFromJSON(*object, *catalogue);
        return tone;
    }
    static std::vector<TQPedalSlot> FreeSlots(uint32_t count) {
        std::vector<TQPedalSlot> slots;
        for (uint32_t i = 0; i < count; ++i) slots.push_back({100u + i, i % 4});
        return slots;
    }

    RecordingToneRecordServices records;
    RecordingEngine engine;
    FakeAudioService audio;
    FakeSoundInput input;
    FakeSession session;
    TQToneServices services{&engine, &audio, &input, &session};
    std::unique_ptr<TQToneRecords> catalogue;
    std::unique_ptr<TQToneManager> manager;
};

const char* kThreePedals = R"({"PedalList": {
    "PostPedal1": {"PedalKey": "Cab"}, "Amp": {"PedalKey": "Amp"},
    "PrePedal1": {"PedalKey": "Fuzz", "KnobValues": {"Fuzz_Level": 80}}}, "Volume": -6})";

}  // namespace

TEST_F(PlayerToneTest, EffectsComeFromTheEndOfTheFreeSlotsAndKnobsFollowACompletePedal) {
    TQPlayerToneRef tone = Load(kThreePedals);
    tone->playerIndex = 0;
    // Two free slots for four effects: the fuzz takes the last, the amplifier
    // the one before and runs out, the cabinet gets none.
    tone->Apply(*manager, FreeSlots(2));
    ASSERT_EQ(tone->pedals.size(), 3u);
    const TQToneEffect& fuzz = tone->pedals[0].effects[0];
    EXPECT_EQ(fuzz.GetNodeId(), 101u);
    EXPECT_EQ(fuzz.GetEffectIndex(), 1);
    EXPECT_EQ(tone->pedals[1].effects[0].GetNodeId(), 100u);
    EXPECT_FALSE(tone->pedals[1].effects[1].IsPlaced());
    EXPECT_FALSE(tone->pedals[2].effects[0].IsPlaced());
    EXPECT_FALSE(tone->AreEffectsAttached());
    // Only the complete pedal's knob became a game parameter.
    EXPECT_EQ(session.rtpcs, (std::map<std::string, float>{{"Fuzz_Level", 80.0f}}));
    EXPECT_TRUE(tone->applied);

    tone->Deactivate(*manager);
    EXPECT_FALSE(fuzz.IsPlaced());
    EXPECT_EQ(fuzz.GetEffectIndex(), -1);
    EXPECT_EQ(fuzz.GetNodeId(), 0u);
    EXPECT_FALSE(tone->applied);

    session.rtpcs.clear();
    tone->Apply(*manager, FreeSlots(8));
    EXPECT_TRUE(tone->AreEffectsAttached());
    EXPECT_EQ(session.rtpcs, (std::map<std::string, float>{{"Amp_Gain", 50.0f},
                                                          {"Amp_Gain_Lo", 50.0f},
                                                          {"Cab_Mic", 5.0f},
                                                          {"Fuzz_Level", 80.0f}}));
}

TEST_F(PlayerToneTest, TheBalanceMeterGetsANegativeVolumeAndOtherwiseTheUnmeasuredLevel) {
    const struct {
        const char* description;
        float meter;
    } cases[] = {
        {R"({"Volume": 0})", -36.0f},
        {R"({"Volume": 1})", -36.0f},
        {R"({"Volume": -6})", -6.0f},
        {R"({})", -36.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        audio.globals.clear();
        audio.own.clear();
        TQPlayerToneRef tone = Load(c.description);
        tone->playerIndex = 1;
        tone->Apply(*manager, FreeSlots(4));
        EXPECT_TRUE(tone->AreEffectsAttached());  // no pedals: nothing to attach
        EXPECT_FLOAT_EQ(audio.globals["Meter_Tone_Balance"], c.meter);
        EXPECT_FLOAT_EQ(audio.own["Meter_Tone_Balance"], c.meter);
    }
}

TEST_F(PlayerToneTest, AToneBoundToNoPlayerIsNotApplied) {
    TQPlayerToneRef tone = Load(kThreePedals);
    tone->Apply(*manager, FreeSlots(8));
    EXPECT_FALSE(tone->applied);
    EXPECT_TRUE(engine.clones.empty());
    EXPECT_TRUE(session.rtpcs.empty());
    EXPECT_EQ(audio.globals.count("Meter_Tone_Balance"), 0u);
}

TEST_F(PlayerToneTest, AChainSlotNamedTwiceKeepsItsFirstPedal) {
    TQPlayerToneRef tone =
        Load(R"({"PedalList": {"Amp": {"PedalKey": "Cab"}, "Amp": {"PedalKey": "Amp"}}})");
    ASSERT_EQ(tone->pedals.size(), 1u);
    EXPECT_EQ(tone->pedals[0].chainSlot, 3);
    ASSERT_EQ(tone->pedals[0].effects.size(), 1u);
    EXPECT_EQ(std::string(tone->pedals[0].effects[0].GetName().c_str()), "Cab_Fx");
}

TEST_F(PlayerToneTest, AKnobEditReachesTheKnobsOfThatNameInThatChainSlotOnly) {
    TQPlayerToneRef tone = Load(kThreePedals);
    tone->playerIndex = 0;
    tone->Apply(*manager, FreeSlots(8));
    audio.globals.clear();
    audio.own.clear();
    // Both of the amplifier's knobs are called "Gain"; the last one's
    // parameter is answered.
    EXPECT_EQ(std::string(tone->SetKnobValue(*manager, 3, "Gain", 64.0f).c_str()), "Amp_Gain_Lo");
    EXPECT_FLOAT_EQ(tone->pedals[1].knobs[0].value, 64.0f);
    EXPECT_FLOAT_EQ(tone->pedals[1].knobs[1].value, 64.0f);
    EXPECT_FLOAT_EQ(audio.globals["Amp_Gain"], 64.0f);
    EXPECT_FLOAT_EQ(audio.own["Amp_Gain_Lo"], 64.0f);
    // Another slot, or a name no knob has there: nothing.
    EXPECT_TRUE(tone->SetKnobValue(*manager, 0, "Gain", 1.0f).empty());
    EXPECT_TRUE(tone->SetKnobValue(*manager, 3, "Level", 1.0f).empty());
    EXPECT_FLOAT_EQ(tone->pedals[0].knobs[0].value, 80.0f);
    EXPECT_EQ(audio.globals.size(), 2u);
}

TEST_F(PlayerToneTest, CalibrationReadsThePlayersOptionsAndKeepsWhatIsMissing) {
    TQPlayerToneRef tone = Load("{}");
    session.floats[1]["InputVolumeCalibration"] = -9.5f;
    tone->LoadCalibration(&session, 1);
    EXPECT_FLOAT_EQ(tone->inputVolumeCalibration, -9.5f);
    EXPECT_FLOAT_EQ(tone->noiseFloor, -65.0f);
    session.floats[1]["NoiseFloor"] = -50.0f;
    tone->LoadCalibration(&session, 1);
    EXPECT_FLOAT_EQ(tone->noiseFloor, -50.0f);
    tone->LoadCalibration(nullptr, 1);
    EXPECT_FLOAT_EQ(tone->inputVolumeCalibration, -9.5f);
}

// Pedal keys and knob names are matched as texts (a name read as a C text
// ends at a zero byte), whatever way the reader finds them.
TEST_F(PlayerToneTest, PedalKeysAndKnobNamesMatchTheirTextsExactly) {
    records.root = Parse(R"({"Tones": {"Pedals": {"Entries": [
      {"Key": "Fuz", "Effects": [{"Name": "Prefix_Fx"}]},
      {"Key": "fuzz", "Effects": [{"Name": "Lower_Fx"}]},
      {"Key": "Fuzz", "Effects": [{"Name": "Exact_Fx"}],
       "Knobs": [{"TonePedalRTPCName": "Lvl"}, {"TonePedalRTPCName": "Gain"}]},
      {"Key": "Fuzz\u0000Tail", "Effects": [{"Name": "Tail_Fx"}]},
      {"Key": "Wah\u0000Tail", "Effects": [{"Name": "WahTail_Fx"}]},
      {"Key": "Wah", "Effects": [{"Name": "Wah_Fx"}]}
    ]}}})");
    ASSERT_TRUE(records.root);
    const struct {
        const char* pedalKey;
        const char* effect;  // null: the pedal stays empty
    } cases[] = {
        {"Fuzz", "Exact_Fx"},
        {"fuzz", "Lower_Fx"},
        {"Fuz", "Prefix_Fx"},
        {"Fu", nullptr},
        {"FuzzTail", nullptr},
        // Read as the text before its zero byte: "Fuzz".
        {"Fuzz\\u0000Tail", "Exact_Fx"},
        // The first entry whose key reads as "Wah" is the one with a tail.
        {"Wah", "WahTail_Fx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pedalKey);
        const std::string description =
            std::string(R"({"PedalList": {"Amp": {"PedalKey": ")") + c.pedalKey + R"("}}})";
        TQPlayerToneRef tone = Load(description.c_str());
        ASSERT_EQ(tone->pedals.size(), 1u);
        if (c.effect == nullptr) {
            EXPECT_TRUE(tone->pedals[0].effects.empty());
            continue;
        }
        ASSERT_EQ(tone->pedals[0].effects.size(), 1u);
        EXPECT_EQ(std::string(tone->pedals[0].effects[0].GetName().c_str()), c.effect);
    }

    // "Lvl" takes the value saved under a name that reads as "Lvl"; "Gain"
    // finds only longer and shorter names and keeps its default.
    TQPlayerToneRef tone = Load(R"({"PedalList": {"Amp": {"PedalKey": "Fuzz", "KnobValues":
        {"Lv": 1, "LvlX": 2, "Lvl\u0000x": 7, "Gai": 3, "GainX": 4}}}})");
    ASSERT_EQ(tone->pedals.size(), 1u);
    ASSERT_EQ(tone->pedals[0].knobs.size(), 2u);
    EXPECT_FLOAT_EQ(tone->pedals[0].knobs[0].value, 7.0f);
    EXPECT_FLOAT_EQ(tone->pedals[0].knobs[1].value, TQTonePedal::kDefaultKnobValue);
}
