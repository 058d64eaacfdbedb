// The actor manager: loading, the target line through the file's
// transitions and chains, layered sequences, events and registrations.
// The predictions live in KyActorEventPrediction.cpp.
//
// Sections: [creation and loading] [the target line] [layered sequences]
//           [events and registrations] [lookups]
#include "engine/animation/actors/KyActorManager.h"

#include <cmath>
#include <string>

#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/stream/KyStream.h"

namespace {

// An unset time is exactly -FLT_MAX; FLT_MAX, used for a transition start not yet found, counts as
// known here.
bool IsKnownTime(float value) {
    return value != -FLT_MAX;
}

// Easing in and easing out both count as playing. Null does not, so callers can pass a pointer
// they have not tested.
bool IsPlaying(const KyControllerSequence* sequence) {
    return sequence != nullptr && sequence->GetState() != KyControllerSequence::INACTIVE;
}

}  // namespace

// =====================================================================
// [creation and loading]
// =====================================================================

KyActorManager::KyActorManager(KyKFMTool* tool, bool cumulative) : m_spTool(tool), m_bCumulative(cumulative) {
    // The manager pointer is still null at this point, so this only puts the fields into their
    // idle state.
    Reset();
}

KyActorManager::~KyActorManager() {
    // Goes first: the notifiers return at once without a listener, so nothing stopped below can
    // report to it during destruction.
    m_pkListener = nullptr;
    if (m_spManager != nullptr) {
        // Sequences outlive us in the manager's pool; none may keep calling.
        for (uint32_t i = 0; i < m_spManager->GetSequenceSlotCount(); ++i) {
            if (KyControllerSequence* sequence = m_spManager->GetSequenceAt(i)) {
                sequence->RemoveActivationCallback(this);
                sequence->RemoveTextKeyCallbacks(this);
            }
        }
        // Our own references are dropped before the manager is told to release its sequences.
        m_spCurrentSequence = nullptr;
        m_spNextSequence = nullptr;
        m_layeredMap.clear();
        m_spManager->ReleaseAllSequences();
    }
}

// Returns null for a null tool or when loading fails. The stream is only borrowed; without one a
// local stream serves for the load.
KyActorManager* KyActorManager::Create(KyKFMTool* tool, const char* kfmPath, bool cumulative, bool loadFiles,
                                       KyStream* stream) {
    if (tool == nullptr) return nullptr;
    if (kfmPath != nullptr) {
        std::string path(kfmPath);
        // The base path keeps its last separator: "actors/bear.kfm" gives "actors/", and a bare
        // file name gives an empty path.
        size_t slash = path.find_last_of("\\/");
        tool->SetBasePath(KyFixedString(slash == std::string::npos ? "" : path.substr(0, slash + 1).c_str()));
    }
    KyActorManager* manager = new KyActorManager(tool, cumulative);
    if (loadFiles) {
        KyStream own;
        if (!manager->LoadModelFile(stream != nullptr ? stream : &own)) {
            // The half-built manager goes with its only reference.
            KyPointer<KyActorManager> drop = manager;
            return nullptr;
        }
    } else {
        // Without files there is no scene object yet, so the manager starts with no target;
        // ChangeModelRoot can replace it later.
        manager->m_spManager = new KyControllerManager(nullptr, cumulative);
    }
    return manager;
}

bool KyActorManager::LoadModelFile(KyStream* stream) {
    if (stream == nullptr || m_spTool == nullptr) return false;
    KyFixedString path = m_spTool->GetFullModelPath();
    if (!path.Exists() || path.GetLength() == 0) return false;
    if (!stream->Load(path.GetText())) return false;
    // Only a scene object can be the actor's model.
    KyAVObject* root = KyDynamicCast<KyAVObject>(stream->GetObjectAt(0));
    if (root == nullptr) return false;
    // The sequences are loaded even when the named root object was not found. The actor then holds
    // its clips, but the load still reports failure.
    bool found = ChangeModelRoot(root);
    bool loaded = LoadSequences(stream);
    return found && loaded;
}

// Builds a new controller manager for the object that the tool names under root and moves the
// clips over. Ids stay valid because m_sequenceMap is not touched. If the object is not found the
// swap still happens, with no target, and the result is false.
bool KyActorManager::ChangeModelRoot(KyAVObject* root) {
    KyAVObject* object = nullptr;
    if (root != nullptr && m_spTool != nullptr && m_spTool->GetModelRoot().Exists())
        object = root->GetObjectByName(m_spTool->GetModelRoot());
    // Must run while m_spManager is still the old manager, since Reset stops the sequences playing
    // in it.
    Reset();
    KyPointer<KyControllerManager> manager = new KyControllerManager(object, m_bCumulative);
    if (KyControllerManager* old = m_spManager) {
        for (uint32_t i = 0; i < old->GetSequenceDataSlotCount(); ++i) {
            KySequenceData* data = old->GetSequenceDataAt(i);
            // Temporary clips are not carried over to the new manager.
            if (data != nullptr && !data->IsTemporary()) manager->AddSequenceData(data);
        }
        old->ReleaseAllSequences();
        old->RemoveAllSequenceData();
        // The qualified call bypasses virtual dispatch and runs the base class's SetTarget itself.
        old->KyTimeController::SetTarget(nullptr);
    }
    m_spRoot = root;
    // The old manager is held by this member up to here, so the raw pointer used above must not be
    // touched after this assignment.
    m_spManager = manager;
    return object != nullptr;
}

// One failing id does not stop the rest; the result is true only when all of them loaded.
bool KyActorManager::LoadSequences(KyStream* stream) {
    if (m_spTool == nullptr) return false;
    KyStream own;
    if (stream == nullptr) stream = &own;
    bool all = true;
    KyFixedString previous;
    for (uint32_t id : m_spTool->GetSequenceIDs()) {
        KyFixedString name = m_spTool->GetFullSequenceFilename(id);
        // Consecutive ids of one file share the loaded file.
        const bool load = !(name == previous);
        if (!LoadSequence(id, stream, load)) {
            all = false;
            // After a failure the stream's contents are not relied on, so a following id of the
            // same file loads it again.
            previous = KyFixedString();
            continue;
        }
        previous = name;
    }
    return all;
}

// With loadFile false the stream must still hold the file of this id, as LoadSequences arranges
// for neighbouring ids.
bool KyActorManager::LoadSequence(uint32_t id, KyStream* stream, bool loadFile) {
    if (m_spManager == nullptr || m_spTool == nullptr || stream == nullptr) return false;
    const KyKFMTool::Sequence* record = m_spTool->GetSequence(id);
    if (record == nullptr) return false;
    if (loadFile) {
        KyFixedString name = m_spTool->GetFullSequenceFilename(id);
        if (!name.Exists() || name.GetLength() == 0 || !stream->Load(name.GetText())) return false;
    }
    KySequenceData* data = nullptr;
    // A name takes precedence over the index; a record with neither a name nor an index of 0 or
    // more fails below.
    if (record->m_kName.Exists() && record->m_kName.GetLength() != 0) {
        data = KySequenceData::FindSequenceData(*stream, record->m_kName);
    } else if (record->m_iAnimIndex >= 0) {
        data = KySequenceData::GetSequenceData(*stream, static_cast<uint32_t>(record->m_iAnimIndex));
    }
    if (data == nullptr) return false;
    return ChangeSequence(id, data);
}

// A clip whose name belongs to a known id replaces that id's clip. Others go into the manager
// without an id, so SetTargetAnimation cannot reach them. The call stands before "&& all" so that
// an earlier failure does not skip later clips.
bool KyActorManager::AddSequencesFromFile(const char* filename) {
    if (m_spManager == nullptr) return false;
    std::vector<KyPointer<KySequenceData>> datas;
    if (!KySequenceData::LoadSequenceDataFromFile(filename, datas)) return false;
    bool all = true;
    for (const auto& data : datas) {
        uint32_t id = GetSequenceID(data->GetName());
        if (id != INVALID_SEQUENCE_ID)
            all = ChangeSequence(id, data) && all;
        else
            all = m_spManager->AddSequenceData(data) && all;
    }
    return all;
}

// The old clip is unloaded before the new one is offered, so if the manager refuses the new one
// the id is left without a clip.
bool KyActorManager::ChangeSequence(uint32_t id, KySequenceData* data) {
    if (m_spManager == nullptr || data == nullptr) return false;
    UnloadSequence(id);
    if (!m_spManager->AddSequenceData(data)) return false;
    m_sequenceMap[id] = data;
    return true;
}

// Removing a clip that the target line or a layer still uses resets the whole actor, not just this
// id, so other playing sequences stop too.
void KyActorManager::UnloadSequence(uint32_t id) {
    // This reference keeps the clip alive until it has been taken out of both the manager and the
    // map.
    KyPointer<KySequenceData> data = GetSequence(id);
    if (data == nullptr) return;
    // Reaches layered sequences only; a use on the target line is dealt with by the Reset below.
    DeactivateSequence(id, 0.0f);
    if (id == m_uiCurrentID || id == m_uiNextID || id == m_uiTargetID || m_layeredMap.count(id) != 0) {
        Reset();
        if (m_spManager != nullptr) m_spManager->ReleaseInactiveSequences(true);
    }
    if (m_spManager != nullptr) m_spManager->RemoveSequenceData(data);
    m_sequenceMap.erase(id);
}

// The clone gets the tool, the listener, the clips and the registrations, but no target, time or
// playing sequence.
KyActorManager* KyActorManager::Clone(KyAVObject* clonedRoot, bool cumulative) {
    KyActorManager* clone = new KyActorManager(m_spTool, cumulative);
    clone->m_pkListener = m_pkListener;
    KyAVObject* object = nullptr;
    if (clonedRoot != nullptr && m_spTool != nullptr && m_spTool->GetModelRoot().Exists())
        object = clonedRoot->GetObjectByName(m_spTool->GetModelRoot());
    // A model cloned from ours carries a clone of our controller manager,
    // already bound to its nodes with our binding and our non-temporary
    // clips: the actor takes that one over (the cost of a clone is then the
    // model's, not a second binding of every clip), and never leaves it
    // driving the same nodes beside a manager of its own.
    KyPointer<KyControllerManager> carried;
    const KyPoseBinding* ours = m_spManager != nullptr ? m_spManager->GetPoseBinding() : nullptr;
    KyTimeController* walk =
        object != nullptr && ours != nullptr ? object->GetControllers() : nullptr;
    while (walk != nullptr) {
        auto* manager = KyDynamicCast<KyControllerManager>(walk);
        // Taken before the loop body runs, because SetTarget(nullptr) below changes what the
        // controller is attached to.
        walk = walk->GetNext();
        // Managers with a different binding are not ours and stay as they are.
        if (manager == nullptr || manager == m_spManager || manager->GetPoseBinding() != ours)
            continue;
        // Only the first idle manager with the wanted cumulative flag is taken over; a further one
        // with our binding is detached.
        if (carried == nullptr && manager->IsCumulative() == cumulative &&
            manager->GetActiveSequenceCount() == 0) {
            carried = manager;
            continue;
        }
        // Another flag or already playing: not ours to take over.
        manager->KyTimeController::SetTarget(nullptr);
    }
    if (carried != nullptr) {
        clone->m_spManager = carried;
    } else {
        clone->m_spManager = new KyControllerManager(object, cumulative);
        if (m_spManager != nullptr) {
            for (uint32_t i = 0; i < m_spManager->GetSequenceDataSlotCount(); ++i) {
                KySequenceData* data = m_spManager->GetSequenceDataAt(i);
                if (data != nullptr && !data->IsTemporary())
                    clone->m_spManager->AddSequenceData(data);
            }
        }
    }
    for (const auto& [id, data] : m_sequenceMap) {
        // Ids are matched to the clone's clips by name, so an id whose clip is not in the clone's
        // manager is left out of its map.
        if (KySequenceData* same = clone->m_spManager->GetSequenceDataByName(data->GetName()))
            clone->m_sequenceMap[id] = same;
    }
    // The list itself is copied, so unregistering on one actor leaves the other's list alone.
    // Nothing plays in the clone yet; AttachSequenceCallbacks hooks sequences up as they start.
    clone->m_callbacks = m_callbacks;
    clone->m_spRoot = clonedRoot;
    return clone;
}

// =====================================================================
// [the target line]
// =====================================================================

void KyActorManager::UpdateSequence(KyControllerSequence* sequence, float time) {
    if (sequence != nullptr) sequence->Update(time, 0, false, true);
}

// Returns the actor to idle. Clips, registrations and the listener are kept, but the time becomes
// unknown until the next Update.
void KyActorManager::Reset() {
    if (m_spManager != nullptr) {
        for (uint32_t i = 0; i < m_spManager->GetSequenceSlotCount(); ++i) {
            KyPointer<KyControllerSequence> sequence = m_spManager->GetSequenceAt(i);
            // Stopping comes before the fields are cleared, so that OnActivationChanged can still
            // find the id of a sequence that ends here.
            if (IsPlaying(sequence)) sequence->Deactivate(0.0f, false, false, true);
        }
    }
    m_fTime = INV;
    m_uiTargetID = INVALID_SEQUENCE_ID;
    // Idle is a start in the far future and an unknown end.
    m_fTransStartTime = FLT_MAX;
    m_fTransEndTime = INV;
    m_uiTransitionState = NO_TRANSITION;
    m_bStartBlend = false;
    m_kBlendTargetKey = KyFixedString();
    m_uiCurrentID = INVALID_SEQUENCE_ID;
    m_spCurrentSequence = nullptr;
    m_uiNextID = INVALID_SEQUENCE_ID;
    m_spNextData = nullptr;
    m_spNextSequence = nullptr;
    m_fSourceTimeBase = INV;
    m_fChainHopTime = INV;
    m_bChainActive = false;
    m_chainIDs.clear();
    m_chainDurations.clear();
    m_layeredMap.clear();
}

// Drops the move but keeps the current sequence and the target. If the target still differs from
// the current id, the next Update tries the move again.
void KyActorManager::ClearTransition() {
    m_uiTransitionState = NO_TRANSITION;
    m_bStartBlend = false;
    m_fTransStartTime = FLT_MAX;
    m_fTransEndTime = INV;
    m_fSourceTimeBase = INV;
    m_kBlendTargetKey = KyFixedString();
    m_uiNextID = INVALID_SEQUENCE_ID;
    m_spNextData = nullptr;
    m_spNextSequence = nullptr;
}

// Leaves a running transition alone: the hop in progress finishes, and the line then goes on from
// the id it reached.
void KyActorManager::CancelChain() {
    m_chainIDs.clear();
    m_chainDurations.clear();
    m_fChainHopTime = INV;
    m_bChainActive = false;
}

// Only records the wish; Update makes the move. INVALID_SEQUENCE_ID is accepted and means stopping
// the line. Asking again for the present target succeeds without disturbing its chain.
bool KyActorManager::SetTargetAnimation(uint32_t id) {
    if (id == m_uiTargetID) return true;
    if (id != INVALID_SEQUENCE_ID && m_sequenceMap.count(id) == 0) return false;
    m_uiTargetID = id;
    if (m_bChainActive) CancelChain();
    return true;
}

void KyActorManager::SetPaused(bool paused) {
    if (m_spManager == nullptr) return;
    // Update goes on writing m_fTime while paused, so only the first pause may set the reference;
    // a repeated one would lose part of the pause.
    if (paused && !m_spManager->IsPaused()) m_fResumeReference = m_fTime;
    m_spManager->SetPaused(paused);
}

// Needs a playing source and m_spNextData set beforehand; returns null otherwise.
KyControllerSequence* KyActorManager::StartBlendToNext(float duration) {
    if (!IsPlaying(m_spCurrentSequence) || m_spNextData == nullptr) return nullptr;
    // A pair without a target key starts the destination at its "start".
    const KyFixedString& key =
        m_kBlendTargetKey.Exists() && m_kBlendTargetKey.GetLength() != 0 ? m_kBlendTargetKey : KyAnimation::StartKey();
    return m_spCurrentSequence->StartBlend(m_spNextData, duration, key, 0, 1.0f, 1.0f, nullptr, -1.0f);
}

// One step of the target line: finish or continue the running transition, work out which id is
// wanted now, then start moving to it. Updates before a transition's end do not choose a new
// target, so a change of target waits for that end.
void KyActorManager::Update(float t) {
    m_fTime = t;
    if (m_spManager == nullptr || m_spManager->IsPaused()) return;
    if (IsKnownTime(m_fResumeReference)) {
        if (m_uiTransitionState != NO_TRANSITION) {
            // Moves the transition by the length of the pause. Paused at 10 in a transition from 9
            // to 11 and resumed at 15, it now runs from 14 to 16, with one second still to go.
            m_fTransStartTime += t - m_fResumeReference;
            m_fTransEndTime += t - m_fResumeReference;
        }
        m_fResumeReference = INV;
    }
    NotifyEaseInsDone(t);

    // ---- A running transition.
    if (m_uiTransitionState != NO_TRANSITION) {
        // A blend that was waiting for its start key begins now.
        if (m_bStartBlend && t >= m_fTransStartTime && m_uiTransitionState == BLENDING) {
            m_bStartBlend = false;
            // The source is first brought to the key's own time rather than t, so the blend leaves
            // from the pose at the key even when this update comes late.
            UpdateSequence(m_spCurrentSequence, m_fTransStartTime);
            KyControllerSequence* next = StartBlendToNext(m_fTransEndTime - m_fTransStartTime);
            if (next == nullptr) {
                // The blend could not start: the source plays on.
                ClearTransition();
                CancelChain();
                return;
            }
            // Set before the calls below, so that a callback from the new sequence finds it as the
            // next one.
            m_spNextSequence = next;
            UpdateSequence(next, m_fTransStartTime);
            AttachSequenceCallbacks(m_uiNextID, next);
            NotifyDeactivated(m_uiCurrentID, m_spCurrentSequence, m_fTransStartTime);
        }
        // A blend whose key was never found has its end at FLT_MAX and so keeps returning here.
        if (t < m_fTransEndTime) return;
        if (m_spNextSequence == nullptr) {
            // Nothing was started to move into: stay where we are.
            ClearTransition();
            CancelChain();
            return;
        }
        if (IsPlaying(m_spCurrentSequence)) {
            // The source is taken to the planned end before it is stopped, again independent of
            // how late t is.
            UpdateSequence(m_spCurrentSequence, m_fTransEndTime);
            m_spCurrentSequence->Deactivate(0.0f, false, false, true);
        }
        NotifyActivated(m_uiNextID, m_spNextSequence, m_fTransEndTime);
        // ClearTransition is not used here because m_fTransEndTime must survive: the chain below
        // counts the stay in this clip from it.
        m_uiTransitionState = NO_TRANSITION;
        m_uiCurrentID = m_uiNextID;
        m_spCurrentSequence = m_spNextSequence;
        m_uiNextID = INVALID_SEQUENCE_ID;
        m_spNextData = nullptr;
        m_spNextSequence = nullptr;
    }

    // ---- What the line wants now.
    uint32_t wanted = m_uiTargetID;
    // A chain hop replaces this with its planned time, so a late update does not push the later
    // hops back.
    float start = t;
    if (m_bChainActive) {
        // While the chain lets the clip play, wanting the current id makes the step end early
        // below.
        wanted = m_uiCurrentID;
        // No hop time means the front entry has just been reached: it is taken off the list and
        // its stay is timed. If the transition ended at 10 and the stay is 2, the next hop is due
        // at 12, even when this update comes at 10.1.
        if (!IsKnownTime(m_fChainHopTime) && !m_chainIDs.empty()) {
            wanted = m_chainIDs.front();
            float duration = m_chainDurations.front();
            m_chainIDs.erase(m_chainIDs.begin());
            m_chainDurations.erase(m_chainDurations.begin());
            if (!m_chainIDs.empty()) {
                if (duration == -1.0f) {
                    // Until the clip's next "end"; a clip without one hops now.
                    float end = INV;
                    if (m_spCurrentSequence != nullptr && KyAnimation::EndKeyMatch() != nullptr)
                        end = m_spCurrentSequence->GetTimeAt(*KyAnimation::EndKeyMatch(), t);
                    duration = IsKnownTime(end) ? end - t : 0.0f;
                }
                m_fChainHopTime = m_fTransEndTime + duration;
            } else {
                // The last entry is the target itself, so the chain is finished and the ordinary
                // target rule takes over.
                m_bChainActive = false;
            }
        }
        // The due entry stays at the front of the list until it has been reached, which
        // PredictThroughChain relies on. Clearing the hop time lets the arrival be recognised.
        if (IsKnownTime(m_fChainHopTime) && t >= m_fChainHopTime && !m_chainIDs.empty()) {
            wanted = m_chainIDs.front();
            start = m_fChainHopTime;
            m_fChainHopTime = INV;
        }
    }
    if (wanted == m_uiCurrentID) return;

    if (wanted == INVALID_SEQUENCE_ID) {
        // Holds the sequence after the member is cleared, as it is still needed below.
        KyPointer<KyControllerSequence> current = m_spCurrentSequence;
        // The line stops at once, without an ease-out, so deactivation and completion are both
        // told at t.
        NotifyDeactivated(m_uiCurrentID, current, t);
        NotifyCompleted(m_uiCurrentID, current, t);
        m_uiCurrentID = INVALID_SEQUENCE_ID;
        m_spCurrentSequence = nullptr;
        if (current != nullptr) {
            // Its completion was told just now.
            current->RemoveActivationCallback(this);
            if (IsPlaying(current)) current->Deactivate(0.0f, false, false, true);
        }
        return;
    }

    if (m_uiCurrentID == INVALID_SEQUENCE_ID) {
        // Nothing is playing to move from, so no transition is consulted: the clip starts at full
        // weight with no ease-in and counts as activated at once.
        KyControllerSequence* sequence =
            m_spManager->ActivateSequence(GetSequence(wanted), 0, 1.0f, 0.0f, nullptr, -1.0f, 0.0f);
        // Refused (a clip the manager does not hold): stay idle.
        if (sequence == nullptr) return;
        m_uiCurrentID = wanted;
        m_spCurrentSequence = sequence;
        UpdateSequence(sequence, t);
        AttachSequenceCallbacks(wanted, sequence);
        NotifyActivated(wanted, sequence, t);
        return;
    }

    // ---- Moving from the current id to the wanted one.
    bool has = false;
    // Without a transition in the file the actor stays where it is; the target is kept and tested
    // again at the next Update. A positive answer is also what allows the transition to be used
    // below without a null test.
    if (m_spTool == nullptr || m_spTool->HasTransition(m_uiCurrentID, wanted, has) != KyKFMTool::KFM_SUCCESS || !has)
        return;
    KySequenceData* data = GetSequence(wanted);
    const KyKFMTool::Transition* transition = m_spTool->GetTransition(m_uiCurrentID, wanted);
    if (transition->m_uiType == KyKFMTool::TRANSITION_CHAIN) {
        // Spells the chain out as a list of ids ending with the target. From 1 to 4 through 2 and
        // 3 the list is 2, 3, 4, and the first move is from 1 to 2 with the file's own transition
        // for that pair.
        m_chainIDs.clear();
        m_chainDurations.clear();
        for (const KyKFMTool::ChainEntry& entry : transition->m_chain) {
            m_chainIDs.push_back(entry.m_uiSequenceID);
            m_chainDurations.push_back(entry.m_fDuration);
        }
        m_chainIDs.push_back(wanted);
        m_chainDurations.push_back(-1.0f);
        wanted = m_chainIDs.front();
        data = GetSequence(wanted);
        transition = m_spTool->GetTransition(m_uiCurrentID, wanted);
        m_fChainHopTime = INV;
        m_bChainActive = true;
        // A chain whose first hop the file does not describe (or that is
        // a chain again) cannot be walked.
        if (transition == nullptr || transition->m_uiType == KyKFMTool::TRANSITION_CHAIN || data == nullptr) {
            CancelChain();
            return;
        }
    }
    if (data == nullptr) return;

    m_fTransStartTime = start;
    // The source must stand at the start of the transition before anything is built on its pose.
    UpdateSequence(m_spCurrentSequence, start);
    m_kBlendTargetKey = KyFixedString();
    if (transition->m_uiType == KyKFMTool::TRANSITION_BLEND && !transition->m_blendPairs.empty()) {
        UpdateSequence(m_spCurrentSequence, t);
        // A blend with pairs looks for the earliest start key from t on. If none is found the
        // start stays at FLT_MAX and the blend waits until the transition is cleared.
        m_fTransStartTime = FLT_MAX;
        for (const KyKFMTool::BlendPair& pair : transition->m_blendPairs) {
            // A pair without a start key means blending right away and ends the search, even if an
            // earlier pair had a key.
            if (!pair.m_kStartKey.Exists() || pair.m_kStartKey.GetLength() == 0) {
                m_fTransStartTime = t;
                m_kBlendTargetKey = pair.m_kTargetKey;
                break;
            }
            const float key = m_spCurrentSequence->GetTimeAt(pair.m_kStartKey, t);
            // The strict comparison keeps the earlier pair when two keys fall together.
            if (IsKnownTime(key) && key >= t && key < m_fTransStartTime) {
                m_fTransStartTime = key;
                m_kBlendTargetKey = pair.m_kTargetKey;
            }
        }
    }
    m_fTransEndTime = m_fTransStartTime + transition->m_fDuration;
    // StartBlendToNext reads the clip from this member, so it is set before the switch.
    m_spNextData = data;
    m_uiNextID = wanted;

    KyControllerSequence* next = nullptr;
    // The source's clip time now; m_fSourceTimeBase keeps it as the starting point for predictions
    // across this transition.
    const float own = m_spCurrentSequence->GetLastScaledTime();
    switch (transition->m_uiType) {
        case KyKFMTool::TRANSITION_BLEND:
            m_fSourceTimeBase = own;
            m_uiTransitionState = BLENDING;
            if (m_fTransStartTime == t) {
                next = StartBlendToNext(transition->m_fDuration);
                if (next == nullptr) break;
            } else {
                // The key lies at another time than t: a later Update starts the blend. The base
                // is therefore moved on to the clip time the source will have at the key.
                m_bStartBlend = true;
                m_fSourceTimeBase = own + m_spCurrentSequence->ComputeScaledTime(m_fTransStartTime - t, false);
                // Nothing has started yet, so the failure test and the attaching below must be
                // skipped.
                return;
            }
            break;
        case KyKFMTool::TRANSITION_MORPH:
            m_fSourceTimeBase = own;
            next = m_spCurrentSequence->StartMorph(data, transition->m_fDuration, 0, 1.0f, 1.0f, -1.0f);
            // The state changes only after a successful start, so a refused morph leaves it at
            // NO_TRANSITION.
            if (next == nullptr) break;
            m_uiTransitionState = MORPHING;
            NotifyDeactivated(m_uiCurrentID, m_spCurrentSequence, m_fTransStartTime);
            break;
        case KyKFMTool::TRANSITION_CROSSFADE:
            m_fSourceTimeBase = own;
            next = m_spManager->CrossFade(m_spCurrentSequence, data, transition->m_fDuration, 0, 1.0f, nullptr, -1.0f);
            if (next == nullptr) break;
            m_uiTransitionState = CROSSFADING;
            NotifyDeactivated(m_uiCurrentID, m_spCurrentSequence, m_fTransStartTime);
            break;
        default:
            break;
    }
    if (next == nullptr) {
        // A transition that starts nothing leaves the actor where it is.
        ClearTransition();
        CancelChain();
        return;
    }
    m_spNextSequence = next;
    // Attached before the first update, so the callbacks are in place when the sequence runs it.
    AttachSequenceCallbacks(wanted, next);
    UpdateSequence(next, m_fTransStartTime);
}

// =====================================================================
// [layered sequences]
// =====================================================================

KyControllerSequence* KyActorManager::ActivateSequence(uint32_t id, int32_t priority, float weight, float easeInTime,
                                                       uint32_t syncID, float frequency, float startFrame,
                                                       bool captureSnapshot, float snapshotTime) {
    KySequenceData* data = GetSequence(id);
    if (data == nullptr || m_spManager == nullptr) return nullptr;
    // A sequence to synchronise with must be playing: it is sought among the layers, then as the
    // current, then as the next sequence. If it is not found the activation is refused rather than
    // started unsynchronised.
    KyControllerSequence* sync = nullptr;
    if (syncID != INVALID_SEQUENCE_ID) {
        KyControllerSequence* layered = GetLayeredSequence(syncID);
        if (IsPlaying(layered))
            sync = layered;
        else if (syncID == m_uiCurrentID && IsPlaying(m_spCurrentSequence))
            sync = m_spCurrentSequence;
        else if (syncID == m_uiNextID && IsPlaying(m_spNextSequence))
            sync = m_spNextSequence;
        else
            return nullptr;
    }
    auto found = m_layeredMap.find(id);
    if (found != m_layeredMap.end() && IsPlaying(found->second)) {
        KyPointer<KyControllerSequence> sequence = found->second;
        // Already at full strength: a second activation is refused. One that is easing in or out
        // is activated anew with the new priority, weight and ease-in.
        if (sequence->GetState() == KyControllerSequence::ANIMATING) return nullptr;
        if (easeInTime == 0.0f) NotifyActivated(id, sequence, m_fTime);
        if (!sequence->Activate(priority, weight, easeInTime, sync, INV, false, true)) return nullptr;
        if (IsKnownTime(m_fTime)) UpdateSequence(sequence, m_fTime);
        return sequence;
    }
    KyControllerSequence* sequence = m_spManager->ActivateSequence(data, priority, weight, easeInTime, sync, frequency,
                                                                  startFrame, false, false, captureSnapshot,
                                                                  snapshotTime);
    if (sequence == nullptr) return nullptr;
    // Entered in the map before anything is told, because registrations for ANY_SEQUENCE_ID hear
    // activations of layered ids only.
    m_layeredMap[id] = sequence;
    AttachSequenceCallbacks(id, sequence);
    if (IsKnownTime(m_fTime) && !m_spManager->IsPaused()) UpdateSequence(sequence, m_fTime);
    // With an ease-in the activation is told later, by NotifyEaseInsDone.
    if (easeInTime == 0.0f) NotifyActivated(id, sequence, m_fTime);
    return sequence;
}

bool KyActorManager::DeactivateSequence(uint32_t id, float easeOutTime) {
    // Held here because stopping can lead to OnActivationChanged, which erases the map's
    // reference, and the sequence is used again afterwards.
    KyPointer<KyControllerSequence> sequence = GetLayeredSequence(id);
    if (!IsPlaying(sequence)) return false;
    // A sequence already easing out has had its deactivation told; calling again only changes the
    // ease-out.
    if (sequence->GetState() != KyControllerSequence::EASEOUT) NotifyDeactivated(id, sequence, m_fTime);
    sequence->Deactivate(easeOutTime, false, false, true);
    if (IsKnownTime(m_fTime)) UpdateSequence(sequence, m_fTime);
    return true;
}

// When an id plays both as a layer and on the target line, the layered sequence is returned if
// both are asked for.
KyControllerSequence* KyActorManager::GetActiveSequence(uint32_t id, bool layered, bool transition) const {
    if (layered) {
        KyControllerSequence* sequence = GetLayeredSequence(id);
        if (IsPlaying(sequence)) return sequence;
    }
    if (transition) {
        if (id == m_uiCurrentID && IsPlaying(m_spCurrentSequence)) return m_spCurrentSequence;
        if (id == m_uiNextID && IsPlaying(m_spNextSequence)) return m_spNextSequence;
    }
    return nullptr;
}

// =====================================================================
// [events and registrations]
// =====================================================================

void KyActorManager::NotifyActivated(uint32_t id, KyControllerSequence* sequence, float time) {
    if (m_pkListener == nullptr) return;
    // A registration for ANY_SEQUENCE_ID hears only layered ids here; the target line's ids must
    // be registered by their own id.
    const bool layered = m_layeredMap.count(id) != 0;
    // Goes by index and reads the size anew each round, since the listener may register or
    // unregister during the call and so invalidate iterators.
    for (size_t i = 0; i < m_callbacks.size(); ++i) {
        const CallbackRecord& record = *m_callbacks[i];
        if (record.m_uiEventType != ANIM_ACTIVATED) continue;
        if (record.m_uiSequenceID == id || (record.m_uiSequenceID == ANY_SEQUENCE_ID && layered))
            m_pkListener->AnimActivated(this, id, sequence, time);
    }
}

void KyActorManager::NotifyDeactivated(uint32_t id, KyControllerSequence* sequence, float time) {
    if (m_pkListener == nullptr) return;
    const bool layered = m_layeredMap.count(id) != 0;
    // Same matching and same loop by index as for activations, for the same reasons.
    for (size_t i = 0; i < m_callbacks.size(); ++i) {
        const CallbackRecord& record = *m_callbacks[i];
        if (record.m_uiEventType != ANIM_DEACTIVATED) continue;
        if (record.m_uiSequenceID == id || (record.m_uiSequenceID == ANY_SEQUENCE_ID && layered))
            m_pkListener->AnimDeactivated(this, id, sequence, time);
    }
}

void KyActorManager::NotifyCompleted(uint32_t id, KyControllerSequence* sequence, float time) {
    if (m_pkListener == nullptr) return;
    for (size_t i = 0; i < m_callbacks.size(); ++i) {
        const CallbackRecord& record = *m_callbacks[i];
        if (record.m_uiEventType != ANIM_COMPLETED) continue;
        // Unlike activation and deactivation, completion reaches ANY_SEQUENCE_ID registrations for
        // ids of the target line as well.
        if (record.m_uiSequenceID == id || record.m_uiSequenceID == ANY_SEQUENCE_ID)
            m_pkListener->AnimCompleted(this, id, sequence, time);
    }
}

// Looks at sequences still in EASEIN, so it has to run before their own update moves them on. The
// time told is the end of the ease, not t: an ease ending at 3.2 is reported as 3.2 by an update
// at 3.25.
void KyActorManager::NotifyEaseInsDone(float t) {
    if (m_pkListener == nullptr) return;
    for (const auto& [id, sequence] : m_layeredMap) {
        if (sequence == nullptr || sequence->GetState() != KyControllerSequence::EASEIN) continue;
        // Before its first update the sequence has no ease times yet.
        if (!IsKnownTime(sequence->GetEaseStartTime()) || t < sequence->GetEaseEndTime()) continue;
        NotifyActivated(id, sequence, sequence->GetEaseEndTime());
    }
}

bool KyActorManager::HasCompletionRegistration(uint32_t id) const {
    for (const auto& record : m_callbacks)
        if (record->m_uiEventType == ANIM_COMPLETED &&
            (record->m_uiSequenceID == id || record->m_uiSequenceID == ANY_SEQUENCE_ID))
            return true;
    return false;
}

// Only the change to INACTIVE matters. The sequence is looked up as a layer first, because only
// then is there a map entry to erase; a sequence that is neither a layer nor on the target line is
// ignored.
void KyActorManager::OnActivationChanged(KyControllerSequence* sequence, uint32_t state) {
    if (state != KyControllerSequence::INACTIVE) return;
    // Erasing the map entry below may drop the last other reference while the sequence is still in
    // use.
    KyPointer<KyControllerSequence> keep = sequence;
    uint32_t id = FindSequenceID(sequence, true);
    const bool layered = id != INVALID_SEQUENCE_ID;
    if (!layered) {
        if (sequence == m_spCurrentSequence)
            id = m_uiCurrentID;
        else if (sequence == m_spNextSequence)
            id = m_uiNextID;
        else
            return;
    }
    if (HasCompletionRegistration(id)) NotifyCompleted(id, sequence, m_fTime);
    sequence->RemoveActivationCallback(this);
    // Comes after the notification, so the listener can still find the layer while it is being
    // told.
    if (layered) m_layeredMap.erase(id);
}

void KyActorManager::OnTextKey(KyControllerSequence* sequence, KyTextKeyMatch* match, const KyFixedString& text,
                               float managerTime) {
    if (m_pkListener == nullptr) return;
    const uint32_t id = FindSequenceID(sequence, false);
    // The end of a sequence is recognised by the identity of the shared matcher, not by its text.
    // The null test keeps a missing matcher from passing as the end.
    if (match != nullptr && match == KyAnimation::EndKeyMatch())
        m_pkListener->EndOfSequence(this, id, sequence, managerTime);
    else
        m_pkListener->TextKeyEvent(this, id, text, match, sequence, managerTime);
}

void KyActorManager::AttachSequenceCallbacks(uint32_t id, KyControllerSequence* sequence) {
    if (sequence == nullptr) return;
    // Removing first keeps a sequence that is attached again from holding our callback twice.
    sequence->RemoveActivationCallback(this);
    sequence->AddActivationCallback(this);
    for (const auto& record : m_callbacks) {
        if (record->m_uiSequenceID != id && record->m_uiSequenceID != ANY_SEQUENCE_ID) continue;
        if (record->m_uiEventType == TEXT_KEY_EVENT)
            sequence->AddTextKeyCallback(this, record->m_spMatch);
        else if (record->m_uiEventType == END_OF_SEQUENCE)
            sequence->AddTextKeyCallback(this, KyAnimation::EndKeyMatch());
    }
}

// Replaces an equal registration rather than adding a second one. A false result for an id without
// a clip does not undo it: the record is kept and takes effect once such a sequence is started.
bool KyActorManager::RegisterCallback(uint32_t eventType, uint32_t id, KyTextKeyMatch* match) {
    if (eventType > END_OF_SEQUENCE) return false;
    if (eventType == TEXT_KEY_EVENT && match == nullptr) return false;
    if (eventType == END_OF_SEQUENCE) match = KyAnimation::EndKeyMatch();
    else if (eventType != TEXT_KEY_EVENT) match = nullptr;
    // The record about to be removed may hold the only other reference to this matcher.
    KyPointer<KyTextKeyMatch> keep = match;
    UnregisterCallback(eventType, id, match);
    bool dataFound = true;
    AddCallbackRecord(eventType, id, match, dataFound);
    return dataFound;
}

bool KyActorManager::RegisterCallbackByText(uint32_t eventType, uint32_t id, const KyFixedString& text) {
    // A new matcher is made for each call, and UnregisterCallback compares matchers by pointer, so
    // a registration by text is removed with UnregisterCallbackByText.
    KyPointer<KyTextKeyMatch> match = new KyTextKeyMatch(text);
    return RegisterCallback(eventType, id, match);
}

void KyActorManager::AddCallbackRecord(uint32_t eventType, uint32_t id, KyTextKeyMatch* match, bool& dataFound) {
    KyPointer<CallbackRecord> record = new CallbackRecord;
    record->m_uiEventType = eventType;
    record->m_uiSequenceID = id;
    record->m_spMatch = match;
    m_callbacks.push_back(record);
    dataFound = true;
    // Events without a matcher are looked up in the list when they occur, so there is nothing to
    // attach, and an unknown id is not reported for them.
    if (match == nullptr || m_spManager == nullptr) return;
    if (id == ANY_SEQUENCE_ID) {
        // Sequences that already exist get the key callback now; those started later get it from
        // AttachSequenceCallbacks.
        for (uint32_t i = 0; i < m_spManager->GetSequenceSlotCount(); ++i)
            if (KyControllerSequence* sequence = m_spManager->GetSequenceAt(i)) sequence->AddTextKeyCallback(this, match);
        return;
    }
    KySequenceData* data = GetSequence(id);
    if (data == nullptr) {
        dataFound = false;
        return;
    }
    if (KyControllerSequence* sequence = m_spManager->GetSequenceByData(data)) sequence->AddTextKeyCallback(this, match);
}

void KyActorManager::UnregisterCallback(uint32_t eventType, uint32_t id, KyTextKeyMatch* match) {
    // The matcher is brought into the same form as in RegisterCallback, otherwise the stored
    // record would not compare equal.
    if (eventType == END_OF_SEQUENCE) match = KyAnimation::EndKeyMatch();
    else if (eventType != TEXT_KEY_EVENT) match = nullptr;
    for (size_t i = 0; i < m_callbacks.size(); ++i) {
        const CallbackRecord& record = *m_callbacks[i];
        if (record.m_uiEventType != eventType || record.m_uiSequenceID != id || record.m_spMatch != match) continue;
        m_callbacks.erase(m_callbacks.begin() + static_cast<std::ptrdiff_t>(i));
        // At most one record goes; the index is not used after the erase.
        break;
    }
    if (match == nullptr || m_spManager == nullptr) return;
    if (id == ANY_SEQUENCE_ID) {
        for (uint32_t i = 0; i < m_spManager->GetSequenceSlotCount(); ++i)
            if (KyControllerSequence* sequence = m_spManager->GetSequenceAt(i))
                sequence->RemoveTextKeyCallback(this, match);
        return;
    }
    if (KyControllerSequence* sequence = m_spManager->GetSequenceByData(GetSequence(id)))
        sequence->RemoveTextKeyCallback(this, match);
}

void KyActorManager::UnregisterCallbackByText(uint32_t eventType, uint32_t id, const KyFixedString& text) {
    if (eventType != TEXT_KEY_EVENT) return;
    for (size_t i = 0; i < m_callbacks.size(); ++i) {
        const CallbackRecord& record = *m_callbacks[i];
        // Found by asking the stored matcher whether it accepts the text, since the caller has no
        // pointer to compare.
        if (record.m_uiEventType != TEXT_KEY_EVENT || record.m_uiSequenceID != id || record.m_spMatch == nullptr ||
            !record.m_spMatch->IsKeyMatch(text))
            continue;
        m_callbacks.erase(m_callbacks.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    // The sequences are cleared of the text whether or not a record was found.
    if (m_spManager == nullptr) return;
    for (uint32_t i = 0; i < m_spManager->GetSequenceSlotCount(); ++i) {
        KyControllerSequence* sequence = m_spManager->GetSequenceAt(i);
        if (sequence == nullptr) continue;
        // With a particular id, only sequences playing that id's clip are touched.
        if (id != ANY_SEQUENCE_ID && sequence->GetSequenceData() != GetSequence(id)) continue;
        sequence->RemoveTextKeyCallback(this, text);
    }
}

void KyActorManager::CopyCallbacks(const KyActorManager& other) {
    // Goes through RegisterCallback so that equal registrations are replaced and existing
    // sequences are hooked up. The other actor must not be this one, as the list changes during
    // the loop.
    for (const auto& record : other.m_callbacks) RegisterCallback(record->m_uiEventType, record->m_uiSequenceID, record->m_spMatch);
}

// =====================================================================
// [lookups]
// =====================================================================

KySequenceData* KyActorManager::GetSequence(uint32_t id) const {
    auto found = m_sequenceMap.find(id);
    return found == m_sequenceMap.end() ? nullptr : found->second.Get();
}

uint32_t KyActorManager::GetSequenceID(const KyFixedString& name) const {
    // A linear search; if several ids share a clip name, the first in the map's order is returned.
    for (const auto& [id, data] : m_sequenceMap)
        if (data != nullptr && data->GetName() == name) return id;
    return INVALID_SEQUENCE_ID;
}

// Layers are searched before the target line. With layeredOnly a sequence of the target line gives
// INVALID_SEQUENCE_ID, which is how OnActivationChanged tells the two apart.
uint32_t KyActorManager::FindSequenceID(const KyControllerSequence* sequence, bool layeredOnly) const {
    if (sequence == nullptr) return INVALID_SEQUENCE_ID;
    for (const auto& [id, layered] : m_layeredMap)
        if (layered == sequence) return id;
    if (!layeredOnly) {
        if (sequence == m_spCurrentSequence) return m_uiCurrentID;
        if (sequence == m_spNextSequence) return m_uiNextID;
    }
    return INVALID_SEQUENCE_ID;
}

// The entry may have stopped playing already, so callers test it with IsPlaying before using it.
KyControllerSequence* KyActorManager::GetLayeredSequence(uint32_t id) const {
    auto found = m_layeredMap.find(id);
    return found == m_layeredMap.end() ? nullptr : found->second.Get();
}
