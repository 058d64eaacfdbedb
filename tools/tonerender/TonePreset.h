// Tone presets as JSON: an object of stage groups, each an object of named
// settings, turned into single-parameter changes of the tone effect's block.
//
//   { "drive": { "enabled": true, "type": 3, "amount": 60, "tone": 40 },
//     "levels": { "outputLevel": -6, "mix": 100 } }
#pragma once

#include <cstddef>
#include <string>

#include "audio/tone/ToneDesignerFXParams.h"

// One named setting of a preset.
struct TonePresetSetting {
    const char* group;  // "cut", "drive", "eq", "noise", "model", "gate", "lofi", "levels"
    const char* name;   // "enabled" for a stage's enable
    uint16_t id;        // the tone effect's parameter id
    enum Kind : uint8_t { kEnable, kInt, kFloat } kind;
};

extern const TonePresetSetting kTonePresetSettings[];
extern const size_t kTonePresetSettingCount;

// Applies the preset text to the block through SetParam, as the tone manager
// would. Unknown groups or names, values of the wrong type and malformed text
// are refused with a message in `error`; settings before the fault stay
// applied. The JSON library must be started.
[[nodiscard]] bool ApplyTonePreset(const char* text, ToneDesignerFXParams& params,
                                   std::string& error);
