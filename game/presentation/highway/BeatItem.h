// One item travelling down the note highway toward the strings: a beat line,
// a note gem, a chord gem or a fret-span shape. The item carries its time,
// its chart note, its judging windows and the visual pieces it is made of
// (parts, lane markers, string effects and result looks); the song game sets
// it up from a chart note or a time, updates it every frame and recycles it
// once it has passed. The builders of note, chord and span shapes live in
// NoteGems.cpp and ChordGems.cpp; the parts in GemParts.h.
//
// Main thread only. Every item keeps a pointer to the game context it was
// set up with; the context outlives its items.
//
// Index: the game context - the item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/play/ChartRecords.h"
#include "game/play/NoteGem.h"
#include "game/presentation/highway/GemParts.h"
#include "game/presentation/highway/NotewayLayout.h"
#include "game/presentation/highway/ResultLooks.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/Point3.h"

class ITQHighwayWorld;
class TQBeatItem;
class TQNotewayLanes;
class TQSpawnedNoteSet;
class TQStringSet;
class TQSongData;

// What an item reads of the song game that owns it. The host fills the
// values every frame; the pointers outlive the items.
struct TQBeatGame {
    static constexpr int32_t kLevelTableSize = 257;

    ITQHighwayWorld* world = nullptr;
    TQNotewayLanes* lanes = nullptr;
    TQStringSet* strings = nullptr;            // null: no string-fret locators
    const TQNotewayLayout* layout = nullptr;   // null: the default layout
    const TQSongData* chart = nullptr;         // null: no anchors, hand shapes or templates
    const TQSpawnedNoteSet* shownNotes = nullptr;  // the notes whose gems are shown
    // The game around the items' result looks and string effects; null
    // shows none.
    ITQBeatLookHost* lookHost = nullptr;
    float highwaySpan = 4.0f;      // seconds the highway shows ahead (> 0)
    float visualOffset = 0.0f;     // added to the song time for display
    float averageBeat = 0.5f;      // mean beat spacing, seconds
    bool inputMuted = false;       // tails are laid out from -480 units a span
    int32_t tuningCode = 0;
    int32_t defaultLevel = 0;      // for iterations beyond the table
    int32_t defaultAnchorFret = 1;
    std::vector<int32_t> iterationLevels;  // level by phrase iteration
    // The music manager's window offsets as the song game read them.
    TQGemWindowOffsets windows;

    const TQNotewayLayout& Layout() const;
    // The level of a phrase iteration; -1 without a chart.
    int32_t LevelOfIteration(int32_t iteration) const;
    // The song clock's clamped frame step.
    float FrameStep() const;
};

// A lane marker of a note: the fret the gem comes down at.
struct TQBeatLaneMarker {
    bool visibilityApplied = false;
    int32_t string = -1;
    int32_t fret = -1;
    tun::EntityID entity = tun::kInvalidEntityID;
    float time = 0.0f;
};

// The judging windows, all in song seconds.
struct TQBeatTiming {
    float early = -0.5f;       // offset before the time (negative)
    float late = 0.5f;         // offset after the time
    float lateSource = 0.5f;   // the late offset as read
    float earlySource = -0.5f; // the early offset as read
    float windowStart = 0.0f;  // time + early
    float windowEnd = 0.0f;    // time + late + sustain
    float judgeStart = 0.0f;   // time + early
    float judgeEnd = 0.0f;     // time + late (+ sustain for a bend or slide)
    float itemTime = 0.0f;
    float holdEnd = 0.0f;      // time + late (+ sustain for a bend or slide)
    float expiry = 0.0f;       // window end + 0.5 (beat lines, spans)
};

// The presentation fields every item resets with its visuals.
struct TQBeatPresentation {
    bool lit = false;              // the note's technique is being played
    bool techniqueEnded = false;
    double partsDuration = -1.0;   // seconds after the time parts still play
    bool held = false;
    bool tiltOn = false;
    uint16_t approachBeats = 0xFFFF;  // 0xFFFF: unset
    float approachDuration = 0.0f;
    bool animationARequested = false;
    std::string animationA;
    bool animationAStarted = false;
    bool animationBRequested = false;
    std::string animationB;
    bool animationBStarted = false;
    tov::Point3 partOffset;        // (0, 0, r): a small depth jitter an item
    float spanCopy = 0.0f;         // the highway span the shapes were built for
    int32_t level = -1;
    bool forceRecycle = false;
};

class TQBeatItem {
public:
    enum Warning : uint32_t {
        kWarnMatcher = 1u << 0,
        kWarnLevel = 1u << 1,
        kWarnString = 1u << 2,
        kWarnFret = 1u << 3,
        kWarnSpawn = 1u << 4,
        kWarnActor = 1u << 5,
        kWarnSequence = 1u << 6,
        kWarnModel = 1u << 7,
        kWarnAnchor = 1u << 8,
        kWarnTemplate = 1u << 9,
        kWarnGlyph = 1u << 10,
        kWarnBadInput = 1u << 11,  // a non-finite time or sustain, a bad span
        kWarnNode = 1u << 12,
    };
    // Builtin properties of the component.
    static constexpr uint32_t kNameProperty = 0x182DCAA5;
    static constexpr uint32_t kOffsetProperty = 0x7BCE47B8;
    static constexpr uint32_t kApproachBeatsProperty = 0x2C571DBE;  // UInt16
    static constexpr uint32_t kHeldProperty = 0x33613ED8;           // Boolean
    static constexpr uint32_t kReleaseBehavior = 0xC4612228;

    TQBeatItem();
    ~TQBeatItem();
    TQBeatItem(const TQBeatItem&) = delete;
    TQBeatItem& operator=(const TQBeatItem&) = delete;

    // The entity the item belongs to (the component's owner).
    void SetEntity(tun::EntityID entity) { m_entity = entity; }
    tun::EntityID GetEntityID() const { return m_entity; }

    // ---- Release.
    void Reset();
    void ReleaseVisuals();
    void ReleaseParts();
    void ReleaseLaneMarkers();
    void ReleaseStringEffects();
    void ReleaseResultLooks();

    // ---- Set-up.
    struct NoteSetup {
        float time = 0.0f;
        int32_t string = -1;
        int32_t fret = -1;
        int32_t chord = -1;
        bool twoStrings = false;
    };
    void SetupNote(TQBeatGame& game, const NoteSetup& setup);
    void AttachChartNote(const TQChartNote* note, const int32_t* chordFrets);
    void SetupTimeLine(TQBeatGame& game, float time);
    void SetupMinigameNote(TQBeatGame& game, float time, float extraLate, const TQNotewayLayout& instrument,
                           const TQChartNote* note);
    void Retime(float time, float extra);
    void SetTimeSpan(float early, float late);

    // ---- Builders (NoteGems.cpp, ChordGems.cpp); false builds nothing.
    bool BuildNote(TQBeatGame& game, const TQChartNote& note);
    // What every sustained build starts with: the span and level noted,
    // the string and fret checked; false when the fret cannot be drawn.
    bool StartPieces(int32_t level, const TQChartNote& note);
    void BuildSustain(int32_t level, const TQChartNote& note);
    void BuildSlide(int32_t level, const TQChartNote& note);
    void BuildBend(int32_t level, const TQChartNote& note);
    void PlaceLitHead(uint32_t headModel, int32_t level, const TQChartNote& note, bool open,
                      const std::string& lit, const std::string& unlit);
    void AddTechniqueParts(const TQChartNote& note, int32_t string, int32_t fret);
    bool AddSlapPart(int32_t string, const TQChartNote& note, int32_t fret, const tov::Point3* extraOffset,
                     bool tilt, bool panel);
    bool AddPluckPart(int32_t string, const TQChartNote& note, int32_t fret, const tov::Point3* extraOffset,
                      bool tilt, bool panel);
    void SpawnLaneMarker(int32_t string, int32_t fret);
    bool BuildChord(TQBeatGame& game, const TQChordTemplate& chord, int32_t level, int32_t noteIndex,
                    const TQChartNote& note);
    void BuildChordShape(int32_t level, bool full, const TQChartNote& note, const int32_t* frets, bool rebuild);
    bool IsFullChord(int32_t noteIndex, int32_t level, const TQChartNote& note) const;
    void AddChordStringParts(int32_t first, int32_t second);
    void AddChordName(float start, float end);
    void MarkChordStringParts();
    void GetFrettedStrings(std::vector<std::pair<int32_t, int32_t>>& out) const;
    bool BuildSpan(TQBeatGame& game, int32_t fret, float start, float end);
    void BuildSpanShape(int32_t fret, float start, float end);

    // ---- Per frame.
    void Update(float judgeTime, float displayTime);
    void SetShown(bool shown);
    bool IsRecyclable(float t) const;
    void OnHit();
    void OnMiss();
    void BeginHold();
    void EndHold();
    // Held or let go: the string effects are told either way.
    void SetHeld(bool held);
    // The item is the nearest coming one at the string and fret: a note
    // spawns its one string effect there, a chord one for each cell of its
    // shape it has none at yet.
    void ShowNextNoteMarker(int32_t string, int32_t fret);

    // What the looks read of the item, as it stands now.
    TQBeatLookItem LookView() const;

    // ---- Queries (from the chart note; false without one, 12 for the kind).
    bool IsPastEnd(float t) const;
    bool HasSlide() const;
    bool HasSustain() const;
    bool HasTechnique() const;
    int32_t TechniqueKind() const;
    bool IsOverdue(float t) const;
    float ApproachDuration(float beats) const;
    int32_t GetSlideTargetMidiNote() const;
    float Sustain() const { return note != nullptr ? note->sustain : 0.0f; }

    // ---- Parts (GemParts.cpp).
    TQGemPart& GetOrCreatePart(uint32_t model, bool spawn);
    // The same, the part placed along its lane at its locator, at the time,
    // string and fret.
    TQGemPart& GetOrCreateLanePart(uint32_t model, bool spawn, float time, int32_t string, int32_t fret);
    void MarkPartsOfModel(uint32_t model);
    void MarkPartsContainingModel(uint32_t model);
    void RemoveMarkedParts();
    void UpdateParts(float d);
    void RequestAnimationA(const std::string& name);
    void RequestAnimationB(const std::string& name);

    TQBeatGame* Game() const { return m_game; }
    // Forgets the game once the item's pieces went back: an item kept by an
    // entity may outlive the highway that set it up.
    void Unbind() {
        ReleaseVisuals();
        Reset();
        m_game = nullptr;
        m_entity = tun::kInvalidEntityID;
    }
    uint32_t GetWarnings() const { return m_warnings; }
    void Warn(Warning warning) { m_warnings |= warning; }

    // ---- The item's fields (read by the game, the looks and the tests).
    tov::Point3 offset;            // builtin property 0x7BCE47B8
    std::string name;              // builtin property 0x182DCAA5
    bool flagA = true;             // builtin property 0xEE542887
    bool flagB = false;            // builtin property 0xB7C84AFF
    float time = 0.0f;
    const TQChartNote* note = nullptr;
    const int32_t* chordFrets = nullptr;  // six frets (-1 not played, 0 open)
    int32_t fret = -1;
    uint32_t instrumentKind = 255;  // the layout's instrument kind
    uint8_t simulatedGuitar = 0;    // the layout's simulated-guitar flag
    bool isNote = false;
    bool isChord = false;
    bool twoStringChord = false;
    bool isSpan = false;
    bool fullChord = false;
    bool openString = false;
    int32_t midiNote = -1;
    int32_t matcherRecord = -1;
    int32_t matcherInput = 0;
    bool shown = true;
    int32_t number = -1;
    float bendAmount = 0.0f;
    float sustainAmount = 0.0f;
    TQBeatTiming timing;
    std::unique_ptr<TQItemRebuild> rebuild;
    std::vector<TQBeatLaneMarker> laneMarkers;
    TQBeatLooks looks;  // its result looks and string effects
    std::vector<TQGemPart> parts;
    bool skipExpiry = false;  // the song game's expiry pass leaves it alone
    bool judged = false;
    TQBeatPresentation presentation;

private:
    void ReadWindows(TQBeatGame& game, bool chord);
    void ApplyWindows(float sustainForHold);
    void UpdateLive(float t, float d);
    void UpdateFinished(float t, float d);
    void StepAnimation(bool& requested, bool& started, const std::string& name);
    void ResetPresentation();
    bool CheckInput(float value);
    void UpdateLooks(float t, float d);

    TQBeatGame* m_game = nullptr;
    tun::EntityID m_entity = tun::kInvalidEntityID;
    uint32_t m_warnings = 0;
};

// Turns an entity by up to a quarter turn about X as `at` draws near
// (easing in over `duration`).
void TQApproachTilt(ITQHighwayWorld& world, float now, float at, float duration, tun::EntityID entity);
