// The sort value an alpha-sorting component gives a scene graph, carried as
// a property so that whatever sorts transparent objects finds it on the
// objects themselves rather than on their entities.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyProperty.h"

class TQAlphaSortingProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(TQAlphaSortingProperty)
public:
    int32_t Type() const override { return kAlphaSorting; }

    // The base's data, then the value as two bytes.
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;

    uint16_t m_sortFlags = 0;  // the sort value; 0 until a component sets it
};

// Makes files that hold the property readable ("TQAlphaSortingProperty").
void TQRegisterAlphaSortingPropertyLoader();
