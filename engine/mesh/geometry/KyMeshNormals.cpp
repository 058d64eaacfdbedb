// Vertex normal recomputation.
#include "engine/mesh/geometry/KyMeshNormals.h"

#include <cstring>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyStandardSemantics.h"
#include "engine/mesh/geometry/KyPrimitiveIteration.h"

namespace {

// Accumulates face normals in place in the locked normal stream, with no scratch buffer.
// KyRecomputeNormals takes the position and normal locks, KyRecomputeSubmeshNormals adds the share
// streams and picks a template instance from the two formats, and Recompute does the work.
// Recompute runs a trial walk, clears the normals, walks again to add, then normalises, and that
// order matters: a mesh that cannot be walked must fail before the clearing destroys its old
// normals.
constexpr uint32_t kShareIndex = 25;
constexpr uint32_t kShareGroup = 26;

bool IsTriple(uint32_t format) {
    return format == KyDataStreamElement::F_FLOAT32_3 || format == KyDataStreamElement::F_FLOAT16_3;
}

struct FloatTriple {
    // Copied out with memcpy because the address comes from a base plus a byte stride and may not
    // be aligned for float.
    static KyPoint3 Read(const uint8_t* at) {
        float v[3];
        std::memcpy(v, at, sizeof(v));
        return {v[0], v[1], v[2]};
    }
    static void Write(uint8_t* at, const KyPoint3& p) {
        const float v[3] = {p.x, p.y, p.z};
        std::memcpy(at, v, sizeof(v));
    }
    static void Add(uint8_t* at, const KyPoint3& p) { Write(at, KyAdd(Read(at), p)); }
};

struct HalfTriple {
    static KyPoint3 Read(const uint8_t* at) {
        uint16_t h[3];
        std::memcpy(h, at, sizeof(h));
        return {KyHalfToFloat(h[0]), KyHalfToFloat(h[1]), KyHalfToFloat(h[2])};
    }
    static void Write(uint8_t* at, const KyPoint3& p) {
        const uint16_t h[3] = {KyFloatToHalf(p.x), KyFloatToHalf(p.y), KyFloatToHalf(p.z)};
        std::memcpy(at, h, sizeof(h));
    }
    // One component at a time, in half precision.
    static void Add(uint8_t* at, const KyPoint3& p) {
        // Each component is rounded back to half after every triangle, so the stored sum depends
        // on the order in which triangles arrive.
        const float v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            uint16_t h;
            std::memcpy(&h, at + 2 * i, sizeof(h));
            KyHalfAddFloat(&h, v[i]);
            std::memcpy(at + 2 * i, &h, sizeof(h));
        }
    }
};

uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Checks only that the walk can run; visits nothing.
struct NoVisitor {
    bool Visit(const uint32_t*, uint32_t, uint32_t, uint16_t) { return true; }
};

template <typename Position, typename Normal>
struct KyNormalAccumulator {
    // Base, stride and count of one submesh's region, so the walk's region-relative vertex numbers
    // index it directly.
    KyDataStreamLock::Range positions;
    KyDataStreamLock::Range normals;
    KyDataStreamLock::Range shareGroup;  // null pointer: no sharing
    KyDataStreamLock::Range shareIndex;
    uint32_t vertexCount;  // vertices both streams hold

    uint8_t* NormalAt(uint32_t v) const { return normals.m_pointer + static_cast<size_t>(v) * normals.m_stride; }

    // Adds n to the vertices listed for v. If v's entry in shareIndex is 4 and shareGroup holds 2,
    // 7, 9 from position 4, vertices 7 and 9 receive n. A list that names v itself adds n to it a
    // second time, since Visit has already done so once.
    void Share(uint32_t v, const KyPoint3& n) const {
        if (v >= shareIndex.m_count) return;
        const uint32_t start = ReadU32(shareIndex.m_pointer + static_cast<size_t>(v) * shareIndex.m_stride);
        // Must come before the length test: with start below m_count, m_count - start - 1 cannot
        // wrap. With 10 entries and start 7, two remain, so a count of 3 is refused. Subtracting
        // also avoids an overflow in start + count.
        if (start >= shareGroup.m_count) return;
        const uint32_t count = ReadU32(shareGroup.m_pointer + static_cast<size_t>(start) * shareGroup.m_stride);
        // A list that runs past the stream is skipped whole.
        if (count > shareGroup.m_count - start - 1) return;
        for (uint32_t i = 1; i <= count; ++i) {
            const uint32_t u = ReadU32(shareGroup.m_pointer + static_cast<size_t>(start + i) * shareGroup.m_stride);
            if (u < vertexCount) Normal::Add(NormalAt(u), n);
        }
    }

    bool Visit(const uint32_t* v, uint32_t count, uint32_t, uint16_t) {
        // A point or a line has no face, and its list holds fewer than three numbers.
        if (count < 3) return true;
        // Strips can repeat a vertex to join pieces; such a triangle has no area and so no
        // direction to add.
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) return true;
        // One bad corner drops the whole triangle, because its face normal needs all three
        // positions.
        if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount) return true;
        const KyPoint3 p0 = Position::Read(positions.m_pointer + static_cast<size_t>(v[0]) * positions.m_stride);
        const KyPoint3 p1 = Position::Read(positions.m_pointer + static_cast<size_t>(v[1]) * positions.m_stride);
        const KyPoint3 p2 = Position::Read(positions.m_pointer + static_cast<size_t>(v[2]) * positions.m_stride);
        // The corner order decides which side the normal points to, so this relies on the walk
        // giving strips one winding.
        const KyPoint3 n = KyUnitCross(KySubtract(p1, p0), KySubtract(p2, p0));
        for (int i = 0; i < 3; ++i) Normal::Add(NormalAt(v[i]), n);
        // Sharing needs both streams; with only one present the corners alone are updated.
        if (shareGroup.m_pointer != nullptr && shareIndex.m_pointer != nullptr)
            for (int i = 0; i < 3; ++i) Share(v[i], n);
        return true;
    }
};

template <typename Position, typename Normal>
bool Recompute(KyMesh* mesh, const KyDataStreamLock::Range& positions, const KyDataStreamLock::Range& normals,
               const KyDataStreamLock::Range& shareGroup, const KyDataStreamLock::Range& shareIndex,
               uint8_t lockMask, uint16_t submesh) {
    NoVisitor check;
    // Takes the same path and index lock as the real walk below, so a failure shows up while the
    // normals are still untouched.
    if (!KyVisitSubmeshPrimitives(mesh, submesh, check, lockMask, false)) return false;
    // Clears the whole region, including vertices that no triangle uses, because the additions
    // build on what is stored.
    for (uint32_t v = 0; v < normals.m_count; ++v)
        Normal::Write(normals.m_pointer + static_cast<size_t>(v) * normals.m_stride, KyPoint3());
    // The smaller count bounds both streams: with 100 positions and 80 normals, a triangle using
    // vertex 90 is skipped.
    KyNormalAccumulator<Position, Normal> accumulator{
        positions, normals, shareGroup, shareIndex,
        positions.m_count < normals.m_count ? positions.m_count : normals.m_count};
    // The result is not tested, since the trial walk has just succeeded with the same arguments
    // and the visitor never asks to stop.
    KyVisitSubmeshPrimitives(mesh, submesh, accumulator, lockMask, false);
    // Runs only after the walk has ended, as a vertex's sum is complete only once its last
    // triangle has been added.
    for (uint32_t v = 0; v < normals.m_count; ++v) {
        uint8_t* at = normals.m_pointer + static_cast<size_t>(v) * normals.m_stride;
        KyPoint3 n = Normal::Read(at);
        KyUnitize(n);
        Normal::Write(at, n);
    }
    return true;
}

}  // namespace

// The sum is formed in float and then rounded to half, so small terms can vanish: half values just
// above 1.0 are about 0.00098 apart, and adding 0.0004 to 1.0 gives 1.0 again under rounding to
// nearest.
void KyHalfAddFloat(uint16_t* half, float value) {
    *half = KyFloatToHalf(KyHalfToFloat(*half) + value);
}

bool KyRecomputeSubmeshNormals(KyMesh* mesh, const KyDataStreamLock& positions, const KyDataStreamLock& normals,
                               uint16_t submesh) {
    if (!positions.IsLocked() || !normals.IsLocked() || !IsTriple(positions.GetFormat()) ||
        !IsTriple(normals.GetFormat()))
        return false;
    // The caller's position mask also serves the share streams and the index stream, which are
    // only read here.
    const uint8_t mask = positions.GetLockMask();
    const KyDataStreamLock group(mesh, KyStandardSemantics::Get(kShareGroup), 0, 0, mask);
    // An absent share stream just means no sharing, but one that exists and refuses its lock fails
    // the call, before any normal is changed.
    if (group.Found() && !group.IsLocked()) return false;
    const KyDataStreamLock index(mesh, KyStandardSemantics::Get(kShareIndex), 0, 0, mask);
    if (index.Found() && !index.IsLocked()) return false;

    const KyDataStreamLock::Range p = positions.GetElementRange(submesh);
    const KyDataStreamLock::Range n = normals.GetElementRange(submesh);
    const KyDataStreamLock::Range g = group.GetElementRange(submesh);
    const KyDataStreamLock::Range i = index.GetElementRange(submesh);
    // IsTriple has admitted just two formats, so not float means half in the choices below.
    const bool floatPositions = positions.GetFormat() == KyDataStreamElement::F_FLOAT32_3;
    const bool floatNormals = normals.GetFormat() == KyDataStreamElement::F_FLOAT32_3;
    if (floatPositions && floatNormals) return Recompute<FloatTriple, FloatTriple>(mesh, p, n, g, i, mask, submesh);
    if (floatPositions) return Recompute<FloatTriple, HalfTriple>(mesh, p, n, g, i, mask, submesh);
    if (floatNormals) return Recompute<HalfTriple, FloatTriple>(mesh, p, n, g, i, mask, submesh);
    return Recompute<HalfTriple, HalfTriple>(mesh, p, n, g, i, mask, submesh);
}

bool KyRecomputeNormals(KyMesh* mesh, const KyFixedString& positionSemantic, uint32_t positionIndex,
                        const KyFixedString& normalSemantic, uint32_t normalIndex, uint16_t submesh, bool toolLock) {
    const uint8_t positionMask = KyDataStream::LOCK_READ | (toolLock ? KyDataStream::LOCK_TOOL_READ : 0);
    // Normals need read access as well as write, because accumulation and normalising read back
    // the stored values.
    const uint8_t normalMask = KyDataStream::LOCK_READ | KyDataStream::LOCK_WRITE |
                               (toolLock ? KyDataStream::LOCK_TOOL_READ | KyDataStream::LOCK_TOOL_WRITE : 0);
    const KyDataStreamLock positions(mesh, positionSemantic, positionIndex, 0, positionMask);
    if (!positions.IsLocked()) return false;
    KyDataStreamLock normals(mesh, normalSemantic, normalIndex, 0, normalMask);
    if (!normals.IsLocked()) return false;
    const bool result = KyRecomputeSubmeshNormals(mesh, positions, normals, submesh);
    normals.Release();
    return result;
}
