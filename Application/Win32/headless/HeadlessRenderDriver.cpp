// The headless render set-up and its screenshots.
#include "Application/Win32/headless/HeadlessRenderDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Application/Win32/headless/WholeFile.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/music/MusicService.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "game/minigames/framework/Minigame.h"
#include "game/play/SongGame.h"
#include "game/play/SplitGame.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/render/ObjectsSpecialEffects.h"
#include "game/presentation/render/RenderFrame.h"
#include "platform/gpu/ImageFiles.h"
#include "runtime/tiv/camera/CameraMath.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tools/common/ToolCli.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Math/ValueText.h"
#include "tov/Services/ServiceManager.h"

// Aims the view and writes chosen frames to picture files. OnInit waits for the real render
// service and its active click, parses the settings and registers as a delegate; the service's
// calls around each draw do the rest. The pre-draw call may switch the render steps off while no
// asked time is near; the post-draw call switches them on again or, after a drawn frame, writes
// the pictures due by time, frame number or request. FollowCameraEntity passes the view from the
// click's own camera to a camera entity once there is one, and the eye and target kept by OnInit
// can be applied to that too.
TOV_IMPLEMENT_CLASS(HeadlessRenderDriver, tov::ISystemService)

namespace {

// Reads exactly `count` numbers parted by single commas and refuses anything left over. A blank
// before a number passes, as strtof skips it, but one before a comma does not. On failure `out`
// may already hold the first numbers.
bool ParseNumbers(const std::string& text, float* out, int count) {
    const char* at = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtof(at, &end);
        // Nothing read leaves `end` where it was; a NaN is the one value unequal to itself; the
        // range also keeps infinities out.
        if (end == at || !(out[i] == out[i]) || out[i] > 1e6f || out[i] < -1e6f) return false;
        at = end;
        if (i + 1 < count) {
            if (*at != ',') return false;
            ++at;
        }
    }
    return *at == '\0';
}

// The path with "_<name>" before its extension.
std::string FramePath(const std::string& path, const std::string& name) {
    // "shot.png" with the name "120" becomes "shot_120.png"; a path without a dot just gets the
    // suffix at its end.
    const size_t dot = path.find_last_of('.');
    const std::string suffix = "_" + name;
    return dot == std::string::npos ? path + suffix
                                    : path.substr(0, dot) + suffix + path.substr(dot);
}

// The shader factory's reports (a program that does not compile) go to
// the log.
uint32_t ShaderFactoryReport(const char* text, uint32_t, uint32_t) {
    TOV_LOG(tov::kLogErr1, "render driver: %s", text != nullptr ? text : "");
    return 0;
}

}  // namespace

bool HeadlessRenderDriver::ParseCamera(const std::string& text, float eye[3], float target[3]) {
    // "0,-6,2" looks from there at the origin, while "0,-6,2>0,10,0" names the target too. Each
    // side must hold three numbers.
    const size_t arrow = text.find('>');
    target[0] = target[1] = target[2] = 0.0f;
    if (arrow == std::string::npos) return ParseNumbers(text, eye, 3);
    return ParseNumbers(text.substr(0, arrow), eye, 3) &&
           ParseNumbers(text.substr(arrow + 1), target, 3);
}

bool HeadlessRenderDriver::ParseFrames(const std::string& text, std::vector<uint32_t>& frames) {
    frames.clear();
    size_t start = 0;
    // The bound includes the text's end, so the empty part after a last comma is looked at and
    // refused: "10,20" gives two frames, "10," and an empty text give false.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const unsigned long value = std::strtoul(part.c_str(), &end, 10);
        // strtoul would take "-1" and return it wrapped to a huge number, so a leading minus is
        // refused by its character. The bound keeps the cast to 32 bits from cutting a value.
        if (part.empty() || *end != '\0' || part[0] == '-' || value > 0xFFFFFFFFul) return false;
        frames.push_back(static_cast<uint32_t>(value));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !frames.empty();
}

bool HeadlessRenderDriver::ParseTimes(const std::string& text, std::vector<ShotTime>& times) {
    times.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        const float value = std::strtof(part.c_str(), &end);
        if (part.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0f) return false;
        // The text is kept as typed beside its value, because it names the picture: "12.50" gives
        // "shot_12.50.png" and not a reformatted number.
        times.push_back({value, part});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !times.empty();
}

int32_t HeadlessRenderDriver::OnInit() {
    // Pending steps count as well, so m_steps - 1 is the number of the current frame, starting at
    // 0 with the first step.
    ++m_steps;
    tov::ServiceManager* manager = GetManager();
    // The stand-in shares the class id: only the real service is driven.
    auto* service =
        dynamic_cast<RenderService*>(manager->GetSystemService(RenderService::kClassID));
    // Without the real service there is nothing to drive: the step completes, and m_spService
    // stays null, which OnShutdown allows for.
    if (service == nullptr) return tov::kStepComplete;
    // The renderer may come later than the service, so this is asked again on the next step.
    if (service->GetRenderer() == nullptr) return tov::kStepPending;
    if (!m_pace.Configure(manager)) return tov::kStepFailed;
    m_spService = service;
    auto* config = manager->GetSystemServiceAs<tov::IConfigManager>();
    const std::string camera =
        config != nullptr ? config->GetValueString(kCameraSetting).c_str() : "";
    const std::string frames =
        config != nullptr ? config->GetValueString(kScreenShotFramesSetting).c_str() : "";
    m_path = config != nullptr ? config->GetValueString(kScreenShotSetting).c_str() : "";
    // The view when no camera is set: 6 units back along y and 2 up, looking at the origin.
    // ParseCamera overwrites both only when the setting has a text.
    float eye[3] = {0.0f, -6.0f, 2.0f}, target[3] = {0.0f, 0.0f, 0.0f};
    if (!camera.empty() && !ParseCamera(camera, eye, target)) {
        std::fprintf(stderr, "fretvault: %s=%s is not \"x,y,z\" or \"x,y,z>x,y,z\"\n",
                     kCameraSetting, camera.c_str());
        return tov::kStepFailed;
    }
    if (!frames.empty() && !ParseFrames(frames, m_frames)) {
        std::fprintf(stderr, "fretvault: %s=%s is not a list of frame numbers\n",
                     kScreenShotFramesSetting, frames.c_str());
        return tov::kStepFailed;
    }
    const std::string times =
        config != nullptr ? config->GetValueString(kScreenShotTimesSetting).c_str() : "";
    if (!times.empty() && !ParseTimes(times, m_times)) {
        std::fprintf(stderr, "fretvault: %s=%s is not a list of song times in seconds\n",
                     kScreenShotTimesSetting, times.c_str());
        return tov::kStepFailed;
    }
    // Remembered apart from the list, which shrinks as its pictures are written: an emptied list
    // must still count as times given when a request comes in.
    m_timesGiven = !m_times.empty();
    const std::string shotsOnly =
        config != nullptr ? config->GetValueString(kDrawShotsOnlySetting).c_str() : "";
    if (!shotsOnly.empty() && !tov::ParseBool(tov::utf8string(shotsOnly.c_str()), m_drawShotsOnly)) {
        std::fprintf(stderr, "fretvault: %s=%s is not true or false\n", kDrawShotsOnlySetting,
                     shotsOnly.c_str());
        return tov::kStepFailed;
    }
    // With no times, the pre-draw check would find no picture to draw for and would switch every
    // frame off, so the setting is refused alone.
    if (m_drawShotsOnly && !m_timesGiven) {
        std::fprintf(stderr, "fretvault: %s needs %s\n", kDrawShotsOnlySetting, kScreenShotTimesSetting);
        return tov::kStepFailed;
    }
    // Frames or times without a path still need a file to go to; a path alone asks for no picture
    // until one is requested.
    if ((!m_frames.empty() || m_timesGiven) && m_path.empty()) m_path = "screenshot.png";

    // The session's render frame is the one render context: its record (the
    // main window's click) is the active click once it is made.
    SceneGraphClick* click = service->GetActiveSceneGraphClick();
    // From the pacing down to here all of it runs again on the next step if there is no click yet.
    // The parsers clear their lists first, so a second pass adds no duplicates.
    if (click == nullptr) return tov::kStepPending;
    m_spClick = click;
    m_cameraSet = !camera.empty();
    KyCamera* view = click->GetCamera();
    // 60 degrees across the height of a 16:9 picture, from 0.5 to 1000 units
    // (the lanes run 480 units from the strings) or to the far setting.
    const float halfHeight = 0.57735f;
    const std::string farText =
        config != nullptr ? config->GetValueString(kCameraFarSetting).c_str() : "";
    float far = 1000.0f;
    if (!farText.empty()) {
        char* end = nullptr;
        const float read = std::strtof(farText.c_str(), &end);
        // Refuses an empty read, trailing characters and non-finite values. A distance above 1
        // also keeps the far plane beyond the near one at 0.5.
        if (end == farText.c_str() || *end != '\0' || !std::isfinite(read) || read <= 1.0f ||
            read > 1.0e6f) {
            std::fprintf(stderr, "fretvault: %s=%s is not a distance above 1 and up to 1000000\n",
                         kCameraFarSetting, farText.c_str());
            return tov::kStepFailed;
        }
        far = read;
    }
    KyFrustum frustum;
    // 0.57735 is the tangent of 30 degrees, half the angle across the height; times 16/9 it gives
    // about 1.0264 to each side.
    frustum.Set(-halfHeight * 16.0f / 9.0f, halfHeight * 16.0f / 9.0f, halfHeight, -halfHeight,
                0.5f, far, false);
    view->SetViewFrustum(frustum);
    const float up[3] = {0.0f, 0.0f, 1.0f};
    Aim(view, eye, target, up);
    // Kept for the camera entities, which appear only after this step and are aimed at the same
    // view.
    std::copy(eye, eye + 3, m_eye);
    std::copy(target, target + 3, m_target);
    // Registered only after everything that can fail or wait, so that a repeated step cannot add
    // the delegate twice.
    service->AddDelegate(this);
    KyShaderFactory::SetErrorCallback(&ShaderFactoryReport);
    TOV_LOG(tov::kLogLvl0, "render driver: %s (ready at frame %u)", service->GetRenderer()->GetDriverInfo(), m_steps - 1);
    TOV_LOG(tov::kLogLvl0, "render driver: camera at (%g, %g, %g) looking at (%g, %g, %g)", eye[0],
            eye[1], eye[2], target[0], target[1], target[2]);
    return tov::kStepComplete;
}

// Places the click's camera and turns it to the target. The position is updated before the look,
// which depends on where the camera stands, and the second update carries the new rotation
// through.
void HeadlessRenderDriver::Aim(KyCamera* view, const float eye[3], const float target[3],
                               const float up[3]) {
    view->SetTranslate(KyPoint3{eye[0], eye[1], eye[2]});
    view->Update(0.0f, true);
    // The look fails when it runs along the up, as straight down does with (0, 0, 1). The second
    // try shifts the axes round by one, which makes that up (0, 1, 0).
    if (!view->LookAtWorldPoint(KyPoint3{target[0], target[1], target[2]},
                                KyPoint3{up[0], up[1], up[2]}))
        view->LookAtWorldPoint(KyPoint3{target[0], target[1], target[2]},
                               KyPoint3{up[1], up[2], up[0]});
    view->Update(0.0f, true);
}

// Shows player 1's stage camera, or the debug camera when a view was set. False when the stage has
// no active camera, and the caller then falls back on the first camera entity; true once
// m_cameraEntity is the stage's.
bool HeadlessRenderDriver::FollowStageCamera(CameraService& cameras) {
    auto* stage = dynamic_cast<TQCameraService*>(GetManager()->GetSystemService(TQCameraService::kClassID));
    tun::EntityID active = stage != nullptr ? stage->GetActiveCameraEntity(1) : 0;
    if (active == 0) return false;
    // "Headless.Camera" during a game: player 1's debug camera there. The
    // camera service spawns it at the first asking, once its model is in (a
    // model no block entity brought is asked for and comes a few frames
    // later; spawned before, the entity would be of no camera model); its
    // camera component may come a few frames after the entity, so it is
    // asked again until then.
    bool aim = false;
    if (m_cameraSet && m_debugCameraTries < kDebugCameraTries) {
        TQMusicService* session = TQMusicService::GetSession();
        TQEntityPools* pools = session != nullptr ? session->GetEntityPools() : nullptr;
        const tov::utf8string model(kDebugCameraModel);
        // Only the first try names the model, enables the camera and asks for the model; the later
        // ones just look whether it has come.
        if (m_debugCameraTries++ == 0) {
            stage->SetDebugCameraModelName(1, kDebugCameraModel);
            stage->EnableDebugCamera(1);
            if (pools != nullptr) pools->ResolveFlatModel(model);
        }
        tun::FlatModelManager* models = session != nullptr ? session->GetFlatModelManager() : nullptr;
        // No model manager to ask counts as the model being in, and the last try goes ahead
        // without it rather than waiting on.
        const bool modelIn = models == nullptr || models->FindModel(model) != nullptr ||
                             m_debugCameraTries == kDebugCameraTries;
        if (modelIn && stage->ActivateDebugCamera(1)) {
            // Jumping to the limit ends the tries after a success, so the camera is aimed once and
            // not on every frame. The active entity is read again because activation may have
            // changed it.
            m_debugCameraTries = kDebugCameraTries;
            active = stage->GetActiveCameraEntity(1);
            aim = true;
        } else if (m_debugCameraTries == kDebugCameraTries) {
            TOV_LOG(tov::kLogErr1, "render driver: no %s for %s; player 1's camera films", kDebugCameraModel,
                    kCameraSetting);
        }
    }
    // The window is told only when the entity changes; the caller refreshes the click from it on
    // each call.
    if (active != m_cameraEntity) {
        m_cameraEntity = active;
        cameras.SetActiveCamera(active, m_spClick->GetWindow());
        TOV_LOG(tov::kLogLvl0, "render driver: player 1 camera 0x%016llX shown",
                static_cast<unsigned long long>(active));
    }
    const float up[3] = {0.0f, 0.0f, 1.0f};
    // Comes after m_cameraEntity is set, since AimCameraEntity finds its record by that member. A
    // refused aim is only logged, and the camera is still shown.
    if (aim && !AimCameraEntity(m_eye, m_target, up))
        TOV_LOG(tov::kLogErr1, "render driver: camera entity 0x%016llX cannot take %s",
                static_cast<unsigned long long>(active), kCameraSetting);
    return true;
}

// Picks the entity that films and copies its view to the click's camera. The stage's camera goes
// first; without one, the first camera entity found is taken and kept until a stage camera
// replaces it.
void HeadlessRenderDriver::FollowCameraEntity() {
    if (!m_spClick) return;
    auto* cameras =
        dynamic_cast<CameraService*>(GetManager()->GetSystemService(CameraService::kClassID));
    if (cameras == nullptr) return;
    if (FollowStageCamera(*cameras)) {
        cameras->UpdateSceneGraphClickCamera(m_cameraEntity, m_spClick);
        return;
    }
    if (m_cameraEntity == 0) {
        const tun::EntityID first = cameras->GetFirstCameraEntity();
        // No entity yet: the click's camera stays as OnInit aimed it, and the next call looks
        // again.
        if (first == 0) return;
        m_cameraEntity = first;
        const float up[3] = {0.0f, 0.0f, 1.0f};
        // Without a camera setting the entity keeps its own position and rotation.
        if (m_cameraSet && !AimCameraEntity(m_eye, m_target, up))
            TOV_LOG(tov::kLogErr1, "render driver: camera entity 0x%016llX cannot take %s",
                    static_cast<unsigned long long>(first), kCameraSetting);
        cameras->SetActiveCamera(first, m_spClick->GetWindow());
        tov::Point3 position;
        CameraService::CameraDataPointer record = cameras->FindCameraData(first);
        if (record != nullptr && record->GetPosition(position))
            TOV_LOG(tov::kLogLvl0, "render driver: camera entity 0x%016llX made active, at (%g, %g, %g)",
                    static_cast<unsigned long long>(first), position.x, position.y, position.z);
        else
            TOV_LOG(tov::kLogLvl0, "render driver: camera entity 0x%016llX made active",
                    static_cast<unsigned long long>(first));
    }
    cameras->UpdateSceneGraphClickCamera(m_cameraEntity, m_spClick);
}

// Writes the view into the camera entity's record, where the click's refresh picks it up, instead
// of into the click's camera as Aim does. False when there is no record, no frame can be built or
// a setter refuses.
bool HeadlessRenderDriver::AimCameraEntity(const float eye[3], const float target[3],
                                           const float up[3]) {
    auto* cameras =
        dynamic_cast<CameraService*>(GetManager()->GetSystemService(CameraService::kClassID));
    CameraService::CameraDataPointer record =
        cameras != nullptr ? cameras->FindCameraData(m_cameraEntity) : nullptr;
    KyMatrix3 frame;
    const KyPoint3 from{eye[0], eye[1], eye[2]}, to{target[0], target[1], target[2]};
    // A look along the up takes the next axis as its up, as the click's does.
    if (record == nullptr || (!cameramath::FrameLookingAt(from, to, KyPoint3{up[0], up[1], up[2]}, frame) &&
                              !cameramath::FrameLookingAt(from, to, KyPoint3{up[1], up[2], up[0]}, frame)))
        return false;
    // The setters return 0 on success. If the position is refused, the rotation is not tried.
    return record->SetPosition(tov::Point3{eye[0], eye[1], eye[2]}) == 0 &&
           record->SetRotationFromMatrix(frame) == 0;
}

int32_t HeadlessRenderDriver::OnShutdown() {
    KyShaderFactory::SetErrorCallback(nullptr);
    // Null when OnInit did not get as far as the service. The delegate is taken off before the
    // references go, so that the service does not call back into a driver that has let go of them.
    if (m_spService) m_spService->RemoveDelegate(this);
    m_spService = nullptr;
    m_spClick = nullptr;
    return tov::kStepComplete;
}

// With only the shots to be drawn, decides whether this frame is needed. Outside a running song or
// game no time can come due, so the frame is skipped.
void HeadlessRenderDriver::OnSceneGraphClickPreDraw(RenderService*, SceneGraphClick* click) {
    if (!m_drawShotsOnly || click == nullptr) return;
    float songTime = 0.0f;
    const char* clock = nullptr;
    const bool playing = PlayingTime(songTime, clock);
    for (const ShotTime& shot : m_times) {
        // Written pictures have left the list, so only waiting ones count. For one at 30 s,
        // drawing starts kDrawBeforeShot seconds earlier and goes on until it is written.
        if (playing && songTime >= shot.seconds - kDrawBeforeShot) return;
    }
    // Nothing to write soon: the frame's steps sit this one out. What they
    // advance once a frame (the highway's string glow) still advances, so
    // that the pictures show what a run drawing every frame shows, however
    // many frames the second before a picture holds.
    TQMusicService* session = TQMusicService::GetSession();
    TQRenderFrame* frame = session != nullptr ? session->GetRenderFrame() : nullptr;
    if (TQObjectsSpecialEffects* effects =
            frame != nullptr ? frame->GetObjectsSpecialEffects() : nullptr)
        effects->PassUndrawnFrame();
    KyRenderFrame* sequence = click->GetRenderStepSequence();
    for (uint32_t i = 0; sequence != nullptr && i < sequence->GetRenderSteps().GetCount(); ++i) {
        KyRenderStep* step = sequence->GetRenderSteps().GetAt(i);
        // A step that was already off is left out of the list; otherwise the post-draw call would
        // switch on something that others had switched off.
        if (step == nullptr || !step->GetActive()) continue;
        step->SetActive(false);
        // The list is both what to undo and the sign, for the post-draw call, that this frame was
        // not drawn.
        m_stepsOff.push_back(step);
    }
}

void HeadlessRenderDriver::OnSceneGraphClickPostDraw(RenderService* service,
                                                     SceneGraphClick* click) {
    // Restored right after the draw, so the steps are off for this frame alone. The return then
    // keeps an undrawn picture from being written, and a request made meanwhile stands until a
    // frame that is drawn.
    for (KyRenderStep* step : m_stepsOff) step->SetActive(true);
    if (!m_stepsOff.empty()) {
        m_stepsOff.clear();
        return;
    }
    const uint32_t frame = m_steps - 1;
    float songTime = 0.0f;
    const char* clock = nullptr;
    if (!m_times.empty() && PlayingTime(songTime, clock)) {
        // Each time reached is written from this frame and removed, so it is written once. If the
        // song jumps from 9 s to 13 s with 10 and 12 asked, both files show the same frame.
        for (auto it = m_times.begin(); it != m_times.end();) {
            if (songTime < it->seconds) {
                ++it;
                continue;
            }
            TOV_LOG(tov::kLogLvl0, "render driver: %s time %.3f s reached at frame %u (asked %s s)",
                    clock, double(songTime), frame, it->text.c_str());
            // Uses the entry's text before the erase, which also gives the iterator to go on with.
            WriteFrame(*service, *click, frame, FramePath(m_path, it->text));
            it = m_times.erase(it);
        }
    }
    // A request counts only when neither frames nor times were set and there is a path. It is
    // cleared below in either case, so a refused one does not linger.
    const bool asked = m_requested && m_frames.empty() && !m_timesGiven && !m_path.empty();
    m_requested = false;
    if (!asked && std::find(m_frames.begin(), m_frames.end(), frame) == m_frames.end()) return;
    // Several frames need names of their own, such as "shot_120.png"; a single frame or a request
    // uses the path as it was given.
    WriteFrame(*service, *click, frame,
               m_frames.size() > 1 ? FramePath(m_path, std::to_string(frame)) : m_path);
}

void HeadlessRenderDriver::WriteFrame(RenderService& service, SceneGraphClick& click, uint32_t frame,
                                      const std::string& path) {
    TOV_LOG(tov::kLogLvl0, "render driver: frame %u: %u objects drawn of %u scene graphs", frame,
            click.GetViewClick()->GetNumObjectsDrawn(),
            click.GetRenderContext() != nullptr
                ? click.GetRenderContext()->GetView()->GetScenes().GetCount()
                : 0u);
    std::string reason;
    if (WriteScreenShot(service, path, reason)) {
        TOV_LOG(tov::kLogLvl0, "render driver: frame %u written to %s", frame, path.c_str());
    } else {
        TOV_LOG(tov::kLogErr0, "render driver: frame %u could not be written to %s (%s)", frame,
                path.c_str(), reason.c_str());
        std::fprintf(stderr, "fretvault: Headless.ScreenShot: %s cannot be written (%s)\n",
                     path.c_str(), reason.c_str());
        // A picture asked for and not written fails the run.
        if (GetManager() != nullptr) GetManager()->ReportFailure();
    }
}

// Gives the time that the asked pictures are matched with, and the name of its clock for the log.
// False means that no time counts now, and the outputs are then not to be used.
bool HeadlessRenderDriver::PlayingTime(float& seconds, const char*& clock) {
    TQGame* game = TQMusicService::GetCurrentGame();
    // A minigame has no song to follow: its own clock runs from its start.
    if (auto* minigame = dynamic_cast<TQMinigame*>(game)) {
        // In state 0 its clock is not used yet, so a picture asked for at 0 s waits until the
        // state changes.
        if (minigame->GetState() == 0) return false;
        seconds = float(minigame->GetGameClock());
        clock = "game";
        return std::isfinite(seconds);
    }
    // A split game's halves play one song in lock-step: its first half's.
    TQGame_PlaySong* song = TQSongGameOf(game);
    // Other play states give no time, so a picture is not written from them whatever the song's
    // clock holds.
    if (song == nullptr || song->GetCurrentState() != kPlayStateSong) return false;
    seconds = song->GetSongTime();
    clock = "song";
    return std::isfinite(seconds);
}

// The back buffer read through the device layer, which every Direct3D 9
// device offers, encoded in memory and written whole; a renderer without
// such a device writes its own screenshot, under a temporary name that is
// renamed once whole.
bool HeadlessRenderDriver::WriteScreenShot(RenderService& service, const std::string& path,
                                           std::string& reason) {
    KyRenderer* renderer = service.GetRenderer();
    // Each stage sets its reason before it is tried, so a plain return of false already carries
    // the right one. After a success the text means nothing.
    reason = "no renderer draws";
    if (renderer == nullptr) return false;
    auto* dx9 = KyDynamicCast<KyDX9Renderer>(renderer);
    gpu::IDirect3DDevice9* device = dx9 != nullptr ? dx9->GetD3DDevice() : nullptr;
    // Null both for another kind of renderer and for a Direct3D 9 one without a device; either way
    // the renderer writes the file itself.
    if (device == nullptr) {
        toolcli::Output output(path);
        reason = "the renderer could not write it";
        // The commit is reached only after a successful save, so a failed one never takes the real
        // name; the commit then puts its own reason in place of this one.
        return renderer->SaveScreenShot(output.Path().c_str(), 1) && output.Commit(&reason);
    }
    gpu::Ref<gpu::IDirect3DSurface9> back, copy;
    gpu::D3DSURFACE_DESC desc;
    reason = "the back buffer could not be read";
    // The order matters: the copy goes to a system-memory surface of the same size and format, so
    // the description is read first. The chain stops at the first failure, before a surface that
    // was not obtained is used.
    if (gpu::FAILED(device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out())) ||
        gpu::FAILED(back->GetDesc(&desc)) ||
        gpu::FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                        gpu::D3DPOOL_SYSTEMMEM, copy.Out())) ||
        gpu::FAILED(device->GetRenderTargetData(back.Get(), copy.Get()))) {
        return false;
    }
    gpu::Ref<gpu::ID3DXBuffer> png;
    reason = "the picture could not be encoded";
    if (gpu::FAILED(gpu::D3DXSaveSurfaceToFileInMemory(png.Out(), gpu::D3DXIFF_PNG, copy.Get(),
                                                       nullptr, nullptr)))
        return false;
    // Built with the buffer's size, since PNG data holds zero bytes and would be cut short as a
    // plain string.
    const std::string bytes(static_cast<const char*>(png->GetBufferPointer()),
                            png->GetBufferSize());
    return TQWriteWholeFile(path, bytes, reason);
}
