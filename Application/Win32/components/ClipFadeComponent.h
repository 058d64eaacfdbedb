// TQClipFadeEffectComponent: puts its entity's drawn objects into the
// clip-fade effect. Attach gives every render object of the entity's scene
// graph a clip-fade property (slot = the default slot index, or the value
// of the nearest name of the slot-override map), registers it, and the
// "visible" property becomes a timed fade of the whole entity: in over the
// fade-in time, out over the fade-out time (none while the entity's own
// visibility 0xa0b6b179 is false). The fade's end is kept on the service
// manager's double clock. Destroyed, the entity's meshes leave the effect.
// Main thread.
#pragma once

#include <cstdint>

#include "Application/Win32/components/ComponentAccessors.h"
#include "runtime/tun/Entities/BuiltinModel.h"

class KyAVObject;
namespace tun {
class FlatModelManager;
}

constexpr tun::FlatModelID kTQClipFadeModelID = 0xB172E2FA;

class TQClipFadeEffectComponent : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQClipFadeEffectComponent, 0x0701101F)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::PropertyID kDefaultSlotProperty = 0x603ac4b2;   // UInt16
    static constexpr tun::PropertyID kFlagAProperty = 0x4f777347;         // Boolean
    static constexpr tun::PropertyID kFlagBProperty = 0xb9634449;         // Boolean
    static constexpr tun::PropertyID kFlagNodesProperty = 0x2007bbe2;     // AssocUInt16
    static constexpr tun::PropertyID kSlotOverridesProperty = 0xb1ffe5e7; // AssocUInt16
    static constexpr tun::PropertyID kEnabledProperty = 0xb9db1cd7;       // Boolean
    static constexpr tun::PropertyID kVisibleProperty = 0x2a681049;       // Boolean, SetVisible
    static constexpr tun::PropertyID kFadeFinishedProperty = 0x8a3c24d4;  // Boolean, read only
    static constexpr tun::PropertyID kFadeInTimeProperty = 0xe7a14a68;    // Float32
    static constexpr tun::PropertyID kFadeOutTimeProperty = 0xcc0a40c1;   // Float32
    static constexpr tun::PropertyID kEntityVisibleProperty = 0xa0b6b179;

    static tun::IBuiltinModel* Create();
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    // Step 4 (destroy): the entity's meshes leave the effect.
    void OnLifecycleEnd(int32_t step) override;

    void Attach();
    void SetVisible(bool visible);
    bool IsFadeFinished() const;
    bool FindSlotOverride(const KyAVObject* object, uint16_t& value) const;
    bool FindFlagNode(const KyAVObject* object, uint16_t& value) const;
    bool IsAttached() const { return m_attached; }

    // The clock "now" is read from (seconds); the service manager's master
    // time unless a test sets its own.
    using Clock = double (*)();
    static void SetClock(Clock clock);

    uint16_t m_defaultSlot = 0;
    bool m_flagA = false;
    bool m_flagB = false;
    TQSortTable m_flagNodes;
    TQSortTable m_slotOverrides;
    bool m_enabled = false;
    float m_fadeInTime = 0.5f;
    float m_fadeOutTime = 0.5f;
    bool m_visible = false;

private:
    bool m_attached = false;
    bool m_started = false;
    double m_fadeEnd = 1e300;  // the clock is double: so is the end
};

void TQRegisterClipFadeComponent(tun::FlatModelManager& models);
