// KyScreenSpaceCamera of older files: an orthographic camera that holds
// screen polygons and screen textures. Its file record is the camera's;
// the two lists are not stored (a reloaded camera has them empty).
#pragma once

#include <vector>

#include "engine/main/geometry/KyScreenPolygon.h"
#include "engine/main/geometry/KyScreenTexture.h"
#include "engine/main/render/KyCamera.h"

class KyScreenSpaceCamera : public KyCamera {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyScreenSpaceCamera)
public:
    KyScreenSpaceCamera();

    void AddScreenPolygon(KyScreenPolygon* polygon) { m_polygons.emplace_back(polygon); }
    void AddScreenTexture(KyScreenTexture* texture) { m_textures.emplace_back(texture); }
    uint32_t GetScreenPolygonCount() const { return static_cast<uint32_t>(m_polygons.size()); }
    uint32_t GetScreenTextureCount() const { return static_cast<uint32_t>(m_textures.size()); }
    KyScreenPolygon* GetScreenPolygon(uint32_t i) const { return i < m_polygons.size() ? m_polygons[i].Get() : nullptr; }
    KyScreenTexture* GetScreenTexture(uint32_t i) const { return i < m_textures.size() ? m_textures[i].Get() : nullptr; }

    void ResolveLinks(KyStream& stream) override;
    void FixUpClone(KyCloneContext& context) override;

private:
    std::vector<KyPointer<KyScreenPolygon>> m_polygons;
    std::vector<KyPointer<KyScreenTexture>> m_textures;
};
