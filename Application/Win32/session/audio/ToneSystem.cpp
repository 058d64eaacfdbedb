// The tone manager's adapters to the program's services.
//
// Index:
//   [SECTION] sound engine
//   [SECTION] audio service
//   [SECTION] sound input and session
//   [SECTION] tone records
//   [SECTION] the system
#include "Application/Win32/session/audio/ToneSystem.h"

#include <algorithm>
#include <list>
#include <mutex>

#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/inputs/SessionPlayerOptions.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQUnlocks.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "Application/Win32/startup/NativePaths.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/tone/PlayerAudioNodes.h"
#include "audio/tone/TQPlayerInputRecords.h"
#include "audio/tone/TQToneManager.h"
#include "audio/tone/ToneRecordSource.h"
#include "audio/tone/ToneRecords.h"
#include "data/database/DatabaseEnvironment.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Not an owner: the constructor points it at the newest TQToneSystem and that object's destructor
// clears it, so Get and the Find functions answer null outside an instance's life.
TQToneSystem* s_system = nullptr;

// Boolean property of the music-manager entity that, with the music flag,
// mutes "Mixer_Music".
constexpr uint32_t kMusicMuteProperty = 0x90BA0965;

// Looks the config manager up on each call and keeps nothing. A missing service manager and a
// missing config manager both come back as null, so callers need a single null test.
tov::IConfigManager* FindConfig() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
}

//===-- [SECTION] sound engine ---------------------------------------------===//

class EngineAdapter final : public ITQToneEngine {
public:
    uint32_t GetIDFromString(const char* name) override {
        return AU::SoundEngine::GetIDFromString(name);
    }
    uint32_t CloneEffect(uint32_t nodeId, uint32_t effectIndex, uint32_t sourceEffect) override {
        // The engine clones under its global lock, against the audio thread.
        return AU::SoundEngine::CloneEffect(nodeId, effectIndex, sourceEffect);
    }
    void SetEffect(uint32_t nodeId, uint32_t effectIndex, uint32_t effectId) override {
        (void)AU::SoundEngine::SetEffect(nodeId, effectIndex, effectId);
    }
    // The engine takes the value by address. It is the address of this call's own parameter, which
    // is good only until the call returns.
    void SetEffectParam(uint32_t effectId, uint16_t parameterId, float value) override {
        (void)AU::SoundEngine::SetEffectParam(effectId, static_cast<int16_t>(parameterId), &value);
    }
    void RenderAudio() override { (void)AU::SoundEngine::RenderAudio(); }
    // AU_INVALID_GAME_OBJECT in place of an object's id makes this a query for the global value.
    bool GetGlobalRTPCValue(const char* name, float& value) override {
        return AU::SoundEngine::Query::GetRTPCValue(name, AU_INVALID_GAME_OBJECT, value);
    }
};

//===-- [SECTION] audio service --------------------------------------------===//

// The audio service's callbacks carry one cookie and no kind; the tone
// manager's carry their own. Each pending call keeps both here until its
// answer comes, so a call the service never answers is freed with the
// adapter, and an answer after the adapter is gone finds nothing.
class AudioAdapter final : public ITQAudioService {
public:
    // The service's callbacks are static and have no `this`, so they reach the adapter through
    // s_adapter. That allows for one adapter at a time: a second would receive the answers to the
    // first one's calls.
    AudioAdapter() { s_adapter = this; }
    ~AudioAdapter() override {
        // Taking the lock waits for a callback that is searching the lists. One that comes later
        // sees null and returns before it touches them.
        std::lock_guard<std::mutex> hold(s_lock);
        s_adapter = nullptr;
    }

    bool PostEvent(const char* eventName, uint32_t callbackFlags, TQEventCallback callback,
                   void* cookie) override {
        AudioService* audio = TQMusicService::GetAudioService();
        if (audio == nullptr) return false;
        // A call without a callback gets no entry and passes no EventEnded to the service, which
        // is why EventEnded can use `event` without a null test. The entry is made before the
        // post, because the end may be reported on another thread before PostEvent returns.
        Pending* pending = callback != nullptr ? Add({nullptr, callback, cookie}) : nullptr;
        const uint32_t playing = audio->PostEvent(
            eventName, callbackFlags, pending != nullptr ? &EventEnded : nullptr, pending);
        // Playing id 0 means nothing was posted, so no end will be reported and the entry would
        // stay in the list until the adapter goes.
        if (playing == 0 && pending != nullptr) Take(pending);
        return playing != 0;
    }
    // Without an audio service the value is dropped, not kept for later.
    void SetGlobalRTPC(const char* name, float value) override {
        if (AudioService* audio = TQMusicService::GetAudioService())
            audio->SetGlobalRTPC(name, value);
    }
    void SetRTPC(const char* name, float value) override {
        if (AudioService* audio = TQMusicService::GetAudioService()) audio->SetRTPC(name, value);
    }
    int32_t LoadBankAsync(const char* bankName, TQBankCallback done, void* cookie) override {
        AudioService* audio = TQMusicService::GetAudioService();
        if (audio == nullptr) return kTQBankLoadNotRegistered;
        // Added even when `done` is null, since BankLoaded tests for that. It must exist before
        // LoadBank runs, as the bank thread may answer before LoadBank returns.
        Pending* pending = Add({done, nullptr, cookie});
        const int32_t answer = audio->LoadBank(bankName, &BankLoaded, pending);
        // Only a started load will be answered later, so for any other result the entry is taken
        // back. If the answer has already removed it, Take finds nothing and changes nothing.
        if (answer != kBankLoadStarted) Take(pending);
        if (answer == kBankAlreadyLoaded) return kTQBankLoadAlreadyLoaded;
        // The service's codes are translated, not passed on: started becomes queued, already
        // loaded keeps its meaning, and any other code reads as not registered.
        return answer == kBankLoadStarted ? kTQBankLoadQueued : kTQBankLoadNotRegistered;
    }
    int32_t UnloadBankAsync(const char* bankName, TQBankCallback done, void* cookie) override {
        AudioService* audio = TQMusicService::GetAudioService();
        if (audio == nullptr) return kTQBankUnloadNotRegistered;
        // The service's unload callback has no cookie: the bank's name finds
        // the call.
        {
            // Entered before the request, because the answer may come before UnloadBank returns.
            // The block ends the lock first: s_lock is not recursive, so holding it across the
            // service call would deadlock if BankUnloaded ran on this same thread.
            std::lock_guard<std::mutex> hold(s_lock);
            m_unloads.push_back({tov::utf8string(bankName), done, cookie});
        }
        if (audio->UnloadBank(bankName, &BankUnloaded)) return kTQBankUnloadQueued;
        std::lock_guard<std::mutex> hold(s_lock);
        DropUnload(bankName, nullptr);
        return kTQBankUnloadNotRegistered;
    }
    // Passes no callback and adds no entry, so nobody is told how this unload ended.
    void UnloadBank(const char* bankName) override {
        if (AudioService* audio = TQMusicService::GetAudioService())
            (void)audio->UnloadBank(bankName, nullptr);
    }

private:
    // One outstanding post or bank load. Its address is the cookie given to the service, while
    // `cookie` is the caller's own and is handed back with the answer. PostEvent fills `event` and
    // LoadBankAsync fills `bank`; the other stays null.
    struct Pending {
        TQBankCallback bank;
        TQEventCallback event;
        void* cookie;
    };
    // Holds its own string for the name, since the answer may come after the caller's text is
    // gone.
    struct Unload {
        tov::utf8string bankName;
        TQBankCallback done;
        void* cookie;
    };

    // The returned address stays good until the entry is erased, because a std::list does not move
    // its elements when others come or go. A vector could move them and leave the service with a
    // dangling cookie.
    Pending* Add(const Pending& call) {
        std::lock_guard<std::mutex> hold(s_lock);
        m_pending.push_back(call);
        return &m_pending.back();
    }
    // Removes the call; false when it is not pending (answered already).
    bool Take(Pending* call, Pending* out = nullptr) {
        std::lock_guard<std::mutex> hold(s_lock);
        return TakeLocked(call, out);
    }
    // The caller must hold s_lock. The cookie is compared with the addresses of the entries still
    // listed and is not dereferenced, so an entry erased earlier is not read. With `out` the entry
    // is copied before it is erased.
    bool TakeLocked(Pending* call, Pending* out) {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (&*it != call) continue;
            if (out != nullptr) *out = *it;
            m_pending.erase(it);
            return true;
        }
        return false;
    }
    // The caller must hold s_lock. The first entry of that name goes, so two unloads of one bank
    // that both get an answer are matched in the order they were asked for.
    bool DropUnload(const char* bankName, Unload* out) {
        for (auto it = m_unloads.begin(); it != m_unloads.end(); ++it) {
            if (it->bankName != bankName) continue;
            if (out != nullptr) *out = *it;
            m_unloads.erase(it);
            return true;
        }
        return false;
    }

    static void EventEnded(uint32_t kind, uint32_t, void* cookie) {
        // Other kinds of callback may arrive for the same post, depending on the flags. They leave
        // the entry in place, so the end of the event still finds it.
        if (kind != kEventEnded) return;
        Pending call{};
        {
            std::lock_guard<std::mutex> hold(s_lock);
            if (s_adapter == nullptr ||
                !s_adapter->TakeLocked(static_cast<Pending*>(cookie), &call)) {
                return;
            }
        }
        // Called on a copy and after the lock is released, so the callback may itself post an
        // event or load a bank; under the lock that would deadlock in Add.
        call.event(kTQCallbackEndOfEvent, call.cookie);
    }
    // Runs the caller's `done` at most once: taking the entry out of the list is what gives the
    // right to call it. The result code goes through as the service gave it.
    static void BankLoaded(const char* bankName, int32_t result, void* cookie) {
        Pending call{};
        {
            std::lock_guard<std::mutex> hold(s_lock);
            if (s_adapter == nullptr ||
                !s_adapter->TakeLocked(static_cast<Pending*>(cookie), &call)) {
                return;
            }
        }
        if (call.bank != nullptr) call.bank(bankName, result, call.cookie);
    }
    // The unnamed third argument tells nothing about the call, so the name has to identify it. A
    // null name can match no entry and is turned away before the comparison.
    static void BankUnloaded(const char* bankName, int32_t result, void*) {
        Unload call;
        {
            std::lock_guard<std::mutex> hold(s_lock);
            if (s_adapter == nullptr || bankName == nullptr ||
                !s_adapter->DropUnload(bankName, &call)) {
                return;
            }
        }
        if (call.done != nullptr) call.done(bankName, result, call.cookie);
    }

    // Static, so that a callback arriving after the adapter is gone still has a mutex to lock and
    // a pointer to test.
    static inline std::mutex s_lock;
    static inline AudioAdapter* s_adapter = nullptr;
    // A list for its stable addresses, which serve as cookies; see Add.
    std::list<Pending> m_pending;  // s_lock
    std::list<Unload> m_unloads;   // s_lock
};

//===-- [SECTION] sound input and session ----------------------------------===//

class InputAdapter final : public ITQSoundInput {
public:
    bool ResetEvents(int32_t cableSlot, const char* playEvent, const char* stopEvent) override {
        return SoundInputMgr::GetInstance().ResetEvents(cableSlot, playEvent, stopEvent);
    }
    void StopEvents(int32_t cableSlot, bool keepNames) override {
        SoundInputMgr::GetInstance().StopEvents(cableSlot, keepNames);
    }
};

class SessionAdapter final : public ITQToneSession {
public:
    // Needs a live session object and drops the value without one, whereas SetRTPCValue below goes
    // through a static function and makes no such test.
    void SetStoredRTPCValue(const char* name, float value) override {
        if (TQMusicService* session = TQMusicService::GetSession())
            session->SetStoredRTPCValue(name, value);
    }
    void SetRTPCValue(const char* name, float value) override {
        TQMusicService::SetRTPCValue(name, value);
    }
    int32_t GetPlayerInputCode(int32_t cableSlot) override { return TQGetInputCode(cableSlot); }
    // The music-manager entity's mute property; the music flag is set from
    // the session's start.
    bool GetEntityMusicMute() override {
        TQMusicService* session = TQMusicService::GetSession();
        tun::Entity* manager = session != nullptr ? session->GetMusicManagerEntity() : nullptr;
        bool mute = false;
        // All three must hold: there is an entity, the read answered 0 for success, and the
        // property is true. A missing entity or a failed read therefore counts as not muted.
        return manager != nullptr &&
               manager->GetPropertyValue(kMusicMuteProperty, &mute, tun::BooleanType::kDataType) ==
                   0 &&
               mute;
    }
    bool GetMusicFlag() override { return true; }
    int32_t GetPlayerGuitarClass(int32_t playerIndex) override {
        return TQGetPlayerGuitarClass(playerIndex);
    }
    // The type of `value` picks the GetPlayerOption overload, float here and bool in the next
    // method.
    bool GetPlayerOptionFloat(int32_t playerIndex, const char* name, float& value) override {
        return TQOptions::GetPlayerOption(playerIndex, name, value);
    }
    bool GetPlayerOptionBool(int32_t playerIndex, const char* name, bool& value) override {
        return TQOptions::GetPlayerOption(playerIndex, name, value);
    }
    // Options are stored as float, so the number is narrowed: whole numbers are exact up to
    // 16777216, and 16777217 is stored as 16777216.
    void SetPlayerOptionNumber(int32_t playerIndex, const char* name, double value) override {
        TQOptions::SetPlayerOption(playerIndex, name, static_cast<float>(value));
    }
};

//===-- [SECTION] tone records ---------------------------------------------===//

class RecordServices final : public IToneRecordServices {
public:
    // Takes a reference to the pointer, not the pointer, because the manager is built later than
    // this object. What the TQToneSystem constructor writes into managerPointer is then seen here.
    explicit RecordServices(TQToneManager*& manager) : m_manager(manager) {}

    JSONObjectPtr GetDatabaseRoot() override {
        DatabaseService* database = TQSessionDatabase();
        return database != nullptr ? database->GetRoot() : nullptr;
    }
    JSONObjectPtr GetProfile(int32_t player) override {
        DatabaseService* database = TQSessionDatabase();
        return database != nullptr ? database->GetProfile(player) : nullptr;
    }
    int32_t GetPlayerGuitarClass(int32_t player) override { return TQGetPlayerGuitarClass(player); }
    // This and the next two methods may be called before the manager is known. They then answer no
    // slot, a balance of 1.0, and do nothing.
    int32_t GetActiveSlot(int32_t player) override {
        return m_manager != nullptr ? m_manager->GetActiveSlot(player) : TQToneManager::kNoSlot;
    }
    float GetToneBalance(int32_t player) override {
        return m_manager != nullptr ? m_manager->GetToneBalance(player) : 1.0f;
    }
    void ReactivateSlot(int32_t player, int32_t slot) override {
        if (m_manager != nullptr) m_manager->ReactivateSlot(player, slot);
    }
    // `payload` holds its reference until this method returns, so the raw pointer stays good for
    // the length of the call.
    void SendDatabaseMessage(const char* filter, const char* name, JSONObjectPtr payload) override {
        if (DatabaseService* database = TQSessionDatabase())
            database->SendMessage(filter, tov::utf8string(name), payload.Get());
    }
    // No achievements exist in this build yet.
    void SetAchievement(int32_t player, int32_t achievement) override {
        TOV_LOG(tov::kLogLvl1, "tone: achievement %d for player %d (no achievements yet)",
                achievement, player);
    }
    // A null `instance` is passed on as an empty string.
    void Unlock(int32_t player, const char* key, const char* instance) override {
        if (DatabaseService* database = TQSessionDatabase())
            TQUnlocks::Unlock(*database, player, key, instance != nullptr ? instance : "");
    }
    // Off unless the setting turns it on; a missing config manager also means no copy.
    bool ShouldSaveXMLCopy() override {
        tov::IConfigManager* config = FindConfig();
        return config != nullptr && config->IsTrue("TQ.Tones.SaveXMLCopy", false);
    }

private:
    TQToneManager*& m_manager;
};

}  // namespace

//===-- [SECTION] the system -----------------------------------------------===//

struct TQToneSystem::Parts {
    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The adapters come first so that they outlive the manager and the inputs, which use
    // them through `services`.
    EngineAdapter engine;
    AudioAdapter audio;
    InputAdapter input;
    SessionAdapter session;
    TQToneServices services{&engine, &audio, &input, &session};
    // Null while the parts are being built, so record services called in that time give their
    // fallback answers.
    TQToneManager* managerPointer = nullptr;
    RecordServices recordServices{managerPointer};
    TQToneRecords records{recordServices, tov::utf8string(GetExecutableFolder())};
    TQToneRecordSource source{records, recordServices};
    // The manager and the inputs point at each other. `inputs` is not built yet at this line, so
    // its address may be stored but the object must not be used in the manager's constructor.
    TQToneManager manager{services, &source, &inputs};
    TQPlayerInputRecords inputs{services, &manager};
    // Empty when no tone is named, and again once Tick has tried it.
    tov::utf8string headlessTone;
    bool started = false;
};

TQToneSystem::TQToneSystem() : m_parts(new Parts()) {
    // Set only now, when the manager is fully built.
    m_parts->managerPointer = &m_parts->manager;
    s_system = this;
}

// The pointer is cleared before m_parts is freed, so the Find functions stop handing out the
// manager before it is destroyed. The test leaves a newer instance's registration alone.
TQToneSystem::~TQToneSystem() {
    if (s_system == this) s_system = nullptr;
}

TQToneSystem* TQToneSystem::Get() {
    return s_system;
}

TQToneManager* TQToneSystem::FindManager() {
    return s_system != nullptr ? &s_system->GetManager() : nullptr;
}

TQPlayerInputRecords* TQToneSystem::FindInputs() {
    return s_system != nullptr ? &s_system->GetInputs() : nullptr;
}

TQToneManager& TQToneSystem::GetManager() {
    return m_parts->manager;
}

TQToneRecords& TQToneSystem::GetRecords() {
    return m_parts->records;
}

TQPlayerInputRecords& TQToneSystem::GetInputs() {
    return m_parts->inputs;
}

// Repeated calls do nothing until Stop has run; a start after that reads the nodes, the bank and
// the headless setting again.
void TQToneSystem::Start() {
    if (m_parts->started) return;
    m_parts->started = true;
    m_parts->manager.LoadPlayerAudioNodes(TQMakeDataFilePath(kPlayerAudioNodesFile));
    m_parts->manager.LoadToneBank();
    if (tov::IConfigManager* config = FindConfig())
        m_parts->headlessTone = config->GetValueString(kHeadlessToneSetting);
}

void TQToneSystem::Stop() {
    if (!m_parts->started) return;
    // -1 stands for all players. The tones go first because their effects sit on the nodes of the
    // bank that the next line unloads.
    m_parts->manager.DeactivateTones(-1);
    m_parts->manager.UnloadToneBank();
    m_parts->started = false;
}

void TQToneSystem::Tick() {
    if (m_parts->headlessTone.empty()) return;
    // The tone's effects go onto the tone bank's nodes, and its input plays
    // the bank's events: placed before the bank is in, they would be lost.
    if (m_parts->manager.GetBankState(TQToneManager::kToneBank) != TQToneManager::kBankLoaded)
        return;
    // Copied and cleared before the attempt, so the tone is tried once. A failure is logged and
    // not repeated every frame, and IsHeadlessTonePending answers false either way.
    const tov::utf8string key = m_parts->headlessTone;
    m_parts->headlessTone.clear();
    if (m_parts->manager.ActivateByName(0, key.c_str())) {
        TOV_LOG(tov::kLogLvl0, "tone: %s activated for the first player", key.c_str());
    } else {
        TOV_LOG(tov::kLogErr1, "tone: %s could not be activated for the first player", key.c_str());
    }
}

bool TQToneSystem::IsHeadlessTonePending() const {
    return !m_parts->headlessTone.empty();
}
