// What fv_fxcheck's scenes share: the camera, drawing meshes into a read-back
// picture and measuring what was drawn; and the scenes of their own files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "tools/fxcheck/FxCheck.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderSession.h"

class KyDX9Renderer;
class KyMesh;

namespace fxcheck {

using rendercheck::BackBuffer;

// The renderer's camera: its right is direction x up.
struct Camera {
    KyPoint3 eye, direction, up, right;
    float halfHeight;  // of the frustum at distance 1
};

// The meshes not culled by the application, drawn into one frame and read
// back.
bool Draw(KyDX9Renderer& renderer, const Camera& camera, const std::vector<KyMesh*>& meshes, BackBuffer& picture,
          std::string* error);
uint32_t Differing(const BackBuffer& a, const BackBuffer& b);
// The mean colour of the pixels brighter than the background, and how many.
void Ink(const BackBuffer& picture, uint32_t& count, float (&mean)[3]);

// The chord name "F#m7" in 3D letters: shown, flying away, flashing.
bool DrawChordNames(rendercheck::RenderSession& session, KyDX9Renderer& renderer, const Options& options,
                    std::vector<std::string>& lines, std::string* error);

}  // namespace fxcheck
