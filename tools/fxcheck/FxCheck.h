// The game's effects drawn: the background board built from textures our
// own writer makes (a backdrop, a sky, clouds, two fret-line textures) and
// shown with its fret lines fading at 0, 0.25, 0.5 and 1, and a one- and a
// three-ribbon trail tinted through the colorize material, and two world
// texts fading in and out (the world text manager's quads), each picture
// drawn by the Direct3D 9 renderer on the GL device and written as a PNG
// file. The engine's libraries are started by the run; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fxcheck {

struct Options {
    std::string folder;    // where the pictures and the textures go
    bool window = false;   // also show each picture in a window
    uint32_t width = 640;  // the pictures' size in pixels
    uint32_t height = 400;
};

// One line per picture (its file and what it shows) in `lines`; false with
// the reason when the renderer cannot be made or a picture not written.
bool Run(const Options& options, std::vector<std::string>& lines, std::string* error);

}  // namespace fxcheck
