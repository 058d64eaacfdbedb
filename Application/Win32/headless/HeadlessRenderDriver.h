// What a headless run adds to the game's render frame (the session's one
// render context): the camera of the frame's record (the main window's
// click) placed from "Headless.Camera" (eye "x,y,z", looking at the origin,
// or "x,y,z>tx,ty,tz"), and the back buffer of the frames named
// by "Headless.ScreenShotFrames" written as PNG to "Headless.ScreenShot"
// (with "_<frame>" before the extension when several frames are named);
// "Headless.ScreenShotTimes" names song seconds instead: the first frame
// drawn in a song's play at or after each time is written, with "_<time as
// written>" before the extension (a split game's are its first half's song
// seconds, a minigame's seconds of its game clock from its start); without
// either, the frame after the game asks for a picture.
// With "Headless.DrawShotsOnly=true" and shot times, only the frames of the
// second before each time still to come are drawn (the scene still updates
// every frame, and so does what the frame's drawing steps advance once a
// frame, the highway's string glow): a run kept for its pictures spends no
// drawing on the rest, and its pictures show the glow of a run drawing every
// frame, however many frames the second before a picture holds.
// When the content has a camera entity, the click shows it: during a game,
// player 1's stage camera (TQCameraService), with "Headless.Camera" player
// 1's debug camera ("DebugCamera") placed there; else the first one the
// core camera service knows, moved by "Headless.Camera" or the game's
// placements instead of the click's camera. The one shown is made the
// click's active camera and synced into the click's camera each frame.
// A headless device presents without waiting for a display, so the driver
// keeps the headless display's pace (HeadlessDisplayPace) in its place.
// SessionRenderService is the real render service as the session sees it.
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Application/Win32/headless/HeadlessDisplayPace.h"
#include "Application/Win32/session/music/SessionNeighbours.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"

class CameraService;
class KyRenderStep;

class SessionRenderService : public RenderService, public ISessionRender {
public:
    bool HasRenderer() const override { return GetRenderer() != nullptr; }
};

class HeadlessRenderDriver : public tov::ISystemService, public IRenderServiceDelegate {
    TOV_DECLARE_CLASS(HeadlessRenderDriver, 0x0100FFEC)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // After the scene-graph service, before the render service draws.
    static constexpr int32_t kPriority = 1010;
    static constexpr const char* kCameraSetting = "Headless.Camera";
    // How far the picture sees, 1000 units when not set (a minigame's stage
    // of thousands of units sets more).
    static constexpr const char* kCameraFarSetting = "Headless.CameraFar";
    static constexpr const char* kScreenShotSetting = "Headless.ScreenShot";
    static constexpr const char* kScreenShotFramesSetting = "Headless.ScreenShotFrames";
    static constexpr const char* kScreenShotTimesSetting = "Headless.ScreenShotTimes";
    static constexpr const char* kDrawShotsOnlySetting = "Headless.DrawShotsOnly";
    // How long before a shot time the frames are drawn again.
    static constexpr float kDrawBeforeShot = 1.0f;
    // The flat model of player 1's debug camera.
    static constexpr const char* kDebugCameraModel = "DebugCamera";
    // Frames the debug camera is asked for before player 1's camera films.
    static constexpr uint32_t kDebugCameraTries = 120;

    HeadlessRenderDriver() { m_priority = kPriority; }

    // Each step counts one frame of the run (frame 0 is the first).
    int32_t OnPreInit() override {
        ++m_steps;
        return tov::kPreInitSucceeded;
    }
    int32_t OnTick() override {
        ++m_steps;
        FollowCameraEntity();
        if (m_spService) m_pace.WaitForDisplay();
        return tov::kStepPending;
    }

    // Pending until the render service has its renderer and the session its
    // render frame; then the camera and the display's pace. 0 for settings
    // that do not parse.
    int32_t OnInit() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "HeadlessRenderDriver"; }

    void OnSceneGraphClickPreDraw(RenderService* service, SceneGraphClick* click) override;
    void OnSceneGraphClickPostDraw(RenderService* service, SceneGraphClick* click) override;

    // The next frame drawn is written to "Headless.ScreenShot" when that is
    // set and "Headless.ScreenShotFrames" is not (the game's own moment for
    // a picture, such as a highway just built).
    void RequestScreenShot() { m_requested = true; }

    // "x,y,z" or "x,y,z>tx,ty,tz"; false for anything else.
    static bool ParseCamera(const std::string& text, float eye[3], float target[3]);
    // "29" or "10,29"; false for an empty list or a word.
    static bool ParseFrames(const std::string& text, std::vector<uint32_t>& frames);
    // Song seconds as "2.5" or "1,4.25", each with its text; false for an
    // empty list, a word, a negative or a non-finite time.
    struct ShotTime {
        float seconds = 0.0f;
        std::string text;
    };
    static bool ParseTimes(const std::string& text, std::vector<ShotTime>& times);

    // The camera entity shown by the click; the null id before one exists.
    tun::EntityID GetCameraEntity() const { return m_cameraEntity; }

private:
    bool WriteScreenShot(RenderService& service, const std::string& path, std::string& reason);
    // Writes the frame to the path and says so in the log.
    void WriteFrame(RenderService& service, SceneGraphClick& click, uint32_t frame, const std::string& path);
    // The song time of the current game while it plays a song, or a
    // minigame's game clock once it has started; `clock` names which.
    static bool PlayingTime(float& seconds, const char*& clock);
    static void Aim(KyCamera* view, const float eye[3], const float target[3], const float up[3]);
    // Makes the first camera entity active on the click once one exists,
    // then syncs it into the click's camera.
    void FollowCameraEntity();
    // Shows player 1's stage camera (its debug camera at "Headless.Camera");
    // false while player 1 has none.
    bool FollowStageCamera(CameraService& cameras);
    // Writes a look from eye to target into the camera entity; false when
    // the look is degenerate or the entity cannot take it.
    bool AimCameraEntity(const float eye[3], const float target[3], const float up[3]);

    tov::SmartPointer<RenderService> m_spService;
    KyPointer<SceneGraphClick> m_spClick;
    bool m_cameraSet = false;                      // by "Headless.Camera"
    float m_eye[3] = {};                           // where "Headless.Camera" looks from
    float m_target[3] = {};
    tun::EntityID m_cameraEntity = 0;
    uint32_t m_debugCameraTries = 0;               // "Headless.Camera" during a game
    bool m_requested = false;                      // RequestScreenShot
    std::vector<uint32_t> m_frames;
    std::vector<ShotTime> m_times;                 // not yet reached, in the order given
    bool m_timesGiven = false;
    bool m_drawShotsOnly = false;                  // "Headless.DrawShotsOnly"
    // The steps of the click's frame that a frame not drawn switched off.
    std::vector<KyRenderStep*> m_stepsOff;
    std::string m_path;
    HeadlessDisplayPace m_pace;
    uint32_t m_steps = 0;                          // frames begun, this one included
};
