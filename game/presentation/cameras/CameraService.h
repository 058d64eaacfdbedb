// TQCameraService: which stage camera films for each of the three players.
// Each player's record names its active camera and carries the debug-camera
// override: while a player's debug camera is active, the camera the game
// asks for is remembered as pending and becomes active again when the debug
// camera is switched off. Each tick updates every player's active camera and
// sends Update to the background camera's entity.
//
// Cameras ask to be activated by writing their active property; the service
// answers with ITQCameraImpl::Activate and Deactivate. A player number
// outside 1..3 selects no record (false or the null id, nothing changes).
//
// Main thread only: service steps, script built-ins and behaviours.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Ids.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class ITQCameraImpl;
namespace tun {
class Entity;
class EntityManager;
}  // namespace tun

class TQCameraService : public tov::ISystemService {
    TOV_DECLARE_CLASS(TQCameraService, 0x01000608)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr uint32_t kPlayerCount = 3;
    // The background camera's per-frame behaviour.
    static constexpr tun::BehaviorID kUpdateBehavior = 0x45A3D847;

    // One player's cameras.
    struct PlayerCameras {
        ITQCameraImpl* activeCamera = nullptr;   // not owned; films for the player
        tun::EntityID activeCameraId = 0;        // its entity
        tun::EntityID pendingCameraId = 0;       // debug active: the camera to return to
        tov::utf8string debugCameraModelName;    // flat model the debug camera is spawned of
        bool debugCameraEnabled = false;         // the debug camera may be activated
        bool debugCameraActive = false;          // it has taken over the player
        tun::EntityID debugCameraId = 0;         // spawned once, kept
    };

    TQCameraService() = default;
    TQCameraService(const TQCameraService&) = delete;
    TQCameraService& operator=(const TQCameraService&) = delete;

    // Waits for the entity manager, the render service and the flat-model
    // manager, then for the render service's main target.
    int32_t OnInit() override;
    // Always pending: see the .cpp.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "TQCameraService"; }

    // ---- Camera switching.
    virtual bool ActivateCamera(uint16_t player, tun::EntityID camera);
    virtual bool DeactivateCamera(uint16_t player, tun::EntityID camera);
    // Ends the debug override: the pending camera becomes active. A pending
    // camera that is gone leaves the player without a camera (and the debug
    // camera off), never with the debug camera filming while reported off.
    virtual bool CommitPendingCamera(uint16_t player);

    // ---- Queries.
    ITQCameraImpl* FindCamera(tun::EntityID camera) const;
    tun::EntityID GetActiveCameraEntity(uint16_t player) const;
    bool IsDebugCameraActive(uint16_t player) const;
    void RemoveCamera(ITQCameraImpl* camera);
    void SetBackgroundCamera(bool enable, tun::EntityID camera);
    tun::EntityID GetBackgroundCamera() const { return m_backgroundCamera; }
    void ReleaseMainCamera(tun::Entity* entity);
    // Null for a player outside 1..3.
    const PlayerCameras* GetPlayer(uint16_t player) const;

    // ---- Debug camera (the script built-ins).
    void SetDebugCameraModelName(uint16_t player, const tov::utf8string& name);
    void EnableDebugCamera(uint16_t player);
    bool ActivateDebugCamera(uint16_t player);
    void DisableDebugCamera(uint16_t player);

    // Tests and tools without a service manager set the entity manager here.
    void SetEntityManager(tun::EntityManager* entities) { m_entities = entities; }

private:
    PlayerCameras* Player(uint16_t player);
    bool SetActiveCamera(PlayerCameras& record, tun::EntityID camera);
    tun::Entity* LookupEntity(tun::EntityID id) const;
    tun::EntityManager* Entities() const;
    // The background camera's entity, looked up again only when the camera
    // or the entity manager's membership changed since the last tick.
    tun::Entity* BackgroundEntity();
    // The look-up itself, out of line: the tick's test keeps no registers.
    [[gnu::noinline]] tun::Entity* LookUpBackgroundEntity(tun::EntityManager* entities, uint64_t membership);
    void ForgetBackgroundEntity();

    tun::EntityManager* m_entities = nullptr;  // not owned
    std::array<PlayerCameras, kPlayerCount> m_players;
    tun::EntityID m_backgroundCamera = 0;
    tun::EntityPtr m_backgroundEntity;  // found for m_backgroundCamera
    tun::EntityID m_backgroundLookedUp = 0;
    const tun::EntityManager* m_backgroundLookedUpIn = nullptr;
    uint64_t m_backgroundLookedUpAt = 0;
    // Its Update, found once for the calls of every tick.
    tun::BehaviorHandle m_backgroundUpdate{kUpdateBehavior};
};
