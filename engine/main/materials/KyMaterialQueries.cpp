// The installed shadow and geometry answers of the fragment materials.
#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/main/materials/KyMaterialShadowQueries.h"

namespace {

// Constant-initialised, so an installation from another file's static
// initialiser is never overwritten by this one's. Main thread.
constinit KyMaterialShadowQueries* s_shadowQueries = nullptr;
constinit KyMaterialGeometryQueries s_geometryQueries{};

}  // namespace

KyMaterialShadowQueries* KyMaterialShadowQueries::Get() {
    return s_shadowQueries;
}

void KyMaterialShadowQueries::Install(KyMaterialShadowQueries* queries) {
    s_shadowQueries = queries;
}

bool KyMaterialGeometryQueries::RequiresOption(const KyRenderObject* geometry, const char* option) {
    return geometry != nullptr && s_geometryQueries.requiresOption != nullptr &&
           s_geometryQueries.requiresOption(geometry, option);
}

bool KyMaterialGeometryQueries::HasStream(const KyRenderObject* geometry, const KyFixedString& semantic,
                                          uint32_t index) {
    return geometry != nullptr && s_geometryQueries.hasStream != nullptr &&
           s_geometryQueries.hasStream(geometry, semantic, index);
}

void KyMaterialGeometryQueries::Install(const KyMaterialGeometryQueries& queries) {
    s_geometryQueries = queries;
}
