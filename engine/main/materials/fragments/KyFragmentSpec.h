// How the standard fragment library writes its fragments down: one record
// per fragment (stage text, name, description, sockets in order, code
// blocks in order) in a table per family, and the builder that turns a
// record into a KyMaterialFragmentNode. The tables are constant data; the
// library builds fresh nodes from them on every call.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyMaterialFragmentNode.h"

// One socket. A null type ends a list. Empty texts are empty fields.
struct KyFragmentSocketSpec {
    const char* type = nullptr;
    const char* variable = nullptr;
    const char* semantic = "";
    const char* label = "";
    const char* defaultValue = "";  // "(1.0, 0.0)" and the like, or empty
    uint32_t count = 1;
};

// One code block. A null language ends the list.
struct KyFragmentBlockSpec {
    const char* language = nullptr;
    const char* platforms = nullptr;
    const char* targets = nullptr;
    const char* text = nullptr;
};

struct KyFragmentSpec {
    static constexpr uint32_t kMaxInputs = 18;
    static constexpr uint32_t kMaxOutputs = 4;
    static constexpr uint32_t kMaxBlocks = 4;

    const char* stage;
    const char* name;
    const char* description;
    KyFragmentSocketSpec inputs[kMaxInputs];
    KyFragmentSocketSpec outputs[kMaxOutputs];
    KyFragmentBlockSpec blocks[kMaxBlocks];
};

// A family's table: its records and their number.
struct KyFragmentFamily {
    const KyFragmentSpec* fragments;
    uint32_t count;
};

namespace KyFragmentFamilies {
// The six families, each in its own file.
KyFragmentFamily Transform();
KyFragmentFamily Texturing();
KyFragmentFamily Lighting();
KyFragmentFamily Shadow();
KyFragmentFamily Arithmetic();
KyFragmentFamily Venue();
}  // namespace KyFragmentFamilies

// A new node of the record (reference count 0); null when memory is out.
KyMaterialFragmentNode* KyBuildFragment(const KyFragmentSpec& spec);
// The standard library's record of that name (the first family holding
// it), for libraries that share its fragments; null for another name.
const KyFragmentSpec* KyFindStandardFragmentSpec(const char* name);

// The texts the families share.
namespace KyFragmentText {
constexpr const char* kHlslCg = "hlsl/Cg";
constexpr const char* kHlsl = "hlsl";
constexpr const char* kCg = "Cg";
constexpr const char* kAllPlatforms = "D3D11/D3D10/DX9/Xenon/PS3/OpenGL";
constexpr const char* kDirect3DPlatforms = "D3D11/D3D10/DX9/Xenon";
// Usable in vertex and pixel programs.
constexpr const char* kVP = "vs_1_1/ps_2_0/vs_4_0/ps_4_0/vs_5_0/ps_5_0";
// Pixel programs only.
constexpr const char* kP = "ps_2_0/ps_4_0/ps_5_0";
// The 4 x 4 percentage-closer filters: shader model 3 and above.
constexpr const char* kP3 = "ps_3_0/ps_4_0/ps_5_0";
// The split-shadow fragments.
constexpr const char* kS = "ps_2_0/ps_3_0/ps_4_0/ps_5_0";
// ComputePlanarCoordinates and MultiplyAlphaMask.
constexpr const char* kVP3 = "vs_1_1/ps_2_0/vs_3_0/ps_3_0/vs_4_0/ps_4_0/vs_5_0/ps_5_0";
}  // namespace KyFragmentText
