// Instanced meshes: their transform streams and batches, the duplicated
// index form, instance counts and the bound over every instance.
#include "engine/mesh/modifiers/KyInstancingUtilities.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/main/render/KyRenderer.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyInstancingMeshModifier.h"
#include "engine/mesh/modifiers/KyMeshHWInstance.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"

namespace {

using E = KyDataStreamElement;
using S = KyDataStream;
using Indices = std::vector<uint32_t, tov::StdAllocator<uint32_t>>;

constexpr uint32_t kRendererInstances = 0x20;  // a renderer flag: it draws instances
// Ceiling on one batch's index count when the caller's budget is larger: at 36 indices per
// instance a batch then holds at most 524288 / 36 = 14563 instances.
constexpr uint32_t kMaxBatchIndices = 524288;

// Instancing can be set up: a target is set, or the renderer instances.
bool InstancingAvailable() {
    // A set target platform answers first, so a mesh can be prepared with no renderer present.
    if (KyMeshModifier::HasTargetPlatform()) return true;
    const KyRenderer* renderer = KyRenderer::GetRenderer();
    return renderer != nullptr && (renderer->GetFlags() & kRendererInstances) != 0;
}

KyDataStreamRef* IndexRef(const KyMesh* mesh) {
    return mesh->FindStreamRef(KySemantic::Index(), 0);
}

// Connector indices between strips of one instance and the next.
uint32_t Connectors(uint32_t primitiveType) {
    // These slots are counted in the per-instance index count wherever the duplicated form is
    // used: a triangle strip of 10 indices takes 12.
    if (primitiveType == KyMesh::PRIMITIVE_TRISTRIPS) return 2;
    if (primitiveType == KyMesh::PRIMITIVE_LINESTRIPS) return 1;
    return 0;
}

// Counts the indices by region, not by record; a stream without regions gives 0, which
// EnableMeshInstancing refuses.
uint32_t RegionSum(const KyDataStream* stream) {
    uint32_t sum = 0;
    for (uint32_t r = 0; r < stream->GetRegionCount(); ++r) sum += stream->GetRegion(r).m_count;
    return sum;
}

// The region count is the only mark of the duplicated form. Duplicate adds exactly three regions
// (full, partial, empty) and RestorePlain adds one, so a change to either must be matched here.
bool IsDuplicated(const KyDataStream* indices) {
    return indices != nullptr && indices->GetRegionCount() == 3;
}

// One instance's indices: the stream's first region (or the given data).
bool SourceIndices(KyDataStream* stream, const void* data, uint32_t count, uint32_t format,
                   Indices& out) {
    if (format != E::F_UINT16_1 && format != E::F_UINT32_1) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint8_t lock = 0;
    // Given data is read as it stands with the caller's count, and lock stays 0 so that nothing is
    // unlocked at the end. Without it the count parameter is ignored and region 0 supplies the
    // count.
    if (bytes == nullptr) {
        // The tool flag is added only when the stream's access mask does not grant CPU reads.
        lock = (stream->GetAccessMask() & S::CPU_READ) ? S::LOCK_READ
                                                       : S::LOCK_READ | S::LOCK_TOOL_READ;
        const KyDataStreamRegion region = stream->GetRegion(0);
        bytes = static_cast<const uint8_t*>(stream->Lock(lock));
        if (bytes == nullptr) return false;
        // Region 0 need not begin at the stream's start: with m_first 6 and a stride of 2, reading
        // begins at byte 12.
        bytes += static_cast<size_t>(region.m_first) * stream->GetStride();
        count = region.m_count;
    }
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (format == E::F_UINT16_1) {
            uint16_t value;
            // Copied bytewise because the caller's data arrives as a plain void pointer, with no
            // promise of alignment.
            std::memcpy(&value, bytes + 2 * i, 2);
            out[i] = value;
        } else {
            std::memcpy(&out[i], bytes + 4 * i, 4);
        }
    }
    if (lock != 0) stream->Unlock(lock);
    return true;
}

// The index stream of B copies of one instance's indices, each offset by
// L × copy, joined by strip connectors; the submeshes mapped to a full or
// the partial batch region.
bool Duplicate(KyMesh* mesh, const Indices& source, uint32_t sourceFormat,
               uint32_t destinationFormat, uint32_t perInstance, uint32_t perBatch,
               uint32_t instances) {
    // Maps the submeshes the mesh has at this moment, so the caller sets the submesh count to the
    // batch count first. Until SetStream the mesh keeps its old index stream, and each failure
    // return comes before that point.
    KyDataStreamRef* ref = IndexRef(mesh);
    KyDataStream* old = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (old == nullptr || perBatch == 0 || perInstance == 0) return false;
    if (destinationFormat != E::F_UINT16_1 && destinationFormat != E::F_UINT32_1) return false;
    // Multiplied in 64 bits so the product cannot wrap before it is compared. 16-bit source
    // indices are widened once the batch passes 65535: 36 indices × 2000 copies = 72000 needs 32
    // bits.
    const uint64_t total = uint64_t{perInstance} * perBatch;
    if (sourceFormat == E::F_UINT16_1 && total > 65535) destinationFormat = E::F_UINT32_1;
    const uint32_t connectors = Connectors(mesh->GetPrimitiveType());
    Indices written;
    written.reserve(total);
    for (uint32_t copy = 0; copy < perBatch; ++copy) {
        // The offset is the index count per instance, not the vertex count. As long as source
        // indices stay below perInstance, value / perInstance gives the copy and value %
        // perInstance the original index.
        const uint32_t offset = copy * perInstance;
        for (uint32_t index : source) written.push_back(index + offset);
        // For a triangle strip the last index is repeated and the next copy's first one follows,
        // giving degenerate triangles between copies. Strip 0 1 2 3 with perInstance 6 becomes 0 1
        // 2 3 3 6, then 6 7 8 9 9 12; the fix-up after the loop turns that final 12 into 9.
        if (connectors >= 1 && !source.empty()) written.push_back(source.back() + offset);
        if (connectors == 2 && !source.empty())
            written.push_back(source.front() + offset + perInstance);
    }
    // The last copy joins nothing: its connectors repeat the index before them.
    for (uint32_t c = 0; c < connectors && written.size() > connectors; ++c)
        written[written.size() - connectors + c] = written[written.size() - connectors - 1];
    // Changes nothing when source plus connectors make up perInstance. A shorter source is padded
    // with its last index, and the size never exceeds the new stream's record count, which the
    // write loop below relies on.
    written.resize(total, written.empty() ? 0 : written.back());

    KyPointer<KyDataStream> stream(KyDataStream::CreateSingleElementStream(
        destinationFormat, static_cast<uint32_t>(total),
        static_cast<uint8_t>(old->GetAccessMask() & 0xBF), S::USAGE_INDEX, nullptr, false));
    if (!stream) return false;
    auto* bytes = static_cast<uint8_t*>(stream->Lock(S::LOCK_WRITE | S::LOCK_TOOL_WRITE));
    if (bytes == nullptr) return false;
    for (size_t i = 0; i < written.size(); ++i) {
        if (destinationFormat == E::F_UINT16_1) {
            const uint16_t value = static_cast<uint16_t>(written[i]);
            std::memcpy(bytes + 2 * i, &value, 2);
        } else {
            std::memcpy(bytes + 4 * i, &written[i], 4);
        }
    }
    stream->Unlock(S::LOCK_WRITE | S::LOCK_TOOL_WRITE);
    // Rounded up: 250 instances at 100 per batch make 3 batches, the last holding 250 − 200 = 50.
    // Both callers pass at least one instance; zero would make batches − 1 wrap.
    const uint32_t batches = (instances + perBatch - 1) / perBatch;
    const uint32_t last = instances - (batches - 1) * perBatch;
    // The order of the three regions is a contract: 0 is a full batch, 1 the partial one, 2 stays
    // empty. SetInstanceCount resizes 0 and 1 and sends idle submeshes to 2.
    stream->AddRegion({0, static_cast<uint32_t>(total)});
    stream->AddRegion({0, last < perBatch ? last * perInstance : 0});
    stream->AddRegion({0, 0});
    // The regions exist before the reference takes the stream, so the mapping below finds them.
    // old is a bare pointer from this reference and is not used from here on.
    ref->SetStream(stream);
    // Full batches draw region 0, a partial last one region 1, the rest none.
    for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s) {
        uint16_t region = 2;
        if (s + 1u < batches)
            region = 0;
        else if (s + 1u == batches)
            region = last == perBatch ? 0 : 1;
        ref->SetRegionIndex(s, region);
    }
    return true;
}

// The plain form back from a duplicated stream: its first instance's indices.
bool RestorePlain(KyMesh* mesh, uint32_t perBatch) {
    KyDataStreamRef* ref = IndexRef(mesh);
    KyDataStream* old = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (old == nullptr || !IsDuplicated(old) || perBatch == 0) return false;
    // One copy's share of the records. The first copy was written with offset 0, so its source
    // indices need nothing subtracted.
    const uint32_t count = old->GetRecordCount() / perBatch;
    const uint32_t format = old->GetElementCount() > 0 ? old->GetElement(0).m_format : 0;
    const uint8_t lock = S::LOCK_READ | S::LOCK_TOOL_READ;
    const void* bytes = old->Lock(lock);
    if (bytes == nullptr) return false;
    // Created before the unlock, since bytes points into the locked stream.
    KyPointer<KyDataStream> stream(KyDataStream::CreateSingleElementStream(
        format, count, static_cast<uint8_t>(old->GetAccessMask() & 0xBF), S::USAGE_INDEX, bytes,
        false));
    old->Unlock(lock);
    if (!stream) return false;
    // A single region makes IsDuplicated answer false again. Only submesh 0 is mapped here; both
    // callers then cut the mesh down to one submesh.
    stream->AddRegion({0, count});
    ref->SetStream(stream);
    ref->SetRegionIndex(0, 0);
    return true;
}

// Submesh j of both transform references gets {j·B, min(B, N − j·B)}.
void SetBatchRegions(KyMesh* mesh, uint32_t perBatch, uint32_t capacity) {
    KyDataStreamRef* all = mesh->GetInstanceTransforms();
    KyDataStreamRef* drawn = mesh->GetRenderedInstanceTransforms();
    // When nothing is culled both references are the same one; the null keeps its regions from
    // being built twice.
    for (KyDataStreamRef* ref : {all, drawn == all ? nullptr : drawn}) {
        if (ref == nullptr || ref->GetDataStream() == nullptr) continue;
        ref->GetDataStream()->RemoveAllRegions();
        for (uint16_t j = 0; j < mesh->GetSubmeshCount(); ++j) {
            // Each region's start encodes the batch size, and GetInstancesPerBatch reads it back
            // from submesh 1. For 250 slots at 100 per batch the regions are {0, 100}, {100, 100}
            // and {200, 50}.
            const uint32_t first = j * perBatch;
            // Testing first against capacity before subtracting keeps the unsigned difference from
            // wrapping; a submesh past the end gets an empty region.
            const uint32_t count =
                first < capacity ? (capacity - first < perBatch ? capacity - first : perBatch) : 0;
            ref->SetRegionIndex(
                j, static_cast<uint16_t>(ref->GetDataStream()->AddRegion({first, count})));
        }
    }
}

// Shared by the active and the rendered count: first the index regions are fitted to the count, if
// the indices are duplicated, then the transform regions. Only region counts change in the
// transform stream, never the starts, because the batch size is derived from them. The result is
// the mesh's primitive count, not a number of instances.
uint32_t SetInstanceCount(KyMesh* mesh, KyDataStreamRef* transforms, uint32_t count) {
    if (mesh == nullptr || !mesh->GetInstanced() || transforms == nullptr ||
        transforms->GetDataStream() == nullptr)
        return 0;
    const uint32_t perBatch = KyInstancingUtilities::GetInstancesPerBatch(mesh);
    KyDataStream* records = transforms->GetDataStream();
    KyDataStreamRef* indexRef = IndexRef(mesh);
    KyDataStream* indices = indexRef != nullptr ? indexRef->GetDataStream() : nullptr;
    // The stream holds one full batch, so its record count is also the limit for a single batch.
    // The plain form has nothing to resize here, as it holds one instance whatever the count.
    if (IsDuplicated(indices) && perBatch > 0) {
        const uint32_t perInstance = KyInstancingUtilities::GetIndicesPerInstance(mesh);
        uint64_t wanted = uint64_t{count} * perInstance;
        const uint32_t available = indices->GetRecordCount();
        // More than one batch is needed. With 36 indices, 100 per batch and 250 instances, 9000
        // exceeds 3600: region 0 becomes 3600 and region 1 becomes 36 × 50 = 1800.
        if (wanted > available) {
            indices->SetRegion(0, {0, perBatch * perInstance});
            indices->SetRegion(1, {0, perInstance * (count % perBatch)});
        } else {
            // Everything fits the first batch: 40 instances give both regions 1440 indices.
            const uint32_t batch = perInstance * (count < perBatch ? count : perBatch);
            indices->SetRegion(0, {0, batch});
            indices->SetRegion(1, {0, batch});
        }
        const uint64_t full = uint64_t{perBatch} * perInstance;
        for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s) {
            // Continuing with 250 instances, submeshes 0 and 1 take region 0 and leave 1800,
            // submesh 2 takes region 1 and leaves 0, and later ones would take the empty region.
            // The test for full > 0 stops a zero batch size from matching without using anything
            // up.
            if (wanted >= full && full > 0) {
                indexRef->SetRegionIndex(s, 0);
                wanted -= full;
            } else if (wanted > 0) {
                indexRef->SetRegionIndex(s, 1);
                const uint32_t partial = indices->GetRegion(1).m_count;
                // Subtracts without passing below zero, since wanted is unsigned.
                wanted = partial >= wanted ? 0 : wanted - partial;
            } else {
                indexRef->SetRegionIndex(s, 2);
            }
        }
    }
    // Hands the instances out in submesh order. Submeshes reached after the count is used up get
    // 0, which clears what an earlier, larger count left there.
    uint32_t given = 0;
    for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s) {
        const uint16_t region = transforms->GetRegionIndex(s);
        if (region == KyDataStreamRef::kNoRegion) continue;
        // Cannot wrap, because no share is larger than what was left.
        const uint32_t left = count - given;
        const uint32_t share = left < perBatch ? left : perBatch;
        KyDataStreamRegion bounds = records->GetRegion(region);
        // A count beyond the capacity is cut at the stream's end: in a stream of 250 records, the
        // batch starting at 200 gets at most 50.
        const uint32_t room = records->GetRecordCount() - bounds.m_first;
        bounds.m_count = share < room ? share : room;
        records->SetRegion(region, bounds);
        given += bounds.m_count;
    }
    // Comes after the region changes, as the cached figure would otherwise describe the previous
    // count.
    mesh->UpdateCachedPrimitiveCount();
    return mesh->GetCachedPrimitiveCount();
}

// The count is not stored anywhere by these functions; it is the sum of the submeshes' region
// counts, such as 100 + 100 + 50 = 250.
uint32_t CountInstances(const KyMesh* mesh, const KyDataStreamRef* transforms) {
    if (mesh == nullptr || !mesh->GetInstanced() || transforms == nullptr) return 0;
    uint32_t count = 0;
    for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s)
        count += transforms->GetRegionForSubmesh(s).m_count;
    return count;
}

KyInstancingMeshModifier* ModifierOf(const KyMesh* mesh) {
    return static_cast<KyInstancingMeshModifier*>(
        mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI));
}

}  // namespace

namespace KyInstancingUtilities {

// Fills twelve floats: three rows of scaled rotation with the translation as fourth value. Scale
// 2, no rotation and translation (5, 6, 7) give 2 0 0 5, 0 2 0 6, 0 0 2 7.
void WriteTransformRecord(float* record, const KyTransform& transform) {
    const float t[3] = {transform.translate.x, transform.translate.y, transform.translate.z};
    for (int r = 0; r < 3; ++r) {
        // The matrix is transposed on the way in, m[c][r] into row r. UpdateInstancedBound
        // reverses exactly this, so the two must change together.
        for (int c = 0; c < 3; ++c) record[r * 4 + c] = transform.scale * transform.rotate.m[c][r];
        record[r * 4 + 3] = t[r];
    }
}

float RecordScale(const float* record) {
    // The longest of the three rows, should the axes be scaled apart.
    float scale = 0.0f;
    for (int j = 0; j < 3; ++j) {
        const float* row = record + j * 4;
        // The fourth float is translation and stays out of the length. Rows of length 2, 3 and 1
        // give 3; a record of zero rows gives 0, so callers check before dividing.
        const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        if (length > scale) scale = length;
    }
    return scale;
}

// EnableMeshInstancing and SetupAfterLoad both decide the index form here, which keeps a newly
// made mesh and a loaded one alike. With no target platform set the plain form is used.
bool UsesDuplicatedIndices() {
    if (!KyMeshModifier::HasTargetPlatform()) return false;
    const uint32_t platform = KyMeshModifier::GetTargetPlatform();
    return platform == 0 || platform == 1 || platform == 5;
}

// Up to the SetSubmeshCount call all results go to locals and new streams, so a false returned
// before it leaves the mesh as it was. After that come the index stream, the transform references
// with their regions, the instanced flag and lastly the modifier.
bool EnableMeshInstancing(KyMesh* mesh, uint32_t maximum, const KyTransform* transforms,
                          uint32_t active, uint32_t indexBudget, bool culled, bool staticBound,
                          bool cpuReadable, const void* indexData, uint32_t indexCount,
                          uint32_t indexFormat) {
    if (mesh == nullptr || maximum == 0 || !InstancingAvailable()) return false;
    // Submeshes become batches here, so a mesh that already has several cannot be taken.
    if (mesh->GetSubmeshCount() > 1 || mesh->GetInstanced()) return false;
    KyDataStreamRef* indexRef = IndexRef(mesh);
    KyDataStream* indices = indexRef != nullptr ? indexRef->GetDataStream() : nullptr;
    if (indices == nullptr || indices->GetElementCount() == 0) return false;
    if (active > maximum) active = maximum;
    // The culling task gathers visible instances from the full list on the CPU, which therefore
    // must be readable.
    if (culled) cpuReadable = true;
    const uint32_t streamFormat = indices->GetElement(0).m_format;
    const uint32_t sourceFormat = indexData != nullptr ? indexFormat : streamFormat;
    const uint32_t raw = indexData != nullptr ? indexCount : RegionSum(indices);
    const uint32_t perInstance = raw + Connectors(mesh->GetPrimitiveType());
    if (raw == 0) return false;
    // Raising the budget to one instance leaves perBatch at zero only when a single instance
    // exceeds kMaxBatchIndices.
    if (indexBudget < perInstance) indexBudget = perInstance;
    uint32_t perBatch = maximum;
    const bool duplicated = UsesDuplicatedIndices();
    if (duplicated) {
        // A budget of 10000 at 36 indices gives 277 instances per batch; a maximum of 1000 then
        // needs 4 batches. In the plain form perBatch stays at maximum and there is one batch.
        perBatch = (indexBudget < kMaxBatchIndices ? indexBudget : kMaxBatchIndices) / perInstance;
        if (perBatch == 0) return false;  // one instance's indices exceed any batch
        if (perBatch > maximum) perBatch = maximum;
    }
    const uint32_t batches = (maximum + perBatch - 1) / perBatch;
    // Submesh counts and indices are 16-bit.
    if (batches > 0xFFFF) return false;
    Indices source;
    if (duplicated && !SourceIndices(indices, indexData, indexCount, sourceFormat, source))
        return false;

    // The transform streams: all instances, and with culling the drawn ones.
    KyDataStreamElementSet rows;
    // Three rows of four floats match the twelve that WriteTransformRecord fills.
    for (int r = 0; r < 3; ++r) rows.AddElement(E::F_FLOAT32_4);
    const uint8_t access = cpuReadable ? S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ
                                       : S::GPU_READ | S::CPU_WRITE_VOLATILE;
    KyPointer<KyDataStream> all(
        KyDataStream::CreateDataStream(rows, maximum, access, S::USAGE_VERTEX));
    KyPointer<KyDataStream> drawn;
    if (culled) {
        // Sized for the maximum, since every instance may be visible at once.
        drawn = KyDataStream::CreateDataStream(rows, maximum, S::GPU_READ | S::CPU_WRITE_VOLATILE,
                                               S::USAGE_VERTEX);
        if (!drawn) return false;
        drawn->SetStreamable(false);
    }
    if (!all) return false;
    auto* records = static_cast<float*>(all->Lock(S::LOCK_WRITE | S::LOCK_TOOL_WRITE));
    if (records == nullptr) return false;
    // Slots past active, or all of them when no transforms are given, receive a default transform,
    // so no record is left unwritten.
    for (uint32_t i = 0; i < maximum; ++i)
        WriteTransformRecord(records + i * KyInstancingUtilities::kTransformRecordFloats,
                             transforms != nullptr && i < active ? transforms[i] : KyTransform());
    all->Unlock(S::LOCK_WRITE | S::LOCK_TOOL_WRITE);

    // Every batch draws the same vertices: the other references map each
    // new submesh to region 0.
    mesh->SetSubmeshCount(static_cast<uint16_t>(batches), 0);
    // Needs the new submesh count set above, because Duplicate maps every submesh. A nonzero
    // indexFormat also chooses the written format, even when no index data is given.
    if (duplicated &&
        !Duplicate(mesh, source, sourceFormat, indexFormat != 0 ? indexFormat : sourceFormat,
                   perInstance, perBatch, maximum)) {
        mesh->SetSubmeshCount(1, 0);
        return false;
    }
    // The three rows share one semantic, told apart by indices 0 to 2. New references start with
    // no region on any submesh; SetBatchRegions assigns them afterwards.
    auto bind = [mesh](KyDataStream* stream, const KyFixedString& semantic) {
        KyDataStreamRef* ref = mesh->AddStreamRef(stream, semantic, 0, true);
        if (ref == nullptr) return ref;
        ref->BindSemantic(1, semantic, 1);
        ref->BindSemantic(2, semantic, 2);
        ref->SetSubmeshCount(mesh->GetSubmeshCount(), KyDataStreamRef::kNoRegion);
        return ref;
    };
    // InstanceTransforms names the list that is drawn in either case. With culling the full list
    // goes under Transforms instead, and without it one reference serves both roles.
    KyDataStreamRef* allRef =
        bind(all, culled ? KySemantic::Transforms() : KySemantic::InstanceTransforms());
    KyDataStreamRef* drawnRef = culled ? bind(drawn, KySemantic::InstanceTransforms()) : allRef;
    if (allRef == nullptr || drawnRef == nullptr) return false;
    mesh->SetInstanceTransforms(allRef);
    mesh->SetRenderedInstanceTransforms(drawnRef);
    // Regions first, then the flag, then the count: SetActiveInstanceCount does nothing on a mesh
    // not marked instanced, and it derives the batch size from these regions.
    SetBatchRegions(mesh, perBatch, maximum);
    mesh->SetInstanced(true);
    SetActiveInstanceCount(mesh, active);

    KyPointer<KyInstancingMeshModifier> modifier(new (std::nothrow) KyInstancingMeshModifier());
    if (!modifier) return false;
    // Both settings are in place before the modifier joins the mesh.
    modifier->SetPerInstanceCulling(culled);
    modifier->SetStaticBounds(staticBound);
    mesh->AddModifier(modifier, true);
    // The modifier does not refresh a static bound, so it is computed once here from the active
    // records.
    if (staticBound) UpdateInstancedBound(mesh);
    mesh->UpdateCachedPrimitiveCount();
    return true;
}

bool DisableMeshInstancing(KyMesh* mesh) {
    if (mesh == nullptr || !mesh->GetInstanced() || IndexRef(mesh) == nullptr) return false;
    // Read while the flag, the submeshes and the transform reference still stand; the batch size
    // is derived from them, and RestorePlain needs it.
    const uint32_t perBatch = GetInstancesPerBatch(mesh);
    if (IsDuplicated(IndexRef(mesh)->GetDataStream())) RestorePlain(mesh, perBatch);
    KyDataStreamRef* drawn = mesh->GetRenderedInstanceTransforms();
    KyDataStreamRef* all = mesh->GetInstanceTransforms();
    // Removed separately only if it is a reference of its own, so a shared one is not removed
    // twice.
    if (drawn != nullptr && drawn != all) mesh->RemoveStreamRef(drawn);
    if (all != nullptr) mesh->RemoveStreamRef(all);
    mesh->SetSubmeshCount(1);
    if (KyInstancingMeshModifier* modifier = ModifierOf(mesh)) mesh->RemoveModifier(modifier);
    mesh->SetInstanced(false);
    mesh->UpdateCachedPrimitiveCount();
    return true;
}

// Sets how many records of the full list are in use; with culling the drawn list's regions are
// left alone.
uint32_t SetActiveInstanceCount(KyMesh* mesh, uint32_t count) {
    return mesh != nullptr ? SetInstanceCount(mesh, mesh->GetInstanceTransforms(), count) : 0;
}

// Sets how many records of the drawn list are used. Without culling that is the full list, so this
// changes the active count too.
uint32_t SetRenderedInstanceCount(KyMesh* mesh, uint32_t count) {
    return mesh != nullptr ? SetInstanceCount(mesh, mesh->GetRenderedInstanceTransforms(), count)
                           : 0;
}

// True means the modifier was reached, not that the node was taken: the modifier appends nothing
// once the active instances fill the capacity.
bool AddInstance(KyMesh* mesh, KyMeshHWInstance* instance) {
    if (mesh == nullptr || !mesh->GetInstanced()) return false;
    KyInstancingMeshModifier* modifier = ModifierOf(mesh);
    if (modifier == nullptr) return false;
    modifier->AddInstance(instance);
    return true;
}

bool RemoveInstance(KyMesh* mesh, KyMeshHWInstance* instance) {
    if (mesh == nullptr || !mesh->GetInstanced()) return false;
    KyInstancingMeshModifier* modifier = ModifierOf(mesh);
    if (modifier == nullptr) return false;
    modifier->RemoveInstance(instance);
    return true;
}

bool UpdateInstancedBound(KyMesh* mesh) {
    // With no active instance the mesh keeps the world bound it had.
    if (mesh == nullptr || !mesh->GetInstanced() || GetActiveInstanceCount(mesh) == 0) return false;
    KyDataStreamRef* ref = mesh->GetInstanceTransforms();
    KyDataStream* stream = ref->GetDataStream();
    const uint8_t lock = S::LOCK_READ | S::LOCK_TOOL_READ;
    const auto* records = static_cast<const float*>(stream->Lock(lock));
    if (records == nullptr) return false;
    KyBound merged;
    bool first = true;
    // The regions and the stride come from the file: only the records the
    // stream's bytes hold are read.
    const uint64_t whole = stream->GetSize() / (KyInstancingUtilities::kTransformRecordFloats * sizeof(float));
    for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s) {
        const KyDataStreamRegion region = ref->GetRegionForSubmesh(s);
        // Added in 64 bits so start plus count cannot wrap. A region {200, 100} over 250 whole
        // records ends at 250, and one starting past the end reads nothing.
        const uint64_t end = std::min<uint64_t>(uint64_t(region.m_first) + region.m_count, whole);
        for (uint32_t i = region.m_first; i < end; ++i) {
            const float* row =
                records + static_cast<size_t>(i) * KyInstancingUtilities::kTransformRecordFloats;
            // The rows carry the scale: the bound grows with it.
            const float scale = RecordScale(row);
            // Undoes WriteTransformRecord: dividing by the scale and transposing back turns the
            // row 2 0 0 5 into a rotation entry of 1 and an x translation of 5. At scale 0 the
            // division is skipped and the default rotation stays.
            KyTransform transform;
            if (scale > 0.0f)
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) transform.rotate.m[r][c] = row[c * 4 + r] / scale;
            transform.translate = {row[3], row[7], row[11]};
            transform.scale = scale;
            KyBound moved;
            moved.Update(mesh->GetModelBound(), transform);
            // The first bound is taken over whole; merging it into a default KyBound could draw
            // that bound's own extent into the result.
            if (first)
                merged = moved;
            else
                merged.Merge(moved);
            first = false;
        }
    }
    stream->Unlock(lock);
    mesh->SetWorldBound(merged);
    return true;
}

// Counts the slots of the full list, whatever the active count.
uint32_t GetInstanceCapacity(const KyMesh* mesh) {
    if (mesh == nullptr || !mesh->GetInstanced() || mesh->GetInstanceTransforms() == nullptr)
        return 0;
    const KyDataStream* stream = mesh->GetInstanceTransforms()->GetDataStream();
    return stream != nullptr ? stream->GetRecordCount() : 0;
}

uint32_t GetInstancesPerBatch(const KyMesh* mesh) {
    if (mesh == nullptr || !mesh->GetInstanced() || mesh->GetInstanceTransforms() == nullptr)
        return 0;
    // One batch holds every slot. With more, submesh 1 begins where batch 0 ends, so its region's
    // start is the batch size, even while its count is 0.
    if (mesh->GetSubmeshCount() <= 1) return GetInstanceCapacity(mesh);
    const KyDataStreamRef* ref = mesh->GetInstanceTransforms();
    const KyDataStream* stream = ref->GetDataStream();
    const uint16_t region = ref->GetRegionIndex(1);
    return stream != nullptr && region != KyDataStreamRef::kNoRegion
               ? stream->GetRegion(region).m_first
               : 0;
}

uint32_t GetIndicesPerInstance(const KyMesh* mesh) {
    if (mesh == nullptr || !mesh->GetInstanced()) return 0;
    const KyDataStreamRef* ref = IndexRef(mesh);
    const KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr) return 0;
    const uint32_t records = stream->GetRecordCount();
    // The plain stream holds one instance, so all its records count. The duplicated one is divided
    // by the batch size, 3600 / 100 = 36, and the result includes strip connectors.
    if (!IsDuplicated(stream)) return records;
    const uint32_t perBatch = GetInstancesPerBatch(mesh);
    return perBatch == 0 ? 0 : records / perBatch;
}

uint32_t GetActiveInstanceCount(const KyMesh* mesh) {
    return mesh != nullptr ? CountInstances(mesh, mesh->GetInstanceTransforms()) : 0;
}

uint32_t GetRenderedInstanceCount(const KyMesh* mesh) {
    return mesh != nullptr ? CountInstances(mesh, mesh->GetRenderedInstanceTransforms()) : 0;
}

// Counts by the drawn list, not the active one: submeshes whose region is empty are left out.
uint32_t GetActiveBatchCount(const KyMesh* mesh) {
    if (mesh == nullptr || !mesh->GetInstanced() ||
        mesh->GetRenderedInstanceTransforms() == nullptr)
        return 0;
    uint32_t batches = 0;
    for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s)
        if (mesh->GetRenderedInstanceTransforms()->GetRegionForSubmesh(s).m_count > 0) ++batches;
    return batches;
}

void SetupAfterLoad(KyMesh* mesh) {
    if (mesh == nullptr || !mesh->GetInstanced()) return;
    // Where instancing is unavailable the mesh is turned back into an ordinary one.
    if (!InstancingAvailable()) {
        DisableMeshInstancing(mesh);
        return;
    }
    // The instance references come from the mesh's own instancing modifier,
    // which is attached only after this set-up.
    if (auto* modifier = static_cast<KyInstancingMeshModifier*>(
            mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI)))
        modifier->SetupInstanceStreams(mesh);
    KyDataStreamRef* indexRef = IndexRef(mesh);
    KyDataStream* indices = indexRef != nullptr ? indexRef->GetDataStream() : nullptr;
    if (indices == nullptr || mesh->GetInstanceTransforms() == nullptr) return;
    const bool want = UsesDuplicatedIndices();
    // The loaded index form already suits the platform, so the regions stay as loaded.
    if (IsDuplicated(indices) == want) return;
    // Both are taken before the regions are rebuilt, since SetBatchRegions fills every batch to
    // capacity; the active count is put back at the end.
    const uint32_t capacity = GetInstanceCapacity(mesh);
    const uint32_t active = GetActiveInstanceCount(mesh);
    if (want) {
        Indices source;
        const uint32_t format = indices->GetElement(0).m_format;
        if (!SourceIndices(indices, nullptr, 0, format, source) || source.empty()) return;
        const uint32_t perInstance =
            static_cast<uint32_t>(source.size()) + Connectors(mesh->GetPrimitiveType());
        // No caller's budget exists here, so a batch aims at 65536 indices: 36 per instance gives
        // 1820. An instance larger than that still gets a batch of one.
        uint32_t perBatch = (perInstance > 65536 ? perInstance : 65536) / perInstance;
        if (perBatch > capacity) perBatch = capacity;
        if (perBatch == 0) return;
        const uint32_t batches = (capacity + perBatch - 1) / perBatch;
        if (batches > 0xFFFF) return;
        mesh->SetSubmeshCount(static_cast<uint16_t>(batches), 0);
        if (!Duplicate(mesh, source, format, E::F_UINT32_1, perInstance, perBatch, capacity))
            return;
        SetBatchRegions(mesh, perBatch, capacity);
    } else {
        // The batch size must be read before the submesh count drops to 1, after which
        // GetInstancesPerBatch would answer with the whole capacity.
        RestorePlain(mesh, GetInstancesPerBatch(mesh));
        mesh->SetSubmeshCount(1, 0);
        SetBatchRegions(mesh, capacity, capacity);
    }
    // Also refits the duplicated index regions to the active count, not just the transform
    // regions.
    SetActiveInstanceCount(mesh, active);
}

}  // namespace KyInstancingUtilities
