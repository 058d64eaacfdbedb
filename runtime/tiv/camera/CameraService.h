// CameraService: gives every camera entity a camera and keeps it in step
// with the entity's properties. It knows which camera entity each window's
// scene-graph click shows and copies that camera's transform and frustum
// into the click's camera, when the entity changes and once a frame when
// the game's frame set-up asks. The game's stage cameras sit on top: they
// make camera entities, activate them on a click, move them through their
// properties and suspend the copying while they place a camera directly.
//
// Main thread only; records are counted plainly.
#pragma once

#include <cstdint>
#include <map>

#include "engine/main/render/KyCamera.h"
#include "platform/window/WindowTypes.h"
#include "runtime/tiv/render/IRenderServiceDelegate.h"
// A camera record holds the entity manager counted, and its destructor is
// inline: the type must be whole here.
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/Point3.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"

namespace tov {
class Category;
class MessageService;
}  // namespace tov
namespace tun {
class Entity;
class EntityChangeMessage;
}  // namespace tun
class KyRenderTargetGroup;
class RenderService;
class SceneGraphClick;

class CameraService : public tov::ISystemService, public IRenderServiceDelegate {
    TOV_DECLARE_CLASS(CameraService, 0x07002002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 4000;
    static constexpr tun::FlatModelID kCameraModel = 0xBCF2D8DA;

    // Entity properties of a camera entity.
    static constexpr tun::PropertyID kPositionProperty = 0xFD95CA52;
    static constexpr tun::PropertyID kRotationProperty = 0x68C7C29D;
    static constexpr tun::PropertyID kScaleProperty = 0x2D7CAD2D;
    static constexpr tun::PropertyID kLODAdjustProperty = 0x0EE633A3;
    static constexpr tun::PropertyID kMinNearProperty = 0x8A929C04;
    static constexpr tun::PropertyID kMaxFarNearRatioProperty = 0x9E565541;
    static constexpr tun::PropertyID kFieldOfViewProperty = 0x88B558F6;
    static constexpr tun::PropertyID kOrthographicProperty = 0x2310D55E;
    static constexpr tun::PropertyID kNearProperty = 0x1B3AF96A;
    static constexpr tun::PropertyID kFarProperty = 0x728A5A94;

    // The per-frame sync's aspect ratio: 16:9 whatever the click's target.
    static constexpr float kSyncAspect = 1.7777778f;

    // One camera entity's camera and its sync flags.
    class CameraData {
    public:
        CameraData(KyCamera* camera, tun::EntityManager* entities);
        void AddRef() { ++m_refCount; }
        void Release() {
            if (--m_refCount == 0) delete this;
        }

        KyCamera* GetCamera() const { return m_spCamera; }
        tun::EntityID GetEntityID() const { return m_entityId; }
        void SetEntityID(tun::EntityID id) { m_entityId = id; }
        // (false, true) follows the entity; (true, true) skips one per-frame
        // sync; (true, false) freezes the click camera until changed.
        void SetSuspendFlags(bool suspendSync, bool resumeAfterFrame) {
            m_suspendSync = suspendSync;
            m_resumeAfterFrame = resumeAfterFrame;
        }
        bool IsSyncSuspended() const { return m_suspendSync; }
        bool ResumesAfterFrame() const { return m_resumeAfterFrame; }
        float GetOrthoScale() const { return m_orthoScale; }
        void SetOrthoScale(float scale) { m_orthoScale = scale; }

        // The entity's properties: a getter's result means something only
        // when it answers true; a setter answers the framework's code.
        bool GetPosition(tov::Point3& position) const;
        int32_t SetPosition(const tov::Point3& position);
        bool GetRotation(tov::Point3& degrees) const;
        int32_t SetRotation(const tov::Point3& degrees);
        bool GetScale(float& scale) const;
        int32_t SetScale(float scale);
        // The inverse of the rotation the service builds from the property.
        int32_t SetRotationFromMatrix(const KyMatrix3& rotation);

    private:
        friend class CameraService;
        ~CameraData() = default;
        tun::Entity* LookupEntity() const;

        int32_t m_refCount = 0;
        tun::EntityID m_entityId = 0;
        KyPointer<KyCamera> m_spCamera;
        tov::SmartPointer<tun::EntityManager> m_spEntities;
        bool m_suspendSync = false;
        bool m_resumeAfterFrame = true;
        float m_orthoScale = 1.0f;
    };
    using CameraDataPointer = tov::CountedPointer<CameraData, tov::AddRefCounting>;

    CameraService();
    ~CameraService() override;
    CameraService(const CameraService&) = delete;
    CameraService& operator=(const CameraService&) = delete;

    // Binds the message service, the entity manager and the render service,
    // registers its delegate and subscribes to entity changes.
    int32_t OnPreInit() override;
    // Waits for the render service, then updates every camera from its entity.
    int32_t OnInit() override;
    // Updates every camera on the game clock.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "CameraService"; }

    // The click of a window went away: so does its active camera.
    void OnSceneGraphClickRemoved(RenderService* service, SceneGraphClick* click) override;

    // ---- For the game.
    CameraDataPointer FindCameraData(tun::EntityID entity) const;
    void SetActiveCamera(tun::EntityID entity, win32::WindowHandle window);
    // No reference is added.
    CameraData* GetActiveCameraData(const SceneGraphClick* click) const;
    tun::EntityID GetActiveCamera(win32::WindowHandle window) const;
    // The per-frame sync of the entity's camera into the click's camera.
    void UpdateSceneGraphClickCamera(tun::EntityID entity, SceneGraphClick* click);
    // The same refresh of the entity's own scene camera for the click's
    // target, without copying it into the click's camera (the game's render
    // frame picks a camera per click itself).
    void RefreshSceneCamera(tun::EntityID entity, SceneGraphClick* click);
    KyCamera* CreateCamera(tun::EntityID entity, KyRenderTargetGroup* group);
    void BindCameraToSceneGraphClick(win32::WindowHandle window, tun::EntityID entity);
    // A camera for the group's aspect: 60 degrees, near 1, far 10000, at
    // (0, 0, 96) looking at (0, 10, 0) with Z up.
    static KyPointer<KyCamera> CreateDefaultCamera(KyRenderTargetGroup* group);
    size_t GetCameraCount() const { return m_cameras.size(); }
    // The camera entity of lowest id; the null id when there is none.
    tun::EntityID GetFirstCameraEntity() const {
        return m_cameras.empty() ? tun::EntityID{} : m_cameras.begin()->first;
    }

    // ---- Message handlers.
    void HandleEntityDiscoverMessage(tun::EntityChangeMessage* message,
                                     const tov::Category& category);
    void HandleEntityRemovedMessage(tun::EntityChangeMessage* message,
                                    const tov::Category& category);
    void HandleEntityUpdatedMessage(tun::EntityChangeMessage* message,
                                    const tov::Category& category);

private:
    // The frustum properties, all four or none.
    struct FrustumProperties {
        float fieldOfView = 0.0f;
        bool orthographic = false;
        float nearPlane = 0.0f;
        float farPlane = 0.0f;
    };
    void UpdateCameraFromEntity(CameraData* record, tun::Entity* entity);
    void ApplyCameraToSceneGraphClick(CameraData* record, tun::Entity* entity, bool copyToClick,
                                      SceneGraphClick* click);
    static void ApplyTransformProperties(KyCamera* camera, tun::Entity* entity);
    static bool ReadFrustum(tun::Entity* entity, FrustumProperties& frustum);
    static void CopyCamera(const KyCamera* from, KyCamera* to);
    static KyFrustum ComputeFrustum(const FrustumProperties& properties, float orthoScale,
                                    float width, float height, float aspect);
    static bool IsCameraEntity(tun::Entity* entity);

    tov::MessageService* m_messages = nullptr;
    tun::EntityManager* m_entities = nullptr;
    tov::SmartPointer<RenderService> m_spRenderService;
    std::map<tun::EntityID, CameraDataPointer> m_cameras;
    std::map<win32::WindowHandle, tun::EntityID> m_activeCameras;
    bool m_subscribed = false;
};
