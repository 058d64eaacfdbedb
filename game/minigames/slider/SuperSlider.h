// The block slider's game object as the board's owner: the player's
// instrument record, the game settings and "CenterScoreDisappearTime", the
// board geometry, the conditional messages, the effect set, the HUD movie
// and the board itself. The configuration reader creates the board. The
// screens of the game are built on this record. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/minigames/common/ConditionalMessages.h"
#include "game/minigames/framework/MinigameServices.h"
#include "game/minigames/slider/SuperSliderConfig.h"
#include "game/minigames/slider/SuperSliderEffects.h"
#include "game/minigames/slider/SuperSliderWorld.h"

class SuperSlider_Board;

// The player's instrument as the minigame base records it.
struct SuperSlider_Instrument {
    int32_t guitarClass = 0;  // 2 = bass
    bool leftHanded = false;
    int32_t stringCount = 6;
    // Open-string MIDI notes, string 1 (the lowest colour) first.
    std::array<int32_t, 6> openNotes{40, 45, 50, 55, 59, 64};
};

// Cube size and origin of the board; the board stands in a vertical plane,
// columns along -y, rows up +z, the bottom area flat in front along -x.
struct SuperSlider_BoardGeometry {
    float cubeSize = 1.0f;
    float cubeScale = 1.0f;
    SliderPoint origin;
    int32_t shownColumns = 12;  // the two column values of SetGridLevel
    int32_t playableColumns = 0;

    SliderPoint BoardCellPoint(int32_t row, int32_t column) const {
        return {origin.x, origin.y - float(column) * cubeSize, origin.z + float(row) * cubeSize};
    }
    SliderPoint WaitingPoint(int32_t column) const {
        SliderPoint at = BoardCellPoint(0, column);
        at.z -= cubeSize;
        return at;
    }
    SliderPoint BottomCellPoint(int32_t row, int32_t column) const {
        return {origin.x - float(row) * cubeSize, origin.y - float(column) * cubeSize,
                origin.z - cubeSize - 0.013f};
    }
    // Preview places 0 (newest) .. 2 (next to play).
    SliderPoint PreviewPlace(int32_t index) const {
        return {origin.x, origin.y + 30.0f,
                origin.z + 25.0f + float(2 * index + 1) * cubeSize};
    }
    // Where the camera rests for a widening progress 0..1.
    SliderPoint CameraHome(float progress) const {
        return {origin.x - 40.0f - 20.0f * progress, origin.y - 6.0f * cubeSize * (1.0f + progress),
                origin.z + 6.0f * cubeSize};
    }
};

class SuperSlider_Background;

class SuperSlider {
public:
    SuperSlider(ISuperSliderWorld& world, ITQMinigameServices* services,
                MinigameEntityId gameEntity, MinigameEntityId hudEntity);
    ~SuperSlider();
    SuperSlider(const SuperSlider&) = delete;
    SuperSlider& operator=(const SuperSlider&) = delete;

    // Reads the configuration at `path` through the port's files, creates
    // the board and reads its tuning; false (no board) for a file that does
    // not load, lacks "SuperSlider"/"GameConfig" or is refused.
    bool ReadConfig(const char* path);
    bool ReadConfigText(const std::string& text, const char* path);

    ISuperSliderWorld& world;
    ITQMinigameServices* services;
    MinigameEntityId gameEntity;
    MinigameEntityId hudEntity;
    SuperSlider_Instrument instrument;
    SuperSlider_GameConfig config;
    float centerScoreDisappearTime = 0.0f;
    SuperSlider_BoardGeometry geometry;
    TQMinigameMessageTable messages;
    SuperSlider_Effects effects;
    bool cameraMovePending = false;
    int32_t referenceNote = 40;
    bool secondHand = false;  // the noteway's second-hand flag
    std::unique_ptr<SuperSlider_Board> board;
    // The scenery behind the board, the game's (null until the game makes
    // it): the board tells it the string map's side.
    SuperSlider_Background* background = nullptr;
};




// The process-wide slider world the game is built on (the session installs
// its own); without one the slider's world is an empty recording world.
void SetSuperSliderWorld(ISuperSliderWorld* world);
ISuperSliderWorld& GetSuperSliderWorld();
