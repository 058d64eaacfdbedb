// The block slider's board step: timers and looks, the eight phases and the
// cubes' states, once a frame.
#include <algorithm>
#include <cmath>

#include "game/minigames/slider/SuperSliderBoard.h"
#include "tov/Math/Random.h"

namespace {

// The board plane's colours after each level change.
constexpr SliderColour kPlaneColours[6] = {{0.0f, 0.54f, 0.86f, 1.0f}, {0.35f, 0.0f, 0.99f, 1.0f},
                                           {0.0f, 0.76f, 0.55f, 1.0f}, {0.0f, 0.75f, 0.0f, 1.0f},
                                           {0.55f, 0.0f, 0.89f, 1.0f}, {0.73f, 0.0f, 0.67f, 1.0f}};
// Bounds the index into growthEffects during one push; cubes beyond the cap appear without an
// effect.
constexpr int32_t kMaxGrowthEffects = 20;
// Bounds the index into linkEffects within one frame, as Update starts the count again at zero.
constexpr int32_t kMaxLinkEffects = 240;
// The slides in StepPhase6 use 2 * pushTimer as their share of a cube's size, which reaches 1 at
// exactly this time. Change the factor together with this value.
constexpr float kPushSeconds = 0.5f;

const char* RollSound(int32_t level) {
    if (level <= 8) return "Play_SFX_Sslider_roll_s108";
    if (level <= 17) return "Play_SFX_Sslider_roll_s124";
    return "Play_SFX_Sslider_roll_s140";
}

}  // namespace

// The phase is stepped before the cubes, so a cube sees the phase's changes in the same frame,
// while flags set by a cube, such as moved, reach the phase one frame later.
void SuperSlider_Board::Update(float dt) {
    colourfulTimer += dt;
    dropReadiness += dt;
    calmTimer += dt;
    AdvancePreviews(dt);
    UpdateScoreBubble(dt);
    UpdateDropGuide();
    UpdateCameraFocus(dt);
    UpdateFlash(dt);
    UpdateMarker();
    StepPhase(dt);
    // Shared by the StepCube calls of this frame, so that two cubes do not take the same link
    // effect.
    int32_t linkEffects = 0;
    // A copy: a state step may fix or remove cubes of the list.
    const std::vector<SuperSlider_CubeRef> inPlay = cubes;
    for (const SuperSlider_CubeRef& cube : inPlay) StepCube(cube, dt, linkEffects);
    if (colourIndex != previousColourIndex) {
        // Guards the modulo against a string count of zero. With 4 strings, colourIndex 5 uses
        // plane colour 1; the further modulo 6 keeps larger string counts inside the table.
        const int32_t n = std::max(1, owner.instrument.stringCount);
        const SliderColour& to = kPlaneColours[size_t(colourIndex % n) % 6];
        const SliderColour& from = kPlaneColours[size_t(previousColourIndex % n) % 6];
        const float t = colourBlend;
        SetBoardColour({t * to.r + (1 - t) * from.r, t * to.g + (1 - t) * from.g,
                        t * to.b + (1 - t) * from.b, t * to.a + (1 - t) * from.a});
        // Catching up ends the blend, and it happens after the colour for this t was written. As
        // colourBlend grows by dt, the change takes about a second.
        if (t >= 1.0f) previousColourIndex = colourIndex;
        colourBlend += dt;
    }
    if (active) newRowTimer += dt;
}

// Phases without a case, such as 1, do nothing here. A phase change made by a step takes effect at
// the next frame's switch.
void SuperSlider_Board::StepPhase(float dt) {
    switch (phase) {
        case 0:
            if (catching && held != nullptr) {
                // Two paired entities belong to a string: colour 2 moves entities 4 and 5. The
                // clamp keeps other colours inside the array.
                const size_t string = size_t(std::clamp(held->colour, 0, 5));
                owner.world.SetPosition(owner.effects.pairedEntities[2 * string], held->position);
                owner.world.SetPosition(owner.effects.pairedEntities[2 * string + 1],
                                        held->position);
            }
            // StepCube raises moved when the held cube changes row or state; clearing it here
            // redraws the marker once per change rather than once per frame.
            if (moved && held != nullptr) {
                HideMarker();
                ShowMarker(held, held->column + 1);
                moved = false;
            }
            break;
        case 2:
            StepPhase2(dt);
            break;
        case 3:
            StepPhase3(dt);
            break;
        case 4:
            StepPhase4(dt);
            break;
        case 5:
            StepPhase5();
            break;
        case 6:
            StepPhase6(dt);
            break;
        case 7:
            StepPhase7(dt);
            break;
        default:
            break;
    }
}

// After the wait, one outcome is chosen in a fixed order: explosion, level-up, new row, then back
// to phase 0. A level-up therefore waits until the chain has no group left to explode.
void SuperSlider_Board::StepPhase2(float dt) {
    if (phaseTimer <= GetWaitAfterFixed()) {
        phaseTimer += dt;
        return;
    }
    if (!exploding.empty()) {
        // ExplodeCubes loops over its argument by reference, so it gets a copy that changes to
        // exploding cannot disturb.
        const std::vector<SuperSlider_CubeRef> group = exploding;
        ExplodeCubes(group);
        // Loosening follows the removal, when the gaps exist; phase 3 then lets the loosened cubes
        // fall.
        LoosenCubes();
        EnterPhase(3);
        return;
    }
    if (explosions >= levelUpExplosions) {
        // The plane colour advances even at maxLevel, where the level itself stays. Phase 7 is
        // entered and the explosion count restarts in both cases.
        colourIndex += 1;
        colourBlend = 0.0f;
        if (level < maxLevel) {
            SetLevel(level + 1);
            auto list = owner.messages.find("LevelUpCondition");
            if (list != owner.messages.end() && !list->second.empty()) {
                SuperSlider_Message message;
                message.text = list->second[size_t(tov::CRand()) % list->second.size()];
                message.kind = owner.secondHand ? 0 : 1;
                owner.effects.PostMessage(message);
            }
        }
        EnterPhase(7);
        explosions = 0;
        return;
    }
    // A row that falls due during an explosion or level-up is not lost: the timer keeps its value
    // until a branch like this one resets it.
    if (newRowTimer > GetGrowUpTime()) {
        newRowTimer = 0.0f;
        EnterPhase6();
    } else {
        EnterPhase(0);
    }
}

// Drives the cubes in state 1. A cube first waits out its fallTimer, then drops at most one row
// per frame, and is fixed once it has rested long enough.
void SuperSlider_Board::StepPhase3(float dt) {
    bool anyFalling = false;
    bool anyMoved = false;
    std::vector<SuperSlider_CubeRef> candidates;
    for (const SuperSlider_CubeRef& cube : cubes) {
        if (cube->state != 1) continue;
        anyFalling = true;
        if (cube->fallTimer < GetWaitBeforeFalling()) {
            cube->fallTimer += dt;
        } else {
            candidates.push_back(cube);
        }
    }
    // A cube can enter a cell only after the one below has left it, so the order decides whether a
    // stack falls together or comes apart.
    SortCubesByRow(candidates);
    for (const SuperSlider_CubeRef& cube : candidates) {
        if (IsCellEmpty(cube->row - 1, cube->column)) {
            // Falling on restarts the rest period, so a cube must lie still for the whole wait
            // before it is fixed.
            cube->landWaitTimer = 0.0f;
            cube->inert = false;
            MoveCube(cube, cube->row - 1, cube->column);
            anyMoved = true;
        } else if (cube->landWaitTimer < GetWaitAfterFixed()) {
            cube->landWaitTimer += dt;
        } else {
            FixCube(cube, cube->row, cube->column);
        }
    }
    // State 1 was noted before the fixing above, so a cube fixed in this frame still holds the
    // phase until the next one.
    if (!anyFalling && !anyMoved) EnterPhase(4);
}

// The chain's link: groups found after a fall explode and lead back to phase 3, and the loop runs
// until nothing explodes. The columns are closed after that.
void SuperSlider_Board::StepPhase4(float dt) {
    if (phaseTimer <= GetWaitAfterFixed()) {
        phaseTimer += dt;
        return;
    }
    if (!exploding.empty()) {
        const std::vector<SuperSlider_CubeRef> group = exploding;
        ExplodeCubes(group);
        LoosenCubes();
        EnterPhase(3);
    } else {
        EnterPhase(5);
    }
}

// Closes empty columns towards the middle, at most one per side in a frame. It stays in this phase
// while a shift succeeds, so wide gaps close over several frames.
void SuperSlider_Board::StepPhase5() {
    const int32_t width = Width();
    // With width 9 the middle is 4: the left scan runs from 4 down to 0, the right one from 5 up
    // to 8.
    const int32_t middle = (width - 1) / 2;
    bool closed = false;
    auto anyFilled = [&](int32_t from, int32_t to) {
        for (int32_t c = from; c <= to; ++c) {
            if (!IsColumnEmpty(c)) return true;
        }
        return false;
    };
    for (int32_t j = middle; j >= 0 && !closed; --j) {
        // An empty column counts only if a filled one lies in the tested range; otherwise a
        // cleared board would be shifted for nothing.
        if (IsColumnEmpty(j) && anyFilled(j + 1, width - 1) && ShiftColumnsRight(j)) {
            closingPending = false;
            closed = true;
        }
    }
    bool closedRight = false;
    for (int32_t j = middle + 1; j < width && !closedRight; ++j) {
        if (IsColumnEmpty(j) && anyFilled(0, j) && ShiftColumnsLeft(j)) {
            closingPending = false;
            closedRight = true;
        }
    }
    if (closed || closedRight) return;
    // Reached when no column moved in this frame, so the sound follows the last shift and not each
    // one.
    if (!closingPending) owner.world.PostSound("Play_Superslider_grab_01");
    // Iterates a copy because fixing a cube may change the list. The moved mark is cleared first,
    // so each shifted cube is fixed once.
    const std::vector<SuperSlider_CubeRef> inPlay = cubes;
    for (const SuperSlider_CubeRef& cube : inPlay) {
        if (!cube->moved) continue;
        cube->moved = false;
        FixCube(cube, cube->row, cube->column);
    }
    // Closing the gaps can bring matching cubes together, so the explosion check of phase 2 runs
    // again.
    EnterPhase(2);
}

// Pushes a new row in through four steps, run as 1, 2, 3, 0: fill the hindmost bottom row, slide
// the bottom rows forward, turn the front row into waiting cubes, then lift the board's columns
// over them.
void SuperSlider_Board::StepPhase6(float dt) {
    const int32_t width = std::min(Width(), int32_t(kGridColumns));
    const float s = owner.geometry.cubeSize;
    const SuperSlider_LevelSetting& setting = levelTable.Setting(-1);
    // The setting's positions count from 1 and include both ends: first 3 and last 5 allow columns
    // 2 to 4.
    auto inRange = [&](int32_t j) {
        return j + 1 >= setting.bottomPositionFirst && j + 1 <= setting.bottomPositionLast;
    };
    const int32_t pushRow = std::min(preRows + 1, kBottomRows - 1);
    switch (pushStep) {
        case 1: {
            const std::vector<int32_t>& strings = levelTable.GetAvailableStrings(-1);
            // With unchanged strings the colour is left to SpawnBottomBlock, through -1. A changed
            // set takes the other branch, which brings the first newly added string into the row.
            if (strings == lastRowStrings) {
                for (int32_t j = 0; j < width; ++j) {
                    if (tov::RandomUnit() < setting.bottomSpawn && inRange(j)) {
                        SpawnBottomBlock(pushRow, j, -1);
                    }
                }
            } else {
                int32_t newString = -1;
                for (int32_t string : strings) {
                    if (std::find(lastRowStrings.begin(), lastRowStrings.end(), string) ==
                        lastRowStrings.end()) {
                        newString = string;
                        break;
                    }
                }
                lastRowStrings = strings;
                std::vector<int32_t> drawn;
                // Draws a third of the columns without repeats: 3 of 10. Repeats are drawn again,
                // which ends because a third is less than the width.
                while (width > 0 && int32_t(drawn.size()) < width / 3) {
                    const int32_t column = tov::CRand() % width;
                    if (std::find(drawn.begin(), drawn.end(), column) == drawn.end()) {
                        drawn.push_back(column);
                    }
                }
                for (int32_t j = 0; j < width; ++j) {
                    const float u = float(tov::CRand()) / float(tov::kRandMax);
                    if (u < setting.bottomSpawn && inRange(j)) {
                        const bool chosen = std::find(drawn.begin(), drawn.end(), j) != drawn.end();
                        // Strings count from 1 and colours from 0, hence the minus one. A drawn
                        // column must still pass the spawn chance and the range, so fewer than a
                        // third may get the new colour.
                        SpawnBottomBlock(pushRow, j, chosen && newString > 0 ? newString - 1 : -1);
                    }
                }
            }
            pushStep = 2;
            pushTimer = 0.0f;
            break;
        }
        case 2:
            // Moves the entities on screen while the cells stay as they are; the cells change in
            // one go when the time is up. After 0.25 s the blocks are half a cube along.
            if (pushTimer < kPushSeconds) {
                pushTimer += dt;
                for (int32_t i = 1; i <= pushRow; ++i) {
                    for (int32_t j = 0; j < kGridColumns; ++j) {
                        const SuperSlider_BottomBlockRef& block = BottomCell(i, j).block;
                        if (block == nullptr) continue;
                        SliderPoint at = owner.geometry.BottomCellPoint(i, j);
                        at.x += 2.0f * pushTimer * s;
                        owner.world.SetPosition(block->entity, at);
                    }
                }
                break;
            }
            // Goes from the front row backwards, so row i - 1 has already given up its blocks when
            // row i moves in.
            for (int32_t i = 1; i <= pushRow; ++i) {
                for (int32_t j = 0; j < kGridColumns; ++j) {
                    // A copy and not a reference: the cell is reset just below, and the copy keeps
                    // the block alive until it is stored again.
                    const SuperSlider_BottomBlockRef block = BottomCell(i, j).block;
                    if (block == nullptr) continue;
                    BottomCell(i, j).block.reset();
                    BottomCell(i, j).empty = true;
                    // A block still in the target cell, as can happen in row 0, is removed before
                    // its cell is overwritten.
                    if (BottomCell(i - 1, j).block != nullptr) RemoveBottomBlock(BottomCell(i - 1, j).block);
                    BottomCell(i - 1, j).block = block;
                    BottomCell(i - 1, j).empty = false;
                    block->row = i - 1;
                    block->position = owner.geometry.BottomCellPoint(i - 1, j);
                    owner.world.SetPosition(block->entity, block->position);
                }
            }
            pushStep = 3;
            pushTimer = 0.0f;
            break;
        // The new cubes are placed in kExtraRow and not yet in the cubes list, so StepCube and the
        // falling phase pass them by until step 0 has lifted them onto the board.
        case 3: {
            int32_t effects = 0;
            for (int32_t j = 0; j < width; ++j) {
                const SuperSlider_BottomBlockRef block = BottomCell(0, j).block;
                if (block == nullptr) continue;
                const MinigameEntityId entity = pool->AcquireMovingCube(block->colour);
                auto cube = std::make_shared<SuperSlider_Cube>(entity);
                cube->SetColor(owner.world, block->colour);
                cube->Show(owner.world);
                cube->SetScale(owner.world, owner.geometry.cubeScale);
                owner.world.SetDirection(entity, {0.0f, 0.0f, 0.0f});
                cube->position = cube->targetPosition = owner.geometry.WaitingPoint(j);
                cube->Place(owner.world);
                cube->state = 2;
                cube->row = kExtraRow;
                cube->column = j;
                Cell(kExtraRow, j).cube = cube;
                Cell(kExtraRow, j).empty = false;
                if (effects < kMaxGrowthEffects) {
                    SliderPoint at = cube->position;
                    at.z -= 0.85f * owner.geometry.cubeSize;
                    owner.effects.PlayScaledEffect(at, owner.effects.growthEffects[size_t(effects)],
                                                   0.6f, "growing_up");
                    ++effects;
                }
                // Comes last because the block's colour is read above; the local reference keeps
                // the block valid through the call.
                RemoveBottomBlock(block);
            }
            pushStep = 0;
            pushTimer = 0.0f;
            break;
        }
        case 0: {
            // A column rises only if a cube waits beneath it; the other columns stay where they
            // are.
            auto waiting = [&](int32_t j) { return Cell(kExtraRow, j).cube != nullptr; };
            if (pushTimer < kPushSeconds) {
                pushTimer += dt;
                // Capped at one cube size, since the last frame may carry pushTimer past the half
                // second.
                const float rise = 2.0f * std::min(pushTimer, kPushSeconds) * s;
                for (int32_t r = rows - 2; r >= 0; --r) {
                    for (int32_t j = 0; j < std::min(columns, int32_t(kGridColumns)); ++j) {
                        const SuperSlider_CubeRef& cube = Cell(r, j).cube;
                        // States 3 and 4 belong to the cube in play, which keeps its place while
                        // the rest of the column rises.
                        if (cube == nullptr || cube->state == 3 || cube->state == 4 || !waiting(j)) {
                            continue;
                        }
                        SliderPoint at = owner.geometry.BoardCellPoint(r, j);
                        at.z += rise;
                        owner.world.SetPosition(cube->entity, at);
                        // These cubes are entering the topmost row; their fade value runs from 0
                        // to 1 along with the rise.
                        if (r == rows - 2) SetCubeFade(cube, 2.0f * pushTimer);
                    }
                }
                for (int32_t j = 0; j < width; ++j) {
                    if (!waiting(j)) continue;
                    SliderPoint at = owner.geometry.WaitingPoint(j);
                    at.z += rise;
                    owner.world.SetPosition(Cell(kExtraRow, j).cube->entity, at);
                }
                break;
            }
            // Starts at the top so that row r + 1 is vacated before row r moves into it; the other
            // direction would run cubes into occupied cells.
            for (int32_t r = rows - 2; r >= 0; --r) {
                for (int32_t j = 0; j < std::min(columns, int32_t(kGridColumns)); ++j) {
                    const SuperSlider_CubeRef cube = Cell(r, j).cube;
                    if (cube == nullptr || cube->state == 3 || cube->state == 4 || !waiting(j)) {
                        continue;
                    }
                    MoveCube(cube, r + 1, j);
                }
            }
            for (int32_t j = 0; j < width; ++j) {
                if (!waiting(j)) continue;
                // The copy keeps the cube alive, as the waiting cell held the board's reference to
                // it.
                const SuperSlider_CubeRef cube = Cell(kExtraRow, j).cube;
                Cell(kExtraRow, j).cube.reset();
                Cell(kExtraRow, j).empty = true;
                if (!Cell(0, j).empty) {
                    // The row above did not move (a held cube sits there):
                    // the waiting cube has no cell and goes back.
                    ReleaseCubeEntity(cube);
                    continue;
                }
                cube->row = 0;
                cube->column = j;
                cube->position = cube->targetPosition = owner.geometry.BoardCellPoint(0, j);
                cube->Place(owner.world);
                Cell(0, j).cube = cube;
                Cell(0, j).empty = false;
                // From here on the cube is in play. Update copies the list after the phase step,
                // so the cube is stepped in this same frame.
                cubes.push_back(cube);
                cube->groupSize = 0;
                // Measured after the cell is filled, so that the cube itself can be counted in its
                // group.
                SizeGroup(0, j);
            }
            EnterPhase(0);
            break;
        }
        default:
            break;
    }
}

// The level-up sweep in four steps: place the sweep actor, recolour the columns as it passes,
// widen the grid if the level calls for it, then resume play.
void SuperSlider_Board::StepPhase7(float dt) {
    const float s = owner.geometry.cubeSize;
    const int32_t width = Width();
    switch (sweepStep) {
        case 0: {
            sweepPoint = owner.geometry.BoardCellPoint(0, 0);
            // Half a cube along each axis moves the start from the cell's centre point to its
            // edge.
            sweepPoint.x -= s / 2;
            sweepPoint.y += s / 2;
            sweepPoint.z -= s / 2;
            owner.world.SetPosition(owner.effects.referenceA, sweepPoint);
            owner.world.PlaySequence(owner.effects.referenceA, nullptr);
            owner.world.PlaySequence(owner.effects.references[1], nullptr);
            sweepTimer = 0.0f;
            sweepCount = 0;
            sweepStep = 1;
            break;
        }
        case 1: {
            const float limit = GetWidthFactor();
            if (sweepTimer <= limit) {
                sweepTimer += dt;
                // The flag lets the previews change once per sweep, half a second in. Colours
                // without an entry in colourMap are left alone.
                if (previewRecolourPending && sweepTimer > 0.5f) {
                    previewRecolourPending = false;
                    for (const SuperSlider_CubeRef& preview : previews) {
                        if (preview == nullptr) continue;
                        auto mapped = colourMap.find(preview->colour);
                        if (mapped == colourMap.end()) continue;
                        preview->SetColor(owner.world, mapped->second);
                        pool->ApplyColorTexture(preview->entity, mapped->second);
                        preview->Place(owner.world);
                    }
                }
                // A limit of zero or less counts as a finished sweep, which also avoids the
                // division.
                const float share = limit > 0.0f ? std::min(sweepTimer / limit, 1.0f) : 1.0f;
                SliderPoint at = sweepPoint;
                at.y -= float(width) * s * share;
                owner.world.SetPosition(owner.effects.referenceA, at);
                // The actor's share of the way in whole columns: 0.3 of 10 columns recolours 0 to
                // 2. sweepCount lives on between frames, so no column is recoloured twice.
                const int32_t upTo = int32_t(std::lround(share * float(width)));
                for (; sweepCount < upTo; ++sweepCount) RecolourColumn(sweepCount);
                break;
            }
            sweepTimer = 0.0f;
            // Picks up the columns the last frame did not reach, for instance after one long dt.
            for (; sweepCount < width; ++sweepCount) RecolourColumn(sweepCount);
            // New colours make new groups, so sizes are measured afresh. visitMark builds up
            // across the groups, and secondMark tells cells already given a size from those just
            // measured. Both sets must be clear at the start.
            ClearVisitMarks();
            ClearSecondMarks();
            for (const SuperSlider_CubeRef& cube : recoloured) {
                // The row is tested before Cell is read with it. Cubes no longer in their cell, or
                // sized with an earlier cube's group, are skipped.
                if (cube->row >= rows || cube->row < 0 || Cell(cube->row, cube->column).cube != cube ||
                    Cell(cube->row, cube->column).secondMark) {
                    continue;
                }
                // MeasureGroup counts into this shared member, so it starts from zero for each
                // group; otherwise sizes would add up.
                groupCount = 0;
                MeasureGroup(cube->row, cube->column);
                for (int32_t r = 0; r < rows; ++r) {
                    for (int32_t c = 0; c < std::min(columns, int32_t(kGridColumns)); ++c) {
                        SuperSlider_Cell& cell = Cell(r, c);
                        if (cell.empty || !cell.visitMark || cell.secondMark) continue;
                        cell.secondMark = true;
                        cell.cube->groupSize = groupCount;
                    }
                }
            }
            ClearVisitMarks();
            ClearSecondMarks();
            owner.world.StopActor(owner.effects.referenceA, true);
            sweepStep = 2;
            break;
        }
        case 2: {
            // Without a level count per widening, or without room to widen, the
            // sweep goes on at once.
            const bool widens = gridLevelUpNeed > 0 && gridLevel < level / gridLevelUpNeed &&
                                CanWiden();
            // With a need of 5, level 12 and gridLevel 1, 12 / 5 = 2 exceeds 1 and the grid widens
            // after half a second. One sweep widens it once at most.
            if (!widens) {
                sweepStep = 3;
                sweepTimer = 0.0f;
                break;
            }
            sweepTimer += dt;
            if (sweepTimer >= 0.5f) {
                WidenGrid();
                sweepStep = 3;
                sweepTimer = 0.0f;
            }
            break;
        }
        case 3:
            // The same choice that ends StepPhase2: a row that fell due during the sweep is pushed
            // in now.
            if (newRowTimer > GetGrowUpTime()) {
                newRowTimer = 0.0f;
                EnterPhase6();
            } else {
                EnterPhase(0);
            }
            break;
        default:
            break;
    }
}

// Marks the landing but does not fix the cube: state 5 in StepCube does that later, and may send
// the cube back to state 4 if the cell below is empty.
void SuperSlider_Board::TouchDown(const SuperSlider_CubeRef& cube) {
    cube->landWaitTimer = 0.0f;
    cube->state = 5;
    const size_t string = size_t(std::clamp(cube->colour, 0, 5));
    SliderPoint at = cube->position;
    // Lowers the effect by half a cube, to the cube's underside.
    at.z -= owner.geometry.cubeSize / 2;
    owner.effects.PlayColorEffect(at, owner.effects.colourEffects[2 * string]);
    if (tutorial) SetTutorialMessage(false);
    HideMarker();
    owner.world.PostSound("Play_Superslider_bubble");
    owner.world.PostSound("Play_Superslider_ground");
    owner.world.SetVisible(owner.effects.singleSpawned, false);
}

// The played cube goes from 3 (arriving) to 4 (ready), through 7 (rolling down a row) and back to
// 4, then to 5 (touching down) until it is fixed. State 1 is left to StepPhase3.
void SuperSlider_Board::StepCube(const SuperSlider_CubeRef& cube, float dt, int32_t& linkEffects) {
    switch (cube->state) {
        case 2:
            if (cube->flagged) {
                if (linkEffects < kMaxLinkEffects) {
                    owner.effects.PlayScaledEffect(cube->position,
                                                   owner.effects.linkEffects[size_t(linkEffects)],
                                                   0.2f, "block_linking");
                    ++linkEffects;
                }
                // Cleared even when the cap is reached, so a surplus link effect is dropped and
                // not shown a frame later.
                cube->flagged = false;
            }
            break;
        case 3:
            if (arrivalTimer <= tuning.newArrivalIdleTime) {
                arrivalTimer += dt;
            } else {
                cube->state = 4;
                moved = true;
            }
            break;
        case 4:
            if (!dropping) {
                cube->touchDownTimer = 0.0f;
                // A negative startDelay counts up to zero before the cube listens to the beat:
                // -0.5 holds it for half a second.
                if (cube->startDelay < 0.0f) {
                    cube->startDelay += dt;
                } else if (beat) {
                    // Each beat is used up by one step, whether the cube rolls or touches down.
                    // One that comes during the roll stays set until the cube is back in state 4.
                    beat = false;
                    if (cube->row > 0 && IsCellEmpty(cube->row - 1, cube->column)) {
                        owner.world.PostSound(RollSound(level));
                        cube->startDelay = 0.0f;
                        cube->hesitationTime = 0.0f;
                        cube->state = 7;
                    } else {
                        TouchDown(cube);
                    }
                }
            } else if (cube->row > 0 && IsCellEmpty(cube->row - 1, cube->column)) {
                owner.world.PlaySequence(owner.effects.singleSpawned, nullptr);
                HideDropGuide();
                // A drop needs no beat and no roll: the cube goes down one row per frame until the
                // cell below is filled.
                MoveCubeUnlessHesitating(cube, cube->column, cube->row - 1);
                UpdateLandingMarker();
                moved = true;
            } else {
                TouchDown(cube);
            }
            break;
        case 5:
            // The support can vanish while the cube rests, for example after a sideways move. It
            // then goes back to state 4 with its timers cleared.
            if (IsCellEmpty(cube->row - 1, cube->column)) {
                cube->touchDownTimer = 0.0f;
                cube->state = 4;
                cube->landWaitTimer = 0.0f;
            } else if (dropping || cube->touchDownTimer >= hesitateTime) {
                HideLandingMarkers();
                dropping = false;
                // Set just around FixCube, so code that runs inside it can tell the played cube's
                // landing from the fixing of loosened or shifted cubes.
                landing = true;
                FixCube(cube, cube->row, cube->column);
                landing = false;
                cube->inert = false;
                // Entering phase 2 starts the check for explosions, level-up and a new row.
                EnterPhase(2);
                moved = true;
            } else {
                cube->touchDownTimer += dt;
            }
            break;
        case 7:
            if (cube->hesitationTime <= rollStepTime) {
                cube->hesitationTime += dt;
                // Each frame turns the cube by its share of the step: dt 0.02 of 0.5 s is 0.04.
                // Steps below 0.09 s or shorter than a frame skip the turning, which also rules
                // out dividing by zero.
                if (rollStepTime >= dt && rollStepTime >= 0.09f) {
                    RollCube(cube, dt / rollStepTime);
                }
                MoveTutorialMessage();
                break;
            }
            // The row changes after the roll is over; until then the cube still occupies its old
            // cell.
            MoveCubeUnlessHesitating(cube, cube->column, cube->row - 1);
            UpdateLandingMarker();
            moved = true;
            // Drops the rotation gathered by the partial rolls, so small errors do not carry into
            // the next row.
            owner.world.SetDirection(cube->entity, {0.0f, 0.0f, 0.0f});
            cube->Place(owner.world);
            cube->state = 4;
            // The message appears as the cube rolls into row 10. Counting from zero, four passes
            // show it and the fifth ends the tutorial.
            if (tutorial && cube->row == 10) {
                if (tutorialCounter <= 3) {
                    SetTutorialMessage(true);
                    ++tutorialCounter;
                } else {
                    tutorial = false;
                }
            }
            break;
        default:
            break;
    }
}
