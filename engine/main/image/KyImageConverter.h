// KyImageConverter: the engine's one entry point for reading image files
// into pixel data and for converting pixel data between formats. One
// converter is installed process-wide (start-up and shutdown only); textures
// read through it and renderers convert through it. This base knows only
// scene-graph image files and converts only between equal formats;
// KyDevImageConverter adds the other readers and real conversions.
#pragma once

#include <cstdint>

#include "engine/main/image/KyPixelData.h"
#include "engine/main/image/readers/KyKyfImageReader.h"
#include "engine/main/object/KyRTTI.h"
#include "tov/Strings/InternedString.h"

class KyImageConverter : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;

    KyImageConverter() = default;
    ~KyImageConverter() override = default;

    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    // Paths are Windows-form; each call opens and closes the file.
    virtual bool CanReadFile(const char* path);
    virtual bool ReadImageHeader(const char* path, KyImageHeader& header);
    // Null when no reader takes the file.
    virtual KyPointer<KyPixelData> ReadImageFile(const char* path, KyPixelData* existing);
    virtual bool CanConvertPixelData(const KyPixelFormat& source, const KyPixelFormat& destination);
    // The source in the destination format: `existing` itself when it can
    // take the result, else a new pixel data; null when not convertible.
    virtual KyPointer<KyPixelData> ConvertPixelData(KyPixelData& source, const KyPixelFormat& destination,
                                                    KyPixelData* existing, bool mipmap);

    // The name a file is read under: this program sets no platform folder,
    // so the name itself.
    static KyFixedString GetPlatformFileName(const KyFixedString& name) { return name; }
    static void GetPlatformFileName(const char* name, char* buffer, uint32_t size);

    // ---- The installed converter (start-up and shutdown; read on any thread).
    static KyImageConverter* GetImageConverter();
    static void SetImageConverter(KyImageConverter* converter);
    // A base converter.
    static void InstallDefault();
    static void ReleaseImageConverter();

protected:
    static constexpr uint32_t kPathSize = 260;
    // Standardises the path into `buffer` (260 bytes) and answers its
    // extension (with its dot) inside `extension`.
    static void PreparePath(const char* path, char* buffer, char* extension);
    static tov::File* OpenForReading(const char* path);

    KyKyfImageReader m_kyfReader;
};
