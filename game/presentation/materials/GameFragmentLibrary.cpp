// The game fragment library: four records in the standard library's form,
// built into fresh nodes on every call.
#include "game/presentation/materials/GameFragmentLibrary.h"

#include <new>

#include "engine/main/materials/fragments/KyFragmentSpec.h"

namespace {

// Describes four small pixel fragments as constant records and turns them into library nodes. Each
// public builder hands one record to Append, which makes a node from it and puts that node in the
// caller's library. TQCreateGameFragmentLibrary runs the four builders in turn on a new library
// and gives back either the full set or null. The records are read-only and shared, while nodes
// and libraries are made anew on each call.
constexpr const char* kPlatforms = "D3D11/D3D10/DX9/Xenon/PS3";
constexpr const char* kAnyStage = "vs_1_1/ps_2_0/vs_3_0/ps_3_0/vs_4_0/ps_4_0/vs_5_0/ps_5_0";
// The crowd's fragments use screen-space derivatives: shader model 3 up.
constexpr const char* kModel3 = "vs_3_0/ps_3_0/vs_4_0/ps_4_0/vs_5_0/ps_5_0";

// The position arrives already projected; the code only picks x, y and w and leaves the division
// by w to whoever samples with the result. A position of (2, 1, z, 4) gives (2, 1, 4), which
// stands for the point (0.5, 0.25).
const KyFragmentSpec kComputePlanarCoordinates = {
    "Pixel", "ComputePlanarCoordinates",
    "\n      This fragment transforms the world position through the world view projective\n      matrix\n    ",
    {{"float4", "ProjPos", "Position"}},
    {{"float3", "PlanarTex", "TexCoord"}},
    {{KyFragmentText::kHlslCg, kPlatforms, kAnyStage,
      "    PlanarTex = float3(ProjPos.x, ProjPos.y, ProjPos.w);\n"}}};

// Only the red channel acts as the mask: red 0.5 on an alpha of 0.5 gives 0.25, red 1 leaves the
// alpha alone and red 0 clears it.
const KyFragmentSpec kMultiplyAlphaMask = {
    "Pixel", "MultiplyAlphaMask",
    "\n      This fragment mulitplies the color.r value with the out alpha\n    ",
    {{"float4", "Color", "Color"}, {"float", "Alpha", "Opacity"}},
    {{"float", "Output", "Opacity"}},
    {{KyFragmentText::kHlslCg, kPlatforms, kAnyStage, "    Output = Alpha * Color.r;\n"}}};

// The texture's alpha above one half is a height that bends the normal;
// the opacity doubles towards an opaque core.
const KyFragmentSpec kCrowdFragment = {
    "Pixel", "CrowdFragment",
    "\n      This fragment computes the normal given a height value and scale value.\n    ",
    {{"float", "Alpha", "Opacity"},
     {"float", "NormalScale", "TexCoord"},
     {"float3", "WorldNormalIn", "Normal", "World"},
     {"float3", "WorldBinormalIn", "Binormal", "World"},
     {"float3", "WorldTangentIn", "Tangent", "World"}},
    {{"float3", "WorldNormalOut", "Normal", "World"}, {"float", "OpacityOut", "Opacity"}},
    {{KyFragmentText::kHlslCg, kPlatforms, kModel3,
      "    float v = NormalScale * (max(Alpha - 0.5, 0.0) * 20.0);\n"
      "    float3 x = float3(1.0, 0.0, ddx(v));\n"
      "    float3 y = float3(0.0, 1.0, ddy(v));\n"
      "    float3 bumpNormal = normalize(cross(x, y));\n"
      "    float3x3 frame = transpose(float3x3(WorldTangentIn, WorldBinormalIn, WorldNormalIn));\n"
      "    WorldNormalOut = normalize(mul(frame, bumpNormal));\n"
      "    OpacityOut = min(Alpha * 2.0, 1.0);\n"}}};

// The depth from [-1, 1] to [0, 1].
const KyFragmentSpec kCrowdNormalScale = {
    "Pixel", "CrowdNormalScale",
    "\n      This fragment computes the normal scale given the projected position.\n    ",
    {{"float4", "ProjPos", "Position"}},
    {{"float", "NormalScale", "TexCoord"}},
    {{KyFragmentText::kHlslCg, kPlatforms, kModel3,
      "    NormalScale = ((ProjPos.z / ProjPos.w) + 1.0) * 0.5;\n"}}};

// The local pointer holds the node while it is added, so a node the library does not take is
// released on return. A failed build ends here, before AddNode is reached.
bool Append(KyMaterialNodeLibrary& library, const KyFragmentSpec& spec) {
    KyPointer<KyMaterialFragmentNode> node = KyBuildFragment(spec);
    return node && library.AddNode(node);
}

}  // namespace

bool TQAddComputePlanarCoordinates(KyMaterialNodeLibrary& library) {
    return Append(library, kComputePlanarCoordinates);
}
bool TQAddMultiplyAlphaMask(KyMaterialNodeLibrary& library) { return Append(library, kMultiplyAlphaMask); }
bool TQAddCrowdFragment(KyMaterialNodeLibrary& library) { return Append(library, kCrowdFragment); }
bool TQAddCrowdNormalScale(KyMaterialNodeLibrary& library) { return Append(library, kCrowdNormalScale); }

KyMaterialNodeLibrary* TQCreateGameFragmentLibrary() {
    auto* library = new (std::nothrow) KyMaterialNodeLibrary(kTQGameFragmentLibraryId);
    if (library == nullptr) return nullptr;
    // The tests run left to right and stop at the first failure, so the library may hold some of
    // the nodes when the branch is entered.
    if (!TQAddComputePlanarCoordinates(*library) || !TQAddMultiplyAlphaMask(*library) ||
        !TQAddCrowdFragment(*library) || !TQAddCrowdNormalScale(*library)) {
        // The library still has a reference count of 0, so nothing else would free it. Taking and
        // dropping one reference here destroys it.
        KyPointer<KyMaterialNodeLibrary> discard(library);
        return nullptr;
    }
    return library;
}
