// The highway markers of the fret zones (a fret and a span of song time)
// the fretting hand must reach in the visible window, one spawned marker
// entity per zone, kept from frame to frame while the zone stays in view;
// and the game view through which highway components read the song game.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

// The list holds marker entities: their whole type first.
#include "runtime/tun/Entities/Entity.h"

class TQGame_PlaySong;
class TQNoteList;
class TQSongData;

// The pooled model the markers are spawned from.
constexpr uint32_t kAnchorZoneMarkerModel = 0xFAFBBCBF;

struct TQAnchorZone {
    int32_t fret = 0;
    float start = 0.0f;  // song seconds
    float end = 0.0f;
    // Exact: a zone whose end moves by any amount is another zone.
    bool operator==(const TQAnchorZone& other) const {
        return fret == other.fret && start == other.start && end == other.end;
    }
};

// What the markers need of the session's pools and the highway: a marker
// spawned from the pool, its beat component set and finished, the highway
// told of a new marker. Nothing spawns by default.
class ITQZoneMarkerHost {
public:
    virtual ~ITQZoneMarkerHost() = default;
    virtual tun::EntityPtr SpawnMarker(uint32_t /*model*/) { return nullptr; }
    virtual void SetBeat(tun::Entity* /*marker*/, const TQAnchorZone& /*zone*/) {}
    virtual void FinishBeat(tun::Entity* /*marker*/) {}
    virtual void AddToHighway(tun::Entity* /*marker*/) {}
};

class TQAnchorZoneMarkerList {
public:
    struct Entry {
        TQAnchorZone zone;
        bool stale = false;    // not asked for again in this update
        bool refresh = false;  // the marker takes the zone's values again
        bool shown = false;    // a marker entity exists
        tun::EntityPtr marker;
    };

    void MarkAllStale();
    void Request(const TQAnchorZone& zone);
    void RequestAll(const std::vector<TQAnchorZone>& zones);
    // Stale entries go, in list order; their markers' beats are finished
    // and the markers let go.
    void RemoveStale(ITQZoneMarkerHost& host);
    void RemoveEntriesWithoutMarker();
    void RemoveMarker(const tun::Entity* marker);
    void Clear(ITQZoneMarkerHost& host);
    // Every entry still asked for gets its marker (spawned once).
    void Show(ITQZoneMarkerHost& host);
    // One frame's window: the zones asked for keep their markers, others
    // lose them, new ones get one.
    void Update(const std::vector<TQAnchorZone>& zones, ITQZoneMarkerHost& host);

    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// How highway components read the song game.
class ITQHighway;

class TQGameView {
public:
    explicit TQGameView(TQGame_PlaySong* game) : m_game(game) {}
    virtual ~TQGameView() = default;
    // The note highway's visuals the game draws with; none without a game.
    virtual ITQHighway* GetHighwayVisuals() const;
    virtual const TQSongData* GetChart() const;
    virtual const TQNoteList* GetNoteEntities() const;
    virtual float GetSongTime() const;
    virtual tun::Entity* GetEntity() const;

private:
    TQGame_PlaySong* m_game;  // not owned
};
