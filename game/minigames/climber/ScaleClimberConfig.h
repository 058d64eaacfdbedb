// The scale climber's configuration file: the game's tuning values under
// "GameConfig" and its musical material, the keys, the scales with their
// notes string by string, the table of speed ranges and the platform types.
// One reader serves the guitar and the bass file. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/minigames/climber/ScaleClimberElement.h"
#include "tov/Strings/utf8string.h"

class ITQMinigameServices;
class TiXmlDocument;

struct ScaleClimberKey {
    tov::utf8string name;
    int32_t offset = 0;  // frets added to every note; used as a signed 16-bit value
};

struct ScaleClimberNote {
    uint16_t string = 0;  // 0 low E .. 5 high e
    uint16_t fret = 0;    // relative to the key
    uint16_t seq = 0;     // 1-based position among the scale's notes
};

struct ScaleClimberScale {
    tov::utf8string name;   // shown: the localised "$[locid]"
    tov::utf8string locid;
    std::vector<uint16_t> frets;  // the fret columns, relative to the key, lowest first
    std::vector<ScaleClimberNote> notes;
};

struct ScaleClimberSpeedRange {
    uint16_t speed = 0;
    uint16_t low = 0;
    uint16_t high = 0;
};

// Extents in wall cells: x along the run, y across the stage, z upwards.
struct ScaleClimberPlatformType {
    tov::utf8string types;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t z = 0;
};

// The platform types are used by position.
namespace climber {
constexpr size_t kOpenNoteType = 0;
constexpr size_t kFrettedNoteType = 2;
constexpr size_t kFirstPlatformType = 4;
constexpr int32_t kMaxSpeedLevel = 40;
// Past these the file is not a scale climber's: the rest is ignored.
constexpr size_t kMaxKeys = 64;
constexpr size_t kMaxNotes = 1000;
constexpr uint16_t kMaxFret = 24;
}  // namespace climber

class ScaleClimberScaleTable : public ScaleClimberElement {
public:
    std::vector<ScaleClimberKey> keys;
    std::vector<ScaleClimberScale> scales;
    std::vector<ScaleClimberSpeedRange> speedRanges;
    std::vector<ScaleClimberPlatformType> platformTypes;
    uint16_t step = 1;           // position in the run of the next platform
    int32_t selectedScale = -1;  // -1 = none
    int32_t selectedKey = -1;
    int32_t nextPlatformId = 0;
    uint16_t storedStep = 1;

    // Reads "Keys", "Scales", "BonusJumpRange" and "Platforms" under
    // "ReredAderez". False at the first missing section or at a "Scale"
    // without "scalename", "locid" or "frets_array" (what was read before
    // stays). Strings past `stringCount` and frets above 24 are dropped;
    // scale names are localised through `services` when it is given.
    bool Read(const TiXmlDocument& document, ITQMinigameServices* services,
              int32_t stringCount = 6, const char* path = "climber configuration");

    void SelectScale(int32_t index);
    void RestartSequence();
    // The selected scale, or none when the selection is outside the list.
    const ScaleClimberScale* SelectedScale() const;
    // The selected key's offset, 0 when no key is selected.
    int32_t SelectedKeyOffset() const;
    size_t GetFretCount(int32_t index) const;
    static int32_t GetFretSpan(const std::vector<uint16_t>& frets);
    bool HasOpenStringNote() const;
    std::vector<ScaleClimberNote> GetSelectedNotes() const;

    void Reset() override {}
    void Restore() override { step = storedStep; }
    void Store() override { storedStep = step; }
};

// The tuning values of the stage. Keys the file must give start at the
// values the game falls back to when it does not (logged).
struct ScaleClimberTuning {
    uint16_t stageWidth = 0;
    float lightChangeSpeed = 0.0f;
    float zoomInBlurFadeTime = 0.0f;
    uint16_t stageLogicWidth = 0;
    uint16_t gameTime = 60;
    uint16_t platformXInterval = 0;
    uint16_t platformXInit = 0;
    uint16_t platformYInit = 0;  // the side margin once the file is read
    uint16_t platformXOverlap = 0;
    uint16_t messageInterval = 4;
    uint16_t messageSpeedCountDown = 0;
    uint16_t messageSpeedPositive = 0;
    uint16_t messageSpeedNegative = 0;
    uint16_t messageSpeedNormal = 0;
    std::array<float, climber::kMaxSpeedLevel + 1> gameSpeed{};
    std::array<float, climber::kMaxSpeedLevel + 1> teleportFactor{};
    std::array<float, climber::kMaxSpeedLevel + 1> overlapTeleportFactor{};
    float teleportTime = 0.0f;
    float normalTeleportSpeedFactor = 1.2f;
    float overlapTeleportSpeedFactor = 2.0f;
    float minTeleportDist = 45.0f;
    float camFollowUpTime = 0.0f;
    float ninjaFallingTime = 0.25f;
    float textStopTime = 0.7f;
    float textStopPointX = 800.0f;
    float textHeight = 7.0f;
    float textHighSpeed = 10000.0f;
    float textLowSpeed = 200.0f;
    int32_t playedNoteBufferSize = 8;

    // Derived from the platform types on every read.
    uint16_t platformWidth = 0;
    uint16_t platformLength = 0;
    uint16_t platformHeight = 0;
    uint16_t openPlatformWidth = 0;
};

namespace climber {

// Reads "GameConfig" into `tuning` in file order. The first missing key
// ends the reading with false (it and the later keys keep their values,
// one log line); a real that is not finite keeps its value (one log line).
// When every key was read the side margin becomes
// (StageWidth - StageLogicWidth) / 2.
bool ReadTuning(const TiXmlDocument& document, ScaleClimberTuning& tuning,
                const char* path = "climber configuration");

// The four widths taken from the platform types, set to 0 first.
void DeriveWidths(const std::vector<ScaleClimberPlatformType>& types, ScaleClimberTuning& tuning);

// "Data\TQAssets\TQ_ZazoDoror\Ninjia\ReredAderez_Config.xml", or the bass
// file "ReredAderez_BassConfig.xml" beside it.
tov::utf8string ConfigPath(bool bass);

}  // namespace climber
