// The multi-target removal and the normal-sharing streams.
#include "engine/animation/conversion/KyLegacyControllerConversion.h"

#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"

// ---- Multi-target controllers

void KyRemoveMultiTargetControllersFrom(KyObjectNET* object) {
    // Only a KyAVObject is handled; anything else ends the walk at this point.
    auto* av = KyDynamicCast<KyAVObject>(object);
    if (av == nullptr) return;
    bool removed = false;
    KyTimeController* controller = av->GetControllers();
    while (controller != nullptr) {
        // Read before the controller may be removed, because removal takes it out of the chain and
        // its link can no longer be relied on.
        KyTimeController* next = controller->GetNext();
        if (KyIsKindOf(&KyMultiTargetTransformController::ms_RTTI, controller)) {
            av->RemoveController(controller);
            removed = true;
        }
        controller = next;
    }
    if (removed) {
        // The selection flags depend on the controllers present, so they are refreshed once after
        // the whole chain is done, and only if something left it.
        bool selective = false;
        bool rigid = false;
        av->SetUpdateSelectionFlags(selective, false, rigid);
    }
    // Children are visited whether or not this object lost a controller, so the walk covers the
    // whole subtree.
    if (auto* node = KyDynamicCast<KyNode>(av))
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) KyRemoveMultiTargetControllersFrom(node->GetAt(i));
}

void KyRemoveMultiTargetControllers(KyStream& stream, std::vector<KyPointer<KyObject>>& topObjects) {
    KyRemoveMultiTargetControllers(stream.GetFileVersion(), topObjects);
}

void KyRemoveMultiTargetControllers(uint32_t fileVersion, std::vector<KyPointer<KyObject>>& topObjects) {
    // The last version with targets is still converted; only later ones return here.
    if (fileVersion > KyMultiTargetTransformController::kLastVersionWithTargets) return;
    for (KyPointer<KyObject>& object : topObjects) KyRemoveMultiTargetControllersFrom(KyDynamicCast<KyObjectNET>(object.Get()));
}

// ---- Normal sharing

namespace {

// Compares exactly, with no tolerance. Because each test is a negated equality, a NaN component
// matches nothing, not even itself, while 0.0 and -0.0 count as equal.
bool SameVertex(const float* positions, const float* normals, uint32_t a, uint32_t b) {
    for (uint32_t c = 0; c < 3; ++c)
        if (!(positions[3 * a + c] == positions[3 * b + c]) || !(normals[3 * a + c] == normals[3 * b + c]))
            return false;
    return true;
}

}  // namespace

// Example: submeshes of 4 and 3 vertices, where 0 and 2 match in the first and all three in the
// second. `groups` becomes 0, 2, 0, 2 and then 0, 3, 0, 1, 2; `submeshStarts` is 0, 4; `index` is
// 1, 0, 1, 0 and then 1, 1, 1. Vertices of different submeshes are never compared. Each ungrouped
// vertex is checked against all later ones, so the time can grow with the square of a submesh's
// size.
void KyComputeNormalSharing(const float* positions, const float* normals, const std::vector<uint32_t>& submeshVertices,
                            std::vector<uint32_t>& index, std::vector<uint32_t>& groups,
                            std::vector<uint32_t>& submeshStarts) {
    uint64_t total = 0;
    for (uint32_t count : submeshVertices) total += count;
    index.assign(total, 0);
    groups.clear();
    // Room for every group of two (three entries per pair) and one empty
    // record a submesh.
    groups.reserve(total * 3 / 2 + submeshVertices.size());
    submeshStarts.clear();
    std::vector<bool> grouped(total, false);
    uint32_t first = 0;
    for (uint32_t count : submeshVertices) {
        const uint32_t base = static_cast<uint32_t>(groups.size());
        submeshStarts.push_back(base);
        // The empty record also keeps position 0 occupied, which lets 0 mean "no record yet" in
        // the search below.
        groups.push_back(0);
        for (uint32_t j = 0; j < count; ++j) {
            if (grouped[first + j]) continue;
            grouped[first + j] = true;
            uint32_t record = 0;  // none yet
            for (uint32_t k = j + 1; k < count; ++k) {
                if (grouped[first + k] || !SameVertex(positions, normals, first + j, first + k)) continue;
                // A record is opened only at the first match, with its count at 1 for vertex j
                // itself, so a vertex without a partner adds nothing to `groups`.
                if (record == 0) {
                    record = static_cast<uint32_t>(groups.size());
                    groups.push_back(1);
                    groups.push_back(j);
                    index[first + j] = record - base;
                }
                grouped[first + k] = true;
                // Stored relative to the submesh's start, since each submesh sees only its own
                // region.
                index[first + k] = record - base;
                groups.push_back(k);
                ++groups[record];
            }
        }
        first += count;
    }
}

bool KyBuildNormalSharing(KyMesh* mesh, const KyFixedString& positionSemantic, const KyFixedString& normalSemantic) {
    using E = KyDataStreamElement;
    using S = KyDataStream;
    if (mesh == nullptr) return false;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<uint32_t> counts;
    {
        // The locks live only in this block. They are released before streams are removed and
        // added below, and the data is worked on from packed copies.
        const uint8_t mask = S::LOCK_READ | S::LOCK_TOOL_READ;
        const KyDataStreamLock p(mesh, positionSemantic, 0, E::F_FLOAT32_3, mask);
        const KyDataStreamLock n(mesh, normalSemantic, 0, E::F_FLOAT32_3, mask);
        if (!p.IsLocked() || !n.IsLocked()) return false;
        for (uint16_t s = 0; s < p.GetSubmeshCount(); ++s) {
            const KyDataStreamLock::Range pr = p.GetElementRange(s);
            const KyDataStreamLock::Range nr = n.GetElementRange(s);
            // If the two streams differ in length, only vertices that have both a position and a
            // normal are taken.
            const uint32_t count = pr.m_count < nr.m_count ? pr.m_count : nr.m_count;
            counts.push_back(count);
            for (uint32_t v = 0; v < count; ++v) {
                // Elements are reached by each stream's own stride, as either may be interleaved
                // with other data.
                const float* pv = reinterpret_cast<const float*>(pr.m_pointer + static_cast<size_t>(v) * pr.m_stride);
                const float* nv = reinterpret_cast<const float*>(nr.m_pointer + static_cast<size_t>(v) * nr.m_stride);
                positions.insert(positions.end(), pv, pv + 3);
                normals.insert(normals.end(), nv, nv + 3);
            }
        }
    }
    std::vector<uint32_t> index;
    std::vector<uint32_t> groups;
    std::vector<uint32_t> starts;
    KyComputeNormalSharing(positions.data(), normals.data(), counts, index, groups, starts);
    const KyFixedString& indexSemantic = KySemantic::NormalShareIndex();
    const KyFixedString& groupSemantic = KySemantic::NormalShareGroup();
    // Repeats until none is found, so that the new streams are the only ones with these semantics
    // and index 0.
    for (const KyFixedString* semantic : {&indexSemantic, &groupSemantic})
        while (KyDataStreamRef* old = mesh->FindStreamRef(*semantic, 0)) mesh->RemoveStreamRef(old);
    KyDataStreamRef* indexRef = mesh->AddStream(indexSemantic, 0, E::F_UINT32_1, static_cast<uint32_t>(index.size()),
                                                S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_VERTEX, index.data(), false, false);
    KyDataStreamRef* groupRef = mesh->AddStream(groupSemantic, 0, E::F_UINT32_1, static_cast<uint32_t>(groups.size()),
                                                S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_USER, groups.data(), false, false);
    if (indexRef == nullptr || groupRef == nullptr) return false;
    // Submesh s reads region s of both.
    uint32_t first = 0;
    for (uint16_t s = 0; s < counts.size(); ++s) {
        // A region ends where the next submesh starts, and the last ends with the array. With
        // starts 0 and 4 and 9 entries, the group regions hold 4 and 5 entries, while the index
        // regions follow the vertex counts.
        const uint32_t groupEnd = s + 1u < starts.size() ? starts[s + 1] : static_cast<uint32_t>(groups.size());
        indexRef->BindRegion(s, {first, counts[s]});
        groupRef->BindRegion(s, {starts[s], groupEnd - starts[s]});
        first += counts[s];
    }
    return true;
}
