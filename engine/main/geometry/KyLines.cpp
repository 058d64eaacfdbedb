// Lines and particles of older files: records, equality, and the rotations
// of files before angles and axes were stored.
#include "engine/main/geometry/KyLines.h"

#include <cstdio>
#include <cstring>

#include "engine/main/geometry/KyParticles.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/geometry/KyGeometryArrays.h"
#include "engine/main/stream/KyStream.h"

// Adds per-vertex arrays to the shared geometry record: a flag byte for lines, and radii, sizes
// and rotations for particles. Each data class lets KyGeometryData read or write its part first,
// because the vertex count found there gives the length of everything that follows. These arrays
// are allocated one by one, outside the allocation group and its ownership bits, so each class
// frees its own. Rotations held as quaternions in older particle records are turned into angles
// and axes during the load.
KY_IMPLEMENT_RTTI(KyLines, KyGeometry)
KY_IMPLEMENT_RTTI(KyLinesData, KyGeometryData)
KY_IMPLEMENT_RTTI(KyParticles, KyGeometry)
KY_IMPLEMENT_RTTI(KyParticlesData, KyGeometryData)
KY_IMPLEMENT_CLONING(KyLines)
KY_IMPLEMENT_CLONING(KyParticles)

namespace {

// From this particle data stores rotation angles and axes.
constexpr uint32_t kVersionAngleAxis = KyMakeVersion(10, 2, 0, 5);

// Radii and sizes always exist after a load: 1 each when the file has none.
float* LoadOrOnes(KyStream& stream, uint32_t count) {
    float* values = KyLoadOptionalFloats<float>(stream, count);
    // Null can mean an absent array, zero particles or a damaged stream; only the absent array is
    // replaced by ones.
    if (values != nullptr || count == 0 || stream.IsDamaged()) return values;
    values = static_cast<float*>(tov::Malloc(count * sizeof(float)));
    for (uint32_t i = 0; values != nullptr && i < count; ++i) values[i] = 1.0f;
    return values;
}

}  // namespace

char* KyGetDebugStringQuaternion(const char* label, const KyQuaternion& rotation) {
    // Four %g values need at most 12 characters each and the fixed text 15, so 128 beyond the
    // label is ample. Null is returned when the buffer cannot be allocated.
    const size_t size = std::strlen(label) + 128;
    auto* text = static_cast<char*>(tov::Malloc(size));
    if (text != nullptr)
        std::snprintf(text, size, "%s: (w=%g,x=%g,y=%g,z=%g)", label, double{rotation.w}, double{rotation.x},
                      double{rotation.y}, double{rotation.z});
    return text;
}

// =====================================================================
// Lines
// =====================================================================

void KyLines::CopyMembers(KyLines* clone, KyCloneContext& context) {
    KyGeometry::CopyMembers(clone, context);
}

KyLinesData::~KyLinesData() {
    tov::Free(m_pucFlags);
}

// Set the vertex count first, as it gives the number of bytes copied. The old flags are freed
// before the copy, so the argument must not be the pointer from GetFlags.
bool KyLinesData::SetFlags(const uint8_t* flags) {
    tov::Free(m_pucFlags);
    m_pucFlags = KyCopyArray(flags, GetVertexCount());
    return flags == nullptr || GetVertexCount() == 0 || m_pucFlags != nullptr;
}

void KyLinesData::LoadBinary(KyStream& stream) {
    KyGeometryData::LoadBinary(stream);
    const uint32_t count = GetVertexCount();
    // With no vertices the pointer stays null. Otherwise the record must hold one byte per vertex,
    // and the size is tested before the allocation.
    if (count == 0 || !KyGeometryFits(stream, count, 1)) return;
    m_pucFlags = static_cast<uint8_t*>(tov::Malloc(count));
    if (m_pucFlags == nullptr) {
        stream.MarkDamaged("line flags cannot be had");
        return;
    }
    stream.ReadBytes(m_pucFlags, count);
}

void KyLinesData::SaveBinary(KyStream& stream) {
    KyGeometryData::SaveBinary(stream);
    // The record has no present byte: data without flags writes zeros.
    for (uint32_t i = 0; i < GetVertexCount(); ++i) stream.Write(m_pucFlags != nullptr ? m_pucFlags[i] : uint8_t{0});
}

bool KyLinesData::IsEqual(const KyObject* other) const {
    // The base comparison goes first: it proves both vertex counts equal, so one count is valid
    // for both flag arrays.
    return KyGeometryData::IsEqual(other) &&
           KySameArray(m_pucFlags, static_cast<const KyLinesData*>(other)->m_pucFlags, GetVertexCount());
}

void KyLinesData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyGeometryData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyLinesData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_pucFlags", m_pucFlags != nullptr));
}

// =====================================================================
// Particles
// =====================================================================

void KyParticles::CopyMembers(KyParticles* clone, KyCloneContext& context) {
    KyGeometry::CopyMembers(clone, context);
}

// Sets only the consistency bits, to 0x8000. A later load replaces them with the value from the
// file.
KyParticlesData::KyParticlesData() {
    SetConsistency(VOLATILE);
}

KyParticlesData::~KyParticlesData() {
    FreeParticleArrays();
}

void KyParticlesData::FreeParticleArrays() {
    tov::Free(m_pfRadii);
    tov::Free(m_pfSizes);
    tov::Free(m_pkRotations);
    tov::Free(m_pfRotationAngles);
    tov::Free(m_pkRotationAxes);
    m_pfRadii = m_pfSizes = m_pfRotationAngles = nullptr;
    m_pkRotations = nullptr;
    m_pkRotationAxes = nullptr;
}

// The order of reads is the file layout: radii, active count, sizes, quaternions, then angles and
// axes where the version has them. SaveBinary writes the same order.
void KyParticlesData::LoadBinary(KyStream& stream) {
    KyGeometryData::LoadBinary(stream);
    const uint32_t count = GetVertexCount();
    m_pfRadii = LoadOrOnes(stream, count);
    // Replaces the active count that the base load had set to the full vertex count. With 100
    // particles, a stored 120 is cut to 100 below.
    stream.Read(m_usActiveVertices);
    // No more particles are active than there are.
    if (m_usActiveVertices > count) m_usActiveVertices = static_cast<uint16_t>(count);
    m_pfSizes = LoadOrOnes(stream, count);
    m_pkRotations = KyLoadOptionalFloats<KyQuaternion>(stream, count);
    if (stream.GetFileVersion() >= kVersionAngleAxis) {
        m_pfRotationAngles = KyLoadOptionalFloats<float>(stream, count);
        m_pkRotationAxes = KyLoadOptionalFloats<KyPoint3>(stream, count);
    } else if (m_pkRotations != nullptr) {
        // Older files store quaternions; they become angles and axes.
        m_pfRotationAngles = static_cast<float*>(tov::Malloc(count * sizeof(float)));
        m_pkRotationAxes = static_cast<KyPoint3*>(tov::Malloc(count * sizeof(KyPoint3)));
        for (uint32_t i = 0; m_pfRotationAngles != nullptr && m_pkRotationAxes != nullptr && i < count; ++i) {
            new (&m_pkRotationAxes[i]) KyPoint3();
            // A quaternion with w and z both about 0.7071 becomes an angle of about 1.5708 and the
            // axis (0, 0, 1).
            m_pkRotations[i].ToAngleAxis(m_pfRotationAngles[i], m_pkRotationAxes[i]);
        }
        // The quaternions are dropped once converted, so data from such files carries its
        // rotations as angles and axes alone.
        tov::Free(m_pkRotations);
        m_pkRotations = nullptr;
    }
}

void KyParticlesData::SaveBinary(KyStream& stream) {
    KyGeometryData::SaveBinary(stream);
    const uint32_t count = GetVertexCount();
    KySaveOptionalFloats(stream, m_pfRadii, count);
    stream.Write(m_usActiveVertices);
    KySaveOptionalFloats(stream, m_pfSizes, count);
    KySaveOptionalFloats(stream, m_pkRotations, count);
    KySaveOptionalFloats(stream, m_pfRotationAngles, count);
    KySaveOptionalFloats(stream, m_pkRotationAxes, count);
}

bool KyParticlesData::IsEqual(const KyObject* other) const {
    if (!KyGeometryData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyParticlesData*>(other);
    const uint32_t count = GetVertexCount();
    if (!KySameArray(m_pfRadii, data->m_pfRadii, count) || !KySameArray(m_pfSizes, data->m_pfSizes, count) ||
        !KySameArray(m_pkRotations, data->m_pkRotations, count))
        return false;
    // Angles and axes are compared only when this object has them.
    if (m_pfRotationAngles != nullptr && !KySameArray(m_pfRotationAngles, data->m_pfRotationAngles, count)) return false;
    return m_pkRotationAxes == nullptr || KySameArray(m_pkRotationAxes, data->m_pkRotationAxes, count);
}

void KyParticlesData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyGeometryData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyParticlesData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_pfRadii", m_pfRadii != nullptr));
    strings.Add(KyGetDebugStringBool("m_pfSizes", m_pfSizes != nullptr));
    // Only the first rotation is shown, as a sample; the count test keeps the index valid.
    if (m_pkRotations != nullptr && GetVertexCount() > 0)
        strings.Add(KyGetDebugStringQuaternion("m_pkRotations[0]", m_pkRotations[0]));
}
