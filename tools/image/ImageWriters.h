// Our own writers of the image files the engine reads: TGA (types 1-3 and
// 9-11), SGI (verbatim and RLE, 1-4 channels, 1-2 bytes), DDS (DXT1/3/5
// through libsquish, half and float layouts, mask layouts, mip chains,
// cubes), BMP (4, 8, 24, 32 bits) and scene-graph image files. Tests,
// fuzz seeds, benchmarks and fv_image make their fixtures with them; every
// picture is generated, small and deterministic.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace imagegen {

using Colour = std::array<uint8_t, 4>;  // R, G, B, A

// An image of 16 colours: an index per texel (rows top first) and the
// colours themselves.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<Colour> palette;  // 16 entries
    // Texel (x, y) as R, G, B, A.
    Colour At(uint32_t x, uint32_t y) const { return palette[indices[size_t{y} * width + x]]; }
    std::vector<uint8_t> Rgba() const;
};

// Cells of 16 colours in a diagonal pattern, cells `cell` texels wide; the
// second half of the palette is partly transparent when `alpha`.
Picture MakePicture(uint32_t width, uint32_t height, uint32_t cell = 4, bool alpha = false);
// A smooth picture of all 8-bit values (R along x, G along y, B diagonal,
// A a ramp), for compression and filtering.
std::vector<uint8_t> MakeGradient(uint32_t width, uint32_t height);

struct TgaOptions {
    uint8_t imageType = 2;      // 1, 2, 3, 9, 10, 11
    uint8_t depth = 24;         // 4, 8, 16 (mapped); 15, 16, 24, 32 (true colour); 8 (grey)
    uint8_t mapEntryBits = 24;  // 8, 15, 16, 24, 32
    uint16_t mapFirst = 0;
    bool topFirst = false;
};
std::vector<uint8_t> WriteTga(const Picture& picture, const TgaOptions& options);
// True colour from R, G, B, A rows (depth 24 or 32; RLE for type 10).
std::vector<uint8_t> WriteTgaRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, uint8_t depth,
                                  bool rle);

std::vector<uint8_t> WriteSgi(const Picture& picture, uint32_t channels, uint32_t bytesPerChannel, bool rle);

enum class DdsLayout {
    Dxt1, Dxt3, Dxt5,
    R16F, G16R16F, A16B16G16R16F, R32F, G32R32F, A32B32G32R32F,  // FourCC 111-116
    R5G6B5, A1R5G5B5, A4R4G4B4, R8G8B8, A8R8G8B8, X8B8G8R8,       // masks
};
const char* DdsLayoutName(DdsLayout layout);
// From R, G, B, A rows; `levels` 0 writes the whole chain (box-filtered);
// `cube` writes six faces (face f tinted by f). Empty when `rgba` is not
// width x height texels.
std::vector<uint8_t> WriteDds(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, DdsLayout layout,
                              uint32_t levels, bool cube);
// DXT blocks of one R, G, B, A level (libsquish, its quick range fit).
std::vector<uint8_t> CompressDxt(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, int dxt);

std::vector<uint8_t> WriteBmp(const Picture& picture, uint32_t bits, bool topFirst);

// A box-filtered level below (w x h R, G, B, A) -> (w/2 x h/2).
std::vector<uint8_t> HalveRgba(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace imagegen

namespace imagegen {
// A scene-graph file holding one R8G8B8A8 pixel data of the rows (the
// scene-graph library must be started).
std::vector<uint8_t> WriteKyfImage(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
}  // namespace imagegen
