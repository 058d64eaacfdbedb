// KyScreenPolygon of older files: a polygon in screen space with its own
// property state (one property in each of the 15 type slots), kept so that
// older files load, save, clone and compare.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/scene/KyProperty.h"

class KyScreenPolygon : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyScreenPolygon)
public:
    // With a new property state of the default properties.
    KyScreenPolygon();
    ~KyScreenPolygon() override;

    uint16_t GetVertexCount() const { return m_usVertices; }
    const KyPoint3* GetVertices() const { return m_pkVertex; }
    const KyPoint2* GetTextures() const { return m_pkTexture; }
    const KyColorA* GetColors() const { return m_pkColor; }
    // Copies (null: none) for `count` vertices.
    bool SetVertices(uint16_t count, const KyPoint3* points, const KyPoint2* textures, const KyColorA* colors);
    KyPropertyState* GetPropertyState() const { return m_spPropertyState; }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void FreeArrays();

    KyPointer<KyPropertyState> m_spPropertyState;
    uint16_t m_usVertices = 0;
    KyPoint3* m_pkVertex = nullptr;   // tov::Malloc
    KyPoint2* m_pkTexture = nullptr;  // tov::Malloc
    KyColorA* m_pkColor = nullptr;    // tov::Malloc
};

// Property states equal slot by slot (both empty, or equal properties).
bool KyEqualPropertyStates(const KyPropertyState* a, const KyPropertyState* b);
