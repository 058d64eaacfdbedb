// Recording doubles of the sound engine, the audio service, the sound input
// manager and the session, for the tone manager and mixer tests.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/tone/TQToneManager.h"
#include "audio/tone/TQToneServices.h"

namespace tonefakes {

// One recorded clone or set; an effect of 0 in a set call is what the tests count as an emptied
// slot.
struct EffectCall {
    uint32_t node;
    uint32_t index;
    uint32_t effect;  // the source effect for clones, the set effect otherwise
};

class RecordingEngine : public ITQToneEngine {
public:
    uint32_t GetIDFromString(const char* name) override {
        // An empty name gives 0. Otherwise the hash is cut to 32 bits and its low bit is set, so a
        // real name can never come out as 0, the value of "no effect".
        return name[0] == 0 ? 0u : static_cast<uint32_t>(std::hash<std::string>{}(name) | 1u);
    }
    uint32_t CloneEffect(uint32_t node, uint32_t index, uint32_t source) override {
        std::lock_guard<std::mutex> hold(mutex);
        clones.push_back({node, index, source});
        // A clone of "Missing" is recorded but fails with 0 and uses up no id. The first clone
        // that succeeds gets 0x80000001, the next 0x80000002.
        return source == GetIDFromString("Missing") ? 0u : ++lastClone;
    }
    void SetEffect(uint32_t node, uint32_t index, uint32_t effect) override {
        std::lock_guard<std::mutex> hold(mutex);
        sets.push_back({node, index, effect});
    }
    void SetEffectParam(uint32_t effect, uint16_t id, float value) override {
        std::lock_guard<std::mutex> hold(mutex);
        params.push_back({effect, id, value});
    }
    void RenderAudio() override { ++renders; }
    bool GetGlobalRTPCValue(const char* name, float& value) override {
        if (std::string(name) != "Meter_Tone_Balance") return false;
        // The hook runs before the value is handed over, so a test can look at the manager's state
        // in the middle of its meter read.
        if (onMeterRead) onMeterRead();
        value = meterValue;
        return true;
    }

    struct ParamCall {
        uint32_t effect;
        uint16_t id;
        float value;
    };
    // Guards the three call lists below while methods append to them; tests read the lists
    // directly, after joining any thread that called in.
    std::mutex mutex;
    std::vector<EffectCall> clones;
    std::vector<EffectCall> sets;
    std::vector<ParamCall> params;
    std::atomic<int> renders{0};
    uint32_t lastClone = 0x80000000u;
    float meterValue = -12.5f;
    std::function<void()> onMeterRead;
};

// Banks register by name; loads wait until CompleteLoads runs their
// callbacks on a thread of its own, as the bank thread would.
class FakeAudioService : public ITQAudioService {
public:
    bool PostEvent(const char* name, uint32_t flags, TQEventCallback callback,
                   void* cookie) override {
        // The callback is only stored. A test plays the end of the event by calling it with the
        // recorded cookie, and the post is recorded even when `postSucceeds` is false.
        events.push_back({name, flags, callback, cookie});
        return postSucceeds;
    }
    void SetGlobalRTPC(const char* name, float value) override { globals[name] = value; }
    void SetRTPC(const char* name, float value) override { own[name] = value; }
    int32_t LoadBankAsync(const char* bank, TQBankCallback done, void* cookie) override {
        std::lock_guard<std::mutex> hold(mutex);
        // Only the presence of the key counts, not its bool. An unregistered bank is neither
        // counted nor queued, so its callback never runs.
        if (!registered.count(bank)) return kTQBankLoadNotRegistered;
        ++loadRequests[bank];
        queuedLoads.push_back({bank, done, cookie});
        return kTQBankLoadQueued;
    }
    int32_t UnloadBankAsync(const char* bank, TQBankCallback done, void* cookie) override {
        if (!registered.count(bank)) return kTQBankUnloadNotRegistered;
        ++unloadRequests[bank];
        // The bank thread finishes before the call returns: the worst order.
        std::thread([&] { done(bank, 0, cookie); }).join();
        return kTQBankUnloadQueued;
    }
    void UnloadBank(const char* bank) override { syncUnloads.push_back(bank); }

    // `result` 0 loads them; anything else fails them.
    void CompleteLoads(int32_t result = 0) {
        std::vector<Queued> loads;
        {
            std::lock_guard<std::mutex> hold(mutex);
            // Swapping under the lock and calling back outside it lets a callback request another
            // bank without deadlock. Such a request waits for the next CompleteLoads.
            loads.swap(queuedLoads);
        }
        std::thread([&] {
            for (const Queued& load : loads) load.done(load.bank.c_str(), result, load.cookie);
        }).join();
    }

    struct Posted {
        std::string name;
        uint32_t flags;
        TQEventCallback callback;
        void* cookie;
    };
    struct Queued {
        // Owned copy, because the load outlives the call that passed the name.
        std::string bank;
        TQBankCallback done;
        void* cookie;
    };
    std::mutex mutex;
    std::map<std::string, bool> registered;
    std::map<std::string, int> loadRequests, unloadRequests;
    std::vector<Queued> queuedLoads;
    std::vector<std::string> syncUnloads;
    std::vector<Posted> events;
    std::map<std::string, float> globals, own;
    bool postSucceeds = true;
};

class FakeSoundInput : public ITQSoundInput {
public:
    bool ResetEvents(int32_t slot, const char* play, const char* stop) override {
        // Tests compare whole lines of this log, such as "start 0 Play_Player1_Input
        // Stop_Player1_Input", so the order and the single spaces matter.
        log.push_back("start " + std::to_string(slot) + " " + play + " " + stop);
        return true;
    }
    void StopEvents(int32_t slot, bool) override { log.push_back("stop " + std::to_string(slot)); }
    std::vector<std::string> log;
};

class FakeSession : public ITQToneSession {
public:
    void SetStoredRTPCValue(const char* name, float value) override { stored[name] = value; }
    void SetRTPCValue(const char* name, float value) override { rtpcs[name] = value; }
    int32_t GetPlayerInputCode(int32_t slot) override { return codes[slot]; }
    bool GetEntityMusicMute() override { return entityMusicMute; }
    bool GetMusicFlag() override { return musicFlag; }
    int32_t GetPlayerGuitarClass(int32_t player) override { return guitarClass[player]; }
    bool GetPlayerOptionFloat(int32_t player, const char* name, float& value) override {
        auto it = floats[player].find(name);
        // A missing option returns false and leaves `value` as the caller set it; find is used so
        // that asking does not create the option.
        if (it == floats[player].end()) return false;
        value = it->second;
        return true;
    }
    bool GetPlayerOptionBool(int32_t player, const char* name, bool& value) override {
        auto it = bools[player].find(name);
        if (it == bools[player].end()) return false;
        value = it->second;
        return true;
    }
    void SetPlayerOptionNumber(int32_t player, const char* name, double value) override {
        numbers[player][name] = value;
    }

    std::map<std::string, float> stored, rtpcs;
    int32_t codes[4] = {0, 2, 5, 5};
    bool entityMusicMute = false;
    bool musicFlag = true;
    // Two entries, as in the option arrays below: player indexes must be 0 or 1, and nothing
    // checks them.
    int32_t guitarClass[2] = {1, 1};
    std::map<std::string, float> floats[2];
    std::map<std::string, bool> bools[2];
    std::map<std::string, double> numbers[2];
};

}  // namespace tonefakes
