// The small records every part of a note highway shares: the layout of the
// highway (instrument kind, hand, string and fret counts), the slot of one
// spawned model while it loads, the host through which the parts reach the
// game that owns the highway, and the scaling of a model's root.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/tun/Ids.h"

class ITQHighwayWorld;
class KyAVObject;
class TQNotewayVisuals;

constexpr int kTQMaxStrings = 6;
constexpr int kTQMaxFretPositions = 26;

struct TQNotewayLayout {
    uint32_t instrumentKind = 255;  // 1 standard guitar, 2 bass, 255 other
    uint8_t simulatedGuitar = 0;
    uint8_t invertedStrings = 0;
    uint8_t leftHanded = 0;
    uint16_t stringCount = 6;
    uint16_t fretCount = 26;
    uint16_t fretBarCount = 26;   // fret positions
    uint16_t fretSlotCount = 26;  // fret frames
    uint8_t defaultInstrument = 0;
    uint8_t orientationFlag = 1;
    uint8_t stringsOption = 0;
    float scale[3] = {1.0f, 1.0f, 1.0f};

    void SetFretCounts(uint16_t frets);
    // The model's count of strings held to what the records can hold.
    void SetStringCount(uint16_t strings);
    // Strings in reverse order on the model: leftHanded equals
    // (invertedStrings AND orientationFlag).
    bool IsReversed() const { return (leftHanded != 0) == (invertedStrings != 0 && orientationFlag != 0); }
};

class TQNotewayModelSlot {
public:
    enum State : uint32_t { kIdle = 0, kRequested = 1, kSpawning = 2, kLoading = 3, kPlaced = 4 };

    void Request() { state = kRequested; }
    void Clear() {
        state = kIdle;
        entity = tun::kInvalidEntityID;
    }
    void Release() { entity = tun::kInvalidEntityID; }
    void SetVisible(ITQHighwayWorld& world, bool visible);
    void SetSceneGroup(ITQHighwayWorld& world, uint32_t group);
    void Unload(ITQHighwayWorld& world);

    uint32_t state = kIdle;
    tun::EntityID entity = tun::kInvalidEntityID;
};

// An item on the highway as the parts read it.
struct TQHighwayItem {
    enum Kind : uint8_t { kSingleNote, kChord, kOther };
    bool held = false;
    Kind kind = kOther;
    float time = 0.0f;
    float windowStart = 0.0f;
    float windowEnd = 0.0f;
    int32_t string = -1;                                 // single note: 0-based
    int8_t chordFrets[kTQMaxStrings] = {-1, -1, -1, -1, -1, -1};  // -1 not played
};

// A phrase iteration of the chart: [start, end) and one flag byte a string.
struct TQHighwayPhrase {
    float start = 0.0f;
    float end = 0.0f;
    uint8_t stringFlags[kTQMaxStrings] = {};
};
struct TQHighwayChart {
    std::vector<TQHighwayPhrase> phrases;
    // The iteration under the time; the first one when the time lies at or
    // before its start; otherwise null.
    const TQHighwayPhrase* FindPhrase(float time) const;
};

class TQNotewayHost {
public:
    virtual ~TQNotewayHost() = default;
    virtual TQNotewayVisuals* GetVisuals() = 0;
    virtual const TQHighwayChart* GetChart() = 0;
    virtual const std::vector<TQHighwayItem>* GetActiveItems() = 0;
    virtual float GetSongTime() = 0;
    virtual tun::EntityID GetGameEntity() = 0;
};

// The minigames' host: no chart, no items, time 0.
class TQMinigameNotewayHost : public TQNotewayHost {
public:
    TQMinigameNotewayHost(TQNotewayVisuals* visuals, tun::EntityID game) : m_visuals(visuals), m_game(game) {}
    TQNotewayVisuals* GetVisuals() override { return m_visuals; }
    const TQHighwayChart* GetChart() override { return nullptr; }
    const std::vector<TQHighwayItem>* GetActiveItems() override { return nullptr; }
    float GetSongTime() override { return 0.0f; }
    tun::EntityID GetGameEntity() override { return m_game; }

private:
    TQNotewayVisuals* m_visuals;
    tun::EntityID m_game;
};

// Local rotation := diag(x, y, z) x rotation; then the node is updated at
// time 0. Factors that are not finite count as 1.
void TQScaleNodeRotation(KyAVObject* node, float x, float y, float z);
