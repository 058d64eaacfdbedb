// fv_rendercheck's binary shader check: a folder of ".KSB" files (as
// fv_shadergen --ksb writes them) loaded through the binary library's
// creation function, each shader's version, byte order, implementations and
// chosen implementation printed ("Lit: implementation 0 of 2, best"), each
// file that was refused named ("Cut.ksb: refused"), and a cube per shader
// drawn through single-shader materials into OUT/binary.png (the program
// files are found in the shader folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KyDX9Renderer;

namespace rendercheck {

struct BinaryOutcome {
    uint32_t shaders = 0;       // shaders loaded
    uint32_t refused = 0;       // files the library refused
    uint32_t cubesDrawn = 0;    // cubes whose centre is not the background
};

// False (with the reason) when the library or the frame cannot be made or
// a cube is missing from the picture.
bool DrawBinary(KyDX9Renderer& renderer, const std::string& ksbFolder, const std::string& outFolder,
                BinaryOutcome& outcome, std::vector<std::string>* report, std::string* error);

// The command "binary KSBDIR OUT" (argv[2], argv[3]) on a headless renderer
// of the size: 0 when every file loaded and every cube was drawn, 1 when a
// file was refused or the check failed; -1 with the reason for a command
// line the tool cannot take.
int RunBinaryCommand(int argc, char** argv, uint32_t width, uint32_t height, std::string* usage);

}  // namespace rendercheck
