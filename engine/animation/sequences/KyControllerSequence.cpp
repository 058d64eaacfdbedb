// KyControllerSequence: activation, the per-frame state machine, clip time,
// text keys across wraps, key times ahead and ranking.
#include "engine/animation/sequences/KyControllerSequence.h"

#include <cmath>

// Maps manager time to clip time through an offset and a running unwrapped time, and derives
// fades, poses and text key calls from it. Start, Activate and Deactivate only record a state, an
// ease length and perhaps a destination frame; the next Update ties them to manager time, advances
// the state and hands over to UpdateTimeAndPose. That picks the local time (held, synced or free),
// scales it with ComputeScaledTime, brings the pose up to date and reports the keys passed. Blends
// and morphs combine these same steps on two sequences, and INV marks every time that is not known
// yet.
KY_IMPLEMENT_RTTI(KyControllerSequence, KyObject)

namespace {

constexpr float INV = KyControllerSequence::INV;

// The comparison is exact, so INV must be tested before any arithmetic: once a time is added to it
// or it is divided, it may no longer be recognised as unset.
bool IsSet(float value) { return value != INV; }

// A division by a frequency: none for a frequency of 0 (a stopped clip has
// no local time for a frame) or an unset value.
float PerFrequency(float value, float frequency) {
    if (!IsSet(value) || frequency == 0.0f) return INV;
    return value / frequency;
}

}  // namespace

KyControllerSequence::KyControllerSequence() = default;

KyControllerSequence::~KyControllerSequence() {
    // The pad was built with this sequence as its owner, so it is released while the other members
    // still exist. Left to the implicit order, reverse of declaration, it would go after most of
    // them.
    m_spScratchPad = nullptr;
}

// Clears what a pooled sequence carries over from its last use. Text key callbacks go too, so
// listeners must be added after Start; activation callbacks are not touched here.
void KyControllerSequence::ResetTimes() {
    m_usUser = 0;
    m_sUser = -2;
    m_fUser = INV;
    m_fEaseSpinner = 0.0f;
    m_fTransSpinner = 0.0f;
    m_fLastUpdateTime = INV;
    m_fUnwrappedTime = INV;
    m_fLastScaledTime = INV;
    m_fOffset = INV;
    m_fEaseStart = INV;
    m_fEaseEnd = INV;
    m_textKeyCallbacks.clear();
    m_bFirstUpdate = true;
}

bool KyControllerSequence::Start(Host* host, KySequenceData* data, uint32_t serial, int32_t priority,
                                 float weight, float easeInTime, KyControllerSequence* timeSync,
                                 float frequency, float destinationFrame, bool transition, bool hold,
                                 bool captureSnapshot, float snapshotTime) {
    // Both checks come before the first write, so a refused start leaves the sequence as it was.
    if (host == nullptr || data == nullptr || host->GetPoseBinding() == nullptr) return false;
    if (!std::isfinite(weight) || !std::isfinite(frequency) || !std::isfinite(easeInTime)) return false;
    ResetTimes();
    m_pkHost = host;
    m_uiSerial = serial;
    m_spData = data;
    m_iPriority = priority;
    m_fWeight = weight < 0.0f ? 0.0f : weight;
    m_fDuration = data->GetDuration();
    // Any other cycle type leaves the member unchanged, which for a reused sequence is the type of
    // its previous clip.
    if (data->GetCycleType() == KySequenceData::LOOP || data->GetCycleType() == KySequenceData::CLAMP)
        m_uiCycleType = data->GetCycleType();
    m_spTextKeys = data->GetTextKeys();
    // Exactly -1 stands for the clip's own frequency, so playing backwards at that rate can't be
    // asked for here, only through SetFrequency.
    m_fFrequency = frequency == -1.0f ? data->GetFrequency() : frequency;
    // Destination frames come in as clip time and are kept as local time: clip time 3 at frequency
    // 1.5 is stored as 2, which ComputeScaledTime multiplies back to 3. The frequency must
    // therefore be set first.
    m_fDestFrame = PerFrequency(destinationFrame, m_fFrequency);
    m_bHold = false;
    if (easeInTime > 0.0f) {
        if (transition) {
            m_eState = TRANSDEST;
            m_bHold = hold;
        } else {
            m_eState = EASEIN;
        }
        // An unset start says that m_fEaseEnd still holds a length, not a moment. The next Update
        // turns both into manager times, since no manager time is known here.
        m_fEaseStart = INV;
        m_fEaseEnd = easeInTime;
    } else {
        m_eState = ANIMATING;
    }
    m_fLastLocalTime = INV;
    m_spTimeSync = timeSync;

    KyPoseBinding* binding = host->GetPoseBinding();
    // A pose buffer is laid out for one binding, so it is kept only while the host still has that
    // same binding.
    if (m_spPoseBuffer == nullptr || m_spPoseBuffer->GetBinding() != binding) {
        m_spPoseBuffer = new KyPoseBuffer(binding);
    } else if (!m_spPoseBuffer->Grow(false, false)) {
        m_spPoseBuffer->InvalidateAll();
    }
    if (m_spScratchPad == nullptr) m_spScratchPad = new KyScratchPad(this);
    else m_spScratchPad->Reinit();

    if (captureSnapshot) {
        if (m_spSnapshot == nullptr || m_spSnapshot->GetBinding() != binding)
            m_spSnapshot = new KyPoseBuffer(binding);
        m_spPoseBuffer->CopyTo(*m_spSnapshot);
        // The reference pose is evaluated at manager time 0, which is no real frame time. The
        // pad's update time is therefore invalidated afterwards, before real updates begin.
        m_spScratchPad->Update(0.0f, snapshotTime, 0, m_spSnapshot);
        m_spScratchPad->InvalidateUpdateTime();
    } else {
        // IsAdditive tests only this pointer, so a reused sequence must drop its old snapshot or
        // it would still rank as additive.
        m_spSnapshot = nullptr;
    }
    return true;
}

// Restarts the sequence on the clip it already has. Every state except ANIMATING is accepted, so a
// sequence that is easing out can be turned round into an ease in.
bool KyControllerSequence::Activate(int32_t priority, float weight, float easeInTime,
                                    KyControllerSequence* timeSync, float destinationFrame,
                                    bool transition, bool fireCallbacks) {
    if (m_eState == ANIMATING) return false;
    if (!std::isfinite(weight) || !std::isfinite(easeInTime)) return false;
    // The old link is dropped before the walk below, so the walk sees only the new chain. It stays
    // dropped when the sync is then refused.
    m_spTimeSync = nullptr;
    if (timeSync != nullptr) {
        // A ring of syncs would make UpdateTimeAndPose recurse and the root search in GetTimeAt
        // loop without end. If A follows B, then B asking to follow A meets itself on the second
        // step and is refused.
        for (const KyControllerSequence* link = timeSync; link != nullptr; link = link->m_spTimeSync)
            if (link == this) return false;
        if (m_spData == nullptr || !m_spData->CanSyncTo(timeSync)) return false;
        m_spTimeSync = timeSync;
    }
    m_iPriority = priority;
    m_fWeight = weight < 0.0f ? 0.0f : weight;
    if (easeInTime > 0.0f) {
        m_fEaseStart = INV;
        m_fEaseEnd = easeInTime;
        m_eState = transition ? TRANSDEST : EASEIN;
    } else {
        m_eState = ANIMATING;
    }
    if (IsSet(destinationFrame)) {
        // Update adds the destination frame to the offset. Clearing the offset first makes it
        // start at -T, so the clip begins at that frame and not at that distance from its old
        // position.
        m_fOffset = INV;
        m_fDestFrame = PerFrequency(destinationFrame, m_fFrequency);
    }
    // Without a last local time, ComputeScaledTime starts afresh from local time times frequency
    // instead of adding to the old unwrapped time.
    m_fLastLocalTime = INV;
    if (fireCallbacks) Notify(true);
    return true;
}

// A positive finite time starts a fade that Update finishes; any other value stops the sequence at
// once.
bool KyControllerSequence::Deactivate(float easeOutTime, bool transition, bool hold, bool fireCallbacks) {
    if (m_eState == INACTIVE) return false;
    m_bHold = false;
    if (easeOutTime > 0.0f && std::isfinite(easeOutTime)) {
        m_eState = transition ? TRANSSOURCE : EASEOUT;
        if (transition && hold) {
            m_bHold = true;
            // A frame that is already held stays. Otherwise the last clip time shown is frozen, or
            // 0 if the sequence was never updated.
            if (!IsSet(m_fDestFrame))
                m_fDestFrame = IsSet(m_fLastScaledTime) ? PerFrequency(m_fLastScaledTime, m_fFrequency) : 0.0f;
        }
        m_fEaseStart = INV;
        m_fEaseEnd = easeOutTime;
    } else {
        // Folds past frequency changes into the offset, so a later Activate resumes at the same
        // clip time. Four seconds at frequency 1 and one at 2 give local 5 and unwrapped 6; the
        // offset changes by 6 / 2 - 5 = -2, and local 3 times 2 is 6 again.
        if (IsSet(m_fLastLocalTime) && IsSet(m_fOffset) && IsSet(m_fUnwrappedTime) && m_fFrequency != 0.0f)
            m_fOffset += m_fUnwrappedTime / m_fFrequency - m_fLastLocalTime;
        m_eState = INACTIVE;
        m_spTimeSync = nullptr;
        m_fDestFrame = INV;
    }
    if (fireCallbacks) {
        Notify(false);
        // The state is read again because a callback may have reactivated the sequence, which then
        // keeps its listeners. A silent stop keeps them as well, and StartBlend and StartMorph
        // rely on that.
        if (m_eState == INACTIVE) m_activationCallbacks.clear();
    }
    return true;
}

void KyControllerSequence::Notify(bool firstToLast) {
    // Callbacks may remove callbacks (or deactivate this sequence): walk by
    // index and recheck the bound at every step. Walking forwards, a slot
    // whose callback left now holds the next one, which is called there;
    // at most as many calls as there were callbacks, so one that leaves and
    // comes back is not called round and round.
    if (firstToLast) {
        size_t calls = m_activationCallbacks.size();
        for (size_t i = 0; i < m_activationCallbacks.size() && calls-- > 0;) {
            ActivationCallback* callback = m_activationCallbacks[i];
            callback->OnActivationChanged(this, m_eState);
            if (i < m_activationCallbacks.size() && m_activationCallbacks[i] == callback) ++i;
        }
    } else {
        // Going backwards, a callback that removes itself only shifts slots that were already
        // called.
        for (size_t i = m_activationCallbacks.size(); i-- > 0;) {
            // One callback may remove several, which can leave the index beyond the end; it then
            // counts down until it is within the list again.
            if (i >= m_activationCallbacks.size()) continue;
            m_activationCallbacks[i]->OnActivationChanged(this, m_eState);
        }
    }
}

void KyControllerSequence::AddActivationCallback(ActivationCallback* callback) {
    // The pointer is not owned, so a listener must be removed before it is destroyed. Adding it
    // twice gets it called twice, and one removal takes out both entries.
    if (callback != nullptr) m_activationCallbacks.push_back(callback);
}

void KyControllerSequence::RemoveActivationCallback(ActivationCallback* callback) {
    for (size_t i = 0; i < m_activationCallbacks.size();) {
        if (m_activationCallbacks[i] == callback) m_activationCallbacks.erase(m_activationCallbacks.begin() + i);
        else ++i;
    }
}

// Turns local time into clip time within 0 and the duration. With `store` false it changes
// nothing, so it can be asked about other moments; with true it moves the sequence's clock.
float KyControllerSequence::ComputeScaledTime(float localTime, bool store) {
    // Only the time since the last stored call is scaled by the current frequency, so changing the
    // frequency alters the speed from now on without making the clip jump.
    const float u = IsSet(m_fLastLocalTime) && IsSet(m_fUnwrappedTime)
                        ? m_fUnwrappedTime + (localTime - m_fLastLocalTime) * m_fFrequency
                        : localTime * m_fFrequency;
    float t = u;
    if (m_uiCycleType == KySequenceData::LOOP) {
        if (m_fDuration == 0.0f) {
            t = 0.0f;
        } else if (t != m_fDuration) {
            t = std::fmod(t, m_fDuration);
            if (t < 0.0f) t += m_fDuration;
        }
    }
    if (t > m_fDuration) t = m_fDuration;
    if (t < 0.0f) t = 0.0f;
    if (store) {
        m_fUnwrappedTime = u;
        m_fLastLocalTime = localTime;
        m_fLastScaledTime = t;
    }
    return t;
}

void KyControllerSequence::Update(float T, int16_t lod, bool updatePose, bool fireCallbacks) {
    if (m_eState == INACTIVE) return;
    // The first update defines local time 0. A pending destination frame is then added: at T = 10
    // with 0.5 pending the offset becomes -9.5, so local time is 0.5 now.
    if (!IsSet(m_fOffset)) m_fOffset = -T;
    // While holding, the frame stays pending and UpdateTimeAndPose uses it directly as the local
    // time.
    if (IsSet(m_fDestFrame) && !m_bHold) {
        m_fOffset += m_fDestFrame;
        m_fDestFrame = INV;
    }
    if (!IsSet(m_fEaseStart)) {
        const float length = m_fEaseEnd;
        if (m_eState == EASEOUT) {
            // Nothing was faded in yet, so there is nothing to fade out and the sequence stops
            // now.
            if (m_fEaseSpinner == 0.0f) {
                Deactivate(0.0f, false, false, true);
                return;
            }
            // Backdates the ease so it goes on from the current spinner. With spinner 0.25, length
            // 2 and T = 10, it runs from 8.5 to 10.5, and (10.5 - 10) / 2 is 0.25 again.
            m_fEaseEnd = T + m_fEaseSpinner * length;
            m_fEaseStart = std::fmin(m_fEaseEnd - length, T);
        } else if (m_eState == EASEIN) {
            // The same for easing in: spinner 0.25, length 2 and T = 10 give 9.5 to 11.5, so the
            // weight continues at 0.25 without a jump.
            m_fEaseEnd = T + (1.0f - m_fEaseSpinner) * length;
            m_fEaseStart = std::fmin(m_fEaseEnd - length, T);
        } else {
            m_fEaseStart = T;
            m_fEaseEnd = T + length;
        }
    }
    // Both fades default to full and the switch lowers the one in progress. This must follow the
    // block above, which still needs the previous ease spinner.
    m_fEaseSpinner = 1.0f;
    m_fTransSpinner = 1.0f;
    const float start = m_fEaseStart;
    const float end = m_fEaseEnd;
    switch (m_eState) {
        case EASEIN:
            if (T < end) m_fEaseSpinner = (T - start) / (end - start);
            else m_eState = ANIMATING;
            break;
        case TRANSDEST:
            if (T < end) {
                m_fTransSpinner = (T - start) / (end - start);
            } else {
                if (IsSet(m_fDestFrame)) {
                    m_bHold = false;
                    // Play resumes from the held frame at this moment. Without the new offset the
                    // clip would skip ahead by the time that passed during the transition.
                    m_fOffset = m_fDestFrame - T;
                    m_fDestFrame = INV;
                }
                m_eState = ANIMATING;
            }
            break;
        case EASEOUT:
            if (T < end) {
                m_fEaseSpinner = (end - T) / (end - start);
            } else {
                // The last step is taken at the end of the fade, not at T, so text keys beyond the
                // end are not fired when a frame overshoots it. No pose is made, as the sequence
                // stops right after.
                UpdateTimeAndPose(end, lod, false, fireCallbacks);
                Deactivate(0.0f, false, false, true);
                return;
            }
            break;
        // Runs once, on the first update of a morph: the destination is placed at the clip time
        // that matches this sequence. From then on the roles are swapped and this sequence follows
        // the destination through m_spTimeSync.
        case MORPHSOURCE:
            if (KyControllerSequence* destination = m_spTimeSync) {
                const float f = destination->FindCorrespondingMorphFrame(*this, T + m_fOffset);
                const float local = PerFrequency(f, destination->m_fFrequency);
                if (IsSet(local)) destination->m_fOffset = local - T;
                destination->Update(T, 0, false, false);
            }
            m_eState = TRANSSOURCE;
            [[fallthrough]];
        case TRANSSOURCE:
            if (T < end) {
                m_fTransSpinner = (end - T) / (end - start);
            } else {
                UpdateTimeAndPose(end, lod, false, fireCallbacks);
                Deactivate(0.0f, false, false, true);
                return;
            }
            break;
        default:
            break;
    }
    UpdateTimeAndPose(T, lod, updatePose, fireCallbacks);
}

void KyControllerSequence::UpdateTimeAndPose(float T, int16_t lod, bool updatePose, bool fireCallbacks) {
    float local = 0.0f;
    if (IsSet(m_fDestFrame)) {
        local = m_fDestFrame;
    } else if (KyControllerSequence* sync = m_spTimeSync) {
        // The followed sequence must be at this manager time before its clip time is used. The
        // comparison skips the update when it has already been brought there.
        if (T + sync->m_fOffset != sync->m_fLastLocalTime) sync->Update(T, lod, false, true);
        // The matching frame is clip time, so it is divided by this sequence's own frequency to
        // become a local time for ComputeScaledTime.
        const float frame = PerFrequency(FindCorrespondingMorphFrame(*sync, T + sync->m_fOffset), m_fFrequency);
        local = IsSet(frame) ? frame : 0.0f;
    } else {
        local = T + m_fOffset;
    }
    // Both are read before ComputeScaledTime stores the new values; together they bound the
    // stretch of clip searched for text keys. An update without callbacks moves them too, so keys
    // passed during it are not reported later.
    const float previousScaled = m_fLastScaledTime;
    const float previousUnwrapped = m_fUnwrappedTime;
    const float scaled = ComputeScaledTime(local, true);
    if (updatePose && m_spScratchPad != nullptr)
        m_spScratchPad->Update(T, scaled, lod, m_spPoseBuffer);
    const float previousTime = m_fLastUpdateTime;
    m_fLastUpdateTime = T;
    if (fireCallbacks && m_spTextKeys != nullptr)
        ProcessTextKeys(previousTime, T, previousScaled, scaled, previousUnwrapped, m_fUnwrappedTime);
}

void KyControllerSequence::ProcessTextKeys(float A, float B, float P, float N, float U0, float U1) {
    // On the first update the previous values are INV, which becomes 0 here, so keys between the
    // clip's start and the current time are included.
    float from = std::fmax(P, 0.0f);
    const float u0 = std::fmax(U0, 0.0f);
    float to = N;
    const bool looping = m_uiCycleType == KySequenceData::LOOP;
    const float duration = m_fDuration;
    if (looping) {
        // In a loop the end and the start are the same point. Treating the end as 0 keeps a stop
        // exactly there from looking like a step backwards.
        if (to == duration) to = 0.0f;
        if (from == duration) from = 0.0f;
    }
    // A synced clip can fall back from 3.5 to 0.5 when its leader wraps. With duration 4 that
    // counts as 4.5, a span of 1: half a unit up to the end and half from the start.
    if (U1 < u0) U1 += duration;
    const float span = U1 - u0;
    const float start = IsSet(A) ? A : B;
    const bool first = m_bFirstUpdate;
    m_bFirstUpdate = false;
    // A clip without length never wraps: it is one pass over its keys.
    const bool wrapped = duration > 0.0f && span > 0.0f && (to < from || (looping && span >= duration));
    if (wrapped) {
        const float timeSpan = B - start;
        const float rest = duration - from;
        float e1 = start + (timeSpan / span) * rest;
        // A key exactly at `from` was reported by the previous update, so it counts only on the
        // first one. The later pieces begin a new cycle and include their key at 0.
        Fire(start, e1, from, duration, rest, first);
        // With duration 1, a start at 0.5 and a span of 2.75, the first piece covers 0.5, two
        // whole cycles follow here, and the last piece ends at 0.25.
        for (float done = rest; duration < span - done;) {
            const float e0 = e1;
            e1 = start + timeSpan * ((done + duration) / span);
            Fire(e0, e1, 0.0f, duration, duration, true);
            const float next = done + duration;
            if (next == done) break;  // the span is beyond float steps of one cycle
            done = next;
        }
        Fire(e1, B, 0.0f, to, to, true);
    } else if (to > from || first) {
        Fire(start, B, from, to, span, first);
    }
}

// Reports the keys between clip times s0 and s1, spreading them over manager times a to b. From 10
// to 10.5 across one unit starting at 1, a key at 1.5 is reported at 10.25. A span of 0 reports
// them all at a.
void KyControllerSequence::Fire(float a, float b, float s0, float s1, float scaledSpan, bool inclusive) {
    const KyTextKeyExtraData* keys = m_spTextKeys;
    if (keys == nullptr) return;
    const float rate = scaledSpan > 0.0f ? (b - a) / scaledSpan : 0.0f;
    // Callbacks may add or remove callbacks: indices are rechecked.
    KyPointer<KyTextKeyExtraData> keep = m_spTextKeys;
    for (uint32_t k = 0; k < keys->GetNumKeys(); ++k) {
        const KyTextKey& key = keys->GetKeys()[k];
        if (key.m_fTime < s0 || key.m_fTime > s1 || (key.m_fTime == s0 && !inclusive)) continue;
        // A callback that removes itself leaves the last one in its slot,
        // which is then called there (at most once a callback of the start).
        size_t calls = m_textKeyCallbacks.size();
        for (size_t c = 0; c < m_textKeyCallbacks.size() && calls-- > 0;) {
            // Holds the match during the call, since the callback may remove the pair that owns
            // it.
            KyPointer<KyTextKeyMatch> match = m_textKeyCallbacks[c].second;
            TextKeyCallback* callback = m_textKeyCallbacks[c].first;
            if (match != nullptr && match->IsKeyMatch(key.m_kText))
                callback->OnTextKey(this, match, key.m_kText, a + (key.m_fTime - s0) * rate);
            if (c < m_textKeyCallbacks.size() && m_textKeyCallbacks[c].first == callback &&
                m_textKeyCallbacks[c].second == match)
                ++c;
        }
    }
}

// Gives the clip time of the first accepted key, whatever the sequence's current position;
// GetTimeAt is the one that answers in manager time.
float KyControllerSequence::GetKeyTimeAt(KyTextKeyMatch& match) const {
    if (m_spTextKeys == nullptr) return INV;
    for (uint32_t i = 0; i < m_spTextKeys->GetNumKeys(); ++i) {
        const KyTextKey& key = m_spTextKeys->GetKeys()[i];
        if (match.IsKeyMatch(key.m_kText)) return key.m_fTime;
    }
    return INV;
}

float KyControllerSequence::GetTimeAt(KyTextKeyMatch& match, float T) {
    if (m_spTextKeys == nullptr || !IsSet(m_fOffset)) return INV;
    const float s = ComputeScaledTime(T + m_fOffset, false);
    const bool looping = m_uiCycleType == KySequenceData::LOOP;
    float key = INV;
    float earlier = INV;
    for (uint32_t i = 0; i < m_spTextKeys->GetNumKeys(); ++i) {
        const KyTextKey& candidate = m_spTextKeys->GetKeys()[i];
        if (!match.IsKeyMatch(candidate.m_kText)) continue;
        // The first match at or after the current clip time ends the search, which relies on the
        // keys being in time order. In a loop the first match behind it is remembered for the next
        // cycle.
        if (candidate.m_fTime >= s) {
            key = candidate.m_fTime;
            break;
        }
        if (looping && !IsSet(earlier)) earlier = candidate.m_fTime;
    }
    bool nextCycle = false;
    if (!IsSet(key)) {
        if (!looping || !IsSet(earlier)) return INV;
        key = earlier;
        nextCycle = true;
    }
    // A synced sequence has no clock of its own, so the key is translated into the clip time of
    // the sequence at the head of the chain, and the wait is measured there.
    if (m_spTimeSync != nullptr) {
        KyControllerSequence* root = m_spTimeSync;
        while (root->m_spTimeSync != nullptr) root = root->m_spTimeSync;
        const float keyLocal = PerFrequency(key, m_fFrequency);
        if (!IsSet(keyLocal) || !IsSet(root->m_fOffset) || root->m_fFrequency == 0.0f) return INV;
        float f = root->FindCorrespondingMorphFrame(*this, keyLocal) -
                  root->ComputeScaledTime(T + root->m_fOffset, false);
        // The root has already passed that point and reaches it in its next cycle. At 3 of 4 with
        // the key at 1, -2 becomes 2.
        if (f < 0.0f) f += root->m_fDuration;
        return T + f / root->m_fFrequency;
    }
    if (m_fFrequency == 0.0f) return INV;
    // At clip time 3 of 4 with frequency 2, a key at 1 lies at 5 in the next cycle, so it is
    // reached at T + 1.
    const float k = nextCycle ? key + m_fDuration : key;
    return T + (k - s) / m_fFrequency;
}

float KyControllerSequence::GetTimeAt(const KyFixedString& text, float T) {
    KyPointer<KyTextKeyMatch> match = new KyTextKeyMatch(text);
    return GetTimeAt(*match, T);
}

bool KyControllerSequence::CanSyncTo(const KyControllerSequence* other) const {
    return m_spData != nullptr && m_spData->CanSyncTo(other);
}

float KyControllerSequence::FindCorrespondingMorphFrame(KyControllerSequence& source, float sourceLocalTime) {
    // The source is only asked, not stored to, so its clock and its text keys are unaffected. The
    // result is clip time, and callers divide it by the frequency.
    const float sourceScaled = source.ComputeScaledTime(sourceLocalTime, false);
    return KySequenceData::MorphFrame(source.m_spTextKeys, source.m_fDuration, sourceScaled, m_spTextKeys,
                                      m_fDuration);
}

KyControllerSequence* KyControllerSequence::StartBlend(KySequenceData* destination, float duration,
                                                      float destinationFrame, int32_t priority, float sourceWeight,
                                                      float destinationWeight, KyControllerSequence* timeSync,
                                                      float destinationFrequency) {
    // The source weight is tested before anything starts, because Activate would refuse it only
    // after this sequence had been stopped.
    if (m_eState == INACTIVE || m_pkHost == nullptr || !std::isfinite(sourceWeight)) return nullptr;
    KyControllerSequence* target = m_pkHost->ActivateSequence(destination, priority, destinationWeight, duration,
                                                              timeSync, destinationFrequency, destinationFrame, true,
                                                              true, false, 0.0f);
    if (target == nullptr) return nullptr;
    // Activate refuses a sequence that is ANIMATING, so this one is stopped first, silently, to
    // keep its listeners. Activate then applies the new priority and weight, and the last
    // Deactivate freezes the current frame and starts the fade out.
    Deactivate(0.0f, false, false, false);
    if (!Activate(priority, sourceWeight, 0.0f, nullptr, INV, false, false)) {
        target->Deactivate(0.0f, false, false, true);
        return nullptr;
    }
    Deactivate(duration, true, true, true);
    return target;
}

KyControllerSequence* KyControllerSequence::StartBlend(KySequenceData* destination, float duration,
                                                      const KyFixedString& text, int32_t priority, float sourceWeight,
                                                      float destinationWeight, KyControllerSequence* timeSync,
                                                      float destinationFrequency) {
    const float key = destination != nullptr ? destination->GetKeyTimeAt(text) : INV;
    return StartBlend(destination, duration, IsSet(key) ? key : 0.0f, priority, sourceWeight, destinationWeight,
                      timeSync, destinationFrequency);
}

KyControllerSequence* KyControllerSequence::StartMorph(KySequenceData* destination, float duration, int32_t priority,
                                                      float sourceWeight, float destinationWeight,
                                                      float destinationFrequency) {
    if (m_eState == INACTIVE || m_pkHost == nullptr || !std::isfinite(sourceWeight)) return nullptr;
    KyControllerSequence* target = m_pkHost->ActivateSequence(destination, priority, destinationWeight, duration,
                                                              nullptr, destinationFrequency, 0.0f, true, false, false,
                                                              0.0f);
    if (target == nullptr) return nullptr;
    Deactivate(0.0f, false, false, false);
    if (!Activate(priority, sourceWeight, duration, target, INV, true, true)) {
        target->Deactivate(0.0f, false, false, true);
        return nullptr;
    }
    // Activate has stored the sync and the fade length under a fade-in state. Replacing that state
    // makes the next Update align the destination and then fade this sequence out.
    m_eState = MORPHSOURCE;
    return target;
}

void KyControllerSequence::AdjustTimeForPause(float T) {
    const float dt = IsSet(m_fLastUpdateTime) ? T - m_fLastUpdateTime : 0.0f;
    m_fLastUpdateTime = T;
    if (!IsSet(m_fOffset)) return;
    // Shifts the offset by the time since the last update so the clip goes on where it stopped.
    // Last updated at 10 with offset -8 and resumed at 15, it gets -13, and local time is 2 in
    // both cases.
    m_fOffset -= dt;
    // With the start unset, m_fEaseEnd is still a length and must not be shifted.
    if (IsSet(m_fEaseStart)) {
        m_fEaseStart += dt;
        m_fEaseEnd += dt;
    }
}

void KyControllerSequence::AddTextKeyCallback(TextKeyCallback* callback, KyTextKeyMatch* match) {
    if (callback == nullptr || match == nullptr) return;
    // The match is kept alive by the list, but the callback is a plain pointer and must be removed
    // before it is destroyed.
    m_textKeyCallbacks.emplace_back(callback, KyPointer<KyTextKeyMatch>(match));
}

void KyControllerSequence::RemoveTextKeyCallback(TextKeyCallback* callback, const KyFixedString& text) {
    for (size_t i = 0; i < m_textKeyCallbacks.size(); ++i) {
        if (m_textKeyCallbacks[i].first != callback || !m_textKeyCallbacks[i].second->IsKeyMatch(text)) continue;
        // The last pair fills the gap, so order is not kept, and only the first fitting pair goes.
        // Fire rechecks its slot for this reason.
        m_textKeyCallbacks[i] = m_textKeyCallbacks.back();
        m_textKeyCallbacks.pop_back();
        return;
    }
}

void KyControllerSequence::RemoveTextKeyCallback(TextKeyCallback* callback, KyTextKeyMatch* match) {
    for (size_t i = 0; i < m_textKeyCallbacks.size(); ++i) {
        if (m_textKeyCallbacks[i].first != callback || m_textKeyCallbacks[i].second != match) continue;
        m_textKeyCallbacks[i] = m_textKeyCallbacks.back();
        m_textKeyCallbacks.pop_back();
        return;
    }
}

void KyControllerSequence::RemoveTextKeyCallbacks(TextKeyCallback* callback) {
    for (size_t i = 0; i < m_textKeyCallbacks.size();) {
        if (m_textKeyCallbacks[i].first == callback) m_textKeyCallbacks.erase(m_textKeyCallbacks.begin() + i);
        else ++i;
    }
}

// Lets go of listeners, the followed sequence and the text keys, so a pooled sequence doesn't keep
// them alive. Clip, host and pose buffer remain; Start lays the pad out again.
void KyControllerSequence::Reset() {
    m_activationCallbacks.clear();
    if (m_spScratchPad != nullptr) m_spScratchPad->Shutdown();
    m_spTimeSync = nullptr;
    m_spTextKeys = nullptr;
}

bool KyControllerSequence::SetWeight(float weight) {
    if (!std::isfinite(weight)) return false;
    m_fWeight = weight < 0.0f ? 0.0f : weight;
    return true;
}

bool KyControllerSequence::SetFrequency(float frequency) {
    if (!std::isfinite(frequency)) return false;
    m_fFrequency = frequency;
    return true;
}

// Compares by activity, additive before plain, then priority. Additive ties go to the higher
// serial, the others to the larger ease spinner and then the larger effective weight. Full ties
// give false both ways.
bool KyControllerSequence::HasHigherRankThan(const KyControllerSequence& other) const {
    if (m_eState == INACTIVE) return false;
    if (other.m_eState == INACTIVE) return true;
    if (IsAdditive() != other.IsAdditive()) return IsAdditive();
    if (m_iPriority != other.m_iPriority) return m_iPriority > other.m_iPriority;
    if (IsAdditive()) return m_uiSerial > other.m_uiSerial;
    return other.m_fEaseSpinner <= m_fEaseSpinner &&
           (other.m_fEaseSpinner < m_fEaseSpinner || other.GetEffectiveWeight() < GetEffectiveWeight());
}

// ---- KyScratchPad::Owner ----------------------------------------------------

uint32_t KyControllerSequence::GetEvaluatorCount() const {
    return m_spData != nullptr ? m_spData->GetEvaluatorCount() : 0;
}
KyEvaluator* KyControllerSequence::GetEvaluatorAt(uint32_t index) const {
    return m_spData != nullptr ? m_spData->GetEvaluatorAt(index) : nullptr;
}
KyPoseBinding* KyControllerSequence::GetPoseBinding() const {
    return m_pkHost != nullptr ? m_pkHost->GetPoseBinding() : nullptr;
}
KyAVObjectPalette* KyControllerSequence::GetPalette() const {
    return m_pkHost != nullptr ? m_pkHost->GetPalette() : nullptr;
}
const KyFixedString& KyControllerSequence::GetAccumRootName() const {
    // The function returns a reference, so without a host it needs a string that outlives the
    // call.
    static const KyFixedString kNone;
    return m_pkHost != nullptr ? m_pkHost->GetAccumRootName() : kNone;
}
uint32_t KyControllerSequence::GetLargestScratchPadSize() const {
    return m_pkHost != nullptr ? m_pkHost->GetLargestScratchPadSize() : 0;
}
uint32_t KyControllerSequence::GetLargestUniqueBasisCount() const {
    return m_pkHost != nullptr ? m_pkHost->GetLargestUniqueBasisCount() : 0;
}
bool KyControllerSequence::HasPoseBeenApplied(float managerTime) const {
    return m_pkHost != nullptr && m_pkHost->HasPoseBeenApplied(managerTime);
}
