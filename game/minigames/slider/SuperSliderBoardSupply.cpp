// The block slider's cube supply: new cubes and their colours, the three
// previews, the bottom blocks, the widening of the grid, the closing fill
// and the level switch with its colour map.
#include <algorithm>

#include "game/minigames/slider/SuperSliderBoard.h"
#include "tov/Math/Random.h"

// Deals colours, cubes and bottom blocks to the slider board and carries the pieces already there
// across a level change. DrawLevelColour picks from the current level's strings; previews, bottom
// blocks and the closing fill take their colours from it, though MakeCube may replace the one it
// is given. Strings count from 1 and colours from 0, so a string loses one wherever it becomes a
// colour. BeginClosingFill has to run before StepClosingFill, and SetLevel prepares the colour map
// that RecolourColumn applies one column at a time.
int32_t SuperSlider_Board::DrawLevelColour(bool boundByStrings) {
    const std::vector<int32_t>& strings = levelTable.GetAvailableStrings(-1);
    const int32_t stringCount = std::max(1, owner.instrument.stringCount);
    if (strings.empty()) return tov::CRand() % stringCount;
    // The bound limits how many list entries take part, not their values: with strings {1, 3, 5,
    // 6} and a stringCount of 3, the draw is among 1, 3 and 5.
    const int32_t n = boundByStrings ? std::min(int32_t(strings.size()), stringCount)
                                     : int32_t(strings.size());
    return strings[size_t(tov::CRand() % n)] - 1;
}

// The requested colour is a suggestion: with the tuned probability the commonest colour among the
// board's cubes replaces it. The cube gets no position here, so callers set one and call Place
// again.
SuperSlider_CubeRef SuperSlider_Board::MakeCube(int32_t colour) {
    if (tuning.spawnMostColourProbability > tov::RandomUnit() && !cubes.empty()) {
        std::array<int32_t, 6> counts{};
        for (const SuperSlider_CubeRef& cube : cubes) {
            if (cube->colour >= 0 && cube->colour < 6) ++counts[size_t(cube->colour)];
        }
        // max_element returns the first maximum, so a tie goes to the lowest colour: counts {2, 4,
        // 4, 0, 0, 0} give colour 1.
        colour = int32_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
    }
    // The entity is acquired after the colour is final, so the pool is asked for the colour the
    // cube will show.
    auto cube = std::make_shared<SuperSlider_Cube>(pool->AcquireMovingCube(colour));
    const SuperSlider_LevelSetting& setting = levelTable.Setting(-1);
    // The first cube made after the interval has passed becomes colourful and restarts the wait,
    // whether it is a preview or part of the closing fill.
    if (setting.colorfulInterval < colourfulTimer) {
        colourfulTimer = 0.0f;
        cube->colourful = true;
    }
    cube->Show(owner.world);
    cube->SetScale(owner.world, owner.geometry.cubeScale);
    cube->SetColor(owner.world, colour);
    cube->Place(owner.world);
    return cube;
}

void SuperSlider_Board::SetupPreviews() {
    ReleasePreviews();
    for (int32_t index = 0; index < 3; ++index) {
        const int32_t colour = DrawLevelColour(true);
        previews[size_t(index)] = MakeCube(colour);
        previews[size_t(index)]->position = previews[size_t(index)]->targetPosition =
            owner.geometry.PreviewPlace(index);
        previews[size_t(index)]->Place(owner.world);
    }
}

void SuperSlider_Board::ReleasePreviews() {
    for (SuperSlider_CubeRef& preview : previews) {
        // The entity is released while the reference still exists; reset then empties the slot,
        // which also stops AdvancePreviews from running.
        if (preview != nullptr) ReleaseCubeEntity(preview);
        preview.reset();
    }
}

void SuperSlider_Board::AdvancePreviews(float dt) {
    if (previews[2] != nullptr || previews[0] == nullptr || previews[1] == nullptr) return;
    // A zero timer marks the start of a glide, so the effect is started there and the reset below
    // arms it for the next one.
    if (previewTimer == 0.0f) owner.effects.PlayBlockSpawning(owner.geometry.PreviewPlace(0));
    previewTimer += dt;
    auto blend = [&](SuperSlider_Cube& cube, const SliderPoint& target) {
        // The step covers dt / (0.1 + dt) of the remaining distance: half of it for a dt of 0.1, a
        // sixth for 0.02. For a positive dt it cannot overshoot, nor does it quite arrive, hence
        // the exact places set at the end.
        const float w = 0.1f + dt;
        cube.position = {(cube.position.x * 0.1f + target.x * dt) / w,
                         (cube.position.y * 0.1f + target.y * dt) / w,
                         (cube.position.z * 0.1f + target.z * dt) / w};
        cube.targetPosition = cube.position;
    };
    if (previewTimer < 0.6f) {
        blend(*previews[1], owner.geometry.PreviewPlace(2));
        blend(*previews[0], owner.geometry.PreviewPlace(1));
    } else {
        previewTimer = 0.0f;
        // Slot 2 must take slot 1's cube before slot 1 is overwritten, or that cube would be lost.
        previews[2] = previews[1];
        previews[1] = previews[0];
        previews[2]->position = previews[2]->targetPosition = owner.geometry.PreviewPlace(2);
        previews[1]->position = previews[1]->targetPosition = owner.geometry.PreviewPlace(1);
        previews[0] = MakeCube(DrawLevelColour(false));
        previews[0]->position = previews[0]->targetPosition = owner.geometry.PreviewPlace(0);
    }
    for (const SuperSlider_CubeRef& preview : previews) {
        if (preview != nullptr) preview->Place(owner.world);
    }
}

// Puts a block in one bottom cell and replaces the one there. A cell outside the bottom grid is
// ignored, and a colour of -1 asks for one to be chosen here.
void SuperSlider_Board::SpawnBottomBlock(int32_t row, int32_t column, int32_t colour) {
    if (row < 0 || row >= kBottomRows || column < 0 || column >= kGridColumns) return;
    if (colour == -1) {
        const SuperSlider_LevelSetting& setting = levelTable.Setting(-1);
        // The duplicate looks at the row before this one, so callers that fill several rows go
        // upwards from row 1. Testing row > 0 first keeps the lookup inside the grid.
        if (row > 0 && BottomCell(row - 1, column).block != nullptr &&
            tov::RandomUnit() < setting.bottomDuplicate) {
            colour = BottomCell(row - 1, column).block->colour;
        } else {
            colour = DrawLevelColour(true);
        }
    }
    auto block = std::make_shared<SuperSlider_BottomBlock>();
    block->entity = pool->AcquireGridCube(colour);
    owner.world.SetVisible(block->entity, true);
    owner.world.SetScale(block->entity, owner.geometry.cubeScale);
    block->row = row;
    block->column = column;
    block->colour = colour;
    block->position = owner.geometry.BottomCellPoint(row, column);
    owner.world.SetPosition(block->entity, block->position);
    owner.world.SetNodeColour(block->entity, "ChamferBox01", slider::CubeTint(colour), true);
    // The old block goes before the cell is written, so its removal cannot take the new block out
    // of the cell.
    if (BottomCell(row, column).block != nullptr) RemoveBottomBlock(BottomCell(row, column).block);
    BottomCell(row, column).block = block;
    BottomCell(row, column).empty = false;
}

void SuperSlider_Board::FillBottomRows() {
    const SuperSlider_LevelSetting& setting = levelTable.Setting(-1);
    const int32_t width = std::min(Width(), int32_t(kGridColumns));
    // Row 0 is left out; the filled rows are 1 to preRows inclusive.
    for (int32_t row = 1; row <= preRows; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            // Positions count from 1 and both ends belong to the range: first 3 and last 5 allow
            // columns 2, 3 and 4.
            if (tov::RandomUnit() < setting.bottomSpawn &&
                column + 1 >= setting.bottomPositionFirst &&
                column + 1 <= setting.bottomPositionLast) {
                SpawnBottomBlock(row, column, -1);
            }
        }
    }
}

bool SuperSlider_Board::CanWiden() const {
    // No increase, a start at or past the columns, or one of 20 columns or
    // more (which the widening progress counts as fully widened) has no
    // widening at all.
    if (gridIncrease <= 0 || gridInitWidth >= columns || gridInitWidth >= 20) return false;
    // The division drops a remainder: 20 columns, a start of 8 and an increase of 5 give 2, so
    // level 1 can widen and level 2 cannot.
    return gridLevel < (columns - gridInitWidth) / gridIncrease;
}

void SuperSlider_Board::WidenGrid() {
    if (!CanWiden()) return;
    const float k = owner.geometry.cubeSize;
    const SliderPoint& o = owner.geometry.origin;
    for (size_t piece = 0; piece < owner.effects.wallPieces.size(); ++piece) {
        const MinigameEntityId entity = owner.effects.wallPieces[piece];
        std::string name;
        owner.world.StringProperty(entity, slider::kSequenceNameProperty, name);
        // The effects stand three cube sizes apart in z, at 1, 4, 7 and so on. Their y comes from
        // the grid level before it is raised, so this has to precede SetGridLevel.
        const SliderPoint at{o.x,
                             o.y - k * float(gridInitWidth + (gridLevel - 1) * gridIncrease + 2),
                             o.z + k * float(1 + 3 * piece)};
        owner.effects.PlayScaledEffect(at, entity, 1.0f, name);
    }
    // The current width is also the index of the first column beyond it. Its rows 1 to preRows all
    // get a block, without the spawn chance or position range that FillBottomRows applies.
    const int32_t newColumn = Width();
    for (int32_t row = 1; row <= preRows; ++row) SpawnBottomBlock(row, newColumn, -1);
    SetGridLevel(gridLevel + 1);
}

void SuperSlider_Board::BeginClosingFill() {
    fillElapsed = 0.0f;
    fillRemaining = 2.0f;
    emptyCellCount = 0;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            if (IsCellEmpty(row, column)) ++emptyCellCount;
        }
    }
}

void SuperSlider_Board::StepClosingFill(float dt) {
    fillElapsed += dt;
    const float e = fillElapsed;
    if (!overlaysAttached) {
        // No fade overlay to write.
    } else if (fadeFlag) {
        // The first value reaches 0 after 2 seconds, the second stops at 0.5 after 1.5 seconds. At
        // 1.2 seconds they are 0.4 and 0.6.
        owner.world.SetFadeValues(1.0f - e * 0.5f, std::max(1.0f - e * 0.5f / 1.5f, 0.5f));
    } else {
        owner.world.SetFadeValues(1.0f - e * 0.5f, 1.0f);
    }
    // Time that has run out fills what is left at once.
    int32_t n = fillRemaining <= dt ? emptyCellCount
                                    : int32_t(dt / fillRemaining * float(emptyCellCount));
    fillRemaining -= dt;
    for (int32_t row = 0; row <= rows - 2 && n > 0; ++row) {
        for (int32_t column = 0; column < columns && n > 0; ++column) {
            if (!IsCellEmpty(row, column)) continue;
            SuperSlider_CubeRef cube = MakeCube(DrawLevelColour(false));
            cube->position = cube->targetPosition = owner.geometry.BoardCellPoint(row, column);
            cube->row = row;
            cube->column = column;
            cube->state = 2;
            cube->Place(owner.world);
            // The cube and the flag change together, since RecolourColumn skips a cell if either
            // says it is empty.
            Cell(row, column).cube = cube;
            Cell(row, column).empty = false;
            cubes.push_back(cube);
            --n;
            --emptyCellCount;
        }
    }
}

void SuperSlider_Board::SetLevel(int32_t n) {
    const int32_t count = int32_t(levelTable.levels.size());
    if (n != 0) {
        // Both lists are read before level changes, and the target is the level after the old one,
        // not n. They are copies, so the later change to the table does not touch them.
        const std::vector<int32_t> from = levelTable.GetAvailableStrings(level);
        const std::vector<int32_t> to = levelTable.GetAvailableStrings(level + 1);
        if (n < count) {
            BuildColourMap(from, to);
        } else if (count > 0) {
            // Past the table's end the last entry is reused with new strings. Lookups beyond the
            // end return that last entry, so the loop redraws until the triple differs from it.
            std::vector<int32_t> triple = SuperSliderDrawTriple(owner.instrument.guitarClass);
            while (triple == to) triple = SuperSliderDrawTriple(owner.instrument.guitarClass);
            // The map needs the strings still in play, so it is built before the table entry is
            // overwritten.
            BuildColourMap(levelTable.GetAvailableStrings(-1), triple);
            levelTable.SetLastAvailableStrings(triple);
        }
    }
    level = n;
    if (n < count) levelTable.currentLevel = n;
    // The parameter rises by one every three levels: level 0 sets 1, level 3 sets 2 and level 6
    // sets 3.
    if (n % 3 == 0) owner.world.SetGlobalParameter("superslider", float(n / 3 + 1));
}

// Pairs each old colour with a new one, shifting colours shared by both lists where it can. The
// lists are taken by value because they are used up on the way.
void SuperSlider_Board::BuildColourMap(std::vector<int32_t> from, std::vector<int32_t> to) {
    colourMap.clear();
    recoloured.clear();
    std::vector<int32_t> common;
    for (auto at = from.begin(); at != from.end();) {
        auto found = std::find(to.begin(), to.end(), *at);
        if (found == to.end()) {
            ++at;
            continue;
        }
        common.push_back(*at);
        to.erase(found);
        at = from.erase(at);
    }
    // Shared strings rotate among themselves: {1, 2, 3} to {1, 2, 5} maps colour 0 to 1 and 1 to
    // 0, and the loop at the end maps 2 to 4.
    if (common.size() >= 2) {
        for (size_t i = 0; i < common.size(); ++i) {
            colourMap[common[i] - 1] = common[(i + 1) % common.size()] - 1;
        }
    } else if (common.size() == 1 && !to.empty() && !from.empty()) {
        // A lone shared string has nothing to rotate with, so it trades places with a random new
        // and a random old one. From {1, 2, 3} to {1, 4, 5}, colour 0 may become 3 and colour 2
        // become 0, which leaves 1 to become 4. The second remainder keeps the index valid when
        // one entry is left.
        const size_t i = size_t(tov::CRand() % 2) % to.size();
        const size_t j = size_t(tov::CRand() % 2) % from.size();
        colourMap[common[0] - 1] = to[i] - 1;
        colourMap[from[j] - 1] = common[0] - 1;
        to.erase(to.begin() + std::ptrdiff_t(i));
        from.erase(from.begin() + std::ptrdiff_t(j));
    }
    // The rest are paired at random without reusing a target. If the new list runs out first, the
    // leftover colours get no entry and RecolourColumn leaves them alone.
    while (!from.empty() && !to.empty()) {
        const size_t pick = size_t(tov::CRand()) % to.size();
        colourMap[from.front() - 1] = to[pick] - 1;
        from.erase(from.begin());
        to.erase(to.begin() + std::ptrdiff_t(pick));
    }
}

// Applies the current map to one column's cubes and bottom blocks. It starts from the present
// colours, so a second call with the same map would move the blocks on again, for instance from 0
// to 1 and back to 0.
void SuperSlider_Board::RecolourColumn(int32_t column) {
    if (column < 0 || column >= kGridColumns) return;
    for (int32_t row = 0; row < rows; ++row) {
        const SuperSlider_CubeRef& cube = Cell(row, column).cube;
        if (Cell(row, column).empty || cube == nullptr) continue;
        auto mapped = colourMap.find(cube->colour);
        if (mapped == colourMap.end()) continue;
        cube->SetColor(owner.world, mapped->second);
        pool->ApplyColorTexture(cube->entity, mapped->second);
        cube->Place(owner.world);
        recoloured.push_back(cube);
    }
    // Row 0 is included here, unlike in FillBottomRows, and the cap keeps the inclusive end inside
    // the bottom grid.
    for (int32_t row = 0; row <= std::min(preRows, kBottomRows - 1); ++row) {
        const SuperSlider_BottomBlockRef& block = BottomCell(row, column).block;
        if (block == nullptr) continue;
        auto mapped = colourMap.find(block->colour);
        if (mapped == colourMap.end()) continue;
        block->colour = mapped->second;
        owner.world.SetNodeColour(block->entity, "ChamferBox01", slider::CubeTint(block->colour),
                                  true);
        owner.world.SetPosition(block->entity, block->position);
    }
}
