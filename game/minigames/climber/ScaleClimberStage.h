// The scale climber's stage: a row of box-shaped platforms, one per note,
// standing on the cells of the background wall. The run goes along the
// wall's x axis; across it every platform stands in the column of its fret,
// so the platforms lay out the fretboard of the selected scale, and a
// platform's height tells its string. The stage places platforms, raises
// them, marks the current and next ones, hit-tests them by position and
// keeps their states for a checkpoint. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "game/minigames/climber/ScaleClimberConfig.h"
#include "game/minigames/climber/ScaleClimberElement.h"
#include "game/minigames/climber/ScaleClimberSequence.h"
#include "game/minigames/climber/ScaleClimberWall.h"
#include "game/minigames/framework/MinigameServices.h"

class TiXmlDocument;

// What the stage reads of the player's instrument.
struct ClimberPlayerSettings {
    int32_t stringCount = 6;
    int32_t guitarClass = 0;  // 2 = bass
    bool leftHanded = false;
    bool invertedStrings[2] = {false, false};  // both set: the strings are shown upside down
};

class ScaleClimberPlatform : public ScaleClimberElement {
public:
    enum State : int32_t { kStanding = 0, kAppearing = 1, kRising = 2, kLeaving = 3, kGone = 4 };

    MinigameEntityId entity = kNoMinigameEntity;
    MinigameEntityId reflection = kNoMinigameEntity;
    int32_t cellX = 0;
    int32_t cellY = 0;
    ClimberPoint position;
    bool remove = false;
    ScaleClimberPlatformDesc desc;
    int32_t state = kAppearing;
    int32_t highlight = 5;
    float elapsed = 0.0f;
    float riseTime = 0.0f;
    float modelScale = 0.0f;
    int32_t id = 0;
    bool endPlatform = false;
    int32_t storedState = 0;
    // The visual box in cells: grows with the rise.
    ClimberPoint box;
    // The box's and the reflection's texture coordinates were scaled.
    bool boxTextured = false;
    bool reflectionTextured = false;
    // The shown number models: the fret, its negative, the plus and the
    // minus sign (0: none).
    std::array<uint32_t, 4> numbers{};
    // The colours last given to the box and the reflection, as the string
    // whose colour it is (6: grey; -1: none yet), and whether the numbers
    // took their string's colour: the frame's update colours only on a
    // change.
    int8_t boxColour = -1;
    int8_t reflectionColour = -1;
    bool numbersColoured = false;
    // The showing last sent for the box and the reflection (-1: none yet):
    // the frame's update sends it only on a change.
    int8_t boxShown = -1;
    int8_t reflectionShown = -1;

    float XMax(float cellSize) const { return position.x + float(desc.x) * 0.5f * cellSize; }
    float XMin(float cellSize) const { return position.x - float(desc.x) * 0.5f * cellSize; }
    float YMax(float cellSize) const { return position.y + float(desc.y) * 0.5f * cellSize; }
    float YMin(float cellSize) const { return position.y - float(desc.y) * 0.5f * cellSize; }
    float Top(float cellSize) const { return position.z + float(desc.z) * 0.5f * cellSize; }
    bool Contains(float x, float y, float cellSize) const;

    void Reset() override {}
    void Restore() override {
        state = storedState;
        hidden = storedHidden;
    }
    void Store() override {}
    // Hidden under a runner that jumped off it; the updates keep it so.
    bool hidden = false;
    bool storedHidden = false;
};

class ScaleClimberStage : public ScaleClimberElement {
public:
    static constexpr const char* kPlatformModel = "ScaleClimber_Platform";
    static constexpr const char* kReflectionModel = "ScaleClimber_Reflection";
    static constexpr const char* kEndModel = "ScaleClimber_EndPlatform";
    static constexpr uint32_t kSecondDisplayProperty = 0x5C1A0B03;  // Boolean, platform entities
    static constexpr float kEmptyStageX = 65504.0f;

    ScaleClimberStage(ITQMinigameServices* services, ScaleClimberWall& wall);
    ~ScaleClimberStage() override;

    // Reads the scale table, the widths and the tuning; false when the
    // tuning ends early (the table is read all the same).
    bool ReadConfig(const TiXmlDocument& document, int32_t stringCount = 6,
                    const char* path = "climber configuration");
    // Selects the scale and spaces its fret columns; -1 only selects.
    void LayoutFrets(int32_t scaleIndex);
    void SetLevel(int32_t value);
    float GetSpeed(int32_t level) const;
    float GetTeleportFactor(int32_t level) const;
    float GetOverlapTeleportFactor(int32_t level) const;
    float GetGameTime() const { return float(tuning.gameTime); }
    float GetLightChangeSpeed() const { return tuning.lightChangeSpeed; }
    uint16_t GetStageWidth() const { return tuning.stageWidth; }
    void SetPlayerSettings(const ClimberPlayerSettings* settings) { player = settings; }
    int32_t GetKey() const { return table != nullptr ? table->selectedKey : 0; }
    void SetKey(int32_t index) {
        if (table != nullptr) table->selectedKey = index;
    }
    int32_t GetSelectedScale() const { return table != nullptr ? table->selectedScale : 0; }
    std::vector<ScaleClimberNote> GetSelectedNotes() const {
        return table != nullptr ? table->GetSelectedNotes() : std::vector<ScaleClimberNote>{};
    }

    void GenerateNext();
    void AddEndPlatform();
    void UpdatePlatforms(float dt);
    std::vector<int32_t> Highlight(int32_t currentId, bool lookAhead);
    void HidePlatformAt(float x, float y);
    int32_t FindPlatformAt(float x, float y) const;
    ScaleClimberPlatform* FindPlatformById(int32_t id);
    ScaleClimberPlatform* GetLastPlatform();
    float GetLeftmostX() const;
    static bool IsLongPlatform(const ScaleClimberPlatform& platform);
    void Clear();

    // Where a platform of the descriptor stands, in cells.
    void PlacePlatform(ScaleClimberPlatform& platform) const;
    void PositionFromCells(ScaleClimberPlatform& platform) const;

    void Reset() override;
    void Restore() override;
    void Store() override {}
    void StorePlatforms();

    ITQMinigameServices* services = nullptr;
    std::unique_ptr<ScaleClimberScaleTable> table;
    std::vector<ScaleClimberPlatform> platforms;
    ScaleClimberWall& wall;
    std::vector<ScaleClimberPlatformDesc> nextDescriptors;
    std::vector<ScaleClimberPlatformDesc> previousDescriptors;
    const ClimberPlayerSettings* player = nullptr;
    ScaleClimberTuning tuning;
    bool fits = true;
    uint16_t fretCount = 0;
    uint16_t fretSpacing = 0;
    uint16_t level = 1;
    uint16_t firstShownFret = 0;
    // The End platform's entity is made once and shown again for every run.
    MinigameEntityId endEntity = kNoMinigameEntity;

    bool LeftHanded() const { return player != nullptr && player->leftHanded; }
    bool InvertedStrings() const {
        return player != nullptr && player->invertedStrings[0] && player->invertedStrings[1];
    }

private:
    void AddPlatform(const ScaleClimberPlatformDesc& desc, int32_t riseLevel);

public:
    // The platform's looks.
    // The colour of a string (0 the lowest .. 6); grey past them.
    static std::array<float, 4> StringColour(size_t string);
    static constexpr std::array<float, 4> kGrey{0.25f, 0.25f, 0.25f, 1.0f};
    void TakeNumberModels(ScaleClimberPlatform& platform);
    void SizeBox(ScaleClimberPlatform& platform, float x, float y, float z);
    void UpdateVisuals(ScaleClimberPlatform& platform);
    // A frame's looks of many platforms, each as the one above would make
    // them, their moves and number places sent together, one record each.
    void UpdateVisuals(std::span<ScaleClimberPlatform> batch);
    void ColourNumber(ScaleClimberPlatform& platform, const char* name);
    // The number models on the top corners of the box, coloured.
    void PlaceNumbers(ScaleClimberPlatform& platform);
    void ReleaseVisuals(ScaleClimberPlatform& platform);

private:
    // The number models' points on the box's top corners, into `places`
    // (room for four); how many.
    static inline size_t NumberPlaces(const ScaleClimberPlatform& platform, float cell, MinigameModelPlace* places);
    // The numbers take their string's colour once.
    void ColourNumbers(ScaleClimberPlatform& platform);
    // The frame's platform records, kept between frames so a frame makes
    // no allocation.
    std::vector<MinigamePlatformLook> looks_;
};
