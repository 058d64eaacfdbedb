// Image files, one harness per reader (FV_IMAGE_READER names the class):
// any bytes are read or refused without reading past them; a read image
// agrees with its header, and converts to R8G8B8A8 (with mipmaps) without
// leaving its levels.
#include <cstdint>

#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/image/readers/KyBmpReader.h"
#include "engine/main/image/readers/KyDdsReader.h"
#include "engine/main/image/readers/KySgiReader.h"
#include "engine/main/image/readers/KyTgaReader.h"
#include "engine/main/stream/KyMemStream.h"
#include "engine/main/system/KyMain.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    if (!KyMainIsInitialised()) KyMainInit();
    if (size > 0x7FFFFFFF) return 0;
    static FV_IMAGE_READER reader;
    static KyPointer<KyDevImageConverter> converter = new KyDevImageConverter();
    KyImageHeader header;
    KyMemStream headerFile(data, static_cast<uint32_t>(size));
    const bool hasHeader = reader.ReadHeader(headerFile, header);
    KyMemStream file(data, static_cast<uint32_t>(size));
    const KyPointer<KyPixelData> image = reader.ReadFile(file, nullptr);
    if (!image) return 0;
    FUZZ_CHECK(hasHeader);
    FUZZ_CHECK(image->GetWidth(0) == header.width && image->GetHeight(0) == header.height);
    FUZZ_CHECK(image->GetPixelFormat() == header.format && image->GetFaces() == header.faces);
    const KyPointer<KyPixelData> rgba =
        converter->ConvertPixelData(*image, KyPixelFormat::FMT_R8G8B8A8, nullptr, (size & 1) != 0);
    if (rgba) FUZZ_CHECK(rgba->GetWidth(0) == image->GetWidth(0) && rgba->GetFaces() == image->GetFaces());
    return 0;
}
