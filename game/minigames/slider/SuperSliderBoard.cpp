// The block slider's board: construction, configuration, reset, the cell
// queries, the group walks, the moves and the phase entries.
#include "game/minigames/slider/SuperSliderBoard.h"

#include <algorithm>
#include <cstdio>

#include "tov/Math/Random.h"

namespace {

// Keeps the grid, the list of cubes and the held cube in step, while their entities are borrowed
// from the pool. FixCube settles a cube and sizes its colour group; a group that is large enough
// raises `explosionPending`, which EnterPhase uses up through CollectExplodingCubes when it enters
// phase 2 or 4. Moves and removals update the cell and the cube together, so a cell and its cube's
// row and column name each other. Row 0 is the bottom row. ApplyGameConfig supplies the sizes and
// times that the queries and walks work with.
constexpr uint32_t kMarkerListProperty = 0x1DCE0D84;
constexpr uint32_t kMarkerIndexProperty = 0x6F790D84;
constexpr uint32_t kScoreMarkerProperty = 0xE7E49DE2;
constexpr uint32_t kDropGuideProperty = 0x5B1BD972;
constexpr uint32_t kBoardPlaneProperty = 0x1E3EB112;
constexpr uint32_t kBoardEntitiesProperty = 0xD469E778;

}  // namespace

SuperSlider_Board::SuperSlider_Board(SuperSlider& game) : owner(game) {
    ISuperSliderWorld& world = owner.world;
    pool = std::make_unique<SuperSlider_CubePool>(world, owner.services, owner.gameEntity);
    scoreMarker = world.EntityProperty(owner.gameEntity, kScoreMarkerProperty);
    world.SetVisible(scoreMarker, false);
    dropGuide = world.EntityProperty(owner.gameEntity, kDropGuideProperty);
    boardPlane = world.EntityProperty(owner.gameEntity, kBoardPlaneProperty);
    boardEntities = world.EntityList(owner.gameEntity, kBoardEntitiesProperty);
    world.ApplyMaterial(dropGuide, "Plane02", "TQColorizeMaterial");
    world.ApplyMaterial(boardPlane, "Plane04", "TQColorizeMaterial");
    for (MinigameEntityId entity : boardEntities) {
        world.ApplyMaterial(entity, "Editable Poly", "TQColorizeMaterial");
    }
    SetBoardColour({0.0f, 0.0f, 0.0f, 0.0f});
    SetDropGuideColour({0.99f, 0.0f, 0.13f, 1.0f});
}

SuperSlider_Board::~SuperSlider_Board() = default;

bool SuperSlider_Board::ReadBoardConfig(const TiXmlElement* root, const char* path) {
    hasLevelTable = true;
    levelTable.Read(root, path, owner.instrument.guitarClass, owner.instrument.stringCount);
    return tuning.Read(root, path);
}

// The numbers are copied into the board, so a later change to the configuration takes effect only
// when it is applied again.
void SuperSlider_Board::ApplyGameConfig(const SuperSlider_GameConfig& config) {
    rows = config.rowNumber;
    columns = config.columnNumber;
    preRows = config.preRowNumber;
    dropSpeed = config.cubeDropSpeed;
    dropMaxSpeed = config.cubeDropMaxSpeed;
    levelUpExplosions = config.levelUpNeedExplosion;
    maxLevel = config.maxLevel;
    waitBeforeFalling = config.timeBeforeFalling;
    waitAfterFixed = config.timeAfterFixed;
    hesitateTime = config.timeHesitate;
    explodingTime = config.timeExploding;
    explodeNumber = config.explodeNumber;
    gridInitWidth = config.gridInitWidth;
    gridLevelUpNeed = config.gridLevelUpNeed;
    gridIncrease = config.gridLevelUpIncreasement;
    comboLastTime = config.comboLastTime;
    pool->Init();
    SetupPreviews();
    ISuperSliderWorld& world = owner.world;
    for (MinigameEntityId entity : world.EntityList(owner.gameEntity, kMarkerListProperty)) {
        uint32_t index = 0;
        if (!world.UIntProperty(entity, kMarkerIndexProperty, index)) continue;
        // The board has 40 marker slots; an entity numbered past them has none.
        if (index >= uint32_t(kMarkers)) continue;
        world.SetScale(entity, 0.1f);
        markers[index] = entity;
    }
}

void SuperSlider_Board::Reset() {
    ResetCubeFades();
    // The cubes and bottom blocks go before ClearCells, because that only drops the cells'
    // pointers. Run first, it would lose the way to the bottom blocks or extra-row cubes whose
    // entities must return to the pool.
    RemoveAllCubes();
    RemoveAllBottomBlocks();
    ReleasePreviews();
    ClearCells();
    ClearSecondMarks();
    HideDropGuide();
    HideLandingMarkers();
    SetLevel(0);
    focusState = 0;
    SwitchFocusEffect(false);
    colourfulTimer = 0.0f;
    explosions = 0;
    dropping = false;
    bankedScore = pendingScore = runningScore = 0;
    previewTimer = 0.0f;
    phase = 0;
    // This is below the 1.5 that IsBoardSettled asks for, so a board just reset does not count as
    // settled yet.
    calmTimer = 1.0f;
    combo = 1;
    flash = false;
    rollStepTime = 0.25f;
    groupFlag = false;
    gameOverForced = false;
    phaseTimer = newRowTimer = arrivalTimer = pushTimer = sweepTimer = 0.0f;
    pushStep = sweepStep = sweepCount = 0;
    beat = moved = landing = magic = previewRecolourPending = closingPending = false;
    colourIndex = previousColourIndex = 0;
    colourBlend = 0.0f;
    autoPlaceState = 0;
    lastRowStrings.clear();
    SetBoardColour({0.0f, 0.54f, 0.86f, 1.0f});
    recoloured.clear();
    if (tutorial) SetTutorialMessage(false);
    ShowHudReset();
    owner.effects.HideBonusScore();
    for (MinigameEntityId highlight : owner.effects.highlights) owner.effects.Retire(highlight);
    for (MinigameEntityId marker : markers) owner.world.SetVisible(marker, false);
    highlightedMarker = -1;
}

void SuperSlider_Board::Release() {
    ReleasePreviews();
    // Reset hands entities back to the pool, so it has to run before the pool releases everything.
    Reset();
    pool->ReleaseAll();
    focusState = 0;
    SwitchFocusEffect(false);
}

// ---- Queries.

bool SuperSlider_Board::IsCellEmpty(int32_t row, int32_t column) const {
    // Outside the grid this and IsCellOccupied are both false, so neither is the other's opposite.
    // Callers rely on it when they ask about row -1 or a column beside the edge without a test of
    // their own.
    return InRange(row, column) && Cell(row, column).empty;
}

bool SuperSlider_Board::IsCellOccupied(int32_t row, int32_t column) const {
    return InRange(row, column) && !Cell(row, column).empty;
}

// A column outside the grid has no occupied cell and so counts as empty.
bool SuperSlider_Board::IsColumnEmpty(int32_t column) const {
    for (int32_t row = 0; row < rows; ++row) {
        if (IsCellOccupied(row, column)) return false;
    }
    return true;
}

// Looks all the way down, not just at the next cell: a cube lying on others still has an empty
// cell below it when the gap is deeper in the column.
bool SuperSlider_Board::HasEmptyCellBelow(int32_t row, int32_t column) const {
    for (int32_t below = row - 1; below >= 0; --below) {
        if (IsCellEmpty(below, column)) return true;
    }
    return false;
}

bool SuperSlider_Board::IsBoardSettled() const {
    if (calmTimer < 1.5f || phase != 0) return false;
    // With no cubes at all this is true, so an empty board can be settled.
    return std::all_of(cubes.begin(), cubes.end(),
                       [](const SuperSlider_CubeRef& cube) { return cube->state == 2; });
}

// Needs the two top cells of one column filled and the upper cube at rest (state 2). With 12 rows
// those are rows 10 and 11; a cube still moving through row 11 does not end the game.
bool SuperSlider_Board::IsOverflowing() const {
    if (gameOverForced) return true;
    if (rows < 2) return false;
    for (int32_t column = 0; column < Width(); ++column) {
        if (IsCellOccupied(rows - 2, column) && IsCellOccupied(rows - 1, column) &&
            Cell(rows - 1, column).cube != nullptr && Cell(rows - 1, column).cube->state == 2) {
            return true;
        }
    }
    return false;
}

// Counts down from the top to the first row where a resting cube has an occupied cell under it.
// With 12 rows and a column filled in rows 0 to 4, rows 11 to 5 are counted and the result is 7.
// Row 0 has nothing under it, so single cubes on the floor still give 12.
int32_t SuperSlider_Board::CountFreeRowsAtTop() const {
    int32_t count = 0;
    for (int32_t row = rows - 1; row >= 0; --row) {
        for (int32_t column = 0; column < Width(); ++column) {
            if (IsCellOccupied(row - 1, column) && IsCellOccupied(row, column) &&
                Cell(row, column).cube != nullptr && Cell(row, column).cube->state == 2) {
                return count;
            }
        }
        ++count;
    }
    return count;
}

float SuperSlider_Board::GetGrowUpTime() const {
    if (tuning.growUpTimes.empty()) return 0.0f;
    const size_t index = size_t(CountFreeRowsAtTop());
    // More free rows than the table has entries take its last time: 7 free rows in a table of 5
    // use entry 4.
    return index < tuning.growUpTimes.size() ? tuning.growUpTimes[index]
                                             : tuning.growUpTimes.back();
}

namespace {
float ComboReduction(int32_t combo) {
    if (combo <= 3) return 0.1f;
    if (combo == 4) return 0.2f;
    if (combo == 5) return 0.3f;
    return 0.4f;
}
}  // namespace

// A wait shorter than the combo's reduction is no wait, never a negative one.
float SuperSlider_Board::GetWaitBeforeFalling() const {
    return std::max(0.0f, waitBeforeFalling - ComboReduction(combo));
}

float SuperSlider_Board::GetWaitAfterFixed() const {
    return std::max(0.0f, waitAfterFixed - ComboReduction(combo));
}

float SuperSlider_Board::GetWidthFactor() const { return float(Width()) * 0.08f; }

// A grid that starts 20 or more columns wide has no room to widen: it is
// always fully widened.
float SuperSlider_Board::GetWideningProgress() const {
    if (gridInitWidth >= 20) return 1.0f;
    // The test above keeps the divisor at 1 or more, so it is never zero and the cast cannot wrap.
    // A grid starting at 12 columns and gaining 2 a level is at 6 / 8 = 0.75 on level 3.
    return float(uint32_t(std::max(gridLevel, 0) * gridIncrease)) /
           float(uint32_t(20 - gridInitWidth));
}

// ---- Groups.

// Only the walks mark cells, and each marked cell is remembered: clearing
// those is clearing every cell, without touching the whole grid after each
// walk.
void SuperSlider_Board::ClearVisitMarks() {
    for (size_t i = 0; i < m_markedCount; ++i) Cell(m_marked[i].first, m_marked[i].second).visitMark = false;
    m_markedCount = 0;
}

void SuperSlider_Board::ClearSecondMarks() {
    for (int32_t row = 0; row < kExtraRow; ++row)
        for (SuperSlider_Cell& cell : m_cells[size_t(row)]) cell.secondMark = false;
}

// A walk over the 4-neighbourhood of one colour. A cell is marked as it is
// reached, so it is entered once, and the marked list is the walk's queue:
// no stack, and no cell taken again to find it marked. The set of cells
// visited is the group whatever the order, and no visit depends on the
// order. Every walk stays in rows below `rows`.
template <typename Visit>
void SuperSlider_Board::Walk(int32_t row, int32_t column, Visit visit) {
    // The walk's bounds are those of InRange, worked out once: a visit
    // changes no cell's range. Only cells inside are entered, so only the
    // first needs the test.
    const int32_t rowEnd = std::min(rows, kExtraRow);
    const int32_t columnEnd = std::min({Width(), columns, kGridColumns});
    if (row < 0 || column < 0 || row >= rowEnd || column >= columnEnd) return;
    SuperSlider_Cell& first = Cell(row, column);
    // A cell marked by an earlier walk ends this one before any visit, so marks must be cleared
    // before the same group can be walked again.
    if (first.visitMark || first.empty || first.cube == nullptr) return;
    // Every cell entered has the first one's colour.
    const int32_t colour = first.cube->colour;
    // The list may still hold cells of earlier walks; starting at its present end keeps them out
    // of this queue.
    size_t next = m_markedCount;
    first.visitMark = true;
    m_marked[m_markedCount++] = {row, column};
    visit(first);
    // For one colour at (0,0), (0,1) and (1,1), the start queues (0,1), which queues (1,1). That
    // one finds its neighbours marked or of another kind, `next` reaches the count and the loop
    // ends after three visits.
    while (next < m_markedCount) {
        const int32_t r = m_marked[next].first;
        const int32_t c = m_marked[next].second;
        ++next;
        // A same-coloured, unmarked, occupied neighbour is entered (inlined:
        // a call for each of the four cost more than the test).
        auto enter = [&](int32_t nr, int32_t nc) __attribute__((always_inline)) {
            SuperSlider_Cell& neighbourCell = Cell(nr, nc);
            if (neighbourCell.visitMark || neighbourCell.empty) return;
            const SuperSlider_Cube* neighbour = neighbourCell.cube.get();
            if (neighbour == nullptr || neighbour->colour != colour) return;
            neighbourCell.visitMark = true;
            m_marked[m_markedCount++] = {nr, nc};
            visit(neighbourCell);
        };
        if (r + 1 < rowEnd) enter(r + 1, c);
        if (r > 0) enter(r - 1, c);
        if (c > 0) enter(r, c - 1);
        if (c + 1 < columnEnd) enter(r, c + 1);
    }
}

// Wakes the whole group so that all of it can explode. The visit marks are left standing, and the
// caller clears them when its scan is over.
void SuperSlider_Board::MarkGroup(int32_t row, int32_t column, int32_t colour) {
    if (!InRange(row, column) || Cell(row, column).cube == nullptr ||
        Cell(row, column).cube->colour != colour) {
        return;
    }
    Walk(row, column, [](SuperSlider_Cell& cell) { cell.cube->inert = false; });
}

// Adds to `groupCount` without zeroing it and leaves the cells marked; SizeGroup needs both, since
// it sets the zero itself and then works from the marks.
void SuperSlider_Board::MeasureGroup(int32_t row, int32_t column) {
    Walk(row, column, [&](SuperSlider_Cell&) { ++groupCount; });
}

// Has no effect while the starting cell is still marked, so a measuring walk's marks must be
// cleared first.
void SuperSlider_Board::SetGroupSize(int32_t row, int32_t column, int32_t size) {
    Walk(
        row, column,
        [&](SuperSlider_Cell& cell) {
            cell.cube->groupSize = size;
            if (size > 1 && groupFlag) cell.cube->flagged = true;
        });
}

// The sizing walk would visit the very cells the measuring walk marked (a
// visit changes no cell), so the sizes go to the marked cells instead.
int32_t SuperSlider_Board::SizeGroup(int32_t row, int32_t column) {
    // Cells marked by earlier walks lie before this index. They get no size here, and
    // ClearVisitMarks clears them once the list is cut back to it. An empty cell gives a group of
    // 0.
    const size_t first = m_markedCount;
    groupCount = 0;
    MeasureGroup(row, column);
    // The sizes given and the marks cleared in one pass over the group.
    const bool flag = groupCount > 1 && groupFlag;
    for (size_t i = first; i < m_markedCount; ++i) {
        SuperSlider_Cell& cell = Cell(m_marked[i].first, m_marked[i].second);
        SuperSlider_Cube& cube = *cell.cube;
        cube.groupSize = groupCount;
        if (flag) cube.flagged = true;
        cell.visitMark = false;
    }
    m_markedCount = first;
    ClearVisitMarks();
    return groupCount;
}

// Uses up the pending flag, so a second call returns nothing until another cube is fixed into a
// large enough group.
std::vector<SuperSlider_CubeRef> SuperSlider_Board::CollectExplodingCubes(bool skipUnchanged) {
    std::vector<SuperSlider_CubeRef> collected;
    if (!explosionPending) return collected;
    explosionPending = false;
    collected.reserve(cubes.size());
    auto explodes = [&](const SuperSlider_CubeRef& cube) {
        return cube != nullptr && cube->groupSize >= explodeNumber && !cube->inert;
    };
    // A group is one same-coloured region, and regions never overlap: once
    // a walk has marked a group, a walk from another of its cubes would
    // mark the same cubes again, so the visit marks stay until the scan
    // ends and such a walk stops at its first cell.
    std::array<std::array<bool, kGridColumns>, kExtraRow> taken{};
    // One awake cube is enough to take its whole group. If (0,0) is inert and (1,0) is awake in a
    // group of four, the scan passes (0,0), collects (1,0) and wakes the rest; the second scan
    // then picks up (0,0), with `taken` preventing duplicates.
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            const SuperSlider_Cell& cell = Cell(row, column);
            if (cell.empty || !explodes(cell.cube)) continue;
            collected.push_back(cell.cube);
            taken[size_t(row)][size_t(column)] = true;
            // A marked cell's group has been walked: the walk would stop at it.
            if (!cell.visitMark) MarkGroup(row, column, cell.cube->colour);
        }
    }
    ClearVisitMarks();
    // The marking may have woken cubes scanned before their group's walk.
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            const SuperSlider_Cell& cell = Cell(row, column);
            if (cell.empty || !explodes(cell.cube) || taken[size_t(row)][size_t(column)]) continue;
            collected.push_back(cell.cube);
        }
    }
    // `explodedSize` is the group size remembered on entering phase 5. A group remembered at 4 and
    // still at 4 is dropped, while one that has grown to 6 stays in.
    if (skipUnchanged) {
        collected.erase(std::remove_if(collected.begin(), collected.end(),
                                       [](const SuperSlider_CubeRef& cube) {
                                           return cube->explodedSize >= cube->groupSize;
                                       }),
                        collected.end());
    }
    return collected;
}

// ---- Moves.

void SuperSlider_Board::MoveCube(const SuperSlider_CubeRef& cube, int32_t row, int32_t column) {
    if (cube == nullptr || !IsCellEmpty(row, column)) return;
    // The old cell is emptied only if it still holds this very cube. A cube not yet on the board,
    // or one whose cell was given to another, must not clear somebody else's place.
    if (cube->row >= 0 && cube->row < kGridRows && cube->column >= 0 &&
        cube->column < kGridColumns && Cell(cube->row, cube->column).cube == cube) {
        Cell(cube->row, cube->column).empty = true;
        Cell(cube->row, cube->column).cube.reset();
    }
    cube->row = row;
    cube->column = column;
    cube->position = cube->targetPosition = owner.geometry.BoardCellPoint(row, column);
    moved = true;
    cube->moved = true;
    Cell(row, column).empty = false;
    Cell(row, column).cube = cube;
    cube->Place(owner.world);
}

// The column comes before the row here, the reverse of MoveCube. The held cube in state 7 is
// refused a cell with an occupied one under it while the roll step is at least its hesitation
// time, for example 0.25 against 0.2. Over row 0 nothing is occupied, so the floor does not hold
// it back.
void SuperSlider_Board::MoveCubeUnlessHesitating(const SuperSlider_CubeRef& cube, int32_t column,
                                                 int32_t row) {
    if (cube != nullptr && cube == held && cube->state == 7 &&
        rollStepTime >= cube->hesitationTime && IsCellOccupied(row - 1, column)) {
        return;
    }
    MoveCube(cube, row, column);
}

bool SuperSlider_Board::ShiftColumnsLeft(int32_t column) {
    bool found = false;
    // Goes outwards from the gap, so each column moves into one just vacated: for a gap at 3,
    // column 4 goes to 3 and then 5 to 4. In the other order MoveCube would find the target filled
    // and refuse.
    for (int32_t c = column + 1; c < Width(); ++c) {
        for (int32_t row = 0; row < rows; ++row) {
            // This has to be a copy: MoveCube takes a reference and resets the old cell's pointer,
            // which would turn a reference to that cell null halfway through the move.
            const SuperSlider_CubeRef cube = Cell(row, c).cube;
            if (Cell(row, c).empty || cube == nullptr) continue;
            cube->inert = false;
            MoveCube(cube, row, c - 1);
            found = true;
        }
    }
    return found;
}

bool SuperSlider_Board::ShiftColumnsRight(int32_t column) {
    bool found = false;
    // Runs down from the gap for the same reason: the column next to it has to leave first.
    for (int32_t c = column - 1; c >= 0; --c) {
        for (int32_t row = 0; row < rows; ++row) {
            const SuperSlider_CubeRef cube = Cell(row, c).cube;
            if (Cell(row, c).empty || cube == nullptr) continue;
            cube->inert = false;
            MoveCube(cube, row, c + 1);
            found = true;
        }
    }
    return found;
}

// Unlike MoveCube, this neither asks for an empty target nor empties the cell the cube came from,
// so the cube should already be in its place or in no cell.
void SuperSlider_Board::FixCube(const SuperSlider_CubeRef& cube, int32_t row, int32_t column) {
    if (cube == nullptr || !InRange(row, column)) return;
    if (held != nullptr) {
        HideMarker();
        // Whatever cube is held is let go, even if another one is being fixed. `cube` is a
        // reference, so the caller passes a pointer of its own rather than `held`, which becomes
        // null here.
        held.reset();
    }
    Cell(row, column).empty = false;
    Cell(row, column).cube = cube;
    cube->row = row;
    cube->column = column;
    cube->state = 2;
    cube->fallTimer = 0.0f;
    cube->landWaitTimer = 0.0f;
    StopCatch();
    cube->position = cube->targetPosition = owner.geometry.BoardCellPoint(row, column);
    cube->Place(owner.world);
    cube->groupSize = 0;
    // The new size goes to every cube of the group, not just this one. With an explodeNumber of 4,
    // a cube joining three of its colour sets all four to 4 and raises the flag.
    if (SizeGroup(row, column) >= explodeNumber) explosionPending = true;
}

// One gap loosens everything above it in the same pass: with row 0 empty and rows 1 to 3 at rest,
// all three cubes change from state 2 to 1. Their cells stay occupied until they are moved.
void SuperSlider_Board::LoosenCubes() {
    for (const SuperSlider_CubeRef& cube : cubes) {
        if (cube->state == 2 && HasEmptyCellBelow(cube->row, cube->column)) {
            cube->state = 1;
            cube->fallTimer = 0.0f;
        }
    }
}

// Lowest row first. The order within a row is not kept: rows 2a, 2b, 1 come out as 1, 2b, 2a.
void SuperSlider_Board::SortCubesByRow(std::vector<SuperSlider_CubeRef>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        for (size_t j = i + 1; j < list.size(); ++j) {
            if (list[j]->row < list[i]->row) std::swap(list[i], list[j]);
        }
    }
}

void SuperSlider_Board::ReleaseCubeEntity(const SuperSlider_CubeRef& cube) {
    if (cube->entity != kNoMinigameEntity) pool->ReleaseMovingCube(cube->entity);
    // Forgetting the entity makes a second release harmless, so it cannot go back to the pool
    // twice.
    cube->entity = kNoMinigameEntity;
}

void SuperSlider_Board::RemoveCube(const SuperSlider_CubeRef& given) {
    const SuperSlider_CubeRef cube = given;  // kept alive while it is taken apart
    if (cube == nullptr) return;
    if (held == cube) held.reset();
    ReleaseCubeEntity(cube);
    if (cube->row >= 0 && cube->row < kGridRows && cube->column >= 0 &&
        cube->column < kGridColumns && Cell(cube->row, cube->column).cube == cube) {
        Cell(cube->row, cube->column).cube.reset();
        Cell(cube->row, cube->column).empty = true;
    }
    // `given` may be an element of this very list, as in RemoveAllCubes. Comparing with the local
    // copy keeps the value steady while the elements are shifted.
    cubes.erase(std::remove(cubes.begin(), cubes.end(), cube), cubes.end());
}

// Does RemoveCube's work for a batch but closes the gaps in `cubes` once instead of once per cube.
// A cube listed twice does no harm, since the second time its entity and cell are already gone.
void SuperSlider_Board::RemoveCubes(const std::vector<SuperSlider_CubeRef>& removed) {
    for (const SuperSlider_CubeRef& cube : removed) {
        if (cube == nullptr) continue;
        if (held == cube) held.reset();
        ReleaseCubeEntity(cube);
        if (cube->row >= 0 && cube->row < kGridRows && cube->column >= 0 &&
            cube->column < kGridColumns && Cell(cube->row, cube->column).cube == cube) {
            Cell(cube->row, cube->column).cube.reset();
            Cell(cube->row, cube->column).empty = true;
        }
        cube->state = -1;  // marks it for the one pass below
    }
    cubes.erase(std::remove_if(cubes.begin(), cubes.end(),
                               [](const SuperSlider_CubeRef& cube) { return cube->state == -1; }),
                cubes.end());
}

void SuperSlider_Board::RemoveAllCubes() {
    while (!cubes.empty()) RemoveCube(cubes.back());
    // Cubes in the extra row are released through their cells, which also covers one that was
    // never added to `cubes`.
    for (int32_t column = 0; column < std::min(Width(), kGridColumns); ++column) {
        SuperSlider_Cell& cell = Cell(kExtraRow, column);
        if (cell.cube != nullptr) ReleaseCubeEntity(cell.cube);
        cell.cube.reset();
        cell.empty = true;
    }
    held.reset();
}

void SuperSlider_Board::ClearCells() {
    for (auto& row : m_cells) {
        for (SuperSlider_Cell& cell : row) {
            cell.empty = true;
            cell.cube.reset();
        }
    }
}

void SuperSlider_Board::RemoveBottomBlock(const SuperSlider_BottomBlockRef& given) {
    // The copy matters because RemoveAllBottomBlocks passes the cell's own pointer, which is reset
    // below while the row and column are still needed.
    const SuperSlider_BottomBlockRef block = given;
    if (block == nullptr) return;
    pool->ReleaseGridCube(block->entity);
    if (block->row >= 0 && block->row < kBottomRows && block->column >= 0 &&
        block->column < kGridColumns && BottomCell(block->row, block->column).block == block) {
        BottomCell(block->row, block->column).block.reset();
        BottomCell(block->row, block->column).empty = true;
    }
}

void SuperSlider_Board::RemoveAllBottomBlocks() {
    // The bound is inclusive, so one row more than `preRows` is swept: a value of 3 covers rows 0
    // to 3 where the area has that many.
    for (int32_t row = 0; row <= std::min(preRows, kBottomRows - 1); ++row) {
        for (int32_t column = 0; column < kGridColumns; ++column) {
            if (BottomCell(row, column).block != nullptr) {
                RemoveBottomBlock(BottomCell(row, column).block);
            }
        }
    }
}

// ---- Phases and flags.

void SuperSlider_Board::EnterPhase(int32_t next) {
    phase = next;
    // Combos 3 to 6 have a voice, "PE_VO_15008" to "PE_VO_15011"; the result tells whether one was
    // posted.
    auto voiceOver = [&]() {
        if (combo < 3 || combo > 6) return false;
        char name[32];
        std::snprintf(name, sizeof name, "PE_VO_%d", combo + 15005);
        owner.world.PostSound(name);
        return true;
    };
    switch (next) {
        case 0:
            // Has to come before the combo is set back, since the name is made from it.
            voiceOver();
            combo = 1;
            SetInert();
            ClearExplodedSizes();
            owner.effects.HideBonusScore();
            break;
        case 2:
            // Takes only groups that have grown since their size was remembered; phase 4 takes
            // every awake group that is large enough.
            exploding = CollectExplodingCubes(true);
            FlagCubes(exploding);
            phaseTimer = 0.0f;
            break;
        case 3:
            SetInert();
            break;
        case 4:
            exploding = CollectExplodingCubes(false);
            FlagCubes(exploding);
            phaseTimer = 0.0f;
            break;
        case 5:
            SetInert();
            // The sizes kept here are what phase 2 compares with, until phase 0 clears them.
            RememberGroupSizes();
            closingPending = true;
            break;
        case 6:
            // The combo starts over only if its voice was posted, so a combo of 2 is carried on.
            if (voiceOver()) combo = 1;
            pushTimer = 0.0f;
            pushStep = 1;
            owner.effects.HideBonusScore();
            break;
        case 7:
            sweepStep = 0;
            sweepTimer = 0.0f;
            previewRecolourPending = true;
            magic = true;
            owner.world.PostSound("Play_Superslider_magic");
            break;
        default:
            break;
    }
}

void SuperSlider_Board::EnterPhase6() {
    phase = 6;
    EnterPhase(6);
}

// Inert cubes are passed over when explosions are collected, until a column shift or an awake cube
// of their group wakes them.
void SuperSlider_Board::SetInert() {
    for (const SuperSlider_CubeRef& cube : cubes) cube->inert = true;
}

void SuperSlider_Board::ClearExplodedSizes() {
    for (const SuperSlider_CubeRef& cube : cubes) cube->explodedSize = 0;
}

void SuperSlider_Board::RememberGroupSizes() {
    for (const SuperSlider_CubeRef& cube : cubes) cube->explodedSize = cube->groupSize;
}

void SuperSlider_Board::FlagCubes(std::vector<SuperSlider_CubeRef> list) {
    for (const SuperSlider_CubeRef& cube : list) cube->flagged = true;
}

void SuperSlider_Board::SetGridLevel(int32_t value) {
    gridLevel = value;
    owner.geometry.shownColumns = 12;
    owner.geometry.playableColumns = Width();
}

// ---- Automatic placement.

int32_t SuperSlider_Board::ChooseTargetColumn() {
    if (held == nullptr) return 0;
    std::vector<std::pair<int32_t, int32_t>> candidates;  // (row, column)
    // The random scan direction decides between equally good columns, because each choice below
    // takes the first match.
    const bool forward = (tov::CRand() & 1) != 0;
    for (int32_t i = 0; i < columns; ++i) {
        const int32_t column = forward ? i : columns - 1 - i;
        for (int32_t row = 0; row < rows; ++row) {
            // Each column offers its lowest empty cell, which may be a gap under other cubes; full
            // columns and those outside the grid offer none.
            if (IsCellEmpty(row, column)) {
                candidates.push_back({row, column});
                break;
            }
        }
    }
    const int32_t colour = held->colour;
    auto holds = [&](int32_t row, int32_t column) {
        // The held cube may occupy a cell itself and must not count as its own match.
        return IsCellOccupied(row, column) && Cell(row, column).cube != nullptr &&
               Cell(row, column).cube != held && Cell(row, column).cube->colour == colour;
    };
    // A cube of the same colour directly underneath is preferred, then one to either side, then
    // the lowest cell.
    for (const auto& [row, column] : candidates) {
        if (holds(row - 1, column)) return column;
    }
    for (const auto& [row, column] : candidates) {
        if (holds(row, column - 1) || holds(row, column + 1)) return column;
    }
    if (candidates.empty()) return 0;
    auto lowest = candidates.begin();
    for (auto at = candidates.begin(); at != candidates.end(); ++at) {
        // Strictly lower, so the first of equals wins: for rows 3, 1, 1 the forward scan gives
        // column 1 and the backward scan column 2.
        if (at->first < lowest->first) lowest = at;
    }
    return lowest->second;
}

// Returns at most one command per call. With the cube in column 3 and target 5, and each command
// carried out, the calls give none, none, right, right, none, none, then drop.
int32_t SuperSlider_Board::StepAutoPlace() {
    // Losing the held cube restarts the sequence from any state, which is also why states 1 and 2
    // can count on having one.
    if (held == nullptr) autoPlaceState = 0;
    switch (autoPlaceState) {
        case 0:
            autoPlaceState = held != nullptr ? 1 : 0;
            return kCommandNone;
        case 1:
            targetColumn = ChooseTargetColumn();
            autoPlaceState = 2;
            return kCommandNone;
        case 2:
            if (held->column == targetColumn) {
                autoPlaceState = 3;
                return kCommandNone;
            }
            return held->column < targetColumn ? kCommandRight : kCommandLeft;
        case 3:
            autoPlaceState = 4;
            return kCommandNone;
        case 4:
            // Repeated on every call until the held cube is gone, so a drop that is not taken up
            // at once is asked for again.
            return kCommandDrop;
        default:
            return kCommandNone;
    }
}
