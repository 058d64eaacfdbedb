// The crowd's clip residency: the texture cache and its budget, the paced
// load queue, the load in flight and texture aging, and the choice of a
// clip for an animation name and a crowd mode.
#include <algorithm>
#include <cmath>

#include "game/presentation/crowd/CrowdSystem.h"
#include "tov/Math/Random.h"

namespace {

// Keeps clips within a budget of loaded textures by moving them through four states: not resident,
// loading, resident and unload requested. ChooseClip picks a clip for a name and a mode and asks
// for its textures, which come from the cache or go through the queue. StreamingTick sweeps, takes
// back the load in flight, issues the next one and ages old clips, in that order. Cache entries
// count the clips that hold them, while a clip's users count the fans that show it. An unload
// waits for the users only when it goes through RequestUnload; Unload itself acts at once.
bool IsLoadingOrResident(const TQCrowdClip* clip) {
    return clip->state == kClipLoading || clip->state == kClipResident;
}

}  // namespace

int32_t TQCrowdSystem::CacheUseCount(const std::string& path) const {
    auto found = m_textureCache.find(path);
    return found == m_textureCache.end() ? 0 : found->second.useCount;
}

// Prefers a clip that is already loading or resident, then draws at random among the clips of the
// wanted tempo, those of kTempoAny, those of kTempoMedium, and last the first of the list. It
// changes state on the way: loaded clips of an unsuitable tempo are asked to unload. Null means no
// set, no such name or an empty list.
TQCrowdClip* TQCrowdSystem::ChooseClip(TQCrowdAnimSet* set, const std::string& name, int32_t mode) {
    if (set == nullptr) return nullptr;
    auto entry = set->clips.find(name);
    if (entry == set->clips.end()) return nullptr;
    const std::vector<TQCrowdClipRef> list = entry->second;
    bool anyOfMode = false;
    TQCrowdClip* candidate = nullptr;
    for (const TQCrowdClipRef& clip : list) {
        anyOfMode |= clip->tempo == mode;
        if (!IsLoadingOrResident(clip.get())) continue;
        if (clip->tempo == mode || clip->tempo == kTempoAny)
            candidate = clip.get();
        else
            RequestUnload(clip.get());
    }
    if (candidate != nullptr) {
        if (candidate->tempo == mode || !anyOfMode) return candidate;
        RequestUnload(candidate);
    }
    std::vector<TQCrowdClip*> gathered;
    for (const TQCrowdClipRef& clip : list)
        if (clip->tempo == mode) gathered.push_back(clip.get());
    if (gathered.empty()) {
        for (const TQCrowdClipRef& clip : list) {
            if (clip->tempo != kTempoAny) continue;
            if (IsLoadingOrResident(clip.get())) return clip.get();
            gathered.push_back(clip.get());
        }
    }
    if (gathered.empty()) {
        for (const TQCrowdClipRef& clip : list)
            if (clip->tempo == kTempoMedium) gathered.push_back(clip.get());
    }
    if (gathered.empty()) {
        if (list.empty()) return nullptr;
        gathered.push_back(list.front().get());
    }
    // The steps above leave at least one entry, so the modulo cannot divide by zero.
    TQCrowdClip* picked = gathered[static_cast<size_t>(tov::Rand()) % gathered.size()];
    // A clip marked for unloading still has users, so taking back the mark is enough and no new
    // load is queued. A clip that is loading or resident is left as it is.
    if (picked->state == kClipNotResident)
        RequestTextures(picked);
    else if (picked->state == kClipUnloadRequested)
        picked->state = kClipResident;
    // SetKind unloads the clips of the old kind, and the picked clip has another kind, so the
    // request made just above survives it.
    if (picked->kind != set->currentKind) SetKind(set, picked->kind);
    return picked;
}

// Kind 0 is the kind SetKind does not unload when it switches, so a clip of it can serve whichever
// kind is current. Only the first clip of a name is asked for its kind, and the first name that
// fits is used.
TQCrowdClip* TQCrowdSystem::ChooseFallbackClip(TQCrowdAnimSet* set) {
    if (set == nullptr) return nullptr;
    for (const auto& entry : set->clips) {
        // Names the file created empty have no first clip to ask.
        if (entry.second.empty() || entry.second.front()->kind != 0) continue;
        return ChooseClip(set, entry.first, kTempoAny);
    }
    return nullptr;
}

// Does nothing unless the clip is not resident, so a second call cannot queue it twice. A cached
// first texture makes it resident at once, without the queue.
void TQCrowdSystem::RequestTextures(TQCrowdClip* clip) {
    if (clip == nullptr || clip->state != kClipNotResident) return;
    // A file that could not be read is not asked for again.
    if (clip->loadFailed) return;
    auto first = m_textureCache.find(clip->texture1Path);
    if (!clip->texture1Path.empty() && first != m_textureCache.end()) {
        // The clip now holds the entry as well; Unload gives this count back.
        ++first->second.useCount;
        TQCrowdTextureRef second;
        auto found = m_textureCache.find(clip->texture2Path);
        if (!clip->texture2Path.empty() && found != m_textureCache.end()) {
            ++found->second.useCount;
            second = found->second.texture;
        }
        SetResident(clip, first->second.texture, second);
        return;
    }
    m_loadQueue.push_back(clip);
    // The loading state begins in the queue, before the streaming thread has seen the clip.
    clip->state = kClipLoading;
}

void TQCrowdSystem::SetResident(TQCrowdClip* clip, TQCrowdTextureRef t1, TQCrowdTextureRef t2) {
    clip->state = kClipResident;
    clip->texture1 = std::move(t1);
    clip->texture2 = std::move(t2);
    // Aging counts from this moment, and showing the clip later does not renew it.
    clip->loadTime = m_world->MasterTime();
}

// Works whatever the number of users, and leaves that number alone. A fan that still shows the
// clip finds texture1 null in FrameAdvance and drops the clip there.
void TQCrowdSystem::Unload(TQCrowdClip* clip) {
    if (clip == nullptr) return;
    // The queue holds raw pointers, so the clip must leave it before its set can go away.
    m_loadQueue.erase(std::remove(m_loadQueue.begin(), m_loadQueue.end(), clip), m_loadQueue.end());
    for (auto entry = m_textureCache.begin(); entry != m_textureCache.end();) {
        const TQCrowdTexture* texture = entry->second.texture.get();
        const bool isFirst = clip->texture1 != nullptr && texture == clip->texture1.get();
        const bool isSecond = clip->texture2 != nullptr && texture == clip->texture2.get();
        if (!isFirst && !isSecond) {
            ++entry;
            continue;
        }
        // With two clips on one texture, the first Unload takes the count from 2 to 1 and keeps
        // the entry; the second erases it.
        if (entry->second.useCount > 1) {
            --entry->second.useCount;
            ++entry;
            continue;
        }
        entry = m_textureCache.erase(entry);
        // A load takes one budget place for its two textures, so only the first texture gives a
        // place back.
        if (isFirst) --m_residentCount;
    }
    clip->state = kClipNotResident;
    clip->texture1 = nullptr;
    clip->texture2 = nullptr;
}

void TQCrowdSystem::ReleaseUser(TQCrowdClip* clip) {
    if (clip == nullptr) return;
    if (clip->users > 0) --clip->users;
    // The last user to leave carries out the unload that RequestUnload had to put off.
    if (clip->users == 0 && clip->state == kClipUnloadRequested) Unload(clip);
}

// With users left, the clip is only marked: it keeps its textures until ReleaseUser drops the last
// user or ChooseClip takes the mark back.
void TQCrowdSystem::RequestUnload(TQCrowdClip* clip) {
    if (clip == nullptr) return;
    clip->state = kClipUnloadRequested;
    if (clip->users == 0) Unload(clip);
}

// Kind 0 does not become the current kind. The first real kind a set gets unloads nothing; a later
// change unloads the clips of the kind before it, shown or not.
void TQCrowdSystem::SetKind(TQCrowdAnimSet* set, int32_t kind) {
    if (set == nullptr || kind == 0) return;
    if (set->currentKind != kind && set->currentKind != 0) {
        for (const auto& entry : set->clips)
            for (const TQCrowdClipRef& clip : entry.second)
                if (clip->kind == set->currentKind) Unload(clip.get());
    }
    set->currentKind = kind;
}

// Reaches the clips through m_activeSets, so it must run before the sets are cleared. The load in
// flight is not touched.
void TQCrowdSystem::ResetStreaming() {
    m_loadQueue.clear();
    for (const TQCrowdAnimSetRef& set : m_activeSets)
        for (const auto& entry : set->clips)
            for (const TQCrowdClipRef& clip : entry.second) Unload(clip.get());
}

void TQCrowdSystem::FlushQueue() {
    std::vector<TQCrowdClip*> queued;
    // RequestUnload can end in Unload, which erases from m_loadQueue; walking a swapped-out copy
    // keeps the loop's iterators valid.
    queued.swap(m_loadQueue);
    for (TQCrowdClip* clip : queued) RequestUnload(clip);
}

// Only waits. The finished load is taken by the next StreamingTick.
bool TQCrowdSystem::WaitForLoad() {
    return m_streamer.WaitForCompletion();
}

void TQCrowdSystem::TakeCompletedLoad(const std::shared_ptr<TQCrowdLoadRequest>& done) {
    TQCrowdClip* clip = done->clip.get();
    if (done->dropped) {
        // Nobody waits for it: its budget place is given back; the clip was
        // unloaded when it was dropped, or is another load's business now.
        --m_residentCount;
    } else if (clip->state == kClipLoading && done->loaded) {
        auto store = [this](const std::string& path,
                            const TQCrowdTextureRef& texture) -> TQCrowdTextureRef {
            // A texture without a path has no key, so it stays outside the cache and belongs to
            // the clip alone.
            if (path.empty()) return texture;
            auto found = m_textureCache.find(path);
            if (found != m_textureCache.end()) {
                // The path was cached already: the clip shares that texture and the newly read one
                // is let go.
                ++found->second.useCount;
                return found->second.texture;
            }
            m_textureCache[path] = CachedTexture{texture, 1};
            return texture;
        };
        TQCrowdTextureRef first = store(clip->texture1Path, done->texture1);
        TQCrowdTextureRef second = store(clip->texture2Path, done->texture2);
        SetResident(clip, std::move(first), std::move(second));
    } else if (clip->state == kClipLoading) {
        // The file did not hold the two textures: the clip is not shown and
        // its fans take the fallback.
        clip->state = kClipNotResident;
        clip->loadFailed = true;
        --m_residentCount;
    } else {
        // The clip was unloaded or marked for it while its load ran, so the textures that came
        // back go with the request.
        Unload(clip);
        --m_residentCount;
    }
}

// Starts at most one load, and only when none is out, loading is not stopped, a budget place is
// free and the spread pause is over.
void TQCrowdSystem::IssueNextLoad() {
    if (m_loadQueue.empty() || m_request != nullptr || m_streamingStopped) return;
    if (m_residentCount >= kCrowdResidentBudget) return;
    if (m_spreadRemaining != 0 && m_spreadCountdown > 0.0f) return;
    TQCrowdClip* clip = m_loadQueue.front();
    m_loadQueue.erase(m_loadQueue.begin());
    auto first = m_textureCache.find(clip->texture1Path);
    auto second = m_textureCache.find(clip->texture2Path);
    const bool secondCached = clip->texture2Path.empty() || second != m_textureCache.end();
    // Both textures may have reached the cache since the clip was queued. It then becomes resident
    // without the thread and without a budget place.
    if (!clip->texture1Path.empty() && first != m_textureCache.end() && secondCached) {
        ++first->second.useCount;
        TQCrowdTextureRef secondTexture;
        if (!clip->texture2Path.empty()) {
            ++second->second.useCount;
            secondTexture = second->second.texture;
        }
        SetResident(clip, first->second.texture, secondTexture);
    } else if (clip->texture1Path.empty()) {
        // Nothing to load: the clip cannot be shown.
        clip->state = kClipNotResident;
        clip->loadFailed = true;
    } else {
        auto request = std::make_shared<TQCrowdLoadRequest>();
        request->clip = clip->shared_from_this();
        request->texture1Path = clip->texture1Path;
        request->texture2Path = clip->texture2Path;
        // The place is taken when the load is posted, so a load in flight already counts against
        // the budget.
        ++m_residentCount;
        m_request = request;
        m_streamer.Post(std::move(request));
    }
    if (m_spreadRemaining != 0) {
        --m_spreadRemaining;
        // With 3 loads to spread, the first and second each start a new pause; the third brings
        // the count to 0, and later loads are no longer paced.
        if (m_spreadRemaining != 0) m_spreadCountdown = m_spreadInterval;
    }
}

void TQCrowdSystem::StreamingTick() {
    if (m_populated) {
        for (const TQCrowdAnimSetRef& set : m_activeSets) {
            for (const auto& entry : set->clips) {
                for (const TQCrowdClipRef& clip : entry.second) {
                    // Two cases are swept: a clip of a real kind other than the set's current one,
                    // even if fans show it, and a marked clip with no users left.
                    if ((clip->state != kClipNotResident && clip->kind != 0 &&
                         clip->kind != set->currentKind) ||
                        (clip->users == 0 && clip->state == kClipUnloadRequested))
                        Unload(clip.get());
                }
            }
        }
    }
    if (m_request != nullptr) {
        if (std::shared_ptr<TQCrowdLoadRequest> done = m_streamer.TakeCompleted()) {
            TakeCompletedLoad(done);
            // Cleared before IssueNextLoad, so the next load can go out in the same tick.
            m_request = nullptr;
        }
    }
    IssueNextLoad();
    // The crowd becomes ready when its first queue has drained; until then BuildBatches gives
    // nothing.
    if (!m_ready && m_populated && m_loadQueue.empty() && m_request == nullptr) m_ready = true;
    // Clips age only while no load is queued or out. The check for sets also protects the modulo
    // in AgeOneEntry.
    if (m_loadQueue.empty() && m_request == nullptr && !m_activeSets.empty()) AgeOneEntry();
}

// Looks at one name of one set per call, so the cost is spread over ticks. With 3 sets the index
// runs 0, 1, 2, 0, and each set keeps its own cursor.
void TQCrowdSystem::AgeOneEntry() {
    m_roundRobinSet = (m_roundRobinSet + 1) % static_cast<int32_t>(m_activeSets.size());
    TQCrowdAnimSet& set = *m_activeSets[static_cast<size_t>(m_roundRobinSet)];
    if (set.clips.empty()) return;
    if (set.agingCursor == set.clips.end()) set.agingCursor = set.clips.begin();
    const double now = m_world->MasterTime();
    const std::vector<TQCrowdClipRef> clips = set.agingCursor->second;
    for (const TQCrowdClipRef& clip : clips)
        if (clip->state == kClipResident && clip->loadTime + kCrowdAgingSeconds < now)
            RequestUnload(clip.get());
    ++set.agingCursor;
}
