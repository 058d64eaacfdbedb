// The block slider board's looks: board and guide colours, cube fades, the
// drop guide, column and landing markers, the catch, the string highlight
// with its flying score bubble, the rolling cube, the tutorial message, the
// string map and the drop.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/minigames/slider/SuperSliderBackground.h"
#include "game/minigames/slider/SuperSliderBoard.h"

namespace {

// Six decimals in plain notation, so 0.5 becomes "0.500000"; the HUD calls below take their
// numbers as text. snprintf bounds the write to the 32 bytes.
std::string Float6(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", double(value));
    return text;
}

// Indexed by cube colour. The lookup clamps to 0-6, so a colour above 6 takes the last, grey
// entry, while the per-string effect arrays below are clamped to 0-5.
constexpr SliderColour kGuideColours[7] = {
    {0.99f, 0.0f, 0.13f, 1.0f}, {0.97f, 0.84f, 0.0f, 1.0f}, {0.0f, 0.65f, 0.92f, 1.0f},
    {0.93f, 0.61f, 0.0f, 1.0f}, {0.09f, 0.91f, 0.09f, 1.0f}, {0.64f, 0.0f, 1.0f, 1.0f},
    {0.25f, 0.25f, 0.25f, 1.0f}};

}  // namespace

// The plane takes the colour with its own alpha; the board entities take the same red, green and
// blue at a fixed alpha of 0.4, whatever alpha was passed.
void SuperSlider_Board::SetBoardColour(const SliderColour& colour) {
    owner.world.SetNodeColour(boardPlane, "Plane04", colour, true);
    const SliderColour faint{colour.r, colour.g, colour.b, 0.4f};
    for (MinigameEntityId entity : boardEntities) {
        owner.world.SetNodeColour(entity, "Editable Poly", faint, true);
    }
}

void SuperSlider_Board::SetDropGuideColour(const SliderColour& colour) {
    owner.world.SetNodeColour(dropGuide, "Plane02", colour, true);
}

// The ratio is clamped to 0-1 and written to both node names of the cube's entity. ResetCubeFades
// writes 0 to undo a fade.
void SuperSlider_Board::SetCubeFade(const SuperSlider_CubeRef& cube, float ratio) {
    if (cube == nullptr) return;
    const float clamped = std::clamp(ratio, 0.0f, 1.0f);
    owner.world.SetNodeRatio(cube->entity, "SuperSlider_Box07", "disappearRatio", clamped);
    owner.world.SetNodeRatio(cube->entity, "Editable Poly", "disappearRatio", clamped);
}

void SuperSlider_Board::ResetCubeFades() {
    for (const SuperSlider_CubeRef& cube : cubes) SetCubeFade(cube, 0.0f);
}

void SuperSlider_Board::UpdateLandingMarker() {
    if (held == nullptr) return;
    SetDropGuideColour(kGuideColours[std::clamp(held->colour, 0, 6)]);
    // Stays 0 when no occupied cell lies below, so the marker then goes to the bottom row.
    int32_t landingRow = 0;
    // The first occupied cell met on the way down decides: held in row 12 with row 4 occupied and
    // 5-11 empty gives landing row 5.
    for (int32_t row = held->row - 1; row >= 0; --row) {
        if (!IsCellEmpty(row, held->column)) {
            landingRow = row + 1;
            break;
        }
    }
    // Equal rows mean the cube already rests on a block or on the bottom row, so there is no
    // landing spot to show.
    if (landingRow < held->row) {
        const size_t string = size_t(std::clamp(held->colour, 0, 5));
        SliderPoint at = owner.geometry.BoardCellPoint(landingRow, held->column);
        at.z -= owner.geometry.cubeSize / 2 - 0.1f;
        owner.world.SetPosition(owner.effects.landingMarkers[string], at);
        owner.world.SetVisible(owner.effects.landingMarkers[string], true);
    } else {
        HideLandingMarkers();
    }
}

// Hides the markers of the strings in use, capped at six to match the 0-5 index that
// UpdateLandingMarker shows.
void SuperSlider_Board::HideLandingMarkers() {
    const int32_t strings = std::clamp(owner.instrument.stringCount, 0, 6);
    for (int32_t string = 0; string < strings; ++string) {
        owner.world.SetVisible(owner.effects.landingMarkers[size_t(string)], false);
    }
}

void SuperSlider_Board::UpdateDropGuide() {
    if (held == nullptr) {
        owner.world.SetVisible(dropGuide, false);
        owner.world.SetNodeScale(dropGuide, 0.1f, 0.1f);
        return;
    }
    const float k = owner.geometry.cubeSize;
    float q = 1.0f;
    for (int32_t row = held->row - 1; row >= 0 && IsCellEmpty(row, held->column); --row) q += 1.0f;
    // q is the guide's length in cubes: one, plus the empty cells straight below, plus how far the
    // cube still is above its row's height. Held in row 10 with 9-7 empty and 6 occupied gives 4;
    // half a cube higher gives 4.5.
    q += (held->position.z - (k * float(held->row) + owner.geometry.origin.z)) / k;
    // The position is lowered by half the guide's length, because the node scale below grows with
    // q: with a cube size of 10 and q = 4 it lies 20 under the target position.
    owner.world.SetPosition(dropGuide, {owner.geometry.origin.x + k / 2 - 0.01f,
                                        held->targetPosition.y,
                                        held->targetPosition.z - k * q / 2});
    owner.world.SetVisible(dropGuide, true);
    owner.world.SetNodeScale(dropGuide, 0.1f, 0.1f * q);
    owner.world.SetScale(dropGuide, 1.0f);
}

void SuperSlider_Board::HideDropGuide() { owner.world.SetVisible(dropGuide, false); }

void SuperSlider_Board::ShowMarker(const SuperSlider_CubeRef& cube, int32_t index) {
    // Cubes in the top two rows, or above them, get no marker: with 20 rows, row 18 is already
    // refused.
    if (cube == nullptr || cube->row >= rows - 2 || cube->entity == kNoMinigameEntity) return;
    if (index < 0 || index >= kMarkers) return;
    // UpdateMarker and HideMarker know only this last index, so HideMarker must run before another
    // marker is shown, or the earlier one stays visible.
    highlightedMarker = index;
    const MinigameEntityId marker = markers[size_t(index)];
    SliderPoint at = cube->position;
    at.z += owner.geometry.cubeSize;
    owner.world.SetPosition(marker, at);
    owner.world.SetVisible(marker, true);
    if (owner.instrument.leftHanded) owner.world.SetDirection(marker, {0.0f, 0.0f, 90.0f});
}

void SuperSlider_Board::UpdateMarker() {
    // Only markers 1-20 follow the held cube; other indices stay where ShowMarker put them, and -1
    // means none is shown.
    if (held == nullptr || highlightedMarker < 1 || highlightedMarker > 20) return;
    owner.world.SetPosition(markers[size_t(highlightedMarker)],
                            {owner.geometry.origin.x, held->position.y,
                             held->position.z + owner.geometry.cubeSize});
}

void SuperSlider_Board::HideMarker() {
    if (highlightedMarker >= 0 && highlightedMarker < kMarkers) {
        owner.world.SetVisible(markers[size_t(highlightedMarker)], false);
    }
    highlightedMarker = -1;
}

void SuperSlider_Board::StartCatch() {
    if (held == nullptr) return;
    catching = true;
    // Each string owns two neighbouring entities: colour 3 uses 6, which is shown, and 7, which
    // plays its sequence.
    const size_t string = size_t(std::clamp(held->colour, 0, 5));
    owner.world.SetPosition(owner.effects.pairedEntities[2 * string], held->position);
    owner.world.SetVisible(owner.effects.pairedEntities[2 * string], true);
    owner.world.SetPosition(owner.effects.pairedEntities[2 * string + 1], held->position);
    owner.world.PlaySequence(owner.effects.pairedEntities[2 * string + 1], nullptr);
    owner.world.PostSound("Play_Superslider_catch");
}

void SuperSlider_Board::StopCatch() {
    // Hides the entities of all strings, so it also works once the held cube is gone or has
    // changed.
    for (MinigameEntityId entity : owner.effects.pairedEntities) owner.world.SetVisible(entity, false);
    owner.world.PostSound("Stop_Superslider_catch");
    catching = false;
}

void SuperSlider_Board::HighlightString(const SliderPoint& at, int32_t kind, int32_t string) {
    for (MinigameEntityId highlight : owner.effects.highlights) owner.world.StopActor(highlight, true);
    // Checked after the loop, so an out-of-range string still stops the running highlights but
    // starts no new flight.
    if (string < 0 || string > 5) return;
    const MinigameEntityId entity = owner.effects.highlights[size_t(string)];
    owner.world.StopActor(entity, false);
    owner.world.SetPosition(entity, at);
    owner.world.SetVisible(entity, true);
    owner.world.PlaySequence(entity, nullptr);
    static constexpr float kScales[3] = {0.6f, 1.2f, 2.0f};
    if (kind >= 0 && kind < 3) owner.world.SetScale(entity, kScales[kind]);
    // Hands the highlight to UpdateScoreBubble, which flies it to the score marker and banks the
    // pending points on arrival.
    bubbleFlying = true;
    bubbleString = string;
}

void SuperSlider_Board::UpdateScoreBubble(float dt) {
    const MinigameEntityId marker = owner.effects.references[0];
    SliderPoint target;
    if (bubbleFlying && marker != kNoMinigameEntity && owner.world.Position(marker, target)) {
        // Held at zero during the flight, so the two seconds before the highlights are retired
        // count from its end.
        bubbleTimer = 0.0f;
        const MinigameEntityId entity = owner.effects.highlights[size_t(bubbleString)];
        SliderPoint at;
        owner.world.Position(entity, at);
        // The weights move the bubble dt / (dt + 0.3) of the remaining way: a dt of 0.1 covers a
        // quarter. It slows as it nears and cannot overshoot.
        const float w = dt + 0.3f;
        at = {(at.x * 0.3f + target.x * dt) / w, (at.y * 0.3f + target.y * dt) / w,
              (at.z * 0.3f + target.z * dt) / w};
        owner.world.SetPosition(entity, at);
        const float x = at.x - target.x, y = at.y - target.y, z = at.z - target.z;
        // A squared distance: the limits 300 and 200 are about 17.3 and 14.1 units.
        const float distance = x * x + y * y + z * z;
        // The banking limit is wider than the stopping limit below and is tested first, so the
        // points are banked before the flight ends. Zeroing pendingScore keeps them from being
        // added again in later frames.
        if (distance < 300.0f && pendingScore != 0) {
            // Summed in 64 bits so that the addition cannot overflow before the cap is applied.
            bankedScore = std::min<int32_t>(int32_t(std::min<int64_t>(
                                                int64_t(bankedScore) + pendingScore, kMaxScore)),
                                            int32_t(kMaxScore));
            pendingScore = 0;
        }
        if (distance < 200.0f) {
            owner.world.StopActor(entity, true);
            bubbleFlying = false;
        }
    }
    bubbleTimer += dt;
    if (bubbleTimer > 2.0f) {
        bubbleTimer = 0.0f;
        for (MinigameEntityId highlight : owner.effects.highlights) owner.effects.Retire(highlight);
    }
}

// Rolls the cube about an edge of its cell by the share t of a quarter turn. Angle and direction
// start from the cube's current state, so t is the step of this call and not the total progress:
// two calls with 0.5 make one full roll.
void SuperSlider_Board::RollCube(const SuperSlider_CubeRef& cube, float t) {
    if (cube == nullptr) return;
    const float k = owner.geometry.cubeSize;
    SliderPoint pivot = owner.geometry.BoardCellPoint(cube->row, cube->column);
    pivot.x += k / 2;
    pivot.z -= k / 2;
    // Half the diagonal of a cube's face, the distance from its centre to the edge it turns on.
    const float r = k / std::sqrt(2.0f);
    const float dx = cube->position.x - pivot.x;
    // A cube half a size before and above the pivot starts at -45 degrees; a full turn ends at
    // +45, the same x and one cube size lower. The test for zero avoids a division by zero.
    const float start = dx != 0.0f ? std::atan((cube->position.z - pivot.z) / dx) : 0.0f;
    const float angle = start + 1.5707963f * t;
    cube->position.x = pivot.x - std::cos(angle) * r;
    cube->position.z = pivot.z - std::sin(angle) * r;
    // The target moves along, so no gap is left between it and the rolled position.
    cube->targetPosition = cube->position;
    SliderPoint direction;
    owner.world.Direction(cube->entity, direction);
    owner.world.SetDirection(cube->entity, {0.0f, direction.y - 90.0f * t, 0.0f});
    cube->Place(owner.world);
}

// Projects a point two cube sizes above the held cube. Use x and y only when it returns true;
// left-handed play mirrors x, so 0.2 becomes 0.8.
bool SuperSlider_Board::ScreenPointOfHeld(float& x, float& y) {
    if (held == nullptr) return false;
    SliderPoint at = held->position;
    at.z += 2.0f * owner.geometry.cubeSize;
    if (!owner.world.WorldToScreen(at, x, y)) return false;
    if (owner.instrument.leftHanded) x = 1.0f - x;
    return true;
}

void SuperSlider_Board::SetTutorialMessage(bool show) {
    // Hiding comes before the tutorial check, so it works without a held cube and after the
    // tutorial has ended.
    if (!show) {
        owner.world.InvokeHud(owner.hudEntity, "setTutorialMsg", {"false", "0.0", "0.0", "1.0"});
        return;
    }
    float x = 0.0f, y = 0.0f;
    if (!tutorial || !ScreenPointOfHeld(x, y)) return;
    // The HUD gets y flipped: 0.75 from the projection is sent as "0.250000".
    owner.world.InvokeHud(owner.hudEntity, "setTutorialMsg",
                          {"true", Float6(x), Float6(1.0f - y), "1.0"});
}

void SuperSlider_Board::MoveTutorialMessage() {
    float x = 0.0f, y = 0.0f;
    if (!tutorial || !ScreenPointOfHeld(x, y)) return;
    owner.world.InvokeHud(owner.hudEntity, "moveTutorialMsg", {Float6(x), Float6(1.0f - y)});
}

void SuperSlider_Board::AttachOverlays() {
    overlaysAttached = true;
    owner.world.SetFadeOverlay(true);
    owner.world.SetStringMapOverlay(false);
}

void SuperSlider_Board::MoveStringMap(bool left, bool on) {
    // The background may be absent; the overlay and the HUD are switched all the same.
    if (owner.background != nullptr) owner.background->ShowPlaneSet(left, on);
    owner.world.SetStringMapOverlay(on);
    owner.world.InvokeHud(owner.hudEntity, "moveStringMapToLeft", {on ? "true" : "false"});
}

void SuperSlider_Board::ShowHudReset() {
    owner.world.InvokeHud(owner.hudEntity, "playRightMsg", {"", "true"});
    owner.world.InvokeHud(owner.hudEntity, "playLeftMsg", {"", "true"});
    owner.world.InvokeHud(owner.hudEntity, "setCenterScore", {"", "0.0", "0.0", "true"});
    owner.world.InvokeHud(owner.hudEntity, "hideBonusScore", {""});
}

void SuperSlider_Board::DropHeldCube() {
    // A drop is accepted only once readiness has reached 1; an earlier call changes nothing and
    // plays no sound.
    if (dropReadiness < 1.0f || held == nullptr) return;
    dropping = true;
    // The value of kCommandDrop.
    autoPlaceState = 5;
    const size_t string = size_t(std::clamp(held->colour, 0, 5));
    // The column counts as semitones above the string's open note, relative to the reference note:
    // open note 45, column 3 and reference 40 select the sound ending in 8.
    const int32_t note = owner.instrument.openNotes[string] + held->column - owner.referenceNote;
    char name[48];
    std::snprintf(name, sizeof name, "Play_Superslider_down_%d", note);
    owner.world.PostSound(name);
    // The first accepted drop ends the tutorial: with the flag cleared, the message can be neither
    // shown nor moved by the methods above.
    if (tutorial) {
        SetTutorialMessage(false);
        tutorial = false;
    }
}
