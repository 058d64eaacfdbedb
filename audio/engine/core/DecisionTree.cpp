// Resolving a dialogue event's decision tree, and the check of a tree as the
// bank gives it: every node the walk can reach as an inner node must name
// children inside the tree, so that resolving never reads past it.
#include <atomic>
#include <cstring>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/DynamicDialogue.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UniqueID.h"

namespace {

// Turns a list of argument values into one audio node id by walking a packed tree, one level per
// value, where key 0 marks the default branch. An event is looked up by id or by name, and a
// reference on it is held while its tree is read. The tree then either takes the closest match or
// draws among the matching leaves by weight, and a last probability roll can still turn the result
// into 0. The walk does no bounds checks of its own, so a tree has to pass CheckTree before it is
// resolved.
constexpr uint32_t kTreeNodeSize = 12;

std::atomic<uint32_t> g_dialogueSeed{1};

struct TreeNode {
    uint32_t key;
    uint32_t audioNode;  // a leaf's
    uint16_t firstChild;  // an inner node's
    uint16_t childCount;
    uint16_t weight;
    uint16_t probability;
};

// Bytes 4 to 7 are read twice, as an audio node id and as a child range, because the node does not
// say which it holds; only the depth of the walk tells. Copying with memcpy lets a node start at
// any address.
TreeNode ReadTreeNode(const uint8_t* tree, uint32_t index) {
    const uint8_t* at = tree + static_cast<size_t>(index) * kTreeNodeSize;
    TreeNode node{};
    std::memcpy(&node.key, at, 4);
    std::memcpy(&node.audioNode, at + 4, 4);
    std::memcpy(&node.firstChild, at + 4, 2);
    std::memcpy(&node.childCount, at + 6, 2);
    std::memcpy(&node.weight, at + 8, 2);
    std::memcpy(&node.probability, at + 10, 2);
    return node;
}

struct DialogueTreeStep {
    uint32_t node;
    uint32_t levels;  // below the node; 0 for a leaf
};

template <typename Char>
AuUniqueID ResolveByName(const Char* event, const Char* const* values, uint32_t count) {
    if (event == nullptr || (count != 0 && values == nullptr) || g_pIndex == nullptr) return 0;
    const AuUniqueID id = AU::SoundEngine::GetIDFromString(event);
    auto* found =
        static_cast<CAuDialogueEvent*>(g_pIndex->GetPtrAndAddRef(AuIdxDialogueEvent, id));
    if (found == nullptr) return 0;
    AuUniqueID resolved = 0;
    AuArray<AuUniqueID> ids;
    ids.SetPool(g_DefaultPoolId);
    // With the space reserved up front, the results of AddLast can be ignored. A count of 0 passes
    // null instead of &ids[0], and Resolve answers null values with 0.
    if (count == found->Arguments().Length() && (count == 0 || ids.Reserve(count))) {
        for (uint32_t i = 0; i < count; ++i) (void)ids.AddLast();
        if (found->ArgumentNamesToIds(values, count != 0 ? &ids[0] : nullptr, count) ==
            AU_Success) {
            resolved = found->Tree().Resolve(count != 0 ? &ids[0] : nullptr, count);
        }
    }
    found->Release();
    return resolved;
}

}  // namespace

uint32_t AuDialogueRandom() {
    // The C library's recipe, on a seed no other draw shares.
    uint32_t seed = g_dialogueSeed.load(std::memory_order_relaxed);
    uint32_t next = 0;
    // A failed exchange reloads seed, so next is computed again and concurrent draws never share a
    // step. Only upper bits are returned: seed 1 becomes 1103527590, which divided by 65536 gives
    // 16838.
    do {
        next = seed * 1103515245u + 12345u;
    } while (!g_dialogueSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return (next / 65536u) % 32768u;
}

void AuSeedDialogueRandom(uint32_t seed) {
    g_dialogueSeed.store(seed, std::memory_order_relaxed);
}

AURESULT CAuDecisionTree::CheckTree(uint32_t treeDepth, const uint8_t* bytes,
                                    uint32_t bytesSize) {
    if (bytesSize == 0 || treeDepth == 0) return AU_Success;
    // Bytes after the last whole node are ignored: 30 bytes hold 2 nodes, while 1 to 11 bytes hold
    // no root and fail.
    const uint32_t nodeCount = bytesSize / kTreeNodeSize;
    if (nodeCount == 0) return AU_InvalidFile;
    // Level by level from the root: a node is first reached at the least
    // depth it has anywhere, where the most levels hang below it, so one
    // visit of each node checks every way the walk could treat it.
    AuArray<DialogueTreeStep> queue;
    queue.SetPool(g_DefaultPoolId);
    auto* seen = static_cast<uint8_t*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, nodeCount));
    // seen has one byte per node. As a node is queued at most once, nodeCount entries are enough
    // for the queue, which is why AddLast is used unchecked below.
    if (seen == nullptr || !queue.Reserve(nodeCount)) {
        if (seen != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, seen);
        return AU_InsufficientMemory;
    }
    std::memset(seen, 0, nodeCount);
    seen[0] = 1;
    *queue.AddLast() = DialogueTreeStep{0, treeDepth};
    AURESULT result = AU_Success;
    for (uint32_t head = 0; head < queue.Length() && result == AU_Success; ++head) {
        const DialogueTreeStep step = queue[head];
        // A leaf's bytes 4 to 7 are an audio node id; taken as a child range they would make valid
        // trees fail.
        if (step.levels == 0) continue;
        const TreeNode node = ReadTreeNode(bytes, step.node);
        // Added in 32 bits, two 16-bit values cannot wrap. In a tree of 4 nodes, first child 2
        // with 2 children passes (4 > 4 is false) and with 3 children fails.
        if (static_cast<uint32_t>(node.firstChild) + node.childCount > nodeCount) {
            result = AU_InvalidFile;
            break;
        }
        for (uint32_t child = node.firstChild; child < node.firstChild + node.childCount; ++child) {
            // A link back to an earlier node is not queued again, so the loop ends even when the
            // nodes form a cycle.
            if (seen[child] != 0) continue;
            seen[child] = 1;
            *queue.AddLast() = DialogueTreeStep{child, step.levels - 1};
        }
    }
    AU::MemoryMgr::Free(g_DefaultPoolId, seen);
    return result;
}

// Binary search over siblings that lie side by side and must be sorted by ascending unsigned key.
// For keys 0, 5, 9 and a search for 7, low and high go from 0 and 2 to 2 and 2, then to 2 and 1,
// and the result is kNoNode.
uint32_t CAuDecisionTree::FindChild(uint32_t first, uint32_t count, AuUniqueID key) const {
    if (count == 0) return kNoNode;
    uint32_t low = 0;
    uint32_t high = count - 1;
    while (low <= high) {
        const uint32_t middle = low + (high - low) / 2;
        const uint32_t found = ReadTreeNode(tree, first + middle).key;
        if (found == key) return first + middle;
        if (found < key) {
            low = middle + 1;
        } else {
            // high is unsigned: at middle 0 the subtraction would wrap and the next read would
            // land far outside the siblings.
            if (middle == 0) break;
            high = middle - 1;
        }
    }
    return kNoNode;
}

// Takes the exact child first and backs out to the default branch when that child is missing or
// leads nowhere further down. For values A, B the order is A/B, A/default, default/B,
// default/default, so an earlier argument outweighs a later one.
uint32_t CAuDecisionTree::ResolveBestMatch(uint32_t node, const AuUniqueID* values,
                                           uint32_t levels) const {
    if (tree == nullptr || levels == 0) return kNoNode;
    const TreeNode parent = ReadTreeNode(tree, node);
    const uint32_t exact = FindChild(parent.firstChild, parent.childCount, values[0]);
    if (exact != kNoNode) {
        if (levels == 1) return exact;
        const uint32_t below = ResolveBestMatch(exact, values + 1, levels - 1);
        if (below != kNoNode) return below;
    }
    // A node without children has no default branch either.
    if (parent.childCount == 0 || values[0] == 0) return kNoNode;
    // Key 0 sorts before the others, so a default branch can only be the first child.
    if (ReadTreeNode(tree, parent.firstChild).key != 0) return kNoNode;
    if (levels == 1) return parent.firstChild;
    return ResolveBestMatch(parent.firstChild, values + 1, levels - 1);
}

// Gathers the leaves ResolveBestMatch would try, but does not stop at the first. The exact branch
// is taken by recursion and the default branch by the loop, so two nonzero values give up to four
// candidates.
void CAuDecisionTree::CollectCandidates(uint32_t node, const AuUniqueID* values,
                                        uint32_t levels, Candidates& list) const {
    while (levels != 0) {
        const TreeNode parent = ReadTreeNode(tree, node);
        const uint32_t exact = FindChild(parent.firstChild, parent.childCount, values[0]);
        if (exact != kNoNode) {
            if (levels == 1) {
                list.Append(exact, ReadTreeNode(tree, exact).weight);
            } else {
                CollectCandidates(exact, values + 1, levels - 1, list);
            }
        }
        // A value of 0 has already found the default branch as its exact match; going on would
        // list the same leaves twice.
        if (parent.childCount == 0 || values[0] == 0 ||
            ReadTreeNode(tree, parent.firstChild).key != 0) {
            return;
        }
        if (levels == 1) {
            list.Append(parent.firstChild, ReadTreeNode(tree, parent.firstChild).weight);
            return;
        }
        node = parent.firstChild;
        ++values;
        --levels;
    }
}

void CAuDecisionTree::Candidates::Append(uint32_t node, uint16_t weight) {
    uint32_t* slot = nodes.AddLast(8);
    if (slot == nullptr) return;  // out of memory: fewer candidates
    *slot = node;
    // Counted only once the node is stored, so the counters match the list PickWeighted goes
    // through.
    if (weight == 100) ++full;
    if (weight == 0) ++empty;
    total += weight;
}

// Leaves of weight 100 shut out the rest and share the draw evenly. Without them the draw follows
// the weights, and leaves of weight 0 get a turn, an equal one, only when there is nothing else.
uint32_t CAuDecisionTree::PickWeighted(const AuUniqueID* values, uint32_t levels) const {
    if (tree == nullptr) return kNoNode;
    Candidates list;
    list.nodes.SetPool(g_DefaultPoolId);
    CollectCandidates(0, values, levels, list);
    const uint32_t count = list.nodes.Length();
    if (count == 0) return kNoNode;
    if (list.full != 0) {
        // With two full leaves wanted is 0 or 1; a 1 passes over the first and takes the second.
        uint32_t wanted = AuDialogueRandom() % list.full;
        for (uint32_t node : list.nodes) {
            if (ReadTreeNode(tree, node).weight != 100) continue;
            if (wanted-- == 0) return node;
        }
        return kNoNode;
    }
    if (list.empty != count) {
        // Some weight is above 0 here. Weights 30, 0, 50 give a draw of 0 to 79: up to 29 takes
        // the first leaf, the rest the third.
        uint32_t draw = AuDialogueRandom() % list.total;
        for (uint32_t node : list.nodes) {
            const uint32_t weight = ReadTreeNode(tree, node).weight;
            if (draw < weight) return node;
            draw -= weight;
        }
        return kNoNode;
    }
    return list.nodes[AuDialogueRandom() % count];
}

AuUniqueID CAuDecisionTree::Resolve(const AuUniqueID* values, uint32_t count) const {
    if (count != depth || depth == 0 || tree == nullptr || values == nullptr) return 0;
    const uint32_t leaf = mode == 0 ? ResolveBestMatch(0, values, count) : PickWeighted(values, count);
    if (leaf == kNoNode) return 0;
    const TreeNode found = ReadTreeNode(tree, leaf);
    // Certain results must skip the roll: a draw of 32767 rolls 10000, which is not below a chance
    // of 10000.
    if (probability >= 100 && found.probability >= 100) return found.audioNode;
    const uint32_t draw = AuDialogueRandom();
    const auto rolled =
        static_cast<uint16_t>(static_cast<float>(draw) / 32767.0f * 10000.0f);
    // Two percentages multiply into ten-thousandths. 50 and 50 give 2500, so a draw of 8000
    // (rolled 2441) plays and one of 8192 (rolled 2500) does not.
    const auto chance = static_cast<uint16_t>(static_cast<uint32_t>(found.probability) * probability);
    return rolled < chance ? found.audioNode : 0;
}

namespace AU::SoundEngine::DynamicDialogue {

AuUniqueID ResolveDialogueEvent(AuUniqueID event, const AuUniqueID* values, uint32_t count,
                                uint32_t) {
    if (g_pIndex == nullptr) return 0;
    auto* found =
        static_cast<CAuDialogueEvent*>(g_pIndex->GetPtrAndAddRef(AuIdxDialogueEvent, event));
    if (found == nullptr) return 0;
    const AuUniqueID resolved = found->Tree().Resolve(values, count);
    found->Release();
    return resolved;
}

AuUniqueID ResolveDialogueEvent(const char* event, const char* const* values, uint32_t count,
                                uint32_t) {
    return ResolveByName(event, values, count);
}

AuUniqueID ResolveDialogueEvent(const wchar_t* event, const wchar_t* const* values,
                                uint32_t count, uint32_t) {
    return ResolveByName(event, values, count);
}

}  // namespace AU::SoundEngine::DynamicDialogue
