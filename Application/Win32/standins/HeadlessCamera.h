// Stand-in of the stage cameras until the camera service is built.
// The song game's camera director in a headless run: the bot strategy films
// a stand-in camera entity that the flow service spawns for each song game
// and maps as "BotCamera" on the game's entity. Nothing draws, so the note
// highway's view is a straight neck along x (a fret every 3 units, shown, in
// the HUD's play mode) and the camera stands still; the framing behaviour the
// bot sends (0x9AA64653) reaches the camera entity, whose headless model
// logs it once a second.
//
// Main thread only.
#pragma once

#include "game/play/CameraDirector.h"

class TQGame_PlaySong;

class HeadlessCameraRig {
public:
    // Units between two frets of the stand-in neck.
    static constexpr float kFretSpacing = 3.0f;
    static constexpr const char* kCameraName = "BotCamera";

    explicit HeadlessCameraRig(TQGame_PlaySong& game);

    TQGame_PlaySong& GetGame() const { return m_game; }
    ITQCameraDirector* Director() { return &m_director; }
    // Bind was called: a game entity that maps no camera stays unbound.
    bool WasTried() const { return m_tried; }
    // Maps the camera entity as "BotCamera" on the game's entity, binds it
    // and makes the bot the strategy; false (unbound) without a game entity
    // or when its entity keeps no cameras.
    bool Bind(tun::EntityID cameraEntity);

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
    class World : public ITQCameraWorld {
    public:
        explicit World(StageCamera& camera) : m_camera(camera) {}
        ITQStageCamera* FindCamera(tun::EntityID entity) override {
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
    Neck m_neck;
    StageCamera m_camera;
    World m_world;
    TQSongCameraGame m_view;
    UnboundReady m_director;
    bool m_bound = false;
    bool m_tried = false;
};
