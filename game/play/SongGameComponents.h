// Small components a song game holds or its modes and the career code
// call: the phrase banner kept in step with the levels, the list of the
// highway's level markers, the rewind of the song time, the song popup shown
// once, the property operations on play-next records and the destruction of
// an entity tree.
//
// Main thread only.
#pragma once

#include "game/play/PlayNextItems.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "game/play/ChartRecords.h"
#include "game/play/SongFlowPorts.h"
#include "tov/Math/ID128.h"

class TQArrangementProgress;
class TQSongData;
namespace tun {
class Entity;
class EntityManager;
}  // namespace tun

// Game entity: the phrase bar is wanted; the banner follows the song time.
constexpr uint32_t kPhraseBarWantedProperty = 0x9C49D247;
constexpr uint32_t kBannerFollowsTimeProperty = 0xFAF6BA58;

// Keeps the phrase banner in step with the dynamic difficulty.
class TQPhraseBannerSync {
public:
    // Song start: one unknown level (-1) per phrase iteration.
    void Reset(const TQSongData& chart);
    // Song-intro start: the bar of the iterations, when the chart has
    // iterations and the bar is wanted.
    void BuildPhraseBar(const TQSongData& chart, const TQArrangementProgress& progress,
                        bool barWanted, ITQPhraseBanner& banner);
    // Every song-state update: the song time when the banner follows it,
    // then at most one iteration whose level changed. The walk from the
    // current iteration is made again only when the current iteration or
    // the progress's levels changed; otherwise it goes on after the
    // iteration the last update sent (nothing, once it reached the end), so
    // a frame does not walk the chart.
    void Update(const TQSongData& chart, const TQArrangementProgress& progress,
                int32_t currentIteration, float songTime, bool frozen, bool followTime,
                ITQPhraseBanner& banner);

    bool IsEnabled() const { return m_enabled; }

private:
    // The level each iteration would show: its phrase's latest iteration up
    // to the current one, else the phrase's first iteration after it.
    void GatherShownLevels(const TQSongData& chart, const TQArrangementProgress& progress,
                           size_t current, size_t count);

    bool m_enabled = false;               // the phrase bar is shown for this song
    std::vector<int32_t> m_cachedLevels;  // per iteration, the level last sent; -1 unknown
    // What the walk was made over, and where it goes on.
    struct Walk {
        bool valid = false;
        const TQSongData* chart = nullptr;
        const TQArrangementProgress* progress = nullptr;
        uint64_t revision = 0;
        size_t current = 0;
        size_t count = 0;
        size_t next = 0;
    };
    Walk m_walk;
    std::vector<int32_t> m_shownLevels;  // per iteration, over the walk's inputs
};

// Links the per-level note records inside the visible window to the
// highway's markers that show them. Records are compared by their bytes, so
// a record equal to a listed one keeps that one's marker. Between updates of
// the same level of the same chart the list follows the window by the notes'
// order, so a frame costs the notes that enter or leave the window; any other
// update (another chart or level, a window starting before the first one
// followed, a marker finished outside, a level not sorted by time) compares
// the records by their bytes once and follows from there.
class TQLevelMarkerList {
public:
    struct Entry {
        const TQChartNote* record = nullptr;     // the chart's record
        bool pending = false;                    // to be dropped at the end of an update
        std::unique_ptr<ITQLevelMarker> marker;  // may be null
    };

    TQLevelMarkerList() = default;
    // Its markers report to it by address.
    TQLevelMarkerList(const TQLevelMarkerList&) = delete;
    TQLevelMarkerList& operator=(const TQLevelMarkerList&) = delete;

    // The anchor update over [from, to] of one level.
    void Update(const TQSongData& chart, int32_t level, float from, float to,
                ITQLevelMarkerFactory& factory);
    // Whether an entry with an unfinished marker holds a record equal to this one.
    bool HasActiveRecord(const TQChartNote& record) const;
    void Clear();
    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    static bool IsFinished(const Entry& entry) {
        return entry.marker != nullptr && entry.marker->IsFinished();
    }
    void UpdateByRecords(const TQSongData& chart, int32_t level, float from, float to,
                         ITQLevelMarkerFactory& factory);
    bool UpdateByOrder(const TQSongData& chart, int32_t level, float from, float to,
                       ITQLevelMarkerFactory& factory);
    void Follow(const TQSongData& chart, int32_t level, float from, float to);
    void Append(const TQChartNote& note, int32_t level, int32_t first,
                ITQLevelMarkerFactory& factory);
    void DropPending();

    std::vector<Entry> m_entries;
    // Per entry, the first note of the followed level with its record's
    // bytes; -1 for entries the window left before it was followed.
    std::vector<int32_t> m_entryNote;
    bool m_finishedOutside = false;  // a listed marker was finished by the highway

    // The followed level and the window of the last update, as note indexes.
    bool m_following = false;
    const TQSongData* m_chart = nullptr;
    int32_t m_level = -1;
    const TQChartNote* m_notes = nullptr;
    size_t m_count = 0;
    float m_followedFrom = 0.0f;    // nothing before it is followed
    size_t m_lo = 0, m_hi = 0;      // the window [m_lo, m_hi) of the last update
    std::vector<int32_t> m_first;   // per note, the first one with the same bytes
    std::vector<uint8_t> m_listed;  // per note, an entry holds its bytes
};

// What the rewind moves and reads of its game.
class ITQRewindHost {
public:
    virtual ~ITQRewindHost() = default;
    virtual double GetSessionClock() = 0;
    virtual float GetSongTime() = 0;
    virtual void SetSongPosition(float songTime) = 0;
    virtual void UpdateSmoothedTime() = 0;
};

// Moves the song time back to a target at a fixed fraction of real time.
class TQSongRewind {
public:
    // Every song-state update.
    void Update(bool frozen, ITQRewindHost& host);
    // The judge asks for the note it judges.
    bool IsRewindingTo(const void* noteEntity, const void* secondEntity, int32_t noteIndex) const;
    void Reset();

    bool enabled = false;              // the owning game rewinds (techniques)
    float speed = 0.5f;                // song seconds per real second
    bool trigger = false;              // a rewind was asked for
    bool firstFrame = true;            // the next update takes the clock as its start
    bool snapAndStop = false;          // reset once the target is reached
    float targetTime = 0.0f;           // song time to rewind to
    const void* noteEntity = nullptr;  // the note that caused the rewind
    const void* secondEntity = nullptr;
    int32_t noteIndex = 0;
    bool armed = false;      // the owning game armed the rewind
    int32_t state = 0;       // 0 idle, 1 rewinding
    float lastClock = 0.0f;  // session clock at the previous update
};

// Shows the song popup once and hides it again.
class TQSongPopup {
public:
    // The event song intro: once while a career event is played.
    void ShowForEvent(ITQCareer& career, const tov::ID128& song, int32_t playerIndex);
    void Show(ITQCareer& career, bool twoPlayer, const tov::ID128& song);
    void Hide(ITQCareer& career);

    bool enabled = true;  // set at creation
    bool shown = false;
};

// ---- Play-next records (each ignores a missing entity); the item helpers
// and the property names are in PlayNextItems.h.
// Counts the record's plays up in its NextPlayNextId (unset or the largest
// read as none, and the count after none is 1); answers the old count
// (-1 for none).
uint32_t TQPlayNextCountUp(tun::Entity* record);
// Destroys every entity of the record's play-next list, then the list.
void TQDestroyPlayNextList(tun::Entity* record, tun::EntityManager* entities);

// Destroys the entity and every entity its references reach (single and
// associative), each once however often or circularly it is referred to;
// the entity's local values are reset before it goes. Ids that are zero or
// do not resolve are skipped. Answers the number destroyed.
int32_t TQDestroyEntityTree(tun::Entity* entity, tun::EntityManager* entities);

// An entity reference that names nothing: 0, the invalid id or the default
// of a new reference property.
bool TQIsNullEntityRef(tun::EntityID id);
