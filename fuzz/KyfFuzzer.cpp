// Scene-graph files: any bytes load or are refused without reading past
// them; a loaded file saves, and the saved file loads back into equal
// top-level objects.
#include <cstdint>

#include "engine/main/stream/KyStream.h"
#include "fuzz/FuzzSupport.h"
#include "tov/Memory/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    if (size > 0x7FFFFFFF) return 0;
    KyStream stream;
    stream.SetKeepDataBlocks((size & 1) != 0);
    if (!stream.Load(data, static_cast<uint32_t>(size))) {
        FUZZ_CHECK(stream.GetObjectCount() == 0 || stream.GetLastError() == 0);
        return 0;
    }
    char* buffer = nullptr;
    uint32_t saved = 0;
    FUZZ_CHECK(stream.Save(buffer, saved));
    KyStream again;
    FUZZ_CHECK(again.Load(buffer, saved));
    FUZZ_CHECK(again.GetObjectCount() == stream.GetObjectCount());
    for (uint32_t i = 0; i < stream.GetObjectCount(); ++i) {
        const KyObject* original = stream.GetObjectAt(i);
        FUZZ_CHECK((original == nullptr) == (again.GetObjectAt(i) == nullptr));
        if (original != nullptr) FUZZ_CHECK(original->IsEqual(again.GetObjectAt(i)));
    }
    tov::Free(buffer);
    return 0;
}
