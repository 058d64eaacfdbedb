// The camera service: camera records per entity, the active camera of each
// window's click, and the copies into the clicks' cameras.
#include "runtime/tiv/camera/CameraService.h"

#include <cmath>

#include "engine/main/render/Ky2DBuffer.h"
#include "runtime/tiv/entity/EntityReads.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/render/SceneGraphClick.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Models/FlatModel.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Services/GameClock.h"

// Keeps one camera record per camera entity and a map from window to the entity it shows. Entity
// messages create, refresh and erase records, and a refresh reads the entity's properties into the
// record's camera, then copies the result to the clicks of windows showing that entity. A separate
// per-click path does the same work on request and also handles the suspend flags. Records and
// active windows are separate maps, so a window can name an entity that has no record, and lookups
// have to allow for that.
TOV_IMPLEMENT_CLASS(CameraService, tov::ISystemService)

namespace {

using tun::EntityChangeMessage;

const tov::MessageHandler<EntityChangeMessage, CameraService> s_discoverHandler(
    tun::kEntityAddedMessage, &CameraService::HandleEntityDiscoverMessage);
const tov::MessageHandler<EntityChangeMessage, CameraService> s_removedHandler(
    tun::kEntityRemovedMessage, &CameraService::HandleEntityRemovedMessage);
const tov::MessageHandler<EntityChangeMessage, CameraService> s_updatedHandler(
    tun::kEntityUpdatedMessage, &CameraService::HandleEntityUpdatedMessage);

// Subscribe and Unsubscribe are both given this one object, so the two calls name the same
// category.
const tov::Category kEntityChangeCategory(0, 0xFFF, 0x07F00004);

const float kPi = 3.1415927f;
const float kDegreesToRadians = kPi / 180.0f;
const float kRadiansToDegrees = 180.0f / kPi;

// Width and height of the group's first buffer, 0 without one.
void TargetSize(const KyRenderTargetGroup* group, float& width, float& height) {
    // A size of 0 stands for "unknown"; callers test for it before they divide or build a frustum.
    width = group != nullptr ? static_cast<float>(group->GetWidth(0)) : 0.0f;
    height = group != nullptr ? static_cast<float>(group->GetHeight(0)) : 0.0f;
}

}  // namespace

//===--- [records] ----------------------------------------------------===//

CameraService::CameraData::CameraData(KyCamera* camera, tun::EntityManager* entities)
    : m_spCamera(camera), m_spEntities(entities) {}

tun::Entity* CameraService::CameraData::LookupEntity() const {
    // Looked up by id on each call instead of keeping a pointer, so a record that outlives its
    // entity does not hold on to a stale address.
    return m_spEntities != nullptr ? m_spEntities->LookupEntity(m_entityId) : nullptr;
}

bool CameraService::CameraData::GetPosition(tov::Point3& position) const {
    return entityreads::ReadPoint3(LookupEntity(), kPositionProperty, position);
}

int32_t CameraService::CameraData::SetPosition(const tov::Point3& position) {
    tun::Entity* entity = LookupEntity();
    // Writes the entity's property and leaves the camera alone; the camera takes the value when
    // the service next reads the entity. Code 6 is the answer when the entity cannot be found.
    return entity != nullptr
               ? entity->SetPropertyValue(kPositionProperty, &position, tun::Point3Type::kDataType)
               : 6;
}

bool CameraService::CameraData::GetRotation(tov::Point3& degrees) const {
    return entityreads::ReadPoint3(LookupEntity(), kRotationProperty, degrees);
}

int32_t CameraService::CameraData::SetRotation(const tov::Point3& degrees) {
    tun::Entity* entity = LookupEntity();
    return entity != nullptr
               ? entity->SetPropertyValue(kRotationProperty, &degrees, tun::Point3Type::kDataType)
               : 6;
}

bool CameraService::CameraData::GetScale(float& scale) const {
    return entityreads::ReadFloat(LookupEntity(), kScaleProperty, scale);
}

int32_t CameraService::CameraData::SetScale(float scale) {
    tun::Entity* entity = LookupEntity();
    return entity != nullptr
               ? entity->SetPropertyValue(kScaleProperty, &scale, tun::Float32Type::kDataType)
               : 6;
}

int32_t CameraService::CameraData::SetRotationFromMatrix(const KyMatrix3& rotation) {
    tov::Point3 angles;
    rotation.ToEulerAnglesXYZ(angles.x, angles.y, angles.z);
    // The extracted angles are in radians, while the property holds degrees of the opposite sign:
    // an extracted angle of pi / 2 is stored as -90.
    return SetRotation(angles * -kRadiansToDegrees);
}

//===--- [life] -------------------------------------------------------===//

CameraService::CameraService() { m_priority = kPriority; }

CameraService::~CameraService() = default;

int32_t CameraService::OnPreInit() {
    tov::ServiceManager* manager = GetManager();
    // Only a missing manager fails this step. A missing message service, entity manager or render
    // service leaves a null pointer, which is why later code tests them before use.
    if (manager == nullptr) return tov::kStepFailed;
    m_messages = manager->GetSystemServiceAs<tov::MessageService>();
    m_entities = manager->GetSystemServiceAs<tun::EntityManager>();
    // The headless stand-in answers the render service's id without being one.
    m_spRenderService =
        dynamic_cast<RenderService*>(manager->GetSystemService(RenderService::kClassID));
    // Registered so that OnSceneGraphClickRemoved is called; OnShutdown takes the registration
    // back.
    if (m_spRenderService != nullptr) m_spRenderService->AddDelegate(this);
    if (m_messages != nullptr) {
        m_messages->Subscribe(this, &kEntityChangeCategory, 0, false);
        // Remembered so that OnShutdown unsubscribes only after a subscription was made, and only
        // once.
        m_subscribed = true;
    }
    return tov::kPreInitSucceeded;
}

int32_t CameraService::OnInit() {
    // Asks by class id and not through m_spRenderService, which is null when another service
    // answers under that id.
    const int32_t state = GetManager()->GetSystemServiceState(RenderService::kClassID);
    if (state == 0) return tov::kStepFailed;
    if (state == 1 || state == 2) return tov::kStepPending;
    // Entities discovered since OnPreInit have records whose cameras were never filled, because
    // the discover handler reads no properties. This pass catches them up.
    for (auto& [id, record] : m_cameras)
        if (tun::Entity* entity = m_entities != nullptr ? m_entities->LookupEntity(id) : nullptr)
            UpdateCameraFromEntity(record, entity);
    return tov::kStepComplete;
}

int32_t CameraService::OnTick() {
    const float time = static_cast<float>(GetManager()->GetTime(tov::GameClock::kClassID));
    // Reaches the records' own cameras. A click's separate camera is not updated here, unless
    // BindCameraToSceneGraphClick made it the same object.
    for (auto& [id, record] : m_cameras)
        if (record != nullptr && record->GetCamera() != nullptr)
            record->GetCamera()->Update(time, true);
    // Ticking has no final step, so the answer is pending every time.
    return tov::kStepPending;
}

int32_t CameraService::OnShutdown() {
    if (m_messages != nullptr && m_subscribed) {
        m_messages->Unsubscribe(this, &kEntityChangeCategory, false);
        m_subscribed = false;
    }
    if (m_spRenderService != nullptr) m_spRenderService->RemoveDelegate(this);
    // Drops the service's references only; a record still held through a CameraDataPointer lives
    // on, with its camera and its count on the entity manager.
    m_cameras.clear();
    m_spRenderService = nullptr;
    return tov::kStepComplete;
}

void CameraService::OnSceneGraphClickRemoved(RenderService*, SceneGraphClick* click) {
    // Only the window's choice is forgotten. The camera record stays and can be activated on
    // another window.
    if (click != nullptr) m_activeCameras.erase(click->GetWindow());
}

//===--- [messages] ---------------------------------------------------===//

bool CameraService::IsCameraEntity(tun::Entity* entity) {
    const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    // An entity without a model is not a camera. The test is for containing the camera model, not
    // for being exactly that model.
    return model != nullptr && model->ContainsModel(kCameraModel);
}

void CameraService::HandleEntityDiscoverMessage(EntityChangeMessage* message,
                                                const tov::Category&) {
    tun::Entity* entity = message->GetEntity();
    if (!IsCameraEntity(entity)) return;
    // The record's count starts at 0 and the pointer takes the first reference, so a record must
    // go straight into a CameraDataPointer.
    CameraDataPointer record(new CameraData(new KyCamera(), m_entities));
    record->SetEntityID(entity->GetID());
    // Replaces a record already stored under this id, including one from CreateCamera, so its
    // suspend flags and ortho scale return to their defaults.
    m_cameras[entity->GetID()] = record;
}

void CameraService::HandleEntityRemovedMessage(EntityChangeMessage* message,
                                               const tov::Category&) {
    // Windows that showed this entity keep its id in m_activeCameras; GetActiveCameraData then
    // finds no record and answers null.
    if (tun::Entity* entity = message->GetEntity()) m_cameras.erase(entity->GetID());
}

void CameraService::HandleEntityUpdatedMessage(EntityChangeMessage* message,
                                               const tov::Category&) {
    tun::Entity* entity = message->GetEntity();
    if (entity == nullptr) return;
    auto found = m_cameras.find(entity->GetID());
    // Updates that arrive during a suspension are dropped, not queued. Nothing needs replaying,
    // since a later refresh reads the entity's current properties in full.
    if (found == m_cameras.end() || found->second->IsSyncSuspended()) return;
    UpdateCameraFromEntity(found->second, entity);
}

//===--- [operations] -------------------------------------------------===//

CameraService::CameraDataPointer CameraService::FindCameraData(tun::EntityID entity) const {
    auto found = m_cameras.find(entity);
    // Returned counted, so the caller's record survives removal of the entity.
    return found != m_cameras.end() ? found->second : CameraDataPointer();
}

void CameraService::SetActiveCamera(tun::EntityID entity, win32::WindowHandle window) {
    auto found = m_cameras.find(entity);
    // An entity without a record leaves the window's previous choice in place.
    if (found == m_cameras.end()) return;
    // Must come before the update below, which copies only into windows already mapped to this
    // entity. That update ignores the suspend flags, so activating a camera places the click's
    // camera even during a suspension.
    m_activeCameras[window] = entity;
    if (tun::Entity* known = m_entities != nullptr ? m_entities->LookupEntity(entity) : nullptr)
        UpdateCameraFromEntity(found->second, known);
}

tun::EntityID CameraService::GetActiveCamera(win32::WindowHandle window) const {
    auto found = m_activeCameras.find(window);
    // 0 means that no camera was activated for the window.
    return found != m_activeCameras.end() ? found->second : 0;
}

CameraService::CameraData* CameraService::GetActiveCameraData(const SceneGraphClick* click) const {
    if (click == nullptr) return nullptr;
    auto active = m_activeCameras.find(click->GetWindow());
    if (active == m_activeCameras.end()) return nullptr;
    // The second lookup is needed because the active id may belong to an entity removed since.
    auto found = m_cameras.find(active->second);
    return found != m_cameras.end() ? found->second.Get() : nullptr;
}

void CameraService::UpdateSceneGraphClickCamera(tun::EntityID entity, SceneGraphClick* click) {
    auto found = m_cameras.find(entity);
    if (found == m_cameras.end() || click == nullptr) return;
    CameraData* record = found->second;
    if (!record->IsSyncSuspended()) {
        // A forgotten entity reads as no properties: only the copy happens.
        tun::Entity* known = m_entities != nullptr ? m_entities->LookupEntity(entity) : nullptr;
        ApplyCameraToSceneGraphClick(record, known, true, click);
    }
    // Tested after the sync so that flags (true, true) skip exactly one call: this call copies
    // nothing and then clears the suspension, and the next one copies again. With (true, false)
    // the condition fails and the suspension stays.
    if (record->ResumesAfterFrame()) record->SetSuspendFlags(false, true);
}

void CameraService::RefreshSceneCamera(tun::EntityID entity, SceneGraphClick* click) {
    auto found = m_cameras.find(entity);
    if (found == m_cameras.end() || click == nullptr) return;
    CameraData* record = found->second;
    if (!record->IsSyncSuspended()) {
        tun::Entity* known = m_entities != nullptr ? m_entities->LookupEntity(entity) : nullptr;
        // Passing false leaves the click's camera untouched; the click only supplies the target
        // size.
        ApplyCameraToSceneGraphClick(record, known, false, click);
    }
    // This also ends a one-frame suspension, so if both this and UpdateSceneGraphClickCamera run
    // in a frame, the first call uses up the skip and the second one syncs.
    if (record->ResumesAfterFrame()) record->SetSuspendFlags(false, true);
}

KyCamera* CameraService::CreateCamera(tun::EntityID entity, KyRenderTargetGroup* group) {
    // The temporary pointer from CreateDefaultCamera lasts until the end of this statement, by
    // which time the record holds its own reference.
    CameraDataPointer record(new CameraData(CreateDefaultCamera(group), m_entities));
    record->SetEntityID(entity);
    m_cameras[entity] = record;
    // The pointer is uncounted and the record owns the camera. It stays valid only while the
    // record, or another counted reference to the camera, exists.
    return record->GetCamera();
}

void CameraService::BindCameraToSceneGraphClick(win32::WindowHandle window,
                                                tun::EntityID entity) {
    auto found = m_cameras.find(entity);
    if (found == m_cameras.end() || m_spRenderService == nullptr) return;
    // The click now shares the record's camera object instead of receiving copies. The window's
    // active entity is not changed by this; SetActiveCamera does that.
    if (SceneGraphClick* click = m_spRenderService->FindSceneGraphClick(window))
        click->SetCamera(found->second->GetCamera());
}

KyPointer<KyCamera> CameraService::CreateDefaultCamera(KyRenderTargetGroup* group) {
    KyPointer<KyCamera> camera = new KyCamera();
    float width = 0.0f, height = 0.0f;
    TargetSize(group, width, height);
    // Without a sized target the camera keeps the framework's frustum.
    if (width > 0.0f && height > 0.0f) {
        const float aspect = width / height;
        // Half the view height at distance 1, about 0.577 for 60 degrees. A 1600 by 900 target has
        // aspect 1.778, so left and right become about -1.026 and 1.026.
        const float t = std::tan(60.0f * kDegreesToRadians * 0.5f);
        KyFrustum frustum;
        frustum.Set(-t * aspect, t * aspect, t, -t, 1.0f, 10000.0f, false);
        camera->SetViewFrustum(frustum);
    }
    KyRect port;
    port.m_left = 0.0f;
    port.m_right = 1.0f;
    port.m_top = 1.0f;
    port.m_bottom = 0.0f;
    camera->SetViewPort(port);
    camera->LookAtWorldPoint(KyPoint3{0.0f, 10.0f, 0.0f}, KyPoint3{0.0f, 0.0f, 1.0f});
    camera->SetTranslate(KyPoint3{0.0f, 0.0f, 96.0f});
    // Updated once here because OnTick reaches only cameras held in a record, and this function
    // can be called without making one.
    camera->Update(0.0f, true);
    return camera;
}

//===--- [copies] -----------------------------------------------------===//

void CameraService::ApplyTransformProperties(KyCamera* camera, tun::Entity* entity) {
    if (camera == nullptr || entity == nullptr) return;
    tov::Point3 point;
    // Each property is applied on its own, and one that cannot be read leaves the camera's present
    // value. The point variable is shared by two reads, so it may be used only after its own read
    // succeeded.
    if (entityreads::ReadPoint3(entity, kPositionProperty, point)) camera->SetTranslate(point);
    if (entityreads::ReadPoint3(entity, kRotationProperty, point))
        camera->SetRotate(SceneGraphService::RotationOfAngles(point.x, point.y, point.z));
    float value = 0.0f;
    if (entityreads::ReadFloatAtLeast(entity, kScaleProperty, 0.0f, value))
        camera->SetScale(value);
    if (entityreads::ReadFloat(entity, kLODAdjustProperty, value)) camera->SetLODAdjust(value);
    if (entityreads::ReadFloatAtLeast(entity, kMinNearProperty, 0.0f, value))
        camera->SetMinNearPlaneDist(value);
    if (entityreads::ReadFloatAtLeast(entity, kMaxFarNearRatioProperty, 0.0f, value))
        camera->SetMaxFarNearRatio(value);
}

bool CameraService::ReadFrustum(tun::Entity* entity, FrustumProperties& frustum) {
    // Read into a local so that the caller's structure stays unchanged when a property is missing
    // or out of range.
    FrustumProperties read;
    if (!entityreads::ReadFloat(entity, kFieldOfViewProperty, read.fieldOfView) ||
        !entityreads::ReadBool(entity, kOrthographicProperty, read.orthographic) ||
        !entityreads::ReadFloat(entity, kNearProperty, read.nearPlane) ||
        !entityreads::ReadFloat(entity, kFarProperty, read.farPlane))
        return false;
    // A perspective view needs an angle strictly between 0 and 180 degrees
    // and planes in front of the camera, the far one beyond the near one.
    if (!read.orthographic && !(read.fieldOfView > 0.0f && read.fieldOfView < 180.0f))
        return false;
    // Orthographic views may start at or behind the camera: near -100 with far 100 passes, while a
    // perspective view with near 0 is refused. Written as negated comparisons, the tests also
    // refuse NaN.
    if (!(read.nearPlane > 0.0f || read.orthographic) || !(read.farPlane > read.nearPlane))
        return false;
    frustum = read;
    return true;
}

void CameraService::CopyCamera(const KyCamera* from, KyCamera* to) {
    // Source and target are the same object once a click has been bound to the record's camera.
    if (from == nullptr || to == nullptr || from == to) return;
    to->SetTranslate(from->GetTranslate());
    to->SetRotate(from->GetRotate());
    to->SetScale(from->GetScale());
    to->SetLODAdjust(from->GetLODAdjust());
    to->SetMinNearPlaneDist(from->GetMinNearPlaneDist());
    // The frustum is not copied. Callers set it separately, since it depends on the target's size
    // as well as on the entity.
    to->SetMaxFarNearRatio(from->GetMaxFarNearRatio());
}

KyFrustum CameraService::ComputeFrustum(const FrustumProperties& properties, float orthoScale,
                                        float width, float height, float aspect) {
    KyFrustum frustum;
    if (properties.orthographic) {
        // The target's size in pixels times the scale is the half extent: a width of 1280 at scale
        // 0.5 gives left -640 and right 640. Field of view and aspect play no part here.
        frustum.Set(-width * orthoScale, width * orthoScale, height * orthoScale,
                    -height * orthoScale, properties.nearPlane, properties.farPlane, true);
    } else {
        // The field of view is vertical. At 90 degrees t is 1, so an aspect of 1.778 gives top 1
        // and right 1.778; width, height and ortho scale are ignored.
        const float t = std::tan(properties.fieldOfView * kDegreesToRadians * 0.5f);
        frustum.Set(-t * aspect, t * aspect, t, -t, properties.nearPlane, properties.farPlane,
                    false);
    }
    return frustum;
}

void CameraService::UpdateCameraFromEntity(CameraData* record, tun::Entity* entity) {
    KyCamera* camera = record->GetCamera();
    ApplyTransformProperties(camera, entity);
    FrustumProperties properties;
    const bool complete = ReadFrustum(entity, properties);
    // The record's camera has its transform by now, so without a render service only the copies to
    // clicks are left out.
    if (m_spRenderService == nullptr) return;
    for (const auto& [window, active] : m_activeCameras) {
        // The loop does not stop at the first match, because several windows may show the same
        // entity.
        if (active != record->GetEntityID()) continue;
        SceneGraphClick* click = m_spRenderService->FindSceneGraphClick(window);
        if (click == nullptr || click->GetCamera() == nullptr) continue;
        KyCamera* shown = click->GetCamera();
        CopyCamera(camera, shown);
        float width = 0.0f, height = 0.0f;
        TargetSize(click->GetRenderTargetGroup(), width, height);
        // Uses the target's real aspect, unlike the per-frame path with its fixed one. With
        // incomplete properties or an unsized target the click's camera keeps its old frustum but
        // still gets the transform. The record's own camera is given no frustum here.
        if (complete && width > 0.0f && height > 0.0f)
            shown->SetViewFrustum(
                ComputeFrustum(properties, record->GetOrthoScale(), width, height, width / height));
    }
}

void CameraService::ApplyCameraToSceneGraphClick(CameraData* record, tun::Entity* entity,
                                                 bool copyToClick, SceneGraphClick* click) {
    KyCamera* camera = record->GetCamera();
    ApplyTransformProperties(camera, entity);
    FrustumProperties properties;
    const bool complete = entity != nullptr && ReadFrustum(entity, properties);
    // Null when no copy is wanted or the click has no camera; the record's camera is refreshed in
    // both cases.
    KyCamera* shown = copyToClick ? click->GetCamera() : nullptr;
    if (shown != nullptr) CopyCamera(camera, shown);
    if (!complete) return;
    float width = 0.0f, height = 0.0f;
    TargetSize(click->GetRenderTargetGroup(), width, height);
    // Only an orthographic frustum is built from the target's size. A perspective one takes the
    // fixed aspect and can be computed for an unsized target.
    if (properties.orthographic && !(width > 0.0f && height > 0.0f)) return;
    const KyFrustum frustum =
        ComputeFrustum(properties, record->GetOrthoScale(), width, height, kSyncAspect);
    if (shown != nullptr) shown->SetViewFrustum(frustum);
    // The record's camera gets the same frustum even when nothing is copied, so a caller that
    // renders with it directly has a current view.
    if (camera != nullptr) camera->SetViewFrustum(frustum);
}
