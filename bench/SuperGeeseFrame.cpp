// links: minigames
// A song frame of the super geese on the recording services: 30 geese
// flying down their lanes (each counting the geese queued ahead of it) and
// 36 bolts in flight (each looking for the nearest goose of its string and
// fret), against a plain loop that makes the same distance tests through
// the same port (goal: at most twice its time), and the whole frame as a
// share of a 16.7 ms frame (goal: at most 0.5 %), both checked in an
// optimised build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/supergeese/SuperGeeseGame.h"
#include "tov/Math/Random.h"

namespace {

// Times one step of the bolts and the geese per iteration, once through the game's
// UpdateLaserBolts and UpdateGeese and once through a hand-written loop. Both benchmarks build the
// same board, lay it out with Place, and re-aim the bolts after every step so that the search
// stays the same from frame to frame. The board installs its services globally, so two boards must
// not be alive at once.
constexpr float kFrame = 1.0f / 60.0f;
namespace sp = supergeese_property;
using Game = TQMinigame_SuperGeeseEXP;

const char* kBenchConfig =
    "<song><GooseKillDist>60</GooseKillDist><GooseRotateStartLine>10</GooseRotateStartLine>"
    "<GooseQueueDistance>8</GooseQueueDistance><ExplosiveGooseSpawnTime>100000</ExplosiveGooseSpawnTime>"
    "<ExplosiveGooseSpawnCount>100000</ExplosiveGooseSpawnCount>"
    "<NoteRanges><NoteRange MaxLevel=\"-1\"><E-String AvailableFrets=\"1 2 3 4 5\"/></NoteRange></NoteRanges>"
    "<levels><level R-Probability=\"1\" waveInterval=\"100000\" waveMaxLimit=\"0\">"
    "<wave noteInterval=\"100000\" noteSpeed=\"10\" noteEnterSpeed=\"10\" noteCount=\"1\"/></level></levels></song>";

// Owns the services and the game that runs on them. The address of services is handed out in the
// constructor, so a board has to stay where it was built and must not be copied or moved.
struct BenchBoard {
    RecordingMinigameServices services;
    MinigameEntityId gameEntity = 0;
    std::unique_ptr<Game> game;
    BenchBoard() {
        services.frameTime = kFrame;
        gameEntity = services.AddEntity("TQGame");
        services.sessionEntity = services.AddEntity("Session");
        services.Find(services.sessionEntity)->bools[minigame_property::kStillLoading] = false;
        auto& g = *services.Find(gameEntity);
        for (int32_t i = 0; i < 30; ++i) services.AddEntity("TQGame_GooseEntity_Normal");
        for (int32_t s = 0; s < 6; ++s) {
            for (int32_t b = 0; b < 6; ++b) {
                const MinigameEntityId e = services.AddEntity("Bolt");
                services.Find(e)->ints[sp::kString] = s;
                // The list fills string by string, so bolt b of string s is entry 6 * s + b: bolt
                // 3 of string 2 is entry 15.
                g.lists[sp::kBolts].push_back(e);
            }
        }
        for (int32_t k = 1; k <= 21; ++k) services.highwayFrets.push_back({0.0f, 5.0f * float(k), 3.0f});
        services.files[TQSuperGeeseConfigFile::GetPath(1).c_str()] = kBenchConfig;
        // The entities, frets and config are ready and the services installed before the game is
        // constructed, since InitWithEntity and the Enter calls run on them.
        SetMinigameServices(&services);
        game = std::make_unique<Game>();
        game->InitWithEntity(gameEntity, 0);
        game->SetMakeSomeNoiseCover(false);
        game->EnterTitle();
        game->EnterSong();
    }
    ~BenchBoard() {
        // The explicit reset is needed: members are destroyed after this body, so without it the
        // game would be torn down with the services already taken away.
        game.reset();
        SetMinigameServices(nullptr);
    }
    // Thirty geese spread over the lanes, five a string on frets 1..5, and
    // every bolt far ahead of them, aimed at a fret its string flies.
    void Place() {
        for (int32_t slot = 0; slot < 30; ++slot) {
            Game::Goose& goose = game->GooseRecord(slot);
            goose.state = Game::kFlying;
            // Remainder and quotient give every string and fret pair exactly one goose: slot 17
            // gets string 5 and fret 3.
            goose.string = slot % 6;
            goose.fret = 1 + slot / 6;
            goose.position = game->GetFretPosition(goose.fret);
            // Replaces the x that came with the fret's position, so it must follow that
            // assignment. Offsets from the line run from 1 to 25; slot 17 has 17 % 7 = 3 and
            // stands 13 past it.
            goose.position.x = game->GetGooseLineX() + 1.0f + float(slot % 7) * 4.0f;
            goose.speed = goose.baseSpeed = goose.enterSpeed = 10.0f;
            goose.escapeCountdown = -1.0f;
        }
        ReaimBolts();
    }
    // At speed 300 a bolt covers 5 units in a frame. Putting it back at 1000 each time keeps it
    // far from the geese, which start at most 25 past the line, so every frame does a full search
    // and no hit. Bolts 0 and 5 of a string share fret 1.
    void ReaimBolts() {
        for (int32_t s = 0; s < 6; ++s) {
            for (int32_t b = 0; b < 6; ++b) {
                Game::Bolt& bolt = game->BoltRecord(s, b);
                bolt.flying = true;
                bolt.targetFret = 1 + b % 5;
                bolt.speed = 300.0f;
                services.SetPointProperty(bolt.entity, minigame_property::kPosition, 1000.0f, 0.0f, 0.0f);
            }
        }
    }
};

void BM_SuperGeeseSongFrame(benchmark::State& state) {
    tov::SRand(3);
    BenchBoard board;
    board.Place();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        board.game->UpdateLaserBolts(kFrame);
        board.game->UpdateGeese(kFrame, kFrame);
        // Every 64th frame puts the geese back. At speed 10 a goose covers at most about 10.7
        // units in that time, so the spacing that decides the queue counts stays near the starting
        // layout.
        if ((++frames & 63) == 0) board.Place();
        board.ReaimBolts();
        // Emptied every 1024 frames so that the record of calls does not grow with the length of
        // the run.
        if ((frames & 1023) == 0) board.services.log.clear();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time includes the re-aiming, placing and log clearing inside the loop. A frame of 50
    // microseconds gives 0.00005 / 0.0167 * 100, about 0.3 %.
    const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
    state.counters["share_of_16.7ms_percent"] = share;
    if (board.game->GetKillsInWave() != 0) state.SkipWithError("a bolt hit a goose: the frame measured no search");
#ifdef NDEBUG
    // Debug and sanitized builds run many times slower.
    if (share > 0.5) state.SkipWithError("the song frame takes more than 0.5 % of a frame");
#endif
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_SuperGeeseSongFrame);

// The peer: the same reads, tests and writes, written plainly.
void BM_PlainGeeseAndBoltsLoop(benchmark::State& state) {
    tov::SRand(3);
    BenchBoard board;
    board.Place();
    ITQMinigameServices& s = board.services;
    const float line = board.game->GetGooseLineX();
    int64_t frames = 0, found = 0;
    for (auto _ : state) {
        for (int32_t string = 0; string < 6; ++string) {
            for (int32_t b = 0; b < 6; ++b) {
                Game::Bolt& bolt = board.game->BoltRecord(string, b);
                bool shown = true;
                // The answer is not used; the read is made so that this loop pays for it too.
                s.GetBoolProperty(bolt.entity, 0xA0B6B179, shown);
                float x = 0, y = 0, z = 0;
                s.GetPointProperty(bolt.entity, minigame_property::kPosition, x, y, z);
                x -= bolt.speed * kFrame;
                s.SetFloatProperty(bolt.entity, sp::kScale, std::fabs(x) * 0.5f);
                int32_t target = -1;
                // Starts below any real position, so the first matching goose is taken and later
                // ones only if their x is larger. With Place's layout one goose matches: for
                // string 2 and fret 1 that is slot 2.
                float best = -1e30f;
                for (int32_t k = 0; k < 30; ++k) {
                    const Game::Goose& g = board.game->GetGoose(k);
                    if (g.state != 0 && g.fret == bolt.targetFret && g.string == string && g.position.x > best) {
                        best = g.position.x;
                        target = k;
                    }
                }
                s.SetPointProperty(bolt.entity, minigame_property::kPosition, x, y, z);
                // With bolts at 995 after the step this adds 0, but counting makes the search's
                // result needed, so the optimiser cannot drop it.
                found += target >= 0 && best >= x ? 1 : 0;
            }
        }
        for (int32_t k = 0; k < 30; ++k) {
            Game::Goose& g = board.game->GooseRecord(k);
            const float d = std::fabs(g.position.x - line);
            int32_t ahead = 0;
            for (int32_t j = 0; j < 30; ++j) {
                const Game::Goose& o = board.game->GetGoose(j);
                const float d2 = std::fabs(o.position.x - line);
                // Counts geese on the same fret that are farther from the line than this one but
                // within 18 of it. On fret 1 the offsets start at 1, 5, 9, 13, 17 and 21, so slot
                // 0 counts four and moves at half speed, while slot 4 counts none and moves at
                // full speed.
                if (j != k && o.fret == g.fret && d < d2 && d2 < 18.0f) ++ahead;
            }
            // Written back at once, so geese later in the pass measure against positions already
            // moved.
            g.position.x += kFrame * g.speed * (ahead > 0 ? 0.5f : 1.0f);
            s.SetPointProperty(g.entity, minigame_property::kPosition, g.position.x, g.position.y, g.position.z);
            s.SetPointProperty(g.ring, minigame_property::kPosition, g.position.x, g.position.y, g.position.z);
        }
        // Same upkeep at the same intervals as in the game's benchmark, so its cost falls on both
        // sides alike.
        if ((++frames & 63) == 0) board.Place();
        board.ReaimBolts();
        if ((frames & 1023) == 0) board.services.log.clear();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_PlainGeeseAndBoltsLoop);

}  // namespace

BENCHMARK_MAIN();
