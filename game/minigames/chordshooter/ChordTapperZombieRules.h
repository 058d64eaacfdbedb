// The chord shooter's zombie and gun rules that do not touch the scene: the
// gait a walking speed takes, the reaction a hit draws from the player's
// rating, the laugh of a landing, the mound's and the gun's state guards,
// and the list of screen points escaping zombies jump at.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "game/minigames/chordshooter/ChordTapperConfig.h"
#include "game/minigames/chordshooter/ChordTapperGrid.h"

namespace chordshooter {

// How a zombie covers the ground at velocity x `v` (units a second): the
// two sequences it picks one of, the speed they play at and whether its
// running is heard.
struct Gait {
    const char* first = "";
    const char* second = "";
    float speed = 0.0f;
    bool runSound = false;
};
Gait GaitOf(float v);

// The reaction of a hit zombie for a draw `r` (0..1) and the player's
// rating: explode below the rating's explode share, fall back below that
// plus its fall-back share, else fall forward. A rating not in the map
// has no shares.
int32_t HitReaction(float r, const std::map<int32_t, ChordTapperReactionMap>& ratings, int32_t rating);

// The laugh of a zombie landing at screen x value `x` (the target's x / 0.6).
const char* LaughOf(float x);

// Mound states: 0 underground, 1 growing, 2 grown, 3 shrinking, 4 shrunk.
// The current state is not entered again, and only a risen mound shrinks.
bool MoundAccepts(int32_t current, int32_t next);

// The gun's states: 0 lowered, 1 raised, 2 holding, 3 firing, 4 missing.
// A repeated state changes nothing (its level neither); the sounds of a
// change are answered in posting order.
struct GunState {
    int32_t state = 0;
    int32_t level = 2;

    bool Set(int32_t next, int32_t fireLevel, std::vector<const char*>& sounds);
    // From firing or missing to holding; answers the state it found.
    int32_t StopFiring(std::vector<const char*>& sounds);
};

// The points escaping zombies jump at, from the configuration's screen
// points (y counted from the bottom) and its escape distance share.
struct JumpTarget {
    int32_t id = 0;
    GridVector offset;
    float angle = 0.0f;
    float screenX = 0.0f;
    float screenY = 0.0f;
};

class ChordTapper_JumpTargets {
public:
    explicit ChordTapper_JumpTargets(const ChordTapper_Config& config);

    // The unit direction of the camera's viewing ray through a screen
    // point (x, y in 0..1).
    using RayOf = std::function<GridVector(float x, float y)>;
    // Targets at the camera's distance from the view point, shortened by
    // the escape share, along each point's ray.
    void BuildJumpTargets(float cameraDistance, const RayOf& ray);

    // The next target, from the first again after the last; a zero target
    // when none was built.
    JumpTarget NextJumpTarget();
    void RewindJumpTargets() { next_ = 0; }
    const std::vector<JumpTarget>& Targets() const { return targets_; }

private:
    std::vector<ChordTapper_HitPoint> points_;
    float escapeShare_ = 0.0f;
    std::vector<JumpTarget> targets_;
    size_t next_ = 0;
};

}  // namespace chordshooter
