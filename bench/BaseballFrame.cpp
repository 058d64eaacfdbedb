// links: minigames
// A running frame of the baseball game on the recording services: four
// runners on the bases (each home run sends them round again), the ball's
// flight step, the running fielder and a celebration of twenty entries (both
// groups), as a share of a 16.7 ms frame (goal: at most 0.3 %, checked in an
// optimised build).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "game/minigames/baseball/BaseballBall.h"
#include "game/minigames/baseball/BaseballGame.h"
#include "game/minigames/baseball/BaseballRunner.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/Math/Random.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void BM_BaseballRunningFrame(benchmark::State& state) {
    tov::SRand(5);
    RecordingMinigameServices services;
    services.frameTime = kFrame;
    services.loadedModels = {"TQGame_BaseballBatter", "TQGame_BaseballDustFX",
                             "TQGame_Baseball_CeleFX_0", "TQGame_Baseball_CeleFX_1",
                             "TQGame_Baseball_CeleFX_2"};
    const MinigameEntityId gameEntity = services.AddEntity("TQGame");
    services.sessionEntity = services.AddEntity("Session");
    services.Find(services.sessionEntity)->bools[minigame_property::kStillLoading] = false;
    SetMinigameServices(&services);
    {
        TQMinigame_Baseball game;
        game.InitWithEntity(gameEntity, 0);
        std::array<TQBaseballRunner, 4> runners{};
        for (TQBaseballRunner& runner : runners) runner.Init(services, false);
        TQBaseballBall ball;
        ball.Init(services, services.AddEntity("Ball"), services.AddEntity("HomeRunBall"),
                  services.AddEntity("TripleBall"), services.AddEntity("GroundHit"));
        std::array<MinigameEntityId, TQBaseballFielders::kFielders> fielderEntities{};
        for (MinigameEntityId& e : fielderEntities) e = services.AddEntity("Fielder");
        TQBaseballFielders fielders;
        fielders.Init(services, fielderEntities);
        int64_t frames = 0, bases = 0;
        auto startRound = [&]() {
            for (int32_t i = 0; i < 4; ++i) {
                runners[size_t(i)].EnterBatterBox();
                runners[size_t(i)].base = runners[size_t(i)].target = i;
                runners[size_t(i)].position = TQBaseballRunner::BasePosition(i);
                runners[size_t(i)].Advance(4);
            }
            ball.MoveTo({0.0f, 0.0f, 100.0f});
            ball.StartHit(fielders.ChooseTarget(4), 2.0f, 4);
            fielders.Reset();
            fielders.ChooseTarget(4);
            game.StartCelebration(1);
            game.StartCelebration(2);
        };
        startRound();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            bool all = true;
            for (TQBaseballRunner& runner : runners) {
                bases += runner.StepRun(kFrame) > 0 ? 1 : 0;
                all = all && runner.arrived;
            }
            ball.Step(kFrame, true);
            fielders.Step(kFrame);
            game.UpdateCelebration(kFrame);
            if (all) startRound();
            ++frames;
            // The double keeps every call; the program keeps none.
            if ((frames & 1023) == 0) services.log.clear();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
        state.counters["share_of_16.7ms_percent"] = share;
        state.counters["bases_reached"] = double(bases);
        if (frames >= 600 && bases == 0) state.SkipWithError("no runner reached a base");
#ifdef NDEBUG
        // Debug and sanitized builds run many times slower; the goal holds
        // for an optimised build.
        if (share > 0.3) state.SkipWithError("the running frame takes more than 0.3 % of a frame");
#endif
        state.SetItemsProcessed(frames);
        for (TQBaseballRunner& runner : runners) runner.Destroy();
    }
    SetMinigameServices(nullptr);
}
BENCHMARK(BM_BaseballRunningFrame);

}  // namespace

BENCHMARK_MAIN();
