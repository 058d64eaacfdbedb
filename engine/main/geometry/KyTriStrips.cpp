// Triangle strips: lengths and points, the triangle walk, records.
#include "engine/main/geometry/KyTriStrips.h"

#include <cstring>

#include "engine/main/stream/KyStream.h"

// Keeps strips as two parallel arrays, one of lengths and one with the points of all strips end to
// end, and finds single triangles by walking the lengths. The number of points is not stored but
// derived as triangles plus two per strip, so strip count, lengths and triangle count must always
// be changed together. SetStrips sets them in one call, while LoadBinary refuses lengths that
// disagree with the count. Each array has its own ownership bit, as it may be a separate
// allocation or part of the data's group.
KY_IMPLEMENT_RTTI(KyTriStrips, KyTriBasedGeom)
KY_IMPLEMENT_RTTI(KyTriStripsData, KyTriBasedGeomData)
KY_IMPLEMENT_CLONING(KyTriStrips)

void KyTriStrips::CopyMembers(KyTriStrips* clone, KyCloneContext& context) {
    KyGeometry::CopyMembers(clone, context);
}

void KyTriStrips::GetDebugStrings(KyDebugStringArray& strings) const {
    // Starts from KyAVObject's strings directly, so anything the classes between might add is not
    // listed.
    KyAVObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTriStrips::ms_RTTI.GetName()));
}

// ---- Data

KyTriStripsData::~KyTriStripsData() {
    FreeStrips();
}

void KyTriStripsData::FreeStrips() {
    // The ownership bit goes along with the pointer because an array carved from a group must not
    // be freed by itself.
    FreeArray(m_pusStripLengths, kOwnLengths);
    FreeArray(m_pusStripPoints, kOwnPoints);
    m_pusStripLengths = nullptr;
    m_pusStripPoints = nullptr;
    m_usStrips = 0;
}

bool KyTriStripsData::SetStrips(uint16_t strips, const uint16_t* lengths, const uint16_t* points) {
    uint32_t sum = 0;
    // All checks run before the old strips are released, so refused input leaves the object as it
    // was. The sum cannot overflow: 65535 strips of 65535 points stay below 2^32.
    for (uint16_t i = 0; i < strips; ++i) {
        if (lengths[i] < 3) return false;
        sum += lengths[i];
    }
    // Each strip spends two points before its first triangle. Lengths 5 and 4 give 9 points and 9
    // - 4 = 5 triangles, and that number must fit the 16-bit count.
    if (sum - 2u * strips > 0xFFFF) return false;
    FreeStrips();
    if (strips > 0) {
        m_pusStripLengths = static_cast<uint16_t*>(tov::Malloc(strips * sizeof(uint16_t)));
        m_pusStripPoints = static_cast<uint16_t*>(tov::Malloc(sum * sizeof(uint16_t)));
        if (m_pusStripLengths == nullptr || m_pusStripPoints == nullptr) {
            tov::Free(m_pusStripLengths);
            tov::Free(m_pusStripPoints);
            m_pusStripLengths = m_pusStripPoints = nullptr;
            return false;
        }
        // Marks both arrays as separate allocations, so that FreeStrips hands them back later.
        m_uiOwnedArrays |= kOwnLengths | kOwnPoints;
        std::memcpy(m_pusStripLengths, lengths, strips * sizeof(uint16_t));
        std::memcpy(m_pusStripPoints, points, sum * sizeof(uint16_t));
    }
    m_usStrips = strips;
    SetTriangleCount(static_cast<uint16_t>(sum - 2u * strips));
    return true;
}

bool KyTriStripsData::GetTriangleIndices(uint16_t triangle, uint16_t& i0, uint16_t& i1, uint16_t& i2) const {
    if (m_pusStripLengths == nullptr || m_pusStripPoints == nullptr || triangle >= m_usTriangles) return false;
    // For lengths 5 and 4, triangle 4 skips the first strip's 3 triangles and 5 points and becomes
    // triangle 1 of the second strip. Being odd there, it yields that strip's points 2, 1 and 3.
    // Parity thus starts anew with each strip.
    uint32_t index = triangle;
    const uint16_t* points = m_pusStripPoints;
    for (uint16_t strip = 0; strip < m_usStrips; ++strip) {
        const uint32_t length = m_pusStripLengths[strip];
        // Loading does not refuse lengths below 2; they hold no triangle, and the test keeps the
        // unsigned subtraction from wrapping. Their points are still stepped over.
        const uint32_t triangles = length >= 2 ? length - 2 : 0;
        if (index >= triangles) {
            index -= triangles;
            points += length;
            continue;
        }
        // Odd triangles swap their first two points to keep the winding.
        i0 = (index & 1) == 0 ? points[index] : points[index + 1];
        i1 = (index & 1) == 0 ? points[index + 1] : points[index];
        i2 = points[index + 2];
        return true;
    }
    return false;
}

uint32_t KyTriStripsData::GetGroupAllocationSize() const {
    // Two bytes per entry, counting only arrays that are present; these are the same sizes
    // LoadBinary asks TakeArray for.
    uint32_t size = KyGeometryData::GetGroupAllocationSize();
    if (m_pusStripLengths != nullptr) size += 2u * m_usStrips;
    if (m_pusStripPoints != nullptr) size += 2u * PointCount();
    return size;
}

void KyTriStripsData::LoadBinary(KyStream& stream) {
    // The base record has to come first, since PointCount depends on the triangle count.
    KyTriBasedGeomData::LoadBinary(stream);
    stream.Read(m_usStrips);
    if (m_usStrips == 0 || !KyGeometryFits(stream, m_usStrips, 2)) return;
    m_pusStripLengths = static_cast<uint16_t*>(TakeArray(stream, 2u * m_usStrips, kOwnLengths));
    if (m_pusStripLengths == nullptr) return;
    uint32_t sum = 0;
    for (uint16_t i = 0; i < m_usStrips; ++i) {
        stream.Read(m_pusStripLengths[i]);
        sum += m_pusStripLengths[i];
    }
    // The points are counted from the triangle count; the lengths must agree.
    if (sum != PointCount()) {
        stream.MarkDamaged("strip lengths do not sum to the triangles and strips");
        return;
    }
    uint8_t present = 0;
    stream.Read(present);
    if (present == 0 || !KyGeometryFits(stream, PointCount(), 2)) return;
    m_pusStripPoints = static_cast<uint16_t*>(TakeArray(stream, 2u * PointCount(), kOwnPoints));
    for (uint32_t i = 0; m_pusStripPoints != nullptr && i < PointCount(); ++i) stream.Read(m_pusStripPoints[i]);
}

void KyTriStripsData::SaveBinary(KyStream& stream) {
    KyTriBasedGeomData::SaveBinary(stream);
    const uint16_t strips = m_pusStripLengths != nullptr ? m_usStrips : 0;
    // Without lengths a count of zero is written and the record ends there, matching the early
    // return in LoadBinary.
    stream.Write(strips);
    if (strips == 0) return;
    for (uint16_t i = 0; i < strips; ++i) stream.Write(m_pusStripLengths[i]);
    stream.Write(static_cast<uint8_t>(m_pusStripPoints != nullptr ? 1 : 0));
    for (uint32_t i = 0; m_pusStripPoints != nullptr && i < PointCount(); ++i) stream.Write(m_pusStripPoints[i]);
}

bool KyTriStripsData::IsEqual(const KyObject* other) const {
    if (!KyTriBasedGeomData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyTriStripsData*>(other);
    if (m_usStrips != data->m_usStrips || (m_pusStripLengths == nullptr) != (data->m_pusStripLengths == nullptr) ||
        (m_pusStripPoints == nullptr) != (data->m_pusStripPoints == nullptr))
        return false;
    if (m_pusStripLengths != nullptr &&
        std::memcmp(m_pusStripLengths, data->m_pusStripLengths, m_usStrips * sizeof(uint16_t)) != 0)
        return false;
    // The size comes from this object's PointCount, so the comparison relies on the base having
    // found equal triangle counts.
    return m_pusStripPoints == nullptr ||
           std::memcmp(m_pusStripPoints, data->m_pusStripPoints, PointCount() * sizeof(uint16_t)) == 0;
}

void KyTriStripsData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyTriBasedGeomData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTriStripsData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt16("m_usStrips", m_usStrips));
}
