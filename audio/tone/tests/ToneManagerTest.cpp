/*
 * Runs the tone manager against the recording fakes and checks what it asks of the engine, the
 * audio service, the sound input and the session. Each test builds its own ManagerRig, activates
 * tones from a small preset table, and then plays the outside world by hand: CompleteLoads ends
 * the queued bank loads, and calling a recorded event callback ends a measurement. Tones without a
 * bank are placed during activation, so tests that are not about loading use those. Asynchronous
 * ends mostly arrive on a separate thread that is joined before the checks, which keeps the
 * results repeatable.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ToneFakes.h"
#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQPlayerInputRecords.h"
#include "audio/tone/TQToneManager.h"

using namespace tonefakes;

namespace {

// One <player> element per configuration. The tests expect a first pedal's effects on node 30 for
// the first and node 40 for the second, so changing these ids changes their expected numbers.
constexpr const char* kManagerNodes =
    "<nodes>"
    "<player><audio_node id=\"1\"/><audio_node id=\"2\"/><audio_node id=\"10\"/><audio_node "
    "id=\"20\"/>"
    "<audio_node id=\"30\"/></player>"
    "<player><audio_node id=\"3\"/><audio_node id=\"4\"/><audio_node id=\"40\"/></player>"
    "</nodes>";

// Tones made from a table of {bank, effect names} pedals per key.
class FakeToneSource : public ITQToneSource {
public:
    // An empty bank name stands for a pedal that needs no load; its tone can be placed without
    // CompleteLoads.
    struct PedalSpec {
        const char* bank;
        std::vector<const char*> effects;
    };
    TQPlayerToneRef CreateToneByKey(const char* key) override {
        auto it = presets.find(key);
        // Each call makes a new tone, so two activations of one key never share an object. An
        // unknown key gives null, which the manager has to pass on as a failed activation.
        return it == presets.end() ? nullptr : Make(it->second);
    }
    TQPlayerToneRef CreateToneFromSlot(int32_t, int32_t slot) override {
        auto it = slots.find(slot);
        return it == slots.end() ? nullptr : Make(it->second);
    }
    void OnKnobValueSet(int32_t slot, int32_t effectSlot, const char* knob, float value) override {
        // An edit reads like "1/0/Gain=0.750000": tone slot, effect slot, knob, and the value with
        // the six decimals of std::to_string.
        knobEdits.push_back(std::to_string(slot) + "/" + std::to_string(effectSlot) + "/" + knob +
                            "=" + std::to_string(value));
    }
    static TQPlayerToneRef Make(const std::vector<PedalSpec>& specs) {
        TQPlayerToneRef tone(new TQPlayerTone);
        int32_t effectSlot = 0;
        for (const PedalSpec& spec : specs) {
            TQTonePedal pedal;
            // Pedals are numbered from 0 in table order, so "Clean" has its amp in chain slot 0
            // and its chorus in 1.
            pedal.chainSlot = effectSlot++;
            pedal.soundBank = spec.bank;
            for (const char* name : spec.effects) pedal.effects.emplace_back(name);
            // Every pedal gets the same knob, bound to the same game parameter, so one knob edit
            // can be followed through any tone.
            pedal.knobs.push_back({"Gain", "Amp_Gain", 0.5f});
            tone->pedals.push_back(pedal);
        }
        return tone;
    }
    std::map<std::string, std::vector<PedalSpec>> presets;
    std::map<int32_t, std::vector<PedalSpec>> slots;
    std::vector<std::string> knobEdits;
};

// Declaration order is construction order here: the services take the addresses of the four fakes,
// so those come first. The manager and the input records point at each other, and as the manager
// is built first, its constructor may store the address of `inputs` but not use the object.
struct ManagerRig {
    ManagerRig() {
        audio.registered["Amps.bnk"] = true;
        audio.registered["Pedals.bnk"] = true;
        source.presets["Clean"] = {{"Amps.bnk", {"Amp"}}, {"Pedals.bnk", {"Chorus"}}};
        source.presets["Crunch"] = {{"Amps.bnk", {"Amp"}}};
        source.presets["Bare"] = {{"", {"Amp"}}};
        source.presets["Hollow"] = {{"", {}}};  // a pedal that places nothing
        source.slots[1] = {{"", {"Amp", "Cab"}}};
        TQPlayerAudioConfigList configs;
        // A fatal ASSERT cannot be used in a constructor, as it expands to a return with a value;
        // hence EXPECT.
        EXPECT_TRUE(TQReadPlayerAudioNodes(kManagerNodes, "fixture", configs));
        manager.SetAudioConfigs(std::move(configs));
        // Tests that let a wait run out take this long for it, so it is kept short.
        manager.SetWaitLimitMs(50);
        // The two calibrations differ so that a value sent for the wrong player shows up.
        session.floats[0]["InputVolumeCalibration"] = -11.0f;
        session.floats[1]["InputVolumeCalibration"] = -22.0f;
    }
    RecordingEngine engine;
    FakeAudioService audio;
    FakeSoundInput input;
    FakeSession session;
    TQToneServices services{&engine, &audio, &input, &session};
    FakeToneSource source;
    TQToneManager manager{services, &source, &inputs};
    TQPlayerInputRecords inputs{services, &manager};
};

}  // namespace

TEST(ToneManager, AToneAppliesWhenItsBanksLoadOnTheBankThread) {
    ManagerRig rig;
    TQPlayerToneRef tone = rig.manager.ActivateByName(0, "Clean");
    ASSERT_TRUE(tone);
    EXPECT_EQ(rig.manager.GetBankState("Amps.bnk"), TQToneManager::kBankLoading);
    // Until the load ends there must be no clone and no running input.
    EXPECT_TRUE(rig.engine.clones.empty());
    EXPECT_FALSE(rig.manager.IsInputRunning(0));

    rig.audio.CompleteLoads();
    EXPECT_EQ(rig.manager.GetBankState("Pedals.bnk"), TQToneManager::kBankLoaded);
    EXPECT_TRUE(tone->AreEffectsAttached());
    // One effect from each of the two pedals.
    EXPECT_EQ(rig.engine.clones.size(), 2u);
    EXPECT_TRUE(rig.manager.IsInputRunning(0));
    EXPECT_EQ(rig.input.log.back(), "start 0 Play_Player1_Input Stop_Player1_Input");
    EXPECT_FLOAT_EQ(rig.session.rtpcs["P1_InputVol_Calibration"], -11.0f);
    EXPECT_EQ(rig.manager.GetPendingRequestCount(), 0u);
    EXPECT_EQ(rig.manager.GetCurrentlyActiveSlot(), TQToneManager::kSlotByKey);
    // For a tone activated by key, the player's option is expected to hold 3.
    EXPECT_DOUBLE_EQ(rig.session.numbers[0]["AuthenticToneSlot"], 3.0);
}

TEST(ToneManager, ABankThatFailsToLoadIsNotTakenForLoaded) {
    ManagerRig rig;
    TQPlayerToneRef tone = rig.manager.ActivateByName(0, "Crunch");
    ASSERT_TRUE(tone);
    // The callback still comes, but with a nonzero result. The bank must go back to unloaded and
    // the pending request must be dropped, or later activations would wait for a load that has
    // already ended.
    rig.audio.CompleteLoads(-1);
    EXPECT_EQ(rig.manager.GetBankState("Amps.bnk"), TQToneManager::kBankUnloaded);
    EXPECT_TRUE(rig.engine.clones.empty());
    EXPECT_FALSE(tone->applied);
    EXPECT_FALSE(rig.manager.IsInputRunning(0));
    EXPECT_EQ(rig.manager.GetPendingRequestCount(), 0u);
    // The next activation asks for the bank again.
    ASSERT_TRUE(rig.manager.ActivateByName(0, "Crunch"));
    // The first request failed and the second is new, hence 2; a bank left in the loading state
    // would have kept the count at 1.
    EXPECT_EQ(rig.audio.loadRequests["Amps.bnk"], 2);
}

TEST(ToneManager, AToneDeactivatedBeforeItsBanksLoadIsNeverApplied) {
    ManagerRig rig;
    TQPlayerToneRef tone = rig.manager.ActivateByName(0, "Crunch");
    // DeactivateTone clears the reference it is given, so `tone` keeps a second one through which
    // the object can be checked afterwards.
    TQPlayerToneRef taken = tone;
    rig.manager.DeactivateTone(taken);
    EXPECT_FALSE(taken);
    // The load was already queued, so its callback still arrives after the tone is gone and must
    // apply nothing.
    rig.audio.CompleteLoads();
    EXPECT_TRUE(rig.engine.clones.empty());
    EXPECT_FALSE(tone->applied);
}

TEST(ToneManager, ASharedBankIsLoadedOnceAndUnloadedWithItsLastTone) {
    ManagerRig rig;
    TQPlayerToneRef first = rig.manager.ActivateByName(0, "Clean");
    TQPlayerToneRef second = rig.manager.ActivateByName(0, "Crunch");
    // "Clean" uses both banks and "Crunch" only the amp bank, so Amps.bnk has two users but one
    // request, the second tone joining the load under way.
    EXPECT_EQ(rig.audio.loadRequests["Amps.bnk"], 1);
    EXPECT_EQ(rig.manager.GetBankRefCount("Amps.bnk"), 2);
    rig.audio.CompleteLoads();

    rig.manager.DeactivateTone(first);
    // Dropping "Clean" takes the amp bank from two users to one, so it stays; Pedals.bnk goes from
    // one to zero and is unloaded.
    EXPECT_EQ(rig.audio.unloadRequests["Amps.bnk"], 0);
    EXPECT_EQ(rig.audio.unloadRequests["Pedals.bnk"], 1);
    EXPECT_EQ(rig.manager.GetBankState("Amps.bnk"), TQToneManager::kBankLoaded);
    rig.manager.DeactivateTone(second);
    EXPECT_EQ(rig.audio.unloadRequests["Amps.bnk"], 1);
    // The fake's unload ends before its call returns: the end stands, and no
    // request of the unload stays behind.
    EXPECT_EQ(rig.manager.GetBankState("Amps.bnk"), TQToneManager::kBankUnloaded);
    EXPECT_EQ(rig.manager.GetPendingRequestCount(), 0u);

    TQPlayerToneRef again = rig.manager.ActivateByName(0, "Crunch");
    // The bank was really unloaded, so using it again needs a second request.
    EXPECT_EQ(rig.audio.loadRequests["Amps.bnk"], 2);
}

TEST(ToneManager, AnUnknownBankLeavesTheToneUnappliedButDeactivatable) {
    ManagerRig rig;
    rig.source.presets["Odd"] = {{"Nowhere.bnk", {"Amp"}}};
    TQPlayerToneRef tone = rig.manager.ActivateByName(0, "Odd");
    ASSERT_TRUE(tone);
    // The service refuses this bank and no callback will follow, so the state must not stay at
    // loading.
    EXPECT_EQ(rig.manager.GetBankState("Nowhere.bnk"), TQToneManager::kBankUnloaded);
    EXPECT_FALSE(rig.manager.IsInputRunning(0));
    rig.manager.DeactivateTone(tone);
    EXPECT_EQ(rig.manager.GetCurrentlyActiveSlot(), TQToneManager::kNoSlot);
}

TEST(ToneManager, SinglePlayerServesOnlyTheFocusPlayer) {
    ManagerRig rig;
    EXPECT_FALSE(rig.manager.ActivateByName(1, "Bare"));  // one event pair
    EXPECT_FALSE(rig.manager.ActivateByName(0, "NoSuchKey"));
    // Neither refused activation may leave a slot marked as active.
    EXPECT_EQ(rig.manager.GetCurrentlyActiveSlot(), TQToneManager::kNoSlot);

    rig.manager.SetFocusPlayer(1);
    TQPlayerToneRef tone = rig.manager.ActivateByName(0, "Bare");
    ASSERT_TRUE(tone);
    // The tone is handed out, but player 0 is no longer the focus. "Bare" needs no bank, so
    // nothing but the focus can be holding back the clones and the input.
    EXPECT_TRUE(rig.engine.clones.empty());
    EXPECT_FALSE(rig.manager.IsInputRunning(0));
}

TEST(ToneManager, MultiplayerStartsBothInputsOnceTheFocusToneIsPlaced) {
    ManagerRig rig;
    rig.manager.BeginMultiplayerMode();
    rig.manager.SetFocusPlayer(1);
    TQPlayerToneRef nonFocus = rig.manager.ActivateByName(0, "Bare");
    ASSERT_TRUE(nonFocus);
    // The non-focus tone alone starts nothing; both inputs wait for the focus player's tone.
    EXPECT_TRUE(rig.input.log.empty());
    EXPECT_TRUE(rig.engine.clones.empty());

    TQPlayerToneRef focus = rig.manager.ActivateBySlot(1, 1);
    ASSERT_TRUE(focus);
    // Slot 1 holds one pedal with two effects, "Amp" and "Cab".
    ASSERT_EQ(rig.engine.clones.size(), 2u);
    EXPECT_EQ(rig.engine.clones[0].node, 40u);  // configuration 1's only node
    EXPECT_TRUE(rig.manager.IsInputRunning(0));
    EXPECT_TRUE(rig.manager.IsInputRunning(1));
    EXPECT_FLOAT_EQ(rig.inputs.GetRecord(0).inputVolumeCalibration, -11.0f);
    // Player 1's values are in record 2, not 1; the fake session's input code for slot 1 is 2 as
    // well.
    EXPECT_FLOAT_EQ(rig.inputs.GetRecord(2).inputVolumeCalibration, -22.0f);
    EXPECT_FLOAT_EQ(rig.session.rtpcs["Multi_P2_InputVol_Calibration"], -22.0f);

    // The non-focus tone leaves the shared slots alone.
    rig.engine.sets.clear();
    rig.manager.DeactivateTone(nonFocus);
    EXPECT_TRUE(rig.engine.sets.empty());
    EXPECT_FALSE(rig.manager.IsInputRunning(0));
    EXPECT_TRUE(rig.manager.IsInputRunning(1));
    EXPECT_TRUE(focus->AreEffectsAttached());
}

TEST(ToneManager, MultiplayerInputEventsFollowGuitarClassAndSimulation) {
    ManagerRig rig;
    rig.manager.BeginMultiplayerMode();
    // Class 2 expects the "_Emulated" events when simulated and the "_Bass" events when not; class
    // 1 expects the plain name even when simulated.
    struct Case {
        int32_t player;
        int32_t guitarClass;
        bool simulated;
        const char* play;
    } cases[] = {{0, 2, true, "Play_Multi_P1_Emulated"},
                 {1, 2, false, "Play_Multi_P2_Bass"},
                 {0, 1, true, "Play_Multi_P1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        rig.manager.SetMultiplayerInputEvents(c.player, c.guitarClass, c.simulated);
        rig.manager.StartPlayerInput(c.player);
        EXPECT_NE(rig.input.log.back().find(c.play), std::string::npos);
    }
    rig.manager.EndMultiplayerMode();
    EXPECT_FALSE(rig.manager.IsMultiplayerMode());
    rig.manager.BeginMultiplayerMode();
    rig.manager.StartPlayerInput(0);
    EXPECT_EQ(rig.input.log.back(), "start 0 Play_Multi_P1 Stop_Multi_P1");
}

TEST(ToneManager, DeactivationClearsEverySlotAndStopsTheInput) {
    ManagerRig rig;
    TQPlayerToneRef tone = rig.manager.ActivateBySlot(0, 1);
    ASSERT_TRUE(tone);
    ASSERT_TRUE(rig.manager.IsInputRunning(0));
    rig.engine.sets.clear();
    // -1 stands for every player.
    rig.manager.DeactivateTones(-1);
    size_t emptied = 0;
    for (const EffectCall& set : rig.engine.sets) emptied += set.effect == 0 ? 1 : 0;
    // Each write made by the deactivation must be a 0; one that set a real effect would make the
    // two counts differ.
    EXPECT_EQ(emptied, rig.engine.sets.size());
    EXPECT_GE(rig.engine.sets.size(), 12u);  // every slot of the configuration
    EXPECT_EQ(rig.input.log.back(), "stop 0");
    EXPECT_FALSE(rig.manager.IsInputRunning(0));
    EXPECT_EQ(rig.manager.GetCurrentlyActiveSlot(), TQToneManager::kNoSlot);
    EXPECT_FALSE(rig.manager.FindActiveTone(0));
    EXPECT_FALSE(tone->AreEffectsAttached());
}

TEST(ToneManager, KnobEditsReachEveryActiveToneAndTheFirstPlayersSlot) {
    ManagerRig rig;
    TQPlayerToneRef tone = rig.manager.ActivateBySlot(0, 1);
    rig.manager.SetKnobValue(0, "Gain", 0.75f);
    // The knob is a game parameter, set globally and on the service's object.
    EXPECT_FLOAT_EQ(rig.audio.globals["Amp_Gain"], 0.75f);
    EXPECT_FLOAT_EQ(rig.audio.own["Amp_Gain"], 0.75f);
    ASSERT_EQ(rig.source.knobEdits.size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the float's formatting out of the
    // check. "1/0" is tone slot 1, effect slot 0.
    EXPECT_EQ(rig.source.knobEdits[0].rfind("1/0/Gain=", 0), 0u);
}

TEST(ToneManager, TheMeasurementCallbackIgnoresOtherNotificationsAndNullCookies) {
    ManagerRig rig;
    TQPlayerToneRef tone = rig.manager.ActivateBySlot(0, 1);
    rig.manager.MeasureFirstPlayerToneBalance();
    ASSERT_EQ(rig.audio.events.size(), 1u);
    const auto posted = rig.audio.events[0];
    EXPECT_EQ(posted.name, "ToneBalance_Player1");
    EXPECT_EQ(posted.flags, kTQCallbackEndOfEvent);
    EXPECT_EQ(rig.manager.GetMeterState(), TQToneManager::kMeterRunning);

    posted.callback(kTQCallbackEndOfEvent + 1, posted.cookie);
    // Neither call may end the measurement. The first passes the real cookie, which is used again
    // below, so an ignored notification must not release it.
    posted.callback(kTQCallbackEndOfEvent, nullptr);
    EXPECT_EQ(rig.manager.GetMeterState(), TQToneManager::kMeterRunning);
    // 1.0 is the reading of a tone that has not been measured.
    EXPECT_FLOAT_EQ(rig.manager.GetToneBalance(0), 1.0f);

    std::thread([&] { posted.callback(kTQCallbackEndOfEvent, posted.cookie); }).join();
    EXPECT_EQ(rig.manager.GetMeterState(), TQToneManager::kMeterFinished);
    EXPECT_FLOAT_EQ(rig.manager.GetToneBalance(0), -12.5f);
    EXPECT_FLOAT_EQ(rig.manager.GetToneBalance(1), 1.0f);
}

TEST(ToneManager, TheMeterIsFinishedOnlyOnceTheBalanceIsStored) {
    ManagerRig rig;
    TQPlayerToneRef tone = rig.manager.ActivateBySlot(0, 1);
    rig.manager.MeasureFirstPlayerToneBalance();
    ASSERT_EQ(rig.audio.events.size(), 1u);
    int32_t stateWhileReading = -1;
    // The hook runs inside the end-of-event callback, on the same thread. GetMeterState must
    // therefore not need a lock that the callback holds while it reads the meter.
    rig.engine.onMeterRead = [&] { stateWhileReading = rig.manager.GetMeterState(); };
    rig.audio.events[0].callback(kTQCallbackEndOfEvent, rig.audio.events[0].cookie);
    // If the state became finished before the balance was stored, another thread could see
    // "finished" and read the old 1.0.
    EXPECT_EQ(stateWhileReading, TQToneManager::kMeterRunning);
    EXPECT_EQ(rig.manager.GetMeterState(), TQToneManager::kMeterFinished);
    EXPECT_FLOAT_EQ(tone->toneBalance.load(), -12.5f);
}

TEST(ToneManager, WaitsForTheMeterAndForPlacingAreBounded) {
    ManagerRig rig;
    TQPlayerToneRef hollow = rig.manager.ActivateByName(0, "Hollow");
    ASSERT_TRUE(hollow);
    const auto start = std::chrono::steady_clock::now();
    // A tone that can never be placed is skipped: nothing is posted.
    rig.manager.MeasureFirstPlayerToneBalance();
    EXPECT_TRUE(rig.audio.events.empty());
    rig.manager.DeactivateTones(-1);

    // A measurement whose event never ends does not hold deactivation up.
    TQPlayerToneRef tone = rig.manager.ActivateBySlot(0, 1);
    rig.manager.MeasureFirstPlayerToneBalance();
    ASSERT_EQ(rig.manager.GetMeterState(), TQToneManager::kMeterRunning);
    // The event has not ended, so the deactivation gives up waiting at the limit and goes on.
    rig.manager.DeactivateTones(0);
    EXPECT_FALSE(rig.manager.FindActiveTone(0));
    // A loose ceiling: the waits are 50 ms each, so five seconds only catches an endless or badly
    // wrong one, even on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The late end still finds its tone alive through its own reference.
    rig.audio.events[0].callback(kTQCallbackEndOfEvent, rig.audio.events[0].cookie);
    EXPECT_FLOAT_EQ(tone->toneBalance.load(), -12.5f);
}

TEST(ToneManager, ReactivatingASlotReplacesThePlayersToneAndLandsInTheSameSlots) {
    ManagerRig rig;
    rig.source.slots[2] = {{"", {"Fuzz"}}};
    TQPlayerToneRef old = rig.manager.ActivateBySlot(0, 1);
    ASSERT_TRUE(old);
    rig.manager.ReactivateSlot(0, 2);
    TQPlayerToneRef now = rig.manager.FindActiveTone(0);
    ASSERT_TRUE(now);
    // Comparing addresses is sound because `old` keeps the first tone alive, so its memory cannot
    // have been reused for the new one.
    EXPECT_NE(now.Get(), old.Get());
    EXPECT_FALSE(old->AreEffectsAttached());
    EXPECT_EQ(rig.manager.GetCurrentlyActiveSlot(), 2);
    // The new tone is expected at the start of the chain, index 0 on node 30, and not behind the
    // effects of the tone it replaces.
    EXPECT_EQ(now->pedals[0].effects[0].GetNodeId(), 30u);
    EXPECT_EQ(now->pedals[0].effects[0].GetEffectIndex(), 0);
    EXPECT_TRUE(rig.manager.IsInputRunning(0));
}
