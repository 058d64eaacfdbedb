// The state and value names of effect texts (EffectStateNames.cpp holds
// the tables, EffectStates.cpp the look-ups).
#pragma once

#include <cstdint>
#include <string>

namespace gpu::detail {

struct EffectName {
    const char* name;  // null ends a table
    uint32_t value;
};

// What a state assignment of a pass or a sampler_state block sets.
enum class EffectStateKind : uint32_t {
    kRender = 0,        // SetRenderState(state, value)
    kSampler = 1,       // SetSamplerState(index, state, value)
    kVertexShader = 2,  // the pass's vertex program
    kPixelShader = 3,   // the pass's pixel program
    kTexture = 4,       // a sampler's texture (sampler_state's Texture)
};

// A state by its effect name; false for a name no table has. `sampler`
// chooses the sampler_state names (with Texture) over the pass names.
bool FindEffectState(const std::string& name, bool sampler, EffectStateKind* kind, uint32_t* state);
// A value name of the state (TRUE/FALSE for every state); false when the
// state takes no such name.
bool FindEffectStateValue(EffectStateKind kind, uint32_t state, const std::string& name, uint32_t* value);
// Whether the state's value is a float's bits (fog start, depth bias...).
bool IsFloatState(EffectStateKind kind, uint32_t state);

}  // namespace gpu::detail
