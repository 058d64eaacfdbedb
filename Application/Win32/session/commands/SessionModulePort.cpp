// The data modules' session port over the music service and its neighbours.
#include "Application/Win32/session/commands/SessionModulePort.h"

#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/entities/EntityServices.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/songs/SessionResults.h"
#include "data/database/DatabaseService.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/tone/TQMixer.h"
#include "game/presentation/localization/Localization.h"
#include "game/ui/service/GFxService.h"
#include "audio/tone/TQToneManager.h"
#include "audio/tone/ToneRecords.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQRewards.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "game/online/platform/LeaderboardBridge.h"
#include "game/online/platform/SteamService.h"
#include "game/online/service/OnlineService.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Services/ServiceManager.h"

#include <memory>

namespace {

// Written by SetMultiplayerMode and read by TQIsMultiplayerMode. It is separate from
// IsMultiplayerGame, which reads a property of the container entity, so the two can differ.
bool g_multiplayerMode = false;

constexpr tun::PropertyID kVenueHolderProperty = 0xCA3B7DBB;  // EntityRef, music manager
constexpr tun::PropertyID kVenueProperty = 0xB1E4E947;        // EntityRef, the holder
constexpr tun::PropertyID kMultiplayerProperty = 0x237130B1;  // Boolean, container entity
// The next three come from the rewards interface instead of being repeated as numbers, so both
// sides use the same IDs.
constexpr tun::PropertyID kMenuTableProperty = ITQRewardsMenus::kMenuTableProperty;
constexpr tun::PropertyID kMenuLoadedProperty = ITQRewardsMenus::kMenuLoadedProperty;
constexpr tun::BehaviorID kHideRewardBehavior = ITQRewardsMenus::kHideRewardBehavior;

TQProfileService_Win32* PortProfiles() {
    return TQProfileService_Win32::Find(TQMusicService::GetServiceManager());
}

// The reward menu in the music service's container entity's menu table,
// opened and closed through its root entity (the music manager).
class SessionRewardsMenus final : public ITQRewardsMenus {
public:
    // Hands out the entity's ID and not a pointer, with 0 for no such menu. IsMenuLoaded and
    // HideMenuReward look the ID up again, so a menu that has gone in between is found missing
    // instead of being reached through a stale pointer.
    uint64_t FindMenu(const char* name) override {
        tov::SmartPointer<tun::Entity> menu = TQGetEntityRefPropertyAt(Container(), kMenuTableProperty, name);
        return menu != nullptr ? menu->GetID() : 0;
    }
    bool SendRootEvent(const char* behaviorName, const tov::utf8string& arguments) override {
        TQMusicService* session = TQMusicService::GetSession();
        tun::Entity* root = session != nullptr ? session->GetMusicManagerEntity() : nullptr;
        if (root == nullptr) return false;
        // A root without a model still gets the event, with an empty model name.
        const tun::FlatModel* model = root->GetModel();
        tov::DataStreamPtr stream = MakeStream(arguments);
        // The root sends the event to its own ID. Here a non-zero result means success, the
        // reverse of GetPropertyValue below, where zero does.
        return root->SendEvent(root->GetID(), model != nullptr ? model->GetName() : tov::utf8string(),
                               behaviorName, stream.Get(), tov::utf8string(), 0.0) != 0;
    }
    bool IsMenuLoaded(uint64_t menu) override {
        tov::SmartPointer<tun::Entity> entity = Lookup(menu);
        // Stays false unless the property is read. A missing entity, a failed read and a stored
        // false therefore give the same answer.
        bool loaded = false;
        return entity != nullptr &&
               entity->GetPropertyValue(kMenuLoadedProperty, &loaded, tun::BooleanType::kDataType) == 0 &&
               loaded;
    }
    void HideMenuReward(uint64_t menu, const tov::utf8string& arguments) override {
        tov::SmartPointer<tun::Entity> entity = Lookup(menu);
        if (entity == nullptr) return;
        tov::DataStreamPtr stream = MakeStream(arguments);
        // Runs the behavior on the menu entity itself, where SendRootEvent goes through the root.
        // The local `stream` keeps the arguments alive until the call returns.
        entity->CallImmediateBehavior(kHideRewardBehavior, 0, stream.Get(), 0, 0);
    }

private:
    static tun::Entity* Container() {
        TQMusicService* session = TQMusicService::GetSession();
        return session != nullptr ? session->GetSecondEntity() : nullptr;
    }
    // ID 0 is refused before the lookup, matching FindMenu's answer for a menu it can't find. The
    // smart pointer holds the entity while the caller works with it.
    static tov::SmartPointer<tun::Entity> Lookup(uint64_t id) {
        TQMusicService* session = TQMusicService::GetSession();
        tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
        return tov::SmartPointer<tun::Entity>(
            entities != nullptr && id != 0 ? entities->LookupEntity(id) : nullptr);
    }
    // The event streams start with room for 1024 bytes.
    static tov::DataStreamPtr MakeStream(const tov::utf8string& bytes) {
        tov::DataStreamPtr stream(new tov::DataStream(1024));
        // Writes the bytes as they stand, with the length from size(): zeros inside are kept, and
        // neither a terminator nor a length is added. The caller must already have them in the
        // form the behavior reads.
        stream->WriteRawBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return stream;
    }
};

// Forwards the data modules' calls to the services of the running session, looked up at each call,
// so the port can outlive a session. The one thing it keeps is the results ports. A missing
// service makes a call do nothing or answer false, zero, null or empty text;
// AreDeferredNotificationsComplete is the exception and answers true without a profile service.
class SessionModulePort final : public ITQSessionPort {
public:
    void DialogOK(const char* id, const char* result) override { TQOnDialogOK(id, result); }
    void DialogYes(const char* id) override { TQOnDialogYes(id); }
    void DialogNo(const char* id) override { TQOnDialogNo(id); }
    void DialogCancel(const char* id) override { TQOnDialogCancel(id); }
    void DialogShow(const char* id) override { TQOnDialogShow(id); }
    void DialogHide(const char* id) override { TQOnDialogHide(id); }
    void TestShowAutosave() override {
        if (TQProfileService_Win32* profiles = PortProfiles()) profiles->TestShowAutosaveUI();
    }
    void TestHideAutosave() override {
        if (TQProfileService_Win32* profiles = PortProfiles()) profiles->TestHideAutosaveUI();
    }
    void TriggerAutosaveTest() override {
        // Files the same request as the RequestAutosave command, so the test asks for a real
        // profile save.
        if (TQMusicService* session = TQMusicService::GetSession()) session->RequestProfileSave();
    }
    void AutosaveIndicatorShown() override {
        if (TQProfileService_Win32* profiles = PortProfiles()) profiles->AcknowledgeAutosaveIndicator();
    }
    void PlaySound(const char* eventName) override {
        // The smart pointer holds the audio service until the event is posted.
        tov::SmartPointer<AudioService> audio(TQMusicService::GetAudioService());
        if (audio != nullptr) audio->PostEvent(eventName, 0, nullptr, nullptr);
    }
    void ApplyMixerOptions(int32_t player) override {
        // The options are applied to the tone manager's services, so the call has no effect while
        // there is no manager.
        if (TQToneManager* manager = TQToneSystem::FindManager())
            TQApplyMixerOptions(manager->GetServices(), player);
    }
    void SetMixerParameter(const char* name, float value) override {
        if (TQMusicService* session = TQMusicService::GetSession())
            session->SetStoredRTPCValue(name, value);
    }
    void SetCustomTone(const char* key, int32_t player, int32_t slot, JSONObject* pedalList,
                       JSONValue* volume) override {
        if (TQToneSystem* tones = TQToneSystem::Get())
            tones->GetRecords().SetCustomTone(key, player, slot, pedalList, volume);
    }
    bool LoadPresetTone(int32_t player, int32_t slot, const char* name) override {
        TQToneSystem* tones = TQToneSystem::Get();
        // The records take the name first for loads and deletes but last for SaveCustomTone, so
        // the arguments are reordered here. Player and slot are both int32_t: the compiler won't
        // notice if they are swapped.
        return tones != nullptr && tones->GetRecords().LoadPresetTone(name, player, slot);
    }
    bool LoadCustomTone(int32_t player, int32_t slot, const char* name) override {
        TQToneSystem* tones = TQToneSystem::Get();
        return tones != nullptr && tones->GetRecords().LoadCustomTone(name, player, slot);
    }
    bool SaveCustomTone(int32_t player, int32_t slot, const char* name) override {
        TQToneSystem* tones = TQToneSystem::Get();
        return tones != nullptr && tones->GetRecords().SaveCustomTone(player, slot, name);
    }
    bool DeleteCustomTone(int32_t player, int32_t slot, const char* name) override {
        TQToneSystem* tones = TQToneSystem::Get();
        return tones != nullptr && tones->GetRecords().DeleteCustomTone(name, player, slot);
    }
    int32_t GetCustomToneCount(int32_t player) override {
        TQToneSystem* tones = TQToneSystem::Get();
        // Zero can mean no saved tones or no tone system.
        return tones != nullptr ? tones->GetRecords().GetCustomToneCount(player) : 0;
    }
    JSONObjectPtr GetSavedCustomTone(int32_t player, const char* name) override {
        TQToneSystem* tones = TQToneSystem::Get();
        return tones != nullptr ? JSONObjectPtr(tones->GetRecords().GetSavedCustomTone(player, name))
                                : nullptr;
    }
    tov::utf8string GetDefaultToneName(int32_t player) override {
        TQToneSystem* tones = TQToneSystem::Get();
        // The pointer is null without a tone system and may also be null with one. Both become
        // empty text, since a string can't be built from a null pointer.
        const char* name = tones != nullptr ? tones->GetRecords().GetDefaultToneName(player) : nullptr;
        return tov::utf8string(name != nullptr ? name : "");
    }
    // The slots of the player's current guitar class.
    JSONValuePtr GetEquippedTones(int32_t player) override {
        TQToneSystem* tones = TQToneSystem::Get();
        return tones != nullptr ? JSONValuePtr(tones->GetRecords().GetPlayerToneSlots(player))
                                : nullptr;
    }
    // The tone balance is being measured: the calibration state.
    bool IsCalibratingTone() override {
        const TQToneManager* manager = TQToneSystem::FindManager();
        // Without a manager nothing can be measuring, so the answer is false.
        return manager != nullptr && manager->GetMeterState() == TQToneManager::kMeterRunning;
    }
    // Before a save the first player's tone is placed and its balance
    // measured, so the saved tone carries it; both waits are bounded.
    void WaitForToneRequests() override {
        if (TQToneManager* manager = TQToneSystem::FindManager())
            manager->MeasureFirstPlayerToneBalance();
    }
    void ActivateToneSlot(int32_t player, int32_t slot) override {
        // The manager's result is dropped because the port's method has no way to report it.
        if (TQToneManager* manager = TQToneSystem::FindManager())
            (void)manager->ActivateBySlot(player, slot);
    }
    void DeactivateTones(int32_t player) override {
        if (TQToneManager* manager = TQToneSystem::FindManager()) manager->DeactivateTones(player);
    }
    void SetKnobValue(int32_t effectSlot, float value, const char* knobName) override {
        // The manager takes the knob's name before the value, the reverse of this method's order.
        if (TQToneManager* manager = TQToneSystem::FindManager())
            manager->SetKnobValue(effectSlot, knobName, value);
    }
    void StartGuitarInputSelection() override {
        if (TQMusicService* session = TQMusicService::GetSession()) {
            TQPlayerInputs& inputs = session->GetPlayerInputs();
            // Starts the selection again with the setting the inputs already hold, as the port's
            // call brings none of its own.
            inputs.StartInputSelection(inputs.GetInputSelection());
        }
    }
    void PlaySongPreview(const char* songKey, const char* arrangementId, int32_t start,
                         int32_t end) override {
        if (TQMusicService* session = TQMusicService::GetSession())
            session->RequestPreview(songKey, arrangementId, start, end);
    }
    void StopSongPreview() override {
        if (TQMusicService* session = TQMusicService::GetSession()) session->StopPreview();
    }
    void SelectPlayerGuitar(const char* guitarKey, int32_t player) override {
        TQSelectPlayerGuitar(guitarKey, player);
    }
    void SelectPlayerBass(const char* bassKey, int32_t player) override {
        TQSelectPlayerBass(bassKey, player);
    }
    // Stores the flag for TQIsMultiplayerMode; neither the session nor its entities are told.
    void SetMultiplayerMode(bool on) override { g_multiplayerMode = on; }
    void ResetAllStats() override {
        if (TQSteamService* steam = TQSteamService::GetInstance()) (void)steam->ResetAllStats(true);
    }
    bool AreDebugCommandsAllowed() override {
        tov::ServiceManager* services = TQMusicService::GetServiceManager();
        auto* config =
            services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
        // Debug commands need both a configuration service and the TQ.DebugUICommands setting, so
        // without the service they are refused.
        return config != nullptr && config->IsTrue("TQ.DebugUICommands", false);
    }
    tov::utf8string GetProgramFolder() override {
        // UTF-8 takes at most four bytes per character, so the buffer has room for a path of
        // kMaxPath characters in any script.
        char folder[tov::File::kMaxPath * 4];
        return tov::FilePath::GetExecutableDirectory(folder, sizeof(folder))
                   ? tov::utf8string(folder)
                   : tov::utf8string();
    }
    TQLocalization* GetLocalization() override {
        TQMusicService* session = TQMusicService::GetSession();
        return session != nullptr ? session->GetLocalization() : nullptr;
    }
    tov::utf8string GetLocalizationText() override {
        TQMusicService* session = TQMusicService::GetSession();
        return session != nullptr ? session->GetLocalizationText() : tov::utf8string();
    }
    JSONObjectPtr FindDialog(const char* id) override { return TQFindDialogEntry(id); }
    void SetMenuInitialized() override {
        if (TQMusicService* session = TQMusicService::GetSession()) session->SetMenuInitialized(true);
    }
    // The music-manager entity names the venue's holder, which names the
    // venue once one is loaded.
    bool IsVenueLoaded() override {
        TQMusicService* session = TQMusicService::GetSession();
        // Two links are followed, from the music manager to the holder and from there to the
        // venue, and both must be set. `holder` keeps the first entity alive while its own
        // property is read.
        tov::SmartPointer<tun::Entity> holder = TQGetEntityRefProperty(
            session != nullptr ? session->GetMusicManagerEntity() : nullptr, kVenueHolderProperty);
        return holder != nullptr && TQGetEntityRefProperty(holder.Get(), kVenueProperty) != nullptr;
    }
    bool IsMultiplayerGame() override {
        TQMusicService* session = TQMusicService::GetSession();
        tun::Entity* container = session != nullptr ? session->GetSecondEntity() : nullptr;
        // Preset to false and trusted only when GetPropertyValue returns 0, its sign of success.
        // This reads the entity's present state, not the flag that SetMultiplayerMode stores.
        bool multiplayer = false;
        return container != nullptr &&
               container->GetPropertyValue(kMultiplayerProperty, &multiplayer,
                                           tun::BooleanType::kDataType) == 0 &&
               multiplayer;
    }
    void SetExtendedPadManagement(bool on) override {
        if (TQMusicService* session = TQMusicService::GetSession())
            session->GetPlayerInputs().SetExtendedPadManagement(on);
    }
    // The profile saves' deferred capture is the deferred save.
    bool TakeDeferredSave() override {
        TQMusicService* session = TQMusicService::GetSession();
        // This takes the waiting save instead of just looking at it. Code that only wants to know
        // whether one waits should use IsCaptured, as AreDeferredNotificationsComplete does.
        return session != nullptr && session->GetProfileSaveSlots().TakeCaptured();
    }
    // After a custom tone is saved: both records take their profile
    // entities' state now, and no deferred save waits any more.
    void SyncProfileSaves() override {
        if (TQMusicService* session = TQMusicService::GetSession()) {
            TQProfileSaveSlots& saves = session->GetProfileSaveSlots();
            // The order matters: capturing leaves a deferred save waiting, and taking it straight
            // afterwards drops it. The other way round, the new capture would still be waiting.
            saves.CaptureBoth();
            (void)saves.TakeCaptured();
        }
    }
    bool AreDeferredNotificationsComplete() override {
        TQMusicService* session = TQMusicService::GetSession();
        // A captured save that still waits means not complete, whatever the profile service says,
        // so it is tested first.
        if (session != nullptr && session->GetProfileSaveSlots().IsCaptured()) return false;
        const TQProfileService_Win32* profiles = PortProfiles();
        // The autosave must be neither saving, shown nor acknowledged. An indicator still on
        // screen after the save has ended therefore answers false. Without a profile service there
        // is nothing to wait for, and true keeps a waiting caller from being held up.
        return profiles == nullptr || (!profiles->IsAutosaveSaving() && !profiles->IsAutosaveShown() &&
                                       !profiles->IsAutosaveAcknowledged());
    }
    tov::utf8string GetAudioRecordingDeviceName() override {
        SoundInputMgr& inputs = SoundInputMgr::GetInstance();
        // Goes through slots 0 to 3 and stops at the first one with input code 1 and a device. If
        // slots 2 and 3 both qualify, the name of slot 2 is returned; if none does, the text is
        // empty.
        for (int32_t slot = 0; slot < 4; ++slot) {
            if (TQGetInputCode(slot) != 1 || inputs.GetSlotDevice(slot) == nullptr) continue;
            return tov::utf8string(tov::utf8string::kFormatted, "%s", inputs.GetSlotDeviceName(slot));
        }
        return tov::utf8string();
    }
    bool HasProfiles() override { return PortProfiles() != nullptr; }
    bool IsProfileSignedIn(int32_t player) override {
        const TQProfileService_Win32* profiles = PortProfiles();
        return profiles != nullptr && profiles->IsPlayerSignedIn(player);
    }
    bool AssignPad(int32_t player, int32_t pad) override {
        TQProfileService_Win32* profiles = PortProfiles();
        // Does the assignment alone. The OnPlayerPadSelect command also records the pad in the
        // database and may send the UI a message.
        return profiles != nullptr && profiles->AssignPad(player, pad);
    }
    JSONObjectPtr GetLocalProfileList(bool unusedOnly) override {
        TQProfileService_Win32* profiles = PortProfiles();
        return profiles != nullptr ? profiles->GetLocalProfileList(unusedOnly) : nullptr;
    }
    void SelectLocalProfile(int32_t player, const char* id) override {
        tov::ID128 parsed;
        TQProfileService_Win32* profiles = PortProfiles();
        // A GUID that doesn't parse leaves the selection unchanged, and the caller isn't told.
        if (profiles != nullptr && parsed.FromGUIDString(id)) profiles->SelectLocalProfile(player, parsed);
    }
    void CancelLocalProfileSelection() override {
        if (TQProfileService_Win32* profiles = PortProfiles()) profiles->CancelLocalProfileSelection();
    }
    JSONObjectPtr CreateNewLocalProfile(const char* name) override {
        TQProfileService_Win32* profiles = PortProfiles();
        return profiles != nullptr ? profiles->CreateNewLocalProfile(name) : nullptr;
    }
    bool DeleteLocalProfile(const char* id) override {
        tov::ID128 parsed;
        TQProfileService_Win32* profiles = PortProfiles();
        // False covers no service, an unreadable GUID and a refused delete; DeleteLocalProfile
        // runs only once `parsed` has been filled.
        return profiles != nullptr && parsed.FromGUIDString(id) && profiles->DeleteLocalProfile(parsed);
    }
    // Takes no player because both are signed out together, as in the ExitLocalProfile command.
    void SignOutPlayers() override {
        if (TQProfileService_Win32* profiles = PortProfiles()) {
            profiles->SignOut(0);
            profiles->SignOut(1);
        }
    }
    bool IsValidNewLocalProfileName(const char* name) override {
        TQProfileService_Win32* profiles = PortProfiles();
        return profiles != nullptr && profiles->IsValidNewLocalProfileName(name);
    }
    tov::utf8string GetInvalidProfileNameReason(const char* name) override {
        TQProfileService_Win32* profiles = PortProfiles();
        // Empty text can also mean that there is no profile service, in which case
        // IsValidNewLocalProfileName answers false for any name.
        return profiles != nullptr ? profiles->GetErrorDescriptionForInvalidNewLocalProfileName(name)
                                   : tov::utf8string();
    }
    tov::utf8string GenerateNewLocalProfileName() override {
        TQProfileService_Win32* profiles = PortProfiles();
        return profiles != nullptr ? profiles->GenerateNewLocalProfileName() : tov::utf8string();
    }
    bool IsProfileActive(int32_t player) override {
        TQProfileService_Win32* profiles = PortProfiles();
        // Both conditions must hold: a player with a selected profile but a pad of -1 isn't
        // active. The IsProfileActive command tests IsPlayerSignedIn instead, so don't take one
        // for the other.
        return profiles != nullptr && profiles->GetPlayerPad(player) >= 0 &&
               profiles->IsProfileSelected(player);
    }
    bool GetPlayerProfileName(int32_t player, tov::utf8string& name) override {
        TQProfileService_Win32* profiles = PortProfiles();
        // On false `name` isn't written. The separate result lets the caller tell a player without
        // a profile from one whose name is empty.
        if (profiles == nullptr || !profiles->IsProfileSelected(player)) return false;
        name = profiles->GetPlayerProfileName(player);
        return true;
    }
    void UseHandCursor(bool wanted) override {
        tov::ServiceManager* services = TQMusicService::GetServiceManager();
        auto* flash = services != nullptr ? services->GetSystemServiceAs<GFxService>() : nullptr;
        if (flash != nullptr) flash->UseHandCursor(wanted);
    }
    TQGame* GetCurrentGame() override { return TQMusicService::GetCurrentGame(); }
    // The results ports over the session now running, made fresh for each
    // call (they only point at the session and its services), valid until
    // the next call.
    ITQResultsData* GetResultsData() override {
        TQMusicService* session = TQMusicService::GetSession();
        // The old ports are dropped before the session is tested, so none is left pointing at a
        // session that has ended. A pointer from an earlier call is therefore invalid even when
        // this one returns null.
        m_results.reset();
        if (session == nullptr) return nullptr;
        tov::ServiceManager* services = TQMusicService::GetServiceManager();
        m_results = std::make_unique<TQSessionResultsPorts>(*session, services,
                                                            DatabaseService::Find(services));
        return m_results.get();
    }

private:
    // Owns what GetResultsData lends out as a raw pointer; callers must not delete it.
    std::unique_ptr<TQSessionResultsPorts> m_results;
};

// The platform's answers when its service is active, the online service's
// otherwise; offline without either.
class SessionOnlinePort final : public ITQOnlineServicesPort {
public:
    bool IsPlayerOnline(int32_t player) override {
        // The platform answers for its logged-on user, so `player` isn't looked at in this branch,
        // not even when negative.
        if (TQIsPlatformServiceActive()) {
            TQSteamService* platform = TQSteamService::GetInstance();
            return platform != nullptr && platform->IsUserLoggedOn();
        }
        TQOnlineService* online = TQOnlineService::GetOnlineService();
        // Negative players are refused before the cast, which would turn -1 into 4294967295.
        return online != nullptr && player >= 0 &&
               online->IsPlayerOnline(static_cast<uint32_t>(player));
    }
    bool IsSignedInGamer(int32_t player, const char* gamerTag) override {
        // Goes to the online service even while the platform is active, since the question is
        // about a gamer tag signed in there.
        TQOnlineService* online = TQOnlineService::GetOnlineService();
        return online != nullptr && player >= 0 &&
               online->IsSignedInGamer(static_cast<uint32_t>(player), gamerTag);
    }
    bool RequestLeaderboard(int32_t player, const char* kind, const char* key, const char* view,
                            int32_t start) override {
        // The platform takes key, view, kind and start, and no player; the online service takes
        // the kind first and then the player. A negative player thus fails only on the online
        // path. The three texts share one type, so a mistake in their order would still compile.
        if (TQIsPlatformServiceActive()) return TQRequestPlatformLeaderboard(key, view, kind, start);
        TQOnlineService_General* online = TQOnlineService_General::GetGeneralService();
        return online != nullptr && player >= 0 &&
               online->RequestLeaderboardData(kind, static_cast<uint32_t>(player), key, view, start);
    }
    tov::utf8string NextActivityFeed() override {
        tov::utf8string text;
        // The platform is tried whenever it has an instance, without asking
        // TQIsPlatformServiceActive as IsPlayerOnline does. The online service is asked when this
        // leaves the text empty.
        if (TQSteamService* platform = TQSteamService::GetInstance())
            text = platform->GetNextActivityFeed();
        if (text.empty()) {
            if (TQOnlineService* online = TQOnlineService::GetOnlineService())
                (void)online->PopActivityFeed(text);
        }
        return text;
    }
    void SetAchievement(int32_t user, int32_t achievement) override {
        TQSteamService* platform = TQSteamService::GetInstance();
        // Achievements go to the platform alone, with no fallback to the online service. A
        // negative user is dropped before the cast to unsigned, and the platform's result isn't
        // passed on.
        if (platform != nullptr && user >= 0)
            (void)platform->ObtainAchievement(static_cast<uint32_t>(user), achievement);
    }
    bool ShowKeyboardUI() override {
        TQOnlineService* online = TQOnlineService::GetOnlineService();
        // An open keyboard is tested first, so a second request while it is up answers false and
        // doesn't ask for another.
        return online != nullptr && !online->IsKeyboardOpen() && online->ShowKeyboardUI();
    }
};

}  // namespace

ITQOnlineServicesPort& TQGetSessionOnlinePort() {
    // Made on the first call and kept for the rest of the program. The port has no members, so
    // callers share no state through it.
    static SessionOnlinePort port;
    return port;
}

ITQSessionPort& TQGetSessionModulePort() {
    // A single port serves all callers, and it holds the results ports. One caller's
    // GetResultsData therefore ends the life of the pointer another caller got earlier.
    static SessionModulePort port;
    return port;
}

ITQRewardsMenus& TQGetSessionRewardsMenus() {
    // Menus are passed around as IDs, so this shared object keeps nothing between calls.
    static SessionRewardsMenus menus;
    return menus;
}

// Gives the mode last set through SetMultiplayerMode, or false if it hasn't been set. The flag
// belongs to no session, so it keeps its value when a session ends.
bool TQIsMultiplayerMode() { return g_multiplayerMode; }
