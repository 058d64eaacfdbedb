// Geometry data of older files: vertex arrays carved from groups, records,
// equality.
#include "engine/main/geometry/KyGeometryData.h"

#include <cstring>

#include "engine/main/geometry/KyAdditionalGeometryData.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/geometry/KyGeometryArrays.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Threads/CriticalSection.h"

// Loads, saves and compares the vertex arrays, bound and flags that geometry classes share, and
// adds a triangle count for the triangle families. A load runs LoadBinary first and ResolveLinks
// later, and both must consume links under the same version test; a save runs RegisterForSave
// before SaveBinary. The vertex count and data flags decide how long each array is, so they have
// to be in place before an array is sized. One bit per array in m_uiOwnedArrays records whether
// the object must free it or leave it to its group.
KY_IMPLEMENT_RTTI(KyGeometryData, KyObject)
KY_IMPLEMENT_RTTI(KyTriBasedGeomData, KyGeometryData)

namespace {

// Files before this have no link to additional geometry data.
constexpr uint32_t kVersionAdditionalData = KyMakeVersion(10, 3, 0, 7);

// A function-local static is built on first use, so geometry constructed during static
// initialisation still finds a working lock.
tov::CriticalSection& IDLock() {
    static tov::CriticalSection lock;
    return lock;
}
uint16_t s_nextID = 0;  // under IDLock

}  // namespace

// The 64-bit count keeps the product from wrapping: 65,535 entries of 12 bytes need 786,420 bytes.
// Callers test this before allocating, so a damaged count cannot ask for a huge block.
bool KyGeometryFits(KyStream& stream, uint64_t count, uint32_t size) {
    if (count * size <= stream.BytesLeft()) return true;
    stream.MarkDamaged("a geometry array is larger than the bytes left");
    return false;
}

// Returns the value before the increment. After 65,535 comes 0 again, so an id is not unique over
// a long run.
uint16_t KyGeometryData::TakeNextID() {
    tov::ScopedLock lock(IDLock());
    return s_nextID++;
}

KyGeometryData::KyGeometryData() : m_usID(TakeNextID()) {}

// The group pointer is a member and is released after this body, so carved arrays are still backed
// by their block while FreeArrays runs.
KyGeometryData::~KyGeometryData() {
    m_spAdditionalData = nullptr;
    FreeArrays();
}

// FreeArray gets each pointer by value and clears only the ownership bit, so the members are set
// to null here.
void KyGeometryData::FreeArrays() {
    FreeArray(m_pkVertices, kOwnVertices);
    FreeArray(m_pkNormals, kOwnNormals);
    FreeArray(m_pkColors, kOwnColors);
    FreeArray(m_pkTextures, kOwnTextures);
    m_pkVertices = nullptr;
    m_pkNormals = nullptr;
    m_pkColors = nullptr;
    m_pkTextures = nullptr;
}

// Null has two meanings: zero bytes leaves the stream unmarked, a failure marks it. The ownership
// bit is set only after a successful allocation, which keeps FreeArray away from carved memory.
void* KyGeometryData::TakeArray(KyStream& stream, uint32_t bytes, uint32_t ownedBit) {
    if (bytes == 0) return nullptr;
    if (m_spGroup) {
        void* carved = m_spGroup->Take(bytes);
        if (carved == nullptr) stream.MarkDamaged("an array runs past its allocation group");
        return carved;
    }
    void* array = tov::Malloc(bytes);
    if (array == nullptr) {
        stream.MarkDamaged("a geometry array cannot be had");
        return nullptr;
    }
    m_uiOwnedArrays |= ownedBit;
    return array;
}

void KyGeometryData::FreeArray(void* array, uint32_t ownedBit) {
    // A carved array goes back with its group, when the last holder lets
    // the group go.
    if (array != nullptr && (m_uiOwnedArrays & ownedBit) != 0) tov::Free(array);
    m_uiOwnedArrays &= ~ownedBit;
}

// Changes the counts without resizing any array, so a caller must also supply arrays that match
// the new count.
void KyGeometryData::SetVertexCount(uint16_t count) {
    m_usVertices = count;
    m_usActiveVertices = count;
}

// Sets lie back to back, each one vertex count long: with 100 vertices, set 2 starts at entry 200.
KyPoint2* KyGeometryData::GetTextureSet(uint32_t set) const {
    if (m_pkTextures == nullptr || set >= GetTextureSetCount()) return nullptr;
    return m_pkTextures + set * m_usVertices;
}

// The old arrays are freed first, so the sources must not be this object's own. Flags and count
// are set before the copies because NormalCount and the set count derive from them. With 100
// vertices and flags 0x1002, normals take 12 * 300 = 3,600 bytes and two texture sets take 1,600.
bool KyGeometryData::SetData(uint16_t count, const KyPoint3* vertices, const KyPoint3* normals,
                             const KyColorA* colors, const KyPoint2* textures, uint16_t dataFlags) {
    FreeArrays();
    m_usDataFlags = dataFlags;
    SetVertexCount(count);
    auto copy = [count](const void* from, uint32_t bytes, uint32_t& owned, uint32_t bit) -> void* {
        if (from == nullptr || count == 0 || bytes == 0) return nullptr;
        void* to = tov::Malloc(bytes);
        if (to == nullptr) return nullptr;
        std::memcpy(to, from, bytes);
        owned |= bit;
        return to;
    };
    const uint32_t sets = GetTextureSetCount();
    m_pkVertices = static_cast<KyPoint3*>(copy(vertices, 12u * count, m_uiOwnedArrays, kOwnVertices));
    m_pkNormals = static_cast<KyPoint3*>(copy(normals, 12u * NormalCount(), m_uiOwnedArrays, kOwnNormals));
    m_pkColors = static_cast<KyColorA*>(copy(colors, 16u * count, m_uiOwnedArrays, kOwnColors));
    m_pkTextures = static_cast<KyPoint2*>(copy(textures, 8u * count * sets, m_uiOwnedArrays, kOwnTextures));
    // A null source counts as success, as do texture coordinates given with a set count of zero.
    // On false, the arrays that were copied stay in place.
    return (vertices == nullptr || m_pkVertices != nullptr) && (normals == nullptr || m_pkNormals != nullptr) &&
           (colors == nullptr || m_pkColors != nullptr) && (textures == nullptr || sets == 0 || m_pkTextures != nullptr);
}

void KyGeometryData::SetAllocationGroup(KyAllocationGroup* group) {
    m_spGroup = group;
}

// Uses the same element sizes as LoadBinary. For 100 vertices with positions, plain normals,
// colours and one texture set this is 1,200 + 1,200 + 1,600 + 800 = 4,800 bytes.
uint32_t KyGeometryData::GetGroupAllocationSize() const {
    uint32_t size = 0;
    if (m_pkVertices != nullptr) size += 12u * m_usVertices;
    if (m_pkNormals != nullptr) size += 12u * NormalCount();
    if (m_pkColors != nullptr) size += 16u * m_usVertices;
    if (m_pkTextures != nullptr) size += 8u * m_usVertices * GetTextureSetCount();
    return size;
}

// ---- Records

void KyGeometryData::LoadBinary(KyStream& stream) {
    // Expects an object without arrays, since the pointers are overwritten. The group is set
    // before the first TakeArray, which looks at it to choose between carving and allocating.
    KyObject::LoadBinary(stream);
    uint32_t groupIndex = 0;
    stream.Read(groupIndex);
    if (groupIndex > stream.GetGroupCount()) stream.MarkDamaged("a geometry names a group the file lacks");
    else m_spGroup = stream.GetGroupAt(groupIndex);
    uint16_t count = 0;
    stream.Read(count);
    m_usVertices = count;
    stream.Read(m_ucKeepFlags);
    stream.Read(m_ucCompressFlags);
    uint8_t present = 0;
    stream.Read(present);
    if (present != 0 && KyGeometryFits(stream, count, 12)) {
        m_pkVertices = static_cast<KyPoint3*>(TakeArray(stream, 12u * count, kOwnVertices));
        if (m_pkVertices != nullptr) KyLoadArray(stream, m_pkVertices, count);
    }
    // The flags come after the positions but before the normals, whose number, n or 3n, depends on
    // the tangent bits.
    stream.Read(m_usDataFlags);
    stream.Read(present);
    if (present != 0 && KyGeometryFits(stream, NormalCount(), 12)) {
        m_pkNormals = static_cast<KyPoint3*>(TakeArray(stream, 12u * NormalCount(), kOwnNormals));
        if (m_pkNormals != nullptr) KyLoadArray(stream, m_pkNormals, NormalCount());
    }
    KyLoad(stream, m_kBound);
    stream.Read(present);
    if (present != 0 && KyGeometryFits(stream, count, 16)) {
        m_pkColors = static_cast<KyColorA*>(TakeArray(stream, 16u * count, kOwnColors));
        if (m_pkColors != nullptr) {
            // The memory from TakeArray is raw, so each colour is constructed in place before the
            // load fills it.
            for (uint32_t i = 0; i < count; ++i) new (&m_pkColors[i]) KyColorA();
            KyLoadArray(stream, m_pkColors, count);
        }
    }
    // Texture coordinates have no present byte; the set count in the flags decides alone. The
    // largest case, 65,535 * 63 points of 8 bytes, still fits 32 bits.
    const uint32_t points = uint32_t{count} * GetTextureSetCount();
    if (points != 0 && KyGeometryFits(stream, points, 8)) {
        m_pkTextures = static_cast<KyPoint2*>(TakeArray(stream, 8u * points, kOwnTextures));
        if (m_pkTextures != nullptr) KyLoadArray(stream, m_pkTextures, points);
    }
    stream.Read(m_usConsistencyFlags);
    if (stream.GetFileVersion() >= kVersionAdditionalData) stream.ReadLinkID();
    // This record holds no active count, so all vertices start active; a subclass may read its own
    // afterwards.
    m_usActiveVertices = count;
}

void KyGeometryData::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    if (stream.GetFileVersion() >= kVersionAdditionalData)
        m_spAdditionalData = KyDynamicCast<KyAdditionalGeometryData>(stream.ResolveLinkID());
}

bool KyGeometryData::RegisterForSave(KyStream& stream) {
    if (!KyObject::RegisterForSave(stream)) return false;
    if (m_spAdditionalData) m_spAdditionalData->RegisterForSave(stream);
    return true;
}

void KyGeometryData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(stream.GetGroupIndex(m_spGroup));
    stream.Write(m_usVertices);
    stream.Write(m_ucKeepFlags);
    stream.Write(m_ucCompressFlags);
    KySaveOptionalFloats(stream, m_pkVertices, m_usVertices);
    // Sets without coordinates are no sets.
    if (m_pkTextures == nullptr) m_usDataFlags &= static_cast<uint16_t>(~kTextureSetMask);
    stream.Write(m_usDataFlags);
    KySaveOptionalFloats(stream, m_pkNormals, NormalCount());
    KySave(stream, m_kBound);
    KySaveOptionalFloats(stream, m_pkColors, m_usVertices);
    const uint32_t points = uint32_t{m_usVertices} * GetTextureSetCount();
    if (points != 0 && m_pkTextures != nullptr) KySaveArray(stream, m_pkTextures, points);
    // Only the top four bits are stored: 0x8003 is written as 0x8000.
    stream.Write(static_cast<uint16_t>(m_usConsistencyFlags & kConsistencyMask));
    stream.SaveLinkID(m_spAdditionalData);
}

bool KyGeometryData::IsEqual(const KyObject* other) const {
    // Must come before the cast, which relies on the base comparison. The id and the consistency
    // flags take no part in equality.
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = static_cast<const KyGeometryData*>(other);
    if (m_usVertices != data->m_usVertices || m_usActiveVertices != data->m_usActiveVertices ||
        m_ucKeepFlags != data->m_ucKeepFlags || m_ucCompressFlags != data->m_ucCompressFlags)
        return false;
    if (!KySameArray(m_pkVertices, data->m_pkVertices, m_usVertices)) return false;
    // The array comparison uses this object's NormalCount for both sides. Without this test, 300
    // entries could be read from an array of 100.
    if ((m_pkNormals != nullptr) && HasTangents() != data->HasTangents()) return false;
    if (!KySameArray(m_pkNormals, data->m_pkNormals, NormalCount())) return false;
    if (!KySameArray(m_pkColors, data->m_pkColors, m_usVertices)) return false;
    // Same reason as for the tangents: the set count gives the length compared on both sides.
    if (m_pkTextures != nullptr && GetTextureSetCount() != data->GetTextureSetCount()) return false;
    if (!KySameArray(m_pkTextures, data->m_pkTextures, uint32_t{m_usVertices} * GetTextureSetCount())) return false;
    if (!(m_kBound == data->m_kBound)) return false;
    const KyAdditionalGeometryData* mine = m_spAdditionalData;
    const KyAdditionalGeometryData* theirs = data->m_spAdditionalData;
    if ((mine == nullptr) != (theirs == nullptr)) return false;
    return mine == nullptr || mine->IsEqual(theirs);
}

void KyGeometryData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyGeometryData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt16("m_usVertices", m_usVertices));
    strings.Add(KyGetDebugStringUInt16("m_usActiveVertices", m_usActiveVertices));
    strings.Add(KyGetDebugStringUInt16("m_usDataFlags", m_usDataFlags));
    strings.Add(KyGetDebugStringUInt16("m_usConsistencyFlags", m_usConsistencyFlags));
    strings.Add(KyGetDebugStringBound("m_kBound", m_kBound));
    strings.Add(KyGetDebugStringBool("m_pkVertex", m_pkVertices != nullptr));
    strings.Add(KyGetDebugStringBool("m_pkNormal", m_pkNormals != nullptr));
    strings.Add(KyGetDebugStringBool("m_pkColor", m_pkColors != nullptr));
    strings.Add(KyGetDebugStringBool("m_pkTexture", m_pkTextures != nullptr));
}

// ---- Triangle-based data

void KyTriBasedGeomData::SetTriangleCount(uint16_t count) {
    m_usTriangles = count;
    m_usActiveTriangles = count;
}

void KyTriBasedGeomData::LoadBinary(KyStream& stream) {
    KyGeometryData::LoadBinary(stream);
    stream.Read(m_usTriangles);
    // The active count is not in the file, so a reduced one returns to the full count after a save
    // and load.
    m_usActiveTriangles = m_usTriangles;
}

void KyTriBasedGeomData::SaveBinary(KyStream& stream) {
    KyGeometryData::SaveBinary(stream);
    stream.Write(m_usTriangles);
}

bool KyTriBasedGeomData::IsEqual(const KyObject* other) const {
    if (!KyGeometryData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyTriBasedGeomData*>(other);
    return m_usTriangles == data->m_usTriangles && m_usActiveTriangles == data->m_usActiveTriangles;
}

void KyTriBasedGeomData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyGeometryData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringUInt16("m_usTriangles", m_usTriangles));
    strings.Add(KyGetDebugStringUInt16("m_usActiveTriangles", m_usActiveTriangles));
}
