// What an effect technique says about itself: the shader it implements
// (name and implementation number), the shader models of its passes, and
// the settings its annotations give (bones per partition, the tangent-frame
// method and source set, engine render and light state, software vertex
// processing, the semantic adapter table). ParseTechnique fills one from the
// effect; the technique copies what it keeps. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/shaders/KySemanticAdapterTable.h"
#include "platform/gpu/D3DXEffect.h"
#include "tov/Strings/InternedString.h"

struct KyD3DXEffectTechniqueDesc {
    // Tangent-frame (normal, binormal, tangent) methods.
    static constexpr uint32_t kNbtNone = 0;
    static constexpr uint32_t kNbtEngine = 0x1000;
    static constexpr uint32_t kNbtAti = 0x3000;
    // The source texture coordinate set meaning "the default one".
    static constexpr uint32_t kNbtDefaultSet = 0xFFFF;

    KyFixedString shaderName;     // the technique name when no annotation gives one
    KyFixedString techniqueName;  // the name in the effect
    KyFixedString description;
    uint32_t implementation = 0;
    uint32_t pixelShaderVersion = 0;   // the highest of the passes' pixel programs, 0 for none
    uint32_t vertexShaderVersion = 0;  // likewise for the vertex programs
    uint32_t userVersion = 0;
    uint32_t bonesPerPartition = 0;
    uint32_t nbtMethod = kNbtNone;
    uint32_t nbtSourceSet = kNbtDefaultSet;
    bool usesEngineRenderState = false;
    bool usesEngineLightState = false;
    bool blendIndicesAsD3DColor = false;
    bool softwareVertexProcessingRequired = false;
    bool softwareVertexProcessingFallback = false;
    bool hasSemanticAdapterTable = false;  // the annotation parsed
    KySemanticAdapterTable semanticAdapterTable;
};

// Fills the description of the effect's technique `index`; false when
// there is no such technique. Annotation problems are warnings through the
// shader factory's report; the technique is still described.
bool ParseTechnique(gpu::ID3DXEffect* effect, uint32_t index, KyD3DXEffectTechniqueDesc& desc);
