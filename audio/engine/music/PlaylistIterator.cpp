// The playlist walk: frames of groups, sequence and random selections, the
// step groups' saved states, and jumps to an item.
//
// Index: [SECTION] tree, [SECTION] frames and states, [SECTION] walk,
// [SECTION] selections, [SECTION] planning, [SECTION] jumps.
#include "audio/engine/music/PlaylistIterator.h"

#include <algorithm>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/music/MusicTransitionNodes.h"
#include "audio/engine/objects/RanSeqContainer.h"

namespace {

// A sequence state keeps its index in 16 bits, -1 before the first child;
// a random state counts its children in 16 bits.
constexpr uint32_t kMaxGroupChildren = 0x7FFF;

// Selections in one walk. A legitimate walk passes each item a few times;
// this only stops trees that would select empty groups forever (a random
// group whose weights all are 0 and whose first child is empty).
constexpr uint32_t kWalkStepsPerItem = 8;
// The floor decides for playlists of up to 512 items (8 x 512 = 4096); one of 600 items may take
// 4800 steps.
constexpr uint32_t kWalkStepsMinimum = 4096;

}  // namespace

CAuPlaylistIterator::CAuPlaylistIterator(CAuMusicPlaylistCntr& container) : m_container(container) {
    m_frames.SetPool(g_DefaultPoolId);
    m_backups.SetPool(g_DefaultPoolId);
}

CAuPlaylistIterator::~CAuPlaylistIterator() {
    ReleaseStack();
    // A plan that was never committed leaves no trace: the step groups get back the states they
    // had before it.
    if (m_planning) Rollback();
    m_frames.Term();
    m_backups.Term();
}

//===-- [SECTION] tree -----------------------------------------------------===//

const AuMusicPlaylistItem& CAuPlaylistIterator::Item(uint32_t index) const {
    return m_container.PlaylistItem(index);
}

uint32_t CAuPlaylistIterator::ChildOf(const AuMusicPlaylistItem& group, uint32_t n) const {
    return m_container.PlaylistChild(group, n);
}

// The types pair up: 0 and 1 select in sequence, 2 and 3 at random. Of each pair the odd one is
// the step group, whose state lives in the container and outlasts the frame.
bool CAuPlaylistIterator::IsStepGroup(const AuMusicPlaylistItem& item) const {
    return item.rsType == 1 || item.rsType == 3;
}

// True when the item is a segment or has one anywhere below it. The walk uses this to pass over
// groups that would give it nothing.
bool CAuPlaylistIterator::CanPlay(uint32_t index) const {
    const AuMusicPlaylistItem& item = Item(index);
    if (item.segmentId != 0) return true;
    if (item.childCount == 0) return false;
    // The tree is stored depth first, so a group's descendants follow it in
    // one run; parents always come before their children.
    const uint32_t count = m_container.PlaylistItemCount();
    for (uint32_t j = index + 1; j < count; ++j) {
        // Climbs from j until it is no longer below index. For index 1, an item 3 with parent 2,
        // whose parent is 1, climbs to 1 and belongs to the group; an item 4 with parent 0 stops
        // at 0, which ends the run of descendants.
        uint32_t up = Item(j).parent;
        while (up != AuMusicPlaylistItem::kNoParent && up > index) up = Item(up).parent;
        if (up != index) return false;
        if (Item(j).segmentId != 0) return true;
    }
    return false;
}

void CAuPlaylistIterator::MakeCurrent(uint32_t index) {
    const AuMusicPlaylistItem& item = Item(index);
    m_segmentId = item.segmentId;
    m_playlistItemId = item.playlistItemId;
    m_leafLoopsLeft = item.loopCount;
    m_valid = m_segmentId != 0;
}

// m_valid is left alone on purpose: valid with segment id 0 is how the iterator says that the
// playlist has ended, while invalid means that there is nothing left to plan.
void CAuPlaylistIterator::ClearCurrent() {
    m_segmentId = 0;
    m_playlistItemId = 0;
    m_leafLoopsLeft = 0;
}

//===-- [SECTION] frames and states ----------------------------------------===//

bool CAuPlaylistIterator::PushFrame(uint32_t group) {
    const AuMusicPlaylistItem& item = Item(group);
    // An unknown type is refused because the later casts rely on it, and a larger group because
    // its positions would not fit the 16-bit states.
    if (item.rsType > 3 || item.childCount > kMaxGroupChildren) return false;
    Frame frame{group, item.loopCount, kCounting, nullptr};
    if (item.loopCount == 0) frame.flags |= kEndless;
    if (IsStepGroup(item)) {
        // A step group never ends by itself: its visits end it.
        frame.flags |= kEndless;
    } else {
        // Groups that are not step groups start afresh each time they are entered, so the frame
        // owns their state and PopFrame destroys it.
        frame.ownState = NewState(item);
        if (frame.ownState == nullptr) return false;
    }
    Frame* slot = m_frames.AddLast(5);
    if (slot == nullptr) {
        if (frame.ownState != nullptr) frame.ownState->Destroy();
        return false;
    }
    *slot = frame;
    return true;
}

void CAuPlaylistIterator::PopFrame() {
    const uint32_t top = m_frames.Length() - 1;
    if (m_frames[top].ownState != nullptr) m_frames[top].ownState->Destroy();
    m_frames.RemoveAt(top);
}

void CAuPlaylistIterator::ReleaseStack() {
    while (m_frames.Length() != 0) PopFrame();
}

CAuPlaylistState* CAuPlaylistIterator::NewState(const AuMusicPlaylistItem& group) const {
    if (group.rsType == 0 || group.rsType == 1) return AuNew<CAuSequenceState>(g_DefaultPoolId);
    auto* state = AuNew<CAuRandomState>(g_DefaultPoolId);
    if (state == nullptr) return nullptr;
    uint32_t total = 0;
    // The total covers all children, including those of weight 0, which a weighted draw cannot
    // pick.
    for (uint32_t i = 0; i < group.childCount; ++i) total += ChildWeight(group, i);
    if (state->Init(group.childCount, total, group.avoidRepeatCount) != AU_Success) {
        state->Destroy();
        return nullptr;
    }
    return state;
}

// The one way to a state that is about to change. The backup is made before the container's state
// is fetched or created, so a rollback also undoes the creation of a state.
CAuPlaylistState* CAuPlaylistIterator::StateToChange(Frame& frame) {
    if (frame.ownState != nullptr) return frame.ownState;
    if (!SaveBeforeChange(frame.group)) return nullptr;
    CAuPlaylistState* state = m_container.GroupState(frame.group);
    if (state == nullptr) {
        state = NewState(Item(frame.group));
        if (state == nullptr) return nullptr;
        m_container.SetGroupState(frame.group, state);
    }
    return state;
}

//===-- [SECTION] walk -----------------------------------------------------===//

CAuPlaylistIterator::Walked CAuPlaylistIterator::Walk(bool returning) {
    const uint32_t steps =
        std::max(kWalkStepsMinimum, kWalkStepsPerItem * m_container.PlaylistItemCount());
    for (uint32_t step = 0; step < steps; ++step) {
        if (m_frames.Length() == 0) return Walked::Ended;
        // Taken anew in each step, since pushing and popping frames change the stack and may move
        // it.
        Frame& top = m_frames[m_frames.Length() - 1];
        if (returning && IsStepGroup(Item(top.group))) {
            // One child per visit unless the group's loops ask for more.
            if (top.loopsLeft == 1) {
                // The child just finished was the last this visit allows. A step group with a loop
                // count of 3 plays three children: the count goes 3, 2, 1 between them and the
                // group is left after the third. A count of 0 never gets here, so the group is
                // never left.
                PopFrame();
                continue;
            }
            if (top.loopsLeft > 1) --top.loopsLeft;
        }
        uint32_t position = 0;
        switch (Select(top, position)) {
            case Picked::Failed:
                return Walked::Failed;
            case Picked::Done:
                PopFrame();
                // The finished group counts as a finished child of its parent, so a step group
                // above spends one of its loops on it.
                returning = true;
                continue;
            case Picked::Child:
                break;
        }
        const uint32_t child = ChildOf(Item(top.group), position);
        if (Item(child).segmentId != 0) {
            MakeCurrent(child);
            return Walked::Segment;
        }
        // An empty group does not count: its parent selects again.
        returning = false;
        if (!CanPlay(child)) continue;
        if (!PushFrame(child)) return Walked::Failed;
    }
    // The step limit is reached without a segment. This counts as a failure, not as the end of the
    // playlist.
    return Walked::Failed;
}

AURESULT CAuPlaylistIterator::Start() {
    ReleaseStack();
    ClearCurrent();
    // Set before the first selection, so every step group that the walk changes is backed up
    // first.
    m_planning = true;
    m_valid = false;
    if (m_container.PlaylistItemCount() == 0 || !CanPlay(0)) return AU_Fail;
    // The root may itself be a segment; then no frame is needed, and the walk after its loops ends
    // on the empty stack.
    if (Item(0).segmentId != 0) {
        MakeCurrent(0);
        return AU_Success;
    }
    if (!PushFrame(0)) return AU_Fail;
    if (Walk(false) == Walked::Segment) return AU_Success;
    ReleaseStack();
    return AU_Fail;
}

AURESULT CAuPlaylistIterator::Advance() {
    // At the end or when invalid there is nowhere to go, and that is no failure.
    if (!m_valid || m_segmentId == 0) return AU_Success;
    // The same segment again. With a loop count of 3, two calls repeat it and the third walks on.
    if (m_leafLoopsLeft > 1) {
        --m_leafLoopsLeft;
        return AU_Success;
    }
    // A loop count of 0 repeats the segment endlessly; only a jump leaves it.
    if (m_leafLoopsLeft == 0) return AU_Success;
    ClearCurrent();
    // The end of the walk is a success too: the segment id is then 0 and the iterator stays valid,
    // so that the end can still be planned.
    if (Walk(true) != Walked::Failed) return AU_Success;
    ReleaseStack();
    ClearCurrent();
    m_valid = false;
    return AU_Fail;
}

//===-- [SECTION] selections -----------------------------------------------===//

CAuPlaylistIterator::Picked CAuPlaylistIterator::Select(Frame& frame, uint32_t& position) {
    // Selecting always changes the state, so it is fetched for writing. The casts below hold
    // because NewState splits the types in the same way.
    CAuPlaylistState* state = StateToChange(frame);
    if (state == nullptr) return Picked::Failed;
    const uint32_t rsType = Item(frame.group).rsType;
    if (rsType == 0 || rsType == 1) {
        return SelectInSequence(frame, *static_cast<CAuSequenceState*>(state), position);
    }
    return SelectAtRandom(frame, *static_cast<CAuRandomState*>(state), position);
}

CAuPlaylistIterator::Picked CAuPlaylistIterator::SelectInSequence(Frame& frame,
                                                                  CAuSequenceState& state,
                                                                  uint32_t& position) const {
    const uint32_t count = Item(frame.group).childCount;
    // The index is that of the last child played, -1 before the first, so a new state begins with
    // child 0.
    const int32_t next = int32_t{state.index} + 1;
    if (next >= 0 && static_cast<uint32_t>(next) < count) {
        state.index = static_cast<int16_t>(next);
        position = static_cast<uint32_t>(next);
        return Picked::Child;
    }
    // Past the last child the sequence wraps. Three children with a loop count of 2 play 0, 1, 2,
    // 0, 1, 2, and the next call is done. Step groups are endless here, as Walk counts their
    // loops.
    state.index = 0;
    position = 0;
    if ((frame.flags & kEndless) != 0) return Picked::Child;
    if ((frame.flags & kCounting) != 0 && frame.loopsLeft > 1) {
        --frame.loopsLeft;
        return Picked::Child;
    }
    return Picked::Done;
}

uint32_t CAuPlaylistIterator::ChildWeight(const AuMusicPlaylistItem& group,
                                          uint32_t position) const {
    return Item(ChildOf(group, position)).weight;
}

CAuPlaylistIterator::Picked CAuPlaylistIterator::SelectAtRandom(Frame& frame, CAuRandomState& state,
                                                                uint32_t& position) {
    const AuMusicPlaylistItem& group = Item(frame.group);
    const uint32_t count = group.childCount;
    // A cycle has run out. Starting another costs one loop, unless the group is endless.
    if (state.remainingInCycle == 0) {
        if ((frame.flags & kEndless) == 0) {
            if ((frame.flags & kCounting) == 0 || frame.loopsLeft <= 1) return Picked::Done;
            --frame.loopsLeft;
        }
        state.remainingInCycle = static_cast<uint16_t>(count);
        state.ClearPlayed();
        if (group.isShuffle) {
            // Children still in the history stay barred at the start of the new cycle, so their
            // weight is not in the pool yet; RecordRandomPick adds it when they leave the history.
            // Groups without shuffle carry their pool on from cycle to cycle.
            uint32_t held = 0;
            for (uint16_t h : state.history) held += ChildWeight(group, h);
            state.remainingWeight = state.totalWeight - std::min(held, state.totalWeight);
        }
        state.selectable = static_cast<uint16_t>(count - std::min(count, state.history.Length()));
    }
    auto selectable = [&](uint32_t i) {
        if (group.isShuffle) return !state.IsPlayed(i) && !state.IsInHistory(i);
        return group.avoidRepeatCount == 0 || !state.IsInHistory(i);
    };
    // With every weight 0 or every child kept out there is nothing to draw
    // from; the cycle ends and the first child plays.
    const uint32_t range = group.usesWeights ? state.remainingWeight : state.selectable;
    position = count;
    if (range != 0) {
        const uint32_t drawn = AuContainerRandom() % range;
        // Starting at -1 gives each child as many draws as its weight. Weights 50, 30 and 20 raise
        // the sum to 49, 79 and 99, so a draw of 49 takes the first child and 50 the second. A
        // leading child of weight 0 leaves the sum at -1 and is never hit.
        int64_t sum = -1;
        for (uint32_t i = 0; i < count; ++i) {
            if (!selectable(i)) continue;
            sum += group.usesWeights ? ChildWeight(group, i) : 1;
            if (sum >= int64_t{drawn}) {
                position = i;
                break;
            }
        }
    }
    if (position == count) {
        // This pick is not recorded in the history. The next selection opens a new cycle, or ends
        // the group if no loops are left.
        state.remainingInCycle = 0;
        position = 0;
        return Picked::Child;
    }
    return RecordRandomPick(group, state, position) ? Picked::Child : Picked::Failed;
}

// Keeps the pool in step with the flags: remainingWeight and selectable must cover just the
// children that the next draw may take, or the draw would run past the last of them.
bool CAuPlaylistIterator::RecordRandomPick(const AuMusicPlaylistItem& group, CAuRandomState& state,
                                           uint32_t position) {
    const uint32_t count = group.childCount;
    const uint32_t weight = ChildWeight(group, position);
    const auto index = static_cast<uint16_t>(position);
    uint32_t limit = 0;
    if (group.isShuffle) {
        state.remainingWeight -= std::min(weight, state.remainingWeight);
        if (state.selectable != 0) --state.selectable;
        if (state.remainingInCycle != 0) --state.remainingInCycle;
        state.SetPlayed(position, true);
        // At least one child is kept back, so a shuffle does not open a cycle with the child that
        // closed the last one. The cap of count - 1 leaves something to draw: with four children,
        // a setting of 0 gives 1 and a setting of 6 gives 3.
        limit = std::min<uint32_t>(std::max<uint32_t>(group.avoidRepeatCount, 1), count - 1);
    } else {
        // Without shuffle a child may come up again within a cycle, and only its first time
        // counts. The cycle therefore lasts until every child has been picked.
        if (!state.IsPlayed(position)) {
            state.SetPlayed(position, true);
            if (state.remainingInCycle != 0) --state.remainingInCycle;
        }
        // Nothing is barred from repeating, so the pool stays whole and no history is kept.
        if (group.avoidRepeatCount == 0) return true;
        if (state.selectable != 0) --state.selectable;
        state.remainingWeight -= std::min(weight, state.remainingWeight);
        limit = std::min<uint32_t>(group.avoidRepeatCount, count - 1);
    }
    uint16_t* slot = state.history.AddLast(1);
    if (slot == nullptr) return false;
    *slot = index;
    state.SetInHistory(position, true);
    // The oldest entry makes room and may be drawn again. Avoiding two repeats among five
    // children, selectable goes 5, 4, 3; the third pick takes it to 2, and the child leaving the
    // history brings it back to 3.
    if (state.history.Length() > limit) {
        const uint16_t oldest = state.history[0];
        state.history.RemoveAt(0);
        state.SetInHistory(oldest, false);
        // A shuffled child already played in this cycle waits for the next.
        if (!group.isShuffle || !state.IsPlayed(oldest)) {
            state.remainingWeight += ChildWeight(group, oldest);
            ++state.selectable;
        }
    }
    return true;
}

//===-- [SECTION] planning -------------------------------------------------===//

bool CAuPlaylistIterator::SaveBeforeChange(uint32_t group) {
    // Outside planning the changes are meant to stay, so no copy is made.
    if (!m_planning) return true;
    // Only the first change to a group is backed up; a later copy would already contain part of
    // the plan.
    for (const Backup& backup : m_backups) {
        if (backup.group == group) return true;
    }
    CAuPlaylistState* saved = nullptr;
    // A group without a state is recorded with null, so that a rollback takes away the state the
    // plan gave it.
    if (const CAuPlaylistState* state = m_container.GroupState(group)) {
        saved = state->Clone();
        if (saved == nullptr) return false;
    }
    Backup* backup = m_backups.AddLast(4);
    if (backup == nullptr) {
        if (saved != nullptr) saved->Destroy();
        return false;
    }
    *backup = Backup{group, saved};
    return true;
}

// The saved copies pass to the container, so the list is emptied without destroying them.
void CAuPlaylistIterator::Rollback() {
    for (const Backup& backup : m_backups) m_container.SetGroupState(backup.group, backup.saved);
    m_backups.RemoveAll();
}

// The container's states already hold the result of the plan; only the copies go. From here on,
// selections change those states for good.
void CAuPlaylistIterator::Commit() {
    for (const Backup& backup : m_backups) {
        if (backup.saved != nullptr) backup.saved->Destroy();
    }
    m_backups.RemoveAll();
    m_planning = false;
}

//===-- [SECTION] jumps ----------------------------------------------------===//

bool CAuPlaylistIterator::AlignTo(Frame& frame, uint32_t position) {
    CAuPlaylistState* state = StateToChange(frame);
    if (state == nullptr) return false;
    const AuMusicPlaylistItem& group = Item(frame.group);
    if (group.rsType == 0 || group.rsType == 1) {
        // As if this child had just been selected: the next selection takes position + 1.
        static_cast<CAuSequenceState*>(state)->index = static_cast<int16_t>(position);
        return true;
    }
    auto& random = *static_cast<CAuRandomState*>(state);
    for (uint32_t h = 0; h < random.history.Length(); ++h) {
        // Taken out first because RecordRandomPick adds it again below; listed twice, it would
        // lose its flag when the older entry left. The pool needs no correction here, as it is
        // computed anew.
        if (random.history[h] != position) continue;
        random.history.RemoveAt(h);
        random.SetInHistory(position, false);
        break;
    }
    // A new cycle that opens with this child.
    uint32_t held = 0;
    for (uint16_t h : random.history) held += ChildWeight(group, h);
    random.remainingWeight = random.totalWeight - std::min(held, random.totalWeight);
    random.remainingInCycle = static_cast<uint16_t>(group.childCount);
    random.ClearPlayed();
    random.selectable = static_cast<uint16_t>(group.childCount -
                                              std::min(group.childCount, random.history.Length()));
    return RecordRandomPick(group, random, position);
}

AURESULT CAuPlaylistIterator::JumpTo(AuUniqueID playlistItemId) {
    // The abandoned plan is undone first, so the jump sets out from the states that were really
    // played. After a commit there are no backups and this changes nothing.
    Rollback();
    ReleaseStack();
    ClearCurrent();
    m_valid = false;
    // Depth first in child order is the order the items are stored in.
    const uint32_t count = m_container.PlaylistItemCount();
    // count stands for not found. The first item with the id wins.
    uint32_t target = count;
    for (uint32_t i = 0; i < count && target == count; ++i) {
        if (Item(i).playlistItemId == playlistItemId) target = i;
    }
    if (target == count) return AU_Fail;

    // The groups above the target, the root first.
    AuArray<uint32_t> path;
    path.SetPool(g_DefaultPoolId);
    for (uint32_t up = Item(target).parent; up != AuMusicPlaylistItem::kNoParent;
         up = Item(up).parent) {
        // This pass only makes the array as long as the path; the values are written below.
        if (path.AddLast(4) == nullptr) return AU_Fail;
    }
    uint32_t depth = path.Length();
    // The climb meets the nearest group first, so the array is filled from its end. For a target
    // under group 3, which is under root 0, path becomes 0, 3.
    for (uint32_t up = Item(target).parent; up != AuMusicPlaylistItem::kNoParent;
         up = Item(up).parent) {
        path[--depth] = up;
    }
    for (uint32_t level = 0; level < path.Length(); ++level) {
        const uint32_t group = path[level];
        const uint32_t child = level + 1 < path.Length() ? path[level + 1] : target;
        uint32_t position = 0;
        while (ChildOf(Item(group), position) != child) ++position;
        // Each group gets a frame and a state that look as if its child on the path had just been
        // selected, so the walk after the target goes on with what follows it. Loop counts start
        // anew.
        if (!PushFrame(group) || !AlignTo(m_frames[m_frames.Length() - 1], position)) {
            ReleaseStack();
            return AU_Fail;
        }
    }

    Walked walked = Walked::Ended;
    // The frames above are already in place, so no walk is needed.
    if (Item(target).segmentId != 0) {
        MakeCurrent(target);
        return AU_Success;
    }
    if (CanPlay(target)) {
        walked = PushFrame(target) ? Walk(false) : Walked::Failed;
    } else {
        walked = Walk(false);  // passed over: its parent selects on
    }
    // The walk may also end without a segment, for example when the rest of the playlist is empty;
    // for a jump that is a failure.
    if (walked == Walked::Segment) return AU_Success;
    ReleaseStack();
    return AU_Fail;
}
