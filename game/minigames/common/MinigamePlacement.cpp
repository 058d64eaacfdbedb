// Placement, tracking, the property writers and the bomb-defusing game's
// helpers.
#include "game/minigames/common/MinigamePlacement.h"

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero into the signed 32-bit range; high levels and
// combos would otherwise wrap the shown score.
int32_t SaturatedInt32(double value) {
    // NaN compares false with both bounds, so without this test it would reach the cast at the
    // end, where converting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    // The bounds are compared as doubles before casting, because a cast from a double outside the
    // int32_t range is undefined too. A value of 3e9 therefore comes back as 2147483647.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// Stores the value when it beats the stored one (unsigned), when nothing is
// stored yet or when forced.
void Raise(ITQMinigameServices& services, MinigameEntityId entity, uint32_t property, uint32_t value,
           bool force) {
    if (entity == kNoMinigameEntity || value == minigame_placement::kUnset) return;
    uint32_t stored = minigame_placement::kUnset;
    // A failed read counts as nothing stored, whatever the call left in the variable. With 5
    // stored, a value of 3 is dropped unless forced, and 8 replaces it.
    if (!services.GetUIntProperty(entity, property, stored)) stored = minigame_placement::kUnset;
    if (force || stored == minigame_placement::kUnset || value > stored) {
        services.SetUIntProperty(entity, property, value);
    }
}

}  // namespace

// The length is read once, here, so a record keeps the length its sequence had at registration.
// The same entity may be appended more than once and then has several records.
void TQSequenceTracker::Append(MinigameEntityId entity, bool repeat) {
    TQTrackedEntity record;
    record.entity = entity;
    record.length = m_services.GetSequenceLength(entity, 0);
    record.repeat = repeat;
    m_records.push_back(record);
}

void TQSequenceTracker::PlayEntitySequence(MinigameEntityId entity, const TQVector3& position,
                                           bool repeat) {
    if (entity == kNoMinigameEntity) return;
    m_services.SetPointProperty(entity, minigame_placement::kPositionProperty, position.x, position.y,
                                position.z);
    m_services.SetEntityVisible(entity, true);
    Append(entity, repeat);
}

void TQSequenceTracker::TrackEntity(MinigameEntityId entity) {
    if (entity == kNoMinigameEntity) return;
    m_services.SetEntityVisible(entity, true);
    Append(entity, false);
}

// The loop has to end right after the erase, which invalidates its iterator.
void TQSequenceTracker::UntrackEntity(MinigameEntityId entity) {
    if (entity == kNoMinigameEntity) return;
    for (auto at = m_records.begin(); at != m_records.end(); ++at) {
        if (at->entity != entity) continue;
        m_services.SetEntityVisible(entity, false);
        m_records.erase(at);
        return;
    }
}

// The animation is paused even when the entity has no record. Where it has several, the loop
// rewrites them all, since it does not stop at the first match.
void TQSequenceTracker::FreezeTrackedEntity(MinigameEntityId entity, float time) {
    if (entity == kNoMinigameEntity) return;
    TQPauseEntityAnimation(m_services, entity, true);
    for (TQTrackedEntity& record : m_records) {
        if (record.entity != entity) continue;
        record.repeat = false;
        record.length = time;
        record.elapsed = 0.0f;
    }
}

void TQHideEntitySlots(ITQMinigameServices& services, const std::array<MinigameEntityId, 12>& slots) {
    for (MinigameEntityId entity : slots) {
        if (entity != kNoMinigameEntity) services.SetEntityVisible(entity, false);
    }
}

void TQPauseEntityAnimation(ITQMinigameServices& services, MinigameEntityId entity, bool paused) {
    if (entity != kNoMinigameEntity) services.PauseAnimation(entity, paused);
}

// The name is asked for as long as it is still empty, so entities without a name are listed but do
// not block a later one from supplying it.
void TQNamedEntityList::Add(ITQMinigameServices& services, MinigameEntityId entity) {
    if (entity == kNoMinigameEntity) return;
    entities.push_back(entity);
    if (name.empty()) services.GetStringProperty(entity, minigame_placement::kNameProperty, name);
}

void TQStoreUnsignedValue(ITQMinigameServices& services, MinigameEntityId entity, uint32_t value) {
    if (entity != kNoMinigameEntity) services.SetUIntProperty(entity, minigame_placement::kUnsignedValue, value);
}

void TQStoreSignedValue(ITQMinigameServices& services, MinigameEntityId entity, int32_t value) {
    if (entity != kNoMinigameEntity) services.SetIntProperty(entity, minigame_placement::kSignedValue, value);
}

void TQRaiseValue(ITQMinigameServices& services, MinigameEntityId entity, uint32_t value) {
    Raise(services, entity, minigame_placement::kRaisedValue, value, false);
}

void TQRaiseOrForceValue(ITQMinigameServices& services, MinigameEntityId entity, uint32_t value,
                         bool force) {
    Raise(services, entity, minigame_placement::kForcedValue, value, force);
}

void TQMarkStarted(ITQMinigameServices& services, MinigameEntityId entity, uint32_t value) {
    if (entity == kNoMinigameEntity) return;
    services.SetUIntProperty(entity, minigame_placement::kStartValue, value);
    services.SetBoolProperty(entity, minigame_placement::kStarted, true);
}

void TQBombDefuserResetLightFade(TQBombDefuserState& game) {
    game.lightLevel = 0.0f;
    game.lightTarget = 0.0f;
    game.lightFade = 0;
    if (game.light != nullptr) game.light->SetDimmer(0.0f);
}

void TQBombDefuserStoreCameraHome(TQBombDefuserState& game, const TQMinigameCamera& camera) {
    game.cameraHome = camera.GetPosition();
    game.cameraPosition = camera.GetPosition();
    game.cameraTarget = camera.GetPosition();
    game.cameraMove = 0;
}

// The index starts at -1, so the first call selects wire 0. It keeps growing past the end of the
// list, where the bounds check leaves the current wire alone while the noise fields are still
// cleared.
void TQBombDefuserNextWire(TQBombDefuserState& game) {
    ++game.wireIndex;
    if (game.wireIndex >= 0 && static_cast<size_t>(game.wireIndex) < game.wires.size()) {
        game.wire = game.wires[static_cast<size_t>(game.wireIndex)];
    }
    game.noiseTime = 0.0f;
    game.noiseFlag = false;
}

// With 12.5 seconds left at level 25 the multiplier is 20, and the time score is 12.5 * 100 * 25 *
// 20 = 625000.
void TQBombDefuserScoreDefusedBomb(TQBombDefuserState& game, int32_t level, int32_t combo) {
    game.shownTime = game.remainingTime;
    // Integer division rounds the level down to a multiple of ten: 25 gives 20. Levels 1 to 9 give
    // 0, which would wipe out the time score, so they use 1.
    int32_t multiplier = (level / 10) * 10;
    if (multiplier == 0) multiplier = 1;
    game.timeScore = SaturatedInt32(static_cast<double>(game.remainingTime) * 100.0 * level * multiplier);
    game.perfectScore = 0;
    if (game.perfect) {
        // The product is saturated before the bonus is applied and the result is saturated again.
        // A combo of 8 at level 25 gives 20000, and a bonus of 2.0 makes it 40000.
        const int32_t product = SaturatedInt32(static_cast<double>(combo) * level * 100.0);
        game.perfectScore = SaturatedInt32(static_cast<double>(product) * game.perfectBonus);
    }
}
