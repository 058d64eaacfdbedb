// The standard material outside a renderer, for fv_shadergen, fv_matview,
// the tests and the benchmarks: a standard material whose shaders record
// their configuration (RecordingStandardMaterial) with in-memory program
// caches compiling through the device layer, the programs of a pair of
// keys, and the 32 common programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/main/materials/KyStandardMaterial.h"
#include "tools/shadergen/DeviceProgramCache.h"
#include "tools/shadergen/RecordingFragmentShader.h"

namespace shadergen {

class RecordingStandardMaterial : public KyStandardMaterial {
public:
    // Registered under `name`, with the default fallbacks and two caches
    // of these profiles set.
    explicit RecordingStandardMaterial(const char* name = "FVRecordingStandardMaterial",
                                       const char* vertexProfile = "vs_3_0",
                                       const char* pixelProfile = "ps_3_0");

    KyShader* CreateShader(KyMaterialDescriptor* descriptor) override;
    // The declaration is built and checked; the recording shader keeps it.
    bool CreateShaderDeclaration(KyShader* shader, KyMaterialDescriptor* descriptor,
                                 const KyFragmentMaterialPassArray& passes,
                                 uint32_t passCount) override;

    DeviceProgramCache& GetVertexCache() const { return *m_spVertexCache; }
    DeviceProgramCache& GetPixelCache() const { return *m_spPixelCache; }

private:
    KyPointer<DeviceProgramCache> m_spVertexCache;
    KyPointer<DeviceProgramCache> m_spPixelCache;
};

// A program of a standard key (the words "%.8X" joined by "-"): its text
// form, text and uniforms; false with the reason.
struct StandardProgram {
    std::string description;
    DeviceProgram* program = nullptr;  // the cache's
    KyMaterialResourceArray uniforms{0, 1};
};
bool BuildStandardProgram(RecordingStandardMaterial& material, uint32_t programType,
                          const std::string& key, StandardProgram* out, std::string* error);
// Prints a program with its uniforms and their registers.
void PrintProgram(FILE* out, const char* kind, const std::string& key, const DeviceProgramCache& cache,
                  const DeviceProgram& program, const KyMaterialResourceArray& uniforms);

// The 32 common descriptors built into shaders: for each its material key
// and the pass keys it got (empty when it failed).
struct PrecacheResult {
    std::string materialKey;
    std::vector<std::string> passKeys;  // "vertex-key pixel-key" per pass
    bool built = false;
};
std::vector<PrecacheResult> PrecacheStandardPrograms(RecordingStandardMaterial& material);

}  // namespace shadergen
