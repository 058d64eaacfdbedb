// SGI image files: 1 to 4 channels of 1 or 2 bytes, verbatim or run-length
// encoded, big-endian, rows bottom first.
#pragma once

#include "engine/main/image/readers/KyImageReader.h"

class KySgiReader : public KyImageReader {
public:
    static constexpr uint16_t kMagic = 474;
    static constexpr uint32_t kHeaderBytes = 512;

    bool CanReadExtension(const char* extension) const override;
    KyPointer<KyPixelData> ReadFile(tov::File& file, KyPixelData* existing) override;
    bool ReadHeader(tov::File& file, KyImageHeader& header) override;

    struct FileHeader {
        uint8_t storage = 0;          // 0 verbatim, 1 run-length
        uint8_t bytesPerChannel = 1;  // 1 or 2
        uint16_t width = 0, height = 0, channels = 0;
    };

private:
    bool ReadFileHeader(KyImageInput& input, FileHeader& sgi, KyImageHeader& header);
};
