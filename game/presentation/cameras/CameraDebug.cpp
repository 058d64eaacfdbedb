// TQCameraDebug: the debug camera's view modes.
#include "game/presentation/cameras/CameraDebug.h"

#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Properties/PropertyTypes.h"

// Puts the debug camera into one of the camera session's slots and takes it out again. Binding
// resets the mode to the scene view, applies it and lists the owner entity with the session; the
// toggle behaviour changes m_viewMode and applies it again. ApplyViewMode is the step that turns
// the mode into a slot, so any change to m_viewMode needs a call to it afterwards. The session is
// looked up on each use and tested for null.
TOV_IMPLEMENT_CLASS(TQCameraDebug, ITQCameraImpl)

const tun::PropertyAccessorMap& TQCameraDebug::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddBaseFields<TQCameraDebug>(*map);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

bool TQCameraDebug::InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) {
    // Filled again after the shutdown list emptied it.
    static TQCameraBehaviorTable<TQCameraDebug> table;
    if (table.empty()) {
        table.emplace(kToggleDebugView, &TQCameraDebug::OnToggleDebugView);
        // These ids get an empty handler so that InvokeBehavior answers true for them; an id
        // missing from the table answers false.
        for (const tun::BehaviorID ignored : {0x6CE0D0DFu, 0x72A7E093u, 0x237E0D08u, 0x99A96021u, 0xA0DA27AEu,
                                              0xFFB61AA3u, 0x498F383Fu, 0xC492A970u, 0x35D8C9C8u, 0xBFF74458u}) {
            table.emplace(ignored, &TQCameraDebug::OnIgnored);
        }
        // Belongs inside the fill: clearing the registered tables also forgets them, so each
        // refill has to register again.
        TQRegisterPropertyTable(table);
    }
    const auto found = table.find(id);
    if (found == table.end()) return false;
    (this->*(found->second))(arguments);
    return true;
}

void TQCameraDebug::OnLifecycleStep(int32_t step) {
    if (step == 3) MarkReady();
    if (step == 4) {
        LeaveService();
        MarkReady();
    }
}

void TQCameraDebug::Update() {
    tov::Matrix3 rotation;
    TQGetCameraWorldTransform(&rotation, nullptr, m_owner);
    ITQCameraImpl::Update();
}

void TQCameraDebug::BindToRenderFrame() {
    m_viewMode = kSceneView;
    ApplyViewMode();
    ITQCameraSession* session = TQGetCameraSession();
    if (session != nullptr && m_owner != nullptr) session->AddEntityToList(m_owner);
}

void TQCameraDebug::UnbindFromRenderFrame() {
    ITQCameraSession* session = TQGetCameraSession();
    if (session == nullptr) return;
    // The main slot is emptied only while it still holds this camera, so one that took over since
    // stays in place.
    if (session->GetMainCamera() == GetEntityID()) session->SetMainCamera(0);
    if (m_owner != nullptr) session->RemoveEntityFromList(m_owner);
}

void TQCameraDebug::OnToggleDebugView(tov::DataStream*) {
    // With a game entity present this alternates between two modes: 0 becomes 1, which
    // ApplyViewMode turns into 2, and the next toggle gives (2 + 1) % 3 = 0.
    m_viewMode = (m_viewMode + 1) % 3;
    ApplyViewMode();
}

void TQCameraDebug::ApplyViewMode() {
    ITQCameraSession* session = TQGetCameraSession();
    tun::Entity* game = session != nullptr ? session->GetGameEntity() : nullptr;
    if (game == nullptr) return;
    const tun::EntityID self = GetEntityID();
    // Leaves the main slot first, so that moving to the background or the player 1 slot does not
    // keep this camera in both.
    if (session->GetMainCamera() == self) session->SetMainCamera(0);
    if (m_viewMode != kSceneView) {
        m_viewMode = kBackgroundView;
        session->SetCameraBackground(self);
        return;
    }
    bool playerViews = false;
    game->GetPropertyValue(kPlayerViewsProperty, &playerViews, tun::BooleanType::kDataType);
    if (playerViews) {
        session->SetPlayerCamera(1, self);
    } else {
        session->SetMainCamera(self);
    }
}
