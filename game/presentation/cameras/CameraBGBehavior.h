// TQCameraBGBehavior: the base of the background camera's behaviour
// components. Each behaviour lives on its own entity, registers itself with
// the background camera named by its CameraBackground property when its
// entity set is finished (and unregisters when destroyed), and is driven by
// the camera through the common behaviours Prepare, Reset, Activate,
// Deactivate and Update. Activate takes only while Enabled, not yet active
// and with the camera entity held; Update works only while active.
//
// Main thread only.
#pragma once

#include "game/presentation/cameras/CameraProperties.h"
#include "game/presentation/cameras/CameraSession.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Point3.h"

class TQCameraBGBehavior : public tun::IBuiltinModelImpl {
public:
    // Common properties.
    static constexpr tun::PropertyID kEnabled = 0x2683E9EC;
    static constexpr tun::PropertyID kAvailableFor = 0x901DE6A8;
    static constexpr tun::PropertyID kExclusive = 0xFEE1654C;
    static constexpr tun::PropertyID kMode = 0x06482F24;
    static constexpr tun::PropertyID kCameraBackground = 0x37DF2C0D;
    static constexpr tun::PropertyID kIsReady = 0x8FE86CF9;
    static constexpr tun::PropertyID kIsAvailable = 0x6FAE6238;
    static constexpr tun::PropertyID kIsRunning = 0xDCCC9A9D;
    static constexpr tun::PropertyID kPosition = 0x09034631;
    static constexpr tun::PropertyID kRotation = 0xC504E760;
    // The current flow's name on the flow entity.
    static constexpr tun::PropertyID kFlowName = 0xFFB91AF5;
    // Common behaviours.
    static constexpr tun::BehaviorID kPrepare = 0x19C1EF09;
    static constexpr tun::BehaviorID kReset = 0x4BA4B5FF;
    static constexpr tun::BehaviorID kActivate = 0x6B21469B;
    static constexpr tun::BehaviorID kDeactivate = 0xE8589380;
    static constexpr tun::BehaviorID kUpdate = 0x45A3D847;

    TQCameraBGBehavior() = default;
    TQCameraBGBehavior(const TQCameraBGBehavior&) = delete;
    TQCameraBGBehavior& operator=(const TQCameraBGBehavior&) = delete;

    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;
    // The class's behaviours beyond the five common ones; false when absent.
    virtual bool InvokeOwnBehavior(tun::BehaviorID id, tov::DataStream* arguments) { return false; }

    // ---- The class's work.
    virtual bool IsReady() const { return true; }
    virtual bool IsAvailable() const { return PassesAvailableFor(); }
    virtual bool IsRunning() const { return m_active; }
    // The three answers the background camera reads each frame, in one
    // call: IsAvailable asked only when ready, IsRunning only when also
    // `withRunning`. Classes answer it through StateOf with their own.
    static constexpr uint32_t kStateReady = 1;
    static constexpr uint32_t kStateAvailable = 2;
    static constexpr uint32_t kStateRunning = 4;
    virtual uint32_t ReadState(bool withRunning) const {
        if (!IsReady()) return 0;
        if (!IsAvailable()) return kStateReady;
        return kStateReady | kStateAvailable | (withRunning && IsRunning() ? kStateRunning : 0);
    }
    virtual void Prepare() {}
    // True when a Prepare now would change nothing (the class's Prepare
    // behaviour runs Prepare); the background camera then leaves out the
    // call it would make only to have it run. A class that overrides
    // Prepare answers for it or keeps this false.
    virtual bool PrepareChangesNothing() const { return false; }
    virtual void Reset() {}
    virtual void StartWork() {}
    virtual void StopWork() {}
    virtual void ActiveUpdate() {}

    // ---- The handshake and the common behaviours.
    void HandleEntitySetFinished();
    void HandleDestroy();
    void Activate();
    void Deactivate();
    void Update();
    // True without values; otherwise some value equals the current flow's
    // name. False without a current flow. (Inline up to the name's test:
    // most behaviours have no values and ask it every frame.)
    bool PassesAvailableFor() const {
        ITQCameraSession* session = TQGetCameraSession();
        tun::Entity* flow = session != nullptr ? session->GetCurrentFlowEntity() : nullptr;
        if (flow == nullptr) return false;
        return m_availableFor.empty() || PassesFlowName(flow);
    }

    bool IsActive() const { return m_active; }
    tun::Entity* GetCameraEntity() const { return m_camera; }

    // Fields bound to the common properties.
    bool m_enabled = false;
    TQTextMap m_availableFor;
    bool m_exclusive = false;
    tov::utf8string m_mode;
    tun::EntityID m_cameraBackground = 0;
    tov::Point3 m_position;
    tov::Point3 m_rotation;

protected:
    template <typename Component>
    static void AddCommonProperties(tun::PropertyAccessorMap& table);
    // ReadState for a class that overrides none of the three below it
    // (its calls are direct, not through the table).
    template <typename Component>
    static uint32_t StateOf(const Component& self, bool withRunning) {
        if (!self.Component::IsReady()) return 0;
        uint32_t state = kStateReady;
        if (!self.Component::IsAvailable()) return state;
        state |= kStateAvailable;
        if (withRunning && self.Component::IsRunning()) state |= kStateRunning;
        return state;
    }

private:
    // Some value of AvailableFor equals the flow's name.
    bool PassesFlowName(tun::Entity* flow) const;
    tun::Entity* Lookup(tun::EntityID id) const;
    void SendToCamera(tun::Entity* camera, tun::BehaviorID id);

    tun::EntityPtr m_camera;
    bool m_active = false;
    // The flow's name, read at each availability test with values.
    mutable tun::PropertyHandle m_flowName{kFlowName, tun::StringType::kDataType};
    // The flow's name as last read: its room is kept from one test to the next.
    mutable tov::utf8string m_readFlowName;
};

// A computed Boolean: reads ask the class, writes change nothing.
template <typename Component>
class TQComputedFlagAccessor final : public tun::PropertyAccessor {
public:
    using Getter = bool (Component::*)() const;
    explicit TQComputedFlagAccessor(Getter getter) : m_getter(getter) {}
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<bool*>(out) = (static_cast<Component*>(component)->*m_getter)();
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel*, const void*) override { return tun::PropertyResult_Ok; }
    int32_t SetValueFromString(tun::IBuiltinModel*, const tov::utf8string&) override {
        return tun::PropertyResult_Ok;
    }
    int32_t ResetToDefault(tun::IBuiltinModel*, const tun::PropertyDescriptor&) override {
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return 0xF0000001; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        stream.WriteBool((static_cast<Component*>(component)->*m_getter)());
    }
    bool Read(tun::IBuiltinModel*, tov::DataStream& stream) override { return tqcamera::SkipBytes(stream, 1); }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override { return tqcamera::SkipBytes(stream, 1); }

private:
    Getter m_getter;
};

template <typename Component>
void TQCameraBGBehavior::AddCommonProperties(tun::PropertyAccessorMap& table) {
    TQAddCameraField<Component, bool>(table, kEnabled, &Component::m_enabled);
    table.emplace(kAvailableFor,
                  tun::PropertyAccessorPtr(new TQTextMapAccessor<Component>(&Component::m_availableFor)));
    TQAddCameraField<Component, bool>(table, kExclusive, &Component::m_exclusive);
    TQAddCameraField<Component, tov::utf8string>(table, kMode, &Component::m_mode);
    TQAddCameraField<Component, uint64_t>(table, kCameraBackground, &Component::m_cameraBackground);
    table.emplace(kIsReady, tun::PropertyAccessorPtr(new TQComputedFlagAccessor<Component>(&Component::IsReady)));
    table.emplace(kIsAvailable,
                  tun::PropertyAccessorPtr(new TQComputedFlagAccessor<Component>(&Component::IsAvailable)));
    table.emplace(kIsRunning, tun::PropertyAccessorPtr(new TQComputedFlagAccessor<Component>(&Component::IsRunning)));
    TQAddCameraField<Component, tov::Point3>(table, kPosition, &Component::m_position);
    TQAddCameraField<Component, tov::Point3>(table, kRotation, &Component::m_rotation);
}
