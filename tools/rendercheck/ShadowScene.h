// The shadow scene of `fv_kyf write --shadow-scene` and how `fv_kyf render
// --shadows` draws it. The scene ("ShadowScene", y up): a floor grid that
// receives shadows and casts none, fv_meshgen's palette-skinned arm bent
// at its third bone standing on its end, 16 cubes instanced from one mesh
// floating above the floor, all through the standard material; a
// directional, a spot and a point light, each with a shadow generator;
// and a camera looking down on it.
//
// The render: the shadow clicks of the frame, then the camera's view into
// <folder>/shadows.png; each light alone (the other two dimmed to 0) into
// shadows_<kind>.png; each light's maps as grey pictures
// (map_<kind>[_<face>].png, near dark, far light). Per light, the floor
// point where the light's ray through a cube's centre (and, apart, through
// the middle of one of the arm's segments) meets it is compared with a near
// floor point no caster hides from the light: their brightness ratio in the
// light's own picture. The engine's libraries and
// the renderer must be started; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/math/KyMath.h"

class KyDX9Renderer;

namespace rendercheck {

// The cubes: side and centres (world), as written.
inline constexpr uint32_t kShadowCubeCount = 16;
inline constexpr float kShadowCubeSide = 0.7f;
KyPoint3 ShadowCubeCentre(uint32_t index);

// Writes the scene into `path` (through a temporary file). The shadow
// manager must not exist yet: writing makes one for the generators.
bool WriteShadowScene(const std::string& path, std::string* error);

struct ShadowRenderOptions {
    bool shadows = true;
    std::string technique;  // a technique's name for every generator, or empty
    // Checks of a device reset: the generators made static (their maps drawn
    // once, then only when marked dirty) and the device reset (Recreate2 at
    // the same size) between the first frame and the lights' own ones.
    bool staticMaps = false;
    bool resetAfterFirstFrame = false;
    // The directional light's map cut into slices along the view by the
    // split click generator, as the light service sets it up (blend 0.5,
    // stabilised, atlas viewports); off: the default click generator.
    bool split = true;
    uint32_t slices = 4;
    bool transitions = false;
    // The variance technique's blur kernel while this render runs; -1
    // leaves it as it is.
    int32_t blurKernel = -1;
};

// One light's measure in its own picture.
struct ShadowRatio {
    const char* kind = "";      // "directional", "spot", "point"
    bool measured = false;      // false: no cube gave a visible pair of points
    float shadowed = 0.0f;      // mean brightness 0..255 around the shadowed point
    float lit = 0.0f;           // around the unshadowed one
    float ratio = 0.0f;         // shadowed / lit
    uint32_t shadowedPixel[2] = {0, 0};
    uint32_t litPixel[2] = {0, 0};
};

struct ShadowRenderOutcome {
    uint32_t shadowClicks = 0;
    uint32_t clicksPerKind[3] = {0, 0, 0};  // directional, spot, point
    std::vector<ShadowRatio> ratios;        // one per light, in that order, through the cubes
    std::vector<ShadowRatio> armRatios;     // the same through the arm's segments
    std::vector<std::string> pictures;      // the files written
    // Map clicks (a cube map's faces each) that drew in the frame after the
    // first one.
    uint32_t mapClicksDrawnInSecondFrame = 0;
    // The split: its distances from near to far (none for one slice), the
    // slices whose rectangle of the sun's map holds a caster in the last
    // frame (0 without a split) and the side of the transition noise map
    // (0 when none is bound).
    std::vector<float> splitDistances;
    uint32_t slicesDrawn = 0;
    uint32_t noiseSize = 0;
    // The blur passes handed to the frame with the maps (last frame).
    uint32_t blurClicks = 0;
    // The largest step between neighbouring texels of the sun's map as a
    // share of its range (near 1 for sharp caster edges).
    float directionalSharpestStep = 0.0f;
};

// False with the reason when the scene cannot be loaded or drawn. The
// shadow manager must exist with the renderer.
bool RenderShadowScene(KyDX9Renderer& renderer, const std::string& scenePath, const std::string& folder,
                       const ShadowRenderOptions& options, ShadowRenderOutcome& outcome, std::string* error);

}  // namespace rendercheck
