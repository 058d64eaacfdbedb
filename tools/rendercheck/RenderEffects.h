// fv_rendercheck's effect check: a folder of effect files (no subfolders)
// loaded through the effect library's creation function, its description
// printed, and a frame drawn through single-shader materials: a tinted,
// textured cube lit by a point light ("Lit"), a palette-skinned arm bent
// at its third bone ("Skin") and a quad at two times ("Pulse", two
// passes), written as OUT/effects.png. Each object's
// technique is printed with whether it is its shader's best.
#pragma once

#include <string>
#include <vector>

class KyDX9Renderer;

namespace rendercheck {

struct EffectsOutcome {
    uint32_t reportedErrors = 0;  // the shader factory's error reports during the run
    bool cubeDrawn = false;
    bool pulsesDiffer = false;  // the two quads show the two times
    bool armBent = false;       // the arm drawn skinned by its bones, not in its bind pose
};

// False (with the reason) when the library or the frame cannot be made.
bool DrawEffects(KyDX9Renderer& renderer, const std::string& effectFolder, const std::string& outFolder,
                 EffectsOutcome& outcome, std::vector<std::string>* report, std::string* error);

}  // namespace rendercheck
