// The session's side of the profiles.
#include "Application/Win32/profiles/SessionProfiles.h"

#include <ctime>

#include "Application/Win32/content/DLCService.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "data/json/JSONNumber.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Answers the profile service's requests from the running session, its database, the content
// service and the configuration. Each of these may be absent, so they are looked up at the time of
// the call and a missing one gives a harmless result: nothing done, null, empty text or, for the
// content waits, true. IsSavingPossible is the gate for loading, and it depends on the entity that
// the music manager's preloader property refers to.
tun::Entity* Preloader(TQMusicService& session) {
    tun::Entity* manager = session.GetMusicManagerEntity();
    tun::EntityID id = tun::kInvalidEntityID;
    if (manager == nullptr ||
        manager->GetPropertyValue(TQSessionProfiles::kPreloaderProperty, &id,
                                  tun::kEntityRefDataType) != 0 ||
        session.GetEntityManager() == nullptr) {
        return nullptr;
    }
    return session.GetEntityManager()->LookupEntity(id);
}

}  // namespace

TQSessionProfiles& TQSessionProfiles::Get() {
    static TQSessionProfiles profiles;
    return profiles;
}

// Null without a session, which RunPendingLoad tests for. Callers should ask again for each use,
// as the slots are reached through the session.
TQProfileSaveSlots* TQSessionProfiles::GetSaveSlots() {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? &session->GetProfileSaveSlots() : nullptr;
}

// Needs the session's models and entities, the note detection hosts and the preloader's ready flag
// all together. OnInit waits for it, and RunPendingLoad tests it again before each load.
bool TQSessionProfiles::IsSavingPossible() {
    TQMusicService* session = TQMusicService::GetSession();
    if (session == nullptr || session->GetFlatModelManager() == nullptr ||
        session->GetEntityManager() == nullptr || !TQNoteDetectionHost::HostsExist()) {
        return false;
    }
    tun::Entity* preloader = Preloader(*session);
    bool ready = false;
    // A property read returns 0 on success. Both the read and the value count, so a preloader
    // without the property means not ready.
    return preloader != nullptr &&
           preloader->GetPropertyValue(kProfilesReadyProperty, &ready,
                                       tun::BooleanType::kDataType) == 0 &&
           ready;
}

bool TQSessionProfiles::IsMenuInitialized() {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr && session->IsMenuInitialized();
}

void TQSessionProfiles::OnPlayerSignedOut(int32_t player) {
    if (TQMusicService* session = TQMusicService::GetSession()) session->OnPlayerSignedOut(player);
}

void TQSessionProfiles::RefreshSession() {
    if (TQMusicService* session = TQMusicService::GetSession()) session->RefreshProfiles();
}

// The payload may be null for a message without data, as with "HideProfileSelector". Without a
// database the message is dropped and not kept for later.
void TQSessionProfiles::SendUIMessage(const char* message, JSONValue* payload) {
    if (DatabaseService* database = TQSessionDatabase()) database->SendMessage("UI", message, payload);
}

void TQSessionProfiles::SetControllerMapValue(int32_t player, int32_t pad) {
    DatabaseService* database = TQSessionDatabase();
    JSONObjectPtr transient = database != nullptr ? database->GetTransientRoot() : nullptr;
    if (transient == nullptr) return;
    const tov::utf8string path(tov::utf8string::kFormatted, "UI.ControllerMap.Player%d", player);
    // No pad is shown by the path being absent, not by a stored -1: player 1 on pad 2 sets
    // "UI.ControllerMap.Player1" to 2, and signing out removes that path.
    if (pad < 0) {
        transient->RemovePath(path.c_str());
    } else {
        transient->SetPath(path.c_str(), JSONNumber::Create(pad));
    }
}

void TQSessionProfiles::SetProfileReady(int32_t player, bool ready) {
    // The database is told first, so the career code below runs with the profile already marked as
    // applied. Taking readiness back does not involve the career.
    if (DatabaseService* database = TQSessionDatabase()) database->SetApplyProfile(player, ready);
    if (ready) TQSessionCareerProfileReady(player);
}

void TQSessionProfiles::RefreshProfileBinding(int32_t player) {
    if (DatabaseService* database = TQSessionDatabase()) database->RefreshProfileBinding(player);
}

// Fills two separate sets, one for content packages and one for platform packages. Without a
// database both stay as the caller passed them.
void TQSessionProfiles::GetPackageDependencies(int32_t player, DatabaseStringSet& content,
                                               DatabaseStringSet& platform) {
    DatabaseService* database = TQSessionDatabase();
    if (database == nullptr) return;
    database->GetContentPackageDependencies(player, content);
    database->GetPlatformPackageDependencies(player, platform);
}

bool TQSessionProfiles::AreReferencedPackagesMounted(int32_t player) {
    DatabaseService* database = TQSessionDatabase();
    // Without a database there are no references to wait for, so the answer is true and a waiting
    // caller can go on.
    return database == nullptr || database->HasContentDependencies(player);
}

// Lets a caller tell a missing content service from a finished one, as IsContentReady is true for
// both.
bool TQSessionProfiles::HasContentService() {
    return TQDLCService::Find(TQMusicService::GetServiceManager()) != nullptr;
}

void TQSessionProfiles::RequestProfileContent(const DatabaseStringSet& content,
                                              const DatabaseStringSet& platform) {
    if (TQDLCService* service = TQDLCService::Find(TQMusicService::GetServiceManager()))
        service->RequestProfileContent(content, platform);
}

bool TQSessionProfiles::IsContentReady() {
    TQDLCService* service = TQDLCService::Find(TQMusicService::GetServiceManager());
    // A missing service counts as ready: RequestProfileContent did nothing in that case, so
    // waiting for it would never end.
    return service == nullptr || service->IsContentReady();
}

bool TQSessionProfiles::TakeBassContentReadyNotice() {
    return TakeBassPackReadyNotice();
}

void TQSessionProfiles::CheckToneAndGuitarDefaults(int32_t player) {
    TQSessionCareerBassContentReady(player);
}

// A missing configuration manager gives the same empty text as an unset value, so OnInit then
// stays with the built-in key.
tov::utf8string TQSessionProfiles::GetSetting(const char* path) {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    auto* config = services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    return config != nullptr ? config->GetValueString(path) : tov::utf8string();
}

double TQSessionProfiles::GetWallClock() {
    // Whole seconds of calendar time, which stay comparable between runs, unlike the master clock.
    // A double holds such counts exactly.
    return static_cast<double>(std::time(nullptr));
}

TQProfileService_Win32* TQSessionProfiles::GetProfileService() {
    return TQProfileService_Win32::Find(TQMusicService::GetServiceManager());
}

void TQSessionProfiles::ResetPersistentData(int32_t player) {
    if (DatabaseService* database = TQSessionDatabase()) database->ResetProfile(player);
}

void TQSessionProfiles::GetPersistentDataText(int32_t player, tov::utf8string& text) {
    // Cleared first, so without a database the caller gets empty text and not what the string held
    // before.
    text.clear();
    if (DatabaseService* database = TQSessionDatabase()) database->ExportProfile(player, text);
}

bool TQSessionProfiles::SetPersistentDataText(int32_t player, const char* text) {
    DatabaseService* database = TQSessionDatabase();
    // False covers both a missing database and a refused import. Note the argument order: the
    // import takes the text first, the export the player first.
    return database != nullptr && database->ImportProfile(text, player);
}

// The pointers are borrowed from the session and must not outlive it. Without a session the world
// is returned in its default state.
TQProfileEntityWorld TQSessionProfiles::GetProfileEntityWorld() {
    TQProfileEntityWorld world;
    if (TQMusicService* session = TQMusicService::GetSession()) {
        world.entities = session->GetEntityManager();
        world.models = session->GetFlatModelManager();
        world.root = session->GetMusicManagerEntity();
    }
    return world;
}

JSONObjectPtr TQSessionProfiles::GetDialogRoot() {
    DatabaseService* database = TQSessionDatabase();
    return database != nullptr ? database->GetRoot() : nullptr;
}
