// The one tone manager of the process: which tone each of at most two
// players hears, the sound banks their pedals need, the placing of the focus
// player's tone into the effect slots of the player audio nodes, and the
// starting and stopping of the players' instrument inputs.
//
// Threads: the main thread calls every public operation. The bank thread
// runs the bank callbacks and the audio thread the measurement callback.
// `m_lock` (re-entrant) guards the bank table, the pending requests, the
// active list, the active slots, the running flags and every placing and
// clearing of effects; the meter state is an atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQPlayerTone.h"
#include "audio/tone/TQToneServices.h"
#include "tov/Strings/utf8string.h"
#include "tov/Threads/CriticalSection.h"

class TQPlayerInputRecords;

// Where tones come from and where the first player's knob edits go: the
// presets and the player's tone slots.
class ITQToneSource {
public:
    virtual ~ITQToneSource() = default;
    // A new tone from the preset whose key matches exactly, or null.
    virtual TQPlayerToneRef CreateToneByKey(const char* key) = 0;
    virtual TQPlayerToneRef CreateToneFromSlot(int32_t playerIndex, int32_t slotNumber) = 0;
    // Stores a knob edit in the player's tone slot `slotNumber` (when it
    // exists) and tells the tone screens.
    virtual void OnKnobValueSet(int32_t slotNumber, int32_t effectSlot, const char* knobName,
                                float value) = 0;
};

class TQToneManager {
public:
    enum BankState : int32_t {
        kBankUnloaded = 0,
        kBankLoading = 1,
        kBankLoaded = 2,
        kBankUnloading = 3
    };
    enum MeterState : int32_t { kMeterIdle = 0, kMeterRunning = 1, kMeterFinished = 2 };
    static constexpr int32_t kNoSlot = -1;
    static constexpr int32_t kSlotByKey = 3;
    static constexpr const char* kToneBank = "ToneDesigner.bnk";

    // `source` and `inputs` must outlive the manager; either may be null.
    TQToneManager(const TQToneServices& services, ITQToneSource* source,
                  TQPlayerInputRecords* inputs);
    ~TQToneManager();
    TQToneManager(const TQToneManager&) = delete;
    TQToneManager& operator=(const TQToneManager&) = delete;

    // Reads the player audio nodes; a bad file leaves no configuration.
    bool LoadPlayerAudioNodes(const tov::utf8string& path);
    void SetAudioConfigs(TQPlayerAudioConfigList configs);
    // How long the main thread waits for a measurement or a placing before
    // it goes on without it.
    void SetWaitLimitMs(int32_t milliseconds) { m_waitLimitMs = milliseconds; }

    TQPlayerToneRef ActivateByName(int32_t playerIndex, const char* key);
    TQPlayerToneRef ActivateBySlot(int32_t playerIndex, int32_t slotNumber);
    void ActivateFirstPlayerSlot(int32_t slotNumber);
    void ReactivateSlot(int32_t playerIndex, int32_t slotNumber);
    // -1 for every player.
    void DeactivateTones(int32_t playerIndex);
    // Takes the reference over and clears it.
    void DeactivateTone(TQPlayerToneRef& tone);

    void BeginMultiplayerMode();
    void EndMultiplayerMode();
    bool IsMultiplayerMode() const { return m_configIndex.load() == 1; }
    int32_t GetCurrentlyActiveSlot() const;
    void SetFocusPlayer(int32_t playerIndex);
    void SetMultiplayerInputEvents(int32_t playerIndex, int32_t guitarClass, bool simulated);
    void StartPlayerInput(int32_t playerIndex);

    void MeasureFirstPlayerToneBalance();
    void MeasureToneBalance(const TQPlayerToneRef& tone);
    float GetToneBalance(int32_t playerIndex) const;
    void SetKnobValue(int32_t effectSlot, const char* knobName, float value);

    void AcquireBank(const tov::utf8string& bankName, TQPlayerTone* tone);
    void ReleaseBank(const tov::utf8string& bankName, TQPlayerTone* tone);
    void LoadToneBank();
    void UnloadToneBank();

    TQPlayerToneRef FindActiveTone(int32_t playerIndex) const;
    bool HasInputEvents(int32_t playerIndex) const;
    void ClearEffectSlots(int32_t playerIndex);

    // Callbacks of the bank thread and the audio thread.
    // A failed load leaves the bank unloaded and drops the tones waiting for
    // it, as a bank the audio service does not know: they are never applied.
    void OnBankLoaded(const char* bankName, int32_t result);
    void OnBankUnloaded(const char* bankName);
    static void OnToneBalanceMeasured(uint32_t callbackType, void* cookie);

    // For the tones and for inspection.
    int32_t GetBankState(const tov::utf8string& bankName) const;
    int32_t GetBankRefCount(const tov::utf8string& bankName) const;
    int32_t GetMeterState() const { return m_meterState.load(); }
    bool IsInputRunning(int32_t playerIndex) const;
    int32_t GetActiveSlot(int32_t playerIndex) const;
    const TQToneServices& GetServices() const { return m_services; }
    size_t GetPendingRequestCount() const;

private:
    struct BankRecord {
        int32_t refCount = 0;
        int32_t state = kBankUnloaded;
    };
    struct PendingRequest {
        tov::utf8string bankName;
        TQPlayerToneRef tone;
        bool unload = false;  // dropped when the unload ends, never applied
    };

    TQPlayerToneRef Activate(int32_t playerIndex, const char* key, int32_t slotNumber);
    void ApplyTone(const TQPlayerToneRef& tone);
    void StartInputFor(int32_t playerIndex, const TQPlayerAudioConfig& config, const TQPlayerTone& tone);
    void StopInputFor(int32_t playerIndex);
    bool IsActive(const TQPlayerTone* tone) const;
    TQPlayerAudioConfig* CurrentConfig();
    const TQPlayerAudioConfig* CurrentConfig() const;
    // Waits, bounded, until the meter state leaves "running".
    void WaitForMeter();
    static void BankLoadedThunk(const char* bankName, int32_t result, void* cookie);
    static void BankUnloadedThunk(const char* bankName, int32_t result, void* cookie);

    TQToneServices m_services;
    ITQToneSource* m_source;
    TQPlayerInputRecords* m_inputs;
    std::map<tov::utf8string, BankRecord> m_banks;  // m_lock; never shrinks
    std::vector<TQPlayerToneRef> m_activeTones;           // m_lock; in activation order
    TQPlayerAudioConfigList m_configs;              // main thread; read under m_lock
    int32_t m_focusPlayer = 0;                      // m_lock
    mutable tov::CriticalSection m_lock;            // "AssyncRequestLock"
    std::vector<PendingRequest> m_pendingRequests;  // m_lock
    std::atomic<int32_t> m_meterState{kMeterIdle};  // audio thread writes, main reads
    std::atomic<int32_t> m_configIndex{0};          // 0 single player, 1 multiplayer
    int32_t m_activeSlot[2] = {kNoSlot, kNoSlot};   // m_lock
    bool m_inputRunning[2] = {false, false};        // m_lock
    int32_t m_waitLimitMs = 2000;
};
