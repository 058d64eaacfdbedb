// What the song game's camera director reaches in a program: its stage
// camera is the camera component of the bound entity (TQStageCameraAdapter),
// its world is the camera service, the session's render frame (through the
// installed camera session) and the entity transforms (TQSessionCameraWorld),
// and its highway is the song highway (TQSongHighwayView). The bot camera
// frames the notes itself, so the world has no framer.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "game/play/CameraDirector.h"
#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Object/SmartPointer.h"

class ITQCameraImpl;
class TQCameraService;
class TQSongHighway;

// A camera component as the director reads it: its placement and focus.
// Keeps the entity and its component alive while the director holds it.
class TQStageCameraAdapter : public ITQStageCamera {
public:
    TQStageCameraAdapter(tun::Entity& entity, ITQCameraImpl& camera);
    tov::Point3 GetPosition() override;
    // The rotation of the entity's direction.
    tov::Matrix3 GetRotation() override;
    tov::Point3 GetFocus() override;
    tun::EntityID GetEntityID() const { return m_entity->GetID(); }
    ITQCameraImpl* GetCamera() const { return m_camera; }

private:
    tun::EntityPtr m_entity;
    tov::SmartPointer<tun::IBuiltinModel> m_component;  // holds m_camera
    ITQCameraImpl* m_camera;
};

class TQSessionCameraWorld : public ITQCameraWorld {
public:
    // The service must outlive the world (null: no camera is found). The
    // render frame's camera ids are written through the installed camera
    // session; without one they are dropped.
    explicit TQSessionCameraWorld(TQCameraService* cameras) : m_cameras(cameras) {}

    // The camera component of the entity, the same adapter while it stays
    // the entity's; null when the entity has none.
    ITQStageCamera* FindCamera(tun::EntityID entity) override;
    // The frame's main camera, or the player's half of a split frame; a
    // camera this world did not give changes nothing.
    void SetMainCamera(ITQStageCamera* camera) override;
    void RegisterSplitCamera(ITQStageCamera* camera, uint16_t playerNumber) override;
    bool HasFramer() override { return false; }
    void SetEntityTransform(tun::Entity* entity, const tov::Matrix3& rotation,
                            const tov::Point3& position) override;
    // A finite Float32 of the installed session's main entity.
    bool ReadSessionFloat(uint32_t property, float& value) override;

private:
    TQCameraService* m_cameras;
    std::map<tun::EntityID, std::unique_ptr<TQStageCameraAdapter>> m_adapters;
};

// The song highway as the camera reads it: shown once its frame is built,
// the HUD's play mode (2) while the song plays, the near fret bars'
// positions. Both stay with their owner.
class TQSongHighwayView : public ITQHighwayView {
public:
    static constexpr int32_t kPlayHudMode = 2;
    TQSongHighwayView(TQSongHighway& highway, std::function<bool()> songPlays)
        : m_highway(highway), m_songPlays(std::move(songPlays)) {}
    bool IsShown() override;
    int32_t GetHudMode() override;
    // The origin for a fret the frame does not have.
    tov::Point3 GetFretPosition(int32_t fret) override;

private:
    TQSongHighway& m_highway;
    std::function<bool()> m_songPlays;
};
