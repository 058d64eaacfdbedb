// What the stage cameras ask of the session that runs them (the music
// service): whether the session is paused, the entity manager, the game and
// flow entities, spawning and ticking entities, the real-time clock, the
// clamped frame time, the scene camera of the main render target and the
// camera ids of the game's render frame. The music service installs itself
// for its lifetime; tests install doubles. Without one the cameras bind no
// scene camera and write no camera id.
//
// Main thread only.
#pragma once

#include "runtime/tun/Ids.h"
#include "tov/Strings/utf8string.h"

class KyCamera;
namespace tun {
class Entity;
class EntityManager;
}  // namespace tun

class ITQCameraSession {
public:
    virtual ~ITQCameraSession() = default;

    virtual bool IsPaused() const = 0;
    virtual tun::EntityManager* GetEntityManager() const = 0;
    // Null without a game or flow.
    virtual tun::Entity* GetGameEntity() const = 0;
    virtual tun::Entity* GetCurrentFlowEntity() const = 0;
    // The session's main entity, whose properties the game reads by id;
    // null without one.
    virtual tun::Entity* GetSessionEntity() const { return nullptr; }
    // The null id when nothing was spawned.
    virtual tun::EntityID SpawnEntityByModelName(const tov::utf8string& modelName) = 0;
    // By the flat model's id; the null id when nothing was spawned (a
    // session without models spawns nothing).
    virtual tun::EntityID SpawnEntityByModelID(tun::FlatModelID /*model*/) { return 0; }
    virtual void AddEntityToList(tun::Entity* entity) = 0;
    virtual void RemoveEntityFromList(tun::Entity* entity) = 0;
    // Seconds into the song that plays; 0 without one (the background
    // camera's behaviours wait for the song to start).
    virtual double GetSongTime() const { return 0.0; }
    // Real seconds (the stage cameras' motion clock).
    virtual double GetRealTime() const = 0;
    // The frame time of the session, at most 1/15 s.
    virtual float GetClampedFrameTime() const = 0;
    // The render service has its main render target (the camera service
    // waits for it).
    virtual bool HasMainRenderTarget() const = 0;
    // Makes the entity the camera of the main render target and answers the
    // target's scene camera; null when the render service or its main
    // target is missing.
    virtual KyCamera* BindViewCamera(tun::EntityID camera) = 0;

    // ---- The render frame's camera ids (nothing without a frame).
    virtual tun::EntityID GetMainCamera() const = 0;
    virtual void SetMainCamera(tun::EntityID camera) = 0;
    virtual tun::EntityID GetPlayerCamera(int32_t player) const = 0;
    virtual void SetPlayerCamera(int32_t player, tun::EntityID camera) = 0;
    virtual tun::EntityID GetCameraBackground() const = 0;
    virtual void SetCameraBackground(tun::EntityID camera) = 0;
};

// Null uninstalls; the session must outlive its installation.
void TQSetCameraSession(ITQCameraSession* session);
namespace tqcamera {
// The installed session (read inline: the cameras ask for it several
// times a frame).
extern ITQCameraSession* g_installedSession;
}  // namespace tqcamera
inline ITQCameraSession* TQGetCameraSession() {
    return tqcamera::g_installedSession;
}
