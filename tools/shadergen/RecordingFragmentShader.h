// A fragment shader that records how a fragment material configures it:
// its passes with their blending and programs, every constant-map entry
// and texture sampler, as lines of text tests compare. Each step can be
// told to refuse, as a renderer's shader may.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/materials/KyGPUProgram.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderConstantMap.h"

namespace shadergen {

// Records its entries; answers 0, or kErrorNotSupported while refusing.
class RecordingConstantMap : public KyShaderConstantMap {
public:
    uint32_t AddPredefinedEntry(const char* key, uint32_t extra, const char* variableName) override;
    uint32_t AddAttributeEntry(const char* key, uint32_t attributeType, uint32_t extra,
                               uint32_t dataSize, uint32_t elementSize) override;
    uint32_t AddGlobalEntry(const char* key, uint32_t attributeType, uint32_t extra,
                            uint32_t dataSize, uint32_t elementSize,
                            const void* globalData) override;
    uint32_t AddObjectEntry(const char* key, const char* variableName, uint32_t extra,
                            uint32_t objectType, uint32_t count) override;

    std::vector<std::string> entries;
    bool refuse = false;

private:
    uint32_t Record(std::string line);
};

// What each call of a recording shader answers; everything is accepted unless told.
struct ShaderRefusals {
    bool notConfigurable = false;  // IsConfigurable is false
    bool appendPass = false;
    bool blending = false;
    bool program = false;
    bool constantMap = false;  // no constant map
    bool mapEntries = false;   // the maps refuse their entries
    bool samplers = false;
};

class RecordingFragmentShader : public KyShader {
public:
    struct Pass {
        KyPointer<KyGPUProgram> programs[2];  // vertex, pixel
        KyPointer<RecordingConstantMap> maps[2];
        std::string blending;               // "enable src dst" when set
        std::vector<std::string> samplers;  // "map variable index -> stage"
    };

    explicit RecordingFragmentShader(KyMaterialDescriptor* descriptor,
                                     ShaderRefusals refusals = {});

    bool IsConfigurable() const override { return !m_refusals.notConfigurable; }
    bool AppendPass(uint32_t& passIndex) override;
    bool SetPassAlphaBlend(uint32_t pass, bool enable, bool keepSource, uint32_t sourceBlend,
                           bool keepDestination, uint32_t destinationBlend) override;
    bool SetUsesRenderState(bool uses) override;
    bool SetPassProgram(uint32_t pass, KyGPUProgram* program, uint32_t& programType) override;
    KyShaderConstantMap* GetPassConstantMap(uint32_t pass, uint32_t programType) override;
    bool AssignTextureSampler(uint32_t pass, int32_t& samplerIndex, const KyFixedString& mapName,
                              const KyFixedString& variableName, uint32_t mapIndex) override;
    KyShaderInstanceDescriptor* GetInstanceDescriptor() const override {
        return const_cast<KyFragmentShaderInstanceDescriptor*>(&m_kDescriptor);
    }

    const std::vector<Pass>& GetPasses() const { return m_passes; }
    KyMaterialDescriptor* GetDescriptor() const { return m_kDescriptor.GetDescriptor(); }

private:
    KyFragmentShaderInstanceDescriptor m_kDescriptor;
    ShaderRefusals m_refusals;
    std::vector<Pass> m_passes;
    bool m_bUsesRenderState = false;
};

}  // namespace shadergen
