// Stream requirement checks.
#include "engine/mesh/geometry/KyStreamRequirements.h"

#include "engine/mesh/mesh/KyMesh.h"

namespace {

// Decides whether a mesh's stream meets a modifier's needs, and keeps the sets of requirements
// that describe those needs. The three public checks differ only in how they pass the accepted
// formats, and all end in CheckStream, which finds the stream, then tests access, then format. The
// collection functions test the set number before touching a set and report failure with -1 or
// null.
bool CheckStream(const KyMesh* mesh, const KyFixedString& semantic, uint32_t index,
                 const uint32_t* formats, uint32_t formatCount, uint8_t access) {
    if (mesh == nullptr) return false;
    uint32_t element = 0;
    const KyDataStreamRef* ref = mesh->FindStreamRef(semantic, index, 0, &element);
    const KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr || element >= stream->GetElementCount()) return false;
    const uint8_t granted = stream->GetAccessMask();
    // Write bits are judged apart from the rest. Asking for 0x07 splits into write bits 0x06 and
    // required bit 0x01: a grant of 0x05 passes both tests, while 0x06 fails the second.
    const uint8_t anyWrite = access & KyDataStream::CPU_WRITE_ANY;
    if (anyWrite != 0 && (granted & anyWrite) == 0) return false;
    const uint8_t required = access & static_cast<uint8_t>(~KyDataStream::CPU_WRITE_ANY);
    if ((granted & required) != required) return false;
    const uint32_t format = stream->GetElement(element).m_format;
    // An empty format list matches nothing, so it fails instead of accepting every format.
    for (uint32_t i = 0; i < formatCount; ++i)
        if (formats[i] == format) return true;
    return false;
}

}  // namespace

bool KyCheckStreamRequirement(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
                              uint32_t index, const KyTArray<uint32_t>& formats, uint8_t access) {
    return CheckStream(mesh, semantic, index, formats.GetBase(), formats.GetSize(), access);
}

bool KyCheckStreamFormat(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
                         uint32_t index, uint32_t format, uint8_t access) {
    // The single format is passed as an array of one; the address of the parameter stays valid for
    // the call.
    return CheckStream(mesh, semantic, index, &format, 1, access);
}

bool KyCheckStreamFormatList(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
                             uint32_t index, const uint32_t* formats, uint32_t formatCount,
                             uint8_t access) {
    return CheckStream(mesh, semantic, index, formats, formatCount, access);
}

int32_t KyStreamRequirementCollection::AddRequirement(uint32_t set, const KyFixedString& semantic,
                                                      uint32_t index, uint32_t streamRule,
                                                      uint32_t streamID, uint32_t usage,
                                                      uint8_t access, uint32_t firstFormat) {
    if (set >= m_sets.size()) return -1;
    // The nothrow form turns a failed allocation into -1, the same answer as for an unknown set.
    auto* requirement = new (std::nothrow)
        KyStreamRequirement(semantic, index, streamRule, streamID, usage, access, firstFormat);
    if (requirement == nullptr) return -1;
    return static_cast<int32_t>(m_sets[set].Add(requirement));
}

// The set holds the requirement through a KyPointer, so one object can be added to several sets,
// and a change to it shows in all of them.
int32_t KyStreamRequirementCollection::AddToSet(uint32_t set, KyStreamRequirement* requirement) {
    if (set >= m_sets.size() || requirement == nullptr) return -1;
    return static_cast<int32_t>(m_sets[set].Add(requirement));
}

KyStreamRequirement* KyStreamRequirementCollection::Find(uint32_t set,
                                                         const KyFixedString& semantic,
                                                         uint32_t index) const {
    if (set >= m_sets.size()) return nullptr;
    // Adding does not reject duplicates, so the earliest entry for a semantic and index wins.
    for (uint32_t i = 0; i < m_sets[set].GetCount(); ++i) {
        KyStreamRequirement* requirement = m_sets[set].GetAt(i);
        if (requirement->m_semantic == semantic && requirement->m_index == index)
            return requirement;
    }
    return nullptr;
}
