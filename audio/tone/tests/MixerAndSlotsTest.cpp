/*
 * Checks how tone effects get their node slots, how player inputs follow their cables, and how
 * options reach the mixer parameters. A SlotRig holds the fakes for engine, audio service, sound
 * input and session; a test sets codes or options in them, calls the tone, record or mixer code,
 * and reads back what they recorded. The input tests depend on call order: a start stores the
 * events, a restart reuses them on the cable that now carries the code, and a stop clears them.
 * One test brings its own sound input and a second thread to show that a stop waits for a start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ToneFakes.h"
#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQMixer.h"
#include "audio/tone/TQPlayerInputRecords.h"
#include "audio/tone/TQPlayerTone.h"
#include "audio/tone/TQToneManager.h"

using namespace tonefakes;

namespace {

// Two leading nodes without slots, then A=10, B=20, C=30.
constexpr const char* kSlotsThreeNodes =
    "<nodes><player><audio_node id=\"1\"/><audio_node id=\"2\"/>"
    "<audio_node id=\"10\"/><audio_node id=\"20\"/><audio_node id=\"30\"/></player></nodes>";

// services points at the fakes of this very rig, so a copied rig would still drive the original's
// fakes. Build one in place for each test.
struct SlotRig {
    RecordingEngine engine;
    FakeAudioService audio;
    FakeSoundInput input;
    FakeSession session;
    TQToneServices services{&engine, &audio, &input, &session};
};

}  // namespace

TEST(ToneEffectSlots, TwelveSlotsFromThreeNodesAreTakenFromTheEnd) {
    SlotRig rig;
    TQPlayerAudioConfigList configs;
    ASSERT_TRUE(TQReadPlayerAudioNodes(kSlotsThreeNodes, "fixture", configs));
    // The first two of the five nodes give no slots, and the other three give four each.
    ASSERT_EQ(configs[0].effectSlots.size(), 12u);

    TQToneManager manager(rig.services, nullptr, nullptr);
    TQPlayerToneRef tone(new TQPlayerTone);
    tone->playerIndex = 0;
    TQTonePedal pedal;
    // Five effects are one more than a node holds, so the last one has to spill over to the next
    // node.
    for (int i = 0; i < 5; ++i)
        pedal.effects.emplace_back(tov::utf8string(("Fx" + std::to_string(i)).c_str()));
    // Set before the effect is placed, so the value can only reach the engine as part of the
    // placement.
    pedal.effects[0].SetParam(7, 0.25f);
    tone->pedals.push_back(pedal);
    tone->Apply(manager, {configs[0].effectSlots.begin(), configs[0].effectSlots.end()});

    const auto& placed = tone->pedals[0].effects;
    ASSERT_EQ(rig.engine.clones.size(), 5u);
    // Each node's slots are listed with index 3 first and index 0 last, so taking from the back
    // gives Fx0 to Fx3 node 30 with indices 0 to 3, and Fx4 node 20 with index 0.
    EXPECT_EQ(placed[0].GetNodeId(), 30u);
    EXPECT_EQ(placed[0].GetEffectIndex(), 0);
    EXPECT_EQ(placed[3].GetNodeId(), 30u);
    EXPECT_EQ(placed[3].GetEffectIndex(), 3);
    EXPECT_EQ(placed[4].GetNodeId(), 20u);
    EXPECT_EQ(placed[4].GetEffectIndex(), 0);
    EXPECT_EQ(rig.engine.clones[0].effect, rig.engine.GetIDFromString("Fx0"));
    ASSERT_EQ(rig.engine.params.size(), 1u);
    // The parameter is addressed to the placed clone, not to the effect the clone was made from.
    EXPECT_EQ(rig.engine.params[0].effect, placed[0].GetPlacedEffectId());
    EXPECT_EQ(rig.engine.params[0].id, 7);
    EXPECT_TRUE(tone->AreEffectsAttached());
    EXPECT_FLOAT_EQ(rig.audio.globals["Meter_Tone_Balance"], -36.0f);
    EXPECT_FLOAT_EQ(rig.audio.own["Meter_Tone_Balance"], -36.0f);
}

TEST(ToneEffectSlots, PlacingAgainEmptiesTheOldSlotAndAFailedCloneSendsNothing) {
    SlotRig rig;
    TQToneEffect effect("Drive");
    effect.SetParam(3, 1.0f);
    effect.Place(&rig.engine, {30, 0});
    effect.Place(&rig.engine, {20, 2});
    // The first placement had nothing to empty. The second clears {30, 0} by setting effect 0
    // there, and only this clearing shows up in sets.
    ASSERT_EQ(rig.engine.sets.size(), 1u);
    EXPECT_EQ(rig.engine.sets[0].node, 30u);
    EXPECT_EQ(rig.engine.sets[0].index, 0u);
    EXPECT_EQ(rig.engine.sets[0].effect, 0u);
    EXPECT_EQ(effect.GetNodeId(), 20u);

    // A copy keeps no placement; otherwise two objects would both claim slot {20, 2}.
    TQToneEffect copy = effect;
    EXPECT_FALSE(copy.IsPlaced());
    EXPECT_EQ(copy.GetEffectIndex(), -1);

    TQToneEffect missing("Missing");
    missing.SetParam(1, 2.0f);
    // Counted at this point because placing Drive may already have sent parameters.
    const size_t paramsBefore = rig.engine.params.size();
    missing.Place(&rig.engine, {10, 1});
    EXPECT_FALSE(missing.IsPlaced());
    EXPECT_EQ(rig.engine.params.size(), paramsBefore);
}

TEST(PlayerInputRecords, CalibrationParameterNamesFollowCodeAndMode) {
    struct Case {
        int32_t code;
        bool multiplayer;
        const char* prefix;
    } cases[] = {{0, false, "P1"}, {2, false, "P2"}, {0, true, "Multi_P1"}, {2, true, "Multi_P2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        SlotRig rig;
        TQToneManager manager(rig.services, nullptr, nullptr);
        if (c.multiplayer) manager.BeginMultiplayerMode();
        TQPlayerInputRecords records(rig.services, &manager);
        records.TQSetInputCalibrationParameters(c.code, -20.0f, -60.0f);
        const std::string prefix = c.prefix;
        // Checked before the lookups below, since operator[] would insert a missing name and
        // change the size.
        EXPECT_EQ(rig.session.rtpcs.size(), 3u);
        EXPECT_FLOAT_EQ(rig.session.rtpcs[prefix + "_InputVol_Calibration"], -20.0f);
        EXPECT_FLOAT_EQ(rig.session.rtpcs[prefix + "_InputVol_Calibration_Return"], -20.0f);
        EXPECT_FLOAT_EQ(rig.session.rtpcs[prefix + "_NoiseFloor"], -60.0f);
    }
}

TEST(PlayerInputRecords, StartStoresEventsAndStartsOnlyOnACable) {
    SlotRig rig;
    rig.session.codes[0] = 1;  // cable 0 carries code 1, cable 1 code 2
    TQPlayerInputRecords records(rig.services, nullptr);

    EXPECT_TRUE(records.TQStartPlayerInput(1, "Play_Microphone", "Stop_Microphone", -3.0f, -50.0f));
    EXPECT_TRUE(rig.session.rtpcs.empty());  // no calibration for other inputs
    EXPECT_EQ(rig.input.log.back(), "start 0 Play_Microphone Stop_Microphone");

    // False here means only that no cable carries code 0 yet. The record is still active and keeps
    // its events, which is what lets the restart below work without being given them again.
    EXPECT_FALSE(
        records.TQStartPlayerInput(0, "Play_Player1_Input", "Stop_Player1_Input", 1.0f, 2.0f));
    EXPECT_TRUE(records.GetRecord(0).active);
    EXPECT_EQ(records.GetRecord(0).cableSlot, -1);
    EXPECT_FALSE(records.TQStartPlayerInput(kTQInputCodeNone, "a", "b", 0, 0));

    // The cable arrives later: a restart starts it there.
    rig.session.codes[3] = 0;
    EXPECT_TRUE(records.TQRestartPlayerInput(0));
    EXPECT_EQ(rig.input.log.back(), "start 3 Play_Player1_Input Stop_Player1_Input");

    records.TQStopPlayerInput(0);
    EXPECT_EQ(rig.input.log.back(), "stop 3");
    EXPECT_FALSE(records.GetRecord(0).active);
    EXPECT_TRUE(records.GetRecord(0).playEvent.empty());
    // The stop emptied the record, so there is nothing left to restart even though cable 3 still
    // carries code 0.
    EXPECT_FALSE(records.TQRestartPlayerInput(0));
}

TEST(PlayerInputRecords, AnUnboundInputStartsAgainOnItsNextCable) {
    SlotRig rig;
    rig.session.codes[0] = 0;
    TQPlayerInputRecords records(rig.services, nullptr);
    ASSERT_TRUE(records.TQStartPlayerInput(0, "Play", "Stop", 0.0f, 0.0f));
    records.TQUnbindCableSlot(1);  // another cable: nothing of ours
    EXPECT_EQ(records.GetRecord(0).cableSlot, 0);
    // Unbinding stops the sound on the cable but leaves the record active with slot -1, unlike a
    // stop, which also forgets the events.
    records.TQUnbindCableSlot(0);
    EXPECT_EQ(rig.input.log.back(), "stop 0");
    EXPECT_TRUE(records.GetRecord(0).active);
    EXPECT_EQ(records.GetRecord(0).cableSlot, -1);
    // Cable 0 now carries another code and cable 2 carries code 0, so the restart must look the
    // cable up again and not reuse the old slot.
    rig.session.codes[0] = 5;
    rig.session.codes[2] = 0;
    EXPECT_TRUE(records.TQRestartPlayerInput(0));
    EXPECT_EQ(rig.input.log.back(), "start 2 Play Stop");
}

TEST(PlayerInputRecords, AStopFromAnotherThreadWaitsForAStartUnderWay) {
    // The start holds the input until the stop arrives or a short while has
    // passed: a stop that got in while the start was under way would be seen.
    class SlowInput : public ITQSoundInput {
    public:
        bool ResetEvents(int32_t, const char*, const char*) override {
            std::unique_lock<std::mutex> hold(mutex);
            starting = true;
            changed.notify_all();
            // wait_for releases the mutex while it waits, so StopEvents could get in here if the
            // records let it through. Otherwise the wait runs its 100 ms and yields false.
            stopDuringStart = changed.wait_for(hold, std::chrono::milliseconds(100),
                                               [this] { return stopped; });
            starting = false;
            return true;
        }
        void StopEvents(int32_t, bool) override {
            std::lock_guard<std::mutex> hold(mutex);
            stopped = true;
            changed.notify_all();
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool starting = false, stopped = false, stopDuringStart = false;
    } input;
    SlotRig rig;
    rig.services.input = &input;
    // The start needs a cable with its code: without one ResetEvents would not run, and the wait
    // below would never end.
    rig.session.codes[0] = 0;
    TQPlayerInputRecords records(rig.services, nullptr);
    std::thread starter([&] { (void)records.TQStartPlayerInput(0, "Play", "Stop", 0.0f, 0.0f); });
    {
        std::unique_lock<std::mutex> hold(input.mutex);
        input.changed.wait(hold, [&] { return input.starting || input.stopDuringStart; });
    }
    // Called only once the start is known to be inside ResetEvents, so the two calls really
    // overlap.
    records.TQStopPlayerInput(0);
    starter.join();
    // Read without the mutex, which is fine after the join: the starter thread is done and
    // StopEvents ran on this one.
    EXPECT_FALSE(input.stopDuringStart);
    EXPECT_TRUE(input.stopped);
    EXPECT_FALSE(records.GetRecord(0).active);
}

TEST(PlayerInputRecords, CalibratedStartUsesStoredOptionsOrDefaults) {
    SlotRig rig;
    TQPlayerInputRecords records(rig.services, nullptr);
    (void)records.TQStartPlayerInputCalibrated(0, "Play_Player1_Input", "Stop_Player1_Input");
    // With no stored options the defaults apply, -100000000 for the calibration and -65 for the
    // noise floor.
    EXPECT_FLOAT_EQ(rig.session.rtpcs["P1_InputVol_Calibration"], -100000000.0f);
    EXPECT_FLOAT_EQ(rig.session.rtpcs["P1_NoiseFloor"], -65.0f);

    // Code 2 reads the options of player index 1. The parameter prefix is P2 and not Multi_P2
    // despite the event names, because the mode comes from the manager and a null manager counts
    // as single player.
    rig.session.floats[1]["InputVolumeCalibration"] = -7.0f;
    rig.session.floats[1]["NoiseFloor"] = -40.0f;
    (void)records.TQStartPlayerInputCalibrated(2, "Play_Multi_P2", "Stop_Multi_P2");
    EXPECT_FLOAT_EQ(records.GetRecord(2).inputVolumeCalibration, -7.0f);
    EXPECT_FLOAT_EQ(rig.session.rtpcs["P2_NoiseFloor"], -40.0f);
}

TEST(Mixer, OptionsSetTheMixerParametersAndADisabledMicrophoneIsSilent) {
    SlotRig rig;
    auto& options = rig.session.floats[0];
    options["MicrophoneVolume"] = 0.8f;
    options["GuitarVolume"] = 0.6f;
    options["SoundEffectsVolume"] = 0.5f;
    options["MusicVolume"] = 0.4f;
    options["BassVolume"] = 0.3f;
    rig.session.bools[0]["MicrophoneEnabled"] = false;
    rig.session.guitarClass[0] = 2;
    TQApplyMixerOptions(rig.services, 0);

    // The microphone volume option is still 0.8; the disabled flag overrides it in the mixer
    // parameter only, so enabling it brings 0.8 back further down.
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_Mic"), 0.0f);
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_Guitar"), 0.6f);
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_SFX"), 0.5f);
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_Music"), 0.4f);
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_Bass"), 0.3f);
    // Guitar class 2 makes the instrument follow the bass volume, 0.3, and not the guitar volume,
    // 0.6.
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_Instrument"), 0.3f);  // bass player

    rig.session.bools[0]["MicrophoneEnabled"] = true;
    rig.session.entityMusicMute = true;
    TQApplyMixerOptions(rig.services, 0);
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_Mic"), 0.8f);
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_Music"), 0.0f);
}

TEST(Mixer, MissingOptionsAreSkippedAndInstrumentModesAreStored) {
    SlotRig rig;
    TQApplyMixerOptions(rig.services, 1);
    EXPECT_EQ(rig.session.stored.count("Mixer_Mic"), 0u);
    // Unlike the microphone parameter, the instrument parameter is stored even without options, as
    // 0.
    EXPECT_FLOAT_EQ(rig.session.stored.at("Mixer_Instrument"), 0.0f);

    struct Case {
        int32_t guitarClass;
        float mode;
    } cases[] = {{-1, 0.0f}, {1, 1.0f}, {2, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guitarClass);
        TQSelectSPInstrumentMode(rig.services, c.guitarClass);
        EXPECT_FLOAT_EQ(rig.session.stored.at("Instrument_Mode"), c.mode);
    }
    // Multiplayer has a mode of its own, 3, which does not depend on a guitar class.
    TQSelectMPInstrumentMode(rig.services);
    EXPECT_FLOAT_EQ(rig.session.stored.at("Instrument_Mode"), 3.0f);
    TQSetMasterVolume(rig.services, 0.9f);
    EXPECT_FLOAT_EQ(rig.audio.globals.at("Master_Volume"), 0.9f);
    EXPECT_FLOAT_EQ(rig.audio.own.at("Master_Volume"), 0.9f);
}
