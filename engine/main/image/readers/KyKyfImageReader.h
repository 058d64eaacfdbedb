// Scene-graph files that hold exactly one pixel data object.
#pragma once

#include "engine/main/image/readers/KyImageReader.h"
#include "engine/main/stream/KyStream.h"

class KyKyfImageReader : public KyImageReader {
public:
    bool CanReadExtension(const char* extension) const override;
    KyPointer<KyPixelData> ReadFile(tov::File& file, KyPixelData* existing) override;
    bool ReadHeader(tov::File& file, KyImageHeader& header) override;

private:
    // The file's one pixel data, or null; the stream forgets it.
    KyPointer<KyPixelData> Load(tov::File& file);

    KyStream m_stream;
};
