// The runner's water waves.
#include "game/minigames/lanedash/TrackFieldWaterWaves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "game/minigames/lanedash/TrackFieldRunner.h"

namespace {

constexpr const char* kWaveModel = "TQGame_TrackField_WaterWave";

}  // namespace

TQTrackFieldWaterWaves::TQTrackFieldWaterWaves(ITQMinigameServices& services, const char* configPath)
    : m_services(services), m_configPath(configPath != nullptr ? configPath : "") {}

// The waves were given back when the play ended (Clear); at the session's
// end its pools release whatever remains.
TQTrackFieldWaterWaves::~TQTrackFieldWaterWaves() = default;

MinigameEntityId TQTrackFieldWaterWaves::SpawnEntity() {
    const MinigameEntityId entity = m_services.SpawnEntity(kWaveModel);
    m_services.SetPointProperty(entity, trackfield_property::kPosition, 0.0f, 0.0f, 0.0f);
    m_services.SetBoolProperty(entity, trackfield_property::kHighlight, false);
    m_services.SetBoolProperty(entity, trackfield_property::kShadowed, false);
    return entity;
}

void TQTrackFieldWaterWaves::Init(bool leftHanded, const TQTrackFieldRunner* runner) {
    Clear();
    ReadWaterWaveSettings(m_services, m_configPath.c_str(), settings);
    m_leftHanded = leftHanded;
    m_runner = runner;
    // A play starts on dry ground: its first wading frame spawns at once.
    m_spawnTimer = 10.0f;
    for (uint32_t i = 0; i < settings.poolSize; ++i) {
        Wave wave;
        wave.entity = SpawnEntity();
        m_services.SetEntityVisible(wave.entity, false);
        m_free.push_back(wave);
    }
}

void TQTrackFieldWaterWaves::Update(float dt) {
    if (m_runner == nullptr) return;
    if (!m_runner->IsWading()) {
        UpdateActive(dt);
        // The first wading frame spawns a wave at once.
        m_spawnTimer = 10.0f;
        return;
    }
    m_spawnTimer += dt;
    // A speed of 0 gives no interval to wait out (and 0 / 0 none at all).
    const float interval = settings.speedFactor / m_runner->GetSpeed();
    if (!std::isnan(interval) && interval < m_spawnTimer) {
        SpawnWave();
        m_spawnTimer = 0.0f;
    }
    UpdateActive(dt);
}

void TQTrackFieldWaterWaves::UpdateActive(float dt) {
    const float d = m_runner != nullptr && m_runner->IsFacingBack() ? -1.0f : 1.0f;
    const float speed = m_runner != nullptr ? m_runner->GetSpeed() : 0.0f;
    // Read once: the port's calls do not change the settings.
    const float lifeTime = settings.waveLifeTime;
    ITQMinigameServices& port = m_services;
    // The same drift for every wave of the frame.
    const float drift = -d * speed * dt / 5.0f;
    // Each wave ages and drifts, its place with it; each run of moved
    // waves goes to the port in one call, and the expired ones afterwards
    // go back to the entity pool in their order (not to the free list),
    // unmoved.
    Wave* waves = m_active.data();
    MinigamePointWrite* places = m_places.data();
    const size_t count = m_active.size();
    bool expired = false;
    size_t run = 0;
    const auto send = [&](size_t stop) {
        if (stop > run)
            port.SetPointProperties(trackfield_property::kPosition,
                                    std::span<const MinigamePointWrite>(places + run, stop - run));
    };
    for (size_t i = 0; i < count; ++i) {
        Wave& wave = waves[i];
        wave.age += dt;
        const bool over = wave.age > lifeTime;
        const float before = wave.y;
        if (!over) wave.y += drift;
        places[i].y = wave.y;
        // Only a wave that moved is placed again; across and up it stays
        // where it was spawned.
        if (over || wave.y == before || wave.entity == kNoMinigameEntity) [[unlikely]] {
            expired = expired || over;
            send(i);
            run = i + 1;
        }
    }
    send(count);
    if (!expired) return;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (waves[i].age > lifeTime) {
            port.SetEntityVisible(waves[i].entity, false);
            port.DespawnEntity(waves[i].entity);
            continue;
        }
        places[kept] = places[i];
        waves[kept++] = waves[i];
    }
    m_active.resize(kept);
    m_places.resize(kept);
}

void TQTrackFieldWaterWaves::SpawnWave() {
    Wave wave;
    if (!m_free.empty()) {
        wave = m_free.front();
        m_free.erase(m_free.begin());
    } else {
        wave.entity = SpawnEntity();
    }
    m_services.ResetAnimation(wave.entity);
    m_services.RestartAnimation(wave.entity);
    const TQTrackFieldPoint& at = m_runner->GetPosition();
    const float d = m_runner->IsFacingBack() ? -1.0f : 1.0f;
    wave.age = 0.0f;
    wave.y = at.y + d * m_runner->GetSpeed() * settings.posAdjustFactor;
    wave.x = at.x - 0.1f;
    wave.z = at.z + 1.1f;
    m_services.SetPointProperty(wave.entity, trackfield_property::kPosition, wave.x, wave.y, wave.z);
    m_services.SetBoolProperty(wave.entity, trackfield_property::kHighlight, false);
    m_services.SetBoolProperty(wave.entity, trackfield_property::kShadowed, false);
    m_services.SetEntityVisible(wave.entity, true);
    m_active.push_back(wave);
    m_places.push_back({wave.entity, wave.x, wave.y, wave.z});
}

void TQTrackFieldWaterWaves::Clear() {
    for (std::vector<Wave>* list : {&m_free, &m_active}) {
        for (const Wave& wave : *list) m_services.DespawnEntity(wave.entity);
        list->clear();
    }
    m_places.clear();
}
