// KyDxtDecoder: DXT1, DXT3 and DXT5 pixel data into FMT_R8G8B8A8 of the same
// size, levels and faces. End points widen by zero low bits (a 5-bit 31 is
// 248) and every division truncates. One decoder serves one call: make a
// new one where you decompress, on any thread.
#pragma once

#include "engine/main/image/KyPixelData.h"

class KyDxtDecoder {
public:
    // Null for a source that is not block-compressed, or when memory is out.
    KyPointer<KyPixelData> Decompress(const KyPixelData& source);
    // One level of one face into `rgba` (width x height x 4 bytes, rows top
    // first); edge blocks store only the texels they cover.
    void DecompressLevel(uint32_t kind, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* rgba);
};
