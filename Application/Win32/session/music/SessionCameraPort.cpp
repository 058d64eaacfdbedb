// The stage cameras' session port over the music service, the render
// service and the core camera service.
#include "Application/Win32/session/music/SessionCameraPort.h"

#include <algorithm>

#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/music/MusicService.h"
#include "game/play/Game.h"
#include "game/play/SongGame.h"
#include "game/play/SplitGame.h"
#include "game/presentation/render/RenderFrame.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/render/SceneGraphClick.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Services/ServiceManager.h"

namespace {

// The renderer's render service; null with the stand-in, which shares its id.
RenderService* FindRenderService() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    if (services == nullptr) return nullptr;
    return dynamic_cast<RenderService*>(
        services->GetSystemService(TQMusicService::kRenderServiceClassID));
}

// Looked up anew on each call and not cached, so a call made while there is no service manager
// gets null instead of an old pointer.
CameraService* FindCoreCameras() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    if (services == nullptr) return nullptr;
    return dynamic_cast<CameraService*>(services->GetSystemService(CameraService::kClassID));
}

// The camera id getters and setters below all go through here. Null covers two cases, no session
// and a session without a render frame, and they need not tell them apart.
TQRenderFrame* Frame() {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetRenderFrame() : nullptr;
}

}  // namespace

// Without a session the answer is "not paused"; a caller that advances by GetClampedFrameTime
// still stands still then, because that returns 0.
bool TQSessionCameraPort::IsPaused() const {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr && session->IsPaused();
}

tun::EntityManager* TQSessionCameraPort::GetEntityManager() const {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetEntityManager() : nullptr;
}

// Comes from the current game and not from the session, so it can be null while a session is
// running.
tun::Entity* TQSessionCameraPort::GetGameEntity() const {
    TQGame* game = TQMusicService::GetCurrentGame();
    return game != nullptr ? game->GetGameEntity() : nullptr;
}

tun::Entity* TQSessionCameraPort::GetCurrentFlowEntity() const {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetSecondEntity() : nullptr;
}

tun::Entity* TQSessionCameraPort::GetSessionEntity() const {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetMusicManagerEntity() : nullptr;
}

// Returns 0 alike for no session, no pools and a failed spawn. The local smart pointer gives up
// its reference on return, so the id keeps nothing alive and the caller has to look the entity up
// again before using it.
tun::EntityID TQSessionCameraPort::SpawnEntityByModelName(const tov::utf8string& modelName) {
    TQMusicService* session = TQMusicService::GetSession();
    TQEntityPools* pools = session != nullptr ? session->GetEntityPools() : nullptr;
    if (pools == nullptr) return 0;
    tov::SmartPointer<tun::Entity> entity = pools->SpawnEntityByModelName(modelName);
    return entity != nullptr ? entity->GetID() : 0;
}

// Same contract as the spawn by name, with 0 for failure, but it goes through the pools'
// SpawnEntityWithLog.
tun::EntityID TQSessionCameraPort::SpawnEntityByModelID(tun::FlatModelID model) {
    TQMusicService* session = TQMusicService::GetSession();
    TQEntityPools* pools = session != nullptr ? session->GetEntityPools() : nullptr;
    if (pools == nullptr) return 0;
    tov::SmartPointer<tun::Entity> entity = pools->SpawnEntityWithLog(model);
    return entity != nullptr ? entity->GetID() : 0;
}

// A null entity is dropped here, so a caller may pass on the result of a failed lookup without
// testing it first.
void TQSessionCameraPort::AddEntityToList(tun::Entity* entity) {
    TQMusicService* session = TQMusicService::GetSession();
    if (session != nullptr && entity != nullptr) session->GetRegistries().AddEntityToList(entity);
}

void TQSessionCameraPort::RemoveEntityFromList(tun::Entity* entity) {
    TQMusicService* session = TQMusicService::GetSession();
    if (session != nullptr && entity != nullptr)
        session->GetRegistries().RemoveEntityFromList(entity);
}

double TQSessionCameraPort::GetRealTime() const {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? session->GetMasterTime() : 0.0;
}

// The clamp is an upper bound only: after a long stall the cameras advance by kMaxGameDelta and no
// further, while a shorter frame passes unchanged. GetRealTime is not clamped, so the sum of these
// steps can fall behind it.
float TQSessionCameraPort::GetClampedFrameTime() const {
    TQMusicService* session = TQMusicService::GetSession();
    return session != nullptr ? std::min(session->GetFrameDelta(), TQMusicService::kMaxGameDelta)
                              : 0.0f;
}

double TQSessionCameraPort::GetSongTime() const {
    // Where the audio is, else where the song game holds its song.
    int32_t milliseconds = 0;
    // The position counts only when the call returns true. Dividing by 1000.0 keeps the fraction:
    // 12345 ms gives 12.345 s, where an integer division would give 12.
    if (TQMusicService::GetSongPlayPosition(milliseconds)) return milliseconds / 1000.0;
    // Reached only when the audio gives no position; with no song game either, the time is 0.0.
    const TQGame_PlaySong* song = TQSongGameOf(TQMusicService::GetCurrentGame());
    return song != nullptr ? song->GetSongTime() : 0.0;
}

// The target exists when the render service has a scene-graph click for its own window.
// BindViewCamera makes the same test, so true here is needed for a bind but does not promise one:
// the camera must be known too.
bool TQSessionCameraPort::HasMainRenderTarget() const {
    RenderService* render = FindRenderService();
    return render != nullptr && render->FindSceneGraphClick(render->GetWindow()) != nullptr;
}

// Every check comes before SetActiveCamera, so a call that returns null has left the window's
// active camera as it was.
KyCamera* TQSessionCameraPort::BindViewCamera(tun::EntityID camera) {
    RenderService* render = FindRenderService();
    CameraService* cameras = FindCoreCameras();
    if (render == nullptr || cameras == nullptr || camera == 0) return nullptr;
    if (render->FindSceneGraphClick(render->GetWindow()) == nullptr) return nullptr;
    // An id the camera service has no record for must be caught here, before it is made the active
    // camera of the window.
    CameraService::CameraDataPointer record = cameras->FindCameraData(camera);
    if (record == nullptr) return nullptr;
    cameras->SetActiveCamera(camera, render->GetWindow());
    return record->GetCamera();
}

// Since 0 is also the answer without a render frame, a caller cannot read it as proof that a frame
// exists with no main camera set.
tun::EntityID TQSessionCameraPort::GetMainCamera() const {
    TQRenderFrame* frame = Frame();
    return frame != nullptr ? frame->GetMainCamera() : 0;
}

void TQSessionCameraPort::SetMainCamera(tun::EntityID camera) {
    if (TQRenderFrame* frame = Frame()) frame->SetMainCamera(camera);
}

// The player index is handed on as given; what it selects, and which values are valid, is up to
// the render frame.
tun::EntityID TQSessionCameraPort::GetPlayerCamera(int32_t player) const {
    TQRenderFrame* frame = Frame();
    return frame != nullptr ? frame->GetPlayerCamera(player) : 0;
}

void TQSessionCameraPort::SetPlayerCamera(int32_t player, tun::EntityID camera) {
    if (TQRenderFrame* frame = Frame()) frame->SetPlayerCamera(player, camera);
}

tun::EntityID TQSessionCameraPort::GetCameraBackground() const {
    TQRenderFrame* frame = Frame();
    return frame != nullptr ? frame->GetCameraBackground() : 0;
}

void TQSessionCameraPort::SetCameraBackground(tun::EntityID camera) {
    if (TQRenderFrame* frame = Frame()) frame->SetCameraBackground(camera);
}
