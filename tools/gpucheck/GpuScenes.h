// The scenes fv_gpucheck draws, each on a device that has been cleared of
// earlier state, into the implicit back buffer.
#pragma once

#include <string>
#include <vector>

#include "platform/gpu/D3D9.h"

namespace gpucheck {

struct Scene {
    const char* name;  // also the file name without ".png"
    const char* what;
    // Draws the scene; false with a message when a call failed.
    bool (*draw)(gpu::IDirect3DDevice9* device, std::string* error);
};

const std::vector<Scene>& Scenes();

// Draws every scene on `device` (a back buffer of any size) and writes
// `<folder>/<name>.png` for each; `shown` is called after each scene is
// presented (a window may wait there). False with a message at the first
// failure.
bool RunScenes(gpu::IDirect3DDevice9* device, const std::string& folder,
               void (*shown)(const Scene& scene), std::string* error);

}  // namespace gpucheck
