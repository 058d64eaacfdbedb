// Stream bindings of meshes.
#include "engine/mesh/data/KyDataStreamRef.h"

#include "engine/main/stream/KyStream.h"

// Keeps one mesh's view of a stream: bindings run parallel to the stream's elements, and the
// region map turns a submesh into an index into the stream's regions. SetStream sizes the
// bindings, after which BindSemantic can fill them, and BindRegion needs the stream set to find or
// append a region. Copies refer to the same stream but have their own map and bindings.
KyDataStreamRef& KyDataStreamRef::operator=(const KyDataStreamRef& other) {
    if (this == &other) return *this;
    m_spStream = other.m_spStream;
    m_regionMap = other.m_regionMap;
    m_bindings = other.m_bindings;
    m_bPerInstance = other.m_bPerInstance;
    return *this;
}

void KyDataStreamRef::SetSubmeshCount(uint16_t count, uint16_t fill) {
    m_regionMap.resize(count, fill);
}

// The region map is left alone, so its indices then apply to the new stream's regions. An equal
// element count keeps the bindings as they are.
void KyDataStreamRef::SetStream(KyDataStream* stream) {
    if (stream == nullptr) {
        m_bindings.clear();
    } else if (stream->GetElementCount() != m_bindings.size()) {
        m_bindings.resize(stream->GetElementCount());
    }
    m_spStream = stream;
}

// A missing stream or unfit region returns before the map is touched.
uint16_t KyDataStreamRef::BindRegion(uint16_t submesh, const KyDataStreamRegion& region) {
    if (!m_spStream || !m_spStream->RegionFits(region)) return kNoRegion;
    if (submesh >= m_regionMap.size()) m_regionMap.resize(submesh + 1u, kNoRegion);
    for (uint32_t i = m_spStream->GetRegionCount(); i-- > 0;) {
        // Indices of 0xFFFF and above are skipped, since the 16-bit map can't hold them.
        if (i < kNoRegion && m_spStream->GetRegion(i) == region) {
            m_regionMap[submesh] = static_cast<uint16_t>(i);
            return m_regionMap[submesh];
        }
    }
    // Region indices are 16 bits in the map; 0xFFFF is "none".
    if (m_spStream->GetRegionCount() >= kNoRegion) return kNoRegion;
    // Fewer than 0xFFFF regions exist here, so the new index is at most 0xFFFE and survives the
    // cast. On failure the submesh keeps its earlier mapping.
    const uint32_t index = m_spStream->AddRegion(region);
    if (index == KyDataStream::kNoRegion) return kNoRegion;
    m_regionMap[submesh] = static_cast<uint16_t>(index);
    return m_regionMap[submesh];
}

// The index is not checked against the stream; GetRegionForSubmesh gives an empty region for one
// it doesn't have.
void KyDataStreamRef::SetRegionIndex(uint16_t submesh, uint16_t region) {
    if (submesh >= m_regionMap.size()) m_regionMap.resize(submesh + 1u, kNoRegion);
    m_regionMap[submesh] = region;
}

KyDataStreamRegion KyDataStreamRef::GetRegionForSubmesh(uint16_t submesh) const {
    const uint16_t index = GetRegionIndex(submesh);
    if (!m_spStream || index == kNoRegion) return {};
    return m_spStream->GetRegion(index);
}

void KyDataStreamRef::BindSemantic(uint32_t element, const KyFixedString& semantic, uint32_t index) {
    // Elements past the bindings are ignored, so SetStream or SetBindingCount has to come first.
    if (element >= m_bindings.size()) return;
    m_bindings[element].m_semantic = semantic;
    m_bindings[element].m_index = index;
}

// With duplicate bindings the first element wins.
int32_t KyDataStreamRef::FindElement(const KyFixedString& semantic, uint32_t index) const {
    for (size_t i = 0; i < m_bindings.size(); ++i)
        if (m_bindings[i].m_semantic == semantic && m_bindings[i].m_index == index) return static_cast<int32_t>(i);
    return -1;
}

uint32_t KyDataStreamRef::CountSemantic(const KyFixedString& semantic) const {
    uint32_t count = 0;
    for (const Binding& binding : m_bindings)
        if (binding.m_semantic == semantic) ++count;
    return count;
}

// Differs from CountSemantic when indices have gaps: indices 0 and 2 give 2 here and a count of 2,
// not 3.
int32_t KyDataStreamRef::GetMaxIndex(const KyFixedString& semantic) const {
    int32_t largest = -1;
    for (const Binding& binding : m_bindings)
        if (binding.m_semantic == semantic && static_cast<int32_t>(binding.m_index) > largest)
            largest = static_cast<int32_t>(binding.m_index);
    return largest;
}

bool KyDataStreamRef::IsEqual(const KyDataStreamRef& other) const {
    if (m_bPerInstance != other.m_bPerInstance) return false;
    // Different stream objects with equal content still count as equal; one missing stream against
    // a present one does not.
    if (m_spStream.Get() != other.m_spStream.Get()) {
        if (!m_spStream || !other.m_spStream || !m_spStream->IsEqual(other.m_spStream)) return false;
    }
    return m_regionMap == other.m_regionMap && m_bindings == other.m_bindings;
}

void KyDataStreamRef::RegisterForSave(KyStream& stream) const {
    // A stream that isn't streamable registers neither itself nor the semantic names, while a
    // reference without a stream still registers its names.
    if (!IsStreamable()) return;
    if (m_spStream) m_spStream->RegisterForSave(stream);
    for (const Binding& binding : m_bindings) stream.RegisterFixedString(binding.m_semantic);
}
