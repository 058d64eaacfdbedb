// The pieces of a highway item that answer the player: result looks (one
// look entity an item, a string for a full chord, playing its hit or miss
// sequence when the judge reports and turning with the item's lit state
// while the note is held), string effects (a piece on the string at the
// note's fret that pops up as the note arrives, pulses while it is played
// and slides along with a slide) and the note's synthesized sound.
//
// An item owns one TQBeatLooks and hands it, with every call, a view of
// itself (TQBeatLookItem) and the game around it (ITQBeatLookHost). Main
// thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/presentation/highway/HighwayModelIds.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/Point3.h"

class ITQHighwayWorld;
class TQBeatLooks;
class TQNotewayLanes;
class TQStringSet;
struct TQNotewayLayout;

// The tremolo look of a string index ("color_red" ... "color_purple"); empty
// outside 0..5.
const char* TQTremoloLookName(int32_t string);

// Entity properties the looks read.
namespace tqlooks {
constexpr uint32_t kHeldLit = 0x2F20BC4D, kHeldUnlit = 0xD23DEC78;  // String: sequence names
constexpr uint32_t kEndLit = 0x3F2A2EF1, kEndUnlit = 0x34DBD03F;
constexpr uint32_t kHit = 0xE7F04535, kHitRate = 0x3782E313;    // String, Float32
constexpr uint32_t kMiss = 0x650C5CA8, kMissRate = 0x8B97D47B;  // String, Float32
constexpr uint32_t kHasPairs = 0x477CD343;                      // Boolean: read the two pairs
constexpr uint32_t kRigOverSpan = 0x93860C9D;                   // Boolean
constexpr uint32_t kFollowsSlide = 0xD562B3A7;                  // Boolean
constexpr uint32_t kItemOffset = 0x7BCE47B8;                    // Point3
constexpr uint32_t kEffectHeld = 0x33613ED8;                    // Boolean
constexpr uint32_t kScale = 0x2D7CAD2D;                         // Float32
}  // namespace tqlooks

// One look entity of an item.
struct TQResultLook {
    tun::EntityID entity = tun::kInvalidEntityID;
    struct Pair {
        bool present = false;  // both sequences exist
        bool lit = false;      // the lit sequence is the one playing
        int32_t litSequence = -2, unlitSequence = -2;
        std::string litName, unlitName;
    };
    Pair held;  // while the note is held
    Pair ended; // once the note has ended
    struct Result {
        bool present = false;
        bool pending = false;  // to be played at the next update
        int32_t count = 0;     // times it was reported
        int32_t sequence = -2;
        std::string name;
        float rate = 1.0f;  // the sequence's speed, held above 0
    };
    Result hit, miss;
    uint32_t model = 0;  // registered under it with the look limit
    bool followsSlide = false;
    bool slidePointsSet = false;
    tov::Point3 slideStart, slideEnd;
    int32_t string = -1;  // 0-based; -1 for a look of the whole chord
    int32_t fret = -1;
    bool placeOnce = true;
    bool placed = false;
    bool rigOverSpan = false;
    bool rigged = false;
};

// One effect on a string at the note's fret.
struct TQStringEffect {
    int32_t string = -1;
    int32_t fret = -1;
    tun::EntityID entity = tun::kInvalidEntityID;
    bool active = false;       // the note's window has begun
    bool frozenHeld = false;   // the game is frozen while the note is held
    bool slides = false;
    tov::Point3 slideStart, slideEnd;
    bool lookPending = false;
    std::string lookName;
    float lookSpeed = 1.0f;
    int32_t lookSequence = -2;
    bool lookRunning = false;
    bool lookDone = false;
    uint8_t lookCountdown = 0;
    bool pulseOn = false;
    float pulseDuration = -1.0f;  // set by the first update
    float pulsePhase = 0.0f;
    float scale = 0.0f;  // as last written
};

// What the looks read of their item, filled by the item for each call.
struct TQBeatLookItem {
    float time = 0.0f;         // song seconds
    float sustain = 0.0f;      // seconds; 0 for none
    float windowStart = 0.0f;  // the judge's window
    int32_t string = -1;       // a note's string index; a chord's first played string
    int32_t fret = -1;         // the item fret (the anchor fret for an open string)
    bool slide = false;
    int32_t slideTo = -1;      // the slide's target fret; -1 for none
    float bend = 0.0f;
    bool tremolo = false;
    bool open = false;
    bool isChord = false;
    bool fullChord = false;
    const int32_t* chordFrets = nullptr;  // six; -1 not played, 0 open
    bool lit = false;             // the note's technique is being played
    bool techniqueEnded = false;  // the technique's end event was raised
    bool held = false;            // the held mark
    bool judged = false;
    std::span<const tun::EntityID> repeatTicks;  // a chord's repeat-tick parts
};

// The game around an item's looks.
class ITQBeatLookHost {
public:
    virtual ~ITQBeatLookHost() = default;
    virtual ITQHighwayWorld& GetWorld() = 0;
    virtual TQStringSet* GetFrets() = 0;   // null before the highway is built
    virtual TQNotewayLanes* GetLanes() = 0;
    virtual const TQNotewayLayout& GetLayout() = 0;
    // The limit of live looks: registering may first release an older
    // owner's looks (TQBeatLooks::ReleaseResultLooks), never the owner's own.
    virtual void RegisterResultLook(uint32_t model, TQBeatLooks& owner) = 0;
    virtual void UnregisterResultLook(uint32_t model, TQBeatLooks& owner) = 0;
    // The string-effect model of the string by the first true flag.
    virtual uint32_t GetStringEffectModel(int32_t string, bool bend, bool slide, bool sustain) = 0;
    virtual bool IsFrozen() = 0;
    virtual float GetHighwaySpan() = 0;
    virtual float GetSongEndTime() = 0;
    // Rigs a sustain tail over the frets' span (the items' own operation).
    virtual void RigOverSpan(tun::EntityID entity, int32_t fromFret, int32_t toFret) = 0;
    // The audio service's event post, and the sound event of the game's own
    // object.
    virtual void PostAudioEvent(const std::string& name) = 0;
    virtual void PostSoundEvent(const std::string& name) = 0;
};

class TQBeatLooks {
public:
    enum Warning : uint32_t {
        kWarnNoModel = 1u << 0,
        kWarnOpenFret = 1u << 1,
        kWarnNoSlideTarget = 1u << 2,
        kWarnNoEffectModel = 1u << 3,
    };
    static constexpr int32_t kNoAppearance = 3;

    void ChooseResultLooks(const TQBeatLookItem& item);
    // 0 a hit, 1 a miss or a sustain start.
    void ShowResult(const TQBeatLookItem& item, ITQBeatLookHost& host, int index);
    void SpawnResultLook(uint32_t model, const TQBeatLookItem& item, ITQBeatLookHost& host, int32_t string,
                         int32_t fret);
    void ReleaseResultLooks(ITQBeatLookHost& host);
    void UpdateResultLooks(const TQBeatLookItem& item, ITQBeatLookHost& host, float t, float d);
    void OnHit(const TQBeatLookItem& item, ITQBeatLookHost& host);
    void OnMiss(const TQBeatLookItem& item, ITQBeatLookHost& host);

    void SpawnStringEffect(const TQBeatLookItem& item, ITQBeatLookHost& host, int32_t string, bool enable,
                           int32_t fret);
    void UpdateStringEffects(const TQBeatLookItem& item, ITQBeatLookHost& host, float t, float d);
    void ReleaseStringEffects(ITQBeatLookHost& host);

    void PlaySynth(const TQBeatLookItem& item, ITQBeatLookHost& host);

    // Back to a new item's state; the item releases its looks and effects
    // first.
    void Reset();

    // The item keeps itself, with its looks, until time + duration while
    // the duration is valid.
    bool durationValid = false;
    bool durationComputed = false;
    bool chosen = false;
    bool sustainedLook = false;
    bool built = false;
    double appearanceDuration = -1.0;
    int32_t appearanceState = kNoAppearance;
    int32_t stateEntries[2] = {0, 0};
    uint32_t models[2] = {0, 0};

    const std::vector<TQResultLook>& GetLooks() const { return m_looks; }
    const std::vector<TQStringEffect>& GetStringEffects() const { return m_effects; }
    uint32_t GetWarnings() const { return m_warnings; }

private:
    void Report(const TQBeatLookItem& item, ITQBeatLookHost& host, int index,
                TQResultLook::Result TQResultLook::*result);
    void PlaceLook(TQResultLook& look, const TQBeatLookItem& item, ITQBeatLookHost& host);
    void RecomputeDuration(ITQHighwayWorld& world);

    std::vector<TQResultLook> m_looks;
    std::vector<TQStringEffect> m_effects;
    uint32_t m_warnings = 0;
};
