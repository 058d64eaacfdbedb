// The song game's camera director in a headless run: the bot strategy films
// the content's bot camera entity that the flow service maps as "BotCamera"
// on the game's entity (and the venue's scripted camera, mapped as
// "ScriptedCamera", films once the game switches to it). Its neighbours are the program's
// (TQSessionCameraWorld: the camera service's camera, the render frame's
// camera ids, the entity transforms; TQSongHighwayView once the game has its
// song highway, before that no highway shown). An entity without a camera
// component is no camera: the game plays without one.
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
    static constexpr const char* kCameraName = "BotCamera";

    // The service must outlive the rig (null: no camera films).
    HeadlessCameraRig(TQGame_PlaySong& game, TQCameraService* cameras);

    TQGame_PlaySong& GetGame() const { return m_game; }
    ITQCameraDirector* Director() { return &m_director; }
    // Bind was called: a game entity that maps no camera stays unbound.
    bool WasTried() const { return m_tried; }
    // Maps the camera entity as "BotCamera" on the game's entity, binds it
    // and makes the bot the strategy; false (unbound) without a game entity,
    // when its entity keeps no cameras or when the entity has no camera
    // component.
    bool Bind(tun::EntityID cameraEntity);
    // Maps another camera entity under the name on the game's entity (the
    // game's camera switches bind it by that name); false without a game
    // entity or camera.
    bool Map(const char* name, tun::EntityID cameraEntity);
    // The game's song highway, which must outlive the rig; null: none.
    void SetHighway(TQSongHighway* highway);

private:
    // The song highway's view once there is one; before, no highway is
    // shown.
    class View : public ITQHighwayView {
    public:
        ITQHighwayView& Current() { return song != nullptr ? *song : none; }
        bool IsShown() override { return Current().IsShown(); }
        int32_t GetHudMode() override { return Current().GetHudMode(); }
        tov::Point3 GetFretPosition(int32_t fret) override { return Current().GetFretPosition(fret); }
        bool GetInstrumentPosition(tov::Point3& position) override {
            return Current().GetInstrumentPosition(position);
        }
        tov::Point3 GetOrigin() override { return Current().GetOrigin(); }

        ITQHighwayView none;
        std::unique_ptr<TQSongHighwayView> song;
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
    TQSessionCameraWorld m_world;
    TQSongCameraGame m_view;
    UnboundReady m_director;
    bool m_bound = false;
    bool m_tried = false;
};
