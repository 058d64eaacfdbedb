// The lane dash's running track.
#include "game/minigames/lanedash/TrackFieldTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "tov/Log/Log.h"

namespace tp = trackfield_property;

namespace {

// Runs the lane dash's track as one scrolling strip. Setup lays lanes, track plane, markers and
// ground tiles out from one origin, and Update then moves the gaps, the texture and the tiles by
// the same scroll speed, so they stay in step. The speed, runner position, gaps and highlights are
// stored by the setters and take effect at the next Update. UpdateTrack turns them into shader
// values, and WriteShaderValues sends the plane only those that changed. The lanes' texture
// arrives separately through OnLocatedPaths, before or after Setup. The player's lanes and the
// scene entities must be set before Setup, which reads them.
constexpr const char* kPlane = "BG_F";

}  // namespace

TrackField_StringLane::TrackField_StringLane(ITQMinigameServices& services) : m_services(services) {}

// The asset locator's subscriptions are the port's own; the lane text's
// slot goes with the world-text manager.
TrackField_StringLane::~TrackField_StringLane() {
    Unsubscribe();
}

void TrackField_StringLane::SetPlayer(int32_t laneCount, bool leftHanded, bool mirrored) {
    // The clamp keeps every later index built from the count, such as the i + 1 in LaneAtPosition,
    // inside the six entries of m_lanes.
    m_laneCount = std::clamp(laneCount, 1, 6);
    m_leftHanded = leftHanded;
    m_mirrored = mirrored;
}

// Only stores the name: a path already located stays in use until RequestTextures has asked again
// and an answer has come. References outside 0..5 are ignored, and a null name becomes an empty
// one, which is never requested.
void TrackField_StringLane::SetTextureName(int32_t reference, const char* name) {
    if (reference >= 0 && reference < kTextureCount) m_textureNames[size_t(reference)] = name != nullptr ? name : "";
}

void TrackField_StringLane::RequestTextures() {
    // Dropping the old categories first means a late answer to an earlier request matches none of
    // the new ones and is ignored.
    Unsubscribe();
    for (int32_t i = 0; i < kTextureCount; ++i) {
        m_categories[size_t(i)] = m_services.MakeResponseCategory();
        m_services.Subscribe(this, m_categories[size_t(i)]);
    }
    // Asked only after the subscriptions above are in place, so that an answer coming at once
    // already finds its category. All six references get a category, but only these three are
    // requested.
    for (int32_t i : {0, 4, 5})
        if (!m_textureNames[size_t(i)].empty())
            m_services.LocateAsset(m_textureNames[size_t(i)].c_str(), m_categories[size_t(i)], false, 0);
}

// Zeroing each category makes a second call do nothing, so RequestTextures, Clear and the
// destructor can all call it in any order.
void TrackField_StringLane::Unsubscribe() {
    for (uint64_t& category : m_categories) {
        if (category != 0) m_services.Unsubscribe(this, category);
        category = 0;
    }
}

bool TrackField_StringLane::IsListening() const {
    for (uint64_t category : m_categories)
        if (category != 0) return true;
    return false;
}

void TrackField_StringLane::OnLocatedPaths(uint64_t category, const std::vector<tov::utf8string>& paths) {
    // An answer on a category of nobody's, or without a file, changes nothing.
    if (category == 0 || paths.empty()) return;
    for (int32_t i : {0, 4, 5}) {
        if (m_categories[size_t(i)] != category) continue;
        m_paths[size_t(i)] = paths.front();
        // The lanes' map arriving after the set-up goes on at once.
        if (i == 0) WearLanesTexture();
    }
}

// Called both from Setup and from OnLocatedPaths: whichever of the track entity and the path comes
// last completes the job, and the earlier call returns here without effect. The map is put on the
// plane only if loading it succeeded.
void TrackField_StringLane::WearLanesTexture() {
    if (m_track == kNoMinigameEntity || m_paths[0].empty()) return;
    if (m_services.NodeTexture(m_track, kPlane, MinigameTextureCall{MinigameTextureCall::kLoad, "lanedash-track",
                                                                    m_paths[0].c_str()}) &&
        m_services.NodeTexture(m_track, kPlane, MinigameTextureCall{MinigameTextureCall::kPut, "lanedash-track", ""}))
        TOV_LOG(tov::kLogLvl0, "lane dash: the track wears %s", m_paths[0].c_str());
}

TQTrackFieldPoint TrackField_StringLane::Read(MinigameEntityId entity) const {
    TQTrackFieldPoint p;
    m_services.GetPointProperty(entity, tp::kPosition, p.x, p.y, p.z);
    return p;
}

void TrackField_StringLane::Place(MinigameEntityId entity, const TQTrackFieldPoint& at) {
    m_services.SetPointProperty(entity, tp::kPosition, at.x, at.y, at.z);
}

// Readies the track for another play, but leaves the gap list and the highlights alone; those are
// emptied by Clear.
void TrackField_StringLane::Reset(const std::vector<MinigameEntityId>& laneUnits) {
    if (!laneUnits.empty()) m_track = laneUnits.front();
    // With these flags down the next UpdateTrack looks for the plane again and resends its stretch
    // and every shader value.
    m_trackSized = m_writtenValid = m_planeReady = false;
    m_scrollSpeed = 0.0f;
    m_currentGap = TQTrackFieldGap{};
    m_currentGapIndex = -1;
    m_gapProgress = 0.0f;
    m_gapRising = false;
}

void TrackField_StringLane::SetSceneryEntities(MinigameEntityId firstTile, MinigameEntityId secondTile,
                                               MinigameEntityId farScenery, float tileLength,
                                               float tileWidth) {
    m_firstTile = firstTile;
    m_secondTile = secondTile;
    m_farScenery = farScenery;
    m_tileLength = tileLength;
    m_tileWidth = tileWidth;
}

TQTrackFieldPoint TrackField_StringLane::GetLanePosition(int32_t lane) const {
    // Clamped to the six positions, not to the player's lane count, so lane 5 has a position even
    // when four lanes are played, and -1 gives lane 0.
    return m_lanes[size_t(std::clamp(lane, 0, 5))];
}

// Places everything relative to the origin `o`, which is the middle of lane 0. It needs the
// entities, tile size, lane count and handedness already set, and it can be called again for a new
// play.
void TrackField_StringLane::Setup(const TQTrackFieldPoint& o) {
    // All six positions are filled whatever the lane count: with the origin at x = 0 they are 0,
    // 20, 40, 60, 80 and 100.
    for (int32_t i = 0; i < 6; ++i) m_lanes[size_t(i)] = {o.x + 20.0f * float(i), o.y, o.z};
    // Half a lane to the left of lane 0's middle, which is the track's left edge. The second
    // marker, at +110, is the matching right edge of a six-lane track.
    const TQTrackFieldPoint left{o.x - 10.0f, o.y, o.z};
    Place(m_track, left);
    m_services.SetEntityVisible(m_track, true);
    Place(m_glow, left);
    m_services.SetEntityVisible(m_glow, false);
    m_glowShown = false;
    Place(m_markers[0], left);
    Place(m_markers[2], left);
    Place(m_markers[1], {o.x + 110.0f, o.y, o.z});
    Place(m_markers[3], {o.x - 10.0f, o.y + 130.0f * float(m_laneCount - 1), o.z});
    for (MinigameEntityId marker : m_markers) m_services.SetEntityVisible(marker, false);
    m_front = m_firstTile;
    m_back = m_secondTile;
    const float L = m_tileLength, W = m_tileWidth;
    // The scenery sits 0.1 below the track, so the two surfaces do not share one height.
    const TQTrackFieldPoint base{o.x - 10.0f, o.y + (m_leftHanded ? -200.0f : 50.0f), o.z - 0.1f};
    // The two tiles are anchored at opposite ends: the first covers y to y + L, the second y - L
    // to y. Right-handed, with base.y = 50 and L = 1000, the first stands at 1050 and covers 1050
    // to 2050, and the second stands at 3050 and covers 2050 to 3050, so they meet without a gap.
    // ScrollScenery depends on this arrangement.
    if (!m_leftHanded) {
        Place(m_farScenery, {base.x + W / 2 + 60.0f, base.y + L, base.z});
        Place(m_front, {base.x + W / 2 + 60.0f, base.y + L, base.z});
        Place(m_back, {base.x + 60.0f - W / 2, base.y + 3 * L, base.z});
    } else {
        Place(m_farScenery, {base.x + 60.0f - W / 2, base.y, base.z});
        Place(m_front, {base.x + W / 2 + 60.0f, base.y - L, base.z});
        Place(m_back, {base.x + 60.0f - W / 2, base.y - L, base.z});
    }
    for (MinigameEntityId e : {m_farScenery, m_front, m_back}) m_services.SetEntityVisible(e, true);
    // The plane drawn blended, its stretch from the root's own rotation and
    // its bound from its own radius kept at the first call: a second set-up
    // or frame never stretches it again.
    m_services.ApplyNodeMaterial(m_track, kPlane, "Minigame_TnF_Track");
    m_services.SetNodeBlending(m_track, kPlane, true);
    m_services.SizeSceneRoot(m_track, kPlane, 1.0f, kStretch, 1.0f, kStretch);
    // Lowered again so that UpdateTrack repeats the stretch and all values once the plane is
    // found; what is sent from here may come before the plane's scene exists.
    m_trackSized = m_writtenValid = m_planeReady = false;
    m_shader = TQTrackFieldShaderValues{};
    m_shader.laneEnd = {float(m_laneCount), 0.0f, 0.0f, 0.0f};
    // The lanes' texture (reference 0) on the plane; the other two maps are
    // the shader's, which this build's track does not draw with.
    // A map not located yet (an answer before the asset web was read, or
    // one a clearing stopped listening for) is asked for again.
    if (m_paths[0].empty() && !m_textureNames[0].empty()) {
        RequestTextures();
    } else {
        WearLanesTexture();
    }
    WriteShaderValues();
}

namespace {

// The shader data's names, one a component ("GapRange0" .. "LaneEnd3"),
// made once rather than formatted every frame.
struct ShaderNames {
    // 4 + 4 + 4 + 6 + 4 + 4 = 26 names. The groups must keep the order in which WriteShaderValues
    // sends them, because both sides walk the same running index. The strings live as long as the
    // program, so their c_str() pointers can be handed on.
    std::array<std::string, 26> names;
    ShaderNames() {
        size_t n = 0;
        const std::pair<const char*, size_t> groups[] = {{"GapRange", 4},       {"GapLanes", 4},
                                                         {"GapGridProgress", 4}, {"HighlightLanes", 6},
                                                         {"JumpHighlights", 4},  {"LaneEnd", 4}};
        for (const auto& [base, count] : groups)
            for (size_t i = 0; i < count; ++i) names[n++] = std::string(base) + std::to_string(i);
    }
};

const ShaderNames& Names() {
    static const ShaderNames names;
    return names;
}

}  // namespace

// Compares the current shader values with those last sent and passes on the differences. `n` is
// the running place in both the names and m_written, so every path must advance it by exactly the
// values it covers.
void TrackField_StringLane::WriteShaderValues() {
    if (m_track == kNoMinigameEntity) return;
    const auto& names = Names().names;
    size_t n = 0;
    // A value the plane already holds is not sent again (most of them stay
    // for whole gaps); the changed ones go to the port in one call.
    std::array<MinigameNodeFloat, 27> changed;
    size_t count = 0;
    auto put = [&](const char* name, float value) {
        if (!m_writtenValid || m_written[n] != value) changed[count++] = {name, value};
        m_written[n++] = value;
    };
    // Most groups stay as they are for whole gaps: one test without a
    // branch for the group, the values one by one only when it changed.
    auto group = [&](const float* values, size_t count) {
        bool same = m_writtenValid;
        for (size_t i = 0; i < count; ++i) same &= m_written[n + i] == values[i];
        if (same) {
            // The skipped group must still move the index on, or the following groups would be
            // compared with the wrong stored values.
            n += count;
            return;
        }
        // `names[n]` needs no index of its own, since `put` advances `n` after each value.
        for (size_t i = 0; i < count; ++i) put(names[n].c_str(), values[i]);
    };
    group(m_shader.gapRange.data(), 4);
    group(m_shader.gapLanes.data(), 4);
    group(m_shader.gapGridProgress.data(), 4);
    group(m_shader.highlightLanes.data(), 6);
    group(m_shader.jumpHighlights.data(), 4);
    group(m_shader.laneEnd.data(), 4);
    put("TremoloIntro", m_shader.tremoloIntro ? 1.0f : 0.0f);
    if (count > 0)
        m_services.SetNodeFloats(m_track, kPlane,
                                 std::span<const MinigameNodeFloat>(changed.data(), count));
    // Until the plane is there the stored values do not count as held, so the next call sends all
    // 27 again.
    m_writtenValid = m_planeReady;
}

// Sorting puts the lowest lane first, and that lane alone decides whether the highlight is new: a
// list with the same lowest lane is ignored together with its jumps. An empty list is accepted and
// clears the highlight.
void TrackField_StringLane::SetHighlightLanes(const std::vector<int32_t>& lanes,
                                              const std::array<float, 4>& jumps) {
    std::vector<int32_t> sorted = lanes;
    std::sort(sorted.begin(), sorted.end());
    if (!m_highlight.empty() && !sorted.empty() && m_highlight.front() == sorted.front()) return;
    const int32_t before = m_highlight.empty() ? -1 : m_highlight.front();
    m_highlight = sorted;
    m_jumps = jumps;
    const int32_t after = m_highlight.empty() ? -1 : m_highlight.front();
    // The sound marks a move from one highlighted lane straight to another. Going from lowest lane
    // 2 to 4 posts Play_MST_light_5; starting from or ending in no highlight is silent.
    if (before >= 0 && after >= 0 && before != after) {
        char event[32];
        std::snprintf(event, sizeof event, "Play_MST_light_%d", after + 1);
        m_services.PostSoundEvent(event);
    }
}

// The order matters: UpdateTrack moves the gaps and removes the passed ones, and only then does
// FindCurrentGap index the list. The shader therefore shows the gap index and progress worked out
// in the previous frame.
void TrackField_StringLane::Update(float dt) {
    UpdateTrack(dt);
    ScrollScenery(dt);
    FindCurrentGap();
    UpdateGapProgress(dt);
    UpdateGlow();
}

void TrackField_StringLane::UpdateTrack(float dt) {
    if (m_track == kNoMinigameEntity) return;
    // The plane's scene may come after the set-up: until it is there the
    // stretch, the showing (a request to draw) and every shader value are
    // sent each frame; from then on once, and the values as they change.
    if (!m_planeReady) {
        MinigameNodePlacement plane;
        m_planeReady = m_services.GetNodePlacement(m_track, kPlane, plane);
        // Also runs in the frame where the plane is first found, so that frame sends the stretch
        // and every value once more before the flags settle.
        m_trackSized = m_writtenValid = false;
    }
    if (!m_trackSized) {
        m_services.SizeSceneRoot(m_track, kPlane, 1.0f, kStretch, 1.0f, kStretch);
        m_services.SetEntityVisible(m_track, true);
        m_trackSized = m_planeReady;
    }
    // Twenty units along the track are one step of the texture. At speed 40 and dt 0.05 the gaps
    // move 2 units and the offset grows by 0.1.
    const float g = m_scrollSpeed * dt / 20.0f;
    m_textureOffset += g;
    MinigameTextureTransform scroll;
    scroll.offsetU = m_textureOffset;
    m_services.TransformNodeTextures(m_track, kPlane, scroll);
    const float lane0 = m_lanes[0].y;
    std::array<float, 4> range{};
    std::array<float, 4> lanes{};
    for (TQTrackFieldGap& gap : m_gaps) gap.start.y -= m_scrollSpeed * dt;
    // The shader has room for two gaps, so only the first two in the list are passed on. The rest
    // wait until earlier ones are removed.
    for (size_t k = 0; k < 2 && k < m_gaps.size(); ++k) {
        const TQTrackFieldGap& gap = m_gaps[k];
        // In texture steps from lane 0's y: a gap starting 60 units ahead with length 40 gives 3
        // and 5.
        range[2 * k] = (gap.start.y - lane0) / 20.0f;
        range[2 * k + 1] = range[2 * k] + gap.length / 20.0f;
        lanes[2 * k] = float(gap.firstLane);
        lanes[2 * k + 1] = float(gap.lastLane);
    }
    if (!m_gaps.empty() && m_gaps.front().kind != 2) {
        // Read first so that only y changes and the marker keeps its x and z.
        TQTrackFieldPoint third = Read(m_markers[2]);
        third.y = m_gaps.front().start.y;
        Place(m_markers[2], third);
        TQTrackFieldPoint fourth = Read(m_markers[3]);
        fourth.y = m_gaps.front().start.y + m_gaps.back().length;
        Place(m_markers[3], fourth);
    }
    // Adding the offset fixes a gap to the texture: while the gap comes 0.1 nearer the offset
    // grows by 0.1, so the sum stays the same apart from rounding and seldom needs sending. An
    // unused slot gets the bare offset at both ends, a range of no length.
    for (size_t k = 0; k < 4; ++k) m_shader.gapRange[k] = m_textureOffset + range[k];
    m_shader.gapLanes = lanes;
    m_shader.highlightLanes = {};
    for (int32_t lane : m_highlight)
        if (lane >= 0 && lane < 6) m_shader.highlightLanes[size_t(lane)] = 1.0f;
    // The jumps are distances from the runner's end of the track and do not shrink as it scrolls,
    // so these values change in every frame with movement.
    for (size_t k = 0; k < 4; ++k) m_shader.jumpHighlights[k] = m_textureOffset + m_jumps[k];
    m_shader.laneEnd = {float(m_laneCount), 0.0f, 0.0f, 0.0f};
    m_shader.tremoloIntro = !m_gaps.empty() && m_gaps.front().kind == 2;
    // Progress goes in the slot of the gap the runner is in. With no current gap, or one beyond
    // the second, the values from before stay.
    if (m_currentGapIndex == 0) m_shader.gapGridProgress = {m_gapProgress, 0.0f, 0.0f, 0.0f};
    if (m_currentGapIndex == 1) m_shader.gapGridProgress = {0.0f, m_gapProgress, 0.0f, 0.0f};
    WriteShaderValues();
    // Gaps behind the runner go.
    m_gaps.erase(std::remove_if(m_gaps.begin(), m_gaps.end(),
                                [&](const TQTrackFieldGap& gap) {
                                    // Right-handed, a gap goes once its far end is behind lane 0's
                                    // y: with lane 0 at 0, a start of -41 and length 40 end at -1.
                                    // Left-handed, it goes once its start lies beyond the far
                                    // point.
                                    return m_leftHanded ? m_farPoint.y < gap.start.y
                                                        : lane0 > gap.start.y + gap.length;
                                }),
                 m_gaps.end());
}

// Makes two tiles look endless by moving the one that has left the view to the other end of the
// pair. Nothing scrolls unless all three scenery entities are set.
void TrackField_StringLane::ScrollScenery(float dt) {
    if (m_front == kNoMinigameEntity || m_back == kNoMinigameEntity || m_farScenery == kNoMinigameEntity)
        return;
    const float e = m_scrollSpeed * dt;
    TQTrackFieldPoint front = Read(m_front), back = Read(m_back), far = Read(m_farScenery);
    front.y -= e;
    back.y -= e;
    // The far scenery scrolls only while it is in view.
    if (far.y > -100.0f && far.y < 800.0f) {
        far.y -= e;
        Place(m_farScenery, far);
    }
    const float L = m_tileLength;
    // Which tile is in front decides both the limit and the new place, because the two are
    // anchored at opposite ends.
    const bool first = m_front == m_firstTile;
    bool moved = false;
    if (!m_leftHanded) {
        // With L = 1000, the first tile at -1601 covers up to -601 and the second, at 399, covers
        // -601 to 399. The first moves to 399 and now covers 399 to 1399, directly after the
        // second.
        if (first && front.y < -600.0f - L) {
            front.y = back.y;
            moved = true;
        } else if (!first && front.y < -600.0f) {
            // Two lengths on, because the second tile reaches back from its anchor: the first
            // covers back.y to back.y + L, and the second then fills the length after it.
            front.y = back.y + 2 * L;
            moved = true;
        }
    } else {
        // Left-handed play recycles at the high end instead, which the tiles reach when the scroll
        // speed is negative.
        if (first && front.y > 800.0f) {
            front.y = back.y - 2 * L;
            moved = true;
        } else if (!first && front.y > L + 800.0f) {
            front.y = back.y;
            moved = true;
        }
    }
    Place(m_front, front);
    Place(m_back, back);
    // Keeps m_front as the tile that will leave next, the only one tested above.
    if (moved) std::swap(m_front, m_back);
}

void TrackField_StringLane::FindCurrentGap() {
    m_currentGapIndex = -1;
    m_currentGap = TQTrackFieldGap{};
    for (size_t i = 0; i < m_gaps.size(); ++i) {
        const TQTrackFieldGap& gap = m_gaps[i];
        const float a = m_runner.y - gap.start.y;
        // The product is zero or negative exactly when the runner is between the two ends, ends
        // included. For start 100 and length 40, a runner at 120 gives 20 × -20 = -400, inside; at
        // 150 it gives 50 × 10 = 500, outside. Where gaps overlap, the first in the list wins.
        if (a * (a - gap.length) <= 0.0f) {
            m_currentGap = gap;
            m_currentGapIndex = int32_t(i);
            return;
        }
    }
}

void TrackField_StringLane::UpdateGapProgress(float dt) {
    if ((m_gapRising && m_gapProgress >= 1.0f) || (!m_gapRising && m_gapProgress <= 0.0f)) return;
    m_gapProgress = std::clamp(m_gapProgress + (m_gapRising ? dt : -dt), 0.0f, 1.0f);
}

void TrackField_StringLane::UpdateGlow() {
    if (m_glow == kNoMinigameEntity) return;
    if (m_highlight.empty()) {
        // Hidden once when the highlight ends, while a shown glow is placed and shown again in
        // each frame.
        if (m_glowShown) m_services.SetEntityVisible(m_glow, false);
        m_glowShown = false;
        return;
    }
    m_services.SizeSceneRoot(m_glow, "Plane_glow", 1.0f, kStretch, 1.0f, 1.0f);
    // Highlights are kept in unmirrored order, so the lane is turned round for its place on
    // screen: mirrored with six lanes, highlight 0 glows at lane 5.
    const TQTrackFieldPoint lane = GetLanePosition(Mirror(m_highlight.front()));
    Place(m_glow, {lane.x - 10.0f, lane.y, lane.z});
    m_services.SetEntityVisible(m_glow, true);
    m_glowShown = true;
}

// Lanes divide at the midpoints between neighbours, and a midpoint belongs to the higher lane.
// With three lanes at 0, 20 and 40, x = 29 is lane 1 and x = 30 is lane 2. The last lane has no
// upper limit.
int32_t TrackField_StringLane::LaneAtPosition(float x) const {
    const int32_t n = m_laneCount;
    if (n <= 1) return 0;
    if (x >= m_lanes[0].x && x < (m_lanes[0].x + m_lanes[1].x) / 2) return 0;
    for (int32_t i = 1; i <= n - 2; ++i) {
        const float low = (m_lanes[size_t(i - 1)].x + m_lanes[size_t(i)].x) / 2;
        const float high = (m_lanes[size_t(i)].x + m_lanes[size_t(i + 1)].x) / 2;
        if (x >= low && x < high) return i;
    }
    return n - 1;
}

void TrackField_StringLane::ShowLaneText(const char* text) {
    // Expires the earlier text first, since only one slot is remembered and the old one could not
    // be reached afterwards.
    HideLaneText();
    MinigameWorldText lane;
    lane.text = text != nullptr ? text : "";
    lane.scale = 10.0f;
    lane.colours = {{{255, 255, 0, 200}, {255, 255, 0, 200}, {255, 255, 0, 200}}};
    // Practically endless life: the text stays until HideLaneText expires its slot.
    lane.life = std::numeric_limits<float>::max();
    lane.direction = {1.0f, 0.0f, 0.0f};
    lane.up = {0.0f, 0.0f, 1.0f};
    // The second lane from the start, counted from the other side when mirrored: lane 4 of six.
    // With a single mirrored lane this is -1, which GetLanePosition turns into 0.
    const int32_t k = m_mirrored ? m_laneCount - 2 : 1;
    const TQTrackFieldPoint at = GetLanePosition(k);
    lane.position = {at.x, m_runner.y, 0.0f};
    m_laneTextSlot = m_services.AddWorldText(lane);
    // The width is asked for by slot, so the text has to be added first and moved to its final
    // place afterwards.
    const float w = m_services.GetWorldTextWidth(m_laneTextSlot);
    // A text's height is about its scale.
    const float h = lane.scale;
    m_services.SetWorldTextPosition(m_laneTextSlot, at.x, m_runner.y + (m_leftHanded ? -w : w),
                                    m_mirrored ? h : -h);
}

void TrackField_StringLane::HideLaneText() {
    if (m_laneTextSlot >= 0) m_services.ExpireWorldText(m_laneTextSlot);
    m_laneTextSlot = -1;
}

// Entities are hidden before their handles are dropped, as they cannot be reached later. The
// located paths and the texture offset are kept, so a later Setup can put the lanes' map on
// without asking for it again. The lane text is not touched; HideLaneText ends it.
void TrackField_StringLane::Clear() {
    m_scrollSpeed = 0.0f;
    for (MinigameEntityId e : {m_track, m_markers[0], m_markers[1], m_markers[2], m_markers[3], m_firstTile,
                               m_secondTile, m_farScenery, m_extra, m_glow})
        m_services.SetEntityVisible(e, false);
    m_track = m_firstTile = m_secondTile = m_farScenery = m_front = m_back = m_glow = m_extra =
        kNoMinigameEntity;
    m_markers = {};
    m_glowShown = false;
    m_trackSized = m_writtenValid = m_planeReady = false;
    m_gaps.clear();
    m_highlight.clear();
    Unsubscribe();
}
