// Triangle lists: the list, index lists from a chunked pool, records.
#include "engine/main/geometry/KyTriShape.h"

#include <algorithm>
#include <cstring>

#include "engine/main/stream/KyStream.h"

// Keeps triangles as a flat array of indices, three to a triangle, beside a set of separately
// counted index lists whose storage comes from linked chunks. Loading reads the base data, the
// triangle list and then the index lists, and saving writes them in that same order, so the two
// must change together. A chunk hands out room from its front and takes none back, so an index
// list stays valid until FreeIndexData releases the whole pool. The dynamic variant appends its
// two active counts to the end of the record.
KY_IMPLEMENT_RTTI(KyTriShape, KyTriBasedGeom)
KY_IMPLEMENT_RTTI(KyTriShapeData, KyTriBasedGeomData)
KY_IMPLEMENT_RTTI(KyTriShapeDynamicData, KyTriShapeData)
KY_IMPLEMENT_CLONING(KyTriShape)

void KyTriShape::CopyMembers(KyTriShape* clone, KyCloneContext& context) {
    // KyTriShape adds no members of its own, so the copy goes straight to KyGeometry's.
    KyGeometry::CopyMembers(clone, context);
}

// ---- Data

KyTriShapeData::~KyTriShapeData() {
    tov::Free(m_pusTriList);
    FreeIndexData();
}

void KyTriShapeData::FreeIndexData() {
    // The next pointer lies inside the chunk, so it is read before the chunk is freed. The index
    // lists point into these chunks and own nothing, which is why their array is dropped in the
    // same call.
    while (m_pkNewestChunk != nullptr) {
        Chunk* next = m_pkNewestChunk->next;
        tov::Free(m_pkNewestChunk);
        m_pkNewestChunk = next;
    }
    tov::Free(m_pkIndexLists);
    m_pkIndexLists = nullptr;
    m_usIndexLists = 0;
}

// The old list is freed before the copy is made, so the new one must come from other memory. A
// length that is no multiple of three is kept whole, but its rest forms no triangle: 7 indices
// count as 2 triangles.
bool KyTriShapeData::SetTriList(const uint16_t* list, uint32_t length) {
    tov::Free(m_pusTriList);
    m_pusTriList = nullptr;
    m_uiTriListLength = 0;
    if (list != nullptr && length > 0) {
        m_pusTriList = static_cast<uint16_t*>(tov::Malloc(length * sizeof(uint16_t)));
        if (m_pusTriList == nullptr) return false;
        std::memcpy(m_pusTriList, list, length * sizeof(uint16_t));
        m_uiTriListLength = length;
    }
    // The triangle count has 16 bits; the clamp keeps a very long list from wrapping round to a
    // small count.
    SetTriangleCount(static_cast<uint16_t>(std::min<uint32_t>(length / 3, 0xFFFF)));
    return true;
}

std::vector<uint32_t> KyTriShapeData::GetPoolChunkCapacities() const {
    std::vector<uint32_t> capacities;
    for (const Chunk* chunk = m_pkNewestChunk; chunk != nullptr; chunk = chunk->next)
        capacities.push_back(chunk->capacity);
    return capacities;
}

KyTriShapeData::Chunk* KyTriShapeData::AddChunk(uint32_t capacity) {
    // Header and indices share one allocation, with the indices starting right behind the header.
    // One free therefore releases both, and a chunk must not be moved once indices were taken from
    // it.
    auto* chunk = static_cast<Chunk*>(tov::Malloc(sizeof(Chunk) + capacity * sizeof(uint16_t)));
    if (chunk == nullptr) return nullptr;
    chunk->base = reinterpret_cast<uint16_t*>(chunk + 1);
    chunk->fill = chunk->base;
    chunk->capacity = capacity;
    chunk->remaining = capacity;
    chunk->next = m_pkNewestChunk;
    m_pkNewestChunk = chunk;
    return chunk;
}

uint16_t* KyTriShapeData::TakeIndices(uint32_t count) {
    // The search passes over chunks that are too full but leaves them in the list, so a later,
    // shorter request can still use up their room.
    Chunk* chunk = m_pkNewestChunk;
    while (chunk != nullptr && chunk->remaining < count) chunk = chunk->next;
    if (chunk == nullptr) {
        // A list longer than twice the newest chunk still gets room of its own.
        const uint32_t doubled = m_pkNewestChunk != nullptr ? 2 * m_pkNewestChunk->capacity : 0;
        // With a newest chunk of 3 indices, a request for 5 that fits nowhere adds a chunk of 6; a
        // following request for 20 adds one of 20, since twice 6 is less.
        chunk = AddChunk(std::max(doubled, count));
        if (chunk == nullptr) return nullptr;
    }
    uint16_t* taken = chunk->fill;
    chunk->fill += count;
    chunk->remaining -= count;
    return taken;
}

bool KyTriShapeData::GetTriangleIndices(uint16_t triangle, uint16_t& i0, uint16_t& i1, uint16_t& i2) const {
    // The bound is the list's length, not the triangle count: triangle 2 needs indices 6 to 8, so
    // a list of 8 refuses it. On false the three outputs are left untouched.
    const uint32_t first = 3u * triangle;
    if (m_pusTriList == nullptr || first + 2 >= m_uiTriListLength) return false;
    i0 = m_pusTriList[first];
    i1 = m_pusTriList[first + 1];
    i2 = m_pusTriList[first + 2];
    return true;
}

void KyTriShapeData::LoadBinary(KyStream& stream) {
    KyTriBasedGeomData::LoadBinary(stream);
    stream.Read(m_uiTriListLength);
    uint8_t present = 0;
    stream.Read(present);
    // The length comes from the stream, so it has to pass KyGeometryFits before it sizes an
    // allocation.
    if (present != 0 && m_uiTriListLength != 0 && KyGeometryFits(stream, m_uiTriListLength, 2)) {
        m_pusTriList = static_cast<uint16_t*>(tov::Malloc(m_uiTriListLength * sizeof(uint16_t)));
        if (m_pusTriList == nullptr) {
            stream.MarkDamaged("a triangle list cannot be had");
            return;
        }
        for (uint32_t i = 0; i < m_uiTriListLength; ++i) stream.Read(m_pusTriList[i]);
    }
    // A length with no list to hold it is no list.
    if (m_pusTriList == nullptr) m_uiTriListLength = 0;
    uint16_t lists = 0;
    stream.Read(lists);
    if (lists == 0 || !KyGeometryFits(stream, lists, 2)) return;
    m_pkIndexLists = static_cast<IndexList*>(tov::Malloc(lists * sizeof(IndexList)));
    if (m_pkIndexLists == nullptr) {
        stream.MarkDamaged("index lists cannot be had");
        return;
    }
    // Malloc leaves raw memory. Constructing each entry as empty first means that a list skipped
    // below, or one not reached, keeps a count of zero and a null pointer, which SaveBinary can
    // write.
    for (uint16_t i = 0; i < lists; ++i) new (&m_pkIndexLists[i]) IndexList();
    m_usIndexLists = lists;
    // The pool's first chunk holds one index per list.
    if (AddChunk(lists) == nullptr) {
        stream.MarkDamaged("an index pool cannot be had");
        return;
    }
    for (uint16_t i = 0; i < lists && !stream.IsDamaged(); ++i) {
        uint16_t count = 0;
        stream.Read(count);
        if (count == 0 || !KyGeometryFits(stream, count, 2)) continue;
        uint16_t* indices = TakeIndices(count);
        if (indices == nullptr) {
            stream.MarkDamaged("an index list cannot be had");
            return;
        }
        // The entry is set before its indices are read, so count and storage always agree, even if
        // the stream fails midway.
        m_pkIndexLists[i] = {count, indices};
        for (uint16_t k = 0; k < count; ++k) stream.Read(indices[k]);
    }
}

void KyTriShapeData::SaveBinary(KyStream& stream) {
    KyTriBasedGeomData::SaveBinary(stream);
    stream.Write(m_uiTriListLength);
    stream.Write(static_cast<uint8_t>(m_pusTriList != nullptr ? 1 : 0));
    for (uint32_t i = 0; m_pusTriList != nullptr && i < m_uiTriListLength; ++i) stream.Write(m_pusTriList[i]);
    stream.Write(m_usIndexLists);
    for (uint16_t i = 0; i < m_usIndexLists; ++i) {
        const IndexList& list = m_pkIndexLists[i];
        stream.Write(list.m_usCount);
        for (uint16_t k = 0; k < list.m_usCount; ++k) stream.Write(list.m_pusIndices[k]);
    }
}

// Index lists take no part in the comparison: two objects that differ only there count as equal.
bool KyTriShapeData::IsEqual(const KyObject* other) const {
    if (!KyTriBasedGeomData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyTriShapeData*>(other);
    if (m_uiTriListLength != data->m_uiTriListLength || (m_pusTriList == nullptr) != (data->m_pusTriList == nullptr))
        return false;
    return m_pusTriList == nullptr ||
           std::memcmp(m_pusTriList, data->m_pusTriList, m_uiTriListLength * sizeof(uint16_t)) == 0;
}

void KyTriShapeData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTriBasedGeomData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTriShapeData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiTriListLength", m_uiTriListLength));
    strings.Add(KyGetDebugStringUInt16("m_usIndexLists", m_usIndexLists));
}

// ---- Dynamic data

void KyTriShapeDynamicData::SetVertexCount(uint16_t count) {
    SetFullVertexCount(count);
}

void KyTriShapeDynamicData::LoadBinary(KyStream& stream) {
    KyTriShapeData::LoadBinary(stream);
    // These two follow the whole base record, because the clamps below need the full counts to be
    // loaded already.
    stream.Read(m_usActiveVertices);
    stream.Read(m_usActiveTriangles);
    // Active counts beyond the full ones would reach past the arrays.
    m_usActiveVertices = std::min(m_usActiveVertices, GetVertexCount());
    m_usActiveTriangles = std::min(m_usActiveTriangles, m_usTriangles);
}

void KyTriShapeDynamicData::SaveBinary(KyStream& stream) {
    KyTriShapeData::SaveBinary(stream);
    stream.Write(m_usActiveVertices);
    stream.Write(m_usActiveTriangles);
}
