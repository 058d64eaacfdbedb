// Start-up and shutdown of the scene-graph library.
#include "engine/main/system/KyMain.h"

#include "engine/main/containers/KyBlockPool.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/geometry/KyAdditionalGeometryData.h"
#include "engine/main/geometry/KyLines.h"
#include "engine/main/geometry/KyParticles.h"
#include "engine/main/geometry/KyScreenElements.h"
#include "engine/main/geometry/KyScreenGeometry.h"
#include "engine/main/geometry/KyScreenSpaceCamera.h"
#include "engine/main/geometry/KySkinInstance.h"
#include "engine/main/geometry/KyTriStrips.h"
#include "engine/main/image/KyImageConverter.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/materials/KyMaterialLibrary.h"
#include "engine/main/materials/KySingleShaderMaterialLibrary.h"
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
#include "engine/main/scene/KyLoadedControllerTargets.h"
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
#include "engine/main/system/KyDX9LookupTables.h"
#include "engine/main/system/KyThreadCleanup.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Makes a repeated KyMainInit or KyMainShutdown do nothing. Both change it on entry, before their
// work, so it reads true while start-up is still running and false while shutdown still is. It is
// a plain bool, so the two calls must not overlap on different threads.
bool s_initialised = false;

// Every class a scene-graph file may name, in registration order. Four
// names are served by another class: "KyClusterAccumulator" by the alpha
// accumulator, "KyCollisionSwitch" by a plain node, and the two auto-normal
// particle names by the particle classes.
struct Loader {
    // The name a file uses for the class, which need not be the class that `create` builds. It is
    // a string literal, so the pointer KyMainGetLoaderName hands out stays valid.
    const char* name;
    KyObjectCreateFunction create;
};
// KyMainInit and KyMainShutdown both walk this array, so one entry covers registering and
// unregistering. The position is also the index KyMainGetLoaderName takes: 8 gives
// "KyClusterAccumulator", whose objects are of class KyAlphaAccumulator.
const Loader kLoaders[] = {
    {"KyAlphaAccumulator", &KyCreateObject<KyAlphaAccumulator>},
    {"KyAlphaProperty", &KyCreateObject<KyAlphaProperty>},
    {"KyAmbientLight", &KyCreateObject<KyAmbientLight>},
    {"KyBillboardNode", &KyCreateObject<KyBillboardNode>},
    {"KyBinaryExtraData", &KyCreateObject<KyBinaryExtraData>},
    {"KyBooleanExtraData", &KyCreateObject<KyBooleanExtraData>},
    {"KyBSPNode", &KyCreateObject<KyBSPNode>},
    {"KyCamera", &KyCreateObject<KyCamera>},
    {"KyClusterAccumulator", &KyCreateObject<KyAlphaAccumulator>},
    {"KyCollisionSwitch", &KyCreateObject<KyNode>},
    {"KyColorExtraData", &KyCreateObject<KyColorExtraData>},
    {"KyDefaultAVObjectPalette", &KyCreateObject<KyDefaultAVObjectPalette>},
    {"KyDirectionalLight", &KyCreateObject<KyDirectionalLight>},
    {"KyDitherProperty", &KyCreateObject<KyDitherProperty>},
    {"KyExtraData", &KyCreateObject<KyExtraData>},
    {"KyFloatExtraData", &KyCreateObject<KyFloatExtraData>},
    {"KyFloatsExtraData", &KyCreateObject<KyFloatsExtraData>},
    {"KyFogProperty", &KyCreateObject<KyFogProperty>},
    {"KyIntegerExtraData", &KyCreateObject<KyIntegerExtraData>},
    {"KyIntegersExtraData", &KyCreateObject<KyIntegersExtraData>},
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
    {"KySourceTexture", &KyCreateObject<KySourceTexture>},
    {"KySourceCubeMap", &KyCreateObject<KySourceCubeMap>},
    {"KySpecularProperty", &KyCreateObject<KySpecularProperty>},
    {"KySpotLight", &KyCreateObject<KySpotLight>},
    {"KyStencilProperty", &KyCreateObject<KyStencilProperty>},
    {"KyStringExtraData", &KyCreateObject<KyStringExtraData>},
    {"KyStringsExtraData", &KyCreateObject<KyStringsExtraData>},
    {"KySwitchNode", &KyCreateObject<KySwitchNode>},
    {"KySwitchStringExtraData", &KyCreateObject<KySwitchStringExtraData>},
    {"KyTextureEffect", &KyCreateObject<KyTextureEffect>},
    {"KyTexturingProperty", &KyCreateObject<KyTexturingProperty>},
    {"KyVectorExtraData", &KyCreateObject<KyVectorExtraData>},
    {"KyVertexColorProperty", &KyCreateObject<KyVertexColorProperty>},
    {"KyVertWeightsExtraData", &KyCreateObject<KyVertWeightsExtraData>},
    {"KyWireframeProperty", &KyCreateObject<KyWireframeProperty>},
    {"KyZBufferProperty", &KyCreateObject<KyZBufferProperty>},
    {"KyAutoNormalParticles", &KyCreateObject<KyParticles>},
    {"KyAutoNormalParticlesData", &KyCreateObject<KyParticlesData>},
    {"KyAdditionalGeometryData", &KyCreateObject<KyAdditionalGeometryData>},
    {"KyLines", &KyCreateObject<KyLines>},
    {"KyLinesData", &KyCreateObject<KyLinesData>},
    {"KyParticles", &KyCreateObject<KyParticles>},
    {"KyParticlesData", &KyCreateObject<KyParticlesData>},
    {"KyScreenElements", &KyCreateObject<KyScreenElements>},
    {"KyScreenElementsData", &KyCreateObject<KyScreenElementsData>},
    {"KyScreenGeometry", &KyCreateObject<KyScreenGeometry>},
    {"KyScreenGeometryData", &KyCreateObject<KyScreenGeometryData>},
    {"KyScreenPolygon", &KyCreateObject<KyScreenPolygon>},
    {"KyScreenSpaceCamera", &KyCreateObject<KyScreenSpaceCamera>},
    {"KyScreenTexture", &KyCreateObject<KyScreenTexture>},
    {"KySkinData", &KyCreateObject<KySkinData>},
    {"KySkinInstance", &KyCreateObject<KySkinInstance>},
    {"KySkinPartition", &KyCreateObject<KySkinPartition>},
    {"KyTriShape", &KyCreateObject<KyTriShape>},
    {"KyTriShapeData", &KyCreateObject<KyTriShapeData>},
    {"KyTriShapeDynamicData", &KyCreateObject<KyTriShapeDynamicData>},
    {"KyTriStrips", &KyCreateObject<KyTriStrips>},
    {"KyTriStripsData", &KyCreateObject<KyTriStripsData>},
};
// KyMainGetLoaderName checks its index against kKyMainLoaderCount and not against the array, so a
// count larger than the array would let it read past the end. A new entry needs the constant
// raised with it.
static_assert(sizeof(kLoaders) / sizeof(kLoaders[0]) == kKyMainLoaderCount);

// Names other modules read while the library runs (empty outside it).
const char* const kStartupNameTexts[] = {
    "Render Click", "Render Frame", "Render Step", "Render View", "DirShadow", "PointShadow",
    "SpotShadow", "ShadowCubeMap", "GreyscaleNoise", "KyPCFShadowTechnique", "KyPSSMShadowClickGenerator",
};
// Only the number of names is checked. Their order must follow KyMainName too, since KyMainGetName
// uses the value as the index: value 4 reads "DirShadow".
static_assert(sizeof(kStartupNameTexts) / sizeof(kStartupNameTexts[0]) == kKyMainNameCount);
// KyMainGetName returns references into this array, so they stay valid across shutdown but then
// read an empty name.
KyFixedString s_startupNames[kKyMainNameCount];

// Holds a reference to the library from KyMainInit until KyMainShutdown clears it.
KyPointer<KyMaterialLibrary> s_singleShaderLibrary;

// A named function, since the same address must be given to add the callback at start-up and to
// remove it at shutdown.
void ReleaseThreadBlocks() {
    KyBlockPool::ReleaseThreadCache();
}

// Constant initialisation puts the zero in place before any constructor runs, so the registration
// below receives a counter that is already set.
uint32_t s_mainRegistrations = 0;
// Built during static construction. It passes on KyMainInit and KyMainShutdown by address; nothing
// in this file calls them directly. KyRunThreadCleanupCallbacks goes with them, as the counterpart
// of the callback that KyMainInit adds.
const tov::LibraryRegistration s_mainLibrary(s_mainRegistrations, "KyMain", &KyMainInit, &KyMainShutdown,
                                             nullptr, &KyRunThreadCleanupCallbacks, "KySystem");

}  // namespace

void KyMainInit() {
    if (s_initialised) return;
    s_initialised = true;
    // Engine-wide tables: the names first, the tables after them copy
    // from them.
    KyStandardSemantics::Initialize();
    KySemanticAdapterTable::InitNames();
    KyShaderConstantMap::InitTables();
    KyTextureEffect::CreateTypeNames();
    KyCreateDefaultProperties();
    KyDX9LookupTables::Initialize();
    KyShaderDeclaration::InitUsageNames();
    KyDynamicEffectStateManager::Create();
    KyImageConverter::InstallDefault();
    KyStream::StaticInit();
    // The loaders go in after KyStream::StaticInit and, in KyMainShutdown, come out before
    // KyStream::StaticShutdown, so they are registered only between those two calls.
    for (const Loader& loader : kLoaders) KyStream::RegisterLoader(loader.name, loader.create);
    KyStream::SetLoadEndFunction(&KyDropControllerTargetsOutsideLoad);
    KyScreenGeometryData::CreateElementPool();
    KyTexture::SetErrorTextureFormat(KyPixelFormat::FMT_R8G8B8A8);
    // A failed allocation leaves this pointer null and start-up goes on.
    s_singleShaderLibrary =
        new (std::nothrow) KySingleShaderMaterialLibrary(KyFixedString("KySingleShaderMaterialLibrary"));
    KyMaterial::CreateRegistry();
    // The names are made here and not by static initialisers, so they are filled again when the
    // library is started anew after a shutdown has emptied them.
    for (uint32_t i = 0; i < kKyMainNameCount; ++i) s_startupNames[i] = KyFixedString(kStartupNameTexts[i]);
    KyRenderListProcessor::CreateDefault();
    KyShaderFactory::CreateRegistries();
    KyAddThreadCleanupCallback(&ReleaseThreadBlocks);
    // From here on a table with search-all set can reach FindByFileName for a name it lacks; until
    // then GetTexture sees a null function and answers null.
    KySharedTextureTable::SetSearchAllFunction(&KySourceTexture::FindByFileName);
}

void KyMainShutdown() {
    if (!s_initialised) return;
    s_initialised = false;
    // The names come from the array that start-up used, so those served by another class, such as
    // "KyCollisionSwitch", are unregistered as well.
    for (const Loader& loader : kLoaders) KyStream::UnregisterLoader(loader.name);
    KyScreenGeometryData::DestroyElementPool();
    KyShaderFactory::DestroyRegistries();
    KyShaderConstantMap::ShutdownTables();
    KyTextureEffect::ReleaseTypeNames();
    KyShaderDeclaration::ShutdownUsageNames();
    KyReleaseDefaultProperties();
    KyDynamicEffectStateManager::Destroy();
    KyImageConverter::ReleaseImageConverter();
    // Cleared before StaticShutdown. A table that outlives the library then answers null for a
    // name it lacks and no longer calls the search.
    KySharedTextureTable::SetSearchAllFunction(nullptr);
    KyStream::StaticShutdown();
    KyRenderer::ClearRenderer();
    KyRenderer::ClearReportHook();
    KyTexture::ReleaseErrorTextures();
    KyMaterial::DestroyRegistry();
    // This reference goes before RemoveAllLibraries, so that the pointer here does not keep the
    // library alive beyond that call.
    s_singleShaderLibrary = nullptr;
    KyMaterialLibrary::RemoveAllLibraries();
    KyRenderListProcessor::ReleaseDefault();
    // Assigning empty strings gives up the names and puts the array back in its state before
    // start-up.
    for (KyFixedString& name : s_startupNames) name = KyFixedString();
    // The block pool's hook goes first, then its slabs, when no list still
    // uses a block; the calling thread's chain goes with them.
    KyRemoveThreadCleanupCallback(&ReleaseThreadBlocks);
    // With blocks still in use the slabs stay allocated, because the lists would otherwise point
    // into freed memory.
    if (KyBlockPool::GetBlocksInUse() == 0) KyBlockPool::Shutdown();
    // These two were started first, the semantics before the adapter names. They go last and in
    // reverse order, after the tables that copied from them.
    KySemanticAdapterTable::ShutdownNames();
    KyStandardSemantics::Shutdown();
}

// The index is unsigned, so one comparison covers the whole range. A caller can count up from 0
// until null ends the list.
const char* KyMainGetLoaderName(uint32_t index) {
    return index < kKyMainLoaderCount ? kLoaders[index].name : nullptr;
}

// A value past the last name gives an empty one. kNone is static because a reference is returned,
// and an ordinary local would be gone by then.
const KyFixedString& KyMainGetName(KyMainName name) {
    static const KyFixedString kNone;
    return name < kKyMainNameCount ? s_startupNames[name] : kNone;
}

bool KyMainIsInitialised() {
    return s_initialised;
}
