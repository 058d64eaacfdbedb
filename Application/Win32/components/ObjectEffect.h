// TQObjectEffectComponent, a built-in model of an entity, stamps its two
// flags onto every object of the entity's scene graph once the entity's set
// is finished, as a TQObjectEffectProperty (ObjectEffectProperty.h). Main
// thread only.
#pragma once

#include <cstdint>

#include "game/presentation/render/ObjectEffectProperty.h"
#include "runtime/tun/Entities/BuiltinModel.h"

constexpr tun::FlatModelID kTQObjectEffectModelID = 0x59C491BB;

class TQObjectEffectComponent : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQObjectEffectComponent, 0x59C491BB)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::PropertyID kFlagAProperty = 0xBDE6F124;  // UInt8
    static constexpr tun::PropertyID kFlagBProperty = 0xD33FEB02;  // UInt8

    static tun::IBuiltinModel* Create();
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    // Step 3 (the entity set finished): Apply.
    void OnLifecycleEnd(int32_t step) override;
    // Both flags onto every object of the owner's scene graph, each
    // object's property made when it has none; nothing without a scene.
    void Apply();

    uint8_t m_flagA = 0;
    uint8_t m_flagB = 0;
};
