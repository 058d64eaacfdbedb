/*
 * Saves objects through a KyStream into a byte vector and loads such bytes back through a second
 * stream; an empty vector is the only sign of a failed save that passes between the two steps.
 */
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
        // For three objects the list is 16 bytes: the count 3, then three ids. Dropping the last 8
        // leaves the count and the first id, so the count now starts 8 bytes before the end and is
        // overwritten with 1.
        bytes.resize(bytes.size() - 4 * (objects.size() - 1));
        const uint32_t one = 1;
        std::memcpy(bytes.data() + bytes.size() - 8, &one, sizeof(one));
    }
    return bytes;
}

KyPointer<KyObject> SavedAndReadBack(KyObject* object, std::string* reason) {
    const std::vector<uint8_t> bytes = SaveTopObjects({object}, false);
    if (bytes.empty()) {
        *reason = "the save failed";
        return nullptr;
    }
    KyStream reader;
    if (!reader.Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        *reason = reader.GetLastErrorMessage();
        return nullptr;
    }
    if (reader.GetObjectCount() != 1) {
        *reason = "the file read back as " + std::to_string(reader.GetObjectCount()) + " objects";
        return nullptr;
    }
    // The returned pointer is constructed before the local reader is destroyed.
    return reader.GetObjectAt(0);
}

}  // namespace kytest
