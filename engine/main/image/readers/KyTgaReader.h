// Truevision TGA files: colour-mapped, true-colour and grey images, plain or
// run-length encoded, little-endian.
#pragma once

#include "engine/main/image/readers/KyImageReader.h"

class KyTgaReader : public KyImageReader {
public:
    bool CanReadExtension(const char* extension) const override;
    KyPointer<KyPixelData> ReadFile(tov::File& file, KyPixelData* existing) override;
    bool ReadHeader(tov::File& file, KyImageHeader& header) override;

    // The 18-byte header.
    struct FileHeader {
        uint8_t idLength = 0, colourMapType = 0, imageType = 0;
        uint16_t mapFirst = 0, mapLength = 0;
        uint8_t mapEntryBits = 0;
        uint16_t width = 0, height = 0;
        uint8_t depth = 0, descriptor = 0;
    };

private:
    // Reads the header and the id field; false for a layout we refuse.
    bool ReadFileHeader(KyImageInput& input, FileHeader& file, KyImageHeader& header);
};
