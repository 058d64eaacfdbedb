// Which chart notes become gems on the highway and when, and which fret-hand
// anchor is current: the spawned-note set (one gem per note record, however
// often the visible range passes over it) and the anchor display list.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/play/NoteGem.h"

class TQArrangementProgress;
class TQPhraseLevels;
class TQSongData;

// The chord gems' model.
constexpr uint32_t kChordGemModelId = 0x273C0DA6;
// Float32 properties of the music-manager entity: how long before an anchor
// the hand is shown moving, and where in a short gap the move happens.
constexpr uint32_t kAnchorLeadProperty = 0xE0632F8B;
constexpr uint32_t kAnchorBlendProperty = 0xEC1544F0;

// A span of frets the hand holds, as the highway shows it.
struct TQAnchorSpan {
    int32_t fret = -1;
    float startTime = 0.0f;
    float endTime = 0.0f;
};

// The gems already made, by note record.
class TQSpawnedNoteSet {
public:
    void BeginPass(float t) { m_passTime = t; }
    void EndPass() {}
    bool Contains(const TQChartNote* note) const { return m_gems.count(note) != 0; }
    void Add(const TQChartNote* note, TQGem* gem) { m_gems[note] = gem; }
    void Remove(const TQChartNote* note) { m_gems.erase(note); }
    void Clear() { m_gems.clear(); }
    size_t Size() const { return m_gems.size(); }

private:
    std::unordered_map<const TQChartNote*, TQGem*> m_gems;
    float m_passTime = 0.0f;
};

// The highway's anchors: every span refreshes its anchor or makes one; the
// ones no span refreshed are removed.
class TQAnchorList {
public:
    void MarkAllStale();
    void Refresh(const TQAnchorSpan& span);
    void RemoveStale();
    void Clear() { m_anchors.clear(); }
    struct Anchor {
        TQAnchorSpan span;
        bool stale = false;
    };
    const std::vector<Anchor>& Anchors() const { return m_anchors; }

private:
    std::vector<Anchor> m_anchors;
};

// What the highway does with new gems and the current anchor.
class ITQHighwayPort {
public:
    virtual ~ITQHighwayPort() = default;
    // False when the entity pool has nothing for the model: no gem.
    virtual bool AttachGem(TQGem& /*gem*/, uint32_t /*modelId*/) { return true; }
    // The anchor record changed: the hand moves from `previous` to `current`.
    virtual void OnAnchorChanged(int32_t /*previous*/, int32_t /*current*/) {}
    // A current fret fades out over `seconds`.
    virtual void FadeAnchor(int32_t /*fret*/, float /*seconds*/) {}
    // The judge's verdict on a gem: its hit or miss look.
    virtual void OnGemJudged(TQGem& /*gem*/, bool /*hit*/) {}
    // Every frame: the items on the highway at the song time and the display
    // time (the song time plus the visual lag).
    virtual void UpdateItems(float /*songTime*/, float /*displayTime*/, float /*averageBeat*/) {}
    // Every frame before the items: whether the song stands frozen (waiting
    // for the player), so held notes' looks stand with it.
    virtual void SetFrozen(bool /*frozen*/) {}
    // Flashes on the fret side around a verdict: a fret event (kind, fret,
    // string, value), a lit span of frets, and every wrong-note mark off.
    virtual void OnFretEvent(int32_t /*kind*/, int32_t /*fret*/, int32_t /*string*/, float /*value*/) {}
    virtual void SuccessSpan(int32_t /*firstFret*/, int32_t /*lastFret*/) {}
    virtual void AllEffectsOff() {}
    // A booked gem leaves the list only once its pieces have played.
    virtual bool IsGemRecyclable(const TQGem& /*gem*/, float /*t*/) { return true; }
    // The gem left the list: its entity goes back to the pool.
    virtual void ReleaseGem(const TQGem& /*gem*/) {}
    // The (string, fret) cells a chord gem's shape covers; none when the
    // gem shows no shape.
    virtual void GetGemShape(const TQGem& /*gem*/, std::vector<std::pair<int32_t, int32_t>>& /*cells*/) {}
    // The gem is the nearest coming one at the string and fret: its
    // next-note marker shows there.
    virtual void ShowNextNote(TQGem& /*gem*/, int32_t /*string*/, int32_t /*fret*/) {}
    // The player holds the gem's note (its sustain is being played) or let
    // it go.
    virtual void SetGemHeld(const TQGem& /*gem*/, bool /*held*/) {}
};

class TQNoteSpawner {
public:
    // All outlive the spawner; `levels` may be null (iterations then play
    // at their own level and the fixed level is 0).
    TQNoteSpawner(const TQSongData& chart, TQArrangementProgress& progress, TQNoteList& notes,
                  ITQHighwayPort& highway, const TQPhraseLevels* levels,
                  const int32_t& currentIteration);

    // False for a muted single note: it is drawn with its chord, never alone.
    static bool HasOwnGem(const TQChartNote& note) {
        return note.chordTemplate >= 0 || note.fretHandMute == -1;
    }
    // Spawns the notes whose time lies in [t0, t1).
    void SpawnNotes(float t0, float t1);
    // Rebuilds the anchor display list over [t0, t1] and picks the current
    // anchor at t0.
    void UpdateAnchors(float t0, float t1);
    void BuildAnchorList(float t0, float t1);
    void SetCurrentAnchor(float time, int32_t fret);
    void ClearCurrentAnchor();
    void ResetAnchors();

    // Settings of the gems and anchors.
    TQGemWindowOffsets offsets;
    int32_t guitarClass = 1;
    bool octaveUp = false;
    float anchorLead = 0.0f;
    float anchorBlend = 0.0f;

    TQSpawnedNoteSet spawned;
    TQAnchorList highwayAnchors;
    std::vector<TQAnchorSpan> displayList;
    int32_t currentAnchor = -1;
    float currentAnchorTime = -1.0f;
    // The highway's anchor record.
    int32_t previousFret = -1;
    int32_t currentFret = -1;
    bool anchorChanged = false;

private:
    int32_t IterationAt(float t) const;
    int32_t LevelOfIteration(int32_t i) const;
    int32_t PlayLevelForAnchors(int32_t iteration) const;
    int32_t FixedLevel() const;
    TQGem* CreateNoteGem(int32_t level, int32_t index);
    void ChooseWithLead(float t);
    void ChooseNearest(float t);
    // The anchor index: built on first use and again when a level's anchor
    // count changes (a finished chart never changes, tests append).
    void EnsureAnchorIndex();
    // The anchors ChooseWithLead counts (each iteration's anchors of the
    // level it plays at), rebuilt only when that assignment changes.
    void RefreshCountedAnchors();

    // An anchor of the chart with its start, in the order of the lists
    // below: by start, then level, then index, which is the order a walk
    // over every level's list meets equal starts in.
    struct IndexedAnchor {
        float startTime;
        int32_t level;
        const TQChartAnchor* anchor;
    };
    // What the counted anchors were derived from.
    struct CountedKey {
        int32_t current = -1;
        int32_t currentLevel = -1;
        int32_t fixedLevel = -1;
        uint32_t cacheRevision = 0;
        bool operator==(const CountedKey&) const = default;
    };

    const TQSongData& m_chart;
    TQArrangementProgress& m_progress;
    TQNoteList& m_notes;
    ITQHighwayPort& m_highway;
    const TQPhraseLevels* m_levels;
    const int32_t& m_currentIteration;

    std::vector<size_t> m_indexedCounts;  // per level, its anchor count when indexed
    bool m_indexed = false;
    bool m_iterationsSorted = true;
    std::vector<IndexedAnchor> m_allAnchors;  // every level's, NaN starts left out
    // Per level, its anchors (NaN starts left out) by start, then index.
    std::vector<std::vector<IndexedAnchor>> m_levelAnchors;
    // Per level, the latest anchor end up to each anchor of its list.
    std::vector<std::vector<float>> m_latestAnchorEnd;
    std::vector<IndexedAnchor> m_counted;
    CountedKey m_countedKey;
    bool m_countedValid = false;
    // Without phrase levels every iteration's own level decides what is
    // counted: their last values.
    std::vector<int32_t> m_countedLevels;
};
