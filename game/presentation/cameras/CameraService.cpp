// TQCameraService: the per-player camera records and the debug override.
#include "game/presentation/cameras/CameraService.h"

#include "game/presentation/cameras/Camera.h"
#include "game/presentation/cameras/CameraSession.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

// Keeps, for three players, a borrowed pointer to the filming camera component with its entity id,
// and moves players from one camera to another. An activation resolves the id through FindCamera,
// then SetActiveCamera deactivates the old camera, records the new one and activates it. While a
// debug camera has taken a player over, requests change just the pending id, which
// CommitPendingCamera later makes active. The tick updates the recorded cameras and calls the
// background camera's behaviour through a cached entity. Records hold raw pointers, so a camera
// must go through RemoveCamera before it is destroyed.
TOV_IMPLEMENT_CLASS(TQCameraService, tov::ISystemService)

ITQCameraSession* tqcamera::g_installedSession = nullptr;

// A plain overwrite: the last installer wins and no reference is taken. The service fetches the
// pointer anew in each call that needs it, so a change takes effect from the next call.
void TQSetCameraSession(ITQCameraSession* session) {
    tqcamera::g_installedSession = session;
}

int32_t TQCameraService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    for (const tov::ClassID id :
         {tun::EntityManager::kClassID, RenderService::kClassID, tun::FlatModelManager::kClassID}) {
        // State 0 ends the start at once, while 1 and 2 ask for another step. The loop stops at
        // the first service that is not ready, so a later one in state 0 is noticed only after
        // those before it are ready.
        const int32_t state = services->GetSystemServiceState(id);
        if (state == 0) return tov::kStepFailed;
        if (state == 1 || state == 2) return tov::kStepPending;
    }
    // Stored before the session is tested. A step that ends pending on the render target repeats
    // the whole method and fetches the manager again.
    m_entities = services->GetSystemServiceAs<tun::EntityManager>();
    // The render service behind the id may be the renderer's or a stand-in:
    // the session answers for its main target.
    ITQCameraSession* session = TQGetCameraSession();
    return session != nullptr && session->HasMainRenderTarget() ? tov::kStepComplete : tov::kStepPending;
}

inline tun::Entity* TQCameraService::BackgroundEntity() {
    tun::EntityManager* entities = Entities();
    if (entities == nullptr) return nullptr;
    const uint64_t membership = entities->GetMembershipVersion();
    // The cached entity is good for one combination of camera id, manager and membership version.
    // A change in any of them forces a new look-up, so an entity added or removed since is
    // noticed. A null result is cached the same way: a missing camera costs one look-up per
    // membership change, not one per tick.
    if (m_backgroundLookedUp != m_backgroundCamera || m_backgroundLookedUpIn != entities ||
        m_backgroundLookedUpAt != membership)
        return LookUpBackgroundEntity(entities, membership);
    return m_backgroundEntity.Get();
}

tun::Entity* TQCameraService::LookUpBackgroundEntity(tun::EntityManager* entities, uint64_t membership) {
    m_backgroundEntity = m_backgroundCamera != 0 ? entities->LookupEntity(m_backgroundCamera) : nullptr;
    m_backgroundLookedUp = m_backgroundCamera;
    m_backgroundLookedUpIn = entities;
    m_backgroundLookedUpAt = membership;
    return m_backgroundEntity.Get();
}

int32_t TQCameraService::OnTick() {
    ITQCameraSession* session = TQGetCameraSession();
    // A pause skips the binding retries and the background behaviour as well as the camera
    // updates. Without a session the tick still runs.
    if (session != nullptr && session->IsPaused()) return tov::kStepPending;
    for (PlayerCameras& record : m_players) {
        if (record.activeCamera == nullptr) continue;
        // An activation that found no scene camera is retried until it binds.
        if (!record.activeCamera->IsBound()) record.activeCamera->BindSceneCamera();
        // Runs even when the binding attempt just above has failed, so Update has to cope with an
        // unbound camera.
        record.activeCamera->Update();
    }
    if (m_backgroundCamera != 0) {
        tun::Entity* background = BackgroundEntity();
        if (background != nullptr && background->CanExecuteBehavior(m_backgroundUpdate))
            background->CallImmediateBehavior(m_backgroundUpdate, nullptr, 0, 0);
    }
    return tov::kStepPending;
}

int32_t TQCameraService::OnShutdown() {
    for (uint16_t player = 1; player <= kPlayerCount; ++player) DeactivateCamera(player, 0);
    ForgetBackgroundEntity();
    return tov::kStepComplete;
}

TQCameraService::PlayerCameras* TQCameraService::Player(uint16_t player) {
    // Players count from 1 and the array from 0: player 1 gives index 0, player 3 index 2, and 0
    // or 4 gives null. Callers must test the result before using it.
    return player >= 1 && player <= kPlayerCount ? &m_players[player - 1] : nullptr;
}

const TQCameraService::PlayerCameras* TQCameraService::GetPlayer(uint16_t player) const {
    return player >= 1 && player <= kPlayerCount ? &m_players[player - 1] : nullptr;
}

tun::EntityManager* TQCameraService::Entities() const {
    // A manager stored by OnInit or SetEntityManager wins over the session's. The session's is not
    // stored, so it is asked for again each time and cannot go stale here.
    if (m_entities != nullptr) return m_entities;
    ITQCameraSession* session = TQGetCameraSession();
    return session != nullptr ? session->GetEntityManager() : nullptr;
}

tun::Entity* TQCameraService::LookupEntity(tun::EntityID id) const {
    tun::EntityManager* entities = Entities();
    return entities != nullptr && id != 0 ? entities->LookupEntity(id) : nullptr;
}

void TQCameraService::ForgetBackgroundEntity() {
    m_backgroundEntity = nullptr;
    m_backgroundLookedUp = 0;
    // Clearing the manager is what forces the next look-up: BackgroundEntity compares it with a
    // non-null manager, so they must differ. The version can therefore keep its old value.
    m_backgroundLookedUpIn = nullptr;
}

// Null when there is no manager, the id is 0, the entity is unknown, or it has no such component.
// The pointer is borrowed; whoever keeps it, as the records do, depends on RemoveCamera to clear
// it.
ITQCameraImpl* TQCameraService::FindCamera(tun::EntityID camera) const {
    tun::Entity* entity = LookupEntity(camera);
    if (entity == nullptr) return nullptr;
    tov::SmartPointer<tun::IBuiltinModel> component = entity->FindBuiltinModel(ITQCameraImpl::kClassID);
    return tov::QueryInterfaceAs<ITQCameraImpl>(component.Get());
}

// Id 0 means no camera and succeeds. An id that resolves to nothing returns false before anything
// changes, so the old camera keeps filming.
bool TQCameraService::SetActiveCamera(PlayerCameras& record, tun::EntityID camera) {
    ITQCameraImpl* found = nullptr;
    if (camera != 0) {
        found = FindCamera(camera);
        if (found == nullptr) return false;
    }
    // Asking for the camera that already films is a success without a second Deactivate and
    // Activate.
    if (found == record.activeCamera) return true;
    if (record.activeCamera != nullptr) record.activeCamera->Deactivate();
    record.activeCamera = found;
    // The record is complete before Activate runs, so calls back into the service see the new
    // camera. It also stays when Activate returns false: false can mean "recorded but not
    // activated", which ActivateDebugCamera tells apart by comparing ids.
    record.activeCameraId = found != nullptr ? camera : 0;
    if (found == nullptr) return true;
    TOV_LOG(tov::kLogLvl0, "camera service: player %d camera 0x%016llX active",
            static_cast<int>(&record - m_players.data()) + 1, static_cast<unsigned long long>(camera));
    return found->Activate();
}

bool TQCameraService::ActivateCamera(uint16_t player, tun::EntityID camera) {
    PlayerCameras* record = Player(player);
    if (record == nullptr) return false;
    if (record->debugCameraActive) {
        // The id is stored unchecked and the answer is true; whether the camera exists is found
        // out at the commit. The last request made during the override wins.
        record->pendingCameraId = camera;
        return true;
    }
    return SetActiveCamera(*record, camera);
}

bool TQCameraService::DeactivateCamera(uint16_t player, tun::EntityID camera) {
    PlayerCameras* record = Player(player);
    if (record == nullptr) return false;
    if (record->debugCameraActive) {
        // A camera that withdraws during the override clears the pending id only if it is the one
        // waiting. With B pending, deactivating A leaves B in place.
        if (record->pendingCameraId == camera) record->pendingCameraId = 0;
        return true;
    }
    ITQCameraImpl* found = FindCamera(camera);
    if (found == nullptr) return false;
    // A camera that exists but does not film for this player is left alone and still gives true.
    // If A was replaced by B, a late deactivation of A cannot switch B off.
    if (found == record->activeCamera) {
        found->Deactivate();
        record->activeCamera = nullptr;
        record->activeCameraId = 0;
    }
    return true;
}

bool TQCameraService::CommitPendingCamera(uint16_t player) {
    PlayerCameras* record = Player(player);
    if (record == nullptr || !record->debugCameraActive) return false;
    if (record->pendingCameraId == 0) return true;
    const bool switched = SetActiveCamera(*record, record->pendingCameraId);
    record->debugCameraActive = false;
    // A pending camera that is gone: the debug camera must not keep filming
    // while the record says it is off.
    if (!switched) SetActiveCamera(*record, 0);
    record->pendingCameraId = 0;
    // The override flag is already off here, so an ActivateCamera call made from SetActive takes
    // the direct path and finds this camera recorded, instead of storing it as pending again.
    if (switched && record->activeCamera != nullptr) record->activeCamera->SetActive(true);
    return switched;
}

tun::EntityID TQCameraService::GetActiveCameraEntity(uint16_t player) const {
    const PlayerCameras* record = GetPlayer(player);
    if (record == nullptr) return 0;
    return record->debugCameraActive ? record->debugCameraId : record->activeCameraId;
}

bool TQCameraService::IsDebugCameraActive(uint16_t player) const {
    const PlayerCameras* record = GetPlayer(player);
    return record != nullptr && record->debugCameraActive;
}

// Clears the pointer without calling Deactivate. Pending ids are left as they are: they are
// resolved at the commit, where a camera that is gone is simply not found.
void TQCameraService::RemoveCamera(ITQCameraImpl* camera) {
    for (PlayerCameras& record : m_players) {
        if (record.activeCamera == camera) {
            record.activeCamera = nullptr;
            record.activeCameraId = 0;
        }
    }
}

void TQCameraService::SetBackgroundCamera(bool enable, tun::EntityID camera) {
    ITQCameraSession* session = TQGetCameraSession();
    ForgetBackgroundEntity();
    if (enable) {
        m_backgroundCamera = camera;
        if (session != nullptr) session->SetCameraBackground(camera);
        TOV_LOG(tov::kLogLvl0, "camera service: background camera 0x%016llX bound",
                static_cast<unsigned long long>(camera));
        return;
    }
    // Only the camera that is the session's current background can switch it off. If A is enabled,
    // then B, a later disable of A changes nothing and B stays. The cache was dropped above, which
    // costs just one new look-up.
    if (session == nullptr || session->GetCameraBackground() != camera) return;
    m_backgroundCamera = 0;
    session->SetCameraBackground(0);
}

void TQCameraService::ReleaseMainCamera(tun::Entity* entity) {
    ITQCameraSession* session = TQGetCameraSession();
    if (session == nullptr || entity == nullptr) return;
    if (session->GetMainCamera() == entity->GetID()) session->SetMainCamera(0);
}

// Matters only until the first spawn: once debugCameraId is set, ActivateDebugCamera reuses that
// entity and does not read the name.
void TQCameraService::SetDebugCameraModelName(uint16_t player, const tov::utf8string& name) {
    PlayerCameras* record = Player(player);
    if (record != nullptr) record->debugCameraModelName = name;
}

void TQCameraService::EnableDebugCamera(uint16_t player) {
    PlayerCameras* record = Player(player);
    if (record != nullptr) record->debugCameraEnabled = true;
}

bool TQCameraService::ActivateDebugCamera(uint16_t player) {
    PlayerCameras* record = Player(player);
    if (record == nullptr || !record->debugCameraEnabled || record->debugCameraActive) return false;
    // The entity is spawned on the first activation and its id kept, so later activations need
    // neither a name nor a session.
    if (record->debugCameraId == 0) {
        ITQCameraSession* session = TQGetCameraSession();
        if (record->debugCameraModelName.empty() || session == nullptr) return false;
        record->debugCameraId = session->SpawnEntityByModelName(record->debugCameraModelName);
        if (record->debugCameraId == 0) return false;
    }
    // Must be read before the switch below, which overwrites activeCameraId with the debug
    // camera's id.
    record->pendingCameraId = record->activeCameraId;
    // A camera whose binding failed is still the player's camera (the tick
    // binds it later): the override has begun once it is recorded.
    SetActiveCamera(*record, record->debugCameraId);
    record->debugCameraActive = record->activeCameraId == record->debugCameraId;
    if (!record->debugCameraActive) return false;
    ITQCameraImpl* pending = record->pendingCameraId != 0 ? FindCamera(record->pendingCameraId) : nullptr;
    ITQCameraImpl* debug = FindCamera(record->debugCameraId);
    if (pending != nullptr && debug != nullptr) {
        tov::Point3 position;
        tov::Point3 direction;
        // The debug camera starts from the view of the camera it replaces, so the picture does not
        // jump. With no previous camera it keeps its own placement.
        debug->SetPosition(pending->GetPosition(position));
        debug->SetDirection(pending->GetDirection(direction));
    }
    return true;
}

void TQCameraService::DisableDebugCamera(uint16_t player) {
    PlayerCameras* record = Player(player);
    if (record == nullptr) return;
    record->debugCameraEnabled = false;
    if (record->debugCameraActive && record->debugCameraId != 0) CommitPendingCamera(player);
}
