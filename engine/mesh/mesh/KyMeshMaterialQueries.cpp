// Meshes answer the fragment materials' geometry queries: the options
// their active modifiers require and the streams they bind. Installed when
// the mesh library's objects load, before any material describes a mesh.
#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/mesh/mesh/KyMesh.h"

namespace {

const KyMesh* AsMesh(const KyRenderObject* geometry) {
    return geometry != nullptr && geometry->GetRTTI()->IsKindOf(&KyMesh::ms_RTTI)
               ? static_cast<const KyMesh*>(geometry)
               : nullptr;
}

bool MeshRequiresOption(const KyRenderObject* geometry, const char* option) {
    const KyMesh* mesh = AsMesh(geometry);
    return mesh != nullptr && option != nullptr && mesh->GetMaterialOption(option);
}

bool MeshHasStream(const KyRenderObject* geometry, const KyFixedString& semantic, uint32_t index) {
    const KyMesh* mesh = AsMesh(geometry);
    return mesh != nullptr && mesh->ContainsData(semantic, index);
}

// The materials' answers are constant-initialised, so this runs after them
// whatever the order of files.
const bool s_installed = (KyMaterialGeometryQueries::Install({&MeshRequiresOption, &MeshHasStream}), true);

}  // namespace
