// The visible pieces of a highway item other than its own entity: parts,
// one pooled entity each with its time, length, string, fret, offset,
// animation channels and the set-up tasks that must finish before it is
// placed; the rebuild object that re-runs an item's builder when the
// highway changes; and the geometry that stretches or rigs a part across
// the hand's frets.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/tun/Ids.h"
#include "tov/Math/Point3.h"

class TQBeatItem;
struct TQBeatGame;
struct TQChartNote;

struct TQGemPart;

// A deferred set-up step of a part: Run answers 1 while it needs more
// frames; IsPending is true until its last state. The part is handed in on
// every run, as records move within their item's vector.
class TQPartTask {
public:
    virtual ~TQPartTask() = default;
    virtual int32_t Run(TQGemPart& part) = 0;
    virtual bool IsPending() const = 0;
};

class TQPartTaskList {
public:
    // Walks the active tasks in order; 1 as soon as one needs more frames.
    int32_t Run(TQGemPart& part);
    bool IsPending() const;
    void Add(std::unique_ptr<TQPartTask> task) { m_entries.push_back({std::move(task), true}); }
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        std::unique_ptr<TQPartTask> task;
        bool active = true;
    };
    std::vector<Entry> m_entries;
};

struct TQGemPart {
    enum Placement : int32_t { kLaneAndLocator = 0, kLaneOnly = 1, kLocatorOnly = 2 };

    bool marked = false;      // marked for removal
    float time = 0.0f;        // start, song seconds
    float length = 0.0f;      // > 0: shown until time + length
    int32_t string = -1;      // 0..5
    int32_t fret = -1;        // also the lane column
    int32_t placement = kLaneAndLocator;
    tov::Point3 offset;       // added to the placed position
    tun::EntityID entity = tun::kInvalidEntityID;
    bool tiltOn = false;
    float approachDuration = 0.0f;
    bool clampOn = false;     // x kept between the strings and two lane points
    float clampStart = 0.0f;
    float clampEnd = 0.0f;
    float clampMargin = 0.0f;
    bool colourSwitch = false;  // a lit and an unlit look
    bool litApplied = false;
    int32_t litSequence = -2;
    int32_t unlitSequence = -2;
    float speed = 1.0f;
    bool stopAPending = false;
    int32_t sequenceA = -2;
    double timeLeftA = 0.0;
    bool stopBPending = false;
    int32_t sequenceB = -2;
    double timeLeftB = 0.0;
    std::unique_ptr<TQPartTaskList> tasks;

    void Init() { *this = TQGemPart(); }
};

// Spawns the part's model once the flat-model manager has it (asking the
// music service to resolve it by name first).
class TQPartModelTask : public TQPartTask {
public:
    TQPartModelTask(TQBeatItem& item, uint32_t model, std::string name);
    int32_t Run(TQGemPart& part) override;
    bool IsPending() const override { return m_state != 5; }

private:
    TQBeatItem& m_item;
    uint32_t m_model;
    std::string m_name;
    bool m_waitReady = false;
    uint32_t m_state = 0;
};

// The part's offset from its entity's offset property, lifted to the upper
// fret bar of the next fret.
class TQPartOffsetTask : public TQPartTask {
public:
    TQPartOffsetTask(TQBeatItem& item, tov::Point3 extra);
    int32_t Run(TQGemPart& part) override;
    bool IsPending() const override { return m_state != 2; }

private:
    TQBeatItem& m_item;
    tov::Point3 m_extra;
    uint32_t m_state = 1;
};

// The part's approach tilt over its entity's approach beats.
class TQPartTiltTask : public TQPartTask {
public:
    explicit TQPartTiltTask(TQBeatItem& item);
    int32_t Run(TQGemPart& part) override;
    bool IsPending() const override { return m_state != 2; }

private:
    TQBeatItem& m_item;
    uint32_t m_state = 0;
};

// Re-runs an item's builder when the highway it was built for changed.
class TQItemRebuild {
public:
    enum Kind : uint8_t { kNote, kChord, kSpan };
    Kind kind = kNote;
    int32_t level = -1;
    const TQChartNote* note = nullptr;
    const int32_t* frets = nullptr;  // chord
    bool full = false;               // chord
    int32_t fret = -1;               // span
    float start = 0.0f, end = 0.0f;  // span

    bool NeedsRebuild(const TQBeatItem& item) const;
    void Rebuild(TQBeatItem& item) const;
};

// ---- Geometry over the highway's fret set and lanes.
// Two fret bars by hand; an output is left alone when its bar cannot be read.
void TQFretBarPair(TQBeatGame& game, int32_t a, tov::Point3& first, int32_t b, tov::Point3& second);
// The two points of the hand's span of frets relative to the far row. (The
// play library's anchor span record has the short name.)
void TQAnchorSpanPoints(TQBeatGame& game, int32_t a, int32_t b, tov::Point3& near, tov::Point3& far);
// The anchor frets at the note's time by hand; outputs untouched without one.
void TQAnchorAt(TQBeatGame& game, int32_t level, const TQChartNote& note, int32_t& low, int32_t& high);
void TQStretchOverAnchor(TQBeatGame& game, int32_t level, const TQChartNote& note, tun::EntityID entity);
void TQRigOverAnchor(TQBeatGame& game, int32_t level, const TQChartNote& note, tun::EntityID entity);
void TQRigTail(TQBeatGame& game, const tov::Point3& far, tun::EntityID entity, const tov::Point3& near);
void TQRigBox(TQBeatItem& item, int32_t fret, const float* length, tun::EntityID entity);
bool TQSetBone(TQBeatGame& game, const char* name, const float* x, const float* y, tun::EntityID entity);
// The locator moved along the column's lane to the lane point's depth: the
// depth coordinate from the lane, the others from the locator, whichever
// axis of the model the highway's depth runs along.
tov::Point3 TQAtLaneDepth(TQBeatGame& game, int32_t column, const tov::Point3& lanePoint, const tov::Point3& locator);
// The song game's stretches of an entity between two points.
void TQStretchBetween(TQBeatGame& game, const tov::Point3& first, const tov::Point3& second, tun::EntityID entity);
void TQStretchWithWidth(TQBeatGame& game, const tov::Point3& first, const tov::Point3& second, tun::EntityID entity,
                        float width);

// Properties the stretches write.
constexpr uint32_t kTQStretchScaleProperty = 0x2931E182;   // Point3
constexpr uint32_t kTQStretchOffsetProperty = 0x51E2B771;  // Point3
