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
#include "audio/tone/TQTone.h"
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

// "Crunch" lists its cabinet before its amplifier and names a pedal the
// catalogue lacks and a knob its amplifier does not have.
const char* kSourceDatabase = R"({
  "Tones": {
    "Presets": {"Entries": [
      {"Key": "Crunch", "Name": "Crunch", "Volume": -14.5, "PedalList": {
        "Cabinet": {"PedalKey": "Cab_4x12", "KnobValues": {}},
        "Amp": {"PedalKey": "amp_british", "KnobValues": {"Gain": 7, "Bass": 3.5, "Sparkle": 1}},
        "PrePedal1": {"PedalKey": "Pedal_Gone", "KnobValues": {"Level": 2}}}},
      {"Key": "Dry", "Name": "Dry"}
    ]},
    "Pedals": {"Entries": [
      {"Key": "Amp_British", "Bank": "Amps.bnk", "Effects": ["Amp_British_Pre", "Amp_British_Power"],
       "Knobs": {"Gain": 3, "Bass": 4}},
      {"Key": "Cab_4x12", "Effects": ["Cab_4x12"]}
    ]}
  },
  "Profiles": [
    {"Tones": [{}, {"Key": "Crunch", "PedalList": {
        "Amp": {"PedalKey": "Amp_British", "KnobValues": {"Gain": 2}}}}]}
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

    static std::vector<std::string> Describe(const TQTone& tone) {
        std::vector<std::string> lines;
        for (const TQTonePedal& pedal : tone.pedals) {
            std::string line = std::to_string(pedal.effectSlot) + " [" + pedal.bankName.c_str() + "]";
            for (const TQToneEffect& effect : pedal.effects)
                line += std::string(" ") + effect.GetName().c_str();
            // Knobs come in the record's member order, which is not the text's.
            std::vector<std::string> knobs;
            for (const TQPedalKnob& knob : pedal.knobs)
                knobs.push_back(std::string(knob.name.c_str()) + "#" +
                                std::to_string(knob.parameterId) + "=" + std::to_string(knob.value));
            std::sort(knobs.begin(), knobs.end());
            for (const std::string& knob : knobs) line += " " + knob;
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
    const TQToneRef tone = source->CreateToneByKey("Crunch");
    ASSERT_TRUE(tone);
    EXPECT_FLOAT_EQ(tone->toneBalance.load(), -14.5f);
    EXPECT_EQ(tone->playerIndex, -1);
    // The missing pedal is left out and the amplifier's unknown knob dropped.
    const std::vector<std::string> expected = {
        "3 [Amps.bnk] Amp_British_Pre Amp_British_Power Bass#4=3.500000 Gain#3=7.000000",
        "7 [] Cab_4x12"};
    EXPECT_EQ(Describe(*tone), expected);

    const TQToneRef dry = source->CreateToneByKey("Dry");
    ASSERT_TRUE(dry);  // a record without pedals is the dry instrument
    EXPECT_TRUE(dry->pedals.empty());
    EXPECT_FLOAT_EQ(dry->toneBalance.load(), 1.0f);
}

TEST_F(ToneRecordSourceTest, KnobValuesAndABalanceThatAreNotFiniteAreRefused) {
    const char* text = R"({"PedalList": {"Amp": {"PedalKey": "Amp_British",
        "KnobValues": {"Gain": 0, "Bass": 3.5}}}, "Volume": 0})";
    const char* cursor = text;
    const JSONValuePtr value = JSONParseText(&cursor, nullptr);
    ASSERT_TRUE(value && value->AsObject());
    JSONObject* record = value->AsObject();
    record->FindPath("PedalList.Amp.KnobValues")
        ->AsObject()
        ->SetMember(JSONKey::Intern("Gain"), JSONValuePtr(JSONNumber::Create(std::nan("")).Get()));
    record->SetMember(JSONKey::Intern("Volume"),
                      JSONValuePtr(JSONNumber::Create(-std::numeric_limits<double>::infinity()).Get()));
    const TQToneRef tone(new TQTone());
    tone->LoadFromRecord(*record, *records);
    EXPECT_EQ(Describe(*tone), (std::vector<std::string>{
                                   "3 [Amps.bnk] Amp_British_Pre Amp_British_Power Bass#4=3.500000"}));
    EXPECT_FLOAT_EQ(tone->toneBalance.load(), 1.0f);
}

TEST_F(ToneRecordSourceTest, SlotsMakeTonesOnlyWhereTheyExist) {
    const TQToneRef slot = source->CreateToneFromSlot(0, 1);
    ASSERT_TRUE(slot);
    EXPECT_EQ(Describe(*slot),
              std::vector<std::string>{
                  "3 [Amps.bnk] Amp_British_Pre Amp_British_Power Gain#3=2.000000"});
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

    ASSERT_TRUE(manager.ActivateByName(0, "Crunch"));
    EXPECT_TRUE(engine.clones.empty());  // the amplifier's bank is still loading
    audio.CompleteLoads();
    ASSERT_EQ(engine.clones.size(), 3u);
    EXPECT_EQ(engine.clones[0].effect, engine.GetIDFromString("Amp_British_Pre"));
    EXPECT_EQ(engine.clones[1].effect, engine.GetIDFromString("Amp_British_Power"));
    EXPECT_EQ(engine.clones[2].effect, engine.GetIDFromString("Cab_4x12"));
    // Both amplifier clones hear the gain; the cabinet has no knob.
    int gainSends = 0;
    for (const auto& param : engine.params) {
        if (param.id == 3 && param.value == 7.0f) ++gainSends;
        EXPECT_NE(param.effect, engine.lastClone);
    }
    EXPECT_EQ(gainSends, 2);
    EXPECT_FLOAT_EQ(audio.globals["Meter_Tone_Balance"], -14.5f);
    manager.DeactivateTones(-1);
}
