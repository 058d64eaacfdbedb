// Skin instances, skin data and skin partitions: records, bounds, clones.
#include "engine/main/geometry/KySkinInstance.h"

#include "engine/main/geometry/KyGeometryData.h"
#include "engine/main/stream/KyStream.h"

// Loads, saves, compares and copies the data that binds a skinned mesh to its bones, and works out
// the mesh's bound from the bones' current world transforms. An instance points to bind-pose data
// and an optional partition, which its clones share, and holds its own root parent and bone list.
// The bone count of the skin data governs that list, so loops over both check both sizes. Loading
// takes two passes: LoadBinary reads link IDs, then ResolveLinks turns them into pointers in the
// same order. Each SaveBinary must write its fields exactly as the matching LoadBinary reads them.
KY_IMPLEMENT_RTTI(KySkinInstance, KyObject)
KY_IMPLEMENT_RTTI(KySkinData, KyObject)
KY_IMPLEMENT_RTTI(KySkinPartition, KyObject)

namespace {

// On file a bone's fixed part: transform (13 floats), bound (4), count.
constexpr uint32_t kBoneRecordSize = 13 * 4 + 4 * 4 + 2;
// A weight on file: the vertex index and the weight.
constexpr uint32_t kWeightRecordSize = 6;
// A partition's five counts.
constexpr uint32_t kPartitionCountsSize = 10;

// Writes exactly count values, because the reader sizes the array from the stored counts and would
// lose its place otherwise. With count 4 and values {7, 8} it writes 7, 8, 0, 0; values past count
// are left out.
template <typename T>
void WriteArray(KyStream& stream, const KySkinPartition::Array<T>& values, uint32_t count) {
    // An array shorter than its count (built by hand) is written padded.
    for (uint32_t i = 0; i < count; ++i) stream.Write(i < values.size() ? values[i] : T{});
}

template <typename T>
bool ReadArray(KyStream& stream, KySkinPartition::Array<T>& values, uint32_t count) {
    // The check comes before the resize, so a count that KyGeometryFits refuses is never
    // allocated. The array then stays as it was. sizeof(T) also serves as the size on file, so T
    // must be a plain scalar stored at its full width.
    if (!KyGeometryFits(stream, count, sizeof(T))) return false;
    values.resize(count);
    for (T& value : values) stream.Read(value);
    return true;
}

void ReadFloats(KyStream& stream, KySkinPartition::Array<float>& values, uint32_t count) {
    if (!KyGeometryFits(stream, count, 4)) return;
    values.resize(count);
    // An empty vector may return a null data pointer, so a zero count skips the bulk read.
    if (count > 0) stream.ReadFloats(values.data(), count);
}

}  // namespace

// =====================================================================
// Skin instance
// =====================================================================

KyObject* KySkinInstance::CreateClone(KyCloneContext& context) {
    // Running out of memory gives a null clone instead of an exception, so callers must check the
    // result.
    auto* clone = new (std::nothrow) KySkinInstance();
    if (clone != nullptr) CopyMembers(clone, context);
    return clone;
}

void KySkinInstance::CopyMembers(KySkinInstance* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // Bind pose and partition are shared with the source, not copied: a change to either one shows
    // in every clone.
    clone->m_spSkinData = m_spSkinData;
    clone->m_spSkinPartition = m_spSkinPartition;
    // Bones and root cloned in the same process are replaced by their clones.
    auto cloned = [&context](KyAVObject* object) -> KyAVObject* {
        KyObject* found = nullptr;
        // The map is read as it stands at this call. A bone or root parent that is not in it stays
        // the original, so the clone then follows the same object as its source.
        if (object != nullptr && context.m_cloneMap.GetAt(object, found)) return KyDynamicCast<KyAVObject>(found);
        return object;
    };
    clone->m_pkRootParent = cloned(m_pkRootParent);
    const uint32_t count = m_spSkinData ? m_spSkinData->GetBoneCount() : 0;
    // The clone's list is sized by the skin data, not by the source list. With 4 bones in the data
    // and 3 in the source, the last slot is null; without skin data the list is empty.
    clone->m_bones.assign(count, nullptr);
    for (uint32_t i = 0; i < count && i < m_bones.size(); ++i) clone->m_bones[i] = cloned(m_bones[i]);
}

void KySkinInstance::SetSkinData(KySkinData* data) {
    m_spSkinData = data;
    // Bones already set keep their slots; the list is only cut or filled up with nulls. A later
    // SetBoneCount on the data does not reach this list, which is why the other methods test both
    // sizes.
    m_bones.resize(data != nullptr ? data->GetBoneCount() : 0, nullptr);
}

// Moves each counted bone's bound from bone space to world space, merges them there, and brings
// the result into the geometry's model space. With three bones of which only bone 2 has
// kSelectiveUpdate, bones 0 and 2 make up the bound. Bone world transforms must be up to date
// before the call.
void KySkinInstance::ComputeModelBound(KyBound& bound) const {
    bound = KyBound();
    const uint32_t count = m_spSkinData ? m_spSkinData->GetBoneCount() : 0;
    KyBound running;
    bool any = false;
    for (uint32_t i = 0; i < count && i < m_bones.size(); ++i) {
        const KyAVObject* bone = m_bones[i];
        // Bone 0 always counts; the others only while they animate.
        if (bone == nullptr || (i > 0 && !bone->GetFlag(KyAVObject::kSelectiveUpdate))) continue;
        KyBound moved;
        moved.Update(m_spSkinData->GetBoneData(i)->m_kBound, bone->GetWorldTransform());
        // The first bound is assigned, not merged, so that the default bound never becomes part of
        // the result.
        if (any) running.Merge(moved);
        else running = moved;
        any = true;
    }
    // No bone: an empty bound rather than a read of a bone that is not there.
    if (!any) return;
    KyTransform inverseRoot;
    if (m_pkRootParent != nullptr) m_pkRootParent->GetWorldTransform().Invert(inverseRoot);
    // The product takes world space to the root parent's space first and from there to model
    // space. Without a root parent, inverseRoot keeps its default value.
    bound.Update(running, m_spSkinData->GetSkinTransform() * inverseRoot);
}

void KySkinInstance::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // Three single links for skin data, partition and root parent, then the bone list with its own
    // count. ResolveLinks takes them back in this order.
    stream.ReadLinkID();
    stream.ReadLinkID();
    stream.ReadLinkID();
    stream.ReadLinkIDList();
}

void KySkinInstance::ResolveLinks(KyStream& stream) {
    KyObject::ResolveLinks(stream);
    // A link to an object of another type becomes null through KyDynamicCast, so each of these
    // pointers, and each bone, can be null after loading.
    m_spSkinData = KyDynamicCast<KySkinData>(stream.ResolveLinkID());
    m_spSkinPartition = KyDynamicCast<KySkinPartition>(stream.ResolveLinkID());
    m_pkRootParent = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
    const uint32_t count = stream.GetLinkIDCount();
    m_bones.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) m_bones[i] = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

bool KySkinInstance::RegisterForSave(KyStream& stream) {
    // A false from the base ends the walk here, and nothing this skin refers to is registered
    // through it.
    if (!KyObject::RegisterForSave(stream)) return false;
    if (m_spSkinData) m_spSkinData->RegisterForSave(stream);
    if (m_spSkinPartition) m_spSkinPartition->RegisterForSave(stream);
    if (m_pkRootParent != nullptr) m_pkRootParent->RegisterForSave(stream);
    for (KyAVObject* bone : m_bones)
        if (bone != nullptr) bone->RegisterForSave(stream);
    return true;
}

void KySkinInstance::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveLinkID(m_spSkinData);
    stream.SaveLinkID(m_spSkinPartition);
    stream.SaveLinkID(m_pkRootParent);
    const uint32_t count = m_spSkinData ? m_spSkinData->GetBoneCount() : 0;
    stream.Write(count);
    // The count comes from the skin data, so a shorter bone list is filled up with null links and
    // surplus bones are not stored. Without skin data the count is 0.
    for (uint32_t i = 0; i < count; ++i) stream.SaveLinkID(i < m_bones.size() ? m_bones[i] : nullptr);
}

// Compares skin data and partition by content, with two nulls counting as equal. Root parent and
// bones take no part, so two skins on different skeletons can be equal. The cast relies on the
// base comparison having refused null and other types.
bool KySkinInstance::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* skin = static_cast<const KySkinInstance*>(other);
    const KySkinData* data = m_spSkinData;
    const KySkinData* otherData = skin->m_spSkinData;
    if ((data == nullptr) != (otherData == nullptr) || (data != nullptr && !data->IsEqual(otherData))) return false;
    const KySkinPartition* partition = m_spSkinPartition;
    const KySkinPartition* otherPartition = skin->m_spSkinPartition;
    if ((partition == nullptr) != (otherPartition == nullptr)) return false;
    return partition == nullptr || partition->IsEqual(otherPartition);
}

void KySkinInstance::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySkinInstance::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("Bones", GetBoneCount()));
    strings.Add(KyGetDebugStringBool("Partition", m_spSkinPartition != nullptr));
}

// =====================================================================
// Skin data
// =====================================================================

void KySkinData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    KyLoad(stream, m_kSkinTransform);
    // One bone takes at least 52 + 16 + 2 = 70 bytes, its weights not included.
    const uint32_t count = stream.ReadCount(kBoneRecordSize);
    uint8_t weights = 0;
    stream.Read(weights);
    m_bones.resize(count);
    for (BoneData& bone : m_bones) {
        // The list already has its full size, so bones not reached keep their default values.
        if (stream.IsDamaged()) return;
        KyLoad(stream, bone.m_kSkinToBone);
        KyLoad(stream, bone.m_kBound);
        stream.Read(bone.m_usVerts);
        bone.m_bHasWeights = weights != 0;
        // m_usVerts keeps the stored count even when no weights are read, so m_weights can be
        // shorter than m_usVerts. Loops over weights must go by the size of m_weights.
        if (weights == 0 || !KyGeometryFits(stream, bone.m_usVerts, kWeightRecordSize)) continue;
        bone.m_weights.resize(bone.m_usVerts);
        for (BoneVertData& weight : bone.m_weights) {
            stream.Read(weight.m_usVert);
            stream.Read(weight.m_fWeight);
        }
    }
}

void KySkinData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    KySave(stream, m_kSkinTransform);
    stream.Write(static_cast<uint32_t>(m_bones.size()));
    // The first bone says whether weights are stored; without bones none are.
    const bool weights = !m_bones.empty() && m_bones[0].m_bHasWeights;
    // One flag covers all bones, so the first bone's choice also holds for bones whose own
    // m_bHasWeights differs.
    stream.Write(static_cast<uint8_t>(weights ? 1 : 0));
    for (BoneData& bone : m_bones) {
        KySave(stream, bone.m_kSkinToBone);
        KySave(stream, bone.m_kBound);
        stream.Write(bone.m_usVerts);
        if (!weights || bone.m_usVerts == 0) continue;
        for (uint32_t i = 0; i < bone.m_usVerts; ++i) {
            // Missing weights are written as vertex 0 with weight 0. A bone with m_usVerts 3 and
            // one weight still takes up 3 * 6 = 18 bytes, as the reader expects.
            const BoneVertData weight = i < bone.m_weights.size() ? bone.m_weights[i] : BoneVertData();
            stream.Write(weight.m_usVert);
            stream.Write(weight.m_fWeight);
        }
    }
}

bool KySkinData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = static_cast<const KySkinData*>(other);
    if (!(m_kSkinTransform == data->m_kSkinTransform) || m_bones.size() != data->m_bones.size()) return false;
    for (size_t i = 0; i < m_bones.size(); ++i) {
        const BoneData& a = m_bones[i];
        const BoneData& b = data->m_bones[i];
        // m_bHasWeights is not compared; bones that differ only in that flag are equal. Weights
        // must match in order too.
        if (!(a.m_kSkinToBone == b.m_kSkinToBone) || !(a.m_kBound == b.m_kBound) || a.m_usVerts != b.m_usVerts ||
            a.m_weights != b.m_weights)
            return false;
    }
    return true;
}

void KySkinData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySkinData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiBones", GetBoneCount()));
}

// =====================================================================
// Skin partition
// =====================================================================

uint32_t KySkinPartition::Partition::GetStripLengthSum() const {
    uint32_t sum = 0;
    // Stops at the shorter of count and array: with m_usStrips 3 and lengths {5, 7} the sum is 12.
    // Without strips it is 0.
    for (uint32_t i = 0; i < m_usStrips && i < m_stripLengths.size(); ++i) sum += m_stripLengths[i];
    return sum;
}

void KySkinPartition::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    const uint32_t count = stream.ReadCount(kPartitionCountsSize);
    m_partitions.resize(count);
    for (Partition& partition : m_partitions) {
        if (stream.IsDamaged()) return;
        stream.Read(partition.m_usVertices);
        stream.Read(partition.m_usTriangles);
        stream.Read(partition.m_usBones);
        stream.Read(partition.m_usStrips);
        stream.Read(partition.m_usBonesPerVertex);
        // One entry per vertex and bone: 100 vertices with 4 bones each give 400. Widening first
        // matters, since two uint16_t values multiply as int and 65535 * 65535 would overflow it.
        const uint32_t weighted = uint32_t{partition.m_usVertices} * partition.m_usBonesPerVertex;
        ReadArray(stream, partition.m_bones, partition.m_usBones);
        uint8_t present = 0;
        stream.Read(present);
        partition.m_bHasVertexMap = present != 0;
        if (present != 0) ReadArray(stream, partition.m_vertexMap, partition.m_usVertices);
        stream.Read(present);
        partition.m_bHasWeights = present != 0;
        if (present != 0) ReadFloats(stream, partition.m_weights, weighted);
        // Strip lengths have no presence byte of their own; the strip count decides. The vertex
        // map, weights, triangles and bone indices each follow one.
        if (partition.m_usStrips != 0) ReadArray(stream, partition.m_stripLengths, partition.m_usStrips);
        stream.Read(present);
        partition.m_bHasTriangles = present != 0;
        if (present != 0) ReadArray(stream, partition.m_triangles, partition.GetTriangleIndexCount());
        stream.Read(present);
        partition.m_bHasBoneIndices = present != 0;
        if (present != 0) ReadArray(stream, partition.m_boneIndices, weighted);
    }
}

void KySkinPartition::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(static_cast<uint32_t>(m_partitions.size()));
    for (const Partition& partition : m_partitions) {
        stream.Write(partition.m_usVertices);
        stream.Write(partition.m_usTriangles);
        stream.Write(partition.m_usBones);
        stream.Write(partition.m_usStrips);
        stream.Write(partition.m_usBonesPerVertex);
        const uint32_t weighted = uint32_t{partition.m_usVertices} * partition.m_usBonesPerVertex;
        WriteArray(stream, partition.m_bones, partition.m_usBones);
        // Each flag must take up the single byte that LoadBinary reads into present, and it is
        // written even when its array is left out.
        stream.Write(partition.m_bHasVertexMap);
        if (partition.m_bHasVertexMap) WriteArray(stream, partition.m_vertexMap, partition.m_usVertices);
        stream.Write(partition.m_bHasWeights);
        if (partition.m_bHasWeights) WriteArray(stream, partition.m_weights, weighted);
        if (partition.m_usStrips != 0) WriteArray(stream, partition.m_stripLengths, partition.m_usStrips);
        stream.Write(partition.m_bHasTriangles);
        if (partition.m_bHasTriangles) WriteArray(stream, partition.m_triangles, partition.GetTriangleIndexCount());
        stream.Write(partition.m_bHasBoneIndices);
        if (partition.m_bHasBoneIndices) WriteArray(stream, partition.m_boneIndices, weighted);
    }
}

bool KySkinPartition::IsEqual(const KyObject* other) const {
    // The cast is reached only after the base comparison has passed; the order of the partitions
    // counts.
    return KyObject::IsEqual(other) && m_partitions == static_cast<const KySkinPartition*>(other)->m_partitions;
}

void KySkinPartition::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySkinPartition::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiPartitions", GetPartitionCount()));
}
