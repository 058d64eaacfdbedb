#include "engine/testsupport/SavedFiles.h"

#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

namespace kytest {

std::vector<uint8_t> SaveTopObjects(const std::vector<KyObject*>& objects, bool onlyFirst) {
    KyStream stream;
    for (KyObject* object : objects) stream.InsertObject(object);
    char* buffer = nullptr;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    if (stream.Save(buffer, size)) bytes.assign(buffer, buffer + size);
    tov::Free(buffer);
    // The list ends the file: its count and one link id an object.
    const size_t listBytes = 4 * (objects.size() + 1);
    if (onlyFirst && objects.size() > 1 && bytes.size() >= listBytes) {
        bytes.resize(bytes.size() - 4 * (objects.size() - 1));
        const uint32_t one = 1;
        std::memcpy(bytes.data() + bytes.size() - 8, &one, sizeof(one));
    }
    return bytes;
}

}  // namespace kytest
