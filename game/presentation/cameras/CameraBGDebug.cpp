// TQCameraBGBehavior_Debug: the background camera's hold while the debug
// camera flies.
#include "game/presentation/cameras/CameraBGDebug.h"

#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraSession.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Services/ServiceManager.h"

// Offers the behaviour only while the camera service reports its debug camera active for index 1
// and the common availability test passes. The service pointer is looked up at lifecycle step 2
// and dropped in DetachOwner; while it is null, IsAvailable answers false.
TOV_IMPLEMENT_CLASS(TQCameraBGBehavior_Debug, tun::IBuiltinModelImpl)

const tun::PropertyAccessorMap& TQCameraBGBehavior_Debug::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommonProperties<TQCameraBGBehavior_Debug>(*map);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

void TQCameraBGBehavior_Debug::OnLifecycleEnd(int32_t step) {
    // A service already given through SetCameraService is kept, as the lookup fills only a null
    // pointer. Without an owner or a service manager the pointer stays null.
    if (step == 2 && m_cameraService == nullptr) {
        tov::ServiceManager* services = m_owner != nullptr ? m_owner->GetServiceManager() : nullptr;
        m_cameraService = services != nullptr ? services->GetSystemServiceAs<TQCameraService>() : nullptr;
    }
    TQCameraBGBehavior::OnLifecycleEnd(step);
}

void TQCameraBGBehavior_Debug::DetachOwner() {
    m_cameraService = nullptr;
    TQCameraBGBehavior::DetachOwner();
}

bool TQCameraBGBehavior_Debug::IsAvailable() const {
    if (!m_enabled || m_cameraService == nullptr || !m_cameraService->IsDebugCameraActive(1)) return false;
    // The flow is part of the common test.
    return PassesAvailableFor();
}
