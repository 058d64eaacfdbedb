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
    struct Wave {
        float age = 0.0f;  // seconds
        MinigameEntityId entity = kNoMinigameEntity;
        float y = 0.0f;  // along the track, kept when there is no entity
        float x = 0.0f, z = 0.0f;  // where it was spawned across and up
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
    // frame's moves go to the port as runs of it, copied nowhere.
    std::vector<MinigamePointWrite> m_places;
};
