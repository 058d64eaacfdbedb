// The block slider's board: a grid of cells (20 rows and an extra row for
// the row being pushed in, 30 columns) in which coloured cubes lie, the
// cubes in play, the held cube, a bottom area of blocks and three previews.
// Its queries, group walks (iterative, bounded by the grid), moves and
// phase entries (SuperSliderBoard.cpp), the per-frame board step through
// phases 0-7 (SuperSliderBoardStep.cpp), the cube supply and level switch
// (SuperSliderBoardSupply.cpp), explosions and score
// (SuperSliderBoardScore.cpp) and the looks (SuperSliderBoardLooks.cpp).
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "game/minigames/slider/SuperSlider.h"
#include "game/minigames/slider/SuperSliderCubePool.h"

struct SuperSlider_Cell {
    bool visitMark = false;
    bool secondMark = false;
    bool empty = true;
    SuperSlider_CubeRef cube;
    SuperSlider_BottomBlockRef block;
};

class SuperSlider_Board {
public:
    static constexpr int32_t kGridRows = 21;  // row 20: the waiting cubes
    static constexpr int32_t kExtraRow = 20;
    static constexpr int32_t kGridColumns = 30;
    static constexpr int32_t kBottomRows = 10;
    static constexpr int32_t kMarkers = 40;
    static constexpr int64_t kMaxScore = 999999999;
    // Auto-place commands.
    static constexpr int32_t kCommandNone = 0, kCommandLeft = 1, kCommandRight = 2,
                             kCommandDrop = 5;

    explicit SuperSlider_Board(SuperSlider& owner);
    ~SuperSlider_Board();
    SuperSlider_Board(const SuperSlider_Board&) = delete;
    SuperSlider_Board& operator=(const SuperSlider_Board&) = delete;

    // ---- Configuration (the reader and the scene step).
    bool ReadBoardConfig(const TiXmlElement* root, const char* path);
    void ApplyGameConfig(const SuperSlider_GameConfig& config);
    void Reset();
    void Release();

    // ---- Queries.
    // W = GridInitWidth + grid level x increase.
    int32_t Width() const { return gridInitWidth + (gridLevel > 0 ? gridLevel : 0) * gridIncrease; }
    bool InRange(int32_t row, int32_t column) const {
        return row >= 0 && column >= 0 && column < Width() && row < rows && column < columns &&
               row < kExtraRow && column < kGridColumns;
    }
    bool IsCellEmpty(int32_t row, int32_t column) const;
    bool IsCellOccupied(int32_t row, int32_t column) const;
    bool IsColumnEmpty(int32_t column) const;
    bool HasEmptyCellBelow(int32_t row, int32_t column) const;
    bool IsBoardSettled() const;
    bool IsOverflowing() const;
    int32_t CountFreeRowsAtTop() const;
    float GetGrowUpTime() const;
    float GetWaitBeforeFalling() const;
    float GetWaitAfterFixed() const;
    float GetWidthFactor() const;
    float GetWideningProgress() const;
    SuperSlider_Cell& Cell(int32_t row, int32_t column) { return m_cells[size_t(row)][size_t(column)]; }
    const SuperSlider_Cell& Cell(int32_t row, int32_t column) const {
        return m_cells[size_t(row)][size_t(column)];
    }
    SuperSlider_Cell& BottomCell(int32_t row, int32_t column) {
        return m_bottom[size_t(row)][size_t(column)];
    }

    // ---- Groups.
    void ClearVisitMarks();
    void ClearSecondMarks();
    void MarkGroup(int32_t row, int32_t column, int32_t colour);
    void MeasureGroup(int32_t row, int32_t column);
    void SetGroupSize(int32_t row, int32_t column, int32_t size);
    // MeasureGroup then SetGroupSize with the count, the visit marks
    // cleared after each, in one walk; the group's size.
    int32_t SizeGroup(int32_t row, int32_t column);
    std::vector<SuperSlider_CubeRef> CollectExplodingCubes(bool skipUnchanged);

    // ---- Moves.
    void MoveCube(const SuperSlider_CubeRef& cube, int32_t row, int32_t column);
    void MoveCubeUnlessHesitating(const SuperSlider_CubeRef& cube, int32_t column, int32_t row);
    bool ShiftColumnsLeft(int32_t column);
    bool ShiftColumnsRight(int32_t column);
    void FixCube(const SuperSlider_CubeRef& cube, int32_t row, int32_t column);
    void LoosenCubes();
    static void SortCubesByRow(std::vector<SuperSlider_CubeRef>& cubes);
    void RemoveCube(const SuperSlider_CubeRef& cube);
    // RemoveCube for each, the cubes in play kept in their order.
    void RemoveCubes(const std::vector<SuperSlider_CubeRef>& removed);
    void RemoveAllCubes();
    void ClearCells();
    void RemoveBottomBlock(const SuperSlider_BottomBlockRef& block);
    void RemoveAllBottomBlocks();

    // ---- Phases and flags.
    void EnterPhase(int32_t phase);
    void EnterPhase6();
    void SetInert();
    void ClearExplodedSizes();
    void RememberGroupSizes();
    void FlagCubes(std::vector<SuperSlider_CubeRef> cubes);
    void SetGridLevel(int32_t level);

    // ---- Automatic placement.
    int32_t ChooseTargetColumn();
    int32_t StepAutoPlace();

    // ---- The board step.
    void Update(float dt);

    // ---- Cube supply and levels.
    SuperSlider_CubeRef MakeCube(int32_t colour);
    void SetupPreviews();
    void ReleasePreviews();
    void AdvancePreviews(float dt);
    void SpawnBottomBlock(int32_t row, int32_t column, int32_t colour);
    void FillBottomRows();
    void WidenGrid();
    // Room for one more grid level.
    bool CanWiden() const;
    void BeginClosingFill();
    void StepClosingFill(float dt);
    void SetLevel(int32_t level);
    void BuildColourMap(std::vector<int32_t> from, std::vector<int32_t> to);
    void RecolourColumn(int32_t column);
    // A colour of the current level's strings (CRand() mod the string count
    // when the level deals none).
    int32_t DrawLevelColour(bool boundByStrings);

    // ---- Explosions and score.
    void ExplodeCubes(const std::vector<SuperSlider_CubeRef>& cubes);
    struct ExplodedCube {
        SliderPoint position;
        int32_t colour = 0;
    };
    void PlayExplosionEffects(const std::vector<ExplodedCube>& cubes);
    void PlayDistortion(int32_t index, const SliderPoint& at);
    void AwardClearedBoard();
    void UpdateFlash(float dt);
    void StartCameraFocus(int32_t index, const SliderPoint& at);
    void SwitchFocusEffect(bool on);
    void UpdateCameraFocus(float dt);
    void StepFocusStrength(float dt);
    int32_t BubbleIndex(int32_t count) const;
    int32_t DistortionIndex(int32_t count) const;
    int32_t TotalScore() const;

    // ---- Looks.
    void SetBoardColour(const SliderColour& colour);
    void SetDropGuideColour(const SliderColour& colour);
    void SetCubeFade(const SuperSlider_CubeRef& cube, float ratio);
    void ResetCubeFades();
    void UpdateLandingMarker();
    void HideLandingMarkers();
    void UpdateDropGuide();
    void HideDropGuide();
    void ShowMarker(const SuperSlider_CubeRef& cube, int32_t index);
    void UpdateMarker();
    void HideMarker();
    void StartCatch();
    void StopCatch();
    void HighlightString(const SliderPoint& at, int32_t kind, int32_t string);
    void UpdateScoreBubble(float dt);
    void RollCube(const SuperSlider_CubeRef& cube, float t);
    void SetTutorialMessage(bool show);
    void MoveTutorialMessage();
    void MoveStringMap(bool left, bool on);
    // The title's overlays: the fade overlay on with its flags cleared,
    // the string-map overlay off.
    void AttachOverlays();
    void ShowHudReset();
    void DropHeldCube();

    // Told of every explosion: its cubes, the combo after it and its points.
    std::function<void(int32_t cubes, int32_t combo, int32_t points)> onExplosion;

    // ---- State (the board step, the game and the tests read and set it).
    SuperSlider& owner;
    std::vector<SuperSlider_CubeRef> cubes;
    SuperSlider_CubeRef held;
    float dropSpeed = 10.0f, dropMaxSpeed = 0.0f;
    float waitBeforeFalling = 0.0f, waitAfterFixed = 0.0f, hesitateTime = 0.0f,
          explodingTime = 0.0f, comboLastTime = 0.0f;
    int32_t explodeNumber = 0;
    int32_t rows = 0, columns = 0, preRows = 0;
    bool dropping = false;
    bool tutorial = true;
    bool explosionPending = false;
    int32_t explosions = 0;
    int32_t groupCount = 0;
    std::unique_ptr<SuperSlider_CubePool> pool;
    std::vector<SuperSlider_CubeRef> exploding;
    SuperSlider_LevelTable levelTable;
    bool hasLevelTable = false;
    int32_t level = -1;
    int32_t gridLevel = -1;
    int32_t levelUpExplosions = 0, maxLevel = 0;
    int32_t bankedScore = 0, pendingScore = 0, runningScore = 0;
    int32_t combo = 1;
    float calmTimer = 1.0f;
    int32_t phase = 0;
    bool catching = false;
    float colourfulTimer = 0.0f;
    float dropReadiness = 0.0f;
    int32_t gridInitWidth = 0, gridLevelUpNeed = 0, gridIncrease = 0;
    std::array<SuperSlider_CubeRef, 3> previews;
    float previewTimer = 0.0f;
    float flashTimer = 0.0f;
    bool flash = false;
    SliderColour flashColour;
    MinigameEntityId dropGuide = kNoMinigameEntity;
    MinigameEntityId boardPlane = kNoMinigameEntity;
    MinigameEntityId scoreMarker = kNoMinigameEntity;
    std::vector<MinigameEntityId> boardEntities;
    int32_t focusState = 0;
    SliderPoint focusTarget;
    int32_t focusIndex = 0;
    float focusRamp = 0.0f, focusBase = 0.0f, focusHold = 0.0f;
    SuperSlider_BoardTuning tuning;
    std::array<MinigameEntityId, kMarkers> markers{};
    int32_t highlightedMarker = -1;
    int32_t emptyCellCount = 0;
    float fillElapsed = 0.0f, fillRemaining = 0.0f;
    int32_t autoPlaceState = 0, targetColumn = 0;
    std::map<int32_t, int32_t> colourMap;
    std::vector<SuperSlider_CubeRef> recoloured;
    float rollStepTime = 0.25f;  // the hesitation limit
    bool groupFlag = false;
    bool gameOverForced = false;
    // The board step's own values.
    bool active = false;
    float phaseTimer = 0.0f;
    float newRowTimer = 0.0f;
    bool beat = false;
    bool moved = false;
    float arrivalTimer = 0.0f;
    int32_t pushStep = 0;
    float pushTimer = 0.0f;
    int32_t sweepStep = 0;
    float sweepTimer = 0.0f;
    int32_t sweepCount = 0;
    SliderPoint sweepPoint;
    bool previewRecolourPending = false;
    bool closingPending = false;
    bool landing = false;
    bool magic = false;
    bool groupsRemembered = false;
    int32_t colourIndex = 0, previousColourIndex = 0;
    float colourBlend = 0.0f;
    std::vector<int32_t> lastRowStrings;
    int32_t tutorialCounter = 0;
    bool bubbleFlying = false;
    int32_t bubbleString = 0;
    float bubbleTimer = 0.0f;
    bool fadeFlag = false;
    // The fade overlay is the board's once the title attached it: the
    // combo flash and the closing fill write it only then.
    bool overlaysAttached = false;

private:
    template <typename Visit>
    void Walk(int32_t row, int32_t column, Visit visit);
    void StepPhase(float dt);
    void StepPhase2(float dt);
    void StepPhase3(float dt);
    void StepPhase4(float dt);
    void StepPhase5();
    void StepPhase6(float dt);
    void StepPhase7(float dt);
    void StepCube(const SuperSlider_CubeRef& cube, float dt, int32_t& linkEffects);
    void TouchDown(const SuperSlider_CubeRef& cube);
    bool ScreenPointOfHeld(float& x, float& y);
    void ReleaseCubeEntity(const SuperSlider_CubeRef& cube);

    std::array<std::array<SuperSlider_Cell, kGridColumns>, kGridRows> m_cells;
    std::array<std::array<SuperSlider_Cell, kGridColumns>, kBottomRows> m_bottom;
    // The cells with their visit mark set, in the order the walks reached
    // them (a walk's queue).
    std::array<std::pair<int32_t, int32_t>, size_t(kGridRows * kGridColumns)> m_marked{};
    size_t m_markedCount = 0;
    // What ExplodeCubes hands to the effects, kept for its room.
    std::vector<ExplodedCube> m_exploded;
};
