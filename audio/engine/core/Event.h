// Events (bank items of type 4) and dialogue events (type 15). An event is
// the list of actions that posting it schedules, in the order the bank gives
// them; a dialogue event keeps the argument groups and the decision tree
// that pick one node for a list of argument values.
//
// Thread safety: read on the bank thread under the engine's global lock;
// read by the audio thread under the same lock. References change under
// their table's lock.
#pragma once

#include <cstdint>

#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/ObjectIndex.h"

class CAuAction;

class CAuEvent : public CAuIndexedObject, public IAuPreparableEvent {
public:
    explicit CAuEvent(AuUniqueID id) : CAuIndexedObject(id, AuIdxEvent) {}
    // Releases every action, in order.
    ~CAuEvent() override;

    // The whole item body. AU_InvalidID for an action id of 0, AU_Fail for
    // an action no loaded bank holds, AU_BankReadShort for a count that runs
    // past the item. The event registers itself once it is read whole, so
    // no one finds it half made.
    AURESULT ReadEvent(const uint8_t* body, uint32_t size);

    uint32_t NumActions() const { return m_actions.Length(); }
    CAuAction* ActionAt(uint32_t index) const { return m_actions[index]; }

    uint32_t& PreparedCount() override { return m_preparedCount; }
    uint32_t NumPlayActions() const override;
    void GetPlayAction(uint32_t index, AuBankID& bankId, AuUniqueID& node) const override;

private:
    void ReleaseActions();

    AuArray<CAuAction*> m_actions;  // one reference each, in execution order
    uint32_t m_preparedCount = 0;   // the bank thread's
};

// The tree of a dialogue event as the bank gives it: nodes of 12 bytes, the
// root first, each node's children together and sorted by value (the
// default branch, value 0, first). Nodes are named by their index.
struct CAuDecisionTree {
    static constexpr uint32_t kNoNode = 0xFFFFFFFF;
    struct Candidates {
        AuArray<uint32_t> nodes;  // in the order they were found
        uint32_t full = 0;        // of weight 100
        uint32_t empty = 0;       // of weight 0
        uint32_t total = 0;       // the weights' sum
        void Append(uint32_t node, uint16_t weight);
    };

    uint32_t depth = 0;          // the argument count
    uint8_t* tree = nullptr;     // default pool copy; null for an empty tree
    uint32_t size = 0;           // bytes of `tree`
    uint16_t probability = 100;  // 0..100
    uint8_t mode = 0;            // 0 best match, else weighted

    // AU_InsufficientMemory when the copy cannot be made; a size of 0 keeps
    // no copy.
    AURESULT Init(uint32_t treeDepth, const uint8_t* bytes, uint32_t bytesSize,
                  uint16_t eventProbability, uint8_t treeMode);
    void Term();

    // AU_InvalidFile when a node the walk from the root reaches above the
    // last level names children outside the tree; AU_InsufficientMemory when
    // the walk cannot keep its list. Reads nothing outside `bytes`.
    static AURESULT CheckTree(uint32_t treeDepth, const uint8_t* bytes, uint32_t bytesSize);
    // The audio node the values lead to; 0 for none, a wrong count or a
    // failed probability roll.
    AuUniqueID Resolve(const AuUniqueID* values, uint32_t count) const;
    uint32_t ResolveBestMatch(uint32_t node, const AuUniqueID* values, uint32_t levels) const;
    // Every leaf reachable through exact or default branches.
    void CollectCandidates(uint32_t node, const AuUniqueID* values, uint32_t levels,
                           Candidates& list) const;
    uint32_t PickWeighted(const AuUniqueID* values, uint32_t levels) const;
    uint32_t FindChild(uint32_t first, uint32_t count, AuUniqueID key) const;
};

class CAuDialogueEvent : public CAuIndexedObject {
public:
    explicit CAuDialogueEvent(AuUniqueID id) : CAuIndexedObject(id, AuIdxDialogueEvent) {}
    ~CAuDialogueEvent() override;

    // The whole item body. AU_BankReadShort for a count or tree that runs
    // past the item, AU_InvalidFile for a tree that names children outside
    // itself, AU_InsufficientMemory when a copy cannot be made.
    AURESULT ReadDialogueEvent(const uint8_t* body, uint32_t size);

    // One id per argument name: "" is the default branch (0), any other
    // name its hash. AU_Fail when the count is not the argument count.
    AURESULT ArgumentNamesToIds(const char* const* names, AuUniqueID* ids, uint32_t count) const;
    AURESULT ArgumentNamesToIds(const wchar_t* const* names, AuUniqueID* ids, uint32_t count) const;

    const AuArray<AuUniqueID>& Arguments() const { return m_arguments; }
    const CAuDecisionTree& Tree() const { return m_tree; }

private:
    AuArray<AuUniqueID> m_arguments;  // state or switch group ids
    CAuDecisionTree m_tree;
};

// Installs the readers of event and dialogue event items; at engine start.
void AuInstallEventReaders();
