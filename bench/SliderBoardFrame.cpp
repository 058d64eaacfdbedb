// links: minigames
// The block slider's board. One explosion step over a full 12 x 8 grid of
// 2 x 2 same-coloured squares: every cube is fixed (its group measured and
// sized), the groups are collected, explode and the board is loosened;
// against a plain loop over a colour array doing the same walks (a measure
// and a size walk from every cell, the collection with a marking walk from
// each collected cell, and the removal) with the same neighbour tests (goal:
// the board at most twice the loop's time). And
// a whole board frame of automatic play (a cube brought in when the board
// is calm, placed, dropped on a 1.5 s beat, the phases and cube states
// stepped) as a share of a 16.7 ms frame (goal: at most 0.5 %). Both run on
// a world whose operations do nothing, so that the board's own work is
// measured.
//
// The step and its loop run in 15 alternating rounds of 0.1 s, the order
// reversed every other round, and their ratio is the median of each step
// run's rate over that of the loop run beside it: run once each, one after
// the other, they met the shared machine at different speeds, and a sweep
// that had read 0.64-0.70x in eight rounds read 0.49x once, the step at
// 7.7 M cubes a second where it ran 11-14 M and the loop at 15.8 M where it
// ran 17-21 M.
//
// The explosion step's cubes are made once, before the timed loop, and each
// step renews them in place: the game makes its cubes as they arrive, not in
// the explosion step, and making 96 shared cubes a step measured the heap
// (a fifth of the step) rather than the step.
//
// Where it stands (Release, pinned, loaded machine): the explosion step
// 0.62-0.67x of the loop (0.53-0.55x before in the same minutes, 0.24x to
// 0.32x long ago: a group measured and sized in one walk, no walk from a
// cell whose group is already marked, no allocation for the effects'
// records or the explosion list, the pool's entity look-up without a
// division; then a walk that enters each cell once, its marked list the
// queue and its neighbour test inlined, and the timed effects in a vector
// closed up in order instead of list nodes spliced back and forth).
// Profiled before the last two: the group walks about a third, fixing the
// cubes 16 % (each fix also stops the catch: twelve paired entities hidden
// and a sound posted, calls the loop does not make), the 96 explosion
// effects played and stepped about 15 %, the pool 8 %: the board's cells
// are shared cube objects reached through pointers where the loop reads a
// colour array.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "RatioReporter.h"
#include "game/minigames/slider/SuperSlider.h"
#include "game/minigames/slider/SuperSliderBoard.h"
#include "tov/Math/Random.h"

namespace {

constexpr int32_t kRows = 12;
constexpr int32_t kColumns = 8;

// Every operation does nothing; spawned entities get ids of their own.
class QuietWorld : public ISuperSliderWorld {
public:
    MinigameEntityId SpawnFlatModel(uint32_t) override { return m_next++; }
    MinigameEntityId SpawnModel(const char*) override { return m_next++; }
    void Despawn(MinigameEntityId) override {}
    MinigameEntityId EntityProperty(MinigameEntityId, uint32_t) override { return kNoMinigameEntity; }
    std::vector<MinigameEntityId> EntityList(MinigameEntityId, uint32_t) override { return {}; }
    bool UIntProperty(MinigameEntityId, uint32_t, uint32_t&) override { return false; }
    bool BoolProperty(MinigameEntityId, uint32_t, bool&) override { return false; }
    bool StringProperty(MinigameEntityId, uint32_t, std::string&) override { return false; }
    void SetVisible(MinigameEntityId, bool) override {}
    void SetPosition(MinigameEntityId, const SliderPoint&) override {}
    bool Position(MinigameEntityId, SliderPoint&) override { return false; }
    void SetDirection(MinigameEntityId, const SliderPoint&) override {}
    bool Direction(MinigameEntityId, SliderPoint&) override { return false; }
    void SetScale(MinigameEntityId, float) override {}
    bool PointProperty(MinigameEntityId, uint32_t, SliderPoint&) override { return false; }
    bool HasNode(MinigameEntityId, const char*) override { return false; }
    void SetNodeColour(MinigameEntityId, const char*, const SliderColour&, bool) override {}
    void SetNodeRatio(MinigameEntityId, const char*, const char*, float) override {}
    void ApplyMaterial(MinigameEntityId, const char*, const char*) override {}
    void SetNodeTexture(MinigameEntityId, const char*, const std::string&) override {}
    void SetNodeScale(MinigameEntityId, float, float) override {}
    void SetNodeShown(MinigameEntityId, const char*, bool) override {}
    void AttachAlphaSorting(MinigameEntityId, const char*, uint16_t) override {}
    void PlaySequence(MinigameEntityId, const char*) override {}
    void StopActor(MinigameEntityId, bool) override {}
    float FirstSequenceLength(MinigameEntityId) override { return 0.0f; }
    void PostSound(const char*) override {}
    void SetGlobalParameter(const char*, float) override {}
    void InvokeHud(MinigameEntityId, const char*, const std::vector<std::string>&) override {}
    bool CameraPosition(SliderPoint&) override { return false; }
    void SetCameraPosition(const SliderPoint&) override {}
    bool WorldToScreen(const SliderPoint&, float&, float&) override { return false; }
    void ShakeCamera(const char*) override {}
    float FocusStrength() override { return 1.0f; }
    void SetFocusEffect(bool, float, float) override {}
    void SetFocusStrength(float) override {}
    void SetFadeColour(const SliderColour&) override {}
    void SetFadeValues(float, float) override {}
    void SetFadeOverlay(bool) override {}
    void SetStringMapOverlay(bool) override {}

private:
    MinigameEntityId m_next = 1;
};

std::string BoardFile() {
    return "<SuperSlider><GameConfig><ColumnNumber>8</ColumnNumber><RowNumber>12</RowNumber>"
           "<PreRowNumber>2</PreRowNumber><GameTime>120</GameTime><ExplodeNumber>4</ExplodeNumber>"
           "<CubeScale>0.1</CubeScale><CubeDropSpeed>10</CubeDropSpeed><CubeDropMaxSpeed>30</CubeDropMaxSpeed>"
           "<CubeGrowUpTime>1</CubeGrowUpTime><TimeBeforeFalling>0.2</TimeBeforeFalling>"
           "<TimeAfterFixed>0.2</TimeAfterFixed><TimeHesitate>0.3</TimeHesitate>"
           "<TimeExploding>0.5</TimeExploding><LevelUpNeedExplosion>4</LevelUpNeedExplosion>"
           "<MaxLevel>5</MaxLevel><GridInitWidth>8</GridInitWidth><GridLevelUpNeed>3</GridLevelUpNeed>"
           "<GridLevelUpIncreasement>0</GridLevelUpIncreasement><ComboLastTime>1</ComboLastTime>"
           "<CenterScoreDisappearTime>1.5</CenterScoreDisappearTime>"
           "<SpawnMostColorCubePossibility>0.1</SpawnMostColorCubePossibility>"
           "<NewArrivalIdleTime>0.1</NewArrivalIdleTime></GameConfig><LevelGeneration>"
           "<Level level=\"1\" speed=\"1\" position_start=\"1\" position_end=\"8\" bottom_blocks_interval=\"1\" "
           "bottom_spawn=\"0.6\" bottom_duplicate=\"0.3\" colorful_interval=\"20\" score=\"0\" "
           "available_string=\"1,2,3\" bottom_available_position=\"1,8\"/></LevelGeneration>"
           "<FixedColorNumberSystem><Enabled>0</Enabled><BeginLevel>4</BeginLevel><ColorNumber>3</ColorNumber>"
           "<ChangeCubeToAvailableColor>0</ChangeCubeToAvailableColor></FixedColorNumberSystem>"
           "<BubbleLevel><Level min_block_number=\"4\"/><Level min_block_number=\"6\"/></BubbleLevel>"
           "<DistortionLevel><Level min_block_number=\"4\"/></DistortionLevel>"
           "<GrowUpTime><Time time=\"12\"/></GrowUpTime></SuperSlider>";
}

int32_t SquareColour(int32_t row, int32_t column) { return (row / 2 + column / 2) % 3; }

struct Board {
    QuietWorld world;
    SuperSlider slider{world, nullptr, 1, 2};
    bool ready = false;
    Board() {
        tov::SRand(3);
        slider.geometry.cubeSize = 10.0f;
        ready = slider.ReadConfigText(BoardFile(), "bench.xml");
        if (!ready) return;
        slider.effects.Load(1, 2, 1.5f, 10.0f, {});
        slider.board->ApplyGameConfig(slider.config);
        slider.board->SetGridLevel(0);
        slider.board->Reset();
    }
};

void BM_SliderExplodingStep(benchmark::State& state) {
    Board scene;
    if (!scene.ready) {
        state.SkipWithError("the board's configuration was refused");
        return;
    }
    SuperSlider_Board& board = *scene.slider.board;
    // The board's cubes: made once, each a fresh cube again every step (the
    // game makes its cubes as they arrive, not in the explosion step).
    std::vector<SuperSlider_CubeRef> made;
    for (int32_t i = 0; i < kRows * kColumns; ++i)
        made.push_back(std::make_shared<SuperSlider_Cube>(kNoMinigameEntity));
    int64_t exploded = 0;
    for (auto _ : state) {
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t column = 0; column < kColumns; ++column) {
                const SuperSlider_CubeRef& cube = made[size_t(row * kColumns + column)];
                *cube = SuperSlider_Cube(board.pool->AcquireMovingCube(0));
                cube->colour = SquareColour(row, column);
                board.cubes.push_back(cube);
                board.FixCube(cube, row, column);
            }
        }
        const std::vector<SuperSlider_CubeRef> group = board.CollectExplodingCubes(false);
        exploded += int64_t(group.size());
        board.ExplodeCubes(group);
        board.LoosenCubes();
        board.combo = 1;
        // The explosion entities played retire as the frames go on (their
        // actors have no sequences here, so two steps retire them).
        scene.slider.effects.Update(1.0f);
        scene.slider.effects.Update(1.0f);
    }
    if (exploded != int64_t(state.iterations()) * kRows * kColumns)
        state.SkipWithError("not every cube exploded");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kColumns);
}

// The same walks over a plain array of colours: from every cell a measure
// and a size walk with an explicit stack and visit marks, the collection of
// every cell whose group reaches four with a marking walk from each and a
// second scan, and the removal of what was collected.
void BM_PlainGridLoop(benchmark::State& state) {
    std::array<std::array<int32_t, kColumns>, kRows> colours{};
    std::array<std::array<int32_t, kColumns>, kRows> sizes{};
    std::array<std::array<bool, kColumns>, kRows> marks{};
    std::array<std::array<bool, kColumns>, kRows> asleep{};
    std::array<std::array<bool, kColumns>, kRows> taken{};
    std::array<std::pair<int32_t, int32_t>, kRows * kColumns * 4> stack{};
    std::array<std::pair<int32_t, int32_t>, kRows * kColumns> collected{};
    auto walk = [&](int32_t row, int32_t column, auto visit) {
        size_t top = 0;
        stack[top++] = {row, column};
        while (top > 0) {
            const auto [r, c] = stack[--top];
            if (r < 0 || c < 0 || r >= kRows || c >= kColumns || marks[r][c] || colours[r][c] < 0) continue;
            marks[r][c] = true;
            visit(r, c);
            const std::pair<int32_t, int32_t> next[4] = {{r + 1, c}, {r - 1, c}, {r, c - 1}, {r, c + 1}};
            for (int32_t i = 3; i >= 0; --i) {
                const auto [nr, nc] = next[i];
                if (nr < 0 || nc < 0 || nr >= kRows || nc >= kColumns || marks[nr][nc] || colours[nr][nc] < 0) continue;
                if (colours[nr][nc] != colours[r][c]) continue;
                stack[top++] = {nr, nc};
            }
        }
    };
    auto clear = [&]() {
        for (auto& row : marks) row.fill(false);
    };
    int64_t exploded = 0;
    for (auto _ : state) {
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column) colours[row][column] = -1;
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t column = 0; column < kColumns; ++column) {
                colours[row][column] = SquareColour(row, column);
                int32_t count = 0;
                walk(row, column, [&](int32_t, int32_t) { ++count; });
                clear();
                walk(row, column, [&](int32_t r, int32_t c) { sizes[r][c] = count; });
                clear();
            }
        }
        // The collection: every cell whose group reaches four, a marking
        // walk from each (the marks kept through the scan, as the board
        // does), and a second scan for cells the marking woke.
        size_t collectedCount = 0;
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t column = 0; column < kColumns; ++column) {
                if (colours[row][column] < 0 || sizes[row][column] < 4 || asleep[row][column]) continue;
                collected[collectedCount++] = {row, column};
                taken[row][column] = true;
                walk(row, column, [&](int32_t r, int32_t c) { asleep[r][c] = false; });
            }
        }
        clear();
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t column = 0; column < kColumns; ++column) {
                if (colours[row][column] < 0 || sizes[row][column] < 4 || asleep[row][column] ||
                    taken[row][column]) {
                    continue;
                }
                collected[collectedCount++] = {row, column};
            }
        }
        int32_t removed = 0;
        for (size_t i = 0; i < collectedCount; ++i) {
            const auto [row, column] = collected[i];
            colours[row][column] = -1;
            taken[row][column] = false;
            ++removed;
        }
        exploded += removed;
        benchmark::DoNotOptimize(colours);
    }
    if (exploded != int64_t(state.iterations()) * kRows * kColumns)
        state.SkipWithError("not every cell was removed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows * kColumns);
}

void BM_SliderBoardFrame(benchmark::State& state) {
    Board scene;
    if (!scene.ready) {
        state.SkipWithError("the board's configuration was refused");
        return;
    }
    SuperSlider_Board& board = *scene.slider.board;
    board.FillBottomRows();
    board.SetupPreviews();
    board.active = true;
    const float dt = 1.0f / 60.0f;
    float beatTimer = 0.0f;
    int64_t frames = 0;
    int64_t drops = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        beatTimer += dt;
        bool beat = false;
        if (beatTimer >= 1.5f) {
            beatTimer -= 1.5f;
            beat = board.beat = true;
        }
        if (board.held == nullptr && board.phase == 0 && board.calmTimer >= 1.5f && board.previews[2] != nullptr) {
            const int32_t column = board.Width() / 2;
            if (!board.IsCellEmpty(board.rows - 1, column) || board.IsOverflowing()) {
                // A full board starts over, as a new game would.
                board.Reset();
                board.FillBottomRows();
                board.SetupPreviews();
            } else {
                SuperSlider_CubeRef cube = board.previews[2];
                board.previews[2].reset();
                cube->state = 3;
                cube->row = -1;
                board.MoveCube(cube, board.rows - 1, column);
                board.cubes.push_back(cube);
                board.held = cube;
                board.arrivalTimer = 0.0f;
                board.dropReadiness = 0.0f;
                ++drops;
            }
        }
        const int32_t command = board.StepAutoPlace();
        if (board.held != nullptr && board.held->state == 4 && !board.dropping) {
            const SuperSlider_CubeRef held = board.held;
            if (command == SuperSlider_Board::kCommandLeft || command == SuperSlider_Board::kCommandRight) {
                const int32_t to = held->column + (command == SuperSlider_Board::kCommandRight ? 1 : -1);
                if (board.IsCellEmpty(held->row, to)) board.MoveCube(held, held->row, to);
                else board.targetColumn = held->column;
            } else if (command == SuperSlider_Board::kCommandDrop && beat) {
                board.beat = false;
                board.DropHeldCube();
            }
        }
        board.Update(dt);
        scene.slider.effects.Update(dt);
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
    state.counters["share_of_16.7ms_percent"] = share;
    state.counters["drops"] = double(drops);
    if (frames >= 600 && drops == 0) state.SkipWithError("no cube was brought in");
#ifdef NDEBUG
    // Debug and sanitized builds run many times slower; the goal holds for
    // an optimised build.
    if (share > 0.5) state.SkipWithError("a board frame takes more than 0.5 % of a frame");
#endif
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_SliderBoardFrame);

// The step and the loop in alternating rounds (see the top).
constexpr int kRounds = 15;
constexpr double kRoundTime = 0.1;

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_SliderExplodingStep", BM_SliderExplodingStep},
                             {"BM_PlainGridLoop", BM_PlainGridLoop}, 0.5, kRounds, kRoundTime,
                             benchmark::kNanosecond)});
}
