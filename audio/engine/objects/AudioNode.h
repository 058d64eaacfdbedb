// The node tree of sound objects: every sound, container, actor-mixer, music
// object and bus is a node with at most one parent and an optional output
// bus. Actions travel down the tree; counts of playing instances travel up
// it to the node that holds the instance limit.
//
// Thread safety: references and the master-bus pointer are guarded by the
// node table's lock of the object index; everything else runs on the audio
// thread or the bank thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/ObjectIndex.h"

enum AuNodeType : uint32_t {
    AuNodeBus = 0,
    AuNodeActorMixer = 1,
    AuNodeRanSeqCntr = 2,
    AuNodeSound = 3,
    AuNodeSwitchCntr = 4,
    AuNodeLayerCntr = 5,
    AuNodeMusicTrack = 6,
    AuNodeMusicSegment = 7,
    AuNodeMusicRanSeq = 8,
    AuNodeMusicSwitch = 9,
    AuNodeMotionBus = 10,
    AuNodeMotionFx = 11,
};

// Bits of a node's limit flags.
enum AuLimitFlag : uint8_t {
    AuLimitKillNewest = 1 << 0,
    AuLimitUseVirtual = 1 << 1,
    AuLimitOverrideVirtual = 1 << 2,
    AuLimitHeldHere = 1 << 3,
    AuLimitGlobal = 1 << 4,
    AuLimitDistanceOffset = 1 << 5,
    AuLimitOverridePriority = 1 << 6,
    AuLimitApplyStates = 1 << 7,
};

enum AuCountPropagation : uint16_t {
    AuCountOutputBus = 1 << 0,
    AuCountFeedbackBus = 1 << 1,
};

class CAuBus;
class CAuPlaybackInstance;
class CAuPropertyNode;
class CAuRegisteredObj;
struct AuActionPlayRequest;

// One new (or ending) instance on its way up the tree.
struct AuCountingRecord {
    float priority = 0.0f;
    AuGameObjectID gameObject = 0;
    CAuPlaybackInstance* instance = nullptr;  // the new instance, when there is one
    uint16_t propagation = 0;
    uint16_t stoppedToMakeRoom = 0;  // grows with each instance a limit removed or virtualised
    bool handled = false;
};

// The instance limit of one scope: every object together, or one object.
struct AuInstanceLimit {
    uint16_t limit = 0;  // 0: none
    bool killNewest = false;
    bool virtualise = false;
};

// The counters of a node while something is active below it; freed when all
// of them are back to zero.
struct AuActivityRecord {
    struct PerObject {
        AuGameObjectID gameObject;
        uint32_t count;         // instances of the object counted against its limit
        uint32_t virtualCount;  // of them, those gone virtual
        AuInstanceLimit limit;
    };
    uint32_t playCount = 0;
    uint32_t virtualCount = 0;
    uint32_t activityCount = 0;
    uint32_t limitedCount = 0;  // the instances counted against a global limit here
    AuInstanceLimit limit;      // taken from the node when the record is made
    AuArray<PerObject> perObject;

    bool IsEmpty() const {
        return playCount == 0 && virtualCount == 0 && activityCount == 0 && limitedCount == 0 &&
               perObject.Length() == 0;
    }
};

// What a modifier notification is filed under in an instance: the node that
// sent it and whether it came from the node's global record (flag bit 0).
struct AuModifierKey {
    const void* key = nullptr;
    uint8_t flags = 0;
};

using AuInstanceFunction = void (*)(CAuPlaybackInstance* instance, void* userData);

enum AuActionKind : uint32_t {
    AuActionStop = 0,
    AuActionPause = 1,
    AuActionResume = 2,
    AuActionBreak = 3,
    AuActionSeek = 4,
};

// An action on its way down the tree.
struct AuActionRecord {
    AuActionKind kind = AuActionStop;
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;  // every object
    int32_t transitionTime = 0;
    uint32_t transitionCurve = 0;
    AuPlayingID playingID = 0;  // 0: every playing id
    const AuUniqueID* exceptions = nullptr;
    uint32_t exceptionCount = 0;
    bool alsoStateTransitions = false;
    bool handled = false;
    bool isFromBus = false;
    // Set by the actions that start the walk.
    bool flag = false;        // pause: pending actions too; resume: a master resume
    AuUniqueID targetID = 0;  // the action's target (break plays to its end there)
    float seekValue = 0.0f;   // a fraction of the duration, or milliseconds
    bool seekRelative = false;
    bool snapToMarker = false;

    bool IsExcepted(AuUniqueID id) const {
        for (uint32_t i = 0; i < exceptionCount; ++i) {
            if (exceptions[i] == id) return true;
        }
        return false;
    }
};

// A parameter change on its way to the instances.
struct AuNotificationRecord {
    uint32_t kind = 0;
    AuGameObjectID gameObject = AU_INVALID_GAME_OBJECT;  // every object
    bool fromBus = false;
    const AuArray<AuGameObjectID>* exceptions = nullptr;
    float value = 0.0f;  // a delta, or the new value for absolute kinds
};

constexpr uint32_t AuParamPriority = 8;

// Where a node listing writes: the caller's array and the running count.
struct AuObjectInfo {
    AuUniqueID objectID;
    AuUniqueID parentID;
    int32_t depth;
};

// Everything a play request can start: nodes, and the dynamic sequences that
// live in a table of their own.
class CAuPlayableObject : public CAuIndexedObject {
public:
    using CAuIndexedObject::CAuIndexedObject;
    // The instance of one play request, in the default pool; null when it
    // cannot be made. The node kinds that play bring their own instances.
    virtual CAuPlaybackInstance* CreatePlaybackInstance() { return nullptr; }
};

class CAuAudioNode : public CAuPlayableObject {
public:
    explicit CAuAudioNode(AuUniqueID id) : CAuPlayableObject(id, AuIdxAudioNode) {}
    // Unlinks the node from its parent and output bus; runs under the node
    // table's lock when the last reference goes.
    ~CAuAudioNode() override;

    virtual AuNodeType NodeType() const = 0;
    // Starts the node for a play request that reached it; containers choose
    // their children here. Sounds play through the upper engine instead, and
    // nodes that never play refuse with AU_Fail.
    virtual AURESULT Play(const AuActionPlayRequest& /*request*/) { return AU_Fail; }

    void SetParent(CAuAudioNode* parent) { m_pParent = parent; }
    void SetOutputBus(CAuAudioNode* bus) { m_pOutputBus = bus; }
    CAuAudioNode* Parent() const { return m_pParent; }
    CAuAudioNode* OutputBus() const { return m_pOutputBus; }
    // `owner` lets go of this node (it removes it or goes away): every link
    // this node keeps to it goes.
    virtual void UnlinkFrom(const CAuAudioNode* owner) {
        if (m_pParent == owner) m_pParent = nullptr;
        if (m_pOutputBus == owner) m_pOutputBus = nullptr;
    }

    uint8_t LimitFlags() const { return m_limitFlags; }
    void SetLimitFlags(uint8_t flags) { m_limitFlags = flags; }

    // Links the child found in the node table; layers without children
    // answer 0.
    virtual AURESULT AddChild(AuUniqueID childId);
    virtual AURESULT RemoveChild(AuUniqueID childId);
    void RemoveAllChildren();
    virtual uint32_t ChildCount() const { return 0; }
    virtual CAuAudioNode* ChildAt(uint32_t /*index*/) const { return nullptr; }

    // The bus that mixes this node, and the node that holds its instance
    // limit; null at a root without either.
    virtual CAuAudioNode* GetMixingBus();
    virtual CAuAudioNode* GetLimitingNode();

    // Ancestry tests behind the voice limits and play-to-end. An id of 0
    // always matches IsUnder.
    bool IsUnder(AuUniqueID id) const;
    bool IsNodeOrAncestor(AuUniqueID id) const;
    // True when the id of the parent or of any further ancestor is listed.
    bool AncestorIsExcepted(const AuUniqueID* ids, uint32_t count) const;

    virtual AURESULT IncrementPlayCount(AuCountingRecord& record);
    virtual void DecrementPlayCount(AuCountingRecord& record);
    virtual AURESULT IncrementVirtualCount(AuCountingRecord& record);
    virtual void DecrementVirtualCount(AuCountingRecord& record);
    virtual AURESULT IncrementActivityCount(uint16_t flags);
    virtual void DecrementActivityCount(uint16_t flags);

    // Loads what the node needs before it can play, and undoes it.
    virtual AURESULT PrepareData() { return AU_Success; }
    virtual void UnPrepareData() {}

    // Applies the action to this node's instances and to its descendants,
    // the last child first; the Except form skips the listed children.
    virtual AURESULT ExecuteAction(AuActionRecord& record);
    virtual AURESULT ExecuteActionExcept(AuActionRecord& record);
    // An actor node does nothing when an ancestor is listed.
    AURESULT ExecuteActionExceptChecked(AuActionRecord& record);
    AURESULT StopNode(AuGameObjectID gameObject, int32_t time, uint32_t curve,
                      AuPlayingID playingID);
    AURESULT PauseNode(AuGameObjectID gameObject, int32_t time, uint32_t curve,
                       AuPlayingID playingID);
    AURESULT ResumeNode(AuGameObjectID gameObject, int32_t time, uint32_t curve,
                        AuPlayingID playingID);

    // A bus hands the record to its children as arriving through their
    // output bus; an actor node hands it to its instances.
    virtual void ParamNotification(AuNotificationRecord& record);
    // A bus passes it on to its active children that do not override their
    // parent's priority; an actor node treats it as ParamNotification.
    virtual void BusParamNotification(AuNotificationRecord& record);
    void NotifyParamDelta(uint32_t kind, float delta, AuGameObjectID gameObject,
                          const AuArray<AuGameObjectID>* exceptions);
    void NotifyPriority(float priority, AuGameObjectID gameObject,
                        const AuArray<AuGameObjectID>* exceptions);

    // Pauses (true) or resumes the node's running state-value transitions.
    virtual void PauseTransitions(bool /*pause*/) {}

    // The notifications below reach the node's own instances and then every
    // child with something active below it.
    // Lets looping instances of the object (every object for
    // AU_INVALID_GAME_OBJECT) and playing id (0: all) finish at `nodeId`;
    // stops at the first child that does not answer AU_Success.
    virtual AURESULT PlayToEnd(AuGameObjectID gameObject, AuUniqueID nodeId, AuPlayingID playingID);
    // A multiplicative modifier for the instances of one object, or of all.
    virtual void ObjectModifierNotification(float ratio, AuGameObjectID gameObject,
                                            const AuModifierKey& key, bool perObject);
    virtual void GlobalModifierNotification(float ratio, const AuModifierKey& key);
    // A positioning or source setting; children with positioning of their
    // own keep theirs.
    virtual void PositioningNotification(float value, uint32_t kind, AuGameObjectID gameObject,
                                         const AuArray<AuGameObjectID>* exceptions);
    virtual void ForEachPlaybackInstance(AuInstanceFunction function, AuGameObjectID gameObject,
                                         void* userData);
    // The instances must compute their parameters again.
    virtual void RecalcNotification();
    virtual void BypassFxNotification(uint32_t bits, uint32_t mask, AuGameObjectID gameObject,
                                      const AuArray<AuGameObjectID>* exceptions);
    virtual void UpdateFxNotification(uint32_t slot);
    // Drops what the node keeps for a game object that is going away.
    virtual void ForgetGameObject(AuGameObjectID /*gameObject*/) {}
    virtual bool HasPositioning() const { return false; }
    // True when the node's effects replace those of its parent.
    virtual bool OverridesParentFx() const { return false; }
    // The property layer of the node; null for a node without properties.
    virtual CAuPropertyNode* AsPropertyNode() { return nullptr; }
    // The bus layer; null for every other node.
    virtual CAuBus* AsBus() { return nullptr; }

    // Names the bus of motion output; null without one.
    virtual CAuAudioNode* FeedbackBus() const { return nullptr; }
    // The node or one of its parents names a motion bus.
    bool HasFeedbackBusAbove() const;
    const AuActivityRecord* Activity() const { return m_pActivity; }

    // Appends each child and its descendants; `depth` is the level of the
    // children. Answers 3 while only counting (capacity 0), 1 otherwise.
    AURESULT GetChildren(uint32_t capacity, AuObjectInfo* infos, uint32_t& count, int32_t depth);

protected:
    friend class AuChildLinks;
    // Links a child to this node; a refusal ends AddChild with its result.
    virtual AURESULT AcceptChild(CAuAudioNode* child);

    // This node's play count went up to, or down to, `playCount` (buses
    // duck while it is above 0).
    virtual void PlayCountChanged(uint32_t /*playCount*/, bool /*increased*/) {}
    // A bus answers itself for the mixing question when it mixes.
    virtual bool MixesItself() const { return false; }
    virtual bool IsBusNode() const { return false; }
    // The instances of this node itself take the action (playback instances
    // are not part of the tree walk).
    virtual void ActOnInstances(const AuActionRecord& /*record*/) {}
    virtual void NotifyInstances(const AuNotificationRecord& /*record*/) {}
    virtual AURESULT PlayInstancesToEnd(AuGameObjectID /*gameObject*/, AuUniqueID /*nodeId*/,
                                        AuPlayingID /*playingID*/) {
        return AU_Success;
    }
    virtual void ModifyInstances(float /*ratio*/, AuGameObjectID /*gameObject*/,
                                 const AuModifierKey& /*key*/, bool /*perObject*/) {}
    virtual void PositionInstances(float /*value*/, uint32_t /*kind*/,
                                   AuGameObjectID /*gameObject*/,
                                   const AuArray<AuGameObjectID>* /*exceptions*/) {}
    virtual void VisitInstances(AuInstanceFunction /*function*/, AuGameObjectID /*gameObject*/,
                                void* /*userData*/) {}
    virtual void RecalcInstances() {}
    virtual void BypassInstances(uint32_t /*bits*/, uint32_t /*mask*/,
                                 AuGameObjectID /*gameObject*/,
                                 const AuArray<AuGameObjectID>* /*exceptions*/) {}
    virtual void UpdateInstancesFx(uint32_t /*slot*/) {}

    // The limit a new activity record (or per-object entry) starts with.
    virtual AuInstanceLimit CurrentInstanceLimit(AuGameObjectID /*gameObject*/) const {
        return AuInstanceLimit{0, (m_limitFlags & AuLimitKillNewest) != 0,
                               (m_limitFlags & AuLimitUseVirtual) != 0};
    }
    // A limit is exceeded: one instance of the scope (every object, or the
    // record's object) is removed or made virtual through the node's instance
    // lists. AU_Success once one was removed, AU_VoiceLimitReached once one
    // went virtual; anything else refuses the new instance. Without instance
    // lists the new instance is the one refused.
    virtual AURESULT MakeRoom(AuCountingRecord& record, const AuInstanceLimit& limit,
                              bool perObject);
    AuActivityRecord* MutableActivity() { return m_pActivity; }
    // True when this node has something active that a notification concerns.
    static bool IsBusy(const CAuAudioNode* node);

private:
    enum class CountKind { Play, Virtual };
    AURESULT Act(AuActionRecord& record, bool honourExceptions);
    AURESULT ActionShortcut(AuActionKind kind, AuGameObjectID gameObject, int32_t time,
                            uint32_t curve, AuPlayingID playingID);
    AURESULT IncrementCount(AuCountingRecord& record, CountKind kind);
    AURESULT CountAgainstLimit(AuActivityRecord& activity, AuCountingRecord& record);
    void DecrementCount(AuCountingRecord& record, CountKind kind);
    AuActivityRecord* EnsureActivity();
    void FreeActivityIfEmpty();
    bool HoldsLimit() const {
        return (m_limitFlags & AuLimitHeldHere) != 0 || m_pParent == nullptr;
    }
    bool BusChainHas(AuUniqueID id, bool stopAtLimit) const;

    CAuAudioNode* m_pParent = nullptr;
    CAuAudioNode* m_pOutputBus = nullptr;
    AuActivityRecord* m_pActivity = nullptr;
    uint8_t m_limitFlags = AuLimitApplyStates | AuLimitGlobal;
};

// The children of a node: buses and every kind of container. Children are
// not owned: a child that goes unlinks itself, so the parent keeps no
// reference that would keep the child alive.
class AuChildLinks {
public:
    AuChildLinks();
    ~AuChildLinks() { m_children.Term(); }
    AuChildLinks(const AuChildLinks&) = delete;
    AuChildLinks& operator=(const AuChildLinks&) = delete;

    // AU_AlreadyConnected for a child already in the list.
    AURESULT Add(CAuAudioNode& owner, AuUniqueID childId);
    AURESULT Remove(CAuAudioNode& owner, AuUniqueID childId);
    // The owner is going: its children forget it.
    void UnlinkAll(CAuAudioNode& owner);
    uint32_t Length() const { return m_children.Length(); }
    CAuAudioNode* At(uint32_t index) const { return m_children[index]; }

private:
    AuArray<CAuAudioNode*> m_children;
};

// A node layer with children on top of any node layer.
template <class Base>
class CAuWithChildren : public Base {
public:
    using Base::Base;
    ~CAuWithChildren() override { m_children.UnlinkAll(*this); }

    AURESULT AddChild(AuUniqueID childId) override { return m_children.Add(*this, childId); }
    AURESULT RemoveChild(AuUniqueID childId) override { return m_children.Remove(*this, childId); }
    uint32_t ChildCount() const override { return m_children.Length(); }
    CAuAudioNode* ChildAt(uint32_t index) const override { return m_children.At(index); }

private:
    AuChildLinks m_children;
};

using CAuParentNode = CAuWithChildren<CAuAudioNode>;

// Who keeps the instance lists makes room for the nodes (the upper engine);
// null leaves MakeRoom refusing.
extern AURESULT (*g_pMakeRoomForNode)(CAuAudioNode& node, AuCountingRecord& record,
                                      const AuInstanceLimit& limit, bool perObject);

// Folds the result of a forwarded counting step into a node's result.
AURESULT AuCombineCountResult(AURESULT current, AURESULT step);

// Lists the nodes that an event's play actions target, each followed by its
// descendants, into `infos` (capacity 0: only counts). The result of the last
// listing, AU_PartialSuccess while counting; `count` is always written.
AURESULT AuListTargetObjects(const AuUniqueID* targets, uint32_t targetCount, uint32_t capacity,
                             AuObjectInfo* infos, uint32_t& count);

// The listing of an event: the targets of its play actions, in order.
class CAuEvent;
AURESULT AuListEventObjects(const CAuEvent& event, uint32_t capacity, AuObjectInfo* infos,
                            uint32_t& count);

// The registry's word that a game object goes: the node drops its data.
void AuNodeForgetsGameObject(AuUniqueID node, CAuRegisteredObj* object);

// Prepares or unprepares the node with that id; 2 when it is not loaded.
// A successful preparation keeps one reference until the node is unprepared.
AURESULT AuPrepareNode(AuUniqueID id);
AURESULT AuUnPrepareNode(AuUniqueID id);

// The root bus: set by the bus when it is built, cleared when it goes.
void AuSetMasterBus(CAuAudioNode* bus);
// Answers the master bus with one more reference, or null.
CAuAudioNode* AuGetMasterBusAndAddRef();
// The motion bus that takes the nodes naming no feedback bus of their own:
// set by that bus when it is built, cleared when it goes.
void AuSetDefaultMotionBus(CAuAudioNode* bus);
CAuAudioNode* AuGetDefaultMotionBusAndAddRef();
// The bank loader steps the master motion bus aside while a bank reads:
// Take empties the slot and hands its bus over with one more reference (or
// null); SetIfEmpty fills the slot only when nothing took it meanwhile and
// answers whether it did.
CAuAudioNode* AuTakeDefaultMotionBus();
bool AuSetDefaultMotionBusIfEmpty(CAuAudioNode* bus);
