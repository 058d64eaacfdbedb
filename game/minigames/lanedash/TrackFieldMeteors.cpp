// The lane dash's meteor showers.
#include "game/minigames/lanedash/TrackFieldMeteors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tov/Math/Random.h"

namespace tp = trackfield_property;

namespace {

// Runs a shower's meteors from spawn to despawn. Spawn creates each entity up front, hidden and
// paused, with its start point, direction and speed fixed and a timer at or below zero. Update
// then moves every timer on, reveals a meteor once its timer passes zero, flies it in a straight
// line and despawns it when its lifetime is over. SetPlayer and the camera's y must be set before
// Spawn to affect a shower, since meteors already spawned keep their values.
constexpr float kPi = 3.14159265358979f;

}  // namespace

// A null path is replaced because building a std::string from a null pointer is undefined.
TQTrackFieldMeteors::TQTrackFieldMeteors(ITQMinigameServices& services, const char* configPath)
    : m_services(services), m_configPath(configPath != nullptr ? configPath : "") {
    Load();
}

// Cleared by the game's play reset; at the session's end its pools release
// whatever remains.
TQTrackFieldMeteors::~TQTrackFieldMeteors() = default;

void TQTrackFieldMeteors::Load() {
    ReadMeteorSettings(m_services, m_configPath.c_str(), settings);
}

void TQTrackFieldMeteors::SetPlayer(bool inverted, bool leftHanded, int32_t laneCount) {
    m_inverted = inverted;
    m_leftHanded = leftHanded;
    // At least 1, because Spawn takes the meteor's index modulo this count to choose a model.
    m_laneCount = std::clamp(laneCount, 1, 6);
}

TQTrackFieldPoint TQTrackFieldMeteors::PickStartPoint(int32_t side) const {
    float ys[3] = {settings.startY, settings.startYL, settings.startYR};
    float b = float(tov::CRand()) / float(tov::kRandMax);
    // Keeps the draw out of the band between 0.4 and 0.7, save for its exact bounds: 0.65 becomes
    // 0.95 and 0.5 becomes 0.1.
    if (b > 0.6f && b < 0.7f) {
        b += 0.3f;
    } else if (b > 0.4f && b < 0.6f) {
        b -= 0.4f;
    }
    // A range of 0 spreads nothing: every meteor starts at the start point.
    const uint32_t range = settings.startRange;
    auto spread = [range]() { return range > 0 ? float(uint32_t(tov::CRand()) % range) : 0.0f; };
    // Wraps any side into 0..2, negatives included: -1 gives 2.
    const size_t s = size_t(((side % 3) + 3) % 3);
    TQTrackFieldPoint p;
    p.x = settings.startX - b * float(range) * 80.0f;
    p.y = spread() + ys[s];
    p.z = spread() + settings.startZ;
    if (m_leftHanded) {
        // Left-handed, sides 1 and 2 trade their start heights, then the height is reflected about
        // the camera: with the camera at 10, 30 becomes -10.
        std::swap(ys[1], ys[2]);
        p.y = spread() + ys[s];
        p.y = 2.0f * m_cameraY - p.y;
    }
    return p;
}

void TQTrackFieldMeteors::Spawn(uint32_t distance, int32_t side, float metres) {
    // Whole hundreds only: 250 gives 2 meteors, and below 100 none spawn, though the sound still
    // plays.
    const uint32_t count = std::min(distance / 100, settings.maxCount);
    for (uint32_t m = 0; m < count; ++m) {
        Meteor meteor;
        // Staggers the shower: with a gap of 0.5 the timers start at 0, -0.5, -1.
        meteor.timer = -settings.spawnGap * float(m);
        meteor.position = PickStartPoint(side);
        char model[48];
        std::snprintf(model, sizeof model, "TQGame_TrackField_Meteor_%d", int32_t(m % uint32_t(m_laneCount)));
        meteor.entity = m_services.SpawnEntity(model);
        m_services.SetPointProperty(meteor.entity, tp::kPosition, meteor.position.x, meteor.position.y,
                                    meteor.position.z);
        m_services.SetBoolProperty(meteor.entity, trackfield_property::kHighlight, false);
        m_services.SetBoolProperty(meteor.entity, trackfield_property::kShadowed, false);
        // The trail's particles are drawn after the sky's spheres.
        for (const char* node : {"PArray01", "PArray02", "PArray03"})
            m_services.SetNodeAlphaSorting(meteor.entity, node, 1020);
        // A spread of 0 degrees flies every meteor at -70.
        const uint32_t degree = settings.degree;
        const int64_t draw = degree > 0 ? int64_t(uint32_t(tov::CRand()) % (2 * degree)) : 0;
        // With a degree of 10 the draw is 0..19, so the angle runs from -80 to -61. The signed
        // 64-bit draw lets the subtraction go below zero.
        float angle = float(draw - 70 - int64_t(degree));
        const float rad = std::fabs(angle) * kPi / 180.0f;
        meteor.direction = {0.0f, -std::sin(rad), -std::cos(rad)};
        if (m_leftHanded) {
            angle = -angle;
            meteor.direction.y = -meteor.direction.y;
        }
        meteor.angle = angle;
        m_services.SetPointProperty(meteor.entity, tp::kDirection, angle, 0.0f, 0.0f);
        m_services.SetEntityVisible(meteor.entity, false);
        m_services.PauseAnimation(meteor.entity, true);
        // The sine is 0 at 0 metres and peaks at 4000, where the speed is (1 + maxMul) times the
        // base.
        meteor.speed = settings.speed +
                       std::sin(metres * (kPi / 2.0f) / 4000.0f) * settings.speed * float(settings.maxMul);
        m_meteors.insert(m_meteors.begin(), meteor);
    }
    m_services.PostSoundEvent("Play_MST_Star_pass_by");
}

void TQTrackFieldMeteors::Update(float dt) {
    for (Meteor& meteor : m_meteors) {
        meteor.timer += dt;
        if (!meteor.started) {
            if (meteor.timer > 0.0f) {
                m_services.ResetAnimation(meteor.entity);
                m_services.RestartAnimation(meteor.entity);
                m_services.PauseAnimation(meteor.entity, false);
                m_services.SetEntityVisible(meteor.entity, true);
                meteor.started = true;
            }
            // The first movement comes on the next update, so a meteor is revealed exactly at its
            // start point.
            continue;
        }
        if (meteor.timer >= settings.lifeTime) {
            meteor.finished = true;
            continue;
        }
        meteor.position.x += meteor.direction.x * meteor.speed * dt;
        meteor.position.y += meteor.direction.y * meteor.speed * dt;
        meteor.position.z += meteor.direction.z * meteor.speed * dt;
        m_services.SetPointProperty(meteor.entity, tp::kPosition, meteor.position.x, meteor.position.y,
                                    meteor.position.z);
    }
    // Erasing waits for this second pass, as it would invalidate the range loop above.
    for (auto it = m_meteors.begin(); it != m_meteors.end();) {
        if (it->finished) {
            m_services.DespawnEntity(it->entity);
            it = m_meteors.erase(it);
        } else {
            ++it;
        }
    }
}

void TQTrackFieldMeteors::Clear() {
    for (const Meteor& meteor : m_meteors) m_services.DespawnEntity(meteor.entity);
    m_meteors.clear();
}
