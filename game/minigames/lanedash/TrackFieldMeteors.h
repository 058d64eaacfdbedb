// The lane dash's meteor showers: when a milepost scores, a few meteor
// entities appear one after another in the sky, fly straight for their
// lifetime and are given back. A shower has one meteor a hundred metres of
// the post's distance (at most "MaxCount"), and they fly faster the farther
// the runner has come. The game owns one and steps it every frame of play
// and of the end sequence. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "game/minigames/framework/MinigameServices.h"
#include "game/minigames/lanedash/TrackFieldConfig.h"
#include "game/minigames/lanedash/TrackFieldRunner.h"

class TQTrackFieldMeteors {
public:
    struct Meteor {
        float timer = 0.0f;  // negative while it waits
        MinigameEntityId entity = kNoMinigameEntity;
        TQTrackFieldPoint direction;  // unit length
        TQTrackFieldPoint position;
        bool started = false;
        bool finished = false;
        float speed = 0.0f;
        float angle = 0.0f;  // degrees
    };

    TQTrackFieldMeteors(ITQMinigameServices& services, const char* configPath);
    ~TQTrackFieldMeteors();
    TQTrackFieldMeteors(const TQTrackFieldMeteors&) = delete;
    TQTrackFieldMeteors& operator=(const TQTrackFieldMeteors&) = delete;

    void Load();
    void SetPlayer(bool inverted, bool leftHanded, int32_t laneCount);
    // The camera's y, which left-handed start points mirror about.
    void SetCameraY(float y) { m_cameraY = y; }
    // One shower for a post at `distance` metres, the runner `metres` along;
    // side 0, 1 or 2 picks the start area's y.
    void Spawn(uint32_t distance, int32_t side, float metres);
    TQTrackFieldPoint PickStartPoint(int32_t side) const;
    void Update(float dt);
    void Clear();

    const std::vector<Meteor>& GetMeteors() const { return m_meteors; }
    TQTrackFieldMeteorSettings settings;

private:
    ITQMinigameServices& m_services;
    std::string m_configPath;
    bool m_inverted = false;
    bool m_leftHanded = false;
    int32_t m_laneCount = 6;
    float m_cameraY = 0.0f;
    std::vector<Meteor> m_meteors;  // newest first
};
