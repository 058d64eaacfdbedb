// What binary shaders keep in the engine's own numbering, turned into the
// renderer's Direct3D 9 objects: render states into a render-state group,
// texture-stage and sampler states into a stage's state group, a vertex
// packing definition into a shader declaration.
//
// Engine render state n (0-102) is the n-th Direct3D 9 render state in
// ascending order; texture-stage states 0-16 and sampler states 0-12 have
// tables of their own. Entries whose state or value has no conversion, and
// entries whose value a map names, are skipped without a message. Sampler
// states keep the engine's number (the stage converts it when it sets the
// device); one whose value the texture map gives is stored as 0x7FFFFFFF
// and marked.
//
// Main thread (where binary shaders are built).
#pragma once

#include <cstdint>

#include "engine/dx9/binary/ksb/KSBShader.h"

class KyD3DRenderStateGroup;
class KyD3DStageStateGroup;
class KyShaderDeclaration;

// Each false for an empty group, else true.
bool ConvertRenderStates(const KSBStateGroup& group, KyD3DRenderStateGroup& target);
bool ConvertTextureStageStates(const KSBStateGroup& group, KyD3DStageStateGroup& target);
bool ConvertSamplerStates(const KSBStateGroup& group, KyD3DStageStateGroup& target);

// The single conversions (false: no conversion, the entry is skipped).
bool ConvertRenderState(uint32_t engineState, uint32_t engineValue, uint32_t& state, uint32_t& value);
bool ConvertTextureStageState(uint32_t engineState, uint32_t engineValue, uint32_t& state, uint32_t& value);
bool ConvertSamplerValue(uint32_t engineState, uint32_t engineValue, uint32_t& value);

// A new declaration (counted by the caller), or null. Each distinct stream
// number becomes a stream of the declaration, in ascending order, and each
// stream numbers its own entries from 0 in list order. A stream number of
// 64 or more, or a usage past the table (14 names none), refuses the
// definition.
KyShaderDeclaration* ConvertPackingDefinition(const KSBPackingDef& definition);
// Packing type to declaration type (0xFFFFFFFF: none).
uint32_t ConvertPackingType(uint32_t packingType);
// Whether an element of type 4 carries "BLENDINDICES" (the shader then
// reads blend indices as a Direct3D colour).
bool DeclarationHasColorBlendIndices(const KyShaderDeclaration& declaration);
