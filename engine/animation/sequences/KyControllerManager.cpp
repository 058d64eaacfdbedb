// KyControllerManager: clips, sequence activation and pooling, the
// per-frame rank, select, blend and apply, pausing, files and clones.
#include "engine/animation/sequences/KyControllerManager.h"

#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyControllerManager, KyTimeController)
KY_IMPLEMENT_CLONING(KyControllerManager)

namespace {

// Versions pack one part per byte, the highest first: 0x0A010067 is 10, 1, 0, 103. Plain integer
// comparison therefore orders them, which LoadBinary relies on.
constexpr uint32_t kVersion10_1_0_103 = 0x0A010067;
constexpr uint32_t kVersion20_5_0_0 = 0x14050000;

// A name that exists but is empty counts as no name, so it can neither key a clip nor mark an
// accumulation root.
bool HasName(const KyFixedString& name) { return name.Exists() && name.GetLength() != 0; }

}  // namespace

KyControllerManager::KyControllerManager() = default;

KyControllerManager::KyControllerManager(KyAVObject* target, bool cumulative, KyPoseBinding* binding,
                                         bool moveRootTransform) {
    Init(target, cumulative, binding, moveRootTransform);
}

KyControllerManager::~KyControllerManager() { Shutdown(); }

// Unnamed nodes cannot be the root themselves, but their children are still searched. The result
// is a raw pointer into the hierarchy and carries no reference.
KyAVObject* KyControllerManager::FindAccumRoot(KyAVObject* object) {
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return nullptr;
    if (HasName(node->GetName())) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
            KyAVObject* child = node->GetAt(i);
            if (child != nullptr && KyIsNonAccumChildOf(child->GetName(), node->GetName())) return node;
        }
    }
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
        if (KyAVObject* found = FindAccumRoot(node->GetAt(i))) return found;
    return nullptr;
}

// Shared by the constructor, FinishLinks and FixUpClone. The steps build on each other: the
// palette and skinning LOD controller answer the binding's LOD questions, the blender needs the
// binding, and the handler needs binding and palette. Calling it again replaces the blender and
// handler but leaves held clips and sequences as they are.
void KyControllerManager::Init(KyAVObject* target, bool cumulative, KyPoseBinding* binding,
                               bool moveRootTransform) {
    // The qualified call is needed: this class overrides SetTarget with an empty body, so an
    // unqualified call would leave the target unset.
    KyTimeController::SetTarget(target);
    // A palette that is already there, from a file, a clone or SetPalette, is kept. Only a manager
    // without one gets a default palette over the target.
    if (m_spPalette == nullptr) m_spPalette = new KyDefaultAVObjectPalette(target);
    m_pkSkinningLOD = target != nullptr ? KySkinningLODController::Find(target) : nullptr;
    KyAVObject* root = target != nullptr && cumulative ? FindAccumRoot(target) : nullptr;
    // The request is only a wish: without a target, or without a node that has a matching NonAccum
    // child, the manager becomes non-cumulative. This also overrides a flag read from a file.
    m_bCumulative = root != nullptr;
    if (binding != nullptr) {
        m_spBinding = binding;
    } else {
        m_spBinding = new KyPoseBinding(this, m_bCumulative ? root->GetName() : KyFixedString(), m_bCumulative);
    }
    m_spBlender = new KyPoseBlender(m_spBinding);
    KyMultiTargetPoseHandler::Setup setup;
    setup.m_pkBinding = m_spBinding;
    setup.m_pkPalette = m_spPalette;
    setup.m_pkTarget = target;
    setup.m_bCumulative = m_bCumulative;
    setup.m_bMoveRootTransform = moveRootTransform;
    m_spHandler = new KyMultiTargetPoseHandler(setup);
}

bool KyControllerManager::CheckTargetType(KyObjectNET* target) const {
    return KyIsKindOf(&KyAVObject::ms_RTTI, target);
}

// Returns a reference, so the case before Init needs an object that outlives the call, hence the
// static empty name.
const KyFixedString& KyControllerManager::GetAccumRootName() const {
    static const KyFixedString kNone;
    return m_spHandler != nullptr ? m_spHandler->GetAccumRootName() : kNone;
}

// The times are compared exactly. A caller must pass the very value the pose was applied with,
// since a recomputed time that differs in the last bit gives false.
bool KyControllerManager::HasPoseBeenApplied(float managerTime) const {
    return m_spHandler != nullptr && m_spHandler->GetLastApplyTime() == managerTime;
}

// Never below 1, so a hierarchy without skinning LODs still has one level. The upper clamp keeps
// the count positive in an int16_t: 40000 cast directly would become -25536, here it becomes
// 32767.
int16_t KyControllerManager::GetLODCount() const {
    if (m_pkSkinningLOD == nullptr || m_pkSkinningLOD->GetNumberOfBoneLODs() == 0) return 1;
    const uint32_t count = m_pkSkinningLOD->GetNumberOfBoneLODs();
    return static_cast<int16_t>(count < 0x7FFF ? count : 0x7FFF);
}

// On false, lod is left untouched, so the caller must test the result before using it. That
// happens without a LOD controller or palette, for an empty name, and for a name the palette does
// not find.
bool KyControllerManager::GetNodeLOD(const KyFixedString& objectName, int16_t& lod) const {
    if (m_pkSkinningLOD == nullptr || m_spPalette == nullptr || !HasName(objectName)) return false;
    KyAVObject* node = m_spPalette->GetAVObject(objectName.GetText());
    if (node == nullptr) return false;
    const uint32_t level = m_pkSkinningLOD->GetBoneLOD(node);
    lod = static_cast<int16_t>(level < 0x7FFF ? level : 0x7FFF);
    return true;
}

// ---- Clips -------------------------------------------------------------------

bool KyControllerManager::AddSequenceData(KySequenceData* data) {
    if (data == nullptr || !HasName(data->GetName()) || m_spBinding == nullptr) return false;
    std::vector<KyEvaluator*> evaluators;
    for (uint32_t i = 0; i < data->GetEvaluatorCount(); ++i) evaluators.push_back(data->GetEvaluatorAt(i));
    // The bindings come first, because this is the last step that can fail: up to here neither the
    // slots nor the name map have changed.
    if (!m_spBinding->AddBindings(evaluators.data(), static_cast<uint32_t>(evaluators.size()), this)) return false;
    bool placed = false;
    // Takes the first freed slot before growing the array, so a clip's slot says nothing about the
    // order in which clips were added. The same clip is not looked for, and adding it twice fills
    // two slots.
    for (auto& slot : m_datas) {
        if (slot != nullptr) continue;
        slot = data;
        placed = true;
        break;
    }
    if (!placed) m_datas.emplace_back(data);
    // The map holds one clip per name and the latest wins. An earlier clip of the same name keeps
    // its slot and can still be played by pointer, but a lookup by name no longer finds it. Keys
    // are compared as pointers, which works only because the texts are interned.
    m_byName[data->GetName().GetText()] = data;
    // This writes to the clip itself, so every holder of the clip sees the new root name. A name
    // the clip already has is kept.
    if (!HasName(data->GetAccumRootName()) && HasName(m_spBinding->GetAccumRootName()))
        data->SetAccumRootName(m_spBinding->GetAccumRootName());
    // Must follow AddBindings, so that the handler sees the channels this clip has just brought
    // in.
    if (m_spHandler != nullptr) m_spHandler->BindTargets();
    const uint32_t count = data->GetEvaluatorCount();
    // These maxima only grow; removing a clip does not lower them. Through the Host interface, the
    // scratch pad and basis sizes tell sequences how much room the largest clip added so far
    // needs.
    if (count > m_usLargestEvaluators) m_usLargestEvaluators = static_cast<uint16_t>(count < 0xFFFF ? count : 0xFFFF);
    uint32_t bases = 0;
    const uint32_t size = data->GetScratchPadBufferSize(m_bCumulative, m_spPalette, bases);
    if (size > m_uiLargestScratchPad) m_uiLargestScratchPad = size;
    if (bases > m_usLargestBases) m_usLargestBases = static_cast<uint16_t>(bases);
    return true;
}

// The returned pointer keeps the clip alive after its slot lets go, so a caller may ignore it or
// add the clip elsewhere. Sequences already playing the clip are not stopped here.
KyPointer<KySequenceData> KyControllerManager::RemoveSequenceData(KySequenceData* data) {
    if (data == nullptr) return nullptr;
    data->RemoveDefaultActivationCallback(nullptr, this);
    KyPointer<KySequenceData> removed;
    for (auto& slot : m_datas) {
        if (slot != data) continue;
        removed = slot;
        // The slot is emptied, not erased, so the other clips keep their slot numbers.
        slot = nullptr;
        break;
    }
    if (removed == nullptr) return nullptr;
    if (HasName(data->GetName())) {
        auto found = m_byName.find(data->GetName().GetText());
        // Erases the entry only if it names this very clip. With two clips called "Walk", removing
        // the earlier one must leave the later one reachable by name.
        if (found != m_byName.end() && found->second == data) m_byName.erase(found);
    }
    return removed;
}

void KyControllerManager::RemoveAllSequenceData() {
    for (auto& slot : m_datas)
        if (slot != nullptr) slot->RemoveDefaultActivationCallback(nullptr, this);
    m_datas.clear();
    m_byName.clear();
}

// The map answers the usual case quickly. The scan behind it is needed for a clip whose name entry
// was taken over by a later clip of the same name.
bool KyControllerManager::HasSequenceData(const KySequenceData* data) const {
    if (data == nullptr) return false;
    if (HasName(data->GetName())) {
        auto found = m_byName.find(data->GetName().GetText());
        if (found != m_byName.end() && found->second == data) return true;
    }
    for (const auto& slot : m_datas)
        if (slot == data) return true;
    return false;
}

KySequenceData* KyControllerManager::GetSequenceDataByName(const KyFixedString& name) const {
    if (!HasName(name)) return nullptr;
    auto found = m_byName.find(name.GetText());
    return found != m_byName.end() ? found->second : nullptr;
}

uint32_t KyControllerManager::GetSequenceDataCount() const {
    uint32_t count = 0;
    for (const auto& slot : m_datas) count += slot != nullptr ? 1 : 0;
    return count;
}

// Several sequences can play one clip; this gives the first in the array. Update reorders the
// array by rank, so the answer can change from frame to frame.
KyControllerSequence* KyControllerManager::GetSequenceByData(const KySequenceData* data) const {
    for (const auto& sequence : m_sequences)
        if (sequence != nullptr && sequence->GetSequenceData() == data) return sequence;
    return nullptr;
}

// ---- Playing -----------------------------------------------------------------

KyControllerSequence* KyControllerManager::ActivateSequence(KySequenceData* data, int32_t priority, float weight,
                                                            float easeInTime, KyControllerSequence* timeSync,
                                                            float frequency, float destinationFrame,
                                                            bool transition, bool hold, bool captureSnapshot,
                                                            float snapshotTime) {
    // Also rejects null, which lets the lines below use data freely.
    if (!HasSequenceData(data)) return nullptr;
    if (timeSync != nullptr && !data->CanSyncTo(timeSync)) return nullptr;
    if (!std::isfinite(weight) || !std::isfinite(frequency) || !std::isfinite(easeInTime) ||
        !std::isfinite(snapshotTime)) {
        return nullptr;
    }
    KyPointer<KyControllerSequence> sequence;
    if (!m_pool.empty()) {
        sequence = m_pool.back();
        m_pool.pop_back();
    } else {
        sequence = new KyControllerSequence();
    }
    // The sequence gets the next activation number, but the counter moves on only after success.
    // If the counter is 4, a failed start and the next good one are both offered 5.
    if (!sequence->Start(this, data, m_uiActivationCounter + 1, priority, weight, easeInTime, timeSync, frequency,
                         destinationFrame, transition, hold, captureSnapshot, snapshotTime)) {
        Pool(sequence);
        return nullptr;
    }
    ++m_uiActivationCounter;
    bool placed = false;
    for (auto& slot : m_sequences) {
        if (slot != nullptr) continue;
        slot = sequence;
        placed = true;
        break;
    }
    if (!placed) m_sequences.push_back(sequence);
    // Counts occupied slots, not playing sequences: one that has become INACTIVE still counts
    // until ReleaseSequence clears its slot.
    ++m_uiActiveCount;
    for (uint32_t i = 0; i < data->GetDefaultActivationCallbackCount(); ++i) {
        const KySequenceData::DefaultCallback& pair = data->GetDefaultActivationCallbackAt(i);
        // A default callback registered with a null manager applies to every manager, one with a
        // manager only to that manager.
        if (pair.m_pkManager == nullptr || pair.m_pkManager == this) sequence->AddActivationCallback(pair.m_pkCallback);
    }
    // Comes after the default callbacks are attached, otherwise they would miss this activation.
    sequence->Notify(true);
    return sequence;
}

KyControllerSequence* KyControllerManager::CrossFade(KyControllerSequence* source, KySequenceData* destination,
                                                     float duration, int32_t priority, float destinationWeight,
                                                     KyControllerSequence* timeSync, float destinationFrequency) {
    if (source == nullptr || source->GetState() == KyControllerSequence::INACTIVE) return nullptr;
    // The destination starts first, so if it cannot be activated the source plays on unchanged.
    KyControllerSequence* target = ActivateSequence(destination, priority, destinationWeight, duration, timeSync,
                                                    destinationFrequency, 0.0f, true, false, false, 0.0f);
    if (target == nullptr) return nullptr;
    // Read and held before the source is deactivated, so that the restart below can pass the same
    // time sync sequence again.
    KyPointer<KyControllerSequence> ownSync = source->GetTimeSyncSequence();
    source->Deactivate(0.0f, false, false, false);
    // Restarts the source at the destination's priority with its old weight and no ease in, so
    // that both have the same priority during the fade. If that fails, the new destination is
    // stopped too and the caller gets null.
    if (!source->Activate(target->GetPriority(), source->GetWeight(), 0.0f, ownSync, INV, false, false)) {
        target->Deactivate(0.0f, false, false, true);
        return nullptr;
    }
    source->Deactivate(duration, true, false, true);
    return target;
}

void KyControllerManager::Pool(KyControllerSequence* sequence) {
    if (sequence == nullptr) return;
    // At the limit the sequence is simply not kept, and it goes away with its last reference.
    if (m_pool.size() < m_usPoolLimit) m_pool.emplace_back(sequence);
}

void KyControllerManager::ReleaseSequence(KyControllerSequence* sequence) {
    if (sequence == nullptr) return;
    // The handler is told before the slot search, so it drops the sequence even when the active
    // array does not hold it.
    if (m_spHandler != nullptr) m_spHandler->ReleaseSequence(sequence);
    size_t slot = m_sequences.size();
    for (size_t i = 0; i < m_sequences.size(); ++i)
        if (m_sequences[i] == sequence) slot = i;
    if (slot == m_sequences.size()) return;
    // Taken before Reset and held to the end: the last line still needs the clip, and
    // RemoveSequenceData may give up the manager's reference to it.
    KyPointer<KySequenceData> data = sequence->GetSequenceData();
    // Only the active array holds it: it can be reused.
    const bool reusable = sequence->GetRefCount() == 1;
    if (reusable) {
        sequence->Reset();
        Pool(sequence);
    }
    // Must run before the slot is cleared. When the sequence was not pooled, the slot may hold the
    // last reference, and clearing it would destroy the object.
    sequence->Detach();
    m_sequences[slot] = nullptr;
    --m_uiActiveCount;
    while (!m_sequences.empty() && m_sequences.back() == nullptr) m_sequences.pop_back();
    // A temporary clip leaves the manager together with the first of its sequences to be released.
    if (data != nullptr && data->IsTemporary()) RemoveSequenceData(data);
}

void KyControllerManager::ReleaseInactiveSequences(bool evenIfReferenced) {
    // Runs backward and checks the index again, because ReleaseSequence trims empty slots off the
    // end and can shorten the array by more than one.
    for (size_t i = m_sequences.size(); i-- > 0;) {
        if (i >= m_sequences.size()) continue;
        KyControllerSequence* sequence = m_sequences[i];
        if (sequence == nullptr || sequence->GetState() != KyControllerSequence::INACTIVE) continue;
        // A count of 1 means only the active array holds the sequence. Holding a KyPointer to an
        // inactive sequence thus keeps it from being released by Update, which passes false.
        if (evenIfReferenced || sequence->GetRefCount() == 1) ReleaseSequence(sequence);
    }
}

void KyControllerManager::ReleaseAllSequences() {
    for (size_t i = m_sequences.size(); i-- > 0;) {
        if (i >= m_sequences.size()) continue;
        if (KyControllerSequence* sequence = m_sequences[i]) ReleaseSequence(sequence);
    }
}

void KyControllerManager::SetPoolLimit(uint16_t limit) {
    m_usPoolLimit = limit;
    while (m_pool.size() > limit) m_pool.pop_back();
}

void KyControllerManager::SetPaused(bool paused) {
    if (paused == m_bPaused) return;
    m_bPaused = paused;
    // No time is known here, so the shift is left to the next Update that runs. Pausing again
    // before then keeps the request pending.
    if (!paused) m_bRebasePending = true;
}

void KyControllerManager::Shutdown() {
    // The limit goes to zero first; otherwise ReleaseAllSequences would fill the pool again.
    // Sequences go before the handler, which ReleaseSequence still calls.
    SetPoolLimit(0);
    ReleaseAllSequences();
    RemoveAllSequenceData();
    m_spPalette = nullptr;
    m_spBinding = nullptr;
    m_spBlender = nullptr;
    m_spHandler = nullptr;
    m_pkSkinningLOD = nullptr;
}

// Moves the held sequences to the front, keeping their order, then bubble sorts them, which is
// cheap when the order barely changes between frames. HasHigherRankThan must be a strict order: if
// two sequences each outranked the other, the loop would never end. Slot indices are not stable
// across this call.
void KyControllerManager::SortSequences() {
    size_t count = 0;
    for (size_t i = 0; i < m_sequences.size(); ++i) {
        if (m_sequences[i] == nullptr) continue;
        if (count != i) std::swap(m_sequences[count], m_sequences[i]);
        ++count;
    }
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 1; i < count; ++i) {
            if (!m_sequences[i]->HasHigherRankThan(*m_sequences[i - 1])) continue;
            std::swap(m_sequences[i], m_sequences[i - 1]);
            swapped = true;
        }
    }
}

void KyControllerManager::Update(float time) {
    if (!IsActive() || m_bPaused) return;
    if (m_bRebasePending) {
        m_bRebasePending = false;
        // Every sequence is shifted before any is updated below, so none advances with times from
        // before the pause.
        for (auto& sequence : m_sequences)
            if (sequence != nullptr) sequence->AdjustTimeForPause(time);
    }
    const int16_t lod = m_pkSkinningLOD != nullptr ? static_cast<int16_t>(m_pkSkinningLOD->GetCurrentLOD()) : 0;
    // Goes by index and reads the size each time, so the loop stays valid if the array grows or
    // shrinks while a sequence updates.
    for (size_t i = 0; i < m_sequences.size(); ++i)
        if (KyControllerSequence* sequence = m_sequences[i]) sequence->Update(time, lod, true, true);
    if (m_uiActiveCount == 0) return;
    SortSequences();

    // Which sequences matter: additive ones, then at most two priority
    // levels, the second only while the first is still easing in.
    int64_t currentPriority = INT64_MIN;
    float firstEase = 0.0f;
    uint32_t levels = 0;
    uint32_t additive = 0;
    uint32_t n = 0;
    const uint16_t channels = m_spBinding != nullptr ? m_spBinding->GetChannelCount() : 0;
    for (const auto& sequence : m_sequences) {
        // Everything behind the first inactive sequence is ignored, so this depends on the ranking
        // placing inactive ones last.
        if (sequence == nullptr || sequence->GetState() == KyControllerSequence::INACTIVE) break;
        if (sequence->IsAdditive()) {
            ++n;
            ++additive;
            continue;
        }
        // With full poses, priorities 10, 5 and 1 and the first eased to 0.4, 10 and 5 are taken
        // and 1 stops the loop, as two levels are counted. With the first at 1.0, already 5 stops
        // it. The INT64_MIN start lets any first priority pass.
        if (sequence->GetPriority() < currentPriority && (firstEase >= 1.0f || levels >= 2)) break;
        ++n;
        const KyPoseBuffer* pose = sequence->GetPoseBuffer();
        // Only a pose with all channels valid opens a level. A partial pose is taken but does not
        // hide lower priorities, which must still supply the channels it lacks.
        if (pose != nullptr && pose->GetValidChannelCount() == channels && sequence->GetPriority() != currentPriority) {
            if (levels == 0) firstEase = sequence->GetEaseSpinner();
            ++levels;
            currentPriority = sequence->GetPriority();
        }
    }
    if (n > 1 && m_spBlender != nullptr && m_spHandler != nullptr) {
        // The array only grows and is reused between frames. Entries past n may be left from
        // earlier frames, which is why n is passed to Blend.
        if (m_blendInputs.size() < n) m_blendInputs.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const KyControllerSequence* sequence = m_sequences[i];
            KyPoseBlender::Input& input = m_blendInputs[i];
            input.m_pkSequence = m_sequences[i];
            input.m_pkPoseBuffer = sequence->GetPoseBuffer();
            input.m_pkSnapshot = sequence->GetSnapshotPoseBuffer();
            input.m_iPriority = sequence->GetPriority();
            input.m_fEaseSpinner = sequence->GetEaseSpinner();
            // An ease of 0.5, a transition of 1 and a weight of 0.8 give 0.4. The ease is also
            // passed separately above.
            input.m_fWeight = sequence->GetEaseSpinner() * sequence->GetTransitionSpinner() * sequence->GetWeight();
        }
        KyPoseBuffer* pose = nullptr;
        KyControllerSequence* single = nullptr;
        // When Blend returns false nothing is applied, and the hierarchy keeps its previous pose.
        if (m_spBlender->Blend(m_blendInputs.data(), n, lod, pose, single)) m_spHandler->Apply(time, lod, pose, single);
    } else if (n - additive == 1 && m_spHandler != nullptr) {
        // A lone non-additive sequence skips the blender and its own pose is applied. A lone
        // additive one gives n - additive = 0 and is not applied, as there is no base pose to add
        // it to.
        m_spHandler->Apply(time, lod, m_sequences[0]->GetPoseBuffer(), m_sequences[0]);
    }
    // Comes last, since the blend inputs and the Apply calls above use the sequences' pose
    // buffers.
    ReleaseInactiveSequences(false);
}

// ---- Files ---------------------------------------------------------------------

void KyControllerManager::LoadBinary(KyStream& stream) {
    KyTimeController::LoadBinary(stream);
    uint8_t cumulative = 0;
    stream.Read(cumulative);
    m_bCumulative = cumulative != 0;
    stream.ReadLinkIDList();
    // The two flags record which links this file has, so that ResolveLinks takes exactly as many
    // as were read here.
    m_bPaletteLink = stream.GetFileVersion() > kVersion10_1_0_103;
    if (m_bPaletteLink) stream.ReadLinkID();
    m_bBindingLink = stream.GetFileVersion() > kVersion20_5_0_0;
    if (m_bBindingLink) stream.ReadLinkID();
}

void KyControllerManager::ResolveLinks(KyStream& stream) {
    KyTimeController::ResolveLinks(stream);
    std::vector<KyPointer<KySequenceData>> datas;
    const uint32_t count = stream.GetLinkIDCount();
    // Links come back in the order they were read: clips, palette, binding. Each must be resolved
    // even if it yields no clip, or the later ones would be taken for the wrong thing.
    for (uint32_t i = 0; i < count; ++i)
        if (KySequenceData* data = KyDynamicCast<KySequenceData>(stream.ResolveLinkID())) datas.emplace_back(data);
    if (m_bPaletteLink) m_spPalette = KyDynamicCast<KyAVObjectPalette>(stream.ResolveLinkID());
    if (m_bBindingLink) m_spLoadedBinding = KyDynamicCast<KyPoseBinding>(stream.ResolveLinkID());
    m_loadedDatas.swap(datas);
}

void KyControllerManager::FinishLinks(KyStream& stream) {
    KyTimeController::FinishLinks(stream);
    // The target's subtree is linked only now. A manager from a file makes
    // its binding, blender and handler from its loaded target and binding,
    // then adds its clips (converted first when they are of older files).
    KyAVObject* target = KyDynamicCast<KyAVObject>(GetTarget());
    KyPointer<KyPoseBinding> binding = m_spLoadedBinding;
    m_spLoadedBinding = nullptr;
    // A palette set by ResolveLinks survives this call. Moving the root transform is not stored in
    // the file, so it is off after loading.
    Init(target, m_bCumulative, binding, false);
    std::vector<KyPointer<KySequenceData>> datas;
    datas.swap(m_loadedDatas);
    for (const auto& data : datas) {
        // Has to come before AddSequenceData, which reads the clip's evaluators and binds them.
        data->FinishLinks(stream);
        AddSequenceData(data);
    }
}

bool KyControllerManager::RegisterForSave(KyStream& stream) {
    if (!KyTimeController::RegisterForSave(stream)) return false;
    // Uses the same filter as SaveBinary: a temporary clip must be left out of both, or a link
    // would be written to an object that was not registered.
    for (const auto& data : m_datas)
        if (data != nullptr && !data->IsTemporary()) data->RegisterForSave(stream);
    if (m_spPalette != nullptr) m_spPalette->RegisterForSave(stream);
    if (m_spBinding != nullptr) m_spBinding->RegisterForSave(stream);
    return true;
}

void KyControllerManager::SaveBinary(KyStream& stream) {
    KyTimeController::SaveBinary(stream);
    stream.Write(static_cast<uint8_t>(m_bCumulative ? 1 : 0));
    uint32_t count = 0;
    // Counts what the next loop writes. The two conditions must stay the same, or a reader would
    // take a wrong number of links.
    for (const auto& data : m_datas) count += data != nullptr && !data->IsTemporary() ? 1 : 0;
    stream.Write(count);
    for (const auto& data : m_datas)
        if (data != nullptr && !data->IsTemporary()) stream.SaveLinkID(data);
    stream.SaveLinkID(m_spPalette);
    stream.SaveLinkID(m_spBinding);
}

// Freed slots do not matter, but order does: A, empty, B equals A, B and differs from B, A.
// Palettes and playing sequences are not compared.
bool KyControllerManager::IsEqual(const KyObject* other) const {
    if (!KyTimeController::IsEqual(other)) return false;
    const auto* manager = static_cast<const KyControllerManager*>(other);
    std::vector<const KySequenceData*> mine;
    std::vector<const KySequenceData*> theirs;
    for (const auto& data : m_datas)
        if (data != nullptr) mine.push_back(data);
    for (const auto& data : manager->m_datas)
        if (data != nullptr) theirs.push_back(data);
    if (mine.size() != theirs.size()) return false;
    for (size_t i = 0; i < mine.size(); ++i)
        if (mine[i] != theirs[i] && !mine[i]->IsEqual(theirs[i])) return false;
    if (m_spBinding == manager->m_spBinding) return true;
    return m_spBinding != nullptr && manager->m_spBinding != nullptr && m_spBinding->IsEqual(manager->m_spBinding);
}

// Only the palette is copied here. The binding, blender, handler and clips wait for FixUpClone,
// which looks up the cloned target in the clone map.
void KyControllerManager::CopyMembers(KyControllerManager* clone, KyCloneContext& context) {
    KyTimeController::CopyMembers(clone, context);
    if (m_spPalette != nullptr) clone->m_spPalette = static_cast<KyAVObjectPalette*>(m_spPalette->Clone(context));
}

void KyControllerManager::FixUpClone(KyCloneContext& context) {
    KyTimeController::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = static_cast<KyControllerManager*>(found);
    // The source palette finds its clone in the map and points it at the
    // cloned nodes; the clone itself is in no map.
    if (m_spPalette != nullptr) m_spPalette->FixUpClone(context);
    KyObject* target = nullptr;
    KyAVObject* clonedTarget =
        GetTarget() != nullptr && context.m_cloneMap.GetAt(GetTarget(), target) ? KyDynamicCast<KyAVObject>(target)
                                                                                : nullptr;
    // The clone gets its own blender and handler but shares this manager's binding. It keeps the
    // palette CopyMembers gave it, since Init replaces only a missing one.
    clone->Init(clonedTarget, m_bCumulative, m_spBinding, false);
    clone->SetPoolLimit(m_usPoolLimit);
    // The clips are shared, not cloned, so a change to one shows in both managers. Temporary clips
    // and playing sequences are not carried over.
    for (const auto& data : m_datas)
        if (data != nullptr && !data->IsTemporary()) clone->AddSequenceData(data);
}
