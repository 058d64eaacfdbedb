// The lane dash's running track: one lane per string 20 units apart, the
// track plane whose texture scrolls with the runner, the gaps (stretches of
// highlighted lanes ahead of the runner) and the highlighted lanes the
// player must pick, the glow on the first highlighted lane, the ground
// tiles that scroll endlessly beside the track and the lane text. The game
// hands it the scene entities at each play, writes the runner's speed and
// position every frame and adds gaps and highlights; the track keeps the
// shader's values (GetShaderValues) and gives them to the track plane
// "BG_F" as its float data. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/minigames/framework/MinigameServices.h"
#include "game/minigames/lanedash/TrackFieldRunner.h"

// A gap: a stretch of highlighted lanes (kind 1) or the tremolo intro's
// (kind 2) from its start along the track (y) for its length.
struct TQTrackFieldGap {
    int32_t kind = -1;
    int32_t firstLane = -1;
    int32_t lastLane = -1;
    TQTrackFieldPoint start;
    float length = 0.0f;
    int32_t spare = 0;
};

// What the track's shader reads, as last written.
struct TQTrackFieldShaderValues {
    std::array<float, 4> gapRange{};
    std::array<float, 4> gapLanes{};
    std::array<float, 4> gapGridProgress{};
    std::array<float, 6> highlightLanes{};
    std::array<float, 4> jumpHighlights{0.0f, 10.0f, 20.0f, 14.0f};
    bool tremoloIntro = false;
    std::array<float, 4> laneEnd{};
};

class TrackField_StringLane : public ITQMinigameMessageReceiver {
public:
    static constexpr int32_t kTextureCount = 6;
    static constexpr float kStretch = 130.0f;  // the track plane's length along y

    explicit TrackField_StringLane(ITQMinigameServices& services);
    ~TrackField_StringLane() override;
    TrackField_StringLane(const TrackField_StringLane&) = delete;
    TrackField_StringLane& operator=(const TrackField_StringLane&) = delete;

    // The player's lanes: count (1..6), handedness and mirrored order.
    void SetPlayer(int32_t laneCount, bool leftHanded, bool mirrored);
    // The texture asset names of references 0, 4 and 5.
    void SetTextureName(int32_t reference, const char* name);
    // Asks the asset locator for references 0, 4 and 5 on fresh categories.
    void RequestTextures();
    void OnLocatedPaths(uint64_t category, const std::vector<tov::utf8string>& paths) override;

    // The track entity from the first lane unit (kept when there is none).
    void Reset(const std::vector<MinigameEntityId>& laneUnits);
    void SetTrackEntity(MinigameEntityId entity) { m_track = entity; }
    void SetExtraEntity(MinigameEntityId entity) { m_extra = entity; }
    void SetGlowEntity(MinigameEntityId entity) { m_glow = entity; }
    void SetMarkerEntities(const std::array<MinigameEntityId, 4>& markers) { m_markers = markers; }
    void SetSceneryEntities(MinigameEntityId firstTile, MinigameEntityId secondTile,
                            MinigameEntityId farScenery, float tileLength, float tileWidth);
    void Setup(const TQTrackFieldPoint& origin);
    void SetHighlightLanes(const std::vector<int32_t>& lanes, const std::array<float, 4>& jumps);
    void AddGap(const TQTrackFieldGap& gap) { m_gaps.push_back(gap); }
    void Update(float dt);
    void UpdateTrack(float dt);
    void ScrollScenery(float dt);
    void FindCurrentGap();
    void UpdateGapProgress(float dt);
    void UpdateGlow();
    int32_t LaneAtPosition(float x) const;
    void ShowLaneText(const char* text);
    void HideLaneText();
    // Hides every held entity, forgets them and the gaps, and stops
    // listening to the asset locator.
    void Clear();

    // ---- Reading and writing.
    const TQTrackFieldGap& GetCurrentGap() const { return m_currentGap; }
    int32_t GetCurrentGapIndex() const { return m_currentGapIndex; }
    const std::vector<TQTrackFieldGap>& GetGaps() const { return m_gaps; }
    const std::array<TQTrackFieldPoint, 6>& GetLanePositions() const { return m_lanes; }
    TQTrackFieldPoint GetLanePosition(int32_t lane) const;
    const TQTrackFieldPoint& GetFarPoint() const { return m_farPoint; }
    void SetFarPoint(const TQTrackFieldPoint& point) { m_farPoint = point; }
    void SetScrollSpeed(float speed) { m_scrollSpeed = speed; }
    void SetRunnerPosition(const TQTrackFieldPoint& position) { m_runner = position; }
    const std::vector<int32_t>& GetHighlightLanes() const { return m_highlight; }
    const std::array<float, 4>& GetJumpHighlights() const { return m_jumps; }
    const TQTrackFieldShaderValues& GetShaderValues() const { return m_shader; }
    float GetTextureOffset() const { return m_textureOffset; }
    float GetGapProgress() const { return m_gapProgress; }
    int32_t GetLaneTextSlot() const { return m_laneTextSlot; }
    void ForgetLaneText() { m_laneTextSlot = -1; }
    const tov::utf8string& GetLocatedPath(int32_t reference) const {
        return m_paths[size_t(reference)];
    }
    bool IsListening() const;
    MinigameEntityId GetTrackEntity() const { return m_track; }
    MinigameEntityId GetFrontTile() const { return m_front; }
    MinigameEntityId GetBackTile() const { return m_back; }

private:
    TQTrackFieldPoint Read(MinigameEntityId entity) const;
    void Place(MinigameEntityId entity, const TQTrackFieldPoint& at);
    void WriteShaderValues();
    void WearLanesTexture();
    void Unsubscribe();
    int32_t Mirror(int32_t lane) const { return m_mirrored ? m_laneCount - 1 - lane : lane; }

    ITQMinigameServices& m_services;
    std::array<tov::utf8string, kTextureCount> m_textureNames;
    std::array<tov::utf8string, kTextureCount> m_paths;
    std::array<uint64_t, kTextureCount> m_categories{};  // 0: none
    int32_t m_laneCount = 6;
    bool m_leftHanded = false;
    bool m_mirrored = false;
    std::array<TQTrackFieldPoint, 6> m_lanes{};
    MinigameEntityId m_track = kNoMinigameEntity;
    std::array<MinigameEntityId, 4> m_markers{};
    MinigameEntityId m_firstTile = kNoMinigameEntity;
    MinigameEntityId m_secondTile = kNoMinigameEntity;
    MinigameEntityId m_farScenery = kNoMinigameEntity;
    MinigameEntityId m_front = kNoMinigameEntity;
    MinigameEntityId m_back = kNoMinigameEntity;
    MinigameEntityId m_glow = kNoMinigameEntity;
    MinigameEntityId m_extra = kNoMinigameEntity;
    float m_tileLength = 0.0f;
    float m_tileWidth = 0.0f;
    float m_textureOffset = 0.0f;
    std::vector<TQTrackFieldGap> m_gaps;
    std::vector<int32_t> m_highlight;
    std::array<float, 4> m_jumps{};
    TQTrackFieldGap m_currentGap;
    int32_t m_currentGapIndex = -1;
    float m_gapProgress = 0.0f;
    bool m_gapRising = false;
    float m_scrollSpeed = 0.0f;
    TQTrackFieldPoint m_runner;
    TQTrackFieldPoint m_farPoint;
    int32_t m_laneTextSlot = -1;
    bool m_glowShown = false;
    // The plane's scene is there, its stretch and showing sent since.
    bool m_planeReady = false;
    bool m_trackSized = false;
    TQTrackFieldShaderValues m_shader;
    // The values the plane holds: only those that change are sent again.
    std::array<float, 27> m_written{};
    bool m_writtenValid = false;
};
