// links: minigames
// A play frame of the block slider on the recording services and slider
// world: the board step, the instrument's input (a player following the
// game's play hint: catch, slide, let go, strum), the background, the effect
// set and the HUD, with a music beat every half second, as a share of a
// 16.7 ms frame (goal: at most 0.5 %, checked in an optimised build).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/slider/SuperSliderBackground.h"
#include "game/minigames/slider/SuperSliderBoard.h"
#include "game/minigames/slider/SuperSliderGame.h"
#include "tov/Math/Random.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The configuration of the game tests' board: eight columns over twelve
// rows, two bottom rows, groups of four, two levels.
std::string SliderConfig() {
    std::string game;
    const char* settings[][2] = {
        {"ColumnNumber", "8"}, {"RowNumber", "12"}, {"PreRowNumber", "2"}, {"GameTime", "120"},
        {"ExplodeNumber", "4"}, {"CubeScale", "0.1"}, {"CubeDropSpeed", "10"}, {"CubeDropMaxSpeed", "20"},
        {"CubeGrowUpTime", "1"}, {"TimeBeforeFalling", "0.2"}, {"TimeAfterFixed", "0.2"},
        {"TimeHesitate", "0.3"}, {"TimeExploding", "0.5"}, {"LevelUpNeedExplosion", "3"},
        {"MaxLevel", "5"}, {"GridInitWidth", "8"}, {"GridLevelUpNeed", "2"},
        {"GridLevelUpIncreasement", "0"}, {"ComboLastTime", "1"}, {"CenterScoreDisappearTime", "1.5"},
        {"SpawnMostColorCubePossibility", "0.1"}, {"NewArrivalIdleTime", "0.1"}};
    for (const auto& setting : settings)
        game += std::string("<") + setting[0] + ">" + setting[1] + "</" + setting[0] + ">";
    const std::string levels =
        "<Level level=\"1\" speed=\"1\" position_start=\"1\" position_end=\"8\" "
        "bottom_blocks_interval=\"1\" bottom_spawn=\"0.5\" bottom_duplicate=\"0.2\" "
        "colorful_interval=\"100\" score=\"0\" available_string=\"1,2,3\" "
        "bottom_available_position=\"1,8\"/>"
        "<Level level=\"2\" speed=\"1\" position_start=\"1\" position_end=\"8\" "
        "bottom_blocks_interval=\"1\" bottom_spawn=\"0.5\" bottom_duplicate=\"0.2\" "
        "colorful_interval=\"100\" score=\"0\" available_string=\"1,2,4\" "
        "bottom_available_position=\"1,8\"/>";
    return "<SuperSlider><GameConfig>" + game + "</GameConfig><LevelGeneration>" + levels +
           "</LevelGeneration><FixedColorNumberSystem><Enabled>0</Enabled><BeginLevel>3</BeginLevel>"
           "<ColorNumber>3</ColorNumber><ChangeCubeToAvailableColor>0</ChangeCubeToAvailableColor>"
           "</FixedColorNumberSystem><BubbleLevel><Level min_block_number=\"4\"/>"
           "<Level min_block_number=\"7\"/><Level min_block_number=\"10\"/></BubbleLevel>"
           "<DistortionLevel><Level min_block_number=\"3\"/><Level min_block_number=\"6\"/>"
           "</DistortionLevel><GrowUpTime><Time time=\"30\"/></GrowUpTime></SuperSlider>";
}

void BM_SliderPlayFrame(benchmark::State& state) {
    tov::SRand(7);
    RecordingMinigameServices services;
    services.frameTime = kFrame;
    RecordingSuperSliderWorld world;
    SetSuperSliderWorld(&world);
    // The two doubles hold the same scene: the game entity has one id.
    const MinigameEntityId gameEntity = services.AddEntity("TQGame");
    if (world.AddGameEntity() != gameEntity) {
        state.SkipWithError("the doubles disagree on the game entity");
        return;
    }
    const MinigameEntityId hud = services.AddEntity("HudMovie");
    services.sessionEntity = services.AddEntity("Session");
    services.Find(services.sessionEntity)->bools[minigame_property::kStillLoading] = false;
    services.Find(gameEntity)->refs[minigame_property::kUiMovie] = hud;
    const MinigameEntityId anchor = world.AddEntity("SuperSlider_Anchor");
    world.Find(anchor)->position = {0.0f, 0.0f, 0.0f};
    world.Find(gameEntity)->refs[SuperSlider_Background::kAnchorProperty] = anchor;
    world.Find(gameEntity)->refs[SuperSlider_Background::kBackgroundProperty] =
        world.AddEntity("SuperSlider_Background");
    services.intSettings["GuitarClass"] = 1;
    services.files[SuperSliderConfigPath(false).c_str()] = SliderConfig();
    SetMinigameServices(&services);
    {
        TQMinigame_SuperSlider game;
        game.InitWithEntity(gameEntity, 0);
        game.EnterLoadingGame();
        uint16_t loading = 1;
        for (int i = 0; i < 10 && loading == 1; ++i) loading = game.UpdateScene(0.1f);
        if (loading != 0 || game.Board() == nullptr) {
            state.SkipWithError("the board did not load");
            SetMinigameServices(nullptr);
            SetSuperSliderWorld(nullptr);
            return;
        }
        game.ExitScene();
        game.EnterTitle();
        game.SetMakeSomeNoiseCover(false);
        game.EnterIntro();
        game.EnterPlay();
        int64_t frames = 0, rounds = 0, played = -2, best = 0;
        const std::set<int32_t> open = {40, 45, 50, 55, 59, 64};
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            // The player: the hint's note, one fret at a time to its slide's
            // end, then the strum; the scripts change only when the notes do.
            const TQMinigame_SuperSlider::PlayHint hint = game.GetPlayHint();
            int32_t note = hint.strum ? -3 : hint.note;
            if (note >= 0 && played >= 0 && hint.slideTo >= 0 && played != hint.slideTo)
                note = played + (played < hint.slideTo ? 1 : -1);
            if (note != played) {
                services.notesScript.assign(1, note == -3 ? open : note >= 0 ? std::set<int32_t>{note}
                                                                             : std::set<int32_t>{});
                services.onsetScript.assign(1, note >= 0 ? note : -1);
                services.levelScript.assign(1, note == -1 ? 0.0f : 80.0f);
                played = note;
            }
            services.AdvanceFrame();
            if (frames % 30 == 0) TQMinigame_SuperSlider::OnMusicMarker(4);
            if (game.UpdatePlay(kFrame) != 1) {
                // The board overflowed: a new round from the title.
                best = std::max<int64_t>(best, game.GetScore());
                game.ExitPlay();
                game.EnterTitle();
                game.EnterIntro();
                game.EnterPlay();
                ++rounds;
            }
            game.UpdateHud();
            ++frames;
            // The doubles keep every call; the program keeps none.
            if ((frames & 1023) == 0) {
                services.log.clear();
                world.log.clear();
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
        state.counters["share_of_16.7ms_percent"] = share;
        state.counters["best_round_score"] = double(std::max<int64_t>(best, game.GetScore()));
        state.counters["rounds"] = double(rounds);
#ifdef NDEBUG
        // Debug and sanitized builds run many times slower; the goal holds
        // for an optimised build.
        if (share > 0.5) state.SkipWithError("the play frame takes more than 0.5 % of a frame");
#endif
        state.SetItemsProcessed(frames);
    }
    SetMinigameServices(nullptr);
    SetSuperSliderWorld(nullptr);
}
BENCHMARK(BM_SliderPlayFrame);

}  // namespace

BENCHMARK_MAIN();
