// The mesh emitter: usable meshes, the five sources on rigid and skinned
// meshes, and the frame conversion.
#include "engine/particles/core/KyPSMeshEmitter.h"

#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "engine/mesh/data/KyDataStream.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

// Picks a start point and a velocity for one new particle from the surface of a listed mesh.
// ComputePositionAndVelocity draws a mesh and a speed, lets SampleMesh find the point in that
// mesh's own frame, and then carries the result into the particle system's frame. SampleMesh locks
// the streams through a Sample, whose bounds checks turn a bad index into a skipped particle.
// Control also flows back through m_uiVelocitySource: SampleMesh may change it, and the caller
// reads it afterwards to choose the velocity rule. Meshes and the emitter object are held as plain
// pointers, filled by AddMesh, by link resolution or by the clone fix-up.
KY_IMPLEMENT_RTTI(KyPSMeshEmitter, KyPSEmitter)
KY_IMPLEMENT_CLONING(KyPSMeshEmitter)

namespace {

// LoadBinary and ResolveLinks both test against this version. The two tests must agree, or the
// link resolved for the emitter object would not be the one that was read.
constexpr uint32_t kFileWithEmitterObject = 0x14060100;  // 20.6.1.0
constexpr uint8_t kRead = KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ;

// Passes without the stream when optional; with one, only when the CPU may
// read it (a tool stream is made readable).
bool StreamUsable(KyMesh* mesh, const char* semantic, bool required) {
    KyDataStreamRef* ref = mesh->FindStreamRef(KyFixedString(semantic), 0);
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    // An absent stream passes when it is optional, so a mesh without NORMAL or INDEX can still be
    // added. SampleMesh then falls back to the direction rule or to plain vertices.
    if (stream == nullptr) return !required;
    if (auto* tool = KyDynamicCast<KyToolDataStream>(stream)) {
        tool->MakeCPUReadable();
        return true;
    }
    return (stream->GetAccessMask() & KyDataStream::CPU_READ) != 0;
}

// √u as u × the reciprocal square root: the integer estimate and one
// Newton step.
float RootOf(float u) {
    uint32_t bits = 0;
    std::memcpy(&bits, &u, 4);
    // The subtraction halves and negates the float's exponent, which gives a first estimate of
    // 1/√u without a division. For u = 1 the estimate is about 0.966, the Newton step lifts it to
    // about 0.998, and the result stays slightly under the true root. For u = 0 the estimate is
    // large but finite, so the final product is 0.
    bits = 0x5F3759DFu - (bits >> 1);
    float r = 0.0f;
    std::memcpy(&r, &bits, 4);
    r = r * (1.5f - 0.5f * u * r * r);
    return u * r;
}

// The primitive count and index step of a primitive type.
void Primitives(uint32_t type, uint32_t n, uint32_t& count, uint32_t& step) {
    // With 12 indices, type 0 gives 4 primitives starting at 0, 3, 6 and 9, while type 1 gives 10
    // that start at 0 to 9 and overlap. The guarded subtractions keep an index count below the
    // minimum from wrapping round to a huge value.
    switch (type) {
        case 0:
            count = n / 3;
            step = 3;
            break;
        case 1:
            count = n >= 2 ? n - 2 : 0;
            step = 1;
            break;
        case 2:
            count = n / 2;
            step = 2;
            break;
        case 3:
            count = n >= 1 ? n - 1 : 0;
            step = 1;
            break;
        case 4:
            count = n / 4;
            step = 4;
            break;
        case 5:
            // Each index counts as a start here, although SampleMesh reads three in a row. The
            // last two starts therefore run past the data and are passed over by its search.
            count = n;
            step = 1;
            break;
        default:
            count = 0;
            step = 1;
            break;
    }
}

}  // namespace

// The locked streams of one submesh: positions, normals, indices.
struct KyPSMeshEmitter::Sample {
    KyDataStreamLock positions;
    KyDataStreamLock normals;
    KyDataStreamLock indices;
    KyDataStreamLock::Range positionRange;
    KyDataStreamLock::Range normalRange;
    KyDataStreamLock::Range indexRange;
    const KySkinningMeshModifier* skin = nullptr;
    KyMesh* mesh = nullptr;
    uint16_t submesh = 0;
    bool hasNormals = false;

    // The vertex's point and normal; false outside the data.
    bool Vertex(uint32_t v, KyPoint3& point, KyPoint3& normal) const {
        // The check is made against the position range for skinned meshes too, before the modifier
        // is asked for the deformed vertex.
        if (v >= positionRange.m_count) return false;
        if (skin != nullptr) return skin->SkinVertex(point, normal, mesh, submesh, v);
        std::memcpy(&point,
                    positionRange.m_pointer + static_cast<size_t>(v) * positionRange.m_stride, 12);
        // Without a normal for this vertex the caller's value is left as it was, so hasNormals has
        // to be tested before a normal is used as a direction.
        if (hasNormals && v < normalRange.m_count)
            std::memcpy(&normal,
                        normalRange.m_pointer + static_cast<size_t>(v) * normalRange.m_stride, 12);
        return true;
    }
    bool Index(uint32_t at, uint32_t& value) const {
        if (at >= indexRange.m_count) return false;
        const uint8_t* p = indexRange.m_pointer + static_cast<size_t>(at) * indexRange.m_stride;
        // The lock's format decides the width: four bytes for F_UINT32_1, two bytes for anything
        // else.
        if (indices.GetFormat() == KyDataStreamElement::F_UINT32_1) {
            std::memcpy(&value, p, 4);
        } else {
            uint16_t small = 0;
            std::memcpy(&small, p, 2);
            value = small;
        }
        // An index can lie within the index data and still name a vertex past the positions.
        // Rejecting it here lets the search in SampleMesh move on to another primitive.
        return value < positionRange.m_count;
    }
};

uint32_t KyPSMeshEmitter::Pick(float u, uint32_t count) {
    // For u = 0.5 and a count of 5 this gives 2; for u = 1 and a count of 4 it gives 4, which is
    // brought back to 3. The count must not be 0, since count - 1 would wrap; the callers here
    // test for that before they draw.
    const uint32_t i = static_cast<uint32_t>(u * static_cast<float>(count));
    return i >= count ? count - 1 : i;
}

KyPSMeshEmitter::KyPSMeshEmitter(const KyFixedString& name, KyAVObject* emitterObject, KyMesh* mesh,
                                 uint32_t emissionSource, uint32_t velocitySource)
    : m_pkEmitterObject(emitterObject),
      m_uiEmissionSource(emissionSource),
      m_uiVelocitySource(velocitySource) {
    SetName(name);
    // The result of AddMesh is dropped. A mesh it refuses leaves the list empty, and
    // ComputePositionAndVelocity then returns false.
    if (mesh != nullptr) AddMesh(mesh);
}

// Neither the meshes nor the emitter object is copied here. Both are pointers into the scene that
// may have clones of their own, so FixUpClone sets them.
void KyPSMeshEmitter::CopyMembers(KyPSMeshEmitter* clone, KyCloneContext& context) {
    KyPSEmitter::CopyMembers(clone, context);
    clone->m_uiEmissionSource = m_uiEmissionSource;
    clone->m_uiVelocitySource = m_uiVelocitySource;
}

bool KyPSMeshEmitter::AddMesh(KyMesh* mesh) {
    if (mesh == nullptr) return false;
    const uint32_t type = mesh->GetPrimitiveType();
    // SampleMesh reads three consecutive indices per primitive, and these are the types admitted
    // for that.
    if (type != 0 && type != 1 && type != 5) return false;
    if (!StreamUsable(mesh, "INDEX", false)) return false;
    const auto* skin = static_cast<const KySkinningMeshModifier*>(
        mesh->GetModifierByType(&KySkinningMeshModifier::ms_RTTI));
    bool usable = true;
    if (skin != nullptr) {
        usable = StreamUsable(mesh, "POSITION_BP", true) && StreamUsable(mesh, "NORMAL_BP", false);
        // A software-skinned mesh must also offer its POSITION output, any other skinned mesh its
        // bone palette. The bind pose, weights and bone indices are required in both cases.
        if ((skin->GetFlags() & KySkinningMeshModifier::SOFTWARE_SKINNED) != 0)
            usable = usable && StreamUsable(mesh, "POSITION", true) &&
                     StreamUsable(mesh, "NORMAL", false);
        else
            usable = usable && StreamUsable(mesh, "BONE_PALETTE", true);
        usable = usable && StreamUsable(mesh, "BLENDWEIGHT", true) &&
                 StreamUsable(mesh, "BLENDINDICES", true);
    } else {
        usable = StreamUsable(mesh, "POSITION", true) && StreamUsable(mesh, "NORMAL", false);
    }
    if (!usable) return false;
    // There is no test for duplicates: a mesh added twice fills two slots and is drawn twice as
    // often as its neighbours.
    m_meshes.push_back(mesh);
    return true;
}

bool KyPSMeshEmitter::SampleMesh(KyMesh* mesh, float speed, KyPoint3& point, KyPoint3& velocity) {
    Sample s;
    s.mesh = mesh;
    s.skin = static_cast<const KySkinningMeshModifier*>(
        mesh->GetModifierByType(&KySkinningMeshModifier::ms_RTTI));
    // A submesh is drawn when the mesh is skinned and has at least two; otherwise the ranges of
    // submesh 0 are used. The choice has to come before the ranges are taken below.
    if (s.skin != nullptr && mesh->GetSubmeshCount() >= 2)
        s.submesh = static_cast<uint16_t>(Pick(UnitDraw(), mesh->GetSubmeshCount()));
    // A skinned mesh is read from its bind pose, which Sample::Vertex uses for the bounds while
    // the modifier supplies the deformed point. The ranges below carry raw pointers into the
    // locked data, so the Sample keeps locks and ranges together for the whole call.
    s.positions = KyDataStreamLock(
        mesh, KyFixedString(s.skin != nullptr ? "POSITION_BP" : "POSITION"), 0, 0, kRead);
    s.normals = KyDataStreamLock(mesh, KyFixedString(s.skin != nullptr ? "NORMAL_BP" : "NORMAL"), 0,
                                 0, kRead);
    s.indices = KyDataStreamLock(mesh, KySemantic::Index(), 0, 0, kRead);
    s.positionRange = s.positions.GetElementRange(s.submesh);
    s.normalRange = s.normals.GetElementRange(s.submesh);
    s.indexRange = s.indices.GetElementRange(s.submesh);
    s.hasNormals = s.normals.IsLocked() && s.normalRange.m_count != 0;
    if (s.positionRange.m_count == 0) return false;

    KyPoint3 normal;
    uint32_t source = m_uiEmissionSource;
    // A mesh without indices has no triangles or edges to choose from, so any other source becomes
    // a vertex draw for this particle. The member keeps its value, as another mesh in the list may
    // have indices.
    if (source != kVertex && s.indexRange.m_count == 0) source = kVertex;
    if (source == kVertex) {
        const uint32_t v = Pick(UnitDraw(), s.positionRange.m_count);
        if (!s.Vertex(v, point, normal)) return false;
    } else {
        uint32_t primitives = 0;
        uint32_t step = 1;
        Primitives(mesh->GetPrimitiveType(), s.indexRange.m_count, primitives, step);
        if (primitives == 0) return false;
        uint32_t t = Pick(UnitDraw(), primitives);
        uint32_t index[3] = {0, 0, 0};
        bool found = false;
        // Up to six neighbouring primitives are tried, wrapping at the end: with 4 primitives and
        // a first draw of 3 the order is 3, 0, 1, 2, 3, 0. The search stops at the first one with
        // three different indices. If there is none, the last readable primitive is used, even
        // though it is degenerate.
        for (uint32_t tries = 0; tries < 6; ++tries, t = (t + 1) % primitives) {
            uint32_t read[3];
            // A primitive that would run past the index data is passed over.
            if (!s.Index(t * step, read[0]) || !s.Index(t * step + 1, read[1]) ||
                !s.Index(t * step + 2, read[2]))
                continue;
            // Odd primitives of a strip run the other way round. Exchanging the first two indices
            // turns 5, 6, 7 into 6, 5, 7 and keeps one winding for all of them.
            if (mesh->GetPrimitiveType() == 1 && (t & 1) != 0) std::swap(read[0], read[1]);
            std::memcpy(index, read, sizeof(index));
            found = true;
            if (read[0] != read[1] && read[1] != read[2] && read[0] != read[2]) break;
        }
        if (!found) return false;
        KyPoint3 p[3];
        KyPoint3 n[3];
        for (int k = 0; k < 3; ++k)
            if (!s.Vertex(index[k], p[k], n[k])) return false;
        if (source == kTriangleCentre || source == kTrianglePoint) {
            // For kTrianglePoint the centre is replaced further down, but the averaged normal
            // computed here is kept and gives the direction.
            point = KyAdd(KyAdd(p[0], p[1]), p[2]) * 0.33333334f;
            normal = KyAdd(KyAdd(n[0], n[1]), n[2]) * 0.33333334f;
            KyUnitize(normal);
        } else {
            // The draw maps 0 to corners 0 and 1, 1 to corners 1 and 2, and 2 to corners 0 and 2.
            // Each edge is as likely as the others whatever its length.
            const uint32_t edge = static_cast<uint32_t>(tov::Rand()) % 3;
            const int a = edge == 1 ? 1 : 0;
            const int b = edge == 0 ? 1 : 2;
            if (source == kEdgeCentre)
                point = KyAdd(p[a], p[b]) * 0.5f;
            else
                point = KyAdd(p[a], KySubtract(p[b], p[a]) * UnitDraw());
            normal = KyAdd(n[a], n[b]) * 0.5f;
            KyUnitize(normal);
        }
        if (source == kTrianglePoint) {
            // The normal's draws come first.
            if (m_uiVelocitySource == kNormal && s.hasNormals) {
                normal.x += m_fDeclinationVar * SignedDraw();
                normal.z += m_fPlanarAngleVar * SignedDraw();
                KyUnitize(normal);
                velocity = normal * speed;
            }
            const float u1 = UnitDraw();
            const float u2 = UnitDraw();
            // With s = √u1 the corner weights are s(1 - u2), 1 - s and s·u2, which add up to 1.
            // The root spreads the points evenly over the area; u1 used directly would crowd them
            // towards p[1]. For u1 = 0.25 and u2 = 0.5 the weights come to about 0.25, 0.5 and
            // 0.25.
            point = KyAdd(
                p[1], KySubtract(KySubtract(p[2], p[0]) * u2, KySubtract(p[1], p[0])) * RootOf(u1));
            if (m_uiVelocitySource == kNormal && !s.hasNormals) m_uiVelocitySource = kDirection;
            return true;
        }
    }
    if (m_uiVelocitySource == kNormal) {
        if (!s.hasNormals) {
            // No normals to follow: the direction rule from now on.
            m_uiVelocitySource = kDirection;
            return true;
        }
        normal.x += m_fDeclinationVar * SignedDraw();
        normal.z += m_fPlanarAngleVar * SignedDraw();
        KyUnitize(normal);
        velocity = normal * speed;
    }
    return true;
}

bool KyPSMeshEmitter::ComputePositionAndVelocity(KyPSParticleSystem* system, const KyQuatTransform&,
                                                 KyPoint3& position, KyPoint3& velocity) {
    if (m_meshes.empty()) return false;
    const uint32_t count = static_cast<uint32_t>(m_meshes.size());
    KyMesh* mesh = count >= 2 ? m_meshes[Pick(UnitDraw(), count)] : m_meshes[0];
    if (mesh == nullptr) return false;
    // The speed is drawn once, before the sampling, and the same value serves whichever velocity
    // rule ends up being used.
    const float speed = CentredDraw() * m_fSpeedVar + m_fSpeed;
    // A source past the table has no start point: the particle is skipped.
    if (m_uiEmissionSource > kEdgePoint) return false;
    KyPoint3 point;
    KyPoint3 local;
    if (!SampleMesh(mesh, speed, point, local)) return false;
    KyTransform toSystem;
    system->GetWorldTransform().Invert(toSystem);
    // The product takes a point from the mesh's frame to the world and from there into the
    // system's frame.
    const KyTransform m = toSystem * mesh->GetWorldTransform();
    position = KyAdd((m.rotate * point) * m.scale, m.translate);
    switch (m_uiVelocitySource) {
        case kNormal:
            // The velocity is turned but not scaled or moved, so a scaled mesh does not change the
            // drawn speed.
            velocity = m.rotate * local;
            break;
        case kRandom: {
            // Braces evaluate from left to right, so x, y and z take the draws in a fixed order.
            // Passing them as ordinary function arguments would leave that order open.
            KyPoint3 d{SignedDraw(), SignedDraw(), SignedDraw()};
            KyUnitize(d);
            velocity = d * speed;
            break;
        }
        default: {
            // With an emitter object the direction turns with that object in
            // the system's frame, as the other emitters' do.
            const KyTransform frame = m_pkEmitterObject != nullptr
                                          ? toSystem * m_pkEmitterObject->GetWorldTransform()
                                          : m;
            velocity = frame.rotate * (ComputeDirection(system->GetLegacyEmission()) * speed);
            break;
        }
    }
    return true;
}

// ---- File form

void KyPSMeshEmitter::LoadBinary(KyStream& stream) {
    KyPSEmitter::LoadBinary(stream);
    stream.ReadLinkIDList();
    if (stream.GetFileVersion() >= kFileWithEmitterObject) {
        stream.ReadLinkID();
    } else {
        // Older files hold three floats where the emitter object's link is now. They must be read
        // to keep the stream in step with the fields that follow.
        float ignored[3];
        stream.ReadFloats(ignored, 3);
    }
    stream.Read(m_uiEmissionSource);
    stream.Read(m_uiVelocitySource);
    if (m_uiEmissionSource > kEdgePoint || m_uiVelocitySource > kDirection) {
        // The message comes before the correction so that it reports the values found in the file.
        TOV_LOG(tov::kLogErr2,
                "mesh emitter: emission source %u or velocity source %u past the table reads as 0",
                m_uiEmissionSource, m_uiVelocitySource);
        if (m_uiEmissionSource > kEdgePoint) m_uiEmissionSource = kVertex;
        if (m_uiVelocitySource > kDirection) m_uiVelocitySource = kNormal;
    }
}

void KyPSMeshEmitter::ResolveLinks(KyStream& stream) {
    KyPSEmitter::ResolveLinks(stream);
    const uint32_t count = stream.GetLinkIDCount();
    m_meshes.clear();
    for (uint32_t i = 0; i < count; ++i)
        m_meshes.push_back(KyDynamicCast<KyMesh>(stream.ResolveLinkID()));
    m_pkEmitterObject = nullptr;
    if (stream.GetFileVersion() >= kFileWithEmitterObject)
        m_pkEmitterObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

void KyPSMeshEmitter::SaveBinary(KyStream& stream) {
    KyPSEmitter::SaveBinary(stream);
    // The count followed by the links is the form ReadLinkIDList takes back in LoadBinary. The
    // order of the writes has to match the reads there.
    stream.Write(static_cast<uint32_t>(m_meshes.size()));
    for (KyMesh* mesh : m_meshes) stream.SaveLinkID(mesh);
    stream.SaveLinkID(m_pkEmitterObject);
    stream.Write(m_uiEmissionSource);
    stream.Write(m_uiVelocitySource);
}

bool KyPSMeshEmitter::IsEqual(const KyObject* other) const {
    if (!KyPSEmitter::IsEqual(other)) return false;
    const auto* e = static_cast<const KyPSMeshEmitter*>(other);
    // The meshes are compared by number and the emitter object by presence, not by identity or
    // content, so emitters on different meshes can be equal.
    return m_meshes.size() == e->m_meshes.size() &&
           (m_pkEmitterObject == nullptr) == (e->m_pkEmitterObject == nullptr) &&
           m_uiEmissionSource == e->m_uiEmissionSource &&
           m_uiVelocitySource == e->m_uiVelocitySource;
}

void KyPSMeshEmitter::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSEmitter::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSMeshEmitter"));
    strings.Add(KyGetDebugStringUInt("Mesh Emitter Count", GetMeshCount()));
    if (m_pkEmitterObject != nullptr) m_pkEmitterObject->GetDebugStrings(strings);
}

void KyPSMeshEmitter::FixUpClone(KyCloneContext& context) {
    KyPSEmitter::FixUpClone(context);
    auto* clone = static_cast<KyPSMeshEmitter*>(FindClone(context));
    if (clone == nullptr) return;
    const auto mapped = [&context](KyObject* object) { return MapToClone(context, object); };
    clone->m_pkEmitterObject = static_cast<KyAVObject*>(mapped(m_pkEmitterObject));
    // The list is rebuilt from this emitter's own, entry by entry, so the order and any duplicates
    // carry over to the clone.
    clone->m_meshes.clear();
    for (KyMesh* mesh : m_meshes) clone->m_meshes.push_back(static_cast<KyMesh*>(mapped(mesh)));
}
