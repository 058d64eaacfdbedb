// Start-up and shutdown of the mesh library.
#include "engine/mesh/system/KyMeshLibrary.h"

#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/conversion/KyLegacyGeometryConversion.h"
#include "engine/mesh/modifiers/KyInstancingMeshModifier.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyMeshHWInstance.h"
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "engine/main/render/font/KyScreenFontString.h"
#include "engine/mesh/screen/KyMeshQuadBatch.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"
#include "engine/mesh/screen/KyScreenFillingRenderViewImpl.h"
#include "tov/System/StaticDataManager.h"

namespace {

bool s_initialised = false;

struct Loader {
    const char* name;
    KyObjectCreateFunction create;
};
const Loader kLoaders[] = {
    {"KyMesh", &KyCreateObject<KyMesh>},
    {"KyMeshScreenElements", &KyCreateObject<KyMeshScreenElements>},
    {"KyMorphMeshModifier", &KyCreateObject<KyMorphMeshModifier>},
    {"KySkinningMeshModifier", &KyCreateObject<KySkinningMeshModifier>},
    {"KyInstancingMeshModifier", &KyCreateObject<KyInstancingMeshModifier>},
    {"KyMeshHWInstance", &KyCreateObject<KyMeshHWInstance>},
    {"KyDataStream", &KyDataStream::CreateFromFile},
};

uint32_t s_registrations = 0;
const tov::LibraryRegistration s_library(s_registrations, "KyMesh", &KyMeshLibrary::Init, &KyMeshLibrary::Shutdown,
                                         nullptr, nullptr, "KySluiceway KyMain");

}  // namespace

void KyMeshLibrary::Init() {
    if (s_initialised) return;
    s_initialised = true;
    for (const Loader& loader : kLoaders) KyStream::RegisterLoader(loader.name, loader.create);
    // Files older than meshes load as meshes.
    KyStream::RegisterPostProcessFunction(&KyConvertLegacyGeometry);
    // Skins whose bones the file's trees do not hold are refused.
    KyStream::RegisterPostProcessFunction(&KySkinningMeshModifier::RefuseBonesOutsideTrees);
    KyMesh::SetInstancingSetup(&KyInstancingUtilities::SetupAfterLoad);
    KyScreenFillingRenderView::SetCreator(&KyScreenFillingRenderViewImpl::Create);
    // Objects updated without a process of their own submit their mesh
    // work through this one.
    KyAVObject::SetDefaultUpdateProcess(new (std::nothrow) KyMeshUpdateProcess());
    // Shadow passes cull with a process that submits visible-time work.
    KyShadowManager::SetCullingProcessCreator(&KyMeshCullingProcess::Create);
    // Screen font strings draw their glyph quads as screen-elements meshes.
    KyScreenFontString::SetBatchFactory(&KyMeshQuadBatch::Create);
}

// The view, culling-process and quad-batch creators stay installed: views,
// shadow managers and font strings made later still get the mesh library's
// kinds.
void KyMeshLibrary::Shutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    KyAVObject::SetDefaultUpdateProcess(nullptr);
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    KyStream::UnregisterPostProcessFunction(&KyConvertLegacyGeometry);
    KyStream::UnregisterPostProcessFunction(&KySkinningMeshModifier::RefuseBonesOutsideTrees);
    KyStream::SetPostLoadCallback(nullptr);
    KyMesh::SetInstancingSetup(nullptr);
}

bool KyMeshLibrary::IsInitialised() {
    return s_initialised;
}
