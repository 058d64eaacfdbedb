// The block slider's explosions: combo, score, sounds, explosion and
// distortion effects, the centre score, the camera's shake and focus, the
// combo flash and the bonus for a cleared board.
#include <algorithm>
#include <cstdio>

#include "game/minigames/slider/SuperSliderBoard.h"
#include "tov/Math/Random.h"

namespace {

// The strings' colours (and a grey seventh).
constexpr SliderColour kStringColours[7] = {
    {0.99f, 0.0f, 0.13f, 1.0f}, {0.97f, 0.84f, 0.0f, 1.0f}, {0.0f, 0.65f, 0.92f, 1.0f},
    {0.93f, 0.61f, 0.0f, 1.0f}, {0.09f, 0.91f, 0.09f, 1.0f}, {0.64f, 0.0f, 1.0f, 1.0f},
    {0.25f, 0.25f, 0.25f, 1.0f}};
// Squared distances, since UpdateCameraFocus compares them with SquaredDistance: 57000 is reached
// about 239 units from the target. Indexed by focusIndex, capped at 3.
constexpr float kFocusThresholds[4] = {70000.0f, 630000.0f, 57000.0f, 50000.0f};

// The sum is formed in 64 bits before the cap, so two large scores cannot wrap. There is no lower
// bound.
int32_t SaturatedAdd(int32_t score, int64_t points) {
    return int32_t(std::min<int64_t>(int64_t(score) + points, SuperSlider_Board::kMaxScore));
}

float SquaredDistance(const SliderPoint& a, const SliderPoint& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

SliderPoint Approach(const SliderPoint& from, const SliderPoint& to, float dt, float lag) {
    const float w = dt + lag;
    return {(from.x * lag + to.x * dt) / w, (from.y * lag + to.y * dt) / w,
            (from.z * lag + to.z * dt) / w};
}

}  // namespace

int32_t SuperSlider_Board::TotalScore() const { return SaturatedAdd(bankedScore, pendingScore); }

// Keeps the last level reached, so the levels must ascend for the result to be the largest one. A
// count below the first level also gives 0, as does an empty table.
int32_t SuperSlider_Board::BubbleIndex(int32_t count) const {
    int32_t index = 0;
    for (size_t i = 0; i < tuning.bubbleLevels.size(); ++i) {
        if (count >= tuning.bubbleLevels[i]) index = int32_t(i);
    }
    return index;
}

// Compares strictly, unlike BubbleIndex: a count equal to a level stays on the index before it.
int32_t SuperSlider_Board::DistortionIndex(int32_t count) const {
    int32_t index = 0;
    for (size_t i = 0; i < tuning.distortionLevels.size(); ++i) {
        if (count > tuning.distortionLevels[i]) index = int32_t(i);
    }
    return index;
}

// An empty group scores nothing and leaves the combo alone, but still passes through RemoveCubes
// and the effects before the early return.
void SuperSlider_Board::ExplodeCubes(const std::vector<SuperSlider_CubeRef>& group) {
    const int32_t n = int32_t(group.size());
    if (n >= 1) {
        combo += 1;
        explosions += 1;
        // The previous explosion's points are banked before the new ones replace them, so
        // TotalScore loses nothing in between.
        if (pendingScore != 0) {
            bankedScore = SaturatedAdd(bankedScore, pendingScore);
            pendingScore = 0;
        }
        // 64-bit: a large group late in a long chain passes 32 bits.
        const int64_t points = std::min<int64_t>(
            int64_t(n) * (int64_t(level) + 1) * (int64_t(combo) - 1) * 100, kMaxScore);
        // The combo was raised above, so the first explosion of a chain has factor 0 and scores
        // nothing. Four cubes at level 2 with combo 3 give 4 * 3 * 2 * 100 = 2400.
        runningScore = SaturatedAdd(runningScore, points);
        pendingScore = int32_t(points);
        if (onExplosion) onExplosion(n, combo, pendingScore);
    }
    std::array<int32_t, 6> counts{};
    // The board's own list, emptied and refilled: an explosion allocates
    // nothing once the board has seen one as large.
    std::vector<ExplodedCube>& records = m_exploded;
    records.clear();
    SliderPoint sum;
    for (const SuperSlider_CubeRef& cube : group) {
        if (cube->colour >= 0 && cube->colour < 6) ++counts[size_t(cube->colour)];
        // Position and colour are copied before RemoveCubes runs, because the effects are played
        // after the cubes have left the board.
        records.push_back({cube->position, cube->colour});
        sum.x += cube->position.x;
        sum.y += cube->position.y;
        sum.z += cube->position.z;
        calmTimer = 0.0f;
    }
    RemoveCubes(group);
    // On a tie the lowest colour index wins, and 0 results when no cube had a colour from 0 to 5.
    const int32_t dominant =
        int32_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
    PlayExplosionEffects(records);
    // Past this point n is a divisor, so an empty group must leave here.
    if (n == 0) return;
    for (MinigameEntityId marker : owner.effects.pairedEntities) owner.world.SetVisible(marker, false);
    owner.effects.ShowBonusScore(n, combo - 1);
    const SliderPoint average{sum.x / float(n), sum.y / float(n), sum.z / float(n)};
    if (combo >= 3) PlayDistortion(DistortionIndex(n), average);
    char text[64];
    // The suffix is the score factor, capped at 10: combo 1 plays 0, combo 5 plays 4, combo 11 and
    // above play 10.
    std::snprintf(text, sizeof text, "Play_Sslider_combo_%d", combo < 11 ? combo - 1 : 10);
    owner.world.PostSound(text);
    float x = 0.0f, y = 0.0f;
    // A centre that cannot be projected to the screen costs the message alone; the sounds, shake
    // and flash below still follow.
    if (owner.world.WorldToScreen(average, x, y)) {
        if (owner.instrument.leftHanded) x = 1.0f - x;
        SuperSlider_Message message;
        // Shows the factors of the points, with the hundred folded into the level: 4 X 300 X 2 for
        // the 2400 shown as second text. The two agree unless the points were capped.
        std::snprintf(text, sizeof text, "%d X %d X %d", n, level * 100 + 100, combo - 1);
        message.text = text;
        std::snprintf(text, sizeof text, "%d", pendingScore);
        message.secondText = text;
        message.kind = 2;
        message.x = x;
        message.y = y;
        owner.effects.PostMessage(message);
    }
    // The effects grow with the chain: a shake at exactly 4, the camera focus from 5, the flash on
    // top of it from 6.
    if (combo == 4) owner.world.ShakeCamera("CameraShake");
    if (combo >= 5) StartCameraFocus(combo - 5, average);
    if (combo >= 6) {
        flashTimer = 0.0f;
        flash = true;
        flashColour = kStringColours[std::clamp(dominant, 0, 6)];
    }
    const int32_t bubble = BubbleIndex(n);
    static constexpr const char* kClearSounds[3] = {
        "Play_Superslider_clear_sm", "Play_Superslider_clear_mid", "Play_Superslider_clear_big"};
    // The level table may hold more than three entries; a higher index plays no clear sound.
    if (bubble < 3) owner.world.PostSound(kClearSounds[bubble]);
    HighlightString(average, bubble, dominant);
    owner.world.PostSound("Play_Superslider_bubble");
    // Must come after RemoveCubes, since it tests whether the cube list is empty.
    AwardClearedBoard();
}

void SuperSlider_Board::PlayExplosionEffects(const std::vector<ExplodedCube>& records) {
    const int32_t effectLevel = std::min(BubbleIndex(int32_t(records.size())), 2);
    for (const ExplodedCube& record : records) {
        // A colour past the six has no explosion set.
        if (record.colour < 0 || record.colour > 5) continue;
        // Three pools per colour, ordered by size: colour 2 at effect level 1 uses pool 7. This is
        // why the level is capped at 2 above.
        SuperSlider_EffectPool& pool = owner.effects.explosions[size_t(record.colour * 3 + effectLevel)];
        owner.effects.PlayEffect(record.position, pool.Next(), pool.name);
    }
}

void SuperSlider_Board::PlayDistortion(int32_t index, const SliderPoint& at) {
    if (index < 0 || index >= 3) return;
    SuperSlider_EffectPool& pool = owner.effects.smallPools[size_t(index)];
    owner.effects.PlayScaledEffect(at, pool.Next(), 0.5f, pool.name);
}

// The bonus ignores the combo: a board cleared at level 2 adds 30000. It goes straight to
// bankedScore, so pendingScore still holds the explosion's own points.
void SuperSlider_Board::AwardClearedBoard() {
    if (!cubes.empty()) return;
    const int64_t bonus = (int64_t(level) + 1) * 10000;
    std::string text;
    auto list = owner.messages.find("ClearCondition");
    // The empty list is excluded because its size is the divisor of the random pick. Without a
    // text the message shows just the bonus.
    if (list != owner.messages.end() && !list->second.empty()) {
        text = list->second[size_t(tov::CRand()) % list->second.size()];
    }
    char line[32];
    std::snprintf(line, sizeof line, "\n+ %d", int32_t(bonus));
    SuperSlider_Message message;
    message.text = text + line;
    message.kind = owner.instrument.leftHanded ? 0 : 1;
    owner.effects.PostMessage(message);
    bankedScore = SaturatedAdd(bankedScore, bonus);
}

// Alpha rises for 0.2 s and falls for another 0.2 s; at 0.3 s it is (0.4 - 0.3) / 0.2 = 0.5.
void SuperSlider_Board::UpdateFlash(float dt) {
    if (!flash) return;
    flashTimer += dt;
    const float t = flashTimer;
    float alpha = 0.0f;
    if (t < 0.2f) {
        alpha = std::min(t / 0.2f, 1.0f);
    } else if (t < 0.4f) {
        alpha = std::min((0.4f - t) / 0.2f, 1.0f);
    } else {
        // Alpha is still 0 here and is written below once more, so the overlay ends fully
        // transparent.
        flash = false;
    }
    SliderColour colour = flashColour;
    colour.a = alpha;
    if (overlaysAttached) owner.world.SetFadeColour(colour);
}

// focusTarget has to be set before SwitchFocusEffect, which projects it to place the effect on the
// screen.
void SuperSlider_Board::StartCameraFocus(int32_t index, const SliderPoint& at) {
    focusTarget = {at.x - 10.0f, at.y, at.z};
    focusState = 1;
    focusIndex = index;
    focusRamp = 0.0f;
    SwitchFocusEffect(true);
}

void SuperSlider_Board::SwitchFocusEffect(bool on) {
    if (!on) {
        owner.world.SetFocusEffect(false, 0.0f, 0.0f);
        return;
    }
    // The strength at switch-on becomes the base that StepFocusStrength scales, so it is read
    // before the ramp starts writing.
    focusBase = owner.world.FocusStrength();
    float x = 0.5f, y = 0.5f;
    owner.world.WorldToScreen(focusTarget, x, y);
    owner.world.SetFocusEffect(true, x, 1.0f - y);
}

// The ramp moves by 2 per second, so a full rise or fall takes half a second. At ramp 0.5 on the
// way in, the strength is 0.75 of focusBase.
void SuperSlider_Board::StepFocusStrength(float dt) {
    if (focusState == 1) {
        focusRamp += 2.0f * dt;
        if (focusRamp <= 1.0f) {
            owner.world.SetFocusStrength(focusRamp * focusBase * 1.5f);
        } else {
            focusRamp = 1.0f;
        }
    } else if (focusState == 3) {
        focusRamp -= 2.0f * dt;
        if (focusRamp >= 0.0f) {
            owner.world.SetFocusStrength(focusRamp * focusBase);
        } else {
            focusRamp = 0.0f;
        }
    }
}

// Runs 1 (move in), 2 (hold), 3 (move home), then 0 (idle). Without a camera position the state
// and its timers stand still.
void SuperSlider_Board::UpdateCameraFocus(float dt) {
    SliderPoint camera;
    if (!owner.world.CameraPosition(camera)) return;
    switch (focusState) {
        case 1: {
            StepFocusStrength(dt);
            owner.cameraMovePending = false;
            camera = Approach(camera, focusTarget, dt, 0.4f);
            owner.world.SetCameraPosition(camera);
            // Longer chains keep raising focusIndex, so it is capped to the table: combo 9 gives
            // index 4 and reads entry 3.
            if (SquaredDistance(camera, focusTarget) < kFocusThresholds[std::min(focusIndex, 3)]) {
                focusState = 2;
                focusHold = 0.0f;
            }
            break;
        }
        case 2:
            focusHold += dt;
            if (focusHold > 0.1f) focusState = 3;
            break;
        case 3: {
            StepFocusStrength(dt);
            // Home is worked out anew on each step, so the return follows a grid that is widening
            // meanwhile. The small lag makes it quick: a 0.02 s frame covers half the remaining
            // way.
            const SliderPoint home = owner.geometry.CameraHome(GetWideningProgress());
            camera = Approach(camera, home, dt, 0.02f);
            owner.world.SetCameraPosition(camera);
            if (SquaredDistance(camera, home) < 1.0f) {
                SwitchFocusEffect(false);
                focusState = 0;
            }
            break;
        }
        default:
            break;
    }
}
