/*
 * Takes the locator nodes of the frets into the six lanes and turns a fret column and a depth into
 * a world point. Fill keeps nodes, not positions, so each query reads where the nodes stand at
 * that moment. Queries build on each other: the depth points lie on the line between two lane
 * points, and a lane point is the mean of two neighbouring node positions. An entry that is out of
 * range, invalid or without a node reads as a default point.
 */
#include "game/presentation/highway/NotewayLanes.h"

#include <cmath>

#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/StringSet.h"

uint16_t TQNotewayLanes::Fill(TQNotewayVisuals& highway) {
    const int positions = highway.GetLayout().fretBarCount > kTQMaxFretPositions ? kTQMaxFretPositions
                                                                                 : highway.GetLayout().fretBarCount;
    TQStringSet& frets = highway.GetFrets();
    for (int k = 0; k < kLaneCount; ++k) {
        m_lanes[k].assign(static_cast<size_t>(positions), Entry());
        for (int j = 0; j < positions; ++j) {
            // Fret numbers are 1-based while entries are 0-based. A locator that is not found
            // leaves its entry invalid instead of shifting the later ones.
            if (KyAVObject* node = frets.GetFretLocatorNode(j + 1, TQFretLocators::kSpawn + k)) {
                m_lanes[k][static_cast<size_t>(j)] = {true, node};
            }
        }
    }
    state = 2;
    return 0;
}

tov::Point3 TQNotewayLanes::GetNodePosition(int lane, int entry) const {
    if (lane < 0 || lane >= kLaneCount || entry < 0 || entry >= static_cast<int>(m_lanes[lane].size())) {
        return tov::Point3();
    }
    const Entry& record = m_lanes[lane][static_cast<size_t>(entry)];
    return record.valid && record.node != nullptr ? record.node->GetWorldTransform().translate : tov::Point3();
}

tov::Point3 TQNotewayLanes::GetLanePoint(int position, int lane) {
    // Both entries n - 1 and n must exist.
    if (lane < 0 || lane >= kLaneCount || position < 1 || position >= static_cast<int>(m_lanes[lane].size())) {
        warned = true;
        return tov::Point3();
    }
    const tov::Point3 a = GetNodePosition(lane, position - 1);
    const tov::Point3 b = GetNodePosition(lane, position);
    tov::Point3 point{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    // Only the end lane is moved along x, so every depth point measured from it starts from the
    // moved row.
    if (lane == kEnd) point.x += -0.82619333f;
    return point;
}

tov::Point3 TQNotewayLanes::GetDepthPoint(int column, float depth) {
    const tov::Point3 far = GetLanePoint(column, kSpawn);
    const tov::Point3 near = GetLanePoint(column, kEnd);
    tov::Point3 d{far.x - near.x, far.y - near.y, far.z - near.z};
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Written as a negation so that a NaN distance also returns the near point and the division
    // below never sees zero.
    if (!(distance > 1e-6f)) return near;
    // Depth counts in units of length, not of the lane's own extent: with length 480, depth 0.5
    // and rows 600 apart, along is 0.4, which is 240 units from the near point.
    const float along = length * (std::isfinite(depth) ? depth : 0.0f) / distance;
    return {near.x + d.x * along, near.y + d.y * along, near.z + d.z * along};
}

tov::Point3 TQNotewayLanes::GetDepthPointClamped(int column, float depth) {
    // The negated test sends NaN to the near end together with zero and negative depths.
    if (!(depth > 0.0f)) return GetLanePoint(column, kEnd);
    return GetDepthPoint(column, depth < 1.0f ? depth : 1.0f);
}

void TQNotewayLanes::SetNode(int lane, int entry, KyAVObject* node) {
    if (lane < 0 || lane >= kLaneCount || entry < 0) return;
    if (entry >= static_cast<int>(m_lanes[lane].size())) m_lanes[lane].resize(static_cast<size_t>(entry) + 1);
    m_lanes[lane][static_cast<size_t>(entry)].node = node;
}

void TQNotewayLanes::SetValid(int lane, int entry, bool valid) {
    if (lane < 0 || lane >= kLaneCount || entry < 0 || entry >= static_cast<int>(m_lanes[lane].size())) return;
    m_lanes[lane][static_cast<size_t>(entry)].valid = valid;
}
