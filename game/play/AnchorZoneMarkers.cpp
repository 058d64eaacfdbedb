/*
 * Keeps one spawned highway marker per zone by a mark and sweep over a single entry list. Update
 * marks the whole list stale, lets the zones asked for clear their mark or append an entry, drops
 * what is still stale, then spawns the markers that are missing. That order is what lets a marker
 * live on from frame to frame: sweeping before the requests would drop every zone. The view
 * methods at the end are separate from the list; they forward to the game, and return null or zero
 * when there is none.
 */
#include "game/play/AnchorZoneMarkers.h"

#include <algorithm>

#include "game/play/SongGame.h"

void TQAnchorZoneMarkerList::MarkAllStale() {
    for (Entry& entry : m_entries) entry.stale = true;
}

void TQAnchorZoneMarkerList::Request(const TQAnchorZone& zone) {
    for (Entry& entry : m_entries) {
        // A zone already listed is only unmarked, so its marker survives the frame, and a zone
        // asked for twice still has one entry.
        if (entry.zone == zone) {
            entry.stale = false;
            return;
        }
    }
    Entry entry;
    entry.zone = zone;
    m_entries.push_back(entry);
}

void TQAnchorZoneMarkerList::RequestAll(const std::vector<TQAnchorZone>& zones) {
    for (const TQAnchorZone& zone : zones) Request(zone);
}

void TQAnchorZoneMarkerList::RemoveStale(ITQZoneMarkerHost& host) {
    // The stale entries must stay intact behind the kept ones, because their markers are read
    // below; std::remove_if would leave moved-from values there.
    auto kept = std::stable_partition(m_entries.begin(), m_entries.end(),
                                      [](const Entry& entry) { return !entry.stale; });
    for (auto it = kept; it != m_entries.end(); ++it) {
        if (it->marker != nullptr) host.FinishBeat(it->marker.Get());
    }
    m_entries.erase(kept, m_entries.end());
}

void TQAnchorZoneMarkerList::RemoveEntriesWithoutMarker() {
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const Entry& entry) {
                                       // An entry whose marker was never spawned has shown false
                                       // and stays, so that Show can still serve it.
                                       return entry.shown && entry.marker == nullptr;
                                   }),
                    m_entries.end());
}

void TQAnchorZoneMarkerList::RemoveMarker(const tun::Entity* marker) {
    if (marker == nullptr) return;
    auto found = std::find_if(m_entries.begin(), m_entries.end(), [marker](const Entry& entry) {
        return entry.shown && entry.marker.Get() == marker;
    });
    if (found != m_entries.end()) m_entries.erase(found);
}

void TQAnchorZoneMarkerList::Clear(ITQZoneMarkerHost& host) {
    MarkAllStale();
    RemoveStale(host);
}

void TQAnchorZoneMarkerList::Show(ITQZoneMarkerHost& host) {
    for (Entry& entry : m_entries) {
        if (entry.stale) continue;
        if (entry.marker != nullptr) {
            if (entry.refresh) {
                host.SetBeat(entry.marker.Get(), entry.zone);
                entry.refresh = false;
            }
            continue;
        }
        tun::EntityPtr marker = host.SpawnMarker(kAnchorZoneMarkerModel);
        // After a failed spawn the entry keeps a null marker and shown false, so the next Show
        // tries it again.
        if (marker == nullptr) continue;
        // The zone is set first, so the highway is told of a marker that already has its beat.
        host.SetBeat(marker.Get(), entry.zone);
        host.AddToHighway(marker.Get());
        entry.marker = marker;
        entry.shown = true;
    }
}

void TQAnchorZoneMarkerList::Update(const std::vector<TQAnchorZone>& zones,
                                    ITQZoneMarkerHost& host) {
    MarkAllStale();
    RequestAll(zones);
    RemoveStale(host);
    Show(host);
}

ITQHighway* TQGameView::GetHighwayVisuals() const {
    return m_game != nullptr ? &m_game->GetHighwayVisuals() : nullptr;
}

const TQSongData* TQGameView::GetChart() const {
    return m_game != nullptr ? m_game->GetChart() : nullptr;
}

const TQNoteList* TQGameView::GetNoteEntities() const {
    return m_game != nullptr ? &m_game->GetNotes() : nullptr;
}

float TQGameView::GetSongTime() const {
    return m_game != nullptr ? m_game->GetSongTime() : 0.0f;
}

tun::Entity* TQGameView::GetEntity() const {
    return m_game != nullptr ? m_game->GetGameEntity() : nullptr;
}
