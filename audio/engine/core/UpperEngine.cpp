// Admission of plays, the list of live instances and its per-buffer work.
//
// Index
//   state       the instance list, limiter lists, notification ring
//   limiters    the node and bus lists, and making room for a node's limit
//   admission   priority, memory and voice checks, Play
//   buffers     PrepareBuffer, notifications
#include "audio/engine/core/UpperEngine.h"

#include <algorithm>
#include <cmath>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/GlobalLimits.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/InstanceList.h"
#include "audio/engine/objects/NodeServices.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/Sound.h"
#include "audio/engine/objects/SourceDescriptor.h"

namespace {

//===-- state --------------------------------------------------------------===//

struct Notification {
    // A bare pointer read when the entry is processed, so the instance has to stay alive for as
    // long as a note about it waits in the ring.
    CAuPlaybackInstance* instance;
    uint32_t kind;
    uint32_t value1;
    uint32_t value2;
};

// A node's or bus's list, for every object or for one.
struct LimiterEntry {
    const CAuAudioNode* node;
    AuGameObjectID gameObject;  // AU_INVALID_GAME_OBJECT: the node's global scope
    // Owned by the entry: PrepareBuffer frees it once it is empty and out of its chain, and Term
    // frees what is left.
    CAuInstanceList* list;      // default pool
    bool registered;            // in the node or bus chain (the list is not empty)
};

// The live instances form a singly linked list through nextInEngine. head and tail are null
// together, and count changes with each link and unlink, because the voice checks subtract the
// virtual instances from it.
struct UpperState {
    CAuPlaybackInstance* head = nullptr;
    CAuPlaybackInstance* tail = nullptr;
    uint32_t count = 0;
    CAuInstanceList* global = nullptr;  // default pool
    CAuInstanceList* nodeLimiters = nullptr;
    CAuInstanceList* busLimiters = nullptr;
    AuArray<LimiterEntry> limiters;
    Notification* ring = nullptr;  // kNotificationPool entries
    // Index of the oldest entry. The next free slot is (ringFirst + ringCount) %
    // kNotificationPool, so no separate write index is kept.
    uint32_t ringFirst = 0;
    uint32_t ringCount = 0;
    float defaultPoolRatio = 1.0f;
    float lowerPoolRatio = 1.0f;
    CAuUpperEngine::Refusal lastRefusal = CAuUpperEngine::Refusal::None;

    // Everything but the limiter array, which Term frees.
    void Clear() {
        // Drops the pointers without freeing anything, so whatever they own has to be released
        // first, as Term does.
        head = tail = nullptr;
        count = 0;
        global = nodeLimiters = busLimiters = nullptr;
        ring = nullptr;
        ringFirst = ringCount = 0;
        defaultPoolRatio = lowerPoolRatio = 1.0f;
    }
};
UpperState g_upper;

class LimiterRegistry final : public IAuLimiterRegistry {
public:
    // Puts a list into the chain PrepareBuffer walks. The entry's flag is raised along with it,
    // since an unregistered empty list is freed at the next buffer.
    void AddLimiter(CAuInstanceList* list, AuInstanceListKind kind) override {
        SetRegistered(list, true);
        if (kind == AuInstanceListNode) {
            CAuUpperEngine::AddNodeLimiter(list);
        } else {
            CAuUpperEngine::AddBusLimiter(list);
        }
    }
    void RemoveLimiter(CAuInstanceList* list, AuInstanceListKind kind) override {
        SetRegistered(list, false);
        if (kind == AuInstanceListNode) {
            CAuUpperEngine::RemoveNodeLimiter(list);
        } else {
            CAuUpperEngine::RemoveBusLimiter(list);
        }
    }

private:
    // Finds the entry by its list pointer; a list without an entry in the table changes no flag.
    static void SetRegistered(CAuInstanceList* list, bool registered) {
        for (LimiterEntry& entry : g_upper.limiters) {
            if (entry.list == list) entry.registered = registered;
        }
    }
};
LimiterRegistry g_limiterRegistry;

// Pushes at the front in constant time. A list has one nextLimiter link, so it may be in one chain
// at a time and must not be pushed twice.
void PushLimiter(CAuInstanceList*& head, CAuInstanceList* list) {
    list->nextLimiter = head;
    head = list;
}

void UnlinkLimiter(CAuInstanceList*& head, CAuInstanceList* list) {
    // Walks the links rather than the lists, so taking out the first element rewrites `head` with
    // the same statement as any other. A list that is not found leaves the chain as it was.
    for (CAuInstanceList** link = &head; *link != nullptr; link = &(*link)->nextLimiter) {
        if (*link == list) {
            *link = list->nextLimiter;
            // Clearing the link means a loop over the chain has to read the next list before it
            // does anything that may unregister the current one.
            list->nextLimiter = nullptr;
            return;
        }
    }
}

// `ended`: the voice came to its end; otherwise the instance is cut off.
void DestroyInstance(CAuPlaybackInstance* instance, bool ended) {
    // Frees the instance but does not take it off the engine list. Callers unlink it first, or
    // call this before it was ever added.
    if (ended) {
        instance->Term();
    } else {
        instance->ForceTerm();
    }
    AuDelete(g_DefaultPoolId, instance);
}

// The list has no back links, so this walks from the head and remembers the element before. An
// instance that was never listed is ignored.
void UnlinkInstance(CAuPlaybackInstance* instance) {
    CAuPlaybackInstance* previous = nullptr;
    for (CAuPlaybackInstance* each = g_upper.head; each != nullptr; each = each->nextInEngine) {
        if (each == instance) {
            (previous != nullptr ? previous->nextInEngine : g_upper.head) = each->nextInEngine;
            // When the only element goes, `previous` is null and the tail becomes null too, so the
            // next instance added becomes the head again.
            if (g_upper.tail == each) g_upper.tail = previous;
            each->nextInEngine = nullptr;
            --g_upper.count;
            return;
        }
        previous = each;
    }
}

//===-- limiters -----------------------------------------------------------===//

// The node whose own limit counts the node's instances.
CAuAudioNode* NodeLimitHolder(CAuAudioNode& node) {
    // Climbs until a node holds the limit itself or has no parent. The root is returned even
    // without the flag, so the answer is not null and Admit can read its flags directly.
    CAuAudioNode* holder = &node;
    while ((holder->LimitFlags() & AuLimitHeldHere) == 0 && holder->Parent() != nullptr) {
        holder = holder->Parent();
    }
    return holder;
}

// The result points into the limiter array, so it should not be kept across an AddLast or
// RemoveAt.
LimiterEntry* FindLimiter(const CAuAudioNode* node, AuGameObjectID gameObject) {
    for (LimiterEntry& entry : g_upper.limiters) {
        if (entry.node == node && entry.gameObject == gameObject) return &entry;
    }
    return nullptr;
}

// The list of the holder's limit for the object, made when the holder has a
// limit; its settings follow the holder's now.
CAuInstanceList* ListFor(CAuAudioNode* holder, AuGameObjectID gameObject) {
    if (holder == nullptr) return nullptr;
    CAuPropertyNode* property = holder->AsPropertyNode();
    if (property == nullptr) return nullptr;
    // A global limit files all objects under one key, so they share a list and compete with each
    // other. Otherwise each object has its own entry and its own count.
    const bool global = (holder->LimitFlags() & AuLimitGlobal) != 0;
    const AuGameObjectID key = global ? AU_INVALID_GAME_OBJECT : gameObject;
    const uint16_t limit = property->GetMaxNumInstances(key);
    LimiterEntry* entry = FindLimiter(holder, key);
    if (entry == nullptr) {
        // No limit and no entry yet: nothing to keep. If an entry exists already, it stays and
        // takes the limit of 0 below.
        if (limit == 0) return nullptr;
        entry = g_upper.limiters.AddLast(8);
        if (entry == nullptr) return nullptr;
        entry->list = AuNew<CAuInstanceList>(g_DefaultPoolId);
        if (entry->list == nullptr) {
            // The entry just appended is the last one; it is taken back so that no entry is left
            // with a null list.
            g_upper.limiters.RemoveAt(g_upper.limiters.Length() - 1);
            return nullptr;
        }
        entry->node = holder;
        entry->gameObject = key;
        entry->registered = false;
    }
    CAuInstanceList& list = *entry->list;
    // Set at each admission, not just on creation, so a changed limit or flag on the holder
    // reaches a list that already has instances.
    list.limit = limit;
    // The last element of a list is the one that goes. With the oldest first among equals that is
    // the newest, which is how AuLimitKillNewest takes effect.
    const bool oldestFirst = (holder->LimitFlags() & AuLimitKillNewest) != 0;
    if (list.oldestFirst != oldestFirst) list.ToggleTieOrder();
    list.followBehaviour = (holder->LimitFlags() & AuLimitUseVirtual) != 0;
    return &list;
}

// Over a node's limit: the last live instance of its list goes, unless the
// new one sorts after it.
AURESULT MakeRoomForNode(CAuAudioNode& node, AuCountingRecord& record, const AuInstanceLimit& limit,
                         bool perObject) {
    LimiterEntry* entry =
        FindLimiter(&node, perObject ? record.gameObject : AU_INVALID_GAME_OBJECT);
    CAuPlaybackInstance* victim = nullptr;
    if (entry != nullptr) {
        // Searches from the end, where the first to go stands. Instances already killed or virtual
        // are passed over, since stopping them would make no room.
        for (uint32_t i = entry->list->Length(); i-- > 0;) {
            CAuPlaybackInstance* each = entry->list->At(i);
            if (!each->IsKilled() && !each->IsMarkedVirtual() && !each->IsCountedVirtual()) {
                victim = each;
                break;
            }
        }
    }
    // Decides whether the new play itself would be last. At equal priority, say 50 against 50, it
    // is last when the oldest come first and is turned away; with the other tie order the victim
    // goes instead. Without a victim the new play counts as last, and the null test keeps `entry`
    // from being read.
    const bool newIsLast =
        victim == nullptr || (entry->list->oldestFirst ? record.priority <= victim->Priority()
                                                       : record.priority < victim->Priority());
    // The two answers differ for Admit: AU_VoiceLimitReached still passes when the holder uses
    // virtual voices, while AU_PartialSuccess is refused.
    if (newIsLast) return limit.virtualise ? AU_VoiceLimitReached : AU_PartialSuccess;
    if (limit.virtualise) {
        victim->ApplyLimitBehavior(0);
        return AU_VoiceLimitReached;
    }
    // The argument tells which limit struck: 0 here for a node's limit, 1 in the voice checks and
    // 2 in the memory check.
    victim->KillForLimit(0);
    return AU_Success;
}

//===-- admission ----------------------------------------------------------===//

// The instance a limit would stop: the lowest priority, the later of equals.
CAuPlaybackInstance* FindCandidate(bool needsBehaviour) {
    CAuPlaybackInstance* chosen = nullptr;
    // Above 100, the top of the range ComputePriority clamps to, so the first eligible instance is
    // accepted.
    float lowest = 101.0f;
    for (CAuPlaybackInstance* each = g_upper.head; each != nullptr; each = each->nextInEngine) {
        // Equal priorities are not skipped, so a later one replaces an earlier one: of 30, 20 and
        // 20 in list order the third is chosen.
        if (each->Priority() > lowest || each->IsKilled() || each->IsMarkedVirtual() ||
            each->IsCountedVirtual()) {
            continue;
        }
        // Tested before `lowest` is updated. An instance that cannot be used must not lower the
        // bar and hide a usable one with a higher priority.
        if (needsBehaviour && each->GetVirtualBehavior() == 0) continue;
        lowest = each->Priority();
        chosen = each;
    }
    return chosen;
}

bool PoolAbove(AuMemPoolId pool, float ratio) {
    // A ratio of 1.0 or more turns the check off for this pool, and a pool that does not exist is
    // never above.
    if (ratio >= 1.0f || pool == AU_INVALID_POOL_ID) return false;
    AU::MemoryMgr::PoolMemInfo info;
    AU::MemoryMgr::GetPoolMemoryUsed(pool, info);
    // An empty reservation is ruled out before the division. With a ratio of 0.9, 950 bytes of
    // 1000 are above; exactly 900 are not meant to be.
    return info.reservedBytes != 0 &&
           static_cast<float>(info.usedBytes) / static_cast<float>(info.reservedBytes) > ratio;
}

void OnVirtualCountDecrementHook(bool enforce) {
    CAuUpperEngine::OnVirtualCountDecrement(enforce);
}

}  // namespace

AURESULT CAuUpperEngine::Init(float defaultPoolRatio, float lowerPoolRatio) {
    // Starts from null pointers, so if an allocation below fails, Term frees just what this call
    // has made.
    g_upper.Clear();
    g_upper.limiters.SetPool(g_DefaultPoolId);
    g_upper.defaultPoolRatio = defaultPoolRatio;
    g_upper.lowerPoolRatio = lowerPoolRatio;
    g_upper.ring = static_cast<Notification*>(
        AU::MemoryMgr::Malloc(g_DefaultPoolId, sizeof(Notification) * kNotificationPool));
    g_upper.global = AuNew<CAuInstanceList>(g_DefaultPoolId);
    // Room for every voice up front so a play never grows the list mid-pass.
    if (g_upper.ring == nullptr || g_upper.global == nullptr || !g_upper.limiters.Reserve(16)) {
        Term();
        return AU_InsufficientMemory;
    }
    g_upper.global->limit = AU::SoundEngine::GetMaxNumVoicesLimit();
    g_upper.global->oldestFirst = true;
    g_upper.global->followBehaviour = true;
    // The hooks are set last, when everything behind them exists. The object code reaches the
    // limiter table and the voice checks through these pointers.
    g_pGlobalInstanceList = g_upper.global;
    g_pLimiterRegistry = &g_limiterRegistry;
    g_pMakeRoomForNode = MakeRoomForNode;
    g_pOnVirtualCountDecrement = OnVirtualCountDecrementHook;
    return AU_Success;
}

void CAuUpperEngine::Term() {
    while (g_upper.head != nullptr) {
        CAuPlaybackInstance* instance = g_upper.head;
        // The head moves on before the instance is stopped and freed, so nothing is read from it
        // afterwards.
        g_upper.head = instance->nextInEngine;
        instance->StopNow(0, true);
        DestroyInstance(instance, false);
    }
    g_upper.tail = nullptr;
    g_upper.count = 0;
    // The lists go after the instances, because Play handed pointers to these lists to the
    // instances it created.
    for (LimiterEntry& entry : g_upper.limiters) AuDelete(g_DefaultPoolId, entry.list);
    g_upper.limiters.Term();
    if (g_upper.global != nullptr) AuDelete(g_DefaultPoolId, g_upper.global);
    if (g_upper.ring != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, g_upper.ring);
    g_upper.Clear();
    g_pGlobalInstanceList = nullptr;
    g_pLimiterRegistry = nullptr;
    g_pMakeRoomForNode = nullptr;
    g_pOnVirtualCountDecrement = nullptr;
    // The voice checks subtract this counter from count as unsigned numbers. A remainder from
    // destroyed instances would make the difference wrap once count starts at 0 again.
    AuResetVirtualInstanceCount();
}

// Takes the minimum over each pair of a position and a listener in the mask. The 1e10 for an empty
// mask is larger than a usual radius, so such an object gets the full distance offset.
float CAuUpperEngine::MinListenerDistance(const CAuRegisteredObj& gameObject) {
    const uint32_t mask = gameObject.ListenerMask();
    if (mask == 0) return 1e10f;
    // An object that has been given no position is measured as if it stood at the origin.
    static const AuSoundPosition kDefault{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const AuSoundPosition* positions =
        gameObject.NumPositions() != 0 ? gameObject.Positions() : &kDefault;
    const uint32_t count = gameObject.NumPositions() != 0 ? gameObject.NumPositions() : 1;
    const int32_t recorded = gameObject.PositionListener();
    float best = 1e10f;
    for (uint32_t listener = 0; listener < AU_MAX_LISTENERS; ++listener) {
        if ((mask & (1u << listener)) == 0) continue;
        // An object tied to a listener in its mask is at distance 0; no other pair can be nearer,
        // so the search ends.
        if (recorded == static_cast<int32_t>(listener)) return 0.0f;
        const CAuListener::Record& record = CAuListener::Get(listener);
        // A factor of 0 or less is replaced by 1 to keep the division valid. With a factor of 2, a
        // distance of 100 counts as 50.
        const float scaling = record.scalingFactor > 0.0f ? record.scalingFactor : 1.0f;
        for (uint32_t i = 0; i < count; ++i) {
            const AuMath::Vector3 at{positions[i].position.x, positions[i].position.y,
                                     positions[i].position.z};
            best = std::min(best, AuMath::DistanceBetween(at, record.position) / scaling);
        }
    }
    return best;
}

// The base priority is shifted by a share of the distance offset that grows with the distance.
// `radius` is set on every path: 0 without an attenuation, else its largest distance times the
// object's scaling.
AuPriorityRecord CAuUpperEngine::ComputePriority(CAuActorNode& node, CAuRegisteredObj* gameObject,
                                                 float& radius) {
    const AuGameObjectID id = gameObject != nullptr ? gameObject->ID() : AU_INVALID_GAME_OBJECT;
    const AuPriorityAnswer answer = node.GetPriority(id);
    AuPriorityRecord record;
    record.basePriority = answer.priority;
    record.distanceOffset = answer.hasDistanceOffset ? answer.distanceOffset : 0.0f;
    record.priority = answer.priority;
    radius = 0.0f;
    CAuActorNode* owner = node.PositioningOwner();
    const CAuPositioningRecord* positioning = owner != nullptr ? owner->Positioning() : nullptr;
    AuAttenuationSummary summary;
    if (positioning != nullptr && positioning->attenuationId != 0 &&
        g_pNodeAttenuations != nullptr &&
        g_pNodeAttenuations->GetSummary(positioning->attenuationId, summary)) {
        const float scaling = gameObject != nullptr ? gameObject->AttenuationScaling() : 1.0f;
        radius = summary.maxDistance * scaling;
    } else {
        // Without a readable attenuation there is no radius to measure against, so the offset is
        // dropped and the base priority stands.
        record.distanceOffset = 0.0f;
        return record;
    }
    if (record.distanceOffset != 0.0f && gameObject != nullptr) {
        const float distance = MinListenerDistance(*gameObject);
        // Inside the radius the offset grows in proportion: base 50, offset -20, radius 100 and
        // distance 25 give -5, so 45. From the radius outwards the full offset applies, giving 30.
        // A radius of 0 takes that second branch and is not divided by.
        const float share =
            radius > distance ? record.distanceOffset * distance / radius : record.distanceOffset;
        record.priority = std::clamp(record.basePriority + share, 0.0f, 100.0f);
    }
    return record;
}

// True lets the play go on. One pool above its ratio is enough to demand a sacrifice, and one
// instance at most is stopped per play; the usage is not measured again.
bool CAuUpperEngine::CheckMemory(float priority) {
    if (!PoolAbove(g_DefaultPoolId, g_upper.defaultPoolRatio) &&
        !PoolAbove(g_LEngineDefaultPoolId, g_upper.lowerPoolRatio)) {
        return true;
    }
    CAuPlaybackInstance* candidate = FindCandidate(false);
    // The candidate has to be strictly lower. A play at 50 does not push out another at 50 and is
    // refused.
    if (candidate == nullptr || !(candidate->Priority() < priority)) return false;
    candidate->KillForLimit(2);
    return true;
}

AURESULT CAuUpperEngine::CheckVoiceLimit(float priority) {
    // Virtual instances do not count, and the 1 stands for the play that is asking. With 300 live
    // and 45 virtual, 256 is still allowed; with 44 virtual the sum is 257 and a candidate is
    // needed.
    if (g_upper.count - AuVirtualInstanceCount() + 1 <= kMaxActiveVoices) return AU_Success;
    CAuPlaybackInstance* candidate = FindCandidate(true);
    if (candidate == nullptr || !(candidate->Priority() < priority)) return AU_VoiceLimitReached;
    if (candidate->GetVirtualBehavior() == 1) candidate->KillForLimit(1);
    return AU_Success;
}

// Covers admission alone: a play that was admitted and then failed to create or set up its
// instance leaves None here.
CAuUpperEngine::Refusal CAuUpperEngine::LastRefusal() {
    return g_upper.lastRefusal;
}

void CAuUpperEngine::OnVirtualCountDecrement(bool enforce) {
    // No 1 is added as in CheckVoiceLimit, because the instance that stopped being virtual is
    // already in count. Each call stops one candidate at most.
    if (!enforce || g_upper.count - AuVirtualInstanceCount() <= kMaxActiveVoices) return;
    CAuPlaybackInstance* candidate = FindCandidate(true);
    if (candidate != nullptr && candidate->GetVirtualBehavior() == 1) candidate->KillForLimit(1);
}

// Takes the count up the tree and finds the lists before any instance exists. Each refusal leaves
// the count as it was before the call, so the caller has nothing to undo.
AURESULT CAuUpperEngine::Admit(CAuLeafNode& node, CAuRegisteredObj* gameObject,
                               Admission& admission) {
    *admission.priority = ComputePriority(node, gameObject, admission.radius);
    const float priority = admission.priority->priority;
    g_upper.lastRefusal = Refusal::None;
    // Comes before the count, so a refusal here has nothing to give back.
    if (!CheckMemory(priority)) {
        g_upper.lastRefusal = Refusal::Memory;
        return AU_PlayRefused;
    }
    const AuGameObjectID objectId =
        gameObject != nullptr ? gameObject->ID() : AU_INVALID_GAME_OBJECT;

    // The lists exist before the count so that a node over its limit finds
    // the instances it may stop.
    CAuAudioNode* holder = NodeLimitHolder(node);
    // Either list may be null, when there is no limit or no memory for the list; admission goes on
    // without it.
    admission.nodeList = ListFor(holder, objectId);
    admission.busList = ListFor(node.GetLimitingNode(), objectId);

    // The answer is held until the count is made, since both are judged together below.
    const AURESULT voices = CheckVoiceLimit(priority);
    AuCountingRecord count;
    count.priority = priority;
    count.gameObject = objectId;
    count.propagation = AuCountOutputBus | AuCountFeedbackBus;
    const AURESULT counted = node.IncrementPlayCount(count);
    bool refused = false;
    // A reached limit is no refusal when the holder lets instances go virtual. Any other answer
    // from the count except AU_Success, such as the AU_PartialSuccess of MakeRoomForNode, refuses
    // the play.
    if (voices == AU_VoiceLimitReached || counted == AU_VoiceLimitReached) {
        refused = (holder->LimitFlags() & AuLimitUseVirtual) == 0;
    } else {
        refused = counted != AU_Success;
    }
    if (refused) {
        GiveBackAdmission(node, gameObject);
        g_upper.lastRefusal =
            voices == AU_VoiceLimitReached ? Refusal::Voices : Refusal::InstanceLimit;
        return AU_PlayRefused;
    }
    return AU_Success;
}

void CAuUpperEngine::GiveBackAdmission(CAuLeafNode& node, CAuRegisteredObj* gameObject) {
    // The object and the propagation must match those of the count in Admit, or the same nodes and
    // buses would not get their count back.
    AuCountingRecord back;
    back.gameObject = gameObject != nullptr ? gameObject->ID() : AU_INVALID_GAME_OBJECT;
    back.propagation = AuCountOutputBus | AuCountFeedbackBus;
    node.DecrementPlayCount(back);
}

// Appends at the end, so the list stays in the order of starting; FindCandidate relies on it to
// pick the later of two equals.
void CAuUpperEngine::AddInstanceToList(CAuPlaybackInstance* instance) {
    (g_upper.tail != nullptr ? g_upper.tail->nextInEngine : g_upper.head) = instance;
    g_upper.tail = instance;
    ++g_upper.count;
}

AURESULT CAuUpperEngine::Play(CAuLeafNode& node, const AuPlayRequest& request) {
    AuPriorityRecord priority;
    Admission admission{&priority};
    const AURESULT admitted = Admit(node, request.gameObject, admission);
    if (admitted != AU_Success) return admitted;
    // For failures up to the creation of the instance. Once Init has been tried, the instance's
    // own Term returns the count, and calling this too would return it twice.
    auto giveCountBack = [&] { GiveBackAdmission(node, request.gameObject); };

    // A sound the game gives the samples of plays the matching source of
    // its post, through a description of the instance's own.
    CAuSourceDescriptor* ownSource = nullptr;
    if (node.NodeType() == AuNodeSound) {
        const AURESULT resolved = AuResolveExternalSource(static_cast<CAuSound&>(node).Descriptor(),
                                                          request.externalSources, ownSource);
        if (resolved != AU_Success) {
            giveCountBack();
            return resolved;
        }
    }

    AuInstanceCreateInfo info;
    info.node = &node;
    info.gameObject = request.gameObject;
    info.playingID = request.playingID;
    std::copy(std::begin(request.userData), std::end(request.userData), info.userData);
    info.externalSources = request.externalSources;
    info.playNumber = request.playNumber;
    info.priority = priority;
    info.feedback = request.feedback;
    info.chainId = request.chainId;
    info.continuation = request.continuation;
    info.nodeList = admission.nodeList;
    info.busList = admission.busList;
    CAuPlaybackInstance* instance = node.CreateInstance(info);
    if (instance == nullptr) {
        // Until AdoptSourceDescriptor the description belongs to this function, so it has to be
        // freed here.
        if (ownSource != nullptr) AuDelete(g_DefaultPoolId, ownSource);
        giveCountBack();
        return AU_Fail;
    }
    // Ownership passes to the instance, which is why the failure path below destroys the instance
    // and leaves `ownSource` alone.
    if (ownSource != nullptr) instance->AdoptSourceDescriptor(ownSource);
    if (instance->Init() != AU_Success) {
        // Term gives the count back.
        DestroyInstance(instance, false);
        return AU_Fail;
    }
    instance->SetRadius(admission.radius);
    instance->SetStartDelay(request.startDelay);
    // Joined after Init has passed and before it is started, so notifications and sweeps that
    // follow the start find it in the list.
    AddInstanceToList(instance);
    instance->PlayWithFade(request.fadeInMs, request.fadeCurve, request.paused, false);
    return AU_Success;
}

void CAuUpperEngine::ForEachInstance(Sweep kind, const CAuAudioNode* node,
                                     CAuRegisteredObj* gameObject, AuPlayingID playingID,
                                     int32_t timeMs, AuCurveInterpolation curve, bool force) {
    for (CAuPlaybackInstance* each = g_upper.head; each != nullptr;) {
        // Read before the command, so the walk does not depend on the instance afterwards.
        CAuPlaybackInstance* next = each->nextInEngine;
        // Compares with the instance's own node. Passing a container does not reach the instances
        // of its children.
        const bool matches = reinterpret_cast<const CAuAudioNode*>(each->Node()) == node &&
                             (gameObject == nullptr || each->GameObject() == gameObject) &&
                             (playingID == 0 || each->PlayingID() == playingID);
        if (matches) {
            switch (kind) {
                case Sweep::Stop:
                    each->StopWithFade(timeMs, curve, false);
                    break;
                case Sweep::Pause:
                    each->PauseWithFade(timeMs, curve);
                    break;
                case Sweep::Resume:
                    each->ResumeWithFade(timeMs, curve, force);
                    break;
            }
        }
        each = next;
    }
}

//===-- buffers ------------------------------------------------------------===//

void CAuUpperEngine::PrepareBuffer() {
    // Marks move on before any limit is enforced, because the searches for a candidate pass over
    // instances marked virtual.
    for (CAuPlaybackInstance* each = g_upper.head; each != nullptr; each = each->nextInEngine) {
        each->ShiftVirtualMark();
    }
    if (g_upper.global != nullptr) {
        g_upper.global->limit = AU::SoundEngine::GetMaxNumVoicesLimit();
        g_upper.global->Enforce(1);
    }
    for (CAuInstanceList* list = g_upper.nodeLimiters; list != nullptr;) {
        // Enforcing may empty the list, and leaving the chain clears its nextLimiter, so the next
        // one is fetched first.
        CAuInstanceList* next = list->nextLimiter;
        list->Enforce(0);
        list = next;
    }
    for (CAuInstanceList* list = g_upper.busLimiters; list != nullptr;) {
        CAuInstanceList* next = list->nextLimiter;
        list->Enforce(0);
        list = next;
    }
    // Lists that emptied are freed here, away from the removals inside them.
    for (uint32_t i = g_upper.limiters.Length(); i-- > 0;) {
        LimiterEntry& entry = g_upper.limiters[i];
        // Both tests are needed: a list still in a chain would leave a dangling link, and one with
        // instances is still in use. A list ListFor made for a play that was then refused goes
        // here too.
        if (entry.registered || entry.list->Length() != 0) continue;
        AuDelete(g_DefaultPoolId, entry.list);
        g_upper.limiters.RemoveAt(i);
    }
}

// Does nothing before Init or after Term, when there is no ring. A full ring is emptied on the
// spot, so a post can itself destroy instances whose end was waiting.
void CAuUpperEngine::PostNotification(CAuPlaybackInstance* instance, uint32_t kind, uint32_t value1,
                                      uint32_t value2) {
    if (g_upper.ring == nullptr) return;
    if (g_upper.ringCount == kNotificationPool) ProcessNotifications();
    // Wraps around the pool: with the oldest entry at 60 and 10 waiting, 70 % 64 puts the new one
    // in slot 6.
    const uint32_t slot = (g_upper.ringFirst + g_upper.ringCount) % kNotificationPool;
    g_upper.ring[slot] = Notification{instance, kind, value1, value2};
    ++g_upper.ringCount;
}

void CAuUpperEngine::ProcessNotifications() {
    while (g_upper.ringCount != 0) {
        // The entry is copied and its slot released before the instance is called, so a handler
        // may post again; the new entry is handled by this same loop.
        const Notification note = g_upper.ring[g_upper.ringFirst];
        g_upper.ringFirst = (g_upper.ringFirst + 1) % kNotificationPool;
        --g_upper.ringCount;
        note.instance->OnVoiceNotification(note.kind, note.value1, note.value2);
        if (note.kind == AuVoiceNotify_Destroyed) {
            // The instance has heard of its end by now. It leaves the engine list and then its
            // limiter lists before its memory is freed, so none of them keeps a dangling pointer.
            UnlinkInstance(note.instance);
            note.instance->RemoveFromLists();
            DestroyInstance(note.instance, true);
        }
    }
}

float CAuUpperEngine::GetMaxRadius(AuGameObjectID gameObject) {
    // Stays -1 when no instance matches, which the caller can tell from 0, the radius of an
    // instance without an attenuation.
    float radius = -1.0f;
    for (CAuPlaybackInstance* each = g_upper.head; each != nullptr; each = each->nextInEngine) {
        if (each->GameObjectID() == gameObject) radius = std::max(radius, each->Radius());
    }
    return radius;
}

void CAuUpperEngine::StopForObject(const void* object) {
    for (CAuPlaybackInstance* each = g_upper.head; each != nullptr; each = each->nextInEngine) {
        if (each->UsesMediaOrEffect(object)) each->StopNow(0, false);
    }
}

void CAuUpperEngine::AddNodeLimiter(CAuInstanceList* list) {
    PushLimiter(g_upper.nodeLimiters, list);
}
void CAuUpperEngine::RemoveNodeLimiter(CAuInstanceList* list) {
    UnlinkLimiter(g_upper.nodeLimiters, list);
}
void CAuUpperEngine::AddBusLimiter(CAuInstanceList* list) {
    PushLimiter(g_upper.busLimiters, list);
}
void CAuUpperEngine::RemoveBusLimiter(CAuInstanceList* list) {
    UnlinkLimiter(g_upper.busLimiters, list);
}

uint32_t CAuUpperEngine::Count() {
    return g_upper.count;
}
CAuPlaybackInstance* CAuUpperEngine::First() {
    return g_upper.head;
}

AURESULT AuFillPlayRequest(const AuActionPlayRequest& request, AuPlayRequest& play) {
    CAuRegisteredObj* object = nullptr;
    if (request.gameObject != AU_INVALID_GAME_OBJECT) {
        // The lookup takes a reference that passes to the caller through play.gameObject. When it
        // fails no reference is held, so there is nothing to release after AU_Fail.
        object = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObjAndAddref(request.gameObject)
                                           : nullptr;
        if (object == nullptr) return AU_Fail;
    }
    play.gameObject = object;
    play.playingID = request.playingID;
    std::copy(std::begin(request.playParams), std::end(request.playParams), play.userData);
    play.externalSources = request.externalSources;
    // A dynamic sequence's item delay waits on top of the action's place in the buffer.
    play.startDelay = request.sampleOffset + request.startOffset;
    play.fadeInMs = request.fadeInMs;
    play.fadeCurve = static_cast<AuCurveInterpolation>(request.fadeInCurve);
    play.playNumber = request.playNumber;
    return AU_Success;
}

AURESULT AuPlayNode(CAuAudioNode& node, const AuActionPlayRequest& request) {
    // Containers choose their children and play them through here again.
    if (node.NodeType() != AuNodeSound) return node.Play(request);
    AuPlayRequest play;
    if (AuFillPlayRequest(request, play) != AU_Success) return AU_Fail;
    play.chainId = request.chainId;
    // Points at the caller's request rather than a copy, so the request has to live through the
    // call to Play.
    if (request.continuous) play.continuation = &request;
    const AURESULT result = CAuUpperEngine::Play(static_cast<CAuLeafNode&>(node), play);
    // Returns the reference AuFillPlayRequest took, whether or not the play succeeded.
    if (play.gameObject != nullptr) play.gameObject->Release();
    return result;
}
