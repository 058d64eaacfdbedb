// The effect files fv_shadergen writes for the effect library's checks:
//   Lit.fx     the shader Lit in two implementations (Lit_SM3 on ps_3_0,
//              implementation 0; Lit_SM2 on ps_2_0, 1) and Unlit: a point
//              light's position and colour, the base map (DIFFUSEMAP), a
//              Tint attribute, the frame's matrices, and an include of
//              common.fxh beside it
//   Pulse.fx   two passes whose colour follows the time
//   Skin.fxo   the compiled form of src/Skin.fx: a bone palette
//              (SkinBoneMatrix3) of 20 bones
//   Broken.fx  (with `broken`) a technique whose pass cannot be read
#pragma once

#include <string>
#include <vector>

namespace shadergen {

// Writes the files into the folder (made when missing); the paths written
// are appended to `written`.
bool WriteEffectFiles(const std::string& folder, bool broken, std::vector<std::string>* written,
                      std::string* error);

}  // namespace shadergen
