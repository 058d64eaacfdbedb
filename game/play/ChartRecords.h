// The records of a chart. Each fixed-size record is laid out exactly as in a
// chart file (little-endian, no padding), so a list of them is read with one
// block read; the default values are what a new or freshly sized record holds.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

// The allocator of the chart lists: the foundation's, with one addition for
// the chart reader. An allocator made with leaveRecordsUnset does not default
// new records, because the reader overwrites them straight from the file at
// once; the reader hands the filled storage on to a list with a plain
// allocator, so no list ever keeps that behaviour.
template <typename T>
struct TQArrayAllocator : tov::StdAllocator<T> {
    using propagate_on_container_move_assignment = std::true_type;
    template <typename U>
    struct rebind {
        using other = TQArrayAllocator<U>;
    };

    TQArrayAllocator() noexcept = default;
    explicit TQArrayAllocator(bool leaveUnset) noexcept : leaveRecordsUnset(leaveUnset) {}
    template <typename U>
    TQArrayAllocator(const TQArrayAllocator<U>& other) noexcept
        : leaveRecordsUnset(other.leaveRecordsUnset) {}

    template <typename U>
    void construct(U* place) {
        if constexpr (std::is_trivially_copyable_v<U>) {
            if (leaveRecordsUnset) return;
        }
        ::new (static_cast<void*>(place)) U();
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
    // Storage of any two is interchangeable.
    template <typename U>
    bool operator==(const TQArrayAllocator<U>&) const noexcept {
        return true;
    }

    bool leaveRecordsUnset = false;
};

// The growable array of every chart list.
template <typename T>
using TQArray = std::vector<T, TQArrayAllocator<T>>;

// Fixed texts in records hold at most this many bytes before their NUL.
constexpr uint32_t kChartNameSize = 32;
constexpr uint32_t kChartActionTextSize = 256;
constexpr int32_t kChartStringCount = 6;

struct TQChartBeat {
    float time = 0.0f;
    int16_t measure = -1;        // measure number of the beat
    int16_t beatInMeasure = -1;  // 0 on the first beat of a measure
    uint8_t measureStart = 0;    // 1 on the first beat of a measure
    uint8_t reserved[3] = {0, 0, 0};
};
static_assert(sizeof(TQChartBeat) == 12);

struct TQChartPhrase {
    uint8_t flagA = 0;              // carried
    uint8_t raiseToStartLevel = 0;  // difficulty raises each iteration to its start level
    uint8_t fixedDifficulty = 0;    // difficulty never levels this phrase
    uint8_t reserved = 0;
    int32_t maxDifficulty = 0;   // highest level the phrase is played at
    int32_t iterationCount = 0;  // iterations that refer to the phrase
    char name[kChartNameSize] = {};
};
static_assert(sizeof(TQChartPhrase) == 44);

struct TQChordTemplate {
    int32_t frets[kChartStringCount] = {-1, -1, -1, -1, -1, -1};      // -1 not played, 0 open
    int32_t fingers[kChartStringCount] = {-1, -1, -1, -1, -1, -1};    // 1 to 4; 0 or -1 none
    int32_t midiNotes[kChartStringCount] = {-1, -1, -1, -1, -1, -1};  // -1 where the fret is -1
    char name[kChartNameSize] = {};
};
static_assert(sizeof(TQChordTemplate) == 104);

// A record of the pair list; the chart carries it and nothing reads it.
struct TQChartPair {
    uint32_t valueA = 0;
    uint32_t valueB = 0;
};
static_assert(sizeof(TQChartPair) == 8);

// In memory only; the file forms are in ChartFileFormat.h.
struct TQChartVocal {
    float time = 0.0f;
    int32_t note = 0;     // MIDI
    float length = 0.0f;  // seconds
    tov::utf8string lyric;
};

struct TQChartPhraseIteration {
    int32_t phrase = -1;
    float startTime = 0.0f;
    float endTime = 0.0f;  // the next iteration's start; the last ends at the song's end
};
static_assert(sizeof(TQChartPhraseIteration) == 12);

struct TQChartPhraseLevelFlags {
    int32_t phrase = -1;
    int32_t level = -1;
    int32_t reserved = -1;
    uint8_t flagX = 0;
    uint8_t flagY = 0;
    uint8_t flagZ = 0;
    uint8_t reservedByte = 0;
};
static_assert(sizeof(TQChartPhraseLevelFlags) == 16);

// A phrase link: iterations of `phrase` may take over the level last reached
// in `linkedPhrase`.
struct TQChartKeyedValue {
    int32_t linkedPhrase = -1;
    int32_t phrase = -1;
    uint32_t reserved = 0;
};
static_assert(sizeof(TQChartKeyedValue) == 12);

// A control action ("SoundNotify(%s)") or a crowd cue ("A1").
struct TQChartAction {
    float time = -1.0f;
    char text[kChartActionTextSize] = {};
};
static_assert(sizeof(TQChartAction) == 260);

struct TQChartSection {
    char name[kChartNameSize] = {};  // "intro", "verse", "chorus", "solo" ...
    int32_t number = 0;              // carried
    float startTime = 0.0f;
    float endTime = 0.0f;         // the next section's start; the last ends at the song's end
    int32_t firstIteration = -1;  // first phrase iteration starting inside; -1 none
    int32_t lastIteration = -1;
    uint8_t stringsUsed[kChartStringCount] = {0, 0, 0, 0, 0, 0};
    uint8_t reserved[2] = {0, 0};
};
static_assert(sizeof(TQChartSection) == 60);

struct TQChartAnchor {
    float startTime = -1.0f;
    float endTime = -1.0f;     // the next anchor's start; the song's end for the last
    float playEndTime = 0.0f;  // latest note end + 0.1 s inside the anchor, at most endTime
    int32_t fret = -1;         // frets fret to fret + 3 are shown; 0 and -1 read as 1
    int32_t iteration = -1;    // phrase iteration holding the start
};
static_assert(sizeof(TQChartAnchor) == 20);

struct TQChartSlideExtension {
    float time = 0.0f;  // end of the sliding note: time + sustain
    int32_t fret = -1;  // the slide's target fret
};
static_assert(sizeof(TQChartSlideExtension) == 8);

struct TQChartHandShape {
    float startTime = -1.0f;
    float endTime = -1.0f;
    float arrivalTime = -1.0f;    // when the fret-hand markers arrive; negative until planned
    float departureTime = -1.0f;  // when they leave for the next shape; negative until planned
    int32_t chordTemplate = -1;
    float firstNoteTime = -1.0f;  // first note inside [start, end]
    float lastNoteEnd = -1.0f;    // end of the last note inside [start, end]
};
static_assert(sizeof(TQChartHandShape) == 28);

struct TQChartNote {
    float time = -1.0f;
    int32_t string = -1;  // -1 for a chord
    int32_t fret = -1;
    int32_t chordTemplate = -1;  // -1 for a single note
    int32_t fretHandMute = -1;   // -1: not a fret-hand mute
    float sustain = 0.0f;        // seconds; 0 not sustained
    int32_t bend = 0;            // 0: no bend
    int32_t slideTarget = -1;    // -1: no slide
    uint8_t tremolo = 0;
    uint8_t harmonic = 0;
    uint8_t palmMute = 0;
    uint8_t reserved = 0;
    int32_t slap = -1;   // -1: no slap
    int32_t pluck = -1;  // -1: no pluck
    uint8_t flagG = 0;   // carried
    uint8_t hammerOn = 0;
    uint8_t pullOff = 0;
    uint8_t uncounted = 0;     // judged but left out of accuracy
    uint8_t anyNoteChord = 0;  // a chord passes when any one of its notes is heard
    uint8_t flagH = 0;         // carried
    uint8_t reservedTail[2] = {0, 0};
    int32_t iteration = -1;  // phrase iteration holding the note
    int32_t phrase = -1;     // that iteration's phrase
};
static_assert(sizeof(TQChartNote) == 60);

// One difficulty level; its position in the chart's level list is its
// difficulty. Notes, anchors and hand shapes are sorted by time.
struct TQChartLevel {
    TQArray<TQChartAnchor> anchors;
    TQArray<TQChartSlideExtension> slideExtensions;
    TQArray<TQChartHandShape> handShapes;
    TQArray<TQChartNote> notes;
    TQArray<float> notesPerPhrase;              // index: phrase
    TQArray<int32_t> countedNotesPerIteration;  // index: phrase iteration
    TQArray<int32_t> notesPerIteration;         // index: phrase iteration
    uint32_t levelValue = 0;                    // carried
};
