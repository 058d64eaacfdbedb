// What an effect holds once its text is read: parameters with their
// annotations and values, techniques of passes with their state
// assignments and program statements. EffectParser.cpp fills it from the
// preprocessed text, Effect.cpp serves the ID3DXEffect calls over it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/D3DXEffect.h"
#include "platform/gpu/d3dx/EffectStates.h"

namespace gpu::detail {

struct EffectParameter;

// One assignment of a pass or a sampler_state block.
struct EffectState {
    EffectStateKind kind = EffectStateKind::kRender;
    uint32_t state = 0;                        // the D3DRS_ / D3DSAMP_ code
    uint32_t index = 0;                        // Name[index] (sampler and stage states)
    uint32_t value = 0;                        // numbers and value names
    std::string parameter;                     // "<name>": the value is a parameter's
    std::string profile, entryPoint;           // programs: compile profile Entry()
    int line = 0;
};

struct EffectParameter {
    std::string name;
    std::string semantic;  // empty: none
    D3DXPARAMETER_CLASS parameterClass = D3DXPC_SCALAR;
    D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
    uint32_t rows = 1, columns = 1;
    uint32_t elements = 0;  // 0: not an array
    DWORD flags = 0;
    std::vector<std::unique_ptr<EffectParameter>> annotations;
    // Values, 4 bytes each (float bits, ints, bools 0/1), rows x columns per
    // element, row by row.
    std::vector<uint32_t> values;
    std::string text;                        // strings
    std::vector<EffectState> samplerStates;  // samplers' sampler_state
    IDirect3DBaseTexture9* texture = nullptr;  // textures (a reference held)
    // Array elements as handles of their own: they refer into the parent's
    // values from `offset` for rows x columns words.
    std::vector<std::unique_ptr<EffectParameter>> elementHandles;
    EffectParameter* parent = nullptr;
    uint32_t offset = 0;

    uint32_t WordsPerElement() const { return rows * columns; }
    uint32_t ElementCount() const { return elements == 0 ? 1 : elements; }
    bool IsObject() const { return parameterClass == D3DXPC_OBJECT; }
};

struct EffectPass {
    std::string name;
    std::vector<std::unique_ptr<EffectParameter>> annotations;
    std::vector<EffectState> states;
};

struct EffectTechnique {
    std::string name;
    std::vector<std::unique_ptr<EffectParameter>> annotations;
    std::vector<std::unique_ptr<EffectPass>> passes;
};

struct EffectData {
    std::vector<std::unique_ptr<EffectParameter>> parameters;
    std::vector<std::unique_ptr<EffectTechnique>> techniques;
    // The text with the effect-only parts blanked: what pass programs
    // compile from.
    std::string programText;
};

// Reads a preprocessed effect text; false with "file(line): error: ..."
// lines in `errors`. `sourceName` names the text before any #line says.
bool ParseEffect(const std::string& text, const std::string& sourceName, EffectData* data, std::string* errors);

}  // namespace gpu::detail
