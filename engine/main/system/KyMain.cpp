// Start-up and shutdown of the scene-graph library.
#include "engine/main/system/KyMain.h"

#include "engine/main/containers/KyBlockPool.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/image/KyImageConverter.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/materials/KyMaterialLibrary.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/properties/KyPropertyDefaults.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/render/processors/KyRenderListProcessor.h"
#include "engine/main/scene/KyAccumulator.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/scene/nodes/KyBSPNode.h"
#include "engine/main/scene/nodes/KyBillboardNode.h"
#include "engine/main/scene/nodes/KyLODNode.h"
#include "engine/main/scene/nodes/KySortAdjustNode.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyThreadCleanup.h"
#include "tov/System/StaticDataManager.h"

namespace {

bool s_initialised = false;

// Loaders of the classes this library holds. "KyCollisionSwitch" is an old
// name of a plain node, "KyClusterAccumulator" of the alpha accumulator.
struct Loader {
    const char* name;
    KyObjectCreateFunction create;
};
const Loader kLoaders[] = {
    {"KyAlphaAccumulator", &KyCreateObject<KyAlphaAccumulator>},
    {"KyAlphaProperty", &KyCreateObject<KyAlphaProperty>},
    {"KyAmbientLight", &KyCreateObject<KyAmbientLight>},
    {"KyBillboardNode", &KyCreateObject<KyBillboardNode>},
    {"KyBSPNode", &KyCreateObject<KyBSPNode>},
    {"KyCamera", &KyCreateObject<KyCamera>},
    {"KyClusterAccumulator", &KyCreateObject<KyAlphaAccumulator>},
    {"KyCollisionSwitch", &KyCreateObject<KyNode>},
    {"KyDefaultAVObjectPalette", &KyCreateObject<KyDefaultAVObjectPalette>},
    {"KyDirectionalLight", &KyCreateObject<KyDirectionalLight>},
    {"KyDitherProperty", &KyCreateObject<KyDitherProperty>},
    {"KyFogProperty", &KyCreateObject<KyFogProperty>},
    {"KyLODNode", &KyCreateObject<KyLODNode>},
    {"KyMaterialProperty", &KyCreateObject<KyMaterialProperty>},
    {"KyNode", &KyCreateObject<KyNode>},
    {"KyPalette", &KyCreateObject<KyPalette>},
    {"KyPersistentSrcTextureRendererData", &KyCreateObject<KyPersistentSrcTextureRendererData>},
    {"KyPixelData", &KyCreateObject<KyPixelData>},
    {"KyPointLight", &KyCreateObject<KyPointLight>},
    {"KyRangeLODData", &KyCreateObject<KyRangeLODData>},
    {"KyRendererSpecificProperty", &KyCreateObject<KyRendererSpecificProperty>},
    {"KyScreenLODData", &KyCreateObject<KyScreenLODData>},
    {"KyShadeProperty", &KyCreateObject<KyShadeProperty>},
    {"KySortAdjustNode", &KyCreateObject<KySortAdjustNode>},
    {"KySourceCubeMap", &KyCreateObject<KySourceCubeMap>},
    {"KySourceTexture", &KyCreateObject<KySourceTexture>},
    {"KySpecularProperty", &KyCreateObject<KySpecularProperty>},
    {"KySpotLight", &KyCreateObject<KySpotLight>},
    {"KyStencilProperty", &KyCreateObject<KyStencilProperty>},
    {"KySwitchNode", &KyCreateObject<KySwitchNode>},
    {"KyTextureEffect", &KyCreateObject<KyTextureEffect>},
    {"KyTexturingProperty", &KyCreateObject<KyTexturingProperty>},
    {"KyVertexColorProperty", &KyCreateObject<KyVertexColorProperty>},
    {"KyWireframeProperty", &KyCreateObject<KyWireframeProperty>},
    {"KyZBufferProperty", &KyCreateObject<KyZBufferProperty>},
};

void ReleaseThreadBlocks() {
    KyBlockPool::ReleaseThreadCache();
}

uint32_t s_mainRegistrations = 0;
const tov::LibraryRegistration s_mainLibrary(s_mainRegistrations, "KyMain", &KyMainInit, &KyMainShutdown,
                                             nullptr, &KyRunThreadCleanupCallbacks, "KySystem");

}  // namespace

void KyMainInit() {
    if (s_initialised) return;
    s_initialised = true;
    // The names first: the tables after them copy from them.
    KyStandardSemantics::Initialize();
    KySemanticAdapterTable::InitNames();
    KyShaderConstantMap::InitTables();
    KyShaderDeclaration::InitUsageNames();
    KyCreateDefaultProperties();
    KyTextureEffect::CreateTypeNames();
    KyDynamicEffectStateManager::Create();
    KyAddThreadCleanupCallback(&ReleaseThreadBlocks);
    KyStream::StaticInit();
    for (const Loader& loader : kLoaders) KyStream::RegisterLoader(loader.name, loader.create);
    KyRegisterExtraDataLoaders();
    KyMaterial::CreateRegistry();
    KyRenderListProcessor::CreateDefault();
    KyShaderFactory::CreateRegistries();
    KyImageConverter::InstallDefault();
    KyTexture::SetErrorTextureFormat(KyPixelFormat::FMT_R8G8B8A8);
    KySharedTextureTable::SetSearchAllFunction(&KySourceTexture::FindByFileName);
}

void KyMainShutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    KyImageConverter::ReleaseImageConverter();
    KyTexture::ReleaseErrorTextures();
    KySharedTextureTable::SetSearchAllFunction(nullptr);
    KyUnregisterExtraDataLoaders();
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    KyShaderFactory::DestroyRegistries();
    KyShaderConstantMap::ShutdownTables();
    KyShaderDeclaration::ShutdownUsageNames();
    KyReleaseDefaultProperties();
    KyTextureEffect::ReleaseTypeNames();
    KyDynamicEffectStateManager::Destroy();
    KyRemoveThreadCleanupCallback(&ReleaseThreadBlocks);
    KyStream::StaticShutdown();
    KyRenderer::ClearRenderer();
    KyRenderer::ClearReportHook();
    KyMaterial::DestroyRegistry();
    KyMaterialLibrary::RemoveAllLibraries();
    KyRenderListProcessor::ReleaseDefault();
    // Slabs go only when no list still uses a block.
    if (KyBlockPool::GetBlocksInUse() == 0) KyBlockPool::Shutdown();
    KySemanticAdapterTable::ShutdownNames();
    KyStandardSemantics::Shutdown();
}

bool KyMainIsInitialised() {
    return s_initialised;
}
