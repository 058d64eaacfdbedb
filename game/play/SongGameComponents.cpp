// The song game's small components.
//
// [SECTION] phrase banner
// [SECTION] level markers
// [SECTION] rewind and popup
// [SECTION] play-next records and entity trees
#include "game/play/SongGameComponents.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "game/play/ArrangementProgress.h"
#include "game/play/SongData.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"

//===--- [SECTION] phrase banner ----------------------------------------===//

void TQPhraseBannerSync::Reset(const TQSongData& chart) {
    m_cachedLevels.assign(chart.phraseIterations.size(), -1);
}

void TQPhraseBannerSync::BuildPhraseBar(const TQSongData& chart,
                                        const TQArrangementProgress& progress, bool barWanted,
                                        ITQPhraseBanner& banner) {
    m_enabled = !chart.phraseIterations.empty() && barWanted;
    if (!m_enabled) return;
    const float length = chart.songLength;
    std::vector<TQPhraseBarEntry> entries;
    entries.reserve(chart.phraseIterations.size());
    int32_t outside = -2;
    int32_t topDifficulty = 0;
    for (size_t i = 0; i < chart.phraseIterations.size(); ++i) {
        const TQChartPhraseIteration& iteration = chart.phraseIterations[i];
        const float next = i + 1 < chart.phraseIterations.size()
                               ? chart.phraseIterations[i + 1].startTime
                               : length;
        TQPhraseBarEntry entry;
        // A song without a length has no bar to place the iterations on.
        if (length > 0.0f) {
            entry.start = iteration.startTime / length * 100.0f / 100.0f;
            entry.width = (next - iteration.startTime) / length * 100.0f / 100.0f;
        }
        entry.phrase = iteration.phrase;
        if (iteration.phrase >= 0 && size_t(iteration.phrase) < chart.phrases.size()) {
            entry.maxDifficulty = chart.phrases[size_t(iteration.phrase)].maxDifficulty;
            const size_t p = size_t(iteration.phrase);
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
    banner.SetPhraseBar(entries, length, topDifficulty + 1);
}

void TQPhraseBannerSync::Update(const TQSongData& chart, const TQArrangementProgress& progress,
                                int32_t currentIteration, float songTime, bool frozen,
                                bool followTime, ITQPhraseBanner& banner) {
    if (frozen) return;
    if (followTime) banner.SetTime(songTime);
    if (!m_enabled) return;
    const size_t count = std::min(
        {chart.phraseIterations.size(), progress.iterationStates.size(), m_cachedLevels.size()});
    const size_t current = currentIteration < 0 ? 0 : size_t(currentIteration);
    for (size_t i = current; i < count; ++i) {
        const int32_t phrase = chart.phraseIterations[i].phrase;
        // The level of the latest iteration of the phrase reached so far;
        // before the phrase's first turn, the level its first turn plays.
        int32_t level = -1;
        bool found = false;
        for (size_t j = 0; j < count; ++j) {
            if (found && j > current) break;
            if (chart.phraseIterations[j].phrase != phrase) continue;
            level = progress.iterationStates[j].level;
            found = true;
        }
        if (level < 0 || level == m_cachedLevels[i]) continue;
        m_cachedLevels[i] = level;
        banner.SetIterationLevel(int32_t(i), level);
        return;
    }
}

//===--- [SECTION] level markers ----------------------------------------===//

namespace {

bool SameNoteRecord(const TQChartNote& a, const TQChartNote& b) {
    return std::memcmp(&a, &b, sizeof(TQChartNote)) == 0;
}

}  // namespace

void TQLevelMarkerList::Update(const TQSongData& chart, int32_t level, float from, float to,
                               ITQLevelMarkerFactory& factory) {
    for (Entry& entry : m_entries) {
        if (entry.record->time >= from && !IsFinished(entry)) entry.pending = true;
    }
    if (level >= 0 && size_t(level) < chart.levels.size()) {
        for (const TQChartNote& note : chart.levels[size_t(level)].notes) {
            if (note.time < from || note.time > to) continue;
            auto listed = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
                return !IsFinished(e) && SameNoteRecord(*e.record, note);
            });
            if (listed != m_entries.end()) {
                listed->pending = false;
                continue;
            }
            Entry entry;
            entry.record = &note;
            entry.marker.reset(factory.CreateLevelMarker(level));
            m_entries.push_back(std::move(entry));
        }
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->pending) {
            ++it;
            continue;
        }
        if (it->marker != nullptr) it->marker->finished = true;
        it = m_entries.erase(it);
    }
}

bool TQLevelMarkerList::HasActiveRecord(const TQChartNote& record) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return !IsFinished(entry) && SameNoteRecord(*entry.record, record);
    });
}

//===--- [SECTION] rewind and popup -------------------------------------===//

namespace {
// Longer frames count as this much, so a stall does not jump the song.
constexpr float kRewindLongestStep = 0.1f;
}  // namespace

void TQSongRewind::Reset() {
    state = 0;
    lastClock = 0.0f;
    trigger = false;
    firstFrame = true;
    snapAndStop = false;
    armed = false;
}

void TQSongRewind::Update(bool frozen, ITQRewindHost& host) {
    if (!enabled) return;
    if (!frozen || !armed) {
        Reset();
        return;
    }
    const float now = float(host.GetSessionClock());
    if (firstFrame) {
        lastClock = now;
        firstFrame = false;
    }
    float dt = now - lastClock;
    if (dt >= kRewindLongestStep) dt = kRewindLongestStep;
    if (dt <= 0.0f) {
        lastClock = now;
        return;
    }
    if (state == 0) {
        if (trigger) state = 1;
    } else if (state == 1) {
        float t = host.GetSongTime() - speed * dt;
        if (t <= targetTime) {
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

bool TQPlayNextIsPending(tun::Entity* record) {
    bool acknowledged = true;
    if (record != nullptr)
        record->GetPropertyValue(playnextprops::kAcknowledged, &acknowledged,
                                 tun::BooleanType::kDataType);
    return !acknowledged;
}

void TQPlayNextSetCompleted(tun::EntityManager* entities, tun::EntityID id, bool completed) {
    tun::Entity* record =
        entities != nullptr && !TQIsNullEntityRef(id) ? entities->LookupEntity(id) : nullptr;
    if (record != nullptr)
        record->SetPropertyValue(playnextprops::kCompleted, &completed,
                                 tun::BooleanType::kDataType);
}

uint32_t TQPlayNextCountUp(tun::Entity* record) {
    if (record == nullptr) return 0xFFFFFFFFu;
    uint32_t old = 0xFFFFFFFFu;
    if (record->GetPropertyValue(playnextprops::kPlayCount, &old, tun::UInt32Type::kDataType) != 0)
        old = 0xFFFFFFFFu;
    const uint32_t next = old == 0xFFFFFFFFu ? 1u : old + 1u;
    record->SetPropertyValue(playnextprops::kPlayCount, &next, tun::UInt32Type::kDataType);
    return old;
}

void TQDestroyPlayNextList(tun::Entity* record, tun::EntityManager* entities) {
    if (record == nullptr || entities == nullptr) return;
    tun::PropertyKeyList keys;
    record->GetPropertyKeys(playnextprops::kPlayNextList, keys);
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = 0;
        if (record->GetPropertyValueByKey(playnextprops::kPlayNextList, key, &id,
                                          tun::kEntityRefDataType) != 0 ||
            TQIsNullEntityRef(id))
            continue;
        if (tun::Entity* entry = entities->LookupEntity(id)) entities->RemoveEntity(entry);
    }
    record->ResetProperty(playnextprops::kPlayNextList);
}

namespace {

using VisitedSet = std::unordered_set<tun::EntityID>;

int32_t DestroyEntityTreeOnce(tun::Entity* entity, tun::EntityManager& entities,
                              VisitedSet& visited) {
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
    entity->ResetAllProperties();
    entities.RemoveEntity(entity);
    return destroyed + 1;
}

}  // namespace

int32_t TQDestroyEntityTree(tun::Entity* entity, tun::EntityManager* entities) {
    if (entity == nullptr || entities == nullptr) return 0;
    VisitedSet visited;
    return DestroyEntityTreeOnce(entity, *entities, visited);
}
