// KyImageReader: the base of the image file readers. Each reader handles one
// family of files, recognised by extension, and turns an open file into
// KyPixelData. A reader holds its lock for a whole read, so one reader object
// reads one file at a time; different readers run in parallel.
//
// Files are outside input: every read is checked, sizes are checked against
// the bytes the file still has before anything is allocated, and a short,
// damaged or refused file gives null (or false), never part of an image.
#pragma once

#include <cstdint>

#include "engine/main/image/KyPixelData.h"
#include "tov/Files/File.h"
#include "tov/Threads/CriticalSection.h"

// What a header query reports.
struct KyImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    KyPixelFormat format;
    bool mipmapped = false;
    uint32_t faces = 1;
    uint32_t levels = 1;
};

class KyImageReader {
public:
    // The largest side a reader accepts.
    static constexpr uint32_t kMaxSide = 16384;

    virtual ~KyImageReader() = default;
    TOV_DECLARE_ALLOCATION

    // The extension with its dot; case does not matter.
    virtual bool CanReadExtension(const char* extension) const = 0;
    // The file's pixel data: `existing` filled in place when its shape and
    // format match, else a new one. Null when the file is refused.
    virtual KyPointer<KyPixelData> ReadFile(tov::File& file, KyPixelData* existing) = 0;
    virtual bool ReadHeader(tov::File& file, KyImageHeader& header) = 0;

protected:
    // True when `extension` is one of the null-terminated list.
    static bool ExtensionIn(const char* extension, const char* const* list);
    // `existing` when it has this shape and format (levels and faces too
    // when `matchLevels`), else a new pixel data; null when memory is out.
    static KyPointer<KyPixelData> Reuse(KyPixelData* existing, const KyImageHeader& header, bool matchLevels);

    tov::CriticalSection m_lock;
};

// Checked reads from an open file: the first failure sticks and every later
// read gives zeros. Multi-byte values go through the file's byte swapping.
class KyImageInput {
public:
    explicit KyImageInput(tov::File& file) : m_file(file) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Bytes(void* buffer, uint64_t count);
    // Values of 2 or 4 bytes each, swapped with the file.
    bool Words(void* buffer, uint32_t count, uint32_t wordSize);
    bool Skip(uint64_t count);
    // Bytes between the position and the end of the file.
    uint64_t Left();
    bool Ok() const { return m_ok; }
    bool Fail() { return m_ok = false; }
    tov::File& File() { return m_file; }

private:
    tov::File& m_file;
    bool m_ok = true;
};
