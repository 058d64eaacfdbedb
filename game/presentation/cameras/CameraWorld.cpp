// The director's stage camera, camera world and highway view in a program.
#include "game/presentation/cameras/CameraWorld.h"

#include <cmath>

#include "game/presentation/cameras/Camera.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/SongHighway.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

// Bridges the camera director's interfaces to the camera service, the installed camera session and
// the song highway. FindCamera hands out adapters cached by entity id; SetMainCamera and
// RegisterSplitCamera turn such an adapter back into its id and pass that to the session. The
// session is looked up on each call, so a call made while none is installed changes nothing.
TQStageCameraAdapter::TQStageCameraAdapter(tun::Entity& entity, ITQCameraImpl& camera)
    : m_entity(&entity), m_component(&camera), m_camera(&camera) {}

tov::Point3 TQStageCameraAdapter::GetPosition() {
    tov::Point3 position;
    return m_camera->GetPosition(position);
}

tov::Matrix3 TQStageCameraAdapter::GetRotation() {
    tov::Point3 direction;
    return TQDirectionToRotation(m_camera->GetDirection(direction));
}

tov::Point3 TQStageCameraAdapter::GetFocus() {
    tov::Point3 focus;
    return m_camera->GetFocusPoint(focus);
}

// The adapter belongs to m_adapters. A later call for the same entity destroys it once the
// component is gone or replaced, so a pointer from an earlier call may no longer be valid after
// the next one.
ITQStageCamera* TQSessionCameraWorld::FindCamera(tun::EntityID entity) {
    ITQCameraImpl* camera = m_cameras != nullptr && entity != 0 ? m_cameras->FindCamera(entity) : nullptr;
    tun::Entity* owner = camera != nullptr ? camera->GetEntity() : nullptr;
    if (owner == nullptr) {
        m_adapters.erase(entity);
        return nullptr;
    }
    std::unique_ptr<TQStageCameraAdapter>& adapter = m_adapters[entity];
    if (adapter == nullptr || adapter->GetCamera() != camera)
        adapter = std::make_unique<TQStageCameraAdapter>(*owner, *camera);
    return adapter.get();
}

namespace {

// The cast gives null for a null camera and for another implementation of the interface. Both
// become id 0, which the callers skip and FindCamera also treats as no entity.
tun::EntityID EntityOf(ITQStageCamera* camera) {
    auto* adapter = dynamic_cast<TQStageCameraAdapter*>(camera);
    return adapter != nullptr ? adapter->GetEntityID() : 0;
}

}  // namespace

void TQSessionCameraWorld::SetMainCamera(ITQStageCamera* camera) {
    const tun::EntityID id = EntityOf(camera);
    ITQCameraSession* session = TQGetCameraSession();
    if (id != 0 && session != nullptr) session->SetMainCamera(id);
}

void TQSessionCameraWorld::RegisterSplitCamera(ITQStageCamera* camera, uint16_t playerNumber) {
    const tun::EntityID id = EntityOf(camera);
    ITQCameraSession* session = TQGetCameraSession();
    if (id != 0 && session != nullptr) session->SetPlayerCamera(playerNumber, id);
}

void TQSessionCameraWorld::SetEntityTransform(tun::Entity* entity, const tov::Matrix3& rotation,
                                              const tov::Point3& position) {
    if (entity != nullptr) TQSetEntityTransform(rotation, entity, position);
}

// Reads into a local first, so the caller's value keeps its old content whenever the result is
// false. A return of 0 from GetPropertyValue is the success case.
bool TQSessionCameraWorld::ReadSessionFloat(uint32_t property, float& value) {
    ITQCameraSession* session = TQGetCameraSession();
    tun::Entity* entity = session != nullptr ? session->GetSessionEntity() : nullptr;
    float read = 0.0f;
    if (entity == nullptr || entity->GetPropertyValue(property, &read, tun::Float32Type::kDataType) != 0 ||
        !std::isfinite(read)) {
        return false;
    }
    value = read;
    return true;
}

bool TQSongHighwayView::IsShown() {
    return m_highway.GetVisuals()->GetStage() != 0 && !m_highway.IsBusy();
}

int32_t TQSongHighwayView::GetHudMode() {
    // An empty std::function throws when called, so it is tested first and counts as no song
    // playing.
    return m_songPlays && m_songPlays() ? kPlayHudMode : 0;
}

tov::Point3 TQSongHighwayView::GetFretPosition(int32_t fret) {
    // Starts at zero so that the origin comes back if the highway writes nothing for the fret.
    float position[3] = {};
    m_highway.GetFretPosition(fret, false, position);
    return tov::Point3{position[0], position[1], position[2]};
}
