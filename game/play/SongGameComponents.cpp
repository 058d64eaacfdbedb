// The song game's small components.
//
// [SECTION] phrase banner
// [SECTION] level markers
// [SECTION] rewind and popup
// [SECTION] play-next records and entity trees
#include "game/play/SongGameComponents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "game/play/ArrangementProgress.h"
#include "game/play/SongData.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"

//===--- [SECTION] phrase banner ----------------------------------------===//

void TQPhraseBannerSync::Reset(const TQSongData& chart) {
    // No level below zero is ever sent, so -1 differs from each level that can be, and the first
    // pass sends them all again. Update also caps its count at this size, so a chart with more
    // iterations than the last one needs a Reset before its later ones can show.
    m_cachedLevels.assign(chart.phraseIterations.size(), -1);
    m_walk.valid = false;
}

void TQPhraseBannerSync::BuildPhraseBar(const TQSongData& chart,
                                        const TQArrangementProgress& progress, bool barWanted,
                                        ITQPhraseBanner& banner) {
    // This flag also gates the level walk in Update: without a bar, only the song time still
    // reaches the banner.
    m_enabled = !chart.phraseIterations.empty() && barWanted;
    if (!m_enabled) return;
    const float length = chart.songLength;
    std::vector<TQPhraseBarEntry> entries;
    entries.reserve(chart.phraseIterations.size());
    // Iterations outside every section count down from here, so the first gets -2, the next -3,
    // and no two of them share a value.
    int32_t outside = -2;
    int32_t topDifficulty = 0;
    for (size_t i = 0; i < chart.phraseIterations.size(); ++i) {
        const TQChartPhraseIteration& iteration = chart.phraseIterations[i];
        // An iteration runs to the start of the next one, and the last runs to the end of the
        // song.
        const float next = i + 1 < chart.phraseIterations.size()
                               ? chart.phraseIterations[i + 1].startTime
                               : length;
        TQPhraseBarEntry entry;
        // A song without a length has no bar to place the iterations on.
        if (length > 0.0f) {
            // Start and width are fractions of the song. With a length of 200, an iteration at 50
            // followed by one at 80 gets start 0.25 and width 0.15.
            entry.start = iteration.startTime / length * 100.0f / 100.0f;
            entry.width = (next - iteration.startTime) / length * 100.0f / 100.0f;
        }
        entry.phrase = iteration.phrase;
        // A phrase index outside the chart leaves the entry's level and maximum difficulty at
        // their defaults, but the entry is still added so that bar positions match iteration
        // indices.
        if (iteration.phrase >= 0 && size_t(iteration.phrase) < chart.phrases.size()) {
            entry.maxDifficulty = chart.phrases[size_t(iteration.phrase)].maxDifficulty;
            const size_t p = size_t(iteration.phrase);
            // The progress may hold fewer phrases than the chart. A missing state and a negative
            // level both end up as 0 in the bar.
            const int32_t level =
                p < progress.phraseStates.size() ? progress.phraseStates[p].currentLevel : -1;
            entry.level = level < 0 ? 0 : level;
        }
        int32_t section = -1;
        if (chart.FindSectionAt(iteration.startTime, section))
            entry.section = section;
        else
            entry.section = outside--;
        entries.push_back(entry);
    }
    for (const TQChartPhrase& phrase : chart.phrases)
        topDifficulty = std::max(topDifficulty, phrase.maxDifficulty);
    // Difficulties count from zero, so the number of rows is the highest one plus one; a chart
    // without phrases passes 1.
    banner.SetPhraseBar(entries, length, topDifficulty + 1);
}

void TQPhraseBannerSync::Update(const TQSongData& chart, const TQArrangementProgress& progress,
                                int32_t currentIteration, float songTime, bool frozen,
                                bool followTime, ITQPhraseBanner& banner) {
    if (frozen) return;
    if (followTime) banner.SetTime(songTime);
    if (!m_enabled) return;
    // Three arrays are indexed in step below, so the shortest of them sets the limit.
    const size_t count = std::min(
        {chart.phraseIterations.size(), progress.iterationStates.size(), m_cachedLevels.size()});
    const size_t current = currentIteration < 0 ? 0 : size_t(currentIteration);
    Walk& walk = m_walk;
    // The gathered levels are reused until one of these inputs changes. A level change is noticed
    // through LevelRevision() alone, so it has to move whenever an iteration's level does.
    if (!walk.valid || walk.chart != &chart || walk.progress != &progress ||
        walk.revision != progress.LevelRevision() || walk.current != current ||
        walk.count != count) {
        // The walk starts at the current iteration, which leaves earlier ones showing the level
        // they were last given.
        walk = {true, &chart, &progress, progress.LevelRevision(), current, count, current};
        GatherShownLevels(chart, progress, current, count);
    }
    // Every iteration before walk.next holds the level it would show, or
    // none; they stay so while the walk's inputs do.
    for (size_t i = walk.next; i < count; ++i) {
        // At most one iteration is sent per call. If three levels changed, three calls send them
        // in order, with walk.next remembering where to go on.
        const int32_t level = m_shownLevels[i];
        if (level < 0 || level == m_cachedLevels[i]) continue;
        m_cachedLevels[i] = level;
        walk.next = i + 1;
        banner.SetIterationLevel(int32_t(i), level);
        return;
    }
    // Nothing is left to send, so later calls with the same inputs skip the loop at once.
    walk.next = count;
}

void TQPhraseBannerSync::GatherShownLevels(const TQSongData& chart,
                                           const TQArrangementProgress& progress, size_t current,
                                           size_t count) {
    // Per phrase (by its index as the chart gives it, whatever it is): the
    // latest iteration up to the current one, else the first after it.
    std::unordered_map<int32_t, int32_t> shown;
    // Later iterations overwrite earlier ones here, while try_emplace below only fills phrases not
    // seen yet. With phrases A B A B, levels 3 1 4 0 and current 2, A shows 4 and B shows 1, which
    // gives -1 -1 4 1.
    for (size_t j = 0; j < count && j <= current; ++j)
        shown[chart.phraseIterations[j].phrase] = progress.iterationStates[j].level;
    for (size_t j = current + 1; j < count; ++j)
        shown.try_emplace(chart.phraseIterations[j].phrase, progress.iterationStates[j].level);
    m_shownLevels.assign(count, -1);
    for (size_t i = current; i < count; ++i)
        m_shownLevels[i] = shown[chart.phraseIterations[i].phrase];
}

//===--- [SECTION] level markers ----------------------------------------===//

namespace {

bool SameNoteRecord(const TQChartNote& a, const TQChartNote& b) {
    // This compares bytes, not values: times of 0.0f and -0.0f make two different records although
    // they are equal as floats.
    return std::memcmp(&a, &b, sizeof(TQChartNote)) == 0;
}

std::string_view RecordBytes(const TQChartNote& note) {
    // The view points into the note and owns nothing, so the note must stay in place as long as a
    // map uses the view as a key.
    return {reinterpret_cast<const char*>(&note), sizeof(TQChartNote)};
}

// The notes the window [from, to] holds, as the byte comparison takes them.
bool InWindow(const TQChartNote& note, float from, float to) {
    // Both ends belong to the window. Because the test is negated, a note whose time is NaN counts
    // as inside; Follow refuses such levels, since the search by order would not find them.
    return !(note.time < from || note.time > to);
}

}  // namespace

void TQLevelMarkerList::Update(const TQSongData& chart, int32_t level, float from, float to,
                               ITQLevelMarkerFactory& factory) {
    // The cheap path by index changes nothing when it returns false, so the full comparison can
    // start from the list as it stands, and Follow then tries to make the next call cheap again.
    if (UpdateByOrder(chart, level, from, to, factory)) return;
    UpdateByRecords(chart, level, from, to, factory);
    Follow(chart, level, from, to);
}

void TQLevelMarkerList::Clear() {
    m_entries.clear();
    m_entryNote.clear();
    m_finishedOutside = false;
    // With following off, the next Update has to go through the byte comparison, which rebuilds
    // the index state.
    m_following = false;
}

void TQLevelMarkerList::Append(const TQChartNote& note, int32_t level, int32_t first,
                               ITQLevelMarkerFactory& factory) {
    Entry entry;
    // The entry refers to the chart's own note, and later updates read through this pointer, so
    // the note storage must outlive the entry.
    entry.record = &note;
    entry.marker.reset(factory.CreateLevelMarker(level));
    // The marker gets the address of this list's flag. Once it is set, UpdateByOrder declines and
    // the next update looks at every entry again. The list must therefore stay at its address
    // while its markers can use it.
    if (entry.marker != nullptr) entry.marker->m_finishedOutside = &m_finishedOutside;
    m_entries.push_back(std::move(entry));
    // m_entryNote runs parallel to m_entries; whatever adds, moves or drops an entry must do the
    // same here.
    m_entryNote.push_back(first);
}

void TQLevelMarkerList::DropPending() {
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.pending) {
            // The mark is set before the list lets go of the marker, so anything else still
            // holding it can see that it is done.
            if (entry.marker != nullptr) entry.marker->m_finished = true;
            entry.marker.reset();
            continue;
        }
        // Kept entries slide down over dropped ones, which preserves their order; the test avoids
        // moving an entry onto itself.
        if (kept != i) {
            m_entries[kept] = std::move(entry);
            m_entryNote[kept] = m_entryNote[i];
        }
        ++kept;
    }
    m_entries.resize(kept);
    m_entryNote.resize(kept);
}

// Every entry in the window's reach becomes pending; each note of the window
// keeps the first unfinished entry of its bytes or gets a new one; what is
// still pending goes, in list order.
void TQLevelMarkerList::UpdateByRecords(const TQSongData& chart, int32_t level, float from,
                                        float to, ITQLevelMarkerFactory& factory) {
    m_finishedOutside = false;
    std::unordered_map<std::string_view, size_t> listed;
    listed.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        m_entryNote[i] = -1;
        // A finished entry stays in the list but is neither pending nor findable, so a note with
        // the same bytes in the window gets a new entry.
        if (IsFinished(entry)) continue;
        // Entries before the window's start are not made pending, so they outlast the window
        // passing over their notes.
        if (entry.record->time >= from) entry.pending = true;
        // emplace keeps the first entry for given bytes. A later duplicate at or after the start
        // stays pending and is dropped at the end.
        listed.emplace(RecordBytes(*entry.record), i);
    }
    // With a level outside the chart no note claims an entry, so everything pending goes.
    if (level >= 0 && size_t(level) < chart.levels.size()) {
        const auto& notes = chart.levels[size_t(level)].notes;
        for (size_t n = 0; n < notes.size(); ++n) {
            const TQChartNote& note = notes[n];
            if (!InWindow(note, from, to)) continue;
            auto found = listed.find(RecordBytes(note));
            if (found != listed.end()) {
                m_entries[found->second].pending = false;
                if (m_entryNote[found->second] < 0) m_entryNote[found->second] = int32_t(n);
                continue;
            }
            Append(note, level, int32_t(n), factory);
            listed.emplace(RecordBytes(note), m_entries.size() - 1);
        }
    }
    DropPending();
}

// After a comparison by bytes: follow the level by index when its notes are
// in time order, with the window's notes listed.
void TQLevelMarkerList::Follow(const TQSongData& chart, int32_t level, float from, float to) {
    // Each early return below leaves following off, and the list then goes on with byte
    // comparisons.
    m_following = false;
    if (std::isnan(from) || std::isnan(to) || level < 0 || size_t(level) >= chart.levels.size())
        return;
    const auto& notes = chart.levels[size_t(level)].notes;
    for (size_t n = 0; n < notes.size(); ++n) {
        // The binary searches need times in ascending order, and a NaN has no place in that order.
        if (std::isnan(notes[n].time)) return;
        if (n > 0 && notes[n].time < notes[n - 1].time) return;
    }
    m_first.resize(notes.size());
    for (size_t n = 0; n < notes.size(); ++n) {
        // Walks back through the run of equal times to the earliest note with the same bytes. For
        // times 1 2 2 2 and records a b c b, m_first becomes 0 1 2 1.
        size_t first = n;
        // Equal bytes mean an equal time, so the same bytes lie in one run.
        for (size_t k = n; k > 0 && notes[k - 1].time == notes[n].time; --k)
            if (SameNoteRecord(notes[k - 1], notes[n])) first = k - 1;
        m_first[n] = int32_t(first);
    }
    m_listed.assign(notes.size(), 0);
    for (size_t n = 0; n < notes.size(); ++n)
        if (InWindow(notes[n], from, to)) m_listed[n] = 1;
    // The first note of each value stands for it.
    for (size_t i = 0; i < m_entryNote.size(); ++i)
        if (m_entryNote[i] >= 0) m_entryNote[i] = m_first[size_t(m_entryNote[i])];
    m_following = true;
    m_chart = &chart;
    m_level = level;
    // The array's address and size identify the notes being followed. Edits made in place would
    // not be noticed, so the notes must stay unchanged meanwhile.
    m_notes = notes.data();
    m_count = notes.size();
    // This start stays fixed while following. The window may move back as far as this, but an
    // earlier start needs the byte comparison.
    m_followedFrom = from;
    auto first = std::lower_bound(notes.begin(), notes.end(), from,
                                  [](const TQChartNote& n, float t) { return n.time < t; });
    auto last = std::upper_bound(notes.begin(), notes.end(), to,
                                 [](float t, const TQChartNote& n) { return t < n.time; });
    m_lo = size_t(first - notes.begin());
    // When the end lies before the start, the window becomes empty instead of having its end below
    // its beginning.
    m_hi = std::max(m_lo, size_t(last - notes.begin()));
}

// Between updates of the followed level: the unfinished entries at or after
// the window's start are those of the notes of the last window, and earlier
// ones are never pending again while the window starts no earlier than the
// followed start. So only the notes entering the window can make entries and
// only listed notes past the new window can lose theirs.
bool TQLevelMarkerList::UpdateByOrder(const TQSongData& chart, int32_t level, float from, float to,
                                      ITQLevelMarkerFactory& factory) {
    if (!m_following || m_finishedOutside || &chart != m_chart || level != m_level ||
        std::isnan(from) || std::isnan(to) || from < m_followedFrom)
        return false;
    const auto& notes = chart.levels[size_t(level)].notes;
    if (notes.data() != m_notes || notes.size() != m_count) return false;
    auto firstIt = std::lower_bound(notes.begin(), notes.end(), from,
                                    [](const TQChartNote& n, float t) { return n.time < t; });
    auto lastIt = std::upper_bound(notes.begin(), notes.end(), to,
                                   [](float t, const TQChartNote& n) { return t < n.time; });
    // The window becomes the half-open index range [lo, hi). For times 1 2 3 4 and a window from 2
    // to 3, lo is 1 and hi is 3.
    const size_t lo = size_t(firstIt - notes.begin());
    const size_t hi = std::max(lo, size_t(lastIt - notes.begin()));
    // Notes of the new window outside the last one, in the chart's order.
    auto enter = [&](size_t begin, size_t end) {
        for (size_t n = begin; n < end; ++n) {
            if (m_listed[n] != 0) continue;
            m_listed[n] = 1;
            // Only the first of several identical notes gets an entry. They share one time, so
            // they enter and leave the window together.
            const size_t first = size_t(m_first[n]);
            if (first != n) continue;  // listed with its first
            Append(notes[n], level, int32_t(n), factory);
        }
    };
    // New notes can lie on either side of the last window. Going from [3, 6) to [2, 8), this call
    // adds note 2 and the next adds 6 and 7.
    enter(lo, std::min(hi, m_lo));
    enter(std::max(lo, m_hi), hi);
    // Listed notes at or after the start and past the end lose their entries.
    const size_t dropFrom = hi;
    const size_t dropEnd = std::max(m_hi, dropFrom);
    bool dropping = false;
    for (size_t n = dropFrom; n < dropEnd; ++n) {
        if (m_listed[n] == 0) continue;
        dropping = true;
        break;
    }
    // Entries are only walked when a listed note really fell past the end, which spares the usual
    // forward move a pass over the list.
    if (dropping) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const int32_t note = m_entryNote[i];
            if (note >= 0 && size_t(note) >= dropFrom && m_listed[size_t(note)] != 0)
                m_entries[i].pending = true;
        }
        // The marks are cleared after the loop above because it reads them to choose the entries
        // to drop.
        for (size_t n = dropFrom; n < dropEnd; ++n) m_listed[n] = 0;
        DropPending();
    }
    m_lo = lo;
    m_hi = hi;
    return true;
}

bool TQLevelMarkerList::HasActiveRecord(const TQChartNote& record) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        // Records match by content, so the caller may pass a copy of the note.
        return !IsFinished(entry) && SameNoteRecord(*entry.record, record);
    });
}

//===--- [SECTION] rewind and popup -------------------------------------===//

namespace {
// Longer frames count as this much, so a stall does not jump the song.
constexpr float kRewindLongestStep = 0.1f;
}  // namespace

void TQSongRewind::Reset() {
    // Speed, target time and the note's identity are left alone; only the progress of the rewind
    // and its arming are cleared.
    state = 0;
    lastClock = 0.0f;
    trigger = false;
    firstFrame = true;
    snapAndStop = false;
    armed = false;
}

void TQSongRewind::Update(bool frozen, ITQRewindHost& host) {
    if (!enabled) return;
    // This runs on each update outside an armed freeze, so a trigger set before both hold is lost.
    if (!frozen || !armed) {
        Reset();
        return;
    }
    const float now = float(host.GetSessionClock());
    // The first frame only takes the clock as its base; dt is then 0 and the song does not move
    // yet.
    if (firstFrame) {
        lastClock = now;
        firstFrame = false;
    }
    float dt = now - lastClock;
    if (dt >= kRewindLongestStep) dt = kRewindLongestStep;
    // A clock that stands still or runs backwards moves nothing, and the base is taken anew so
    // that the next step is measured from here.
    if (dt <= 0.0f) {
        lastClock = now;
        return;
    }
    if (state == 0) {
        // The trigger only switches the state; the song starts to move on the next update with a
        // positive step.
        if (trigger) state = 1;
    } else if (state == 1) {
        // At speed 20 and a step of 0.05 seconds, a song at 50 goes to 49; with a target of 49.5
        // it stops at 49.5 instead.
        float t = host.GetSongTime() - speed * dt;
        if (t <= targetTime) {
            // Reset disarms the rewind, but this frame still places the song on the target.
            // Without snapAndStop the state stays 1 and each further step puts the song back on
            // the target.
            if (snapAndStop) Reset();
            t = targetTime;
        }
        host.SetSongPosition(t);
        host.UpdateSmoothedTime();
    }
    lastClock = now;
}

bool TQSongRewind::IsRewindingTo(const void* note, const void* second, int32_t index) const {
    return state == 1 && note == noteEntity && second == secondEntity && index == noteIndex;
}

void TQSongPopup::ShowForEvent(ITQCareer& career, const tov::ID128& song, int32_t playerIndex) {
    // Both ways of showing share one flag, so whichever comes first blocks the other until Hide
    // clears it.
    if (!enabled || shown || !career.IsPlayingEvent()) return;
    career.ShowEventSongPopup(song, playerIndex);
    shown = true;
}

void TQSongPopup::Show(ITQCareer& career, bool twoPlayer, const tov::ID128& song) {
    if (!enabled || shown) return;
    career.ShowSongPopup(twoPlayer, song);
    shown = true;
}

void TQSongPopup::Hide(ITQCareer& career) {
    if (!enabled || !shown) return;
    career.HideSongPopup();
    shown = false;
}

//===--- [SECTION] play-next records and entity trees -------------------===//

bool TQIsNullEntityRef(tun::EntityID id) {
    return id == tun::kInvalidEntityID || id == tun::kDefaultEntityRef;
}

uint32_t TQPlayNextCountUp(tun::Entity* record) {
    if (record == nullptr) return 0xFFFFFFFFu;
    uint32_t old = 0xFFFFFFFFu;
    // A failed read may have touched the variable, so it is set back to the value that stands for
    // no count.
    if (record->GetPropertyValue(playnextids::kNextPlayNextId, &old, tun::UInt32Type::kDataType) != 0)
        old = 0xFFFFFFFFu;
    // The first call stores 1 and returns 0xFFFFFFFF, the second stores 2 and returns 1: the
    // caller gets the value from before the step. A count that reaches 0xFFFFFFFF reads as none
    // and starts again at 1.
    const uint32_t next = old == 0xFFFFFFFFu ? 1u : old + 1u;
    record->SetPropertyValue(playnextids::kNextPlayNextId, &next, tun::UInt32Type::kDataType);
    return old;
}

void TQDestroyPlayNextList(tun::Entity* record, tun::EntityManager* entities) {
    if (record == nullptr || entities == nullptr) return;
    tun::PropertyKeyList keys;
    record->GetPropertyKeys(playnextids::kPlayNextSaveData, keys);
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = 0;
        // A key that cannot be read or refers to nothing is passed over, and the rest of the list
        // is still handled.
        if (record->GetPropertyValueByKey(playnextids::kPlayNextSaveData, key, &id,
                                          tun::kEntityRefDataType) != 0 ||
            TQIsNullEntityRef(id))
            continue;
        if (tun::Entity* entry = entities->LookupEntity(id)) entities->RemoveEntity(entry);
    }
    // The list is reset last, because the loop reads the entry ids from it.
    record->ResetProperty(playnextids::kPlayNextSaveData);
}

namespace {

using VisitedSet = std::unordered_set<tun::EntityID>;

int32_t DestroyEntityTreeOnce(tun::Entity* entity, tun::EntityManager& entities,
                              VisitedSet& visited) {
    // The id is recorded before the children are visited, which ends cycles. If A refers to B and
    // B back to A, the second visit to A returns 0, B is removed, then A, and the total is 2. A
    // child shared by two parents also counts once.
    if (entity == nullptr || !visited.insert(entity->GetID()).second) return 0;
    // The entity stays alive until its own turn, whatever its children hold.
    tun::EntityPtr held(entity);
    int32_t destroyed = 0;
    const auto destroyChild = [&](tun::EntityID id) {
        if (TQIsNullEntityRef(id)) return;
        destroyed += DestroyEntityTreeOnce(entities.LookupEntity(id), entities, visited);
    };
    if (tun::FlatModel* model = entity->GetModel()) {
        for (const auto& [id, descriptor] : model->GetProperties()) {
            if (descriptor->GetDataType() != tun::kEntityRefDataType) continue;
            // An associative property holds one reference per key and is read key by key; other
            // reference properties hold a single one.
            if (descriptor->GetPropertyClassID() == tun::EntityRefType::kAssocClassID) {
                tun::PropertyKeyList keys;
                entity->GetPropertyKeys(id, keys);
                for (const tov::utf8string& key : keys) {
                    tun::EntityID child = 0;
                    if (entity->GetPropertyValueByKey(id, key, &child, tun::kEntityRefDataType) ==
                        0)
                        destroyChild(child);
                }
            } else {
                tun::EntityID child = 0;
                if (entity->GetPropertyValue(id, &child, tun::kEntityRefDataType) == 0)
                    destroyChild(child);
            }
        }
    }
    // By now the references have been followed, so clearing them loses no child; the entity itself
    // is removed after its children.
    entity->ResetAllProperties();
    entities.RemoveEntity(entity);
    return destroyed + 1;
}

}  // namespace

int32_t TQDestroyEntityTree(tun::Entity* entity, tun::EntityManager* entities) {
    if (entity == nullptr || entities == nullptr) return 0;
    // One set serves the whole call, so each entity is handled once however many paths lead to it.
    // The result includes the root.
    VisitedSet visited;
    return DestroyEntityTreeOnce(entity, *entities, visited);
}
