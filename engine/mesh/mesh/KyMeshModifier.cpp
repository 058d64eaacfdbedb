// The mesh modifier base: sync-point lists, their file record, equality.
#include "engine/mesh/mesh/KyMeshModifier.h"

#include <algorithm>
#include <atomic>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMeshNames.h"

// Keeps a mesh modifier's two lists of sync points, one for submitting and one for completing, and
// carries them through cloning, saving, loading and comparison. The add and remove calls go
// through AddPoint and RemovePoint, which search linearly and keep no sorted order. A target
// platform held in two atomics, shared by all modifiers, takes precedence over the renderer's id
// when the one-argument AreRequirementsMet picks the platform for the virtual form.
KY_IMPLEMENT_RTTI(KyMeshModifier, KyObject)

namespace {

// The value alone cannot say whether a target is set, because 0 is a valid id; the flag below
// carries that. Relaxed stores put no order between the two for a reader on another thread.
std::atomic<uint32_t> s_targetPlatform{0};
std::atomic<bool> s_hasTargetPlatform{false};

}  // namespace

const char* KySync::GetName(uint16_t point) { return KyGetSyncPointName(point); }

bool KyMeshModifier::Contains(const PointList& list, uint16_t point) {
    return std::find(list.begin(), list.end(), point) != list.end();
}

uint32_t KyMeshModifier::AddPoint(PointList& list, uint16_t point) {
    const auto found = std::find(list.begin(), list.end(), point);
    if (found != list.end()) return static_cast<uint32_t>(found - list.begin());
    list.push_back(point);
    return static_cast<uint32_t>(list.size() - 1);
}

// The order of the list is not kept: removing A from {A, B, C} leaves {C, B}, so an index returned
// earlier by AddPoint may no longer fit. Only the first match goes, so a point listed twice stays
// present once.
bool KyMeshModifier::RemovePoint(PointList& list, uint16_t point) {
    const auto found = std::find(list.begin(), list.end(), point);
    if (found == list.end()) return false;
    *found = list.back();
    list.pop_back();
    return true;
}

uint32_t KyMeshModifier::AddSubmitSyncPoint(uint16_t point) {
    return AddPoint(m_submitPoints, point);
}

bool KyMeshModifier::RemoveSubmitSyncPoint(uint16_t point) {
    return RemovePoint(m_submitPoints, point);
}

uint32_t KyMeshModifier::AddCompleteSyncPoint(uint16_t point) {
    return AddPoint(m_completePoints, point);
}

bool KyMeshModifier::RemoveCompleteSyncPoint(uint16_t point) {
    return RemovePoint(m_completePoints, point);
}

void KyMeshModifier::SetTargetPlatform(uint32_t platform) {
    s_targetPlatform.store(platform, std::memory_order_relaxed);
    s_hasTargetPlatform.store(true, std::memory_order_relaxed);
}

void KyMeshModifier::ClearTargetPlatform() {
    s_hasTargetPlatform.store(false, std::memory_order_relaxed);
    s_targetPlatform.store(0, std::memory_order_relaxed);
}

bool KyMeshModifier::HasTargetPlatform() {
    return s_hasTargetPlatform.load(std::memory_order_relaxed);
}

uint32_t KyMeshModifier::GetTargetPlatform() {
    return s_targetPlatform.load(std::memory_order_relaxed);
}

bool KyMeshModifier::AreRequirementsMet(KyMesh* mesh) const {
    uint32_t platform = GetTargetPlatform();
    if (!HasTargetPlatform()) {
        const KyRenderer* renderer = KyRenderer::GetRenderer();
        platform = renderer != nullptr ? renderer->GetRendererID() : kDefaultPlatform;
    }
    return AreRequirementsMet(mesh, platform);
}

void KyMeshModifier::CopyMembers(KyMeshModifier* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // Appends instead of assigning, so points the clone already holds stay in front and a shared
    // point ends up listed twice.
    clone->m_submitPoints.insert(clone->m_submitPoints.end(), m_submitPoints.begin(), m_submitPoints.end());
    clone->m_completePoints.insert(clone->m_completePoints.end(), m_completePoints.begin(), m_completePoints.end());
}

// ---- File record: each list as a u32 count and u16 points, appended as
// read (a file may list a point twice).

void KyMeshModifier::LoadPoints(KyStream& stream, PointList& list) {
    // Clearing first lets a modifier be loaded over existing points without mixing old and new
    // ones.
    list.clear();
    const uint32_t count = stream.ReadCount(sizeof(uint16_t));
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t point = 0;
        stream.Read(point);
        list.push_back(point);
    }
}

void KyMeshModifier::SavePoints(KyStream& stream, const PointList& list) {
    stream.Write(static_cast<uint32_t>(list.size()));
    for (uint16_t point : list) stream.Write(point);
}

void KyMeshModifier::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // The submit list comes before the complete list in the record; SaveBinary writes them in the
    // same order.
    LoadPoints(stream, m_submitPoints);
    LoadPoints(stream, m_completePoints);
}

void KyMeshModifier::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    SavePoints(stream, m_submitPoints);
    SavePoints(stream, m_completePoints);
}

// One-sided: {0x8010} is covered by {0x8010, 0x8040} but not the reverse, and an empty list is
// covered by any list. SYNC_ANY in mine needs theirs to hold at least one point.
bool KyMeshModifier::ListCovers(const PointList& mine, const PointList& theirs) {
    for (uint16_t point : mine)
        if (!Matches(theirs, point)) return false;
    return true;
}

bool KyMeshModifier::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    // The cast makes no check of its own; it relies on the base comparison having turned away
    // objects of another type.
    const auto* modifier = static_cast<const KyMeshModifier*>(other);
    return ListCovers(m_submitPoints, modifier->m_submitPoints) &&
           ListCovers(m_completePoints, modifier->m_completePoints);
}

void KyMeshModifier::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(GetRTTI()->GetName()));
    for (uint16_t point : m_submitPoints) strings.Add(KyGetDebugStringText("Submit Sync", KyGetSyncPointName(point)));
    for (uint16_t point : m_completePoints)
        strings.Add(KyGetDebugStringText("Complete Sync", KyGetSyncPointName(point)));
}
