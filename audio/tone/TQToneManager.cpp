// [SECTION] Construction and configurations
// [SECTION] Activation and deactivation
// [SECTION] Modes, focus and inputs
// [SECTION] Tone balance and knobs
// [SECTION] Banks
#include "audio/tone/TQToneManager.h"

#include <chrono>
#include <string>
#include <thread>

#include "audio/tone/TQPlayerInputRecords.h"
#include "tov/Log/Log.h"

namespace {

// Player index 0 plays on input code 0, player index 1 on code 2.
int32_t InputCodeOf(int32_t playerIndex) {
    // Any index but 0 gives code 2, so callers check IsPlayerIndex first.
    return playerIndex == 0 ? 0 : 2;
}

bool IsPlayerIndex(int32_t playerIndex) {
    return playerIndex == 0 || playerIndex == 1;
}

// What a running measurement holds until its event ends.
struct MeasureRequest {
    // A plain pointer: the manager has to outlive the event. The tone is counted, so deactivating
    // it during a measurement does not delete it.
    TQToneManager* manager;
    TQPlayerToneRef tone;
};

// Polls `done` until it holds or `limitMs` passed; the threads it waits on
// never need the caller's locks in between.
template <typename Done>
bool WaitBounded(int32_t limitMs, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- [SECTION] Construction and
// configurations

TQToneManager::TQToneManager(const TQToneServices& services, ITQToneSource* source,
                             TQPlayerInputRecords* inputs)
    : m_services(services), m_source(source), m_inputs(inputs) {}

TQToneManager::~TQToneManager() = default;

bool TQToneManager::LoadPlayerAudioNodes(const tov::utf8string& path) {
    TQPlayerAudioConfigList configs;
    const bool loaded = TQLoadPlayerAudioNodesFile(path, configs);
    // The list is replaced even when loading reports failure; the return value is the caller's
    // only sign of that.
    m_configs = std::move(configs);
    return loaded;
}

void TQToneManager::SetAudioConfigs(TQPlayerAudioConfigList configs) {
    tov::ScopedLock lock(m_lock);
    m_configs = std::move(configs);
}

// Index 0 is the normal configuration, 1 the multiplayer one. Null when the list is too short, for
// example one configuration in multiplayer mode. The pointer leads into m_configs and is valid
// only until that list is replaced.
TQPlayerAudioConfig* TQToneManager::CurrentConfig() {
    const auto index = static_cast<size_t>(m_configIndex.load());
    return index < m_configs.size() ? &m_configs[index] : nullptr;
}

const TQPlayerAudioConfig* TQToneManager::CurrentConfig() const {
    const auto index = static_cast<size_t>(m_configIndex.load());
    return index < m_configs.size() ? &m_configs[index] : nullptr;
}

bool TQToneManager::HasInputEvents(int32_t playerIndex) const {
    const TQPlayerAudioConfig* config = CurrentConfig();
    if (config == nullptr || playerIndex < 0 ||
        static_cast<size_t>(playerIndex) >= config->inputEvents.size()) {
        return false;
    }
    const TQInputEventPair& pair = config->inputEvents[static_cast<size_t>(playerIndex)];
    // One named event of the pair is enough to count as having input events.
    return !pair.playEvent.empty() || !pair.stopEvent.empty();
}

// ---------------------------------------------------------------- [SECTION] Activation and
// deactivation

TQPlayerToneRef TQToneManager::ActivateByName(int32_t playerIndex, const char* key) {
    // kSlotByKey is recorded as the active slot, so GetActiveSlot returns that marker for a tone
    // chosen by name.
    return Activate(playerIndex, key, kSlotByKey);
}

TQPlayerToneRef TQToneManager::ActivateBySlot(int32_t playerIndex, int32_t slotNumber) {
    return Activate(playerIndex, nullptr, slotNumber);
}

void TQToneManager::ActivateFirstPlayerSlot(int32_t slotNumber) {
    (void)ActivateBySlot(0, slotNumber);
}

// Creates the tone, lists it as active, loads its banks and applies it if they are all in.
// Otherwise OnBankLoaded applies it when the last one arrives, so a returned tone may not be
// audible yet.
TQPlayerToneRef TQToneManager::Activate(int32_t playerIndex, const char* key, int32_t slotNumber) {
    if (!IsPlayerIndex(playerIndex) || !HasInputEvents(playerIndex) || m_source == nullptr)
        return nullptr;
    TQPlayerToneRef tone = key != nullptr ? m_source->CreateToneByKey(key)
                                    : m_source->CreateToneFromSlot(playerIndex, slotNumber);
    if (!tone) return nullptr;
    {
        tov::ScopedLock lock(m_lock);
        m_activeSlot[playerIndex] = slotNumber;
    }
    if (ITQToneSession* session = m_services.session) {
        session->SetPlayerOptionNumber(playerIndex, "AuthenticToneSlot", slotNumber);
    }
    {
        tov::ScopedLock lock(m_lock);
        // The tone has to be listed with its player before its banks load: OnBankLoaded skips
        // tones that are not active, and ApplyTone reads playerIndex.
        m_activeTones.push_back(tone);
        tone->playerIndex = playerIndex;
    }
    tone->LoadCalibration(m_services.session, playerIndex);
    tone->LoadBanks(*this);
    // Test and apply share one hold of the lock, so the bank callback cannot apply the tone
    // between them. ApplyTone takes the lock again, so the lock must allow nesting.
    tov::ScopedLock lock(m_lock);
    // A bank callback may have applied it already while the banks came in.
    if (!tone->applied && tone->AreBanksLoaded(*this)) ApplyTone(tone);
    return tone;
}

// Places the tone if its player has the focus and starts inputs only once the effects are
// attached. In multiplayer mode both players depend on the focus player's effects. With focus on
// 0, applying player 1's tone places nothing and starts input 1 only if player 0's tone is
// attached; applying player 0's tone starts input 0 and then input 1 if player 1 has a tone.
void TQToneManager::ApplyTone(const TQPlayerToneRef& tone) {
    tov::ScopedLock lock(m_lock);
    TQPlayerAudioConfig* config = CurrentConfig();
    const int32_t player = tone->playerIndex;
    if (config == nullptr || !IsPlayerIndex(player)) return;
    bool ready = false;
    bool focusApplied = false;
    if (m_configIndex.load() == 0) {
        if (player != m_focusPlayer) return;
        tone->Apply(*this, {config->effectSlots.begin(), config->effectSlots.end()});
        if (m_services.engine != nullptr) m_services.engine->RenderAudio();
        ready = tone->AreEffectsAttached();
    } else if (m_configIndex.load() == 1) {
        if (player == m_focusPlayer) {
            tone->Apply(*this, {config->effectSlots.begin(), config->effectSlots.end()});
            if (m_services.engine != nullptr) m_services.engine->RenderAudio();
            ready = tone->AreEffectsAttached();
            focusApplied = true;
        } else {
            TQPlayerToneRef focusTone = FindActiveTone(m_focusPlayer);
            // Nothing is lost by leaving here: when the focus tone is applied later, it starts
            // this player's input too.
            if (!focusTone) return;
            ready = focusTone->AreEffectsAttached();
        }
    }
    // Also taken when only some effects found a slot: the input stays off rather than feeding half
    // a chain.
    if (!ready) return;
    StartInputFor(player, *config, *tone);
    if (focusApplied) {
        // Maps 0 to 1 and 1 to 0. The other tone may have come first and been turned away because
        // the focus tone was not ready.
        const int32_t other = 1 - m_focusPlayer;
        if (TQPlayerToneRef otherTone = FindActiveTone(other)) StartInputFor(other, *config, *otherTone);
    }
}

void TQToneManager::StartInputFor(int32_t playerIndex, const TQPlayerAudioConfig& config,
                                  const TQPlayerTone& tone) {
    // The cast turns a negative index into a huge one, so this test rejects it as well.
    if (static_cast<size_t>(playerIndex) >= config.inputEvents.size()) return;
    // A running input is stopped first, so the new start goes out with the current events,
    // calibration and noise floor.
    if (m_inputRunning[playerIndex]) StopInputFor(playerIndex);
    const TQInputEventPair& pair = config.inputEvents[static_cast<size_t>(playerIndex)];
    if (m_inputs != nullptr) {
        (void)m_inputs->TQStartPlayerInput(InputCodeOf(playerIndex), pair.playEvent.c_str(),
                                           pair.stopEvent.c_str(), tone.inputVolumeCalibration,
                                           tone.noiseFloor);
    }
    // Records that a start was asked for; the answer of the input records is not looked at.
    m_inputRunning[playerIndex] = true;
}

void TQToneManager::StopInputFor(int32_t playerIndex) {
    if (m_inputs != nullptr) m_inputs->TQStopPlayerInput(InputCodeOf(playerIndex));
    m_inputRunning[playerIndex] = false;
}

// Empties every slot of the current configuration, whichever tone filled it; the player index
// plays no part. Effect id 0 means an empty slot.
void TQToneManager::ClearEffectSlots(int32_t /*playerIndex*/) {
    tov::ScopedLock lock(m_lock);
    const TQPlayerAudioConfig* config = CurrentConfig();
    if (config == nullptr || m_services.engine == nullptr) return;
    for (const TQPedalSlot& slot : config->effectSlots) {
        m_services.engine->SetEffect(slot.nodeId, slot.effectIndex, 0);
    }
}

// Takes over the caller's reference, which is null afterwards. The input stops first, then the
// effects go, and the banks they came from are given up last.
void TQToneManager::DeactivateTone(TQPlayerToneRef& toneRef) {
    // This reference keeps the tone alive after it leaves the active list, until its banks are
    // unloaded.
    TQPlayerToneRef tone = std::move(toneRef);
    toneRef = nullptr;
    if (!tone) return;
    {
        tov::ScopedLock lock(m_lock);
        // A tone that is no longer listed has been through here already; going on would release
        // its banks twice.
        if (!IsActive(tone.Get())) return;
        const int32_t player = tone->playerIndex;
        if (IsPlayerIndex(player)) {
            StopInputFor(player);
            const bool multiplayer = m_configIndex.load() == 1;
            // In multiplayer mode the slots hold the focus player's effects, so the other player's
            // tone ends without touching them.
            if (!multiplayer || player == m_focusPlayer) {
                // The other input was allowed to start only because the focus tone's effects were
                // attached, so it ends with them. That player's tone stays active.
                if (multiplayer) StopInputFor(1 - player);
                tone->Deactivate(*this);
                ClearEffectSlots(player);
                if (m_services.engine != nullptr) m_services.engine->RenderAudio();
            }
            m_activeSlot[player] = kNoSlot;
        }
        for (auto it = m_activeTones.begin(); it != m_activeTones.end(); ++it) {
            if (it->Get() == tone.Get()) {
                m_activeTones.erase(it);
                break;
            }
        }
    }
    // Called after the lock is left: ReleaseBank unlocks once around the unload, which frees a
    // nested lock only if no outer hold remains.
    tone->UnloadBanks(*this);
}

// Deactivates the tones of one player, or of both when given -1.
void TQToneManager::DeactivateTones(int32_t playerIndex) {
    WaitForMeter();
    tov::ScopedLock lock(m_lock);
    // A copy, because DeactivateTone erases from m_activeTones while this loop runs.
    const std::vector<TQPlayerToneRef> active = m_activeTones;
    for (const TQPlayerToneRef& tone : active) {
        if (playerIndex != -1 && tone->playerIndex != playerIndex) continue;
        // DeactivateTone has to start without an outer hold of the lock, for the sake of the
        // unlock in ReleaseBank. The lock is taken back afterwards because the scoped lock will
        // release it at the end.
        m_lock.Unlock();
        // DeactivateTone empties the reference it is given, and the entries of the copied list are
        // const.
        TQPlayerToneRef taken = tone;
        DeactivateTone(taken);
        m_lock.Lock();
    }
    // Also resets a player for whom no active tone was found.
    for (int32_t player = 0; player < 2; ++player) {
        if (playerIndex == -1 || playerIndex == player) {
            m_activeSlot[player] = kNoSlot;
            m_inputRunning[player] = false;
        }
    }
}

void TQToneManager::ReactivateSlot(int32_t playerIndex, int32_t slotNumber) {
    WaitForMeter();
    // The old tone goes first, so its effects are out of the slots before the new one is placed.
    // With no active tone the reference is null and DeactivateTone just returns.
    TQPlayerToneRef current = FindActiveTone(playerIndex);
    DeactivateTone(current);
    (void)ActivateBySlot(playerIndex, slotNumber);
}

// Compares identity, not content, and takes no lock itself; its callers already hold it.
bool TQToneManager::IsActive(const TQPlayerTone* tone) const {
    for (const TQPlayerToneRef& active : m_activeTones) {
        if (active.Get() == tone) return true;
    }
    return false;
}

// Returns the earliest activated tone of the player, or null. The result is a counted reference,
// so it stays usable after the lock is left.
TQPlayerToneRef TQToneManager::FindActiveTone(int32_t playerIndex) const {
    tov::ScopedLock lock(m_lock);
    for (const TQPlayerToneRef& tone : m_activeTones) {
        if (tone->playerIndex == playerIndex) return tone;
    }
    return nullptr;
}

// ---------------------------------------------------------------- [SECTION] Modes, focus and
// inputs

void TQToneManager::BeginMultiplayerMode() {
    // Only the index changes: tones already placed stay where they are until they are applied
    // again.
    m_configIndex.store(1);
}

void TQToneManager::EndMultiplayerMode() {
    tov::ScopedLock lock(m_lock);
    if (m_configIndex.load() == 1) {
        // Has to come before the index goes back to 0, because CurrentConfig would then return the
        // other configuration.
        if (TQPlayerAudioConfig* config = CurrentConfig()) config->SetDefaultInputEvents(1);
    }
    // With index 0 ApplyTone ignores everyone but the focus player, so a focus left on 1 would
    // keep player 0's tones from being applied.
    m_focusPlayer = 0;
    m_configIndex.store(0);
}

int32_t TQToneManager::GetCurrentlyActiveSlot() const {
    return GetActiveSlot(0);
}

int32_t TQToneManager::GetActiveSlot(int32_t playerIndex) const {
    // A bad index gives the same answer as a player without a tone.
    if (!IsPlayerIndex(playerIndex)) return kNoSlot;
    tov::ScopedLock lock(m_lock);
    return m_activeSlot[playerIndex];
}

bool TQToneManager::IsInputRunning(int32_t playerIndex) const {
    if (!IsPlayerIndex(playerIndex)) return false;
    tov::ScopedLock lock(m_lock);
    return m_inputRunning[playerIndex];
}

void TQToneManager::SetFocusPlayer(int32_t playerIndex) {
    if (!IsPlayerIndex(playerIndex)) return;
    tov::ScopedLock lock(m_lock);
    // Moves no effects; the new focus counts from the next ApplyTone or DeactivateTone on.
    m_focusPlayer = playerIndex;
}

// Only rewrites the names; they are read the next time an input starts.
void TQToneManager::SetMultiplayerInputEvents(int32_t playerIndex, int32_t guitarClass,
                                              bool simulated) {
    tov::ScopedLock lock(m_lock);
    TQPlayerAudioConfig* config = CurrentConfig();
    if (config == nullptr) return;
    // Fills an empty list first, so that there is a pair to rename below.
    if (config->inputEvents.empty()) config->SetDefaultInputEvents(1);
    if (!IsPlayerIndex(playerIndex) ||
        static_cast<size_t>(playerIndex) >= config->inputEvents.size())
        return;
    // Only class 2 gets a suffix. Player 1 with class 2 and simulated gives
    // "Play_Multi_P2_Emulated"; player 0 with class 2 gives "Play_Multi_P1_Bass"; player 0 with
    // any other class gives "Play_Multi_P1", simulated or not.
    const char* suffix = guitarClass != 2 ? "" : simulated ? "_Emulated" : "_Bass";
    const char* tag = playerIndex == 0 ? "P1" : "P2";
    TQInputEventPair& pair = config->inputEvents[static_cast<size_t>(playerIndex)];
    pair.playEvent = (std::string("Play_Multi_") + tag + suffix).c_str();
    pair.stopEvent = (std::string("Stop_Multi_") + tag + suffix).c_str();
}

// Starts the input without needing a tone: the calibrated start is given no volume or noise floor,
// unlike StartInputFor. m_inputRunning is left as it is.
void TQToneManager::StartPlayerInput(int32_t playerIndex) {
    {
        tov::ScopedLock lock(m_lock);
        const TQPlayerAudioConfig* config = CurrentConfig();
        if (!IsPlayerIndex(playerIndex) || config == nullptr ||
            static_cast<size_t>(playerIndex) >= config->inputEvents.size() || m_inputs == nullptr) {
            return;
        }
        const TQInputEventPair& pair = config->inputEvents[static_cast<size_t>(playerIndex)];
        (void)m_inputs->TQStartPlayerInputCalibrated(
            InputCodeOf(playerIndex), pair.playEvent.c_str(), pair.stopEvent.c_str());
    }
    if (m_services.engine != nullptr) m_services.engine->RenderAudio();
}

// ---------------------------------------------------------------- [SECTION] Tone balance and knobs

void TQToneManager::WaitForMeter() {
    // Any state but "running" ends the wait, so a manager that never measured passes at once.
    // After a timeout the callback may still come; its request holds a reference to the tone.
    if (!WaitBounded(m_waitLimitMs, [this] { return m_meterState.load() != kMeterRunning; })) {
        TOV_LOG(tov::kLogErr1,
                "TQToneManager: the tone balance measurement did not end; going on without it");
    }
}

void TQToneManager::MeasureFirstPlayerToneBalance() {
    // The references are copied out so that the lock is free during the waits below; the bank
    // thread needs it to place the tones.
    std::vector<TQPlayerToneRef> tones;
    {
        tov::ScopedLock lock(m_lock);
        for (const TQPlayerToneRef& tone : m_activeTones) {
            if (tone->playerIndex == 0) tones.push_back(tone);
        }
    }
    for (const TQPlayerToneRef& tone : tones) {
        // Placing happens on the bank thread under the lock: look only while
        // holding it, and never hold it while waiting.
        const bool placed = WaitBounded(m_waitLimitMs, [&] {
            tov::ScopedLock lock(m_lock);
            return tone->AreEffectsAttached();
        });
        if (!placed) {
            TOV_LOG(tov::kLogErr1,
                    "TQToneManager: a tone of the first player was never placed; its balance is "
                    "not measured");
            // A tone that never gets placed costs one wait limit and does not keep the next one
            // from being measured.
            continue;
        }
        MeasureToneBalance(tone);
    }
}

// Posts the measuring event and returns; the result arrives in OnToneBalanceMeasured, and
// WaitForMeter waits for it.
void TQToneManager::MeasureToneBalance(const TQPlayerToneRef& tone) {
    if (!tone || m_services.audio == nullptr || !IsPlayerIndex(tone->playerIndex)) return;
    const char* event = tone->playerIndex == 0 ? "ToneBalance_Player1" : "ToneBalance_Player2";
    // Owned by the event once the post is accepted, and then deleted by the callback. If the post
    // is refused, it is deleted here.
    auto* request = new MeasureRequest{this, tone};
    // The state goes to "running" before the event can end, so the end's
    // "finished" is never overwritten.
    const int32_t previous = m_meterState.exchange(kMeterRunning);
    if (!m_services.audio->PostEvent(event, kTQCallbackEndOfEvent,
                                     &TQToneManager::OnToneBalanceMeasured, request)) {
        int32_t expected = kMeterRunning;
        // Puts the old state back only if it is still "running": an earlier measurement may have
        // ended in between, and its "finished" has to stand.
        m_meterState.compare_exchange_strong(expected, previous);
        delete request;
        return;
    }
    if (m_services.engine != nullptr) m_services.engine->RenderAudio();
}

void TQToneManager::OnToneBalanceMeasured(uint32_t callbackType, void* cookie) {
    // Only the end of the event was asked for; anything else carries nothing
    // of ours.
    if (callbackType != kTQCallbackEndOfEvent || cookie == nullptr) return;
    auto* request = static_cast<MeasureRequest*>(cookie);
    TQToneManager& manager = *request->manager;
    if (ITQToneEngine* engine = manager.m_services.engine) {
        engine->RenderAudio();
        float balance = 0.0f;
        // If the value cannot be read, the tone keeps the balance it had.
        if (engine->GetGlobalRTPCValue("Meter_Tone_Balance", balance))
            request->tone->toneBalance.store(balance);
    }
    // "Finished" comes last: whoever waits for it reads the stored balance.
    manager.m_meterState.store(kMeterFinished);
    // After "finished" only the request itself is touched, since a waiter may already have moved
    // on. Deleting it drops the tone reference, which may be the last one.
    delete request;
}

float TQToneManager::GetToneBalance(int32_t playerIndex) const {
    TQPlayerToneRef tone = FindActiveTone(playerIndex);
    // Without an active tone the answer is 1.0, the same value an unmeasured tone starts with.
    return tone ? tone->toneBalance.load() : 1.0f;
}

// Reaches the active tones of both players, but reports only the first player's slot to the
// source.
void TQToneManager::SetKnobValue(int32_t effectSlot, const char* knobName, float value) {
    int32_t firstPlayerSlot = kNoSlot;
    {
        tov::ScopedLock lock(m_lock);
        for (const TQPlayerToneRef& tone : m_activeTones)
            (void)tone->SetKnobValue(*this, effectSlot, knobName, value);
        firstPlayerSlot = m_activeSlot[0];
    }
    // Called after the lock is left and whether or not a tone had such a knob; the slot is kNoSlot
    // when the first player has none active.
    if (m_source != nullptr) m_source->OnKnobValueSet(firstPlayerSlot, effectSlot, knobName, value);
}

// ---------------------------------------------------------------- [SECTION] Banks

int32_t TQToneManager::GetBankState(const tov::utf8string& bankName) const {
    tov::ScopedLock lock(m_lock);
    auto it = m_banks.find(bankName);
    // A bank that was never asked for counts as unloaded, and asking adds no record.
    return it == m_banks.end() ? kBankUnloaded : it->second.state;
}

int32_t TQToneManager::GetBankRefCount(const tov::utf8string& bankName) const {
    tov::ScopedLock lock(m_lock);
    auto it = m_banks.find(bankName);
    return it == m_banks.end() ? 0 : it->second.refCount;
}

size_t TQToneManager::GetPendingRequestCount() const {
    tov::ScopedLock lock(m_lock);
    return m_pendingRequests.size();
}

// Counts one user of the bank and starts a load only when none is running and the bank is not in.
// If two pedals share a new bank, the first call makes the count 1 and queues the load, the second
// makes it 2 and only adds a request; OnBankLoaded settles both.
void TQToneManager::AcquireBank(const tov::utf8string& bankName, TQPlayerTone* tone) {
    tov::ScopedLock lock(m_lock);
    BankRecord& record = m_banks[bankName];
    // Counted before the outcome is known, so an acquire whose load fails still needs its release.
    ++record.refCount;
    if (record.state == kBankLoading) {
        m_pendingRequests.push_back({bankName, tone, false});
    } else if (record.state == kBankUnloaded || record.state == kBankUnloading) {
        if (m_services.audio == nullptr) return;
        // The lock is held across the call, so a load that ends early on the bank thread waits in
        // OnBankLoaded until the state and the request are written.
        const int32_t answer =
            m_services.audio->LoadBankAsync(bankName.c_str(), &BankLoadedThunk, this);
        if (answer == kTQBankLoadQueued) {
            record.state = kBankLoading;
            m_pendingRequests.push_back({bankName, tone, false});
        } else if (answer == kTQBankLoadAlreadyLoaded) {
            // No request is needed here: Activate checks the banks itself once they have been
            // asked for.
            record.state = kBankLoaded;
        }
    }
}

// Gives back one use and unloads the bank with the last one: a count of 2 drops to 1 and returns,
// a count of 1 drops to 0 and goes on.
void TQToneManager::ReleaseBank(const tov::utf8string& bankName, TQPlayerTone* tone) {
    tov::ScopedLock lock(m_lock);
    BankRecord& record = m_banks[bankName];
    if (--record.refCount > 0) return;
    // Keeps an extra release from leaving -1, which the next acquire would raise only to 0.
    record.refCount = 0;
    if (m_services.audio == nullptr) return;
    // The unload may end on the bank thread before the call returns: the
    // state and the request are in place before the lock is left, so the
    // callback finds them and its "unloaded" stands.
    const int32_t previous = record.state;
    record.state = kBankUnloading;
    // The request holds a reference, so the tone outlives the unload it asked for.
    m_pendingRequests.push_back({bankName, tone, true});
    m_lock.Unlock();
    const int32_t answer =
        m_services.audio->UnloadBankAsync(bankName.c_str(), &BankUnloadedThunk, this);
    m_lock.Lock();
    // Looked up again, since other threads may have changed the map while the lock was free.
    BankRecord& after = m_banks[bankName];
    // OnBankUnloaded sets the state and removes the request.
    if (answer == kTQBankUnloadQueued) return;
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end(); ++it) {
        // Name, direction and tone all have to match, so a load request or another tone's request
        // for the same bank stays.
        if (it->unload && it->bankName == bankName && it->tone.Get() == tone) {
            m_pendingRequests.erase(it);
            break;
        }
    }
    // If the state is no longer "unloading", someone changed it while the lock was free, and that
    // newer state stands. Otherwise a bank that is not registered counts as unloaded, and any
    // other refusal brings back the state from before the call.
    if (after.state == kBankUnloading) {
        after.state = answer == kTQBankUnloadNotRegistered ? kBankUnloaded : previous;
    }
}

void TQToneManager::OnBankLoaded(const char* bankName, int32_t result) {
    tov::ScopedLock lock(m_lock);
    const tov::utf8string name(bankName);
    const bool loaded = result == 0;
    // Makes a record if there is none, as for the tone bank, which is loaded without AcquireBank.
    m_banks[name].state = loaded ? kBankLoaded : kBankUnloaded;
    if (!loaded) {
        TOV_LOG(tov::kLogErr1,
                "TQToneManager: the sound bank %s did not load (%d); the tones that need it are "
                "not applied",
                bankName, static_cast<int>(result));
    }
    // Tones are gathered first and applied after the loop, so applying cannot disturb the
    // iterators. The references also keep the tones alive once their requests are erased.
    std::vector<TQPlayerToneRef> ready;
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end();) {
        if (it->bankName != name) {
            ++it;
            continue;
        }
        if (!it->unload && loaded) ready.push_back(it->tone);
        // Requests for this bank are dropped after a failure as well; the waiting tones are then
        // not applied.
        it = m_pendingRequests.erase(it);
    }
    for (const TQPlayerToneRef& tone : ready) {
        // A tone with two banks fails the last test when the first arrives and is applied with the
        // second. If it is listed twice because two pedals share the bank, `applied` stops the
        // second round. A tone deactivated during the load is skipped.
        if (IsActive(tone.Get()) && !tone->applied && tone->AreBanksLoaded(*this)) ApplyTone(tone);
    }
}

void TQToneManager::OnBankUnloaded(const char* bankName) {
    tov::ScopedLock lock(m_lock);
    const tov::utf8string name(bankName);
    m_banks[name].state = kBankUnloaded;
    for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end();) {
        // Load requests for the same bank stay, because AcquireBank may have asked for it again
        // while it was unloading.
        it = it->unload && it->bankName == name ? m_pendingRequests.erase(it) : it + 1;
    }
}

// A static function can serve as a plain callback; the cookie carries the manager, which has to
// outlive the load.
void TQToneManager::BankLoadedThunk(const char* bankName, int32_t result, void* cookie) {
    if (cookie != nullptr && bankName != nullptr)
        static_cast<TQToneManager*>(cookie)->OnBankLoaded(bankName, result);
}

// The unload's result is not used: whatever it says, the bank is recorded as unloaded.
void TQToneManager::BankUnloadedThunk(const char* bankName, int32_t, void* cookie) {
    if (cookie != nullptr && bankName != nullptr)
        static_cast<TQToneManager*>(cookie)->OnBankUnloaded(bankName);
}

void TQToneManager::LoadToneBank() {
    // No use is counted and no request queued, so the callback updates the bank's state without a
    // tone waiting for it.
    if (m_services.audio != nullptr)
        (void)m_services.audio->LoadBankAsync(kToneBank, &BankLoadedThunk, this);
}

void TQToneManager::UnloadToneBank() {
    // Takes no callback and looks at no use count, unlike ReleaseBank.
    if (m_services.audio != nullptr) m_services.audio->UnloadBank(kToneBank);
}
