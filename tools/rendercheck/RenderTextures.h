// fv_rendercheck textures and reset: a scene of textured quads drawn by the
// renderer's fixed-function default shader. Quads of BMP, TGA and DXT1 DDS
// files of our writers (each loaded straight into the device and through
// the image converter), a render-to-texture filled by a clear and shown
// through FastCopy and as a texture, a dynamic texture written through its
// lock, a quad lit by two point lights with fog and a decal, and a quad
// whose material names a shader that does not exist (the error shader).
// The picture is saved through SaveScreenShot as PNG and JPEG. The reset
// check draws the scene, changes the back buffer's size with Recreate2,
// draws it again and compares the two pictures point by point.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KyDX9Renderer;

namespace rendercheck {

struct TextureScene;

struct TexturesOutcome {
    uint32_t quadsDrawn = 0;  // quads whose centre is not the background
    uint32_t quads = 0;
    bool directLoads = false;    // the three files took the direct road
    bool fastCopyShown = false;  // the copied block is the target's clear colour
    // The DXT1 quad's centre texel, read back, is the BMP quad's within
    // the 5-6-5 steps of the block colours.
    bool dxt1Texel = false;
    // For the reset check: each quad's name and its colour at a grid of
    // points of its own (kSamplesPerSide squared, row by row), each inside
    // one texel cell of its texture, so that another back-buffer size reads
    // the same colours; kNotCompared where the copied render-to-texture
    // covers the point.
    std::vector<std::string> quadNames;
    std::vector<std::vector<uint32_t>> samples;
};

constexpr uint32_t kSamplesPerSide = 8;
constexpr uint32_t kNotCompared = 0xFFFFFFFF;

// Builds the scene (images written into `folder`/images).
std::unique_ptr<TextureScene> BuildTextureScene(KyDX9Renderer& renderer, const std::string& folder,
                                                std::vector<std::string>* report,
                                                std::string* error);
void DestroyTextureScene(std::unique_ptr<TextureScene>& scene);
// One frame of the scene; `stem` names the screenshots (`stem`.png, and
// `stem`.jpg when `jpeg`).
bool DrawTextureScene(KyDX9Renderer& renderer, TextureScene& scene, const std::string& stem,
                      bool jpeg, TexturesOutcome& outcome, std::vector<std::string>* report,
                      std::string* error);

// fv_rendercheck textures: FOLDER/textures.png and FOLDER/textures.jpg.
bool DrawTextures(KyDX9Renderer& renderer, const std::string& folder, TexturesOutcome& outcome,
                  std::vector<std::string>* report, std::string* error);
// The points where two pictures of the scene differ by more than a few
// steps of a channel, one line per quad that differs ("" when none does).
std::vector<std::string> CompareSamples(const TexturesOutcome& before,
                                        const TexturesOutcome& after);

// fv_rendercheck reset: FOLDER/reset-WxH.png at the session's size and at
// `width` x `height` after Recreate2; false (with the quads that differ)
// when the second picture does not show the first one's colours. The random
// colour and jitter of the error shader repeat: both frames start from the
// same seed.
bool DrawReset(KyDX9Renderer& renderer, const std::string& folder, uint32_t width, uint32_t height,
               std::vector<std::string>* report, std::string* error);

}  // namespace rendercheck
