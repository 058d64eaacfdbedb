// The lane dash's mileposts: a post every "PostInterval" metres along the
// track, each with its distance on a plate (one digit model a decimal
// digit, least significant first, after an "M" sign) and a rainbow, and
// the marker post ahead of the start. A post that reaches the runner's line
// scores once: its scoring entity shows, "Play_MST_meter" plays and the
// game is told (time added, a meteor shower). Posts count 20 track units a
// metre. The game creates them, starts them when a play is prepared and
// moves them every frame with the runner's speed. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/minigames/framework/MinigameServices.h"
#include "game/minigames/lanedash/TrackFieldConfig.h"
#include "game/minigames/lanedash/TrackFieldRunner.h"

class TQTrackFieldMileposts {
public:
    static constexpr float kUnitsPerMetre = 20.0f;
    // Where hidden posts wait.
    static constexpr TQTrackFieldPoint kParking{0.0f, -1000.0f, 800.0f};

    struct Post {
        int32_t poolIndex = -1;
        TQTrackFieldPoint position;
        int32_t number = 0;  // metres
        float timer = 0.0f;  // grows after scoring
        bool active = false;
        bool scored = true;
        MinigameEntityId plate = kNoMinigameEntity;
        MinigameEntityId scoring = kNoMinigameEntity;
        MinigameEntityId rainbow = kNoMinigameEntity;
        std::vector<MinigameEntityId> sign;  // "M", then the digits
        std::vector<std::string> signModels;
    };

    // Told when a post scores: its number and whether it is the marker post.
    using ScoredFunction = std::function<void(int32_t number, bool marker)>;

    TQTrackFieldMileposts(ITQMinigameServices& services, const char* configPath,
                          const TQTrackFieldMilepostDigitConfig& digits);
    ~TQTrackFieldMileposts();
    TQTrackFieldMileposts(const TQTrackFieldMileposts&) = delete;
    TQTrackFieldMileposts& operator=(const TQTrackFieldMileposts&) = delete;

    void SetOnScored(ScoredFunction scored) { m_scored = std::move(scored); }
    void SetLeftHanded(bool leftHanded) { m_leftHanded = leftHanded; }
    // The marker post's entity (the game entity's marker model), may be none.
    void SetMarkerEntity(MinigameEntityId entity) { m_markerEntity = entity; }
    void LoadConfig();
    void Activate();
    void Start(const TQTrackFieldPoint& position);
    void Reset(const TQTrackFieldPoint& position);
    void ResetPosts();
    void PlaceInitialPosts();
    void PlaceNextPost();
    void Update(float speed, float dt);
    void Deactivate();

    // ---- Reading.
    bool IsActive() const { return m_active; }
    const TQTrackFieldMilepostSettings& GetSettings() const { return m_settings; }
    float GetPostInterval() const { return m_settings.postInterval; }
    float GetTravelled() const { return m_travelled; }
    float GetSinceLastPost() const { return m_sinceLastPost; }
    int32_t GetPostsPlaced() const { return m_postsPlaced; }
    const std::vector<Post>& GetPool() const { return m_pool; }
    const Post& GetMarker() const { return m_marker; }
    const TQTrackFieldPoint& GetBase() const { return m_base; }

private:
    void HidePost(Post& post);
    void MovePost(Post& post, float d, float dt);
    bool HasPassed(const Post& post) const;
    bool IsBeyondEdge(const Post& post) const;
    void ScorePost(Post& post, bool marker);
    void BuildSign(Post& post);
    void ClearSign(Post& post);
    MinigameEntityId Spawn(const char* model, const TQTrackFieldPoint& at);
    void Place(MinigameEntityId entity, const TQTrackFieldPoint& at);

    ITQMinigameServices& m_services;
    std::string m_configPath;
    const TQTrackFieldMilepostDigitConfig& m_digits;
    TQTrackFieldMilepostSettings m_settings;
    ScoredFunction m_scored;
    bool m_leftHanded = false;
    TQTrackFieldPoint m_base;
    float m_travelled = 0.0f;      // metres since the play began
    float m_nextPostDistance = 0.0f;
    float m_sinceLastPost = 0.0f;
    int32_t m_postsPlaced = 0;
    bool m_active = false;
    MinigameEntityId m_markerEntity = kNoMinigameEntity;
    Post m_marker;
    std::vector<Post> m_pool;
};
