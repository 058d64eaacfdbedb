// Start-up and shutdown of the mesh library.
#include "engine/mesh/system/KyMeshLibrary.h"

#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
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
}

bool KyMeshLibrary::IsInitialised() {
    return s_initialised;
}
