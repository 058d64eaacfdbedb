// Windows bitmaps with the 40-byte information header: 4 and 8-bit indices
// with their colour table, 24 and 32-bit colour; uncompressed only.
#pragma once

#include "engine/main/image/readers/KyImageReader.h"

class KyBmpReader : public KyImageReader {
public:
    static constexpr uint32_t kHeaderBytes = 54;

    bool CanReadExtension(const char* extension) const override;
    KyPointer<KyPixelData> ReadFile(tov::File& file, KyPixelData* existing) override;
    bool ReadHeader(tov::File& file, KyImageHeader& header) override;

    struct FileHeader {
        uint32_t pixelOffset = 0;
        int32_t width = 0, height = 0;
        uint16_t bitCount = 0;
        uint32_t compression = 0, coloursUsed = 0;
    };

private:
    bool ReadFileHeader(KyImageInput& input, FileHeader& bmp, KyImageHeader& header);
};
