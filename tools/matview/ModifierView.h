// The mesh modifiers' scenes drawn: fv_meshgen's arms, morph grids and
// culled cube field played frame by frame (meshgen::ModifierPlayer) and
// drawn on the GL device as the renderer draws them: the arms through the
// standard material's programs (the software-skinned arms from their
// streams, the hardware arm from its bind pose, skinned in the vertex
// program by the bone palette), the morphed grids from their streams and
// the field once per record of the instance stream the culling filled,
// these two through the device's fixed-function pipeline. One thread; the
// engine's libraries must be started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/D3D9.h"
#include "tools/meshgen/ModifierScenes.h"

namespace matview {

struct FramesOptions {
    uint32_t frames = 60;
    uint32_t width = 640;   // the frustum's 4 : 3
    uint32_t height = 480;
    uint32_t every = 10;    // frames between two pictures
    bool window = false;
};

struct DrawnFrame {
    meshgen::FrameReport report;
    uint32_t meshesDrawn = 0;     // arms and grids
    uint32_t instancesDrawn = 0;  // cubes drawn from the instance stream
    std::string picture;          // the PNG written, or empty
};

struct FramesResult {
    std::vector<DrawnFrame> frames;
    uint32_t convertedMeshes = 0;
};

// The roads the hardware arm can take to the device, for the tests: the
// standard material's skinning program, the fixed-function pipeline's
// vertex blending by the same bones, and the bind pose unskinned.
enum class ArmRoad { kStandardMaterial, kFixedFunction, kBindPose };
// The player's hardware arm alone over the frames' clear colour, by one
// road, in the back buffer. False with the reason.
bool DrawHardwareArmAlone(gpu::IDirect3DDevice9* device, const meshgen::ModifierPlayer& player, ArmRoad road,
                          std::string* error);

// Plays the scenes of `folder` (fv_meshgen's files) and writes every
// `every`-th frame as <folder>/modifiers_<frame>.png. False with the reason.
bool RenderModifierFrames(const std::string& folder, const FramesOptions& options,
                          FramesResult* result, std::string* error);

}  // namespace matview
