// The base image converter and the installed converter.
#include "engine/main/image/KyImageConverter.h"

#include <algorithm>
#include <cstring>

#include "engine/main/system/KyFilePath.h"
#include "tov/Files/FilePath.h"
#include "tov/System/TextHelpers.h"

const KyRTTI KyImageConverter::ms_RTTI("KyImageConverter", nullptr);

namespace {

// Owns the installed converter. GetImageConverter hands out a plain pointer, so callers rely on
// the converter staying installed while they use it.
KyPointer<KyImageConverter> s_converter;

constexpr uint32_t kReadBuffer = 32 * 1024;

}  // namespace

KyImageConverter* KyImageConverter::GetImageConverter() {
    return s_converter;
}

void KyImageConverter::SetImageConverter(KyImageConverter* converter) {
    s_converter = converter;
}

void KyImageConverter::InstallDefault() {
    // When the allocation fails null is installed, and GetImageConverter then answers null.
    s_converter = new (std::nothrow) KyImageConverter();
}

void KyImageConverter::ReleaseImageConverter() {
    s_converter = nullptr;
}

// A null name is written as an empty string; a null or zero-sized buffer is left alone.
void KyImageConverter::GetPlatformFileName(const char* name, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return;
    tov::Snprintf(buffer, size, "%s", name != nullptr ? name : "");
}

// Both buffers must hold kPathSize bytes. A null path becomes an empty one. The extension is taken
// from the standardised path and copied out while the local split still exists.
void KyImageConverter::PreparePath(const char* path, char* buffer, char* extension) {
    tov::Snprintf(buffer, kPathSize, "%s", path != nullptr ? path : "");
    tov::FilePath::Standardize(buffer);
    const KyFilePath split(buffer);
    tov::Snprintf(extension, kPathSize, "%s", split.GetExtension());
}

// The caller owns the returned file and deletes it. A file that did not open properly is deleted
// here, so callers need to test only for null.
tov::File* KyImageConverter::OpenForReading(const char* path) {
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, kReadBuffer, false);
    if (file != nullptr && !file->IsGood()) {
        delete file;
        return nullptr;
    }
    return file;
}

// Checks the extension first, so a name the reader does not take costs no file access. The file is
// then opened only to prove that it can be; its contents are not examined.
bool KyImageConverter::CanReadFile(const char* path) {
    char buffer[kPathSize], extension[kPathSize];
    PreparePath(path, buffer, extension);
    if (!m_kyfReader.CanReadExtension(extension)) return false;
    tov::File* file = OpenForReading(buffer);
    delete file;
    return file != nullptr;
}

bool KyImageConverter::ReadImageHeader(const char* path, KyImageHeader& header) {
    char buffer[kPathSize], extension[kPathSize];
    PreparePath(path, buffer, extension);
    if (!m_kyfReader.CanReadExtension(extension)) return false;
    tov::File* file = OpenForReading(buffer);
    // The header is read only from an open file. A failed open skips the read and gives false, and
    // deleting the null pointer below does nothing.
    const bool ok = file != nullptr && m_kyfReader.ReadHeader(*file, header);
    delete file;
    return ok;
}

KyPointer<KyPixelData> KyImageConverter::ReadImageFile(const char* path, KyPixelData* existing) {
    char buffer[kPathSize], extension[kPathSize];
    PreparePath(path, buffer, extension);
    if (!m_kyfReader.CanReadExtension(extension)) return nullptr;
    tov::File* file = OpenForReading(buffer);
    // The reader gets the open file and the caller's existing data, and must be finished with the
    // file when it returns, because the file is deleted next.
    KyPointer<KyPixelData> data = file != nullptr ? m_kyfReader.ReadFile(*file, existing) : nullptr;
    delete file;
    return data;
}

namespace {

// One 8-bit grey channel, named intensity or luminance, is the same byte
// (a device offers luminance where the engine made intensity: the
// split-shadow noise).
bool IsGreyByte(const KyPixelFormat& format) {
    return format == KyPixelFormat::FMT_I8 || format == KyPixelFormat::FMT_L8;
}

// Works in both directions: I8 to L8 and L8 to I8 pass, while any other pair must be equal.
bool SameBytes(const KyPixelFormat& source, const KyPixelFormat& destination) {
    return source == destination || (IsGreyByte(source) && IsGreyByte(destination));
}

}  // namespace

// Uses the same test as ConvertPixelData, so the two agree on formats. A conversion accepted here
// can still give null when memory runs out.
bool KyImageConverter::CanConvertPixelData(const KyPixelFormat& source, const KyPixelFormat& destination) {
    return SameBytes(source, destination);
}

KyPointer<KyPixelData> KyImageConverter::ConvertPixelData(KyPixelData& source, const KyPixelFormat& destination,
                                                          KyPixelData* existing, bool mipmap) {
    if (!SameBytes(source.GetPixelFormat(), destination)) return nullptr;
    // Only an I8 and L8 pair gets past the test above with unequal formats. The bytes need no
    // change, but the result is a new object carrying the destination format.
    if (source.GetPixelFormat() != destination) {
        // The grey bytes copied under the destination's name, every level.
        const uint32_t levels = source.GetNumMipmapLevels();
        KyPixelData* renamed = KyPixelData::Create(source.GetWidth(0), source.GetHeight(0), destination, levels,
                                                   source.GetFaces());
        if (renamed == nullptr) return nullptr;
        for (uint32_t face = 0; face < source.GetFaces(); ++face)
            for (uint32_t level = 0; level < levels && level < renamed->GetNumMipmapLevels(); ++level)
                std::memcpy(renamed->GetPixels(level, face), source.GetPixels(level, face),
                            std::min(renamed->GetSizeInBytes(level), source.GetSizeInBytes(level)));
        return renamed;
    }
    // Source and target are the same object and the format already matches, so it is returned
    // before any copy onto itself.
    if (existing == &source) return &source;
    // Existing data is reused only if format, top-level size and face count match and it has room
    // for every source level. A 3-level source fits an existing 5-level chain; an existing 2-level
    // one is passed over and a fresh copy is made.
    if (existing != nullptr && existing->GetPixelFormat() == destination &&
        existing->GetWidth(0) == source.GetWidth(0) && existing->GetHeight(0) == source.GetHeight(0) &&
        existing->GetFaces() == source.GetFaces() &&
        existing->GetNumMipmapLevels() >= source.GetNumMipmapLevels() && source.GetNumMipmapLevels() > 0) {
        // Level by level for the destination's levels the source has.
        for (uint32_t face = 0; face < existing->GetFaces(); ++face) {
            for (uint32_t level = 0; level < source.GetNumMipmapLevels(); ++level) {
                // The smaller of the two sizes bounds the copy, so it neither reads past the
                // source level nor writes past the existing one.
                const uint32_t bytes = std::min(existing->GetSizeInBytes(level), source.GetSizeInBytes(level));
                std::memcpy(existing->GetPixels(level, face), source.GetPixels(level, face), bytes);
            }
        }
        // The palette follows the pixels: removed when the source has none, overwritten in place
        // when both have one, otherwise created as a copy, so the two pixel data do not share one
        // palette object.
        if (source.GetPalette() == nullptr) existing->SetPalette(nullptr);
        else if (existing->GetPalette() != nullptr) *existing->GetPalette() = *source.GetPalette();
        else existing->SetPalette(new (std::nothrow) KyPalette(*source.GetPalette()));
        // Marked only after pixels and palette are both in place.
        existing->MarkAsChanged();
        return existing;
    }
    // The nothrow new reports only a failure to allocate the object itself, so IsValid is asked as
    // well, and an invalid copy is deleted and answered as null.
    KyPixelData* copy = new (std::nothrow) KyPixelData(source);
    if (copy != nullptr && !copy->IsValid()) {
        delete copy;
        copy = nullptr;
    }
    return copy;
}
