// DXT1, DXT3 and DXT5 blocks (the published S3TC layouts): one 4 x 4 block
// into sixteen texels of R, G, B, A bytes, rows top first. The device layer's
// texture loading and the engine's image converter share this decoder; each
// brings its own rule for widening the 5-6-5 end points to 8 bits and for
// the colour of DXT1's transparent texels. Pure arithmetic: any thread.
#pragma once

#include <cstdint>

namespace gpu {

enum class DxtKind : uint8_t { Dxt1, Dxt3, Dxt5 };

inline constexpr uint32_t DxtBlockBytes(DxtKind kind) { return kind == DxtKind::Dxt1 ? 8u : 16u; }

struct DxtRules {
    // A 5-6-5 word to 8-bit red, green and blue.
    void (*widen)(uint32_t word, uint32_t rgb[3]);
    // DXT1 with colour 0 <= colour 1: index 3 is transparent; true keeps the
    // average of the end points as its colour, false makes it black.
    bool transparentKeepsAverage;
};

// Decodes one block of `kind` into texels[16][4].
inline void DecodeDxtBlock(DxtKind kind, const uint8_t* block, const DxtRules& rules, uint8_t texels[16][4]) {
    const uint8_t* colourBlock = kind == DxtKind::Dxt1 ? block : block + 8;
    const uint32_t c0 = colourBlock[0] | (colourBlock[1] << 8);
    const uint32_t c1 = colourBlock[2] | (colourBlock[3] << 8);
    uint32_t colours[4][4];
    rules.widen(c0, colours[0]);
    rules.widen(c1, colours[1]);
    colours[0][3] = colours[1][3] = colours[2][3] = colours[3][3] = 255;
    // DXT3 and DXT5 always use four colours.
    if (kind != DxtKind::Dxt1 || c0 > c1) {
        for (int k = 0; k < 3; ++k) {
            colours[2][k] = (2 * colours[0][k] + colours[1][k]) / 3;
            colours[3][k] = (colours[0][k] + 2 * colours[1][k]) / 3;
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            colours[2][k] = (colours[0][k] + colours[1][k]) / 2;
            colours[3][k] = rules.transparentKeepsAverage ? colours[2][k] : 0;
        }
        colours[3][3] = 0;
    }
    const uint32_t indices = colourBlock[4] | (colourBlock[5] << 8) | (colourBlock[6] << 16) |
                             (static_cast<uint32_t>(colourBlock[7]) << 24);
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t* colour = colours[(indices >> (2 * i)) & 3];
        for (int k = 0; k < 4; ++k) texels[i][k] = static_cast<uint8_t>(colour[k]);
    }
    if (kind == DxtKind::Dxt3) {
        // Explicit 4-bit alphas, low nibble first; n * 255 / 15 is n * 17.
        for (uint32_t i = 0; i < 16; ++i) texels[i][3] = static_cast<uint8_t>(((block[i / 2] >> (4 * (i & 1))) & 15) * 17);
    } else if (kind == DxtKind::Dxt5) {
        const uint32_t a0 = block[0], a1 = block[1];
        uint32_t alphas[8] = {a0, a1};
        if (a0 > a1) {
            for (uint32_t k = 1; k <= 6; ++k) alphas[1 + k] = ((7 - k) * a0 + k * a1) / 7;
        } else {
            for (uint32_t k = 1; k <= 4; ++k) alphas[1 + k] = ((5 - k) * a0 + k * a1) / 5;
            alphas[6] = 0;
            alphas[7] = 255;
        }
        uint64_t bits = 0;
        for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
        for (uint32_t i = 0; i < 16; ++i) texels[i][3] = static_cast<uint8_t>(alphas[(bits >> (3 * i)) & 7]);
    }
}

}  // namespace gpu
