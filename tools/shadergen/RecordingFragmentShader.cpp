// The recording fragment shader.
#include "tools/shadergen/RecordingFragmentShader.h"

#include <cstdarg>
#include <cstdio>

#include "engine/main/shaders/KyBitfieldDescriptor.h"

namespace shadergen {

namespace {

// Records what a fragment material asks of its shader as pass records and lines of text.
// AppendPass has to come first: the other per-pass calls index m_passes with the number it hands
// out and refuse a pass that does not exist. Constant-map entries go through GetPassConstantMap,
// which creates the map on demand, and each entry method formats one line and gives it to Record.
// The flags in m_refusals make chosen steps answer failure before they store anything.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    return line;
}

// Passing null for %s is undefined, so a null string becomes empty text; a null key then shows as
// two spaces in a row.
const char* Text(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

uint32_t RecordingConstantMap::Record(std::string line) {
    // Tested before the push, so a refused entry leaves no trace in entries.
    if (refuse) return kErrorNotSupported;
    entries.push_back(std::move(line));
    return 0;
}

uint32_t RecordingConstantMap::AddPredefinedEntry(const char* key, uint32_t extra,
                                                  const char* variableName) {
    return Record(Format("predefined %s %u %s", Text(key), extra, Text(variableName)));
}

uint32_t RecordingConstantMap::AddAttributeEntry(const char* key, uint32_t attributeType,
                                                 uint32_t extra, uint32_t dataSize,
                                                 uint32_t elementSize) {
    return Record(
        Format("attribute %s %u %u %u %u", Text(key), attributeType, extra, dataSize, elementSize));
}

// The data pointer is left out of the line: an address can differ from run to run, which would
// spoil a comparison of the text.
uint32_t RecordingConstantMap::AddGlobalEntry(const char* key, uint32_t attributeType,
                                              uint32_t extra, uint32_t dataSize,
                                              uint32_t elementSize, const void*) {
    return Record(
        Format("global %s %u %u %u %u", Text(key), attributeType, extra, dataSize, elementSize));
}

uint32_t RecordingConstantMap::AddObjectEntry(const char* key, const char* variableName,
                                              uint32_t extra, uint32_t objectType, uint32_t count) {
    return Record(
        Format("object %s %s %u %u %u", Text(key), Text(variableName), extra, objectType, count));
}

RecordingFragmentShader::RecordingFragmentShader(KyMaterialDescriptor* descriptor,
                                                 ShaderRefusals refusals)
    : m_kDescriptor(descriptor), m_refusals(refusals) {}

bool RecordingFragmentShader::AppendPass(uint32_t& passIndex) {
    if (m_refusals.appendPass) return false;
    // The index is the size before the pass is added, so the first pass gets 0. Adding may move
    // the stored passes, so a Pass reference taken from GetPasses must not be used after another
    // AppendPass.
    passIndex = static_cast<uint32_t>(m_passes.size());
    m_passes.emplace_back();
    return true;
}

bool RecordingFragmentShader::SetPassAlphaBlend(uint32_t pass, bool enable, bool keepSource,
                                                uint32_t sourceBlend, bool keepDestination,
                                                uint32_t destinationBlend) {
    if (m_refusals.blending || pass >= m_passes.size()) return false;
    // A later call replaces the line. Enabled, with source blend 5 and a kept destination, it
    // reads "on 5 kept". The temporary strings live until the whole statement ends, so their
    // c_str() pointers are valid inside Format.
    m_passes[pass].blending =
        Format("%s %s %s", enable ? "on" : "off",
               keepSource ? "kept" : std::to_string(sourceBlend).c_str(),
               keepDestination ? "kept" : std::to_string(destinationBlend).c_str());
    return true;
}

bool RecordingFragmentShader::SetUsesRenderState(bool uses) {
    m_bUsesRenderState = uses;
    return true;
}

bool RecordingFragmentShader::SetPassProgram(uint32_t pass, KyGPUProgram* program,
                                             uint32_t& programType) {
    if (m_refusals.program || pass >= m_passes.size() || program == nullptr) return false;
    programType = program->GetProgramType();
    if (programType < 2) m_passes[pass].programs[programType] = program;
    return true;
}

KyShaderConstantMap* RecordingFragmentShader::GetPassConstantMap(uint32_t pass,
                                                                 uint32_t programType) {
    if (m_refusals.constantMap || pass >= m_passes.size() || programType >= 2) return nullptr;
    // A reference to the pass's own slot, so a map created here is stored there and the next call
    // for this pass and type returns the same one.
    KyPointer<RecordingConstantMap>& map = m_passes[pass].maps[programType];
    if (!map) {
        map = new (std::nothrow) RecordingConstantMap();
        // The flag is copied once, when the map is created.
        if (map) map->refuse = m_refusals.mapEntries;
    }
    return map;
}

bool RecordingFragmentShader::AssignTextureSampler(uint32_t pass, int32_t& samplerIndex,
                                                   const KyFixedString& mapName,
                                                   const KyFixedString& variableName,
                                                   uint32_t mapIndex) {
    if (m_refusals.samplers || pass >= m_passes.size()) return false;
    // Stages count up per pass in order of assignment, so a pass's third sampler gets 2. The index
    // is set before the line is formatted because the line ends with it.
    samplerIndex = static_cast<int32_t>(m_passes[pass].samplers.size());
    m_passes[pass].samplers.push_back(Format("%s %s %u -> %d", Text(mapName.GetText()),
                                             Text(variableName.GetText()), mapIndex, samplerIndex));
    return true;
}

}  // namespace shadergen
