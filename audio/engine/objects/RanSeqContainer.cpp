// Random and sequence containers: playlists, choice states, the random and
// sequential choices, step plays and their bank items.
//
// Index: [SECTION] generator and loops, [SECTION] playlists,
// [SECTION] choice states, [SECTION] container settings,
// [SECTION] choices, [SECTION] plays, [SECTION] bank item.
#include "audio/engine/objects/RanSeqContainer.h"

#include <algorithm>

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/InternalActions.h"

//===-- [SECTION] generator and loops --------------------------------------===//

namespace {
// Random choices and transition-time offsets in this file draw from this one state, so an added or
// removed draw shifts the results of all later ones.
uint32_t g_containerSeed = 1;
// GetTransitionTime reads the game parameter under this id, and SetParamFromRtpc accepts it
// without passing it on.
constexpr uint32_t kTransitionTimeParam = 4;
}  // namespace

uint32_t AuContainerRandom() {
    // The C library's own recipe, kept here so that nothing else moves it.
    g_containerSeed = g_containerSeed * 1103515245u + 12345u;
    // Drops the low 16 bits and keeps the next 15, so the answer lies in 0..32767. From seed 1 the
    // state becomes 1103527590 and the first answer is 16838. The unsigned product wraps, which is
    // well defined.
    return (g_containerSeed / 65536u) % 32768u;
}

void AuSeedContainerRandom(uint32_t seed) {
    // Storing the same seed again repeats the same run of draws, as long as the calls come in the
    // same order.
    g_containerSeed = seed;
}

// A count of 0 loops without end, 1 plays a single pass, and larger counts are the number of
// passes. A count of 5 gives looping with 5 remaining; 40000 is held at 32767 because the counter
// is a signed 16-bit value.
AuLoopRecord AuLoopRecord::FromLoopCount(uint16_t loopCount) {
    AuLoopRecord loops;
    loops.looping = loopCount != 1;
    loops.infinite = loopCount == 0;
    loops.remaining =
        loopCount > 1 ? static_cast<int16_t>(std::min<uint16_t>(loopCount, 32767)) : 1;
    return loops;
}

//===-- [SECTION] playlists ------------------------------------------------===//

bool CAuPlaylist::Exists(AuUniqueID id) const {
    uint32_t index = 0;
    return IndexOf(id, index);
}

// Finds the first match, which matters for sequences, where an id may occur several times. `index`
// keeps its old value when nothing matches.
bool CAuPlaylist::IndexOf(AuUniqueID id, uint32_t& index) const {
    for (uint32_t i = 0; i < Count(); ++i) {
        if (GetID(i) != id) continue;
        index = i;
        return true;
    }
    return false;
}

CAuRandomPlaylist::CAuRandomPlaylist() {
    m_entries.SetPool(g_DefaultPoolId);
}

// Takes duplicates as they come; AddToPlaylist is what refuses them for random containers.
AURESULT CAuRandomPlaylist::Add(AuUniqueID id, uint8_t weight) {
    Entry* entry = m_entries.AddLast(8);
    if (entry == nullptr) return AU_InsufficientMemory;
    *entry = Entry{id, weight};
    return AU_Success;
}

void CAuRandomPlaylist::Remove(AuUniqueID id) {
    // Walks backwards so that a removal does not shift the entries still to be visited. All
    // matches go.
    for (uint32_t i = m_entries.Length(); i-- > 0;) {
        if (m_entries[i].id == id) m_entries.RemoveAt(i);
    }
}

uint32_t CAuRandomPlaylist::TotalWeight() const {
    uint32_t total = 0;
    for (const Entry& entry : m_entries) total += entry.weight;
    return total;
}

CAuSequencePlaylist::CAuSequencePlaylist() {
    m_ids.SetPool(g_DefaultPoolId);
}

// A sequence has no use for the weight, and it accepts an id it already holds, so one child can
// play at several places.
AURESULT CAuSequencePlaylist::Add(AuUniqueID id, uint8_t /*weight*/) {
    AuUniqueID* slot = m_ids.AddLast(16);
    if (slot == nullptr) return AU_InsufficientMemory;
    *slot = id;
    return AU_Success;
}

void CAuSequencePlaylist::Remove(AuUniqueID id) {
    // Only the first occurrence goes; later repeats of the same id keep their place in the
    // sequence.
    for (uint32_t i = 0; i < m_ids.Length(); ++i) {
        if (m_ids[i] != id) continue;
        m_ids.RemoveAt(i);
        return;
    }
}

//===-- [SECTION] choice states --------------------------------------------===//

void CAuPlaylistState::Destroy() {
    // The state frees itself, so it must come from AuNew on the default pool, and the holder has
    // to clear or drop its pointer afterwards.
    AuDelete(g_DefaultPoolId, this);
}

// Copies position and direction, so that a continuous play can move on without moving the object's
// own state. Null when memory runs out.
CAuPlaylistState* CAuSequenceState::Clone() const {
    auto* copy = AuNew<CAuSequenceState>(g_DefaultPoolId);
    if (copy != nullptr) {
        copy->forward = forward;
        copy->index = index;
    }
    return copy;
}

CAuRandomState::CAuRandomState() {
    history.SetPool(g_DefaultPoolId);
    m_played.SetPool(g_DefaultPoolId);
    m_inHistory.SetPool(g_DefaultPoolId);
}

// Starts with every entry selectable and none played. The bit arrays are sized for `count`, so a
// state is valid only for the playlist length it was made with; ResetPlaylistStates drops states
// when the list changes.
AURESULT CAuRandomState::Init(uint32_t count, uint32_t weight, uint16_t avoidRepeatCount) {
    totalWeight = weight;
    remainingWeight = weight;
    selectable = static_cast<uint16_t>(count);
    remainingInCycle = static_cast<uint16_t>(count);
    // One bit per entry, rounded up to whole bytes: 8 entries take 1 byte and 9 take 2.
    const uint32_t bytes = (count + 7) / 8;
    // Both arrays are reserved up front because the loop below writes through AddLast without
    // checking for null.
    if (!m_played.Reserve(bytes) || !m_inHistory.Reserve(bytes)) return AU_InsufficientMemory;
    for (uint32_t i = 0; i < bytes; ++i) {
        *m_played.AddLast() = 0;
        *m_inHistory.AddLast() = 0;
    }
    // At most four history places are reserved ahead. A longer window grows during the choices,
    // which is why they check AddLast for null.
    const uint32_t historyRoom = std::min<uint32_t>(avoidRepeatCount, 4);
    if (historyRoom != 0 && !history.Reserve(historyRoom)) return AU_InsufficientMemory;
    return AU_Success;
}

CAuPlaylistState* CAuRandomState::Clone() const {
    auto* copy = AuNew<CAuRandomState>(g_DefaultPoolId);
    if (copy == nullptr) return nullptr;
    copy->totalWeight = totalWeight;
    copy->remainingWeight = remainingWeight;
    copy->selectable = selectable;
    copy->remainingInCycle = remainingInCycle;
    // All the room is taken before anything is copied, so the unchecked writes below cannot fail.
    // The two bit arrays have the same length from Init and share one loop.
    bool ok = copy->history.Reserve(history.Length()) &&
              copy->m_played.Reserve(m_played.Length()) &&
              copy->m_inHistory.Reserve(m_inHistory.Length());
    for (uint32_t i = 0; ok && i < history.Length(); ++i) *copy->history.AddLast() = history[i];
    for (uint32_t i = 0; ok && i < m_played.Length(); ++i) {
        *copy->m_played.AddLast() = m_played[i];
        *copy->m_inHistory.AddLast() = m_inHistory[i];
    }
    // A partly filled copy would have counts that do not match its bits, so it is destroyed and
    // the caller gets null.
    if (!ok) {
        copy->Destroy();
        return nullptr;
    }
    return copy;
}

void CAuRandomState::ClearPlayed() {
    // The history bits stay as they are, so the entries chosen last remain blocked when a new
    // cycle starts.
    for (uint8_t& byte : m_played) byte = 0;
}

void CAuRandomState::SetBit(AuArray<uint8_t>& bits, uint32_t index, bool on) {
    // Entry 10 is bit 2 of byte 1, mask 4.
    const auto mask = static_cast<uint8_t>(1u << (index % 8));
    bits[index / 8] =
        static_cast<uint8_t>(on ? (bits[index / 8] | mask) : (bits[index / 8] & ~mask));
}

//===-- [SECTION] container settings ---------------------------------------===//

CAuRandomSequenceContainer* CAuRandomSequenceContainer::Create(AuUniqueID id, Mode mode) {
    auto* container = AuNew<CAuRandomSequenceContainer>(g_DefaultPoolId, id, mode);
    if (container == nullptr) return nullptr;
    // Only a container with a playlist receives its reference and enters the index, so a lookup
    // cannot find one whose setup failed.
    if (container->Init() != AU_Success) {
        AuDelete(g_DefaultPoolId, container);
        return nullptr;
    }
    container->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(container);
    return container;
}

CAuRandomSequenceContainer::CAuRandomSequenceContainer(AuUniqueID id, Mode mode)
    : CAuContainer(id), m_mode(mode) {
    m_objectStates.SetPool(g_DefaultPoolId);
}

CAuRandomSequenceContainer::~CAuRandomSequenceContainer() {
    ReleaseStates();
    m_objectStates.Term();
    AuDelete(g_DefaultPoolId, m_playlist);
}

// Create calls this on a new container that has no playlist yet.
AURESULT CAuRandomSequenceContainer::Init() {
    ReleaseStates();
    m_playlist = MakePlaylist(m_mode);
    return m_playlist != nullptr ? AU_Success : AU_InsufficientMemory;
}

CAuPlaylist* CAuRandomSequenceContainer::MakePlaylist(Mode mode) const {
    if (mode == Random) return AuNew<CAuRandomPlaylist>(g_DefaultPoolId);
    return AuNew<CAuSequencePlaylist>(g_DefaultPoolId);
}

// Drops the per-object states and the global one. The choices make new ones on demand, so this is
// enough to start over.
void CAuRandomSequenceContainer::ReleaseStates() {
    for (ObjectState& entry : m_objectStates) {
        if (entry.state != nullptr) entry.state->Destroy();
    }
    m_objectStates.RemoveAll();
    if (m_globalState != nullptr) m_globalState->Destroy();
    m_globalState = nullptr;
}

// Choice states hold counts, weights and bits derived from the playlist and settings, so a change
// to either has to discard them.
void CAuRandomSequenceContainer::ResetPlaylistStates() {
    ReleaseStates();
    // Play sets this flag. Before the first play there is nothing to stop, which lets bank loading
    // run through the setters cheaply.
    if (!m_hasBeenPlayed) return;
    // What was chosen under the old settings must not go on playing.
    IAuActionHost& host = AuEngineActionHost();
    host.StopPendingActionsOfNode(ID());
    host.StopPausedActionsOfNode(ID());
    AuActionRecord stop;
    stop.kind = AuActionStop;
    (void)ExecuteAction(stop);
}

AURESULT CAuRandomSequenceContainer::SetMode(Mode mode) {
    // The same mode keeps its entries, but a playlist lost to a failed allocation is tried again.
    if (mode == m_mode && m_playlist != nullptr) return AU_Success;
    // The old entries are not carried over, so the mode has to be set before the playlist is
    // filled, as SetInitialValues does.
    AuDelete(g_DefaultPoolId, m_playlist);
    m_mode = mode;
    m_playlist = MakePlaylist(mode);
    // The container is left without a playlist: the Select methods then find no entries and
    // AddToPlaylist answers AU_Fail.
    if (m_playlist == nullptr) return AU_InsufficientMemory;
    // Needed for type safety too: SequenceStateFor and RandomStateFor cast the stored states by
    // the current mode, so a state of the old kind must not survive.
    ResetPlaylistStates();
    return AU_Success;
}

AURESULT CAuRandomSequenceContainer::AddToPlaylist(AuUniqueID id, uint8_t weight) {
    if (m_playlist == nullptr) return AU_Fail;
    // 50 is the weight an entry counts for in an unweighted list. The first different weight
    // switches the draws from equal chances to the stored weights.
    if (weight != 50) m_weighted = true;
    // Random choices track entries by index, one per child, so a repeated id is refused; a
    // sequence may repeat it.
    if (m_mode == Random && m_playlist->Exists(id)) return AU_ElementAlreadyInList;
    const AURESULT result = m_playlist->Add(id, weight);
    if (result == AU_Success) ResetPlaylistStates();
    return result;
}

void CAuRandomSequenceContainer::SetAvoidRepeatCount(uint16_t count) {
    // An unchanged value must return early, because the reset below also stops what the container
    // is playing. The setters that follow keep to the same pattern.
    if (count == m_avoidRepeatCount) return;
    m_avoidRepeatCount = count;
    ResetPlaylistStates();
}

void CAuRandomSequenceContainer::SetRandomMode(RandomMode mode) {
    if (mode == m_randomMode) return;
    m_randomMode = mode;
    ResetPlaylistStates();
}

void CAuRandomSequenceContainer::SetTransitionMode(uint8_t mode) {
    // Masked before the comparison, so 0x12 counts as 2 and does not cause a needless reset.
    mode &= 0xF;
    if (mode == m_transitionMode) return;
    m_transitionMode = mode;
    ResetPlaylistStates();
}

void CAuRandomSequenceContainer::SetResetAtEachPlay(bool reset) {
    if (reset == m_resetAtEachPlay) return;
    m_resetAtEachPlay = reset;
    ResetPlaylistStates();
}

void CAuRandomSequenceContainer::SetContinuous(bool continuous) {
    if (continuous == m_continuous) return;
    m_continuous = continuous;
    ResetPlaylistStates();
}

void CAuRandomSequenceContainer::SetGlobalState(bool global) {
    if (global == m_globalStateOn) return;
    m_globalStateOn = global;
    ResetPlaylistStates();
}

// No reset here: the times are read anew by each GetTransitionTime and have no part in the choice
// states.
void CAuRandomSequenceContainer::SetTransitionTime(float ms, float offsetMin, float offsetMax) {
    m_transitionTime = ms;
    m_transitionOffsetMin = offsetMin;
    m_transitionOffsetMax = offsetMax;
}

float CAuRandomSequenceContainer::GetTransitionTime(AuGameObjectID gameObject) {
    float time = 0.0f;
    if (g_pRTPCMgr != nullptr) {
        // The converted parameter value is scaled by 1000 to join the stored times, which are in
        // milliseconds.
        time = g_pRTPCMgr->GetRTPCConvertedValue(static_cast<IAuRTPCTarget*>(this),
                                                 kTransitionTimeParam, gameObject) *
               1000.0f;
    }
    time += m_transitionTime + m_transitionOffsetMin;
    // With a time of 500, offsets of -100 and 300 and a draw of 16838, the result is 500 - 100 +
    // 0.514 * 400, about 605.5 ms. Equal offsets skip the draw, so the shared generator does not
    // move.
    if (m_transitionOffsetMax != m_transitionOffsetMin) {
        time += static_cast<float>(AuContainerRandom()) / 32767.0f *
                (m_transitionOffsetMax - m_transitionOffsetMin);
    }
    // A negative offset can exceed the base time: 50 with an offset of -200 gives 0, not -150.
    return std::max(time, 0.0f);
}

AURESULT CAuRandomSequenceContainer::SetParamFromRtpc(uint32_t paramId, AuGameObjectID gameObject,
                                                      float newValue, float previousValue,
                                                      const AuArray<AuGameObjectID>* exceptions) {
    // The transition time is fetched when needed, so a change has nothing to push. Answering here
    // also keeps the id from the base, which reports ids that are not its properties as failures.
    if (paramId == kTransitionTimeParam) return AU_Success;
    return CAuContainer::SetParamFromRtpc(paramId, gameObject, newValue, previousValue, exceptions);
}

void CAuRandomSequenceContainer::ForgetGameObject(AuGameObjectID gameObject) {
    CAuContainer::ForgetGameObject(gameObject);
    for (uint32_t i = 0; i < m_objectStates.Length(); ++i) {
        // StateSlot searches before it adds, so an object has at most one entry and the loop can
        // end at the first match. The global state is left alone.
        if (m_objectStates[i].gameObject != gameObject) continue;
        if (m_objectStates[i].state != nullptr) m_objectStates[i].state->Destroy();
        m_objectStates.RemoveAt(i);
        return;
    }
}

//===-- [SECTION] choices --------------------------------------------------===//

CAuPlaylistState** CAuRandomSequenceContainer::StateSlot(AuGameObjectID gameObject) {
    // Answers the place where the state pointer is kept, not the state. A null answer means no
    // memory for an entry; a slot holding null means the state has yet to be made.
    if (m_globalStateOn) return &m_globalState;
    for (ObjectState& entry : m_objectStates) {
        if (entry.gameObject == gameObject) return &entry.state;
    }
    // The answer points into this array, so it must be used before another entry is added or
    // removed.
    ObjectState* entry = m_objectStates.AddLast(8);
    if (entry == nullptr) return nullptr;
    *entry = ObjectState{gameObject, nullptr};
    // The registry tells the container when the object goes, so that its
    // state goes with it.
    if (CAuRegisteredObj* object =
            g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObjAndAddref(gameObject) : nullptr) {
        (void)object->AddModifiedNode(ID());
        // Gives back the reference taken by the lookup; the container keeps no hold on the object.
        CAuRegistryMgr::ReleaseObject(object);
    }
    return &entry->state;
}

CAuSequenceState* CAuRandomSequenceContainer::SequenceStateFor(AuGameObjectID gameObject) {
    CAuPlaylistState** slot = StateSlot(gameObject);
    if (slot == nullptr) return nullptr;
    // If this allocation fails the slot stays null, the caller gets null, and the next request
    // tries again.
    if (*slot == nullptr) *slot = AuNew<CAuSequenceState>(g_DefaultPoolId);
    return static_cast<CAuSequenceState*>(*slot);
}

CAuRandomState* CAuRandomSequenceContainer::NewRandomState() const {
    auto* state = AuNew<CAuRandomState>(g_DefaultPoolId);
    if (state == nullptr) return nullptr;
    const uint32_t count = m_playlist->Count();
    // Unweighted entries count 50 each, so four of them total 200. UpdateHistory and RandomChoice
    // subtract the same 50, which keeps the sums in step.
    const uint32_t weight = m_weighted ? m_playlist->TotalWeight() : 50 * count;
    if (state->Init(count, weight, m_avoidRepeatCount) != AU_Success) {
        state->Destroy();
        return nullptr;
    }
    return state;
}

CAuRandomState* CAuRandomSequenceContainer::RandomStateFor(AuGameObjectID gameObject) {
    CAuPlaylistState** slot = StateSlot(gameObject);
    if (slot == nullptr) return nullptr;
    if (*slot == nullptr) *slot = NewRandomState();
    return static_cast<CAuRandomState*>(*slot);
}

bool CAuRandomSequenceContainer::IsEligible(const CAuRandomState& state, uint32_t index) const {
    // Shuffle keeps out what this cycle has played and what the history holds. Standard ignores
    // the played bits and looks at the history alone, and only when repeats are to be avoided.
    if (m_randomMode == Shuffle) return !state.IsPlayed(index) && !state.IsInHistory(index);
    return m_avoidRepeatCount == 0 || !state.IsInHistory(index);
}

// Called when a pass ends; tells whether another may start. The count includes the pass just
// finished: from 3 it goes to 2, 1 and 0, so three passes play. Infinite loops are not counted
// down.
bool CAuRandomSequenceContainer::NextLoop(AuLoopRecord* loops) {
    if (!loops->looping) return false;
    if (loops->infinite) return true;
    return --loops->remaining > 0;
}

// Draws one entry and updates the state for the next draw. `ok` turns false when the loops are
// used up or nothing can be drawn; the returned 0 is then not a choice. A null `loops`, as in step
// plays, lets cycles follow each other without end.
uint16_t CAuRandomSequenceContainer::RandomChoice(CAuRandomState& state, AuLoopRecord* loops,
                                                  bool& ok) {
    ok = true;
    const uint32_t count = m_playlist->Count();
    if (state.remainingInCycle == 0) {
        if (loops != nullptr && !NextLoop(loops)) {
            ok = false;
            return 0;
        }
        // A new cycle frees all entries except those still in the history: with five entries and a
        // history of one, four are selectable.
        state.remainingInCycle = static_cast<uint16_t>(count);
        state.ClearPlayed();
        state.selectable = static_cast<uint16_t>(count);
        // Shuffle has removed the weight of the played entries, so it is rebuilt here as the total
        // less the history's share. Standard needs no rebuild, since UpdateHistory adds and
        // removes weight in pairs.
        if (m_randomMode == Shuffle) {
            uint32_t held = 0;
            for (uint16_t h : state.history) held += m_weighted ? m_playlist->GetWeight(h) : 50;
            state.remainingWeight = state.totalWeight - std::min(held, state.totalWeight);
        }
        state.selectable = static_cast<uint16_t>(state.selectable - state.history.Length());
    }
    auto weightOf = [&](uint32_t i) -> uint32_t {
        return m_weighted ? m_playlist->GetWeight(i) : 1;
    };
    // Every weight 0, or every entry kept out: there is nothing to draw
    // from, and a modulo by 0 would be undefined.
    const uint32_t range = m_weighted ? state.remainingWeight : state.selectable;
    if (range == 0 || static_cast<int16_t>(state.selectable) <= 0) {
        ok = false;
        return 0;
    }
    const auto drawn = static_cast<uint16_t>(AuContainerRandom() % range);
    // Starting at -1 gives an entry of weight w exactly w draws and one of weight 0 none. Weights
    // 10, 0 and 30 make a range of 40: draws 0 to 9 take the first entry, 10 to 39 the third.
    int64_t accumulated = -1;
    uint32_t chosen = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsEligible(state, i)) continue;
        accumulated += weightOf(i);
        if (accumulated >= drawn) {
            chosen = i;
            break;
        }
    }
    // The eligible entries did not add up to the draw, so there is no valid index to hand out.
    if (chosen == count) {
        ok = false;
        return 0;
    }
    const auto index = static_cast<uint16_t>(chosen);
    if (m_randomMode == Standard) {
        // Only the first play of an entry counts towards the cycle, which therefore ends once all
        // have been heard. With three entries, A A B C is one cycle of four draws.
        if (!state.IsPlayed(index)) {
            state.SetPlayed(index, true);
            --state.remainingInCycle;
        }
        (void)UpdateHistory(state, index);
        return index;
    }
    const uint32_t weight = m_weighted ? m_playlist->GetWeight(index) : 50;
    // The smaller of the two is subtracted so that the unsigned sum stops at 0 and cannot wrap.
    state.remainingWeight -= std::min(weight, state.remainingWeight);
    --state.selectable;
    --state.remainingInCycle;
    state.SetPlayed(index, true);
    uint16_t* slot = state.history.AddLast(1);
    if (slot == nullptr) {
        // Without room in the history the counts would drift, so the next call is made to start a
        // new cycle, which works them out again. The entry drawn still plays.
        state.remainingInCycle = 0;
        return index;
    }
    *slot = index;
    state.SetInHistory(index, true);
    // Shuffle always remembers at least one entry, so the last of one cycle is not the first of
    // the next.
    const uint32_t window = m_avoidRepeatCount != 0 ? m_avoidRepeatCount : 1;
    // Capped below the entry count so that the history cannot block the whole list: a window of 5
    // over three entries becomes 2.
    const uint32_t limit = std::min(window, count - 1);
    if (state.history.Length() > limit) {
        const uint16_t oldest = state.history[0];
        state.history.RemoveAt(0);
        state.SetInHistory(oldest, false);
        // An entry leaving the history becomes selectable only if this cycle has not played it.
        // When A ended the last cycle and B is drawn now, A leaves and its weight returns; an
        // entry already played now waits for the next cycle.
        if (!state.IsPlayed(oldest)) {
            state.remainingWeight += m_weighted ? m_playlist->GetWeight(oldest) : 50;
            ++state.selectable;
        }
    }
    return index;
}

// Records a choice for standard mode, both for draws and for the replacement search in SelectStep.
// The chosen entry leaves the pool and, once the window is full, the oldest one comes back.
AURESULT CAuRandomSequenceContainer::UpdateHistory(CAuRandomState& state, uint16_t index) {
    if (m_avoidRepeatCount == 0) return AU_Success;
    const uint32_t weight = m_weighted ? m_playlist->GetWeight(index) : 50;
    --state.selectable;
    uint16_t* slot = state.history.AddLast(1);
    if (slot == nullptr) {
        // The selectable count has already been lowered; ending the cycle makes RandomChoice
        // rebuild it.
        state.remainingInCycle = 0;
        return AU_Fail;
    }
    *slot = index;
    state.SetInHistory(index, true);
    state.remainingWeight -= std::min(weight, state.remainingWeight);
    const uint32_t limit = std::min<uint32_t>(m_avoidRepeatCount, m_playlist->Count() - 1);
    if (state.history.Length() > limit) {
        const uint16_t oldest = state.history[0];
        state.history.RemoveAt(0);
        state.SetInHistory(oldest, false);
        // Unlike shuffle, this needs no look at the played bits, because standard mode lets played
        // entries be drawn again.
        ++state.selectable;
        state.remainingWeight += m_weighted ? m_playlist->GetWeight(oldest) : 50;
    }
    return AU_Success;
}

// Moves one place and answers it. An index of -1 stands before the first child, so the first step
// gives 0. The turning points rely on at least two entries; the callers handle shorter lists
// themselves.
uint16_t CAuRandomSequenceContainer::SequenceStep(CAuSequenceState& state, AuLoopRecord* loops,
                                                  bool& ok) {
    ok = true;
    const auto count = static_cast<int32_t>(m_playlist->Count());
    if (state.forward) {
        if (state.index + 1 != count) {
            ++state.index;
        } else if (m_reverseAtEnd) {
            // The last child is not repeated at the turn: three entries play as 0 1 2 1 0 1 2.
            --state.index;
            state.forward = false;
        } else {
            state.index = 0;
            // The position is already back at the start when the loops run out, so the state stays
            // usable although this call reports the end.
            if (loops != nullptr && !NextLoop(loops)) ok = false;
        }
    } else if (state.index != 0) {
        --state.index;
    } else {
        // Child 0 was just played, so the way forward resumes at 1. A pass in this mode is the
        // trip out and back, and it is counted here.
        state.index = 1;
        state.forward = true;
        if (loops != nullptr && !NextLoop(loops)) ok = false;
    }
    return ok ? static_cast<uint16_t>(state.index) : 0;
}

namespace {

// A child found carries a reference that the caller must release. Null means there is no index or
// the child is not loaded.
CAuAudioNode* FindChild(AuUniqueID id) {
    return g_pIndex != nullptr
               ? static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id))
               : nullptr;
}

}  // namespace

CAuAudioNode* CAuRandomSequenceContainer::SelectStep(AuGameObjectID gameObject, uint16_t& index,
                                                     AuUniqueID& id) {
    const uint32_t count = m_playlist != nullptr ? m_playlist->Count() : 0;
    if (count == 0) return nullptr;
    // A single child needs no state and ignores repeat avoidance, which would otherwise block it.
    if (count == 1) {
        index = 0;
        id = m_playlist->GetID(0);
        return FindChild(id);
    }
    CAuSequenceState* sequence = nullptr;
    CAuRandomState* random = nullptr;
    if (m_mode == Sequence) {
        sequence = SequenceStateFor(gameObject);
        if (sequence == nullptr) return nullptr;
    } else {
        random = RandomStateFor(gameObject);
        if (random == nullptr) return nullptr;
    }
    bool linear = false;
    uint16_t chosen = 0;
    // A chosen child may not be loaded, so up to one try per entry is made before giving up.
    for (uint32_t attempt = 0; attempt < count; ++attempt) {
        if (!linear) {
            bool ok = true;
            chosen = sequence != nullptr ? SequenceStep(*sequence, nullptr, ok)
                                         : RandomChoice(*random, nullptr, ok);
            if (!ok) return nullptr;
        } else {
            // The next eligible entry after the one that was not loaded.
            bool found = false;
            for (uint32_t step = 0; step < count && !found; ++step) {
                // The search wraps: from entry 3 of four it goes on to 0. Entries in the history
                // are passed over.
                chosen = static_cast<uint16_t>((chosen + 1) % count);
                found = IsEligible(*random, chosen);
            }
            if (!found) return nullptr;
            (void)UpdateHistory(*random, chosen);
        }
        id = m_playlist->GetID(chosen);
        if (CAuAudioNode* child = FindChild(id)) {
            index = chosen;
            return child;
        }
        // A standard draw could hit the same missing child again, so it changes to the search
        // above. Sequences and shuffle draw again, since each of their steps already moves past
        // the missing entry.
        if (attempt == 0 && m_mode == Random && m_randomMode == Standard) linear = true;
    }
    return nullptr;
}

// Chooses for a play that goes on by itself. `slot` holds that play's state and is filled at the
// first call; `loops` counts its passes. Null ends the choice, either because the loops are used
// up or because the child is not loaded.
CAuAudioNode* CAuRandomSequenceContainer::SelectContinuous(AuGameObjectID gameObject,
                                                           uint16_t& index, AuUniqueID& id,
                                                           CAuPlaylistState*& slot,
                                                           AuLoopRecord& loops) {
    const uint32_t count = m_playlist != nullptr ? m_playlist->Count() : 0;
    if (count == 0) return nullptr;
    if (count == 1) {
        // With one child each play is a pass, so the count drops here and not in NextLoop: a count
        // of 3 gives three plays.
        if (loops.remaining <= 0) return nullptr;
        if (!loops.infinite) --loops.remaining;
        index = 0;
        id = m_playlist->GetID(0);
        return FindChild(id);
    }
    bool ok = true;
    uint16_t chosen = 0;
    if (m_mode == Sequence) {
        if (slot == nullptr) {
            if (!m_resetAtEachPlay) {
                CAuSequenceState* own = SequenceStateFor(gameObject);
                // A copy lets several plays of one object advance separately, each from where the
                // object stood.
                slot = own != nullptr ? own->Clone() : nullptr;
            } else {
                auto* fresh = AuNew<CAuSequenceState>(g_DefaultPoolId);
                if (fresh != nullptr && m_globalState != nullptr) {
                    auto* global = static_cast<CAuSequenceState*>(m_globalState);
                    // An existing global position is used once: this play continues from it, and
                    // resetting it to -1 makes the next one start at the first child.
                    fresh->index = global->index;
                    global->index = -1;
                }
                slot = fresh;
            }
            if (slot == nullptr) return nullptr;
        }
        auto* state = static_cast<CAuSequenceState*>(slot);
        chosen = SequenceStep(*state, &loops, ok);
        if (ok && !m_resetAtEachPlay) {
            // A later play of the object picks up at the child chosen now.
            if (CAuSequenceState* own = SequenceStateFor(gameObject)) {
                // Stores the place one step before the chosen child in the direction of travel, so
                // the next step lands on it. Going forward, child 2 is stored as 1; going back,
                // child 2 is stored as 3.
                int32_t stored = state->forward ? chosen - 1 : chosen + 1;
                bool forward = state->forward;
                if (stored == static_cast<int32_t>(count) - 1 && !m_reverseAtEnd) stored = -1;
                if (stored == 0 && !forward) forward = true;
                own->index = static_cast<int16_t>(stored);
                own->forward = forward;
            }
        }
    } else {
        // A random play draws from a state of its own, so its history and cycle are separate from
        // those of the object's step plays.
        if (slot == nullptr) slot = NewRandomState();
        if (slot == nullptr) return nullptr;
        chosen = RandomChoice(*static_cast<CAuRandomState*>(slot), &loops, ok);
    }
    if (!ok) return nullptr;
    index = chosen;
    id = m_playlist->GetID(chosen);
    return FindChild(id);
}

//===-- [SECTION] plays ----------------------------------------------------===//

AURESULT CAuRandomSequenceContainer::Play(const AuActionPlayRequest& request) {
    // Set before anything can fail, so that later setting changes know they may have sounds to
    // stop.
    m_hasBeenPlayed = true;
    if (m_continuous) {
        const AuContinuousPlayHooks* hooks = AuGetContinuousPlayHooks();
        if (hooks == nullptr || hooks->playContinuous == nullptr) return AU_Fail;
        return hooks->playContinuous(*this, request);
    }
    uint16_t index = 0;
    AuUniqueID id = 0;
    CAuAudioNode* child = SelectStep(request.gameObject, index, id);
    if (child == nullptr) {
        // When nothing can be chosen, a follow-on list still gets its turn; without one the play
        // fails.
        return request.followOn != nullptr ? AuPlayNextInFollowOnList(request) : AU_Fail;
    }
    // The index is added to a local copy, so the caller's history stays unchanged. The copied
    // request points at this local only while the child is being started.
    AuPlayHistory history = request.history != nullptr ? *request.history : AuPlayHistory{};
    AuAppendPlayHistory(history, index, false);
    AuActionPlayRequest copy = request;
    copy.history = &history;
    const AURESULT result = AuPlayChildNode(*child, copy);
    // Returns the reference that SelectStep obtained, whatever the play answered.
    child->Release();
    return result;
}

//===-- [SECTION] bank item ------------------------------------------------===//

AURESULT CAuRandomSequenceContainer::SetInitialValues(AuItemCursor& cursor) {
    AuUniqueID id = 0;
    if (!cursor.Read(id)) return AU_BankReadShort;
    AURESULT result = SetNodeBaseParams(cursor, false, false, AuLoadingBankHasMotion());
    if (result != AU_Success) return result;
    uint16_t loopCount = 1;
    float time = 0.0f;
    float offsetMin = 0.0f;
    float offsetMax = 0.0f;
    uint16_t avoidRepeat = 0;
    uint8_t modes[4] = {};  // transition mode, random mode, mode, unused
    uint8_t flags[4] = {};  // reset at each play, reverse at end, continuous, global state
    if (!cursor.Read(loopCount) || !cursor.Read(time) || !cursor.Read(offsetMin) ||
        !cursor.Read(offsetMax) || !cursor.Read(avoidRepeat) || !cursor.Read(modes) ||
        !cursor.Read(flags)) {
        return AU_BankReadShort;
    }
    // Comes before the playlist is read, because a change of mode replaces the playlist with an
    // empty one.
    if ((result = SetMode(modes[2] == 0 ? Random : Sequence)) != AU_Success) return result;
    m_loopCount = loopCount;
    SetTransitionTime(time, offsetMin, offsetMax);
    SetAvoidRepeatCount(avoidRepeat);
    SetTransitionMode(modes[0]);
    SetRandomMode(modes[1] == 0 ? Standard : Shuffle);
    SetResetAtEachPlay(flags[0] != 0);
    SetReverseAtEnd(flags[1] != 0);
    SetContinuous(flags[2] != 0);
    SetGlobalState(flags[3] != 0);
    if ((result = ReadChildren(cursor)) != AU_Success) return result;

    uint16_t entries = 0;
    constexpr uint32_t kEntryBytes = 5;
    // The whole list is checked at once, 5 bytes per entry for id and weight, so three entries
    // need 15. A short item is refused before any entry is added.
    if (!cursor.Read(entries) || !cursor.Has(uint64_t{entries} * kEntryBytes)) {
        return AU_BankReadShort;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        AuUniqueID child = 0;
        uint8_t weight = 0;
        (void)cursor.Read(child);  // the room was checked above
        (void)cursor.Read(weight);
        result = AddToPlaylist(child, weight);
        // A repeated id in a random container ends the load here with AU_ElementAlreadyInList.
        if (result != AU_Success) return result;
    }
    return AU_Success;
}

namespace {

AURESULT ReadRanSeqItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                        bool /*existing*/) {
    AuItemCursor cursor(body, size);
    // The cast holds because the reader registered below creates this same type for these items.
    return static_cast<CAuRandomSequenceContainer*>(object)->SetInitialValues(cursor);
}

}  // namespace

void AuInstallRanSeqContainerReader() {
    // Static because the bank manager is handed its address, which has to outlive this call.
    static const AuBankItemReader reader{AuIdxAudioNode,
                                         [](AuUniqueID id) -> CAuIndexedObject* {
                                             // Sequence is only a starting mode; SetInitialValues
                                             // replaces it with the one in the item.
                                             return CAuRandomSequenceContainer::Create(
                                                 id, CAuRandomSequenceContainer::Sequence);
                                         },
                                         ReadRanSeqItem, nullptr, false};
    CAuBankMgr::SetItemReader(AuBankItem_RanSeqContainer, &reader);
}
