// Stream requirement checks.
#include "engine/mesh/geometry/KyStreamRequirements.h"

#include "engine/mesh/mesh/KyMesh.h"

namespace {

bool CheckStream(const KyMesh* mesh, const KyFixedString& semantic, uint32_t index, const uint32_t* formats,
                 uint32_t formatCount, uint8_t access) {
    if (mesh == nullptr) return false;
    uint32_t element = 0;
    const KyDataStreamRef* ref = mesh->FindStreamRef(semantic, index, 0, &element);
    const KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr || element >= stream->GetElementCount()) return false;
    const uint8_t granted = stream->GetAccessMask();
    const uint8_t anyWrite = access & KyDataStream::CPU_WRITE_ANY;
    if (anyWrite != 0 && (granted & anyWrite) == 0) return false;
    const uint8_t required = access & static_cast<uint8_t>(~KyDataStream::CPU_WRITE_ANY);
    if ((granted & required) != required) return false;
    const uint32_t format = stream->GetElement(element).m_format;
    for (uint32_t i = 0; i < formatCount; ++i)
        if (formats[i] == format) return true;
    return false;
}

}  // namespace

bool KyCheckStreamRequirement(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
                              uint32_t index, const KyTArray<uint32_t>& formats, uint8_t access) {
    return CheckStream(mesh, semantic, index, formats.GetBase(), formats.GetSize(), access);
}

bool KyCheckStreamFormat(const char* caller, const KyMesh* mesh, const KyFixedString& semantic, uint32_t index,
                         uint32_t format, uint8_t access) {
    return CheckStream(mesh, semantic, index, &format, 1, access);
}
