// The song game's camera director in a headless run: the bot strategy films
// the camera entity that the flow service maps as "BotCamera" on the game's
// entity. Its neighbours are the program's (TQSessionCameraWorld: the camera
// service's camera, the render frame's camera ids, the entity transforms;
// TQSongHighwayView once the game has its song highway). Until the content
// brings its own bot camera, the flow spawns a stand-in entity without a
// camera component: it is filmed through a still stand-in camera, and
// without a song highway the view is a straight neck along x (a fret every 3
// units, shown, in the HUD's play mode); the framing behaviour the bot sends
// (0x9AA64653) reaches the camera entity, whose headless model logs it once
// a second.
//
// Main thread only.
#pragma once

#include <memory>

#include "game/play/CameraDirector.h"
#include "game/presentation/cameras/CameraWorld.h"

class TQCameraService;
class TQGame_PlaySong;
class TQSongHighway;

class HeadlessCameraRig {
public:
    // Units between two frets of the stand-in neck.
    static constexpr float kFretSpacing = 3.0f;
    static constexpr const char* kCameraName = "BotCamera";

    // The service must outlive the rig (null: only stand-in cameras).
    HeadlessCameraRig(TQGame_PlaySong& game, TQCameraService* cameras);

    TQGame_PlaySong& GetGame() const { return m_game; }
    ITQCameraDirector* Director() { return &m_director; }
    // Bind was called: a game entity that maps no camera stays unbound.
    bool WasTried() const { return m_tried; }
    // Maps the camera entity as "BotCamera" on the game's entity, binds it
    // and makes the bot the strategy; false (unbound) without a game entity
    // or when its entity keeps no cameras.
    bool Bind(tun::EntityID cameraEntity);
    // The game's song highway, which must outlive the rig; null: the neck.
    void SetHighway(TQSongHighway* highway);

private:
    class Neck : public ITQHighwayView {
    public:
        bool IsShown() override { return true; }
        int32_t GetHudMode() override { return 2; }
        tov::Point3 GetFretPosition(int32_t fret) override {
            return tov::Point3{kFretSpacing * float(fret), 0.0f, 0.0f};
        }
    };
    class StageCamera : public ITQStageCamera {
    public:
        tov::Point3 GetPosition() override { return tov::Point3{0.0f, 2.0f, -10.0f}; }
        tov::Matrix3 GetRotation() override {
            tov::Matrix3 rotation;
            rotation.MakeIdentity();
            return rotation;
        }
        tov::Point3 GetFocus() override { return tov::Point3{0.0f, 0.0f, 0.0f}; }
    };
    // The song highway's view once there is one, else the neck.
    class View : public ITQHighwayView {
    public:
        ITQHighwayView& Current() { return song != nullptr ? *song : static_cast<ITQHighwayView&>(neck); }
        bool IsShown() override { return Current().IsShown(); }
        int32_t GetHudMode() override { return Current().GetHudMode(); }
        tov::Point3 GetFretPosition(int32_t fret) override { return Current().GetFretPosition(fret); }
        bool GetInstrumentPosition(tov::Point3& position) override {
            return Current().GetInstrumentPosition(position);
        }
        tov::Point3 GetOrigin() override { return Current().GetOrigin(); }

        Neck neck;
        std::unique_ptr<TQSongHighwayView> song;
    };
    // The program's world; an entity without a camera component is filmed
    // through the stand-in camera.
    class World : public TQSessionCameraWorld {
    public:
        World(TQCameraService* cameras, StageCamera& camera)
            : TQSessionCameraWorld(cameras), m_camera(camera) {}
        ITQStageCamera* FindCamera(tun::EntityID entity) override {
            if (ITQStageCamera* found = TQSessionCameraWorld::FindCamera(entity)) return found;
            return entity != 0 ? &m_camera : nullptr;
        }

    private:
        StageCamera& m_camera;
    };

    // A game whose entity maps no camera (the content's own game entity)
    // plays without one: nothing is waited for, as without a director.
    class UnboundReady : public TQGameCameraDirector {
    public:
        using TQGameCameraDirector::TQGameCameraDirector;
        bool IsCameraReady() override {
            return !HasEntity() || TQGameCameraDirector::IsCameraReady();
        }
    };

    TQGame_PlaySong& m_game;
    TQSongHighway* m_song = nullptr;
    View m_highway;
    StageCamera m_camera;
    World m_world;
    TQSongCameraGame m_view;
    UnboundReady m_director;
    bool m_bound = false;
    bool m_tried = false;
};
