// The standard material outside a renderer.
#include "tools/shadergen/StandardPrograms.h"

#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "tools/shadergen/ShadergenDemo.h"

namespace shadergen {

// Runs the standard material with shaders that record their setup and with one program cache per
// program type. The constructor sets each cache under the type it was created for, so the material
// has both before a program is requested. BuildStandardProgram goes from a key's text through its
// words to a descriptor and asks for that single program, while PrecacheStandardPrograms starts
// from whole material descriptors and reads the program keys back from the recorded passes. Both
// work on the caches of the material they are given.
RecordingStandardMaterial::RecordingStandardMaterial(const char* name, const char* vertexProfile,
                                                     const char* pixelProfile)
    : KyStandardMaterial(KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary(), name, 28, 0, 35, false),
      m_spVertexCache(new DeviceProgramCache(KyGPUProgram::kVertexProgram, vertexProfile)),
      m_spPixelCache(new DeviceProgramCache(KyGPUProgram::kPixelProgram, pixelProfile)) {
    SetProgramCache(m_spVertexCache, KyGPUProgram::kVertexProgram);
    SetProgramCache(m_spPixelCache, KyGPUProgram::kPixelProgram);
    AddDefaultFallbacks();
}

KyShader* RecordingStandardMaterial::CreateShader(KyMaterialDescriptor* descriptor) {
    // Null when memory runs out, instead of an exception. PrecacheStandardPrograms casts the
    // material's shaders to this type, so another class returned here would break that cast.
    return new (std::nothrow) RecordingFragmentShader(descriptor);
}

bool RecordingStandardMaterial::CreateShaderDeclaration(KyShader*, KyMaterialDescriptor* descriptor,
                                                        const KyFragmentMaterialPassArray&, uint32_t) {
    if (descriptor == nullptr) return false;
    // Only the success of the build matters for the answer; the pointer holding the declaration
    // ends with this function.
    KyPointer<KyShaderDeclaration> declaration =
        KyPointer<KyShaderDeclaration>::Adopt(BuildShaderDeclaration(*descriptor));
    return bool(declaration);
}

bool BuildStandardProgram(RecordingStandardMaterial& material, uint32_t programType, const std::string& key,
                          StandardProgram* out, std::string* error) {
    std::vector<uint32_t> words;
    std::string text;
    const bool pixel = programType == KyGPUProgram::kPixelProgram;
    // DescribeKey also rejects a key with more words than the descriptor has, which keeps the copy
    // loop below within count.
    if (!ParseKey(key, &words, error) || !DescribeKey(pixel, words, &out->description, error)) return false;
    const uint32_t count = pixel ? KyStandardPixelProgramDescriptor::kWordCount
                                 : KyStandardVertexProgramDescriptor::kWordCount;
    KyBitfieldDescriptor descriptor(pixel ? "KyStandardPixelProgramDescriptor" : "KyStandardVertexProgramDescriptor",
                                    count);
    for (size_t i = 0; i < words.size(); ++i) descriptor.GetWords()[i] = words[i];
    // A plain pointer that holds no reference, so it must not be used after the material and its
    // caches are gone.
    out->program = static_cast<DeviceProgram*>(material.FindProgram(programType, descriptor, out->uniforms));
    if (out->program == nullptr) {
        DeviceProgramCache& cache = pixel ? material.GetPixelCache() : material.GetVertexCache();
        *error = "the standard material builds no program for this key" +
                 (cache.GetLastError().empty() ? std::string() : ": " + cache.GetLastError());
        return false;
    }
    return true;
}

void PrintProgram(FILE* out, const char* kind, const std::string& key, const DeviceProgramCache& cache,
                  const DeviceProgram& program, const KyMaterialResourceArray& uniforms) {
    std::fprintf(out, "==== %s program %s (%s)\n%s", kind, key.c_str(), cache.GetProfile().c_str(),
                 program.GetText().c_str());
    std::fprintf(out, "---- %s uniforms and their registers:\n", kind);
    for (uint32_t i = 0; i < uniforms.GetSize(); ++i) {
        const KyMaterialResource* uniform = uniforms.GetAt(i);
        if (uniform == nullptr) continue;
        // The compiler chooses the registers, so each one is looked up by variable name in the
        // compiled program's constant table.
        const ConstantRegister reg = FindConstantRegister(program.GetConstantTable(), uniform->GetVariable().GetText());
        std::fprintf(out, "  %-10s %-18s %-4s (%u register%s, mapping \"%s\")\n", uniform->GetType().GetText(),
                     uniform->GetVariable().GetText(), RegisterName(reg).c_str(), reg.count,
                     reg.count == 1 ? "" : "s", uniform->GetSemantic().GetText());
    }
    std::fprintf(out, "\n");
}

std::vector<PrecacheResult> PrecacheStandardPrograms(RecordingStandardMaterial& material) {
    std::vector<PrecacheResult> results;
    for (uint32_t i = 0; i < KyStandardMaterial::kPrecacheCount; ++i) {
        KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(KyStandardMaterialDescriptor::kWordCount);
        KyStandardMaterial::BuildPrecacheDescriptor(i, *descriptor);
        PrecacheResult result;
        char key[KyFragmentMaterial::kMaxKey];
        KyFragmentMaterial::GetKeyText(*descriptor, key);
        // Copies the text out of the local buffer, which ends with this round of the loop.
        result.materialKey = key;
        auto* shader = static_cast<RecordingFragmentShader*>(material.GetShaderForDescriptor(descriptor));
        result.built = shader != nullptr;
        if (shader != nullptr) {
            for (const RecordingFragmentShader::Pass& pass : shader->GetPasses()) {
                std::string keys;
                for (const KyPointer<KyGPUProgram>& program : pass.programs) {
                    const auto* device = static_cast<const DeviceProgram*>(program.Get());
                    // A missing program is written as "-", so each pass line has two parts, vertex
                    // first. A pass with only the vertex program 0000000A reads "0000000A -".
                    keys += (keys.empty() ? "" : " ") + (device != nullptr ? device->GetKey() : std::string("-"));
                }
                result.passKeys.push_back(keys);
            }
        }
        // Failed descriptors are added too, with built false and no pass keys, so a result's
        // position equals its precache index.
        results.push_back(result);
    }
    return results;
}

}  // namespace shadergen
