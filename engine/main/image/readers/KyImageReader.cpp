// The readers' shared parts: extensions, reuse of pixel data, checked reads.
#include "engine/main/image/readers/KyImageReader.h"

#include <cstring>

#include "tov/System/TextHelpers.h"

// Supplies what the format readers share: extension matching, the choice between refilling and
// creating pixel data, and bounded input. The U8, U16 and U32 reads go through Bytes or Words,
// which check Left() before touching the file and zero the caller's buffer on failure. Readers can
// therefore parse a whole header and test Ok() once at the end.
bool KyImageReader::ExtensionIn(const char* extension, const char* const* list) {
    if (extension == nullptr) return false;
    for (; *list != nullptr; ++list)
        if (tov::Stricmp(extension, *list) == 0) return true;
    return false;
}

// With matchLevels false, an existing object may keep more levels or faces than the header names;
// the caller then fills only the first.
KyPointer<KyPixelData> KyImageReader::Reuse(KyPixelData* existing, const KyImageHeader& header, bool matchLevels) {
    if (existing != nullptr && existing->GetWidth(0) == header.width && existing->GetHeight(0) == header.height &&
        existing->GetPixelFormat() == header.format &&
        (!matchLevels ||
         (existing->GetNumMipmapLevels() == header.levels && existing->GetFaces() == header.faces))) {
        existing->MarkAsChanged();
        return existing;
    }
    return KyPixelData::Create(header.width, header.height, header.format, header.levels, header.faces);
}

uint8_t KyImageInput::U8() {
    uint8_t value = 0;
    Bytes(&value, 1);
    return value;
}

uint16_t KyImageInput::U16() {
    uint16_t value = 0;
    Words(&value, 1, 2);
    return value;
}

uint32_t KyImageInput::U32() {
    uint32_t value = 0;
    Words(&value, 1, 4);
    return value;
}

// On failure the whole buffer is zeroed, including bytes a short read delivered, so it must really
// hold count bytes.
bool KyImageInput::Bytes(void* buffer, uint64_t count) {
    if (!m_ok || count > Left() || m_file.Read(buffer, static_cast<uint32_t>(count)) != count) {
        std::memset(buffer, 0, static_cast<size_t>(count));
        return Fail();
    }
    return true;
}

bool KyImageInput::Words(void* buffer, uint32_t count, uint32_t wordSize) {
    // Multiplied in 64 bits so that a large count cannot wrap past the check against Left().
    const uint64_t bytes = uint64_t{count} * wordSize;
    if (!m_ok || bytes > Left() || m_file.ReadComponents(buffer, static_cast<uint32_t>(bytes), &wordSize, 1) != bytes) {
        std::memset(buffer, 0, static_cast<size_t>(bytes));
        return Fail();
    }
    return true;
}

bool KyImageInput::Skip(uint64_t count) {
    if (!m_ok || count > Left()) return Fail();
    // Read rather than seek: a seek to the very end is refused by some files.
    uint8_t scratch[512];
    // Skipping 1200 bytes reads 512, 512 and 176; skipping 0 reads nothing and succeeds.
    while (count > 0) {
        const uint32_t step = static_cast<uint32_t>(count < sizeof(scratch) ? count : sizeof(scratch));
        if (m_file.Read(scratch, step) != step) return Fail();
        count -= step;
    }
    return true;
}

uint64_t KyImageInput::Left() {
    const int64_t position = m_file.Tell();
    const uint64_t size = m_file.GetSize64();
    // A failed Tell or a position past the end counts as nothing left, since the unsigned
    // subtraction would wrap.
    return position < 0 || static_cast<uint64_t>(position) > size ? 0 : size - static_cast<uint64_t>(position);
}
