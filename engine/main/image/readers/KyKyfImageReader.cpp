// The scene-graph image reader.
#include "engine/main/image/readers/KyKyfImageReader.h"

namespace {

// Loads the file through the member stream and accepts it only when its single object is pixel
// data. ReadHeader does the same full load and reports the shape of the result.
const char* const kKyfExtensions[] = {".kyf", nullptr};

}  // namespace

bool KyKyfImageReader::CanReadExtension(const char* extension) const {
    return ExtensionIn(extension, kKyfExtensions);
}

KyPointer<KyPixelData> KyKyfImageReader::Load(tov::File& file) {
    KyPointer<KyPixelData> data;
    // Load takes no lock itself; callers hold m_lock because the stream is shared.
    if (m_stream.Load(&file) && m_stream.GetObjectCount() == 1)
        data = KyDynamicCast<KyPixelData>(m_stream.GetObjectAt(0));
    // Runs after a failed load too, so no objects carry over into the next file.
    m_stream.RemoveAllObjects();
    return data;
}

KyPointer<KyPixelData> KyKyfImageReader::ReadFile(tov::File& file, KyPixelData* existing) {
    tov::ScopedLock hold(m_lock);
    return Load(file);
}

bool KyKyfImageReader::ReadHeader(tov::File& file, KyImageHeader& header) {
    tov::ScopedLock hold(m_lock);
    const KyPointer<KyPixelData> data = Load(file);
    if (!data) return false;
    header.width = data->GetWidth(0);
    header.height = data->GetHeight(0);
    header.format = data->GetPixelFormat();
    header.levels = data->GetNumMipmapLevels();
    header.mipmapped = header.levels > 1;
    header.faces = data->GetFaces();
    return true;
}
