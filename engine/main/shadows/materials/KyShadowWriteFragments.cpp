// The write materials' fragment records, their order per light kind, and
// the technique lookups of a write pass.
#include "engine/main/shadows/materials/KyShadowWriteFragments.h"

#include <new>

#include "engine/main/materials/fragments/KyFragmentSpec.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowTechnique.h"

using namespace KyFragmentText;

namespace {

constexpr const char* kDepthText =
    "\n    This fragment writes projected depth to all color component outputs.\n    ";
constexpr const char* kOpenGL = "OpenGL";
constexpr const char* kPS3 = "PS3";
constexpr const char* kPS30 = "ps_3_0";

// The tee of the directional and point libraries.
const KyFragmentSpec kTeeA = {
    "Vertex/Pixel", "TeeFloat4",
    "\n    This fragment splits and passes through a single float4 input into two \n    float4 outputs.\n    ",
    {{"float4", "Input"}},
    {{"float4", "Output1"}, {"float4", "Output2"}},
    {{kHlslCg, kAllPlatforms, kVP, "\n    Output1 = Input;\n    Output2 = Input;\n    "}}};

// The spot library's tee: the same code, its text laid out apart.
const KyFragmentSpec kTeeB = {
    "Vertex/Pixel", "TeeFloat4",
    "\n      This fragment splits and passes through a single float4 input into two\n      float4 outputs.\n    ",
    {{"float4", "Input"}},
    {{"float4", "Output1"}, {"float4", "Output2"}},
    {{kHlslCg, kAllPlatforms, kVP, "\n      Output1 = Input;\n      Output2 = Input;\n    "}}};

// The point library's writer: the distance from the light, which every
// face of a cube map measures alike.
const KyFragmentSpec kDepthDistance = {
    "Pixel", "WriteDepthToColor", kDepthText,
    {{"float3", "WorldViewVector", "ViewVector", "World"}},
    {{"float4", "OutputColor", "Color"}},
    {{kHlslCg, kAllPlatforms, kP,
      "\n    float Depth = dot(WorldViewVector, WorldViewVector);\n"
      "    OutputColor.x = sqrt(Depth);\n    OutputColor.yzw = 1.0f;\n    "}}};

// Depth after the perspective divide, unscaled: z = 3 with w = 4 writes 0.75 to x, and the other
// channels are filled with 1. The point and spot records carry the same fragment name, so which
// shader a technique gets depends on the library searched, not on the name alone.
const KyFragmentSpec kDepthPlain = {
    "Pixel", "WriteDepthToColor", kDepthText,
    {{"float4", "WorldPosProjected", "Position", "Proj"}},
    {{"float4", "OutputColor", "Color"}},
    {{kHlslCg, kAllPlatforms, kP,
      "\n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n"
      "    OutputColor.x = Depth;\n    OutputColor.yzw = 1.0f;\n    "}}};

// Where clip depth runs from -1 to 1 the map stores it moved into 0..1.
const KyFragmentSpec kDepthPerPlatform = {
    "Pixel", "WriteDepthToColor", kDepthText,
    {{"float4", "WorldPosProjected", "Position", "Proj"}},
    {{"float4", "OutputColor", "Color"}},
    {{kHlslCg, kDirect3DPlatforms, kP,
      "\n        \n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n"
      "    OutputColor.x = Depth;\n    OutputColor.yzw = 1.0f;\n    "},
     {kHlslCg, kOpenGL, kPS30,
      "       \n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n"
      "    Depth = Depth * 0.5 + 0.5;\n    OutputColor.x = Depth;\n    OutputColor.yzw = 1.0f;\n    "},
     {kHlslCg, kPS3, kPS30,
      "       \n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n"
      "    Depth = Depth * 0.5 + 0.5;\n    OutputColor.x = Depth;\n    OutputColor.yzw = 1.0f;\n    "}}};

// Stores depth and its square so that filtering the map still yields a variance: the mean of the
// squares minus the square of the mean. Depths 0.2 and 0.6 average to x = 0.4 and y = 0.2, giving
// 0.2 - 0.16 = 0.04.
const KyFragmentSpec kVarianceDepthPlain = {
    "Pixel", "WriteVSMDepthToColor", kDepthText,
    {{"float4", "WorldPosProjected", "Position", "Proj"}},
    {{"float4", "OutputColor", "Color"}},
    {{kHlslCg, kAllPlatforms, kP,
      "\n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n"
      "    OutputColor.x = Depth;\n    OutputColor.y = Depth * Depth;\n    OutputColor.zw = 1.0;\n    "}}};

// The shift into 0..1 comes before the squaring, so both channels describe the same depth: a z / w
// of 0 becomes 0.5 and stores 0.5 and 0.25. Squaring first would leave y at 0, and the variance
// worked out from the pair would be wrong.
const KyFragmentSpec kVarianceDepthPerPlatform = {
    "Pixel", "WriteVSMDepthToColor", kDepthText,
    {{"float4", "WorldPosProjected", "Position", "Proj"}},
    {{"float4", "OutputColor", "Color"}},
    {{kHlslCg, kDirect3DPlatforms, kP,
      "\n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n"
      "    OutputColor.x = Depth;\n    OutputColor.y = Depth * Depth;\n    OutputColor.zw = 1.0;\n    "},
     {kHlslCg, kOpenGL, kPS30,
      "\n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    Depth = Depth * 0.5 + 0.5;\n"
      "    OutputColor.x = Depth;\n    OutputColor.y = Depth * Depth;\n    OutputColor.zw = 1.0;\n    "},
     {kHlslCg, kPS3, kPS30,
      "\n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    Depth = Depth * 0.5 + 0.5;\n"
      "    OutputColor.x = Depth;\n    OutputColor.y = Depth * Depth;\n    OutputColor.zw = 1.0;\n    "}}};

// Each kind's records in the order they join its library, by light kind
// (directional, point, spot).
const KyFragmentSpec* const kDirectionalWriters[] = {&kDepthPlain, &kVarianceDepthPlain, &kTeeA};
// Holds no variance writer: a technique that names WriteVSMDepthToColor for point lights finds it
// only if another library in the search has it.
const KyFragmentSpec* const kPointWriters[] = {&kDepthDistance, &kTeeA};
const KyFragmentSpec* const kSpotWriters[] = {&kDepthPerPlatform, &kVarianceDepthPerPlatform, &kTeeB};

// A view of one of the static arrays above, owning nothing. A count of 0 stands for a light kind
// without records.
struct KindRecords {
    const KyFragmentSpec* const* specs;
    uint32_t count;
};

// The counts are written by hand and must match the arrays: one too small drops the last record
// from the library, one too large reads past the end. kNoLightKind (-1) turns into a huge unsigned
// value and lands in the default case.
KindRecords RecordsOf(uint32_t lightKind) {
    switch (lightKind) {
        case KyShadowTechnique::kDirectional: return {kDirectionalWriters, 3};
        case KyShadowTechnique::kPoint: return {kPointWriters, 2};
        case KyShadowTechnique::kSpot: return {kSpotWriters, 3};
        default: return {nullptr, 0};
    }
}

}  // namespace

KyMaterialNodeLibrary* KyShadowWriteFragments::CreateLibrary(uint32_t lightKind) {
    const KindRecords records = RecordsOf(lightKind);
    if (records.count == 0) return nullptr;
    auto* library = new (std::nothrow) KyMaterialNodeLibrary(kVersion);
    if (library == nullptr) return nullptr;
    for (uint32_t i = 0; i < records.count; ++i) {
        KyPointer<KyMaterialFragmentNode> fragment = KyBuildFragment(*records.specs[i]);
        if (!fragment || !library->AddNode(fragment)) {
            // The library still has reference count 0, so this pointer takes the first reference
            // and drops it on leaving the block, which frees the library. A partly filled library
            // is thus never handed out.
            KyPointer<KyMaterialNodeLibrary> discard(library);
            return nullptr;
        }
    }
    return library;
}

uint32_t KyShadowWriteFragments::GetFragmentCount(uint32_t lightKind) { return RecordsOf(lightKind).count; }

const char* KyShadowWriteFragments::GetFragmentName(uint32_t lightKind, uint32_t index) {
    const KindRecords records = RecordsOf(lightKind);
    // For an unknown kind the count is 0, so this test also keeps the null array from being read.
    return index < records.count ? records.specs[index]->name : nullptr;
}

const KyFragmentSpec* KyShadowWriteFragments::GetFragmentSpec(uint32_t lightKind, uint32_t index) {
    const KindRecords records = RecordsOf(lightKind);
    return index < records.count ? records.specs[index] : nullptr;
}

bool KyShadowWriteFragments::GetActiveTechniqueID(const KyShadowManager* manager, uint32_t slot, uint32_t& id) {
    // Cleared before the checks, so a failed lookup leaves 0 and not the caller's old value.
    id = 0;
    if (manager == nullptr || slot >= KyShadowManager::kActiveTechniqueSlots) return false;
    const KyShadowTechnique* technique = manager->GetActiveTechnique(static_cast<uint16_t>(slot));
    if (technique == nullptr) return false;
    // A technique that holds an active slot but was given no known id reports kNoSlot (16) here,
    // still with a true result. Turning away an id that is out of range or unregistered is left to
    // CopyWriteFragment.
    id = technique->GetKnownID();
    return true;
}

KyMaterialNode* KyShadowWriteFragments::CopyWriteFragment(const KyShadowManager* manager, uint32_t techniqueID,
                                                          uint32_t lightKind,
                                                          KyMaterialNodeLibrary* const* libraries,
                                                          uint32_t libraryCount) {
    // The range test has to come before the cast to 16 bits below: an id of 65536 would otherwise
    // narrow to 0 and select a different technique.
    if (manager == nullptr || techniqueID >= KyShadowManager::kKnownTechniqueIDs ||
        lightKind >= KyShadowTechnique::kLightKinds)
        return nullptr;
    const KyShadowTechnique* technique = manager->GetKnownTechniqueAt(static_cast<uint16_t>(techniqueID));
    if (technique == nullptr) return nullptr;
    const KyFixedString& name = technique->GetWriteFragmentName(lightKind);
    // A technique made without fragment names ends here, before any library is searched.
    if (name.GetText() == nullptr || name.GetText()[0] == '\0') return nullptr;
    // Array order decides which fragment wins. The light kind's own library belongs ahead of
    // others that may hold the same name, since WriteDepthToColor exists in all three kinds with
    // different code.
    for (uint32_t i = 0; i < libraryCount; ++i) {
        // Null entries are skipped, so a caller may leave a gap in the array.
        if (libraries[i] == nullptr) continue;
        // The first lookup, with false, only tests whether this library holds the name; the
        // second, with true, fetches the copy to return. The caller can then wire up its own node
        // and leave the library's as it is.
        if (libraries[i]->GetFragmentNode(name, false) != nullptr) return libraries[i]->GetFragmentNode(name, true);
    }
    return nullptr;
}
