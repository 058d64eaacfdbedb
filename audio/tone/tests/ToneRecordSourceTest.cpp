// Tones made from the records of a small database: pedals in effect slot
// order from the pedal catalogue, knob ids and values, the balance, and knob
// edits stored back into the first player's slot; then one tone activated
// through the manager all the way to its clones and knob parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ToneFakes.h"
#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQPlayerTone.h"
#include "audio/tone/TQPlayerInputRecords.h"
#include "audio/tone/ToneRecordSource.h"
#include "audio/tone/ToneRecords.h"
#include "audio/tone/tests/ToneRecordFakes.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONPathHelpers.h"

namespace {

// "Crunch" lists its cabinet before its amplifier, names a member that is no
// chain slot, a pedal the catalogue lacks, one whose key differs only in case,
// and knob values that are no number or no knob's. The amplifier's catalogue
// entry holds an effect without a name, a knob without a parameter, one
// parameter twice and defaults that are missing or no number.
const char* kSourceDatabase = R"({
  "Tones": {
    "Presets": {"Entries": [
      {"Key": "Crunch", "Name": "Crunch", "Volume": -14.5, "PedalList": {
        "Cabinet": {"PedalKey": "Cab_4x12", "KnobValues": {}},
        "Amp": {"PedalKey": "Amp_British",
                "KnobValues": {"Amp_Gain": 7, "Amp_Bass": "loud", "Sparkle": 1}},
        "Stomp": {"PedalKey": "Amp_British"},
        "PrePedal1": {"PedalKey": "Pedal_Gone", "KnobValues": {"Level": 2}},
        "LoopPedal1": {"PedalKey": "amp_british"}}},
      {"Key": "Stack", "Name": "Stack", "Volume": -14.5, "PedalList": {
        "Cabinet": {"PedalKey": "Cab_4x12"},
        "Amp": {"PedalKey": "Amp_British", "KnobValues": {"Amp_Gain": 7}}}},
      {"Key": "Dry", "Name": "Dry"}
    ]},
    "Pedals": {"Entries": [
      {"Key": "Amp_British", "SoundBank": "Amps.bnk",
       "Effects": [{"Name": "Amp_British_Pre"}, {"Label": "x"}, {"Name": "Amp_British_Power"}],
       "Knobs": [{"TonePedalRTPCName": "Amp_Gain", "Name": "Gain", "DefaultValue": 3},
                 {"TonePedalRTPCName": "Amp_Bass", "Name": "Bass"},
                 {"TonePedalRTPCName": "Amp_Gain", "Name": "Gain again", "DefaultValue": 9},
                 {"Name": "Unbound"},
                 {"TonePedalRTPCName": "Amp_Presence", "DefaultValue": "high"}]},
      {"Key": "Cab_4x12", "Effects": [{"Name": "Cab_4x12"}]}
    ]}
  },
  "Profiles": [
    {"Tones": [{}, {"Key": "Crunch", "PedalList": {
        "Amp": {"PedalKey": "Amp_British", "KnobValues": {"Amp_Gain": 2}}}}]}
  ]
})";

// Knob edits' messages: the slot, the knob and its value.
struct SourceServices : tonefakes::RecordingToneRecordServices {
    void SendDatabaseMessage(const char* filter, const char* name, JSONObjectPtr payload) override {
        int32_t slot = -1;
        tov::utf8string knob;
        const JSONValuePtr value = payload->GetMember(JSONKey::Intern("Value"));
        payload->GetIntMember(JSONKey::Intern("EffectSlot"), slot);
        payload->GetStringMember(JSONKey::Intern("KnobName"), knob);
        messages.push_back(std::string(filter) + "/" + name + "/" + std::to_string(slot) + "/" +
                           knob.c_str() + "=" +
                           std::to_string(value && value->AsNumber() ? value->AsNumber()->GetValue()
                                                                     : -1.0));
    }
};

class ToneRecordSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        JSONLibraryStartup();
        const char* cursor = kSourceDatabase;
        const JSONValuePtr value = JSONParseText(&cursor, nullptr);
        ASSERT_TRUE(value && value->AsObject());
        services.root = JSONObjectPtr(value->AsObject());
        records = std::make_unique<TQToneRecords>(services, "unused");
        source = std::make_unique<TQToneRecordSource>(*records, services);
    }
    void TearDown() override {
        source.reset();
        records.reset();
        services.root = nullptr;
        JSONLibraryShutdown();
    }

    // Each pedal: chain slot, bank, effects, then knobs as name@parameter=value
    // in the catalogue entry's order.
    static std::vector<std::string> Describe(const TQPlayerTone& tone) {
        std::vector<std::string> lines;
        for (const TQTonePedal& pedal : tone.pedals) {
            std::string line = std::to_string(pedal.chainSlot) + " [" + pedal.soundBank.c_str() + "]";
            for (const TQToneEffect& effect : pedal.effects)
                line += std::string(" ") + effect.GetName().c_str();
            for (const TQToneKnob& knob : pedal.knobs)
                line += std::string(" ") + knob.name.c_str() + "@" + knob.rtpcName.c_str() + "=" +
                        std::to_string(knob.value);
            lines.push_back(line);
        }
        return lines;
    }
    double SlotKnob(const char* knob) {
        JSONObject* slot = records->GetPlayerToneSlot(1, 0);
        const JSONValue* value = slot->FindPath((std::string("PedalList.Amp.KnobValues.") + knob).c_str());
        return value && value->AsNumber() ? value->AsNumber()->GetValue() : -1.0;
    }

    SourceServices services;
    std::unique_ptr<TQToneRecords> records;
    std::unique_ptr<TQToneRecordSource> source;
};

}  // namespace

TEST_F(ToneRecordSourceTest, APresetBecomesPedalsInEffectSlotOrderFromTheCatalogue) {
    EXPECT_FALSE(source->CreateToneByKey("crunch"));  // activation matches the key exactly
    const TQPlayerToneRef tone = source->CreateToneByKey("Crunch");
    ASSERT_TRUE(tone);
    EXPECT_FLOAT_EQ(tone->toneBalance.load(), -14.5f);
    EXPECT_EQ(tone->playerIndex, -1);
    // Chain order whatever the member order; "Stomp" is no slot; the missing
    // pedal and the one whose key differs in case stay, empty; knobs keep the
    // first of a parameter, start at 50 without a number, and take only the
    // numbers stored under their parameter.
    const std::vector<std::string> expected = {
        "0 []",
        "3 [Amps.bnk] Amp_British_Pre Amp_British_Power Gain@Amp_Gain=7.000000 "
        "Bass@Amp_Bass=50.000000 Amp_Presence@Amp_Presence=50.000000",
        "4 []",
        "7 [] Cab_4x12"};
    EXPECT_EQ(Describe(*tone), expected);

    const TQPlayerToneRef dry = source->CreateToneByKey("Dry");
    ASSERT_TRUE(dry);  // a record without pedals is the dry instrument
    EXPECT_TRUE(dry->pedals.empty());
    EXPECT_FLOAT_EQ(dry->toneBalance.load(), 1.0f);
}

TEST_F(ToneRecordSourceTest, KnobValuesAndABalanceThatAreNotFiniteAreRefused) {
    const char* text = R"({"PedalList": {"Amp": {"PedalKey": "Amp_British",
        "KnobValues": {"Amp_Gain": 0, "Amp_Bass": 3.5}}}, "Volume": 0})";
    const char* cursor = text;
    const JSONValuePtr value = JSONParseText(&cursor, nullptr);
    ASSERT_TRUE(value && value->AsObject());
    JSONObject* record = value->AsObject();
    record->FindPath("PedalList.Amp.KnobValues")
        ->AsObject()
        ->SetMember(JSONKey::Intern("Amp_Gain"), JSONValuePtr(JSONNumber::Create(std::nan("")).Get()));
    record->SetMember(JSONKey::Intern("Volume"),
                      JSONValuePtr(JSONNumber::Create(-std::numeric_limits<double>::infinity()).Get()));
    const TQPlayerToneRef tone(new TQPlayerTone());
    tone->LoadFromJSON(*record, *records);
    EXPECT_EQ(Describe(*tone), (std::vector<std::string>{
                                   "3 [Amps.bnk] Amp_British_Pre Amp_British_Power "
                                   "Gain@Amp_Gain=3.000000 Bass@Amp_Bass=3.500000 "
                                   "Amp_Presence@Amp_Presence=50.000000"}));
    EXPECT_FLOAT_EQ(tone->toneBalance.load(), 1.0f);
}

TEST_F(ToneRecordSourceTest, SlotsMakeTonesOnlyWhereTheyExist) {
    const TQPlayerToneRef slot = source->CreateToneFromSlot(0, 1);
    ASSERT_TRUE(slot);
    EXPECT_EQ(Describe(*slot),
              std::vector<std::string>{
                  "3 [Amps.bnk] Amp_British_Pre Amp_British_Power Gain@Amp_Gain=2.000000 "
                  "Bass@Amp_Bass=50.000000 Amp_Presence@Amp_Presence=50.000000"});
    ASSERT_TRUE(source->CreateToneFromSlot(0, 0));
    EXPECT_FALSE(source->CreateToneFromSlot(0, 2));
    EXPECT_FALSE(source->CreateToneFromSlot(0, -1));
    EXPECT_FALSE(source->CreateToneFromSlot(1, 0));  // no second profile
}

TEST_F(ToneRecordSourceTest, KnobEditsLandInTheSlotsPedalAndAreAnnouncedEitherWay) {
    source->OnKnobValueSet(1, 3, "Gain", 9.0f);
    EXPECT_DOUBLE_EQ(SlotKnob("Gain"), 9.0);
    // No pedal in that effect slot, no slot, or an effect slot out of range:
    // nothing is stored, the edit is still announced.
    source->OnKnobValueSet(1, 7, "Gain", 1.0f);
    source->OnKnobValueSet(-1, 3, "Gain", 2.0f);
    source->OnKnobValueSet(1, 11, "Gain", 3.0f);
    EXPECT_DOUBLE_EQ(SlotKnob("Gain"), 9.0);
    EXPECT_EQ(records->GetPlayerToneSlot(1, 0)->FindPath("PedalList.Cabinet"), nullptr);
    EXPECT_EQ(services.messages,
              (std::vector<std::string>{"Tone/OnKnobValueSet/3/Gain=9.000000",
                                        "Tone/OnKnobValueSet/7/Gain=1.000000",
                                        "Tone/OnKnobValueSet/3/Gain=2.000000",
                                        "Tone/OnKnobValueSet/11/Gain=3.000000"}));
}

TEST_F(ToneRecordSourceTest, AnActivatedPresetClonesItsEffectsAndSendsItsKnobs) {
    tonefakes::RecordingEngine engine;
    tonefakes::FakeAudioService audio;
    tonefakes::FakeSoundInput input;
    tonefakes::FakeSession session;
    audio.registered["Amps.bnk"] = true;
    TQToneServices toneServices{&engine, &audio, &input, &session};
    TQToneManager manager(toneServices, source.get(), nullptr);
    TQPlayerAudioConfigList configs;
    ASSERT_TRUE(TQReadPlayerAudioNodes(
        "<nodes><player><audio_node id=\"1\"/><audio_node id=\"2\"/><audio_node id=\"5\"/>"
        "<audio_node id=\"6\"/></player></nodes>", "fixture",
        configs));
    manager.SetAudioConfigs(std::move(configs));

    ASSERT_TRUE(manager.ActivateByName(0, "Stack"));
    EXPECT_TRUE(engine.clones.empty());  // the amplifier's bank is still loading
    audio.CompleteLoads();
    ASSERT_EQ(engine.clones.size(), 3u);
    EXPECT_EQ(engine.clones[0].effect, engine.GetIDFromString("Amp_British_Pre"));
    EXPECT_EQ(engine.clones[1].effect, engine.GetIDFromString("Amp_British_Power"));
    EXPECT_EQ(engine.clones[2].effect, engine.GetIDFromString("Cab_4x12"));
    // The amplifier's knobs are game parameters; the cabinet has none.
    EXPECT_EQ(session.rtpcs, (std::map<std::string, float>{
                                 {"Amp_Bass", 50.0f}, {"Amp_Gain", 7.0f}, {"Amp_Presence", 50.0f}}));
    EXPECT_FLOAT_EQ(audio.globals["Meter_Tone_Balance"], -14.5f);
    manager.DeactivateTones(-1);
}
