// The scale climber's scale selector: before a game the player picks a
// scale, then a key, in a selector the HUD movie shows; the selector's
// commands come back through the game's command handler. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/minigames/framework/MinigameServices.h"

class ScaleClimberStage;
class ScaleClimberScaleScores;

class ScaleClimberSelector {
public:
    static constexpr uint32_t kListShownProperty = 0xAFA7797F;  // Boolean, game entity

    enum Answer : int32_t { kHandled = 0, kNotMine = 1, kBackToTitle = 2 };

    struct Scene {
        ITQMinigameServices* services = nullptr;
        MinigameEntityId game = kNoMinigameEntity;
        MinigameEntityId movie = kNoMinigameEntity;
        ScaleClimberStage* stage = nullptr;
        const ScaleClimberScaleScores* scores = nullptr;
        std::string selectScaleTitle;  // the first text of "SelectScale"
        std::string selectKeyTitle;    // the first text of "SelectKey"
        // The fretboard display of the selection (with the names once a
        // choice is confirmed); none: not shown.
        std::function<void(bool withName)> showScale;
    };

    // A new intro: the flags from the table's selection.
    void Enter(const Scene& scene);
    // One intro frame: builds the list of the step once; 1 while a choice is
    // open, 0 once scale and key are chosen.
    int32_t Step(const Scene& scene);
    // "OnScaleChange:<n>", "OnScaleSelect:<n>", "OnExitScaleSelect",
    // "ReturnToIntro"; an index outside the lists is refused.
    Answer HandleCommand(const Scene& scene, const std::string& command);
    // Attract play's pick: a random scale and key, both marked chosen.
    // False (one log line, nothing chosen) for a table without scales or
    // without keys, which has nothing to pick from.
    bool PickAtRandom(const Scene& scene);
    // The target score the choice of a scale set, -1 before one.
    int32_t targetScore = -1;

    bool scaleChosen = false;
    bool keyChosen = false;
    bool scaleListBuilt = false;
    bool keyListBuilt = false;
    int32_t rememberedScale = -1;
    int32_t rememberedKey = -1;
    int32_t selectorIndex = -1;
    bool returnToIntro = false;

private:
    void Show(const Scene& scene, const char* function, const std::string& argument);
};
