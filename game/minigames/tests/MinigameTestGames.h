// Scripted games of the framework's tests: each screen holds for a set
// number of frames and then answers the result that moves on; every enter
// and exit is written with its frame.
#pragma once

#include <string>
#include <vector>

#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/framework/ScoreAttackMinigame.h"

// Drives the framework's state flow with two games whose screens count frames instead of playing
// anything. A script tells how long the screens last, the shared base turns that into update
// answers and logs the transitions, and RunFlow ticks a game and collects the states seen on its
// entity. The world installs its recording services for as long as it lives, so it is created
// before the game and has to outlive it.
struct ScreenScript {
    int32_t titleFrames = 3;
    int32_t introFrames = 2;
    int32_t playFrames = 5;
    int32_t resultsFrames = 2;
    uint16_t playResult = 0;  // answered when play is over
};

// The world every test game runs in: a game entity with its UI movie and
// overlay, a session entity that has loaded.
struct TestWorld {
    RecordingMinigameServices services;
    MinigameEntityId game = 0;
    MinigameEntityId movie = 0;
    MinigameEntityId overlay = 0;
    MinigameEntityId scoreBar = 0;
    MinigameEntityId combo = 0;

    TestWorld() {
        services.frameTime = 0.125f;  // exact in binary: fades end on whole frames
        game = services.AddEntity("TQGame");
        movie = services.AddEntity("HudMovie");
        overlay = services.AddEntity("Overlay");
        scoreBar = services.AddEntity("ScoreBar");
        combo = services.AddEntity("Combo");
        services.sessionEntity = services.AddEntity("Session");
        services.Find(services.sessionEntity)->bools[minigame_property::kStillLoading] = false;
        auto& refs = services.Find(game)->refs;
        refs[minigame_property::kUiMovie] = movie;
        refs[minigame_property::kOverlay] = overlay;
        refs[minigame_property::kScoreBar] = scoreBar;
        refs[minigame_property::kComboEntity] = combo;
        // Installed last, so whoever asks for the services finds the entities and their references
        // already filled in.
        SetMinigameServices(&services);
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while
    // `services` still exists.
    ~TestWorld() { SetMinigameServices(nullptr); }
    int32_t PublishedState() {
        return services.Find(game)->ints[minigame_property::kState];
    }
};

// The base is a parameter so that one script and one event log serve both framework classes; the
// screen overrides stay in the derived classes because their names differ.
template <typename Base>
class ScriptedGameBase : public Base {
public:
    ScreenScript script;
    std::vector<std::string> events;
    // Stays 0 through InitWithEntity and Start, so events of those calls are logged as frame 0.
    int32_t frame = 0;
    int32_t frameHudCalls = 0;

    const char* GetScoreKey() override { return "TestGame"; }
    const char* GetGameTypeName() override { return "MinigameTest"; }
    void UpdateFrameHud() override { ++frameHudCalls; }
    void Note(const char* what) { events.push_back("frame " + std::to_string(frame) + ": " + what); }

protected:
    // 1 keeps the current screen. With `frames` 3 the answer is 1 while the state's frame count is
    // below 3 and `done` from then on; with 0 it is `done` at once.
    uint16_t HoldFor(int32_t frames, uint16_t done) {
        return this->GetFramesInState() >= frames ? done : 1;
    }
};

class ScriptedMinigame : public ScriptedGameBase<TQMinigame> {
public:
    uint16_t UpdateTitle(float dt) override {
        BodyUpdateTitle(dt);
        return HoldFor(script.titleFrames, 3);
    }
    uint16_t UpdateIntro(float dt) override {
        BodyUpdateIntro(dt);
        return HoldFor(script.introFrames, 0);
    }
    uint16_t UpdatePlay(float dt) override {
        BodyUpdatePlay(dt);
        return HoldFor(script.playFrames, script.playResult);
    }
    uint16_t UpdateResults(float dt) override { return HoldFor(script.resultsFrames, 0); }
    void ExitTitle() override { Note("exit 4"); BodyExitTitle(); }
    void EnterIntro() override { Note("enter 5"); BodyEnterIntro(); }
    void EnterPlay() override { Note("enter play"); BodyEnterPlay(); }
    void EnterResults() override { Note("enter results"); BodyEnterResults(); }
    void EnterLeaderboards() override { Note("enter leaderboards"); BodyEnterLeaderboards(); }
};

// The same flow under shifted names: the song is play, the game over screen is results and the
// results screen is leaderboards. The notes use the names of ScriptedMinigame, so both games write
// comparable logs.
class ScriptedScoreAttack : public ScriptedGameBase<TQScoreAttackMinigame> {
public:
    uint16_t UpdateTitle(float dt) override {
        BodyUpdateTitle(dt);
        return HoldFor(script.titleFrames, 3);
    }
    uint16_t UpdateIntro(float dt) override {
        BodyUpdateIntro(dt);
        return HoldFor(script.introFrames, 0);
    }
    uint16_t UpdateSong(float dt) override {
        BodyUpdatePlay(dt);
        return HoldFor(script.playFrames, script.playResult);
    }
    uint16_t UpdateGameOver(float dt) override { return HoldFor(script.resultsFrames, 0); }
    void ExitTitle() override { Note("exit 4"); BodyExitTitle(); }
    void EnterIntro() override { Note("enter 5"); BodyEnterIntro(); }
    void EnterSong() override { Note("enter play"); BodyEnterPlay(); }
    void EnterGameOver() override { Note("enter results"); BodyEnterResults(); }
    void EnterResults() override { Note("enter leaderboards"); BodyEnterLeaderboards(); }
};

// Starts the game and ticks it, writing (frame, state) each time the
// published state changes.
template <typename Game>
std::vector<std::pair<int32_t, int32_t>> RunFlow(TestWorld& world, Game& game, int32_t frames) {
    game.InitWithEntity(world.game, 0);
    game.Start();
    std::vector<std::pair<int32_t, int32_t>> rows = {{0, world.PublishedState()}};
    // The loop counts in the game's own field, so a note written during the tick carries the
    // current frame. After the return it stands at `frames` + 1.
    for (game.frame = 1; game.frame <= frames; ++game.frame) {
        game.ReadPlaybackSettings();
        game.Tick();
        world.services.AdvanceFrame();
        // Compared once per tick: two changes within one tick give a single row with the later
        // state.
        if (world.PublishedState() != rows.back().second) {
            rows.emplace_back(game.frame, world.PublishedState());
        }
    }
    return rows;
}
