// The chord shooter's zombie and gun rules.
#include "game/minigames/chordshooter/ChordTapperZombieRules.h"

#include "tov/Math/Random.h"

namespace chordshooter {

// Pure rules for the zombies and the gun: numbers and states go in, sequence names, reactions and
// sounds come out, and the caller does the playing. The state guards answer false and change
// nothing for a refused state. The jump targets are the stateful part: the screen points are
// prepared once, BuildJumpTargets turns them into offsets for a camera, and NextJumpTarget then
// hands these out in turn.
Gait GaitOf(float v) {
    Gait gait;
    if (v < 100.0f) {
        gait = {"ChordTapper_Zombie_Walk_01", "ChordTapper_Zombie_Walk_03", v / 70.0f, false};
    } else if (v < 150.0f) {
        gait = {"ChordTapper_Zombie_Run_01", "ChordTapper_Zombie_Run_02", v / 70.0f, false};
    } else {
        gait = {"ChordTapper_Zombie_Sprint_01", "ChordTapper_Zombie_Sprint_02", v / 200.0f, false};
    }
    // The bound is strict, so exactly 150 already sprints (at speed 0.75) but has no run sound.
    gait.runSound = v > 150.0f;
    return gait;
}

int32_t HitReaction(float r, const std::map<int32_t, ChordTapperReactionMap>& ratings,
                    int32_t rating) {
    float explode = 0.0f;
    float fallBack = 0.0f;
    if (auto found = ratings.find(rating); found != ratings.end()) {
        if (auto p = found->second.find(kReactionExplode); p != found->second.end()) explode = p->second;
        if (auto p = found->second.find(kReactionFallBack); p != found->second.end()) fallBack = p->second;
    }
    if (r < explode) return kReactionExplode;
    // The shares stack: with explode 0.25 and fall back 0.5, a draw of 0.2 explodes, 0.6 falls
    // back and 0.75 falls forward.
    if (r < explode + fallBack) return kReactionFallBack;
    return kReactionFallForward;
}

const char* LaughOf(float x) {
    if (x <= 0.22f) return "Play_laugh_left";
    if (x <= 0.4f) return "Play_laugh_mid_left";
    if (x <= 0.6f) return "Play_laugh_mid";
    if (x <= 0.8f) return "Play_laugh_mid_right";
    return "Play_laugh_right";
}

bool MoundAccepts(int32_t current, int32_t next) {
    if (next == current || next < 0 || next > 4) return false;
    return next != 3 || current == 1 || current == 2;
}

bool GunState::Set(int32_t next, int32_t fireLevel, std::vector<const char*>& sounds) {
    if (next == state || next < 0 || next > 4) return false;
    state = next;
    // Reached only on a real change of state, so a new level for the current state is dropped;
    // levels outside 0..2 are clamped.
    level = fireLevel < 0 ? 0 : (fireLevel > 2 ? 2 : fireLevel);
    switch (state) {
        case 0:
            sounds.push_back("Stop_Zarororo_gunshot");
            break;
        case 2:
            sounds.push_back("Stop_zombie_sream");
            sounds.push_back("Stop_Zarororo_gunshot");
            break;
        case 3:
            sounds.push_back("Play_zombie_sream");
            sounds.push_back("Play_Zarororo_gunshot");
            break;
        case 4:
            sounds.push_back("Play_Zarororo_gunshot");
            break;
        default:
            break;
    }
    return true;
}

int32_t GunState::StopFiring(std::vector<const char*>& sounds) {
    const int32_t found = state;
    if (found == 3 || found == 4) Set(2, 2, sounds);
    return found;
}

ChordTapper_JumpTargets::ChordTapper_JumpTargets(const ChordTapper_Config& config)
    : points_(config.hitPoints), escapeShare_(config.zombieEscapeDistancePercentage) {
    // Flips the copied points once, here, so building the targets again does not flip them back:
    // 0.75 from the bottom becomes 0.25 from the top.
    for (ChordTapper_HitPoint& point : points_) point.y = 1.0f - point.y;
}

void ChordTapper_JumpTargets::BuildJumpTargets(float cameraDistance, const RayOf& ray) {
    targets_.clear();
    next_ = 0;
    // A camera distance of 100 with an escape share of 0.2 puts the targets 80 along their rays.
    const float distance = cameraDistance * (1.0f - escapeShare_);
    for (const ChordTapper_HitPoint& point : points_) {
        const GridVector u = ray(point.x, point.y);
        targets_.push_back({point.id,
                            {u.x * distance, u.y * distance, u.z * distance},
                            point.angle - 10.0f,
                            point.x / 0.6f,
                            point.y / 0.6f});
    }
}

JumpTarget ChordTapper_JumpTargets::NextJumpTarget() {
    if (targets_.empty()) return JumpTarget{};
    // The index may rest one past the end after the last target, so it is wrapped before it is
    // used.
    if (next_ >= targets_.size()) next_ = 0;
    return targets_[next_++];
}

}  // namespace chordshooter
