// KyProperty: the base of render-state properties attached to placed
// objects, and KyPropertyState, the property of each type code that applies
// to a renderable object. The concrete property classes (properties/) each
// keep a counted default instance under their type code.
#pragma once

#include <cstdint>

#include "engine/main/object/KyObjectNET.h"

class KyProperty : public KyObjectNET {
    KY_DECLARE_RTTI
public:
    // Type codes: the slot of a property in a KyPropertyState.
    enum Type : int32_t {
        kAlpha = 0, kDither = 1, kFog = 2, kMaterial = 3, kRendererSpecific = 4, kShade = 5,
        kSpecular = 6, kStencil = 7, kTexturing = 8, kVertexColor = 9, kWireframe = 10,
        kZBuffer = 11, kAlphaSorting = 12, kObjectEffect = 13, kCustom = 14, kTypeCount = 15
    };

    virtual int32_t Type() const = 0;
    // Runs every controller of the chain, in chain order.
    virtual void Update(float time);

    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // The default instance of a type code (counted); null until its class
    // registers one. Main thread, module start-up and shutdown.
    static void SetDefault(int32_t type, KyProperty* property);
    static KyProperty* GetDefault(int32_t type);

    // Raised whenever the controller chain of any property changes. An object
    // that found none of its properties animated looks again when it moved,
    // so a controller given to an attached property later still runs. Any
    // thread (a load may set controllers on the loader thread).
    static uint32_t GetControllerChainRevision();

protected:
    void OnControllersChanged() override;
};

// The property of each type code for one object. A new state holds the
// registered default instance of codes 0 to 11, nothing for the game's codes
// 12 and 13, and a new custom property; a copy shares all fifteen.
class KyPropertyState : public KySharedObject {
public:
    KyPropertyState();
    KyPropertyState(const KyPropertyState& other);

    KyProperty* GetAt(int32_t type) const {
        return type >= 0 && type < KyProperty::kTypeCount ? m_properties[type].Get() : nullptr;
    }
    void SetAt(int32_t type, KyProperty* property) {
        if (type >= 0 && type < KyProperty::kTypeCount) m_properties[type] = property;
    }

private:
    KyPointer<KyProperty> m_properties[KyProperty::kTypeCount];
};
