// The mesh modifiers' scenes drawn: fv_meshgen's arms, morph grids and
// culled cube field played frame by frame (meshgen::ModifierPlayer) and
// drawn on the GL device through its fixed-function pipeline, as the
// renderer will draw them: software-skinned arms and morphed grids from
// their streams, the hardware arm from its bind pose blended on the device
// by the bone matrices its palette names, and the field once per record of
// the instance stream the culling filled. One thread; the engine's
// libraries must be started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Plays the scenes of `folder` (fv_meshgen's files) and writes every
// `every`-th frame as <folder>/modifiers_<frame>.png. False with the reason.
bool RenderModifierFrames(const std::string& folder, const FramesOptions& options,
                          FramesResult* result, std::string* error);

}  // namespace matview
