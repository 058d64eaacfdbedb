// The song game's copy of the highway's noteway locators: six lanes (spawn,
// P1, P2, end, right edge, left edge) of one entry a fret position, from
// which every item on the highway takes its place, a fret column at a depth.
//
// Main thread only. Filled once the highway is built; the song game uses the
// lanes only in state 2.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/main/scene/KyAVObject.h"
#include "game/presentation/highway/FretAnchorHighlight.h"
#include "tov/Math/Point3.h"

class TQNotewayHost;
class TQNotewayVisuals;

class TQNotewayLanes {
public:
    static constexpr int kLaneCount = 6;
    enum Lane { kSpawn, kP1, kP2, kEnd, kRightEdge, kLeftEdge };
    struct Entry {
        bool valid = false;
        KyPointer<KyAVObject> node;
    };

    uint16_t Fill(TQNotewayVisuals& highway);
    // Fret position n is 1-based; the midpoint of entries n - 1 and n.
    tov::Point3 GetLanePoint(int position, int lane);
    tov::Point3 GetDepthPoint(int column, float depth);
    tov::Point3 GetDepthPointClamped(int column, float depth);
    tov::Point3 GetNodePosition(int lane, int entry) const;
    // The depth coordinate of a world point. The highway recedes from its
    // near row towards the spawn row along world -x (its frets run along y,
    // its strings stand along z), so a piece laid along the highway is as
    // long as the depths of its ends differ, however its lane rises or
    // narrows on the way.
    static float DepthOf(const tov::Point3& point) { return -point.x; }
    // The coordinate along the fret axis, where fret columns lie beside
    // each other.
    static float FretAxisOf(const tov::Point3& point) { return point.y; }
    void SetNode(int lane, int entry, KyAVObject* node);
    void SetValid(int lane, int entry, bool valid);
    // The anchor highlight's host, and its fret records emptied.
    void SetHighlightFirst(TQNotewayHost* host) { highlight->host = host; }
    void ClearHighlightRecords() { highlight->records.clear(); }

    float length = 480.0f;
    uint32_t state = 0;
    bool warned = false;
    std::unique_ptr<TQFretAnchorHighlight> highlight = std::make_unique<TQFretAnchorHighlight>();
    const std::vector<Entry>& GetLane(int lane) const { return m_lanes[lane]; }

private:
    std::vector<Entry> m_lanes[kLaneCount];
};
