// Older geometry into meshes: checks of the older arrays, indices (lists,
// joined strips, lines, partitions), vertex streams, colours by renderer,
// additional data, skin weights and the skinning modifier.
//
// Index:
//   [checks]      every older array against the arrays it points into
//   [streams]     access masks and stream building
//   [indices]     the four index forms
//   [skin]        weights, palettes and the modifier
//   [conversion]  ConvertGeometry, ConvertNode, the post-load entry points
#include "engine/mesh/conversion/KyLegacyGeometryConversion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/geometry/KyAdditionalGeometryData.h"
#include "engine/main/geometry/KyLines.h"
#include "engine/main/geometry/KyParticles.h"
#include "engine/main/geometry/KyScreenElements.h"
#include "engine/main/geometry/KySkinInstance.h"
#include "engine/main/geometry/KyTriShape.h"
#include "engine/main/geometry/KyTriStrips.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"

namespace {

// Skin instances and skinning modifiers point at their bones without
// holding them: a bone that hangs in none of the file's top-level trees goes
// with the file's objects and leaves the mesh pointing at freed memory.
bool SkinInsideTrees(const KyGeometry& geometry, const std::vector<KyPointer<KyObject>>& topObjects) {
    const KySkinInstance* skin = geometry.GetSkinInstance();
    if (skin == nullptr) return true;
    // An object counts as held when the top of its own tree is one of the file's top-level
    // objects. The comparison is by address, against the list as it stands at this moment of the
    // conversion.
    auto held = [&topObjects](const KyAVObject* object) {
        const KyAVObject* top = KyTopOfTree(object);
        if (top == nullptr) return false;
        for (const KyPointer<KyObject>& candidate : topObjects)
            if (candidate.Get() == top) return true;
        return false;
    };
    if (skin->GetRootParent() != nullptr && !held(skin->GetRootParent())) return false;
    for (uint32_t b = 0; b < skin->GetBoneCount(); ++b) {
        const KyAVObject* bone = skin->GetBone(b);
        // An empty bone slot passes; just a bone that exists has to hang in one of the trees.
        if (bone != nullptr && !held(bone)) return false;
    }
    return true;
}

using E = KyDataStreamElement;
using S = KyDataStream;
using Partition = KySkinPartition::Partition;
template <typename T>
using Array = std::vector<T, tov::StdAllocator<T>>;

std::atomic<bool> s_conversionEnabled{true};

// Keep-flag bits of the older data.
constexpr uint8_t kKeepPositions = 0x01;
// Also guards the binormals and tangents, which are stored behind the normals in the same array.
constexpr uint8_t kKeepNormals = 0x02;
constexpr uint8_t kKeepColors = 0x04;
constexpr uint8_t kKeepTextures = 0x08;
constexpr uint8_t kKeepIndices = 0x10;
// Guards all the skinning streams: bind-pose copies, weights, bone indices and the palette.
constexpr uint8_t kKeepBones = 0x20;

bool HasControllerNamed(const KyObjectNET* object, const char* className) {
    // The class name is compared exactly, so a controller of a derived class with its own name
    // does not match.
    for (KyTimeController* c = object != nullptr ? object->GetControllers() : nullptr; c != nullptr;
         c = c->GetNext())
        if (std::strcmp(c->GetRTTI()->GetName(), className) == 0) return true;
    return false;
}

// From the skin's first bone up to its root parent, any object with a
// controller of the class.
bool SkeletonHasController(const KySkinInstance* skin, const char* className) {
    // Also keeps GetBone(0) below from being asked of a skin without bones.
    if (skin == nullptr || skin->GetSkinData() == nullptr || skin->GetBoneCount() == 0)
        return false;
    const KyAVObject* root = skin->GetRootParent();
    // Only the chain above bone 0 is walked; a controller on another branch of the skeleton is not
    // found. If the root parent is not on that chain, the walk ends at the top of the tree.
    for (const KyAVObject* object = skin->GetBone(0); object != nullptr;
         object = object->GetParent()) {
        if (HasControllerNamed(object, className)) return true;
        // The test comes after the controller check, so a controller on the root parent itself
        // still counts.
        if (object == root) break;
    }
    return false;
}

// ---- [checks]

bool IndicesFit(const uint16_t* indices, uint32_t count, uint32_t vertices) {
    // A null array is acceptable as long as nothing is to be read from it.
    if (count > 0 && indices == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= vertices) return false;
    return true;
}

// Checks the partition arrays that ConvertGeometry reads later. The vertex order, strip joining,
// palette and weight loops index without tests of their own, so an array newly read there needs
// its check added here.
bool PartitionFits(const Partition& p, uint32_t vertices, uint32_t bones) {
    if (p.m_bHasVertexMap && p.m_vertexMap.size() < p.m_usVertices) return false;
    for (uint32_t v = 0; v < p.m_usVertices; ++v) {
        // Without a map, partition vertex v is old vertex v, so a partition that claims more
        // vertices than the geometry has fails here.
        const uint32_t vertex = p.m_bHasVertexMap ? p.m_vertexMap[v] : v;
        if (vertex >= vertices) return false;
    }
    if (p.m_bones.size() < p.m_usBones) return false;
    for (uint16_t bone : p.m_bones)
        if (bone >= bones) return false;
    // Widened before multiplying so that large counts cannot overflow a narrower type. 1000
    // vertices with 4 bones each need 4000 weights.
    const size_t perVertex = size_t{p.m_usVertices} * p.m_usBonesPerVertex;
    if (p.m_bHasWeights && p.m_weights.size() < perVertex) return false;
    if (p.m_bHasBoneIndices) {
        if (p.m_boneIndices.size() < perVertex) return false;
        // Bone indices count within the partition's own bone list, not the skin's, hence the
        // limit. With 20 partition bones, 19 is the last valid index even if the skin has 60.
        for (uint8_t index : p.m_boneIndices)
            if (index >= p.m_usBones) return false;
    } else if (p.m_usBones < 4 && p.m_usBones != 0) {
        // Without indices a vertex uses partition bones 0 to 3.
        return false;
    }
    if (!p.m_bHasTriangles) return p.m_usTriangles == 0;
    if (p.m_triangles.size() < p.GetTriangleIndexCount()) return false;
    if (p.m_usStrips != 0 && p.m_stripLengths.size() < p.m_usStrips) return false;
    // Triangle indices count within the partition's vertices. The vertex map, checked above, is
    // what leads from there to the geometry's vertices.
    for (uint32_t i = 0; i < p.GetTriangleIndexCount(); ++i)
        if (p.m_triangles[i] >= p.m_usVertices) return false;
    return true;
}

bool SkinFits(const KySkinInstance* skin, uint32_t vertices) {
    const KySkinData* data = skin->GetSkinData();
    // The two counts must agree because the conversion runs a single index over the skin's bones
    // and the skin data's bones together.
    if (data == nullptr || data->GetBoneCount() != skin->GetBoneCount()) return false;
    for (uint32_t b = 0; b < data->GetBoneCount(); ++b)
        for (const KySkinData::BoneVertData& weight : data->GetBoneData(b)->m_weights)
            if (weight.m_usVert >= vertices) return false;
    return true;
}

// ---- [streams]

// What a stream guarded by a keep bit may do: written (mutable when the
// data changes, else static), read when kept or mutable, read by the GPU.
uint8_t AccessFor(uint8_t keep, uint8_t bit, uint16_t consistency) {
    const bool mutableData = consistency == KyGeometryData::MUTABLE;
    // Static data without the keep bit gives CPU_WRITE_STATIC and GPU_READ. Mutable data gains
    // CPU_READ even when the bit is clear; volatile data gains it by the bit alone. Volatile data
    // comes out as CPU_WRITE_MUTABLE, so CPU_WRITE_VOLATILE enters only where a caller puts it in.
    uint8_t access = (mutableData || consistency == KyGeometryData::VOLATILE) ? S::CPU_WRITE_MUTABLE
                                                                              : S::CPU_WRITE_STATIC;
    if ((keep & bit) != 0 || mutableData) access |= S::CPU_READ;
    return static_cast<uint8_t>(access | S::GPU_READ);
}

// A stream may not be read by the CPU and written volatile: read wins,
// written mutable.
uint8_t Valid(uint8_t access) {
    if ((access & S::CPU_READ) && (access & S::CPU_WRITE_VOLATILE))
        access = static_cast<uint8_t>((access & ~S::CPU_WRITE_VOLATILE) | S::CPU_WRITE_MUTABLE);
    return access;
}

// Clears all write bits before setting the new one, so two write modes cannot be combined by
// accident; the read bits stay as they were.
uint8_t WithWrite(uint8_t access, uint8_t write) {
    return static_cast<uint8_t>((access & ~S::CPU_WRITE_ANY) | write);
}

// The per-partition vertex regions, or one region over everything.
struct Layout {
    Array<KyDataStreamRegion> regions;  // one per submesh
    Array<uint32_t> order;              // old vertex of each new vertex
};

// A stream of `records` elements; each submesh bound to its region.
bool AddStream(KyMesh* mesh, const KyFixedString& semantic, uint32_t index, uint32_t format,
               uint8_t access, uint32_t usage, const void* data, uint32_t records,
               const Array<KyDataStreamRegion>& regions) {
    // The access bits pass through Valid here, so callers may combine read and write bits without
    // checking the pair. A false result can leave the new stream reference on the mesh, so callers
    // give the whole mesh up on failure.
    KyDataStreamRef* ref =
        mesh->AddStream(semantic, index, format, records, Valid(access), usage, data, false, false);
    if (ref == nullptr) return false;
    // The region slots have to exist before BindRegion can fill them. They start as kNoRegion, and
    // a submesh beyond the given regions stays that way.
    ref->SetSubmeshCount(mesh->GetSubmeshCount(), KyDataStreamRef::kNoRegion);
    for (uint16_t s = 0; s < regions.size() && s < mesh->GetSubmeshCount(); ++s)
        if (ref->BindRegion(s, regions[s]) == KyDataStreamRef::kNoRegion) return false;
    return true;
}

// Old per-vertex values in the new vertex order.
template <typename T>
Array<T> Gather(const T* values, const Layout& layout) {
    // The result has one entry per new vertex, which can be more than the old array had: an order
    // of 0 1 2 2 3 turns four values into five. Entries of the order are not checked here;
    // PartitionFits has already bounded them.
    Array<T> out(layout.order.size());
    for (size_t i = 0; i < layout.order.size(); ++i) out[i] = values[layout.order[i]];
    return out;
}

uint8_t ColorByte(float channel, bool round) {
    const float clamped = channel < 0.0f ? 0.0f : (channel > 1.0f ? 1.0f : channel);
    const float scaled = clamped * 255.0f;
    // The two modes differ by up to one step: 0.5 scales to 127.5, which truncates to 127 but
    // rounds to 128 in the default rounding mode.
    return static_cast<uint8_t>(round ? std::nearbyint(scaled) : scaled);
}

// Types 29 to 32 give the same formats as 1 to 4. Type 9 has no case of its own and takes the
// default, as does a type outside the table, so the caller must still compare the format's size
// with the block's unit.
uint32_t AdditionalFormat(uint32_t type) {
    switch (type) {
        case 1:
        case 29:
            return E::F_FLOAT32_1;
        case 2:
        case 30:
            return E::F_FLOAT32_2;
        case 3:
        case 31:
            return E::F_FLOAT32_3;
        case 4:
        case 32:
            return E::F_FLOAT32_4;
        case 5:
            return E::F_INT32_1;
        case 6:
            return E::F_INT32_2;
        case 7:
            return E::F_INT32_3;
        case 8:
            return E::F_INT32_4;
        case 10:
            return E::F_UINT32_2;
        case 11:
            return E::F_UINT32_3;
        case 12:
            return E::F_UINT32_4;
        case 13:
            return E::F_INT16_1;
        case 14:
            return E::F_INT16_2;
        case 15:
            return E::F_INT16_3;
        case 16:
            return E::F_INT16_4;
        case 17:
            return E::F_UINT16_1;
        case 18:
            return E::F_UINT16_2;
        case 19:
            return E::F_UINT16_3;
        case 20:
            return E::F_UINT16_4;
        case 21:
            return E::F_INT8_1;
        case 22:
            return E::F_INT8_2;
        case 23:
            return E::F_INT8_3;
        case 24:
            return E::F_INT8_4;
        case 25:
            return E::F_UINT8_1;
        case 26:
            return E::F_UINT8_2;
        case 27:
            return E::F_UINT8_3;
        case 28:
            return E::F_UINT8_4;
        default:
            return E::F_UINT32_1;
    }
}

// ---- [indices]

// Strips joined into one: before each strip after the first the last index
// and the new first, and the new first once more when the count so far is
// odd, so every strip keeps its winding. Room: points + 3 per join; the
// unused tail repeats the last index.
void JoinStrips(const uint16_t* lengths, uint32_t strips, const uint16_t* points,
                Array<uint16_t>& out, size_t start) {
    // The points of the strips lie back to back, so this pointer moves on by each strip's length.
    const uint16_t* point = points;
    for (uint32_t s = 0; s < strips; ++s) {
        // An empty strip has no first point to join with and adds nothing. The caller's room still
        // counts a join for it, which the tail then fills.
        if (lengths[s] == 0) continue;
        // Measured from start, because out may already hold the strips of earlier partitions;
        // these must neither cause a join nor shift the odd-even count.
        if (out.size() > start) {
            out.push_back(out.back());
            out.push_back(point[0]);
            // Strips 0 1 2 and 3 4 5 show the odd case: adding 2 and 3 makes five indices, so 3 is
            // added once more and the second strip begins at place 6, giving 0 1 2 2 3 3 3 4 5.
            // After a four-point strip the count is already six and no extra index is needed.
            if (((out.size() - start) & 1) != 0) out.push_back(point[0]);
        }
        out.insert(out.end(), point, point + lengths[s]);
        point += lengths[s];
    }
}

void FillTail(Array<uint16_t>& out, size_t end) {
    // Repeating one index makes triangles without area, so the padding draws nothing. With no
    // index at all to repeat, the value is 0.
    const uint16_t last = out.empty() ? 0 : out.back();
    while (out.size() < end) out.push_back(last);
}

}  // namespace

// ---- [conversion]

void KySetLegacyConversionEnabled(bool enabled) {
    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it.
    s_conversionEnabled.store(enabled, std::memory_order_relaxed);
}

bool KyIsLegacyConversionEnabled() {
    return s_conversionEnabled.load(std::memory_order_relaxed);
}

// ConvertGeometry calls this before it builds any stream, because its search for a morpher
// controller runs over the controllers that the mesh receives here.
void CopyLegacyGeometryMembers(KyGeometry* old, KyMesh* mesh) {
    if (old == nullptr || mesh == nullptr) return;
    // The object state, as the old object's clone step copies it (names
    // kept, properties shared).
    KyCloneContext context;
    context.m_copyType = KyCloneContext::kCopyExact;
    old->CopyMembersSharedProperties(mesh, context);
    // Whatever the member copy set is cleared; ConvertGeometry puts a clone of the old collision
    // object in place once the streams are complete.
    mesh->SetCollisionObject(nullptr);
    mesh->PushPropertiesDown(old->GetPropertyState());
    mesh->PushEffectsDown(old->GetEffectState());
    KyGeometryData* data = old->GetModelData();
    // The data's own bound comes first; without data the mesh keeps the one it has. A skin then
    // works on this value before it is stored.
    KyBound bound = data != nullptr ? data->GetBound() : mesh->GetModelBound();
    if (KySkinInstance* skin = old->GetSkinInstance()) {
        skin->ComputeModelBound(bound);
        // The skin's transforms, each within the float range as read, can
        // carry the bound past it; a save would write the infinity (or the
        // NaN of an infinity times zero) and its load clamp it. Clamped here
        // by the load's own rule, the mesh holds what a reload of it gives.
        float values[4] = {bound.center.x, bound.center.y, bound.center.z, bound.radius};
        KyStream::SanitizeFloats(values, 4);
        bound.center = {values[0], values[1], values[2]};
        bound.radius = values[3];
    }
    mesh->SetModelBound(bound);
}

void CopyLegacyGeometryMaterials(KyGeometry* old, KyMesh* mesh) {
    if (old == nullptr || mesh == nullptr) return;
    for (uint32_t i = 0; i < old->GetMaterialCount(); ++i) {
        const KyMaterialInstance* instance = old->GetMaterialInstance(i);
        mesh->ApplyMaterial(instance->GetMaterial(), instance->GetMaterialExtraData());
    }
    // The active index is signed and goes in as unsigned, so the instance is tested before use.
    // When there is none, the mesh's own choice of active material stands.
    if (const KyMaterialInstance* active =
            old->GetMaterialInstance(static_cast<uint32_t>(old->GetActiveMaterialIndex())))
        mesh->SetActiveMaterial(active->GetMaterial());
    // As a mesh read from a file without materials gets it: converted and
    // saved-then-loaded content draw alike.
    KyRenderer* current = KyRenderer::GetRenderer();
    if (mesh->GetMaterialCount() == 0 && current != nullptr) current->ApplyDefaultMaterial(mesh);
    mesh->SetMaterialNeedsUpdate(false);
}

// Works in three stages: refuse input that cannot be read, copy or share what exists, then build
// streams. The early refusals leave the mesh untouched. After that a kNotConverted result leaves a
// partly filled mesh, possibly already recorded in m_converted, so the caller has to call Forget
// and drop it.
int32_t KyLegacyGeometryConverter::ConvertGeometry(KyGeometry* old, KyMesh* mesh) {
    if (old == nullptr || mesh == nullptr || KyDynamicCast<KyParticles>(old) != nullptr)
        return kNotConverted;
    KyGeometryData* data = old->GetModelData();
    if (data == nullptr) return kNotConverted;
    const uint32_t vertices = data->GetVertexCount();
    KySkinInstance* skin = old->GetSkinInstance();
    const KySkinPartition* partition = skin != nullptr ? skin->GetSkinPartition() : nullptr;
    const uint32_t partitions = partition != nullptr ? partition->GetPartitionCount() : 0;
    // Decides among three forms: unskinned, software skinned (skin data but no partitions) and
    // hardware skinned (with partitions). A skin instance without skin data is converted as
    // unskinned.
    const bool skinned = skin != nullptr && skin->GetSkinData() != nullptr;
    const bool hardware = skinned && partitions > 0;

    // Older arrays that point outside what they index are refused here.
    auto* shape = KyDynamicCast<KyTriShapeData>(data);
    auto* strips = KyDynamicCast<KyTriStripsData>(data);
    auto* lines = KyDynamicCast<KyLinesData>(data);
    // Positions are required even for hardware skinning, where they feed the bind-pose stream.
    if (data->GetVertices() == nullptr) return kNotConverted;
    if (skinned && !SkinFits(skin, vertices)) return kNotConverted;
    // With partitions, the geometry's own triangle or strip arrays are not read later, so only the
    // partitions are checked.
    if (hardware) {
        // Each partition becomes a submesh, and the submesh count is passed on as 16 bits.
        if (partitions > 0xFFFF) return kNotConverted;
        for (uint32_t k = 0; k < partitions; ++k)
            if (!PartitionFits(*partition->GetPartition(k), vertices, skin->GetBoneCount()))
                return kNotConverted;
    } else if (shape != nullptr) {
        if (!IndicesFit(shape->GetTriList(), shape->GetTriListLength(), vertices))
            return kNotConverted;
    } else if (strips != nullptr) {
        uint32_t points = 0;
        for (uint16_t s = 0; s < strips->GetStripCount(); ++s)
            points += strips->GetStripLengths()[s];
        if (!IndicesFit(strips->GetStripPoints(), points, vertices)) return kNotConverted;
    } else if (lines == nullptr || (vertices > 0 && lines->GetFlags() == nullptr)) {
        // Reached by data that is neither triangles, strips nor lines, and by lines with vertices
        // but no flags. Lines without vertices go on and end up without an index stream.
        return kNotConverted;
    }

    CopyLegacyGeometryMembers(old, mesh);
    bool morphed = false;
    // Found before any access mask is made: a morpher makes the index, vector and bind-pose
    // streams readable by the CPU, and the live vectors mutable.
    for (KyTimeController* c = mesh->GetControllers(); c != nullptr; c = c->GetNext())
        if (std::strcmp(c->GetRTTI()->GetName(), "KyGeomMorpherController") == 0) morphed = true;

    const uint8_t keep = data->GetKeepFlags();
    const uint16_t consistency = data->GetConsistency();
    CopyLegacyGeometryMaterials(old, mesh);

    // Sharing: a data object converted before gives its streams again.
    if (!SkeletonHasController(skin, "KySkinningLODController")) {
        // The match is by the address of the data object, so two geometries with equal but
        // separate data are each converted in full.
        for (const Shared& shared : m_converted) {
            if (shared.data != data) continue;
            for (uint32_t r = 0; r < shared.mesh->GetStreamRefCount(); ++r) {
                KyDataStreamRef* copy = mesh->AddStreamRef();
                if (copy == nullptr) return kNotConverted;
                *copy = *shared.mesh->GetStreamRefAt(r);
            }
            mesh->SetSubmeshCount(shared.mesh->GetSubmeshCount(), 0);
            mesh->SetPrimitiveType(shared.mesh->GetPrimitiveType());
            // This path returns before the end of the method, where the count is otherwise
            // refreshed.
            mesh->UpdateCachedPrimitiveCount();
            return kShared;
        }
    }
    // Recorded before the streams exist. If a later step fails and the entry stayed, the next
    // geometry with the same data would copy the references of a half-built mesh; Forget prevents
    // that.
    m_converted.push_back({data, mesh});
    // Has to come before the first AddStream, which gives each new reference as many region slots
    // as the mesh has submeshes.
    mesh->SetSubmeshCount(static_cast<uint16_t>(hardware ? partitions : 1),
                          KyDataStreamRef::kNoRegion);

    // Vertex order: through each partition's vertex map, or as it is.
    Layout layout;
    if (hardware) {
        for (uint32_t k = 0; k < partitions; ++k) {
            const Partition& p = *partition->GetPartition(k);
            // The region starts at the number of vertices laid out so far. Vertex maps 0 1 2 and 2
            // 3 give regions {0, 3} and {3, 2} and the order 0 1 2 2 3: old vertex 2, used by both
            // partitions, is stored twice.
            layout.regions.push_back({static_cast<uint32_t>(layout.order.size()), p.m_usVertices});
            for (uint32_t v = 0; v < p.m_usVertices; ++v)
                layout.order.push_back(p.m_bHasVertexMap ? p.m_vertexMap[v] : v);
        }
    } else {
        layout.regions.push_back({0, vertices});
        for (uint32_t v = 0; v < vertices; ++v) layout.order.push_back(v);
    }
    // With partitions this can differ from the old vertex count, so per-vertex streams below are
    // sized by records and not by vertices.
    const uint32_t records = static_cast<uint32_t>(layout.order.size());

    // Indices.
    Array<uint16_t> indices;
    Array<KyDataStreamRegion> indexRegions;
    if (hardware) {
        // The mesh has one primitive type for all its submeshes, so the first partition decides
        // for the rest.
        const bool useStrips = partition->GetPartition(0)->m_usStrips != 0;
        mesh->SetPrimitiveType(useStrips ? KyMesh::PRIMITIVE_TRISTRIPS
                                         : KyMesh::PRIMITIVE_TRIANGLES);
        for (uint32_t k = 0; k < partitions; ++k) {
            const Partition& p = *partition->GetPartition(k);
            const size_t start = indices.size();
            if (useStrips && p.m_usStrips != 0) {
                JoinStrips(p.m_stripLengths.data(), p.m_usStrips, p.m_triangles.data(), indices,
                           start);
                // Each region gets its full room whether or not the joins needed it. Strips of 4
                // and 3 points have room for 4 + 3 + 3 = 10; joined they take 4 + 2 + 3 = 9, and
                // one index is repeated. The branch guarantees at least one strip, so the
                // subtraction cannot drop below the sum.
                FillTail(indices, start + p.GetStripLengthSum() + 3u * p.m_usStrips - 3u);
            } else {
                // Copied without adding the vertex region's start: indices stay counted from the
                // partition's first vertex, and the region bound to the same submesh says where
                // that vertex lies.
                indices.insert(indices.end(), p.m_triangles.begin(),
                               p.m_triangles.begin() + p.GetTriangleIndexCount());
            }
            indexRegions.push_back(
                {static_cast<uint32_t>(start), static_cast<uint32_t>(indices.size() - start)});
        }
    } else if (shape != nullptr) {
        mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRIANGLES);
        indices.assign(shape->GetTriList(), shape->GetTriList() + shape->GetTriListLength());
    } else if (strips != nullptr) {
        mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRISTRIPS);
        uint32_t points = 0;
        for (uint16_t s = 0; s < strips->GetStripCount(); ++s)
            points += strips->GetStripLengths()[s];
        JoinStrips(strips->GetStripLengths(), strips->GetStripCount(), strips->GetStripPoints(),
                   indices, 0);
        // With no strips the count minus one would wrap around to a huge unsigned number, so
        // nothing is filled.
        if (strips->GetStripCount() > 0)
            FillTail(indices, points + 3u * (strips->GetStripCount() - 1u));
    } else {
        mesh->SetPrimitiveType(KyMesh::PRIMITIVE_LINES);
        const uint8_t* flags = lines->GetFlags();
        for (uint32_t i = 0; i < vertices; ++i) {
            // A set flag draws a line from vertex i to the next one, and the last vertex connects
            // back to the first. Three vertices with flags 1 0 1 give the pairs 0 1 and 2 0.
            if (flags[i] == 0) continue;
            indices.push_back(static_cast<uint16_t>(i));
            indices.push_back(static_cast<uint16_t>(i + 1 < vertices ? i + 1 : 0));
        }
    }
    // The forms without partitions have a single submesh, which takes all the indices.
    if (indexRegions.empty()) indexRegions.push_back({0, static_cast<uint32_t>(indices.size())});
    uint8_t indexAccess = AccessFor(keep, kKeepIndices, consistency);
    if (morphed) indexAccess |= S::CPU_READ;
    // An empty index list adds no stream and is not a failure; the rest of the geometry is still
    // converted.
    if (!indices.empty() &&
        !AddStream(mesh, KySemantic::Index(), 0, E::F_UINT16_1, indexAccess, S::USAGE_INDEX,
                   indices.data(), static_cast<uint32_t>(indices.size()), indexRegions))
        return kNotConverted;

    // Positions and directions, with their bind-pose copies when skinned.
    const bool software = skinned && !hardware;
    // The mask is settled in steps, later ones overriding. For software skinning the live stream
    // is volatile, or mutable when its keep bit is set, because a kept stream is also read.
    // Mutable data with a clear bit asks for volatile while holding CPU_READ, which Valid then
    // turns into mutable. A morpher overrides both with mutable and readable.
    auto vectorAccess = [&](uint8_t bit) {
        uint8_t access = AccessFor(keep, bit, consistency);
        if (software)
            access = WithWrite(access, (keep & bit) ? S::CPU_WRITE_MUTABLE : S::CPU_WRITE_VOLATILE);
        if (morphed) access = WithWrite(access, S::CPU_WRITE_MUTABLE) | S::CPU_READ;
        return access;
    };
    // The copies follow the bone keep bit, not that of the live vectors. Software skinning and
    // morphing work on the CPU and so need them readable whatever the bit says.
    uint8_t bindPoseAccess = AccessFor(keep, kKeepBones, consistency);
    if (software || morphed) bindPoseAccess |= S::CPU_READ;
    // Unskinned geometry gets the live stream alone, software skinning gets both with the same
    // starting values, and hardware skinning gets the bind pose alone. Calling it with the same
    // layout each time keeps vertex n the same vertex in all these streams.
    auto addVectors = [&](const KyFixedString& live, const KyFixedString& bindPose,
                          const KyPoint3* values, uint8_t bit) {
        const Array<KyPoint3> ordered = Gather(values, layout);
        if (!hardware && !AddStream(mesh, live, 0, E::F_FLOAT32_3, vectorAccess(bit),
                                    S::USAGE_VERTEX, ordered.data(), records, layout.regions))
            return false;
        return !skinned || AddStream(mesh, bindPose, 0, E::F_FLOAT32_3, bindPoseAccess,
                                     S::USAGE_VERTEX, ordered.data(), records, layout.regions);
    };
    if (!addVectors(KySemantic::Position(), KySemantic::PositionBP(), data->GetVertices(),
                    kKeepPositions))
        return kNotConverted;
    if (const KyPoint3* normals = data->GetNormals()) {
        if (!addVectors(KySemantic::Normal(), KySemantic::NormalBP(), normals, kKeepNormals))
            return kNotConverted;
        // One array holds three runs, each as long as the old vertex count: normals, binormals,
        // tangents. For 100 vertices the binormals start at 100 and the tangents at 200. The
        // offsets use vertices and not records, as they address the old array.
        if (data->HasTangents() && (!addVectors(KySemantic::Binormal(), KySemantic::BinormalBP(),
                                                normals + vertices, kKeepNormals) ||
                                    !addVectors(KySemantic::Tangent(), KySemantic::TangentBP(),
                                                normals + 2 * vertices, kKeepNormals)))
            return kNotConverted;
    }

    // Colours in the renderer's byte order.
    if (const KyColorA* colors = data->GetColors()) {
        const KyRenderer* renderer = KyRenderer::GetRenderer();
        // Without a renderer the value 5 selects the last branch below: truncated bytes in the
        // order red, green, blue, alpha.
        const uint32_t id = renderer != nullptr ? renderer->GetRendererID() : 5;
        Array<uint32_t> packed(records);
        for (uint32_t v = 0; v < records; ++v) {
            const KyColorA& c = colors[layout.order[v]];
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&packed[v]);
            // This branch rounds while the other two truncate, so a channel of 0.5 is stored as
            // 128 here and as 127 there. The format passed to AddStream must change together with
            // this test, since it names the BGRA order.
            if (id == 2) {
                const uint8_t bgra[4] = {ColorByte(c.b, true), ColorByte(c.g, true),
                                         ColorByte(c.r, true), ColorByte(c.a, true)};
                std::memcpy(bytes, bgra, 4);
            } else if (id == 0 || id == 1 || id == 4) {
                // Packed by shifts, with red in the top byte of the number, so the order of the
                // bytes in memory follows the machine. The branches that use memcpy fix the memory
                // order instead.
                packed[v] = uint32_t{ColorByte(c.r, false)} << 24 |
                            uint32_t{ColorByte(c.g, false)} << 16 |
                            uint32_t{ColorByte(c.b, false)} << 8 | ColorByte(c.a, false);
            } else {
                const uint8_t rgba[4] = {ColorByte(c.r, false), ColorByte(c.g, false),
                                         ColorByte(c.b, false), ColorByte(c.a, false)};
                std::memcpy(bytes, rgba, 4);
            }
        }
        if (!AddStream(mesh, KySemantic::Color(), 0,
                       id == 2 ? E::F_NORMUINT8_4_BGRA : E::F_NORMUINT8_4,
                       AccessFor(keep, kKeepColors, consistency), S::USAGE_VERTEX, packed.data(),
                       records, layout.regions))
            return kNotConverted;
    }
    for (uint32_t set = 0; set < data->GetTextureSetCount(); ++set) {
        const KyPoint2* coordinates = data->GetTextureSet(set);
        // The first absent set ends the loop, so sets after a gap are not taken over.
        if (coordinates == nullptr) break;
        const Array<KyPoint2> ordered = Gather(coordinates, layout);
        if (!AddStream(mesh, KySemantic::TexCoord(), set, E::F_FLOAT32_2,
                       AccessFor(keep, kKeepTextures, consistency), S::USAGE_VERTEX, ordered.data(),
                       records, layout.regions))
            return kNotConverted;
    }

    // Additional data blocks: "DATASTREAM" i, formats by the block's type.
    if (const KyAdditionalGeometryData* extra = data->GetAdditionalGeometryData()) {
        // A block that cannot be read or does not fit is skipped and the conversion goes on; only
        // a failure to create the stream refuses the geometry.
        for (uint32_t i = 0; i < extra->GetDataStreamSlots(); ++i) {
            const uint8_t* bytes = nullptr;
            uint32_t type = 0, total = 0, unit = 0, stride = 0;
            uint16_t count = 0;
            if (!extra->GetDataStream(i, bytes, type, count, total, unit, stride)) continue;
            const uint32_t format = AdditionalFormat(type);
            const uint32_t size = KyGetFormatSize(format);
            // The format comes from the block's type and may disagree with its unit size; an
            // element larger than its unit would run into the next one. The count may be below the
            // vertex count but not above it.
            if (size == 0 || size > unit || count > vertices) continue;
            // Every element read must lie inside the block's bytes.
            if (count > 0 && uint64_t{count - 1u} * stride + size > total) continue;
            // Starting values: unless the calls below change them, the block is treated as mutable
            // and not kept.
            uint32_t blockConsistency = 0;
            bool kept = false;
            extra->GetConsistency(i, blockConsistency);
            extra->GetKeep(i, kept);
            uint8_t write = blockConsistency == 0        ? S::CPU_WRITE_MUTABLE
                            : blockConsistency == 0x8000 ? S::CPU_WRITE_VOLATILE
                                                         : S::CPU_WRITE_STATIC;
            // A kept block is read by the CPU, which cannot go with a volatile write.
            if (kept && write == S::CPU_WRITE_VOLATILE) write = S::CPU_WRITE_MUTABLE;
            const uint8_t access =
                static_cast<uint8_t>(write | (kept ? S::CPU_READ : 0) | S::GPU_READ);
            // Filled with zeros so that vertices at or past the block's count have a defined
            // value. The copy also drops the stride: with 12-byte elements 16 bytes apart, old
            // element 2 is read at byte 32 and, as new vertex 2, written at byte 24.
            Array<uint8_t> packed(static_cast<size_t>(records) * size, 0);
            for (uint32_t v = 0; v < records; ++v)
                if (layout.order[v] < count)
                    std::memcpy(packed.data() + static_cast<size_t>(v) * size,
                                bytes + static_cast<size_t>(layout.order[v]) * stride, size);
            // The slot number becomes the stream's index, so a skipped slot leaves a gap and does
            // not renumber those after it.
            if (!AddStream(mesh, KySemantic::DataStream(), i, format, access, S::USAGE_VERTEX,
                           packed.data(), records, layout.regions))
                return kNotConverted;
        }
    }

    // ---- [skin]
    if (skinned) {
        const KySkinData* skinData = skin->GetSkinData();
        // Skinning streams stay readable by the CPU even when the bone keep bit is clear.
        const uint8_t boneAccess =
            static_cast<uint8_t>(AccessFor(keep, kKeepBones, consistency) | S::CPU_READ);
        if (hardware) {
            Array<uint16_t> palette;
            Array<KyDataStreamRegion> paletteRegions;
            Array<float> weights;
            Array<uint8_t> boneIndices;
            for (uint32_t k = 0; k < partitions; ++k) {
                const Partition& p = *partition->GetPartition(k);
                // Each submesh sees its own stretch of the palette, and bone indices count from
                // its start. Partitions with 20 and 12 bones give {0, 20} and {20, 12}. Repeated
                // bones are not merged across partitions.
                paletteRegions.push_back({static_cast<uint32_t>(palette.size()), p.m_usBones});
                palette.insert(palette.end(), p.m_bones.begin(), p.m_bones.begin() + p.m_usBones);
                for (uint32_t v = 0; v < p.m_usVertices; ++v) {
                    // Each vertex gets exactly three weights to match the three-float format.
                    // Fewer bones per vertex are padded with zero; a fourth weight is not written,
                    // though the fourth bone index below is.
                    for (uint32_t w = 0; w < 3; ++w)
                        weights.push_back(p.m_bHasWeights && w < p.m_usBonesPerVertex
                                              ? p.m_weights[v * p.m_usBonesPerVertex + w]
                                              : 0.0f);
                    // Without an index array the vertex uses bones 0 to 3. PartitionFits has
                    // refused partitions with one to three bones in that case.
                    for (uint32_t b = 0; b < 4; ++b)
                        boneIndices.push_back(
                            p.m_bHasBoneIndices
                                ? (b < p.m_usBonesPerVertex
                                       ? p.m_boneIndices[v * p.m_usBonesPerVertex + b]
                                       : 0)
                                : static_cast<uint8_t>(b));
                }
            }
            // The palette is looked up on the CPU and goes out as USAGE_USER, so GPU access is
            // taken away.
            const uint8_t paletteAccess =
                static_cast<uint8_t>((boneAccess & ~S::GPU_READ) | S::CPU_READ);
            if (!AddStream(mesh, KySemantic::BonePalette(), 0, E::F_UINT16_1, paletteAccess,
                           S::USAGE_USER, palette.data(), static_cast<uint32_t>(palette.size()),
                           paletteRegions) ||
                !AddStream(mesh, KySemantic::BlendWeight(), 0, E::F_FLOAT32_3, boneAccess,
                           S::USAGE_VERTEX, weights.data(), records, layout.regions) ||
                !AddStream(mesh, KySemantic::BlendIndices(), 0, E::F_UINT8_4, boneAccess,
                           S::USAGE_VERTEX, boneIndices.data(), records, layout.regions))
                return kNotConverted;
        } else {
            // The four largest positive weights of each vertex, falling.
            Array<float> weights(static_cast<size_t>(records) * 4, 0.0f);
            Array<int16_t> bones(static_cast<size_t>(records) * 4, 0);
            for (uint32_t b = 0; b < skinData->GetBoneCount(); ++b) {
                for (const KySkinData::BoneVertData& entry : skinData->GetBoneData(b)->m_weights) {
                    // Written as a negated test so that a NaN weight, for which each comparison is
                    // false, is skipped along with zero and negative ones.
                    if (!(entry.m_fWeight > 0.0f)) continue;
                    // The old vertex number addresses the new record directly, because without
                    // partitions the layout keeps the old order. SkinFits has bounded the number.
                    float* w = &weights[static_cast<size_t>(entry.m_usVert) * 4];
                    int16_t* i = &bones[static_cast<size_t>(entry.m_usVert) * 4];
                    // Finds the place that keeps the four weights falling; on a tie the earlier
                    // bone stays first. Weights 0.1, 0.4, 0.2, 0.4, 0.3 for bones 0 to 4 end as
                    // 0.4, 0.4, 0.3, 0.2 for bones 1, 3, 4, 2, and bone 0 drops out.
                    int slot = 0;
                    while (slot < 4 && w[slot] >= entry.m_fWeight) ++slot;
                    if (slot == 4) continue;
                    // Moves from the last slot backwards so that no entry is overwritten before it
                    // has been copied.
                    for (int k = 3; k > slot; --k) {
                        w[k] = w[k - 1];
                        i[k] = i[k - 1];
                    }
                    w[slot] = entry.m_fWeight;
                    i[slot] = static_cast<int16_t>(b);
                }
            }
            for (uint32_t v = 0; v < records; ++v) {
                float* w = &weights[static_cast<size_t>(v) * 4];
                // The weights fall, so a zero in front means that the vertex has none. It is tied
                // fully to bone 0, which also avoids dividing by a zero sum.
                if (w[0] == 0.0f) {
                    w[0] = 1.0f;
                    bones[static_cast<size_t>(v) * 4] = 0;
                    continue;
                }
                // Dropping smaller weights can leave a sum other than one, so the kept ones are
                // scaled again. The 0.4, 0.4, 0.3, 0.2 above sum to 1.3 and become about 0.31,
                // 0.31, 0.23, 0.15.
                const float sum = w[0] + w[1] + w[2] + w[3];
                for (int k = 0; k < 4; ++k) w[k] /= sum;
            }
            if (!AddStream(mesh, KySemantic::BlendWeight(), 0, E::F_FLOAT32_4, boneAccess,
                           S::USAGE_VERTEX, weights.data(), records, layout.regions) ||
                !AddStream(mesh, KySemantic::BlendIndices(), 0, E::F_INT16_4, boneAccess,
                           S::USAGE_VERTEX, bones.data(), records, layout.regions))
                return kNotConverted;
        }
        KyPointer<KySkinningMeshModifier> modifier(
            new (std::nothrow) KySkinningMeshModifier(skinData->GetBoneCount()));
        if (!modifier) return kNotConverted;
        modifier->SetSoftwareSkinned(!hardware);
        // Called ahead of the loop below, which writes through GetBoneBounds.
        modifier->EnableBoneBounds();
        modifier->SetRootBoneParent(skin->GetRootParent());
        modifier->SetRootParentToSkinTransform(skinData->GetSkinTransform());
        for (uint32_t b = 0; b < skinData->GetBoneCount(); ++b) {
            // The modifier takes the bone by plain pointer, which is why ConvertNode first checks
            // with SkinInsideTrees that the bones hang in the file's trees.
            modifier->SetBone(b, skin->GetBone(b));
            modifier->GetSkinToBoneTransforms()[b] = skinData->GetBoneData(b)->m_kSkinToBone;
            modifier->GetBoneBounds()[b] = skinData->GetBoneData(b)->m_kBound;
        }
        mesh->AddModifierAt(mesh->GetModifierCount(), modifier, m_bAttachModifiers);
    }
    // Cloned so that the old geometry and the mesh do not end up with one collision object between
    // them.
    if (KyCollisionObject* collision = old->GetCollisionObject())
        mesh->SetCollisionObject(static_cast<KyCollisionObject*>(collision->Clone()));
    mesh->UpdateCachedPrimitiveCount();
    return kConverted;
}

// Needed whenever a mesh is given up, including one that converted well and was rejected
// afterwards. A mesh that merely shared streams has no entry, and the call then changes nothing.
void KyLegacyGeometryConverter::Forget(const KyMesh* mesh) {
    m_converted.erase(std::remove_if(m_converted.begin(), m_converted.end(),
                                     [mesh](const Shared& shared) { return shared.mesh == mesh; }),
                      m_converted.end());
}

// Walks depth first and returns count plus the geometries replaced, those with shared streams
// included. The index is the object's place in topObjects and is -1 for children, which are
// replaced through their parent. Geometry that cannot be converted stays where it is for the
// cleanup to take out.
uint32_t KyLegacyGeometryConverter::ConvertNode(KyObject* object,
                                                std::vector<KyPointer<KyObject>>& topObjects,
                                                int32_t index, uint32_t count) {
    if (auto* old = KyDynamicCast<KyGeometry>(object)) {
        if (SkeletonHasController(old->GetSkinInstance(), "KyBoneLODController")) return count;
        if (!SkinInsideTrees(*old, topObjects)) return count;
        // Replacing the geometry in its parent or in topObjects can release the last reference to
        // it while this method still uses it, so it is held here.
        KyPointer<KyGeometry> keep(old);
        auto* screen = KyDynamicCast<KyScreenElements>(old);
        KyPointer<KyMesh> mesh(screen != nullptr
                                   ? static_cast<KyMesh*>(new (std::nothrow) KyMeshScreenElements())
                                   : new (std::nothrow) KyMesh());
        if (!mesh) return count;
        if (ConvertGeometry(old, mesh) == kNotConverted) {
            Forget(mesh);
            return count;
        }
        if (screen != nullptr) {
            auto* elements = static_cast<KyMeshScreenElements*>(mesh.Get());
            if (const auto* data = KyDynamicCast<KyScreenElementsData>(old->GetModelData())) {
                const KyScreenElementsData::Sizes& sizes = data->GetSizes();
                elements->SetPolygonCapacity(sizes.polygonCapacity);
                elements->SetPolygonCount(sizes.polygonCount);
                elements->SetVertexCapacity(sizes.vertexCapacity);
                // Indices counted in whole triangles; the growth at least one.
                elements->SetIndexCapacity(static_cast<uint16_t>(sizes.indexCapacity / 3 * 3));
                // The index growth is rounded down to whole triangles but not below one: 7 becomes
                // 6, and 2 becomes 3 instead of 0.
                elements->SetGrowth(sizes.polygonGrowBy, sizes.vertexGrowBy,
                                    static_cast<uint16_t>(std::max(sizes.indexGrowBy / 3, 1) * 3));
                Array<KyMeshScreenElements::Polygon> polygons;
                for (const KyScreenElementsData::Polygon& p : data->GetPolygons())
                    polygons.push_back({p.values[0], p.values[1], p.values[2], p.values[3]});
                elements->SetPolygons(polygons.data(), static_cast<uint16_t>(polygons.size()));
                elements->SetHandles(data->GetPolygonIndices().data(),
                                     static_cast<uint16_t>(data->GetPolygonIndices().size()));
                // Comes after the polygons, handles and capacities are set, and before the
                // consistency test that decides whether the mesh is used.
                elements->FitSlotsToCapacity();
            }
            // Polygons its sizes or streams cannot hold would make a mesh
            // that saves a file no load takes: left to the cleanup, as other
            // older geometry pointing outside its data is.
            if (!elements->IsConsistent()) {
                Forget(mesh);
                return count;
            }
        }
        // The stream is told only once the mesh is final, so a rejected mesh is not announced as a
        // replacement. A converter used without a stream skips this.
        if (m_pkStream != nullptr) m_pkStream->AddReplacement(old, mesh);
        if (KyNode* parent = old->GetParent()) {
            for (uint32_t i = 0; i < parent->GetArrayCount(); ++i) {
                if (parent->GetAt(i) != old) continue;
                parent->SetAt(i, mesh);
                // One slot is replaced, the first that holds the old geometry.
                break;
            }
        } else if (index >= 0 && static_cast<size_t>(index) < topObjects.size() &&
                   topObjects[index] == old) {
            topObjects[index] = KyPointer<KyObject>(mesh.Get());
        }
        return count + 1;
    }
    if (auto* node = KyDynamicCast<KyNode>(object)) {
        // The node is held while its children are exchanged beneath it.
        KyPointer<KyNode> keep(node);
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            if (KyAVObject* child = node->GetAt(i))
                count = ConvertNode(child, topObjects, -1, count);
    }
    return count;
}

namespace {

// Collects the geometry below a node into detached and does not descend into it. Moving the
// references there keeps the objects alive until the caller has finished with them; an object that
// is no node, or null, ends the walk.
void DetachLegacy(KyAVObject* object, std::vector<KyPointer<KyObject>>& detached) {
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
        KyAVObject* child = node->GetAt(i);
        if (child == nullptr) continue;
        if (KyDynamicCast<KyGeometry>(child) != nullptr)
            detached.emplace_back(node->DetachChildAt(i).Get());
        else
            DetachLegacy(child, detached);
    }
}

}  // namespace

void KyCleanupLegacyGeometry(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects) {
    // Files from the first mesh version on are left untouched, by the same test that
    // KyConvertLegacyGeometry makes.
    if (stream.GetFileVersion() >= kKyFirstMeshFileVersion) return;
    // Held until the skins are checked: the check walks their parents.
    std::vector<KyPointer<KyObject>> detached;
    for (KyPointer<KyObject>& object : topObjects) {
        // Entries keep their places: callers take top-level objects by index.
        if (KyDynamicCast<KyGeometry>(object.Get()) != nullptr) {
            detached.push_back(object);
            object = nullptr;
        } else {
            // A top-level object that is not a scene object casts to null, and so does an empty
            // entry; DetachLegacy accepts both.
            DetachLegacy(KyDynamicCast<KyAVObject>(object.Get()), detached);
        }
    }
    // This runs after every post-load step, the skin check among them; a
    // skin whose root parent or bone was detached here, or replaced by a
    // later conversion, would point at it once the load lets it go, and a
    // save could not name it: refused now, as a load of the saved file
    // gives no such skin.
    KySkinningMeshModifier::RefuseBonesOutsideTrees(stream, topObjects);
}

void KyConvertLegacyGeometry(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects) {
    if (stream.GetFileVersion() >= kKyFirstMeshFileVersion) return;
    if (KyIsLegacyConversionEnabled()) {
        // One converter serves all the top-level objects, so data shared between two separate
        // trees still gives shared streams. Its records end with this load.
        KyLegacyGeometryConverter converter;
        converter.m_pkStream = &stream;
        // Goes by index because ConvertNode may put a mesh into the entry being visited.
        for (size_t i = 0; i < topObjects.size(); ++i)
            if (topObjects[i])
                converter.ConvertNode(topObjects[i], topObjects, static_cast<int32_t>(i), 0);
    }
    // Set even with conversion turned off. The cleanup then removes all the older geometry; with
    // conversion on, it removes what could not be converted.
    KyStream::SetPostLoadCallback(&KyCleanupLegacyGeometry);
}
