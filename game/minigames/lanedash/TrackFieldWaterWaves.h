// The water waves the lane dash's runner leaves while it wades: short-lived
// wave entities spawned at its feet at a rate that grows with its speed,
// drifting back at a fifth of its speed and given back after their
// lifetime. The runner owns them, initialises them at each play and steps
// them every frame. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "game/minigames/framework/MinigameServices.h"
#include "game/minigames/lanedash/TrackFieldConfig.h"

class TQTrackFieldRunner;

class TQTrackFieldWaterWaves {
public:
    // A wave's entity and where it was spawned across and up; its age and
    // its place along the track are the step's (GetAge, GetY).
    struct Wave {
        MinigameEntityId entity = kNoMinigameEntity;
        float x = 0.0f, z = 0.0f;
    };

    TQTrackFieldWaterWaves(ITQMinigameServices& services, const char* configPath);
    ~TQTrackFieldWaterWaves();
    TQTrackFieldWaterWaves(const TQTrackFieldWaterWaves&) = delete;
    TQTrackFieldWaterWaves& operator=(const TQTrackFieldWaterWaves&) = delete;

    // Reads "WaterWave" and makes its pool of hidden waves.
    void Init(bool leftHanded, const TQTrackFieldRunner* runner);
    void Update(float dt);
    // Every wave entity back to the pool.
    void Clear();

    const std::vector<Wave>& GetActive() const { return m_active; }
    // The active wave's age (seconds) and place along the track (kept when
    // it has no entity); 0 for an index out of the list.
    float GetAge(size_t index) const { return index < m_ages.size() ? m_ages[index] : 0.0f; }
    float GetY(size_t index) const { return index < m_ys.size() ? m_ys[index] : 0.0f; }
    size_t GetFreeCount() const { return m_free.size(); }
    float GetSpawnTimer() const { return m_spawnTimer; }
    TQTrackFieldWaterWaveSettings settings;

private:
    void UpdateActive(float dt);
    void SpawnWave();
    MinigameEntityId SpawnEntity();

    ITQMinigameServices& m_services;
    std::string m_configPath;
    float m_spawnTimer = 0.0f;
    bool m_leftHanded = false;
    const TQTrackFieldRunner* m_runner = nullptr;
    std::vector<Wave> m_free;
    std::vector<Wave> m_active;
    // Each active wave's place as the port takes it, in the same order: a
    // frame's moves go to the port as runs of it, copied nowhere; beside it
    // the waves' ages and places along the track, dense for the step, and
    // the step's flags.
    std::vector<MinigamePointWrite> m_places;
    std::vector<float> m_ages;
    std::vector<float> m_ys;
    std::vector<int32_t> m_flags;
    // The waves spawned without an entity (none placed).
    int32_t m_entityless = 0;
};
