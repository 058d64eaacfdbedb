// The runner's water waves.
#include "game/minigames/lanedash/TrackFieldWaterWaves.h"

#include <algorithm>
#include <array>
#include <bit>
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
    // Each wave ages and drifts, in one pass over the dense ages and places
    // without a branch (a few waves at a time), which flags the waves that
    // expired or did not move; their places for the port take the new y.
    const size_t count = m_active.size();
    float* ages = m_ages.data();
    float* ys = m_ys.data();
    int32_t* flags = m_flags.data();
    int32_t any = 0;
    const int32_t driftBits = std::bit_cast<int32_t>(drift);
    for (size_t i = 0; i < count; ++i) {
        const float age = ages[i] + dt;
        ages[i] = age;
        // An expired wave stays: its drift is masked to 0.
        const int32_t over = -int32_t(age > lifeTime);
        const float before = ys[i];
        const float y = before + std::bit_cast<float>(driftBits & ~over);
        ys[i] = y;
        flags[i] = (over & 1) | (int32_t(y == before) << 1);
        any |= flags[i];
    }
    MinigamePointWrite* places = m_places.data();
    Wave* waves = m_active.data();
    for (size_t i = 0; i < count; ++i) places[i].y = ys[i];
    // Only a wave that moved is placed again (across and up it stays where
    // it was spawned); each run of moved waves goes to the port in one
    // call, and the expired ones afterwards go back to the entity pool in
    // their order (not to the free list), unmoved.
    if (any == 0 && m_entityless == 0) {
        if (count > 0)
            port.SetPointProperties(trackfield_property::kPosition,
                                    std::span<const MinigamePointWrite>(places, count));
        return;
    }
    size_t run = 0;
    const auto send = [&](size_t stop) {
        if (stop > run)
            port.SetPointProperties(trackfield_property::kPosition,
                                    std::span<const MinigamePointWrite>(places + run, stop - run));
    };
    bool expired = false;
    for (size_t i = 0; i < count; ++i) {
        if (flags[i] != 0 || places[i].entity == kNoMinigameEntity) {
            expired = expired || (flags[i] & 1) != 0;
            send(i);
            run = i + 1;
        }
    }
    send(count);
    if (!expired) return;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (ages[i] > lifeTime) {
            port.SetEntityVisible(waves[i].entity, false);
            port.DespawnEntity(waves[i].entity);
            if (waves[i].entity == kNoMinigameEntity) --m_entityless;
            continue;
        }
        places[kept] = places[i];
        ages[kept] = ages[i];
        ys[kept] = ys[i];
        waves[kept++] = waves[i];
    }
    m_active.resize(kept);
    m_places.resize(kept);
    m_ages.resize(kept);
    m_ys.resize(kept);
    m_flags.resize(kept);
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
    const float y = at.y + d * m_runner->GetSpeed() * settings.posAdjustFactor;
    wave.x = at.x - 0.1f;
    wave.z = at.z + 1.1f;
    m_services.SetPointProperty(wave.entity, trackfield_property::kPosition, wave.x, y, wave.z);
    m_services.SetBoolProperty(wave.entity, trackfield_property::kHighlight, false);
    m_services.SetBoolProperty(wave.entity, trackfield_property::kShadowed, false);
    m_services.SetEntityVisible(wave.entity, true);
    m_active.push_back(wave);
    m_places.push_back({wave.entity, wave.x, y, wave.z});
    m_ages.push_back(0.0f);
    m_ys.push_back(y);
    m_flags.push_back(0);
    if (wave.entity == kNoMinigameEntity) ++m_entityless;
}

void TQTrackFieldWaterWaves::Clear() {
    for (std::vector<Wave>* list : {&m_free, &m_active}) {
        for (const Wave& wave : *list) m_services.DespawnEntity(wave.entity);
        list->clear();
    }
    m_places.clear();
    m_ages.clear();
    m_ys.clear();
    m_flags.clear();
    m_entityless = 0;
}
