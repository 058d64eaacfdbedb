// What the stage cameras ask of the session, answered by the music service
// and its neighbours: the pause, entities, spawning through the session's
// pools, the entity list, the master clock and the clamped frame time from
// the music service; the main render target and its view camera from the
// renderer's render service and the core camera service; the camera ids
// from the session's render frame. The headless run's stand-in render
// service has no target and binds nothing, and without a render frame the
// ids are null and writes are dropped. The current flow entity is the
// entity the music manager names (the session's second entity): its flow
// name is what the background camera's behaviours compare their
// AvailableFor with.
//
// Main thread only.
#pragma once

#include "game/presentation/cameras/CameraSession.h"

class TQSessionCameraPort : public ITQCameraSession {
public:
    bool IsPaused() const override;
    tun::EntityManager* GetEntityManager() const override;
    tun::Entity* GetGameEntity() const override;
    // Null before the music manager is announced or when it names none.
    tun::Entity* GetCurrentFlowEntity() const override;
    // The music-manager entity.
    tun::Entity* GetSessionEntity() const override;
    tun::EntityID SpawnEntityByModelName(const tov::utf8string& modelName) override;
    tun::EntityID SpawnEntityByModelID(tun::FlatModelID model) override;
    void AddEntityToList(tun::Entity* entity) override;
    void RemoveEntityFromList(tun::Entity* entity) override;
    double GetRealTime() const override;
    float GetClampedFrameTime() const override;
    double GetSongTime() const override;
    bool HasMainRenderTarget() const override;
    KyCamera* BindViewCamera(tun::EntityID camera) override;

    tun::EntityID GetMainCamera() const override;
    void SetMainCamera(tun::EntityID camera) override;
    tun::EntityID GetPlayerCamera(int32_t player) const override;
    void SetPlayerCamera(int32_t player, tun::EntityID camera) override;
    tun::EntityID GetCameraBackground() const override;
    void SetCameraBackground(tun::EntityID camera) override;
};
