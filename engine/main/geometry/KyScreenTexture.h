// KyScreenTexture of older files: screen rectangles (six placement values
// and a colour each) drawn with one property. Stored, compared and shared
// between clones.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/main/scene/KyProperty.h"

class KyScreenTexture : public KyObject {
    KY_DECLARE_RTTI
public:
    struct ScreenRect {
        uint16_t values[6] = {};  // placement; the meaning is the drawer's
        KyColorA color;
        bool operator==(const ScreenRect&) const = default;
    };

    void AddRect(const ScreenRect& rect) { m_rects.push_back(rect); }
    KyProperty* GetProperty() const { return m_spProperty; }
    void SetProperty(KyProperty* property) { m_spProperty = property; }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    std::vector<ScreenRect> m_rects;
    KyPointer<KyProperty> m_spProperty;
};
