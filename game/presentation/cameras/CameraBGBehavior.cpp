// TQCameraBGBehavior: the common part of the background camera's behaviours.
#include "game/presentation/cameras/CameraBGBehavior.h"

#include "game/presentation/cameras/CameraBackground.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"

// Routes behaviour calls to a background camera behaviour and keeps its link with the camera
// entity. The end of lifecycle step 3 reads the owner's position and direction, looks up the
// camera and registers with it; step 4 unregisters. In between, the five common ids reach the
// shared methods here and other ids go to InvokeOwnBehavior. Activate and Deactivate guard
// m_active, so StartWork runs once per activation and ActiveUpdate only between the two.
bool TQCameraBGBehavior::ExecuteBehavior(tun::BehaviorDescriptor* descriptor,
                                         tov::DataStream* arguments) {
    if (descriptor == nullptr) return false;
    switch (descriptor->GetID()) {
        case kPrepare: Prepare(); return true;
        case kReset: Reset(); return true;
        case kActivate: Activate(); return true;
        case kDeactivate: Deactivate(); return true;
        case kUpdate: Update(); return true;
        default: return InvokeOwnBehavior(descriptor->GetID(), arguments);
    }
}

void TQCameraBGBehavior::OnLifecycleEnd(int32_t step) {
    if (step == 3) HandleEntitySetFinished();
    if (step == 4) HandleDestroy();
}

// Clears m_active directly, so StopWork does not run from here; a class that needs it has to be
// deactivated before its owner goes.
void TQCameraBGBehavior::DetachOwner() {
    m_active = false;
    m_camera = nullptr;
    tun::IBuiltinModelImpl::DetachOwner();
}

// The session's entity manager is preferred and the owner's is the fallback. Id 0, or no manager
// at all, gives null.
tun::Entity* TQCameraBGBehavior::Lookup(tun::EntityID id) const {
    ITQCameraSession* session = TQGetCameraSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    if (entities == nullptr && m_owner != nullptr) entities = m_owner->GetEntityManager();
    return entities != nullptr && id != 0 ? entities->LookupEntity(id) : nullptr;
}

void TQCameraBGBehavior::SendToCamera(tun::Entity* camera, tun::BehaviorID id) {
    if (camera == nullptr || m_owner == nullptr) return;
    tov::SmartPointer<tov::DataStream> arguments(new tov::DataStream(1024));
    // The owner's id is the whole message: it tells the camera which entity to register or
    // unregister.
    arguments->WriteUInt64(m_owner->GetID());
    arguments->Reset();
    const tun::FlatModelID model = camera->GetModel() != nullptr ? camera->GetModel()->GetID() : 0;
    camera->CallImmediateBehavior(id, model, arguments.Get(), 0, 0);
}

void TQCameraBGBehavior::HandleEntitySetFinished() {
    if (m_owner == nullptr) return;
    m_owner->GetPropertyValue(kTQPositionProperty, &m_position, tun::Point3Type::kDataType);
    m_owner->GetPropertyValue(kTQDirectionProperty, &m_rotation, tun::Point3Type::kDataType);
    // A camera id of 0 or a failed lookup leaves m_camera null, and Activate then refuses to
    // start.
    m_camera = m_cameraBackground != 0 ? Lookup(m_cameraBackground) : nullptr;
    SendToCamera(m_camera, TQCameraBackground::kRegisterBehavior);
}

void TQCameraBGBehavior::HandleDestroy() {
    m_active = false;
    // Looked up afresh by id instead of using m_camera; SendToCamera ignores a null result.
    SendToCamera(Lookup(m_cameraBackground), TQCameraBackground::kUnregisterBehavior);
}

void TQCameraBGBehavior::Activate() {
    if (!m_enabled || m_active || m_camera == nullptr) return;
    m_active = true;
    StartWork();
}

void TQCameraBGBehavior::Deactivate() {
    if (!m_active) return;
    // Cleared before StopWork, so StopWork already sees IsActive() false and a nested Deactivate
    // returns at once.
    m_active = false;
    StopWork();
}

void TQCameraBGBehavior::Update() {
    if (m_active) ActiveUpdate();
}

bool TQCameraBGBehavior::PassesFlowName(tun::Entity* flow) const {
    // Emptied first: a read that fails leaves the name empty, as it left
    // a text made for the read.
    m_readFlowName.clear();
    flow->GetPropertyValue(m_flowName, &m_readFlowName);
    // Counted: the walk stops at the last value without stepping past it
    // (a step of the tree's iterator is a call, and most lists hold one).
    auto at = m_availableFor.begin();
    for (size_t left = m_availableFor.size(); left != 0; --left) {
        if (at->second == m_readFlowName) return true;
        if (left != 1) ++at;
    }
    return false;
}
