// TQObjectEffectProperty: two flag bytes on a scene object (property type
// 13, so one per object) for the game's render steps: flagA asks for the
// glow pass, flagB for the distortion pass. The object-effect component of
// the session stamps them; the scene sort processor reads them.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyProperty.h"

class TQObjectEffectProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(TQObjectEffectProperty)
public:
    int32_t Type() const override { return kObjectEffect; }

    // The base's data, then flagA and flagB, a byte each.
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    // The base and flagA: flagB does not make two objects draw apart.
    bool IsEqual(const KyObject* other) const override;

    uint8_t flagA = 0;
    uint8_t flagB = 0;
};

// Makes files that hold the property readable ("TQObjectEffectProperty").
void TQRegisterObjectEffectPropertyLoader();
