// fv_animgen's arm actor: the actor file's content (idle, wave and bend;
// idle → wave a cross-fade of 0.5 s, wave → bend a blend at the pair
// ("end", "start"), bend → idle a morph of 0.5 s over "morph:" keys,
// idle → bend a chain through wave, bend → wave the default sync record,
// a layer group), the files it names, every binary version the reader
// tells apart and the malformed forms, and the check of each against the
// content as far as its version carries it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/actors/KyKFMTool.h"

namespace animgen {

constexpr uint32_t kIdleID = 1;
constexpr uint32_t kWaveID = 2;
constexpr uint32_t kBendID = 3;
constexpr const char* kActorModelFile = "arm_model.kyf";

void BuildArmActor(KyKFMTool& tool);

// One file of OUT/kfm/: its name, bytes and the result a reader gives.
struct KfmSample {
    std::string name;     // "kfm/1.2.6.0_be.kfm"
    std::vector<uint8_t> bytes;
    uint32_t version = 0;  // what its content is compared as
    bool text = false;
    uint32_t result = 0;   // 0, or the code it must be refused with
};
std::vector<KfmSample> BuildKfmSamples(const KyKFMTool& arm);

// The differences between what was read and the arm's content as far as
// the version (or the text form) carries it; `checks` counts comparisons.
uint32_t CompareKfm(const KyKFMTool& expected, const KyKFMTool& read, uint32_t version, bool text,
                    uint32_t& checks, std::string& first);

}  // namespace animgen
