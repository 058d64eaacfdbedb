// The standard material drawn: a scene built in code (two tori of a
// checker base map with specular, one near and one far off, lit by a
// directional and a point light in linear fog), described by the standard
// material, its programs built and compiled, and drawn on a device with
// the constants set as the renderer will set them. The engine's libraries
// must be started; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace matview {

struct Options {
    uint32_t size = 384;   // the square back buffer's side in pixels
    bool window = false;   // a window of the GL device instead of headless
};

struct Result {
    std::string descriptor;               // the material descriptor's fields
    std::string descriptorKey;            // its words
    std::vector<std::string> passKeys;    // "vertex <key> pixel <key>" per pass
    uint32_t failedDescriptors = 0;
    std::vector<uint8_t> rgba;            // the frame, top row first
    uint32_t size = 0;
    // Where the checks look: a point on the lit side and one on the dark
    // side of the near torus, a point of the far torus, and the clear.
    uint32_t litPixel[2] = {0, 0};
    uint32_t darkPixel[2] = {0, 0};
    uint32_t farPixel[2] = {0, 0};
    uint8_t fogColor[3] = {0, 0, 0};
    uint8_t clearColor[3] = {0, 0, 0};
};

// Draws the scene; writes <folder>/standard.png when the folder is not
// empty. False with the reason.
bool Render(const std::string& folder, const Options& options, Result* result, std::string* error);

}  // namespace matview
