// Level-of-detail data by distance ranges and by screen size.
#include "engine/main/scene/nodes/KyLODData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/nodes/KyLODNode.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

// Chooses a level of detail for a camera in one of two ways: by matching its depth against near
// and far ranges, or by comparing the share of the screen a bound covers with a list of
// thresholds. In both, UpdateWorldData must first carry the model-space data into world space;
// GetLODLevel then picks a level from the world values, and GetLODIndex limits a level to the
// valid span. Each kind of data owns one heap array, and copies receive arrays of their own. World
// values are derived, so they are neither saved nor compared.
KY_IMPLEMENT_RTTI(KyLODData, KyObject)
KY_IMPLEMENT_RTTI(KyRangeLODData, KyLODData)
KY_IMPLEMENT_CLONING(KyRangeLODData)
KY_IMPLEMENT_RTTI(KyScreenLODData, KyLODData)
KY_IMPLEMENT_CLONING(KyScreenLODData)

uint32_t KyLODData::ReadArrayCount(KyStream& stream, uint32_t elementSize) {
    // The cap keeps the callers' size calculations small: 65,535 ranges need 524,280 bytes of
    // floats. Returning 0 after marking the damage lets a caller carry on with an empty array.
    const uint32_t count = stream.ReadCount(elementSize);
    if (count <= 0xFFFF) return count;
    stream.MarkDamaged("a level-of-detail array holds more than 65,535 entries");
    return 0;
}

// =====================================================================
// Ranges
// =====================================================================

KyRangeLODData::~KyRangeLODData() {
    tov::Free(m_pkRanges);
}

// Takes count pairs laid out as near, far, near, far: {0, 10, 10, 50} with count 2 gives the
// ranges 0 to 10 and 10 to 50. A count of 0 clears the ranges. False means that memory ran out and
// the old ranges are still in place.
bool KyRangeLODData::SetRanges(const float* nearFar, uint32_t count) {
    Range* ranges = nullptr;
    if (count > 0) {
        ranges = static_cast<Range*>(tov::Malloc(sizeof(Range) * count));
        if (ranges == nullptr) return false;
        for (uint32_t i = 0; i < count; ++i)
            ranges[i] = {nearFar[2 * i], nearFar[2 * i + 1], nearFar[2 * i], nearFar[2 * i + 1]};
    }
    // The old array goes only after the new one is complete, which is what keeps it intact on
    // failure.
    tov::Free(m_pkRanges);
    m_pkRanges = ranges;
    m_uiRangeCount = count;
    return true;
}

void KyRangeLODData::UpdateWorldData(const KyLODNode* node) {
    const KyTransform& world = node->GetWorldTransform();
    const KyPoint3 scaled{m_kCenter.x * world.scale, m_kCenter.y * world.scale, m_kCenter.z * world.scale};
    // The centre is scaled, then rotated, then moved, as for any point of the node.
    m_kWorldCenter = KyAdd(world.translate, world.rotate * scaled);
    for (uint32_t i = 0; i < m_uiRangeCount; ++i) {
        // Computed from the model distances each time, so repeated updates do not compound the
        // scale. A near distance of 10 under scale 2 becomes 20.
        m_pkRanges[i].worldNear = m_pkRanges[i].nearDistance * world.scale;
        m_pkRanges[i].worldFar = m_pkRanges[i].farDistance * world.scale;
    }
}

// Returns -1 when there is no camera, no range, or no range that fits. Ranges are tried in order,
// so the first match wins where they overlap.
int32_t KyRangeLODData::GetLODLevel(const KyCamera* camera, const KyLODNode*) const {
    if (m_uiRangeCount == 0 || camera == nullptr) return -1;
    const KyPoint3 offset = KySubtract(m_kWorldCenter, camera->GetWorldLocation());
    // This is the depth along the view direction, not the straight-line distance, so moving the
    // centre sideways across the view does not change the level. The absolute value treats a
    // centre behind the camera like one in front. With ranges 0 to 10 and 10 to 50, a depth of 5
    // and an adjustment of 2 give 10, which is level 1 because the far end is exclusive.
    const float distance = std::fabs(KyDot(offset, camera->GetWorldDirection())) * camera->GetLODAdjust();
    for (uint32_t i = 0; i < m_uiRangeCount; ++i)
        if (m_pkRanges[i].worldNear <= distance && distance < m_pkRanges[i].worldFar) return static_cast<int32_t>(i);
    return -1;
}

int32_t KyRangeLODData::GetLODIndex(int32_t level) const {
    if (level < 0 || m_uiRangeCount == 0) return -1;
    // A level past the end falls back to the last range: level 5 with three ranges gives 2.
    return std::min(level, static_cast<int32_t>(m_uiRangeCount) - 1);
}

KyLODData* KyRangeLODData::Duplicate() const {
    auto* copy = new (std::nothrow) KyRangeLODData();
    if (copy == nullptr) return nullptr;
    copy->m_kCenter = m_kCenter;
    copy->m_kWorldCenter = m_kWorldCenter;
    if (m_uiRangeCount > 0) {
        copy->m_pkRanges = static_cast<Range*>(tov::Malloc(sizeof(Range) * m_uiRangeCount));
        if (copy->m_pkRanges == nullptr) return copy;
        std::memcpy(copy->m_pkRanges, m_pkRanges, sizeof(Range) * m_uiRangeCount);
        // Set only once the array exists, so a copy whose allocation failed has a count of 0 and
        // no loop reads a null array.
        copy->m_uiRangeCount = m_uiRangeCount;
    }
    return copy;
}

void KyRangeLODData::CopyMembers(KyRangeLODData* clone, KyCloneContext& context) {
    KyLODData::CopyMembers(clone, context);
    // Duplicate makes the array, and the swap below hands it to the clone. Whatever the clone held
    // before moves into the temporary object and is freed with it. If no copy could be made, the
    // clone's own members stay as they were.
    KyPointer<KyLODData> copy = Duplicate();
    auto* ranges = static_cast<KyRangeLODData*>(copy.Get());
    if (ranges == nullptr) return;
    clone->m_kCenter = m_kCenter;
    clone->m_kWorldCenter = m_kWorldCenter;
    std::swap(clone->m_pkRanges, ranges->m_pkRanges);
    std::swap(clone->m_uiRangeCount, ranges->m_uiRangeCount);
}

void KyRangeLODData::LoadBinary(KyStream& stream) {
    KyLODData::LoadBinary(stream);
    KyLoad(stream, m_kCenter);
    // Each range takes 8 bytes in the file: two floats.
    const uint32_t count = ReadArrayCount(stream, 8);
    float* nearFar = count > 0 ? static_cast<float*>(tov::Malloc(sizeof(float) * 2 * count)) : nullptr;
    if (count > 0 && nearFar == nullptr) {
        stream.MarkDamaged("level-of-detail ranges cannot be held");
        return;
    }
    stream.ReadFloats(nearFar, 2 * count);
    // SetRanges makes its own array and also fills in the world distances, so the buffer read from
    // the file can be freed right after.
    SetRanges(nearFar, count);
    tov::Free(nearFar);
}

void KyRangeLODData::SaveBinary(KyStream& stream) {
    KyLODData::SaveBinary(stream);
    KySave(stream, m_kCenter);
    stream.Write(m_uiRangeCount);
    for (uint32_t i = 0; i < m_uiRangeCount; ++i) {
        // Near before far matches the pairs LoadBinary reads. The world distances are left out, as
        // the next UpdateWorldData computes them.
        stream.Write(m_pkRanges[i].nearDistance);
        stream.Write(m_pkRanges[i].farDistance);
    }
}

bool KyRangeLODData::IsEqual(const KyObject* other) const {
    if (!KyLODData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyRangeLODData*>(other);
    if (!(m_kCenter == data->m_kCenter) || m_uiRangeCount != data->m_uiRangeCount) return false;
    for (uint32_t i = 0; i < m_uiRangeCount; ++i) {
        // Distances must match exactly and in the same order; no tolerance is applied.
        if (m_pkRanges[i].nearDistance != data->m_pkRanges[i].nearDistance ||
            m_pkRanges[i].farDistance != data->m_pkRanges[i].farDistance)
            return false;
    }
    return true;
}

void KyRangeLODData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyLODData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyRangeLODData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPoint3("m_kCenter", m_kCenter));
    strings.Add(KyGetDebugStringPoint3("m_kWorldCenter", m_kWorldCenter));
    for (uint32_t i = 0; i < m_uiRangeCount; ++i)
        strings.Add(KyGetDebugStringFormatted(64, "Range[%u] = %g, %g", i, double{m_pkRanges[i].nearDistance},
                                              double{m_pkRanges[i].farDistance}));
}

// =====================================================================
// Screen size
// =====================================================================

KyScreenLODData::~KyScreenLODData() {
    tov::Free(m_pfProportions);
}

// Works like SetRanges: the new array is filled before the old one is freed, false leaves the old
// proportions in place, and a count of 0 clears them.
bool KyScreenLODData::SetProportions(const float* proportions, uint32_t count) {
    float* copy = nullptr;
    if (count > 0) {
        copy = static_cast<float*>(tov::Malloc(sizeof(float) * count));
        if (copy == nullptr) return false;
        std::memcpy(copy, proportions, sizeof(float) * count);
    }
    tov::Free(m_pfProportions);
    m_pfProportions = copy;
    m_uiProportionCount = count;
    return true;
}

void KyScreenLODData::UpdateWorldData(const KyLODNode* node) {
    const KyTransform& world = node->GetWorldTransform();
    // A radius of 0 stands for having no model bound. Once the code below has derived one with a
    // radius, later calls take this branch and no longer look at the children.
    if (m_kBound.radius != 0.0f) {
        m_kWorldBound.Update(m_kBound, world);
        return;
    }
    // No bound of its own: the children's, kept in model space for next time.
    KyBound merged;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
        const KyAVObject* child = node->GetAt(i);
        if (child == nullptr || child->GetWorldBound().radius == 0.0f) continue;
        // The first child with a bound replaces the empty one instead of merging with it, so the
        // empty bound's centre cannot stretch the result.
        if (merged.radius == 0.0f) merged = child->GetWorldBound();
        else merged.Merge(child->GetWorldBound());
    }
    m_kWorldBound = merged;
    KyTransform inverse;
    world.Invert(inverse);
    // Going back through the inverse transform gives a model bound that can follow the node in
    // later updates. It is also the bound that SaveBinary writes and IsEqual compares.
    m_kBound.Update(m_kWorldBound, inverse);
}

// The thresholds should run from large to small, since the first one not above the proportion
// wins. With {0.5, 0.2, 0.05}, a proportion of 0.3 gives level 1 and 0.01 gives level 3, so three
// thresholds make four levels.
int32_t KyScreenLODData::GetLevelForProportion(float proportion) const {
    for (uint32_t i = 0; i < m_uiProportionCount; ++i)
        if (m_pfProportions[i] <= proportion) return static_cast<int32_t>(i);
    return static_cast<int32_t>(m_uiProportionCount);
}

// Without a camera this answers 0, the level for the largest size, where the range version answers
// -1.
int32_t KyScreenLODData::GetLODLevel(const KyCamera* camera, const KyLODNode*) const {
    if (camera == nullptr) return 0;
    const float distance = std::sqrt(
        KyDot(KySubtract(m_kWorldBound.center, camera->GetWorldLocation()),
              KySubtract(m_kWorldBound.center, camera->GetWorldLocation())));
    float radius = m_kWorldBound.radius;
    // A camera inside the bound gets level 0, and the second test also keeps the division below
    // away from zero.
    if (radius > distance || distance <= 1e-6f) return 0;
    const KyFrustum& frustum = camera->GetViewFrustum();
    // Size shrinks with distance only in a perspective view; an orthographic one keeps the radius
    // as it is.
    if (!frustum.m_bOrtho) radius /= distance;
    const float width = frustum.m_fRight - frustum.m_fLeft;
    const float height = frustum.m_fTop - frustum.m_fBottom;
    // A frustum without extent sees everything as filling the screen.
    if (width <= 0.0f || height <= 0.0f) return 0;
    // The sphere's diameter is compared with the narrower side of the view. Radius 1 at distance
    // 10 gives 0.1; with a frustum 1 wide and 1 high and an adjustment of 1, the proportion is 0.1
    // * 2 = 0.2.
    return GetLevelForProportion(radius * camera->GetLODAdjust() * std::max(2.0f / width, 2.0f / height));
}

int32_t KyScreenLODData::GetLODIndex(int32_t level) const {
    if (level < 0) return 0;
    // The count itself is a valid index here, because there is one more level than there are
    // thresholds.
    return std::min(level, static_cast<int32_t>(m_uiProportionCount));
}

KyLODData* KyScreenLODData::Duplicate() const {
    auto* copy = new (std::nothrow) KyScreenLODData();
    if (copy == nullptr) return nullptr;
    copy->m_kBound = m_kBound;
    copy->m_kWorldBound = m_kWorldBound;
    // The copy gets an array of its own, so each object can free its array independently.
    copy->SetProportions(m_pfProportions, m_uiProportionCount);
    return copy;
}

void KyScreenLODData::CopyMembers(KyScreenLODData* clone, KyCloneContext& context) {
    KyLODData::CopyMembers(clone, context);
    clone->m_kBound = m_kBound;
    clone->m_kWorldBound = m_kWorldBound;
    clone->SetProportions(m_pfProportions, m_uiProportionCount);
}

void KyScreenLODData::LoadBinary(KyStream& stream) {
    KyLODData::LoadBinary(stream);
    KyLoad(stream, m_kBound);
    if (stream.GetFileVersion() < KyMakeVersion(20, 3, 0, 13)) {
        KyBound obsolete;
        KyLoad(stream, obsolete);
    }
    const uint32_t count = ReadArrayCount(stream, 4);
    float* proportions = count > 0 ? static_cast<float*>(tov::Malloc(sizeof(float) * count)) : nullptr;
    if (count > 0 && proportions == nullptr) {
        stream.MarkDamaged("level-of-detail proportions cannot be held");
        return;
    }
    stream.ReadFloats(proportions, count);
    SetProportions(proportions, count);
    tov::Free(proportions);
}

void KyScreenLODData::SaveBinary(KyStream& stream) {
    KyLODData::SaveBinary(stream);
    KySave(stream, m_kBound);
    stream.Write(m_uiProportionCount);
    stream.WriteFloats(m_pfProportions, m_uiProportionCount);
}

bool KyScreenLODData::IsEqual(const KyObject* other) const {
    if (!KyLODData::IsEqual(other)) return false;
    const auto* data = static_cast<const KyScreenLODData*>(other);
    // The world bound is left out of the comparison, so equal data under differently placed nodes
    // still compares equal.
    if (!(m_kBound == data->m_kBound) || m_uiProportionCount != data->m_uiProportionCount) return false;
    for (uint32_t i = 0; i < m_uiProportionCount; ++i)
        if (m_pfProportions[i] != data->m_pfProportions[i]) return false;
    return true;
}

void KyScreenLODData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyLODData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyScreenLODData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBound("Bound", m_kBound));
    strings.Add(KyGetDebugStringBound("World Bound", m_kWorldBound));
    for (uint32_t i = 0; i < m_uiProportionCount; ++i)
        strings.Add(KyGetDebugStringFormatted(48, "Proportion[%d] = %g", static_cast<int32_t>(i),
                                              double{m_pfProportions[i]}));
}
