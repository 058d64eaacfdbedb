// DirectDraw Surface files: DXT1/3/5, half and float layouts, and 16, 24 and
// 32-bit RGB layouts described by masks; mip chains and cube maps.
// Little-endian, or big-endian when the magic reads byte-swapped.
#pragma once

#include "engine/main/image/readers/KyImageReader.h"

class KyDdsReader : public KyImageReader {
public:
    bool CanReadExtension(const char* extension) const override;
    KyPointer<KyPixelData> ReadFile(tov::File& file, KyPixelData* existing) override;
    bool ReadHeader(tov::File& file, KyImageHeader& header) override;

private:
    struct FileLayout {
        KyPixelFormat format;  // as the file stores texels
        uint32_t bitCount = 0;
        uint32_t masks[4] = {};  // red, green, blue, alpha (0 without alpha pixels)
    };
    bool ReadFileHeader(KyImageInput& input, KyImageHeader& header, FileLayout& layout);
};
