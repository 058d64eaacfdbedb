// The block slider's background: it sets up the board geometry every other
// part places cubes by (cube size and origin from the anchor entity), gives
// the backdrop its board material, grows the shown board area one row and
// one column every 0.2 s up to the area the board wants, and shows one of
// the two sets of twenty numbered planes (one set per playing hand).
#pragma once

#include <cstdint>

#include "game/minigames/slider/SuperSliderWorld.h"

struct SuperSlider_BoardGeometry;

class SuperSlider_Background {
public:
    static constexpr uint32_t kBackgroundProperty = 0x990DB2AF;
    static constexpr uint32_t kAnchorProperty = 0xBD009EA9;
    static constexpr uint32_t kThirdPointProperty = 0x91C01BC7;
    static constexpr int32_t kPlanes = 20;
    static constexpr float kGrowStep = 0.2f;

    explicit SuperSlider_Background(ISuperSliderWorld& world) : m_world(world) {}

    // Reads the background and anchor entities from the game entity, makes
    // the background visible, sets the geometry's cube size (CubeScale x
    // 100) and origin (the anchor's position + (-s/2, -s/2, +s/2)), gives
    // "bg01:0" and "bg01:3" the board material, and resets. A position that
    // is missing or not finite refuses the setup with one log line: the
    // geometry keeps what it had.
    bool Setup(MinigameEntityId gameEntity, float cubeScale, SuperSlider_BoardGeometry& geometry);
    // The area to reach: the board sets it with its grid level.
    void SetWanted(int32_t rows, int32_t columns);
    // The intro shows the wanted columns at once; only the rows grow then.
    void ShowWantedColumns() { columnsShown = columnsWanted; }
    void Update(float dt);
    // Ratios 0, every numbered plane hidden, the counts and the timer 0.
    void Reset();
    void ShowPlaneSet(bool leftHanded, bool second);
    // Index 0..19 only.
    void ShowNumberedPlane(int32_t index, bool visible);

    MinigameEntityId background = kNoMinigameEntity;
    MinigameEntityId anchor = kNoMinigameEntity;
    SliderPoint position{-1.0f, -1.0f, -1.0f};
    SliderPoint direction{-1.0f, -1.0f, -1.0f};
    SliderPoint thirdPoint{-1.0f, -1.0f, -1.0f};
    int32_t rowsShown = 0, columnsShown = 0;
    int32_t rowsWanted = 0, columnsWanted = 0;
    float growTimer = 0.0f;
    bool leftHanded = false;
    bool secondSet = false;
    bool areaChanged = false;

private:
    void SetRatios(float horizontal, float vertical);

    ISuperSliderWorld& m_world;
};
