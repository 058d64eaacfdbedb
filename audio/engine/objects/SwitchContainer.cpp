// Switch containers: value lists, child settings, plays remembered while
// they last, switches followed during them, and their bank items.
#include "audio/engine/objects/SwitchContainer.h"

#include "audio/engine/bank/BankFormat.h"
#include "audio/engine/bank/BankMgr.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/objects/InternalActions.h"

namespace {

// A remembered play counts in the activity of the container and its buses.
constexpr uint16_t kPlayActivity = AuCountOutputBus | AuCountFeedbackBus;

// A null list counts as empty, so the results of FindList and ListOrDefault can be passed in
// unchecked.
bool ListHas(const AuArray<AuUniqueID>* list, AuUniqueID id) {
    if (list == nullptr) return false;
    for (AuUniqueID each : *list) {
        if (each == id) return true;
    }
    return false;
}

// The registry's record of the container for an object: the last value
// played and how many plays in a row had it.
struct SwitchRecord {
    CAuRegisteredObj* object = nullptr;  // one reference, or null
    uint32_t value = 0;
    uint32_t count = 0;

    // Loads the record; changes to value and count stay local until the caller writes them back
    // with SetPerNodeRecord. Without a valid game object, object stays null.
    explicit SwitchRecord(AuGameObjectID gameObject, AuUniqueID node) {
        if (g_pRegistryMgr != nullptr && gameObject != AU_INVALID_GAME_OBJECT)
            object = g_pRegistryMgr->GetObjAndAddref(gameObject);
        CAuRegistryMgr::GetPerNodeRecord(object, node, value, count);
    }
    ~SwitchRecord() {
        if (object != nullptr) object->Release();
    }
    // A copy would release the single reference a second time.
    SwitchRecord(const SwitchRecord&) = delete;
    SwitchRecord& operator=(const SwitchRecord&) = delete;
};

}  // namespace

// Null when out of memory. The reference added here is the caller's to release; without an index
// the container is still returned, only not entered.
CAuSwitchContainer* CAuSwitchContainer::Create(AuUniqueID id) {
    auto* container = AuNew<CAuSwitchContainer>(g_DefaultPoolId, id);
    if (container == nullptr) return nullptr;
    container->AddRef();
    if (g_pIndex != nullptr) g_pIndex->Insert(container);
    return container;
}

CAuSwitchContainer::CAuSwitchContainer(AuUniqueID id) : CAuMultiPlayContainer(id) {
    // The arrays need their pool before the first AddLast.
    m_values.SetPool(g_DefaultPoolId);
    m_settings.SetPool(g_DefaultPoolId);
    m_activePlays.SetPool(g_DefaultPoolId);
}

CAuSwitchContainer::~CAuSwitchContainer() {
    // Comes first, so that no switch or state change is delivered to a container whose lists are
    // being freed.
    Unsubscribe();
    if (m_followsPreparation && g_pStateMgr != nullptr) {
        g_pStateMgr->UnregisterPrepareListener(static_cast<AuGroupType>(m_groupType), m_groupId,
                                               this);
    }
    // Plays still remembered hold a pending count on their playing id and an activity count here;
    // both are given back, or the event would never finish.
    for (const ActivePlay& play : m_activePlays) EndPlay(play);
    m_activePlays.Term();
    for (ValueList& list : m_values) {
        // AddToValue allocates each child array on its own, so its contents and then the array
        // object are freed before the list of values.
        list.children->Term();
        AuDelete(g_DefaultPoolId, list.children);
    }
    m_values.Term();
    m_settings.Term();
}

// Undoes the two counts Play takes when it remembers a play. Call it once for each entry that
// leaves m_activePlays.
void CAuSwitchContainer::EndPlay(const ActivePlay& play) {
    if (g_pPlayingMgr != nullptr) g_pPlayingMgr->DecrementPendingCount(play.request.playingID);
    DecrementActivityCount(kPlayActivity);
}

//===-- settings -----------------------------------------------------------===//

void CAuSwitchContainer::Unsubscribe() {
    // Both managers are told whatever the group type is, so the caller need not know which one
    // held the subscription.
    if (g_pRTPCMgr != nullptr) g_pRTPCMgr->UnsubscribeSwitch(this);
    if (g_pStateMgr != nullptr) g_pStateMgr->UnregisterStateListener(this);
}

AURESULT CAuSwitchContainer::SetSwitchGroup(uint32_t groupType, AuUniqueID groupId) {
    // Setting the same group again keeps the present subscription.
    if (groupType == m_groupType && groupId == m_groupId) return AU_Success;
    // The old group is left before the new one is stored, so the container follows one group at a
    // time.
    Unsubscribe();
    m_groupType = groupType;
    m_groupId = groupId;
    // Group 0 means no group: nothing is subscribed, and CurrentValue then answers 0, which leads
    // Play to the default unless value 0 has a list.
    if (groupId == 0) return AU_Success;
    switch (groupType) {
        case AuGroupType_Switch:
            return g_pRTPCMgr != nullptr ? g_pRTPCMgr->SubscribeSwitch(this, groupId) : AU_Fail;
        case AuGroupType_State:
            return g_pStateMgr != nullptr ? g_pStateMgr->RegisterStateListener(this, groupId)
                                          : AU_Fail;
        default:
            return AU_InvalidParameter;
    }
}

// Null when the value has no list. The array stays the container's, and its address survives
// growth of m_values because each entry holds only a pointer to it.
AuArray<AuUniqueID>* CAuSwitchContainer::FindList(AuUniqueID value) const {
    for (const ValueList& list : m_values) {
        if (list.value == value) return list.children;
    }
    return nullptr;
}

// Still null when the default value has no list either, so callers must test the result.
AuArray<AuUniqueID>* CAuSwitchContainer::ListOrDefault(AuUniqueID value) const {
    AuArray<AuUniqueID>* list = FindList(value);
    return list != nullptr ? list : FindList(m_defaultValue);
}

// The value's list is made with its first child. A child may stand under several values but once
// under each: child 7 under values 1 and 2 is accepted, a second 7 under value 1 gives
// AU_DuplicateSwitchValue.
AURESULT CAuSwitchContainer::AddToValue(AuUniqueID value, AuUniqueID childId) {
    if (childId == 0) return AU_InvalidParameter;
    AuArray<AuUniqueID>* list = FindList(value);
    if (list == nullptr) {
        ValueList* entry = m_values.AddLast(4);
        if (entry == nullptr) return AU_Fail;
        list = AuNew<AuArray<AuUniqueID>>(g_DefaultPoolId);
        if (list == nullptr) {
            // The half-made entry is taken out again, because FindList, the destructor and the
            // preparation code all rely on each entry having an array.
            m_values.RemoveAt(m_values.Length() - 1);
            return AU_Fail;
        }
        list->SetPool(g_DefaultPoolId);
        *entry = ValueList{value, list};
    }
    if (ListHas(list, childId)) return AU_DuplicateSwitchValue;
    AuUniqueID* slot = list->AddLast(8);
    if (slot == nullptr) return AU_InsufficientMemory;
    *slot = childId;
    return AU_Success;
}

// Keeps one entry per child: settings for a known child replace the old ones.
AURESULT CAuSwitchContainer::SetChildSettings(const ChildSettings& settings) {
    for (ChildSettings& each : m_settings) {
        if (each.childId != settings.childId) continue;
        each = settings;
        return AU_Success;
    }
    ChildSettings* slot = m_settings.AddLast(4);
    if (slot == nullptr) return AU_InsufficientMemory;
    *slot = settings;
    return AU_Success;
}

CAuSwitchContainer::ChildSettings CAuSwitchContainer::SettingsOf(AuUniqueID childId) const {
    for (const ChildSettings& each : m_settings) {
        if (each.childId == childId) return each;
    }
    // A child without settings gets zeros: it plays every time, does not continue across a switch,
    // and plays to its end when switched away.
    return ChildSettings{childId, 0, 0, 0};
}

AURESULT CAuSwitchContainer::RemoveChild(AuUniqueID childId) {
    // Only the settings go. The value lists may still name the child, and PlayChild then answers
    // AU_IDNotFound for it.
    for (uint32_t i = 0; i < m_settings.Length(); ++i) {
        if (m_settings[i].childId != childId) continue;
        m_settings.RemoveAt(i);
        break;
    }
    return CAuMultiPlayContainer::RemoveChild(childId);
}

//===-- preparation --------------------------------------------------------===//

AURESULT CAuSwitchContainer::PrepareData() {
    // Without game-sync preparation the base class handles the children; with it, only the lists
    // of prepared values are loaded.
    if (!AU::SoundEngine::GetInitSettings().gameSyncPreparation)
        return CAuMultiPlayContainer::PrepareData();
    // Calls are counted and only the first does the work, so each needs its own UnPrepareData.
    if (m_prepareCount++ != 0) return AU_Success;
    for (uint32_t l = 0; l < m_values.Length(); ++l) {
        if (!IsValuePrepared(m_values[l].value)) continue;
        const AURESULT result = PrepareList(*m_values[l].children);
        if (result == AU_Success) continue;
        // Undoes the lists prepared before the failing one: a failure at index 2 takes back 1,
        // then 0.
        while (l-- > 0) {
            if (IsValuePrepared(m_values[l].value)) UnprepareList(*m_values[l].children);
        }
        // Back to zero, so that the next call tries again instead of counting as a repeat.
        m_prepareCount = 0;
        return result;
    }
    // From here on, values prepared later arrive through PrepareGameSyncValue. The flag is set
    // only if registration succeeded, and it decides whether there is anything to unregister.
    if (g_pStateMgr != nullptr && m_groupId != 0) {
        m_followsPreparation =
            g_pStateMgr->RegisterPrepareListener(static_cast<AuGroupType>(m_groupType), m_groupId,
                                                 this) == AU_Success;
    }
    return AU_Success;
}

void CAuSwitchContainer::UnPrepareData() {
    if (!AU::SoundEngine::GetInitSettings().gameSyncPreparation) {
        CAuMultiPlayContainer::UnPrepareData();
        return;
    }
    // A surplus call returns at once, and only the call that brings the count to 0 lets the data
    // go.
    if (m_prepareCount == 0 || --m_prepareCount != 0) return;
    for (const ValueList& list : m_values) {
        if (IsValuePrepared(list.value)) UnprepareList(*list.children);
    }
    if (m_followsPreparation && g_pStateMgr != nullptr) {
        g_pStateMgr->UnregisterPrepareListener(static_cast<AuGroupType>(m_groupType), m_groupId,
                                               this);
    }
    m_followsPreparation = false;
}

AURESULT CAuSwitchContainer::PrepareGameSyncValue(AuUniqueID value, bool prepare) {
    const AuArray<AuUniqueID>* list = FindList(value);
    // A value without a list is no error and does not fall back to the default's. While the
    // container is unprepared nothing is loaded; PrepareData picks up the prepared values later.
    if (list == nullptr || m_prepareCount == 0) return AU_Success;
    if (prepare) return PrepareList(*list);
    UnprepareList(*list);
    return AU_Success;
}

// Switches are held per game object, states are global, so the object matters only for a switch
// group. Without a group or its manager the answer is 0.
AuUniqueID CAuSwitchContainer::CurrentValue(AuGameObjectID gameObject) const {
    if (m_groupId == 0) return 0;
    if (m_groupType == AuGroupType_Switch) {
        return g_pRTPCMgr != nullptr ? g_pRTPCMgr->GetSwitch(m_groupId, gameObject) : 0;
    }
    return g_pStateMgr != nullptr ? g_pStateMgr->GetState(m_groupId) : 0;
}

//===-- plays --------------------------------------------------------------===//

AURESULT CAuSwitchContainer::PlayChild(AuUniqueID childId, const AuActionPlayRequest& request,
                                       bool branch, int32_t fadeInMs) {
    CAuAudioNode* child = nullptr;
    for (uint32_t i = 0; i < ChildCount() && child == nullptr; ++i) {
        if (ChildAt(i)->ID() == childId) child = ChildAt(i);
    }
    // A child that is not loaded (or not ours) is skipped.
    if (child == nullptr) return AU_IDNotFound;
    // Fade and branch go into a copy, since the caller uses the same request for the next child.
    AuActionPlayRequest copy = request;
    // 0 keeps the fade the request came with. Play passes 0; SwitchTo passes the child's own
    // fade-in time.
    if (fadeInMs != 0) {
        copy.fadeInMs = fadeInMs;
        copy.fadeInCurve = AuCurveInterpolation_Linear;
    }
    if (branch) {
        // The copy gets a followOn of its own for this child. If that fails the child is not
        // started.
        const AURESULT result = Branch(copy, request);
        if (result != AU_Success) return result;
    }
    const AURESULT result = AuPlayChildNode(*child, copy);
    // The child's instances hold the branch now, or it ends here.
    if (branch) copy.followOn->Release();
    return result;
}

AURESULT CAuSwitchContainer::Play(const AuActionPlayRequest& request) {
    // A value without a list plays the default's, and a later switch stops
    // what the default started.
    AuUniqueID value = CurrentValue(request.gameObject);
    // The value is replaced, not just the list, so that the record below names the list that was
    // really played.
    if (FindList(value) == nullptr) value = m_defaultValue;
    const bool inContinuousPlay = request.followOn != nullptr;
    if (inContinuousPlay) {
        // Only a request that carries a followOn takes part in a continuous play; the outcome is
        // reported through FinishBranches at the end.
        const AURESULT held = BeginBranches(request);
        if (held != AU_Success) return held;
    }
    if (m_continuous) {
        // The play is counted before it is remembered, and the count is taken back if there is no
        // room. Each entry in m_activePlays therefore stands for one activity count.
        if (IncrementActivityCount(kPlayActivity) != AU_Success) return AU_Fail;
        ActivePlay* play = m_activePlays.AddLast(4);
        if (play == nullptr) {
            DecrementActivityCount(kPlayActivity);
            return AU_Fail;
        }
        *play = ActivePlay{request, false};
        // What a later switch starts begins a play of its own.
        play->request.history = nullptr;
        play->request.followOn = nullptr;
        play->request.playStopFade = nullptr;
        play->request.pauseResumeFade = nullptr;
        play->request.fadeOutFlags = 0;
        play->request.pauseCount = 0;
        play->request.continuousOwner = nullptr;
        play->request.continuous = false;
        // The event is not finished while the container may still start
        // children.
        if (g_pPlayingMgr != nullptr) g_pPlayingMgr->IncrementPendingCount(request.playingID);
    }
    AuArray<AuUniqueID>* list = ListOrDefault(value);
    AURESULT result = AU_Fail;
    bool started = false;
    if (list != nullptr) {
        SwitchRecord record(request.gameObject, ID());
        // The count says how many plays in a row had this value: values 5, 5, 6 give 1, 2, 1.
        // Children marked kPlayFirstOnly start only at 1.
        record.count = record.value == value ? record.count + 1 : 1;
        record.value = value;
        const bool firstPlay = record.count == 1;
        if (record.object != nullptr)
            (void)CAuRegistryMgr::SetPerNodeRecord(record.object, ID(), record.value, record.count);
        // A single child can carry the request's own followOn; only several children need one
        // each.
        const bool branch = inContinuousPlay && list->Length() > 1;
        for (uint32_t i = 0; i < list->Length(); ++i) {
            const ChildSettings settings = SettingsOf((*list)[i]);
            if (!firstPlay && (settings.flags & kPlayFirstOnly) != 0) continue;
            // With playOneChild the loop ends after the first child that really started, so one
            // that is skipped or fails passes the turn to the next.
            if (request.playOneChild && started) break;
            result = PlayChild((*list)[i], request, branch, 0);
            if (result == AU_Success) started = true;
        }
    }
    // A child that is not found is an internal matter here and is reported as a plain failure.
    // Since result holds only the last attempt, started tells separately whether any child began.
    if (result == AU_IDNotFound) result = AU_Fail;
    return FinishBranches(request, started, m_continuous, result);
}

// Works in three steps for one game object: stop or let go the old value's children, drop the
// record, then start the new value's children once for each play remembered for that object.
void CAuSwitchContainer::SwitchTo(AuUniqueID value, AuGameObjectID gameObject) {
    SwitchRecord record(gameObject, ID());
    // A switch to the value already recorded must not restart anything.
    if (record.value == value) return;
    AuArray<AuUniqueID>* oldList = FindList(record.value);
    AuArray<AuUniqueID>* newList = ListOrDefault(value);
    IAuActionHost& host = AuEngineActionHost();
    for (uint32_t i = 0; oldList != nullptr && i < oldList->Length(); ++i) {
        const AuUniqueID childId = (*oldList)[i];
        const ChildSettings settings = SettingsOf(childId);
        // A child goes on undisturbed only if it is marked for it and is in the new list too. The
        // starting loop below tests the same pair, so such a child is neither stopped nor started
        // twice.
        if (m_continuous && (settings.flags & kContinueAcrossSwitch) != 0 &&
            ListHas(newList, childId)) {
            continue;
        }
        // Pending actions go first, even for a child that is not loaded, so none of them acts on
        // the child after the switch.
        host.StopPendingActions(childId, gameObject);
        CAuAudioNode* child = nullptr;
        for (uint32_t c = 0; c < ChildCount() && child == nullptr; ++c) {
            if (ChildAt(c)->ID() == childId) child = ChildAt(c);
        }
        if (child == nullptr) continue;
        // Switch-away mode 1 stops the child over its fade-out time; other modes let it play to
        // its end.
        if ((settings.flags & kSwitchAwayMask) == 1) {
            (void)child->StopNode(gameObject, static_cast<int32_t>(settings.fadeOutMs),
                                  AuCurveInterpolation_Linear, 0);
        } else {
            (void)child->PlayToEnd(gameObject, childId, 0);
        }
    }
    if (g_pRegistryMgr != nullptr) g_pRegistryMgr->RemovePerNodeRecords(ID(), record.object);
    // Kept to tell at the end whether a play took over the new value.
    const uint32_t previous = record.value;
    record.count = 0;
    for (uint32_t p = 0; p < m_activePlays.Length(); ++p) {
        // A copy, and the length is read anew each round, because starting a child can change
        // m_activePlays.
        const ActivePlay play = m_activePlays[p];
        if (play.request.gameObject != gameObject) continue;
        // Counts as if each remembered play had been made anew: a switch from 3 to 5 with two
        // plays gives count 1, then 2.
        record.count = value == record.value ? record.count + 1 : 1;
        record.value = value;
        for (uint32_t i = 0; newList != nullptr && i < newList->Length(); ++i) {
            const AuUniqueID childId = (*newList)[i];
            const ChildSettings settings = SettingsOf(childId);
            if ((settings.flags & kContinueAcrossSwitch) != 0 && ListHas(oldList, childId))
                continue;
            (void)PlayChild(childId, play.request, false, static_cast<int32_t>(settings.fadeInMs));
        }
    }
    // If the object has no remembered play, the value is unchanged here and the record stays
    // removed, so the next Play starts counting at 1.
    if (record.object != nullptr && record.value != previous)
        (void)CAuRegistryMgr::SetPerNodeRecord(record.object, ID(), record.value, record.count);
}

void CAuSwitchContainer::OnSwitchChange(AuUniqueID value, AuGameObjectID gameObject) {
    // A container that is not continuous looks at the value only when it is played.
    if (!m_continuous) return;
    if (gameObject != AU_INVALID_GAME_OBJECT) {
        SwitchTo(value, gameObject);
        return;
    }
    // With nothing to restart it is enough to drop the records; the null object stands for no
    // particular object.
    if (m_activePlays.Length() == 0) {
        if (g_pRegistryMgr != nullptr) g_pRegistryMgr->RemovePerNodeRecords(ID(), nullptr);
        return;
    }
    // A child started below may end a play and change the list.
    AuArray<AuGameObjectID> objects;
    objects.SetPool(g_DefaultPoolId);
    for (const ActivePlay& play : m_activePlays) {
        bool seen = false;
        // Each object is listed once, as SwitchTo already serves all plays of its object: plays
        // for A, B, A call it for A and B.
        for (AuGameObjectID each : objects) seen = seen || each == play.request.gameObject;
        if (AuGameObjectID* slot = seen ? nullptr : objects.AddLast(4))
            *slot = play.request.gameObject;
    }
    for (AuGameObjectID each : objects) SwitchTo(value, each);
    objects.Term();
}

// Brings the remembered plays in line with an action: stop and break end them, pause and resume
// mark them, other kinds leave them alone.
void CAuSwitchContainer::ForgetPlays(const AuActionRecord& record) {
    bool removed = false;
    // Runs backwards, so removing an entry does not disturb those still to be visited.
    for (uint32_t i = m_activePlays.Length(); i-- > 0;) {
        ActivePlay& play = m_activePlays[i];
        if (record.gameObject != AU_INVALID_GAME_OBJECT &&
            play.request.gameObject != record.gameObject)
            continue;
        // An invalid game object and playing id 0 each match everything, so an action with both
        // applies to all plays.
        if (record.playingID != 0 && play.request.playingID != record.playingID) continue;
        switch (record.kind) {
            case AuActionStop:
            case AuActionBreak: {
                // Copied before RemoveAt, which leaves the reference pointing at something else.
                // EndPlay follows the removal, so the list no longer holds the play when its
                // counts drop.
                const ActivePlay ended = play;
                m_activePlays.RemoveAt(i);
                EndPlay(ended);
                removed = true;
                break;
            }
            case AuActionPause:
                play.paused = true;
                break;
            case AuActionResume:
                play.paused = false;
                break;
            default:
                break;
        }
    }
    // The record goes only when a play ended, so that the next play counts as a first one again.
    if (!removed || g_pRegistryMgr == nullptr) return;
    CAuRegisteredObj* object = record.gameObject != AU_INVALID_GAME_OBJECT
                                   ? g_pRegistryMgr->GetObjAndAddref(record.gameObject)
                                   : nullptr;
    // A named object that is no longer registered also gives null. It must not be passed on, since
    // null here stands for an action without an object.
    if (object != nullptr || record.gameObject == AU_INVALID_GAME_OBJECT)
        g_pRegistryMgr->RemovePerNodeRecords(ID(), object);
    if (object != nullptr) object->Release();
}

AURESULT CAuSwitchContainer::ExecuteAction(AuActionRecord& record) {
    // Plays are forgotten before the action goes on to the base class, so a later switch does not
    // restart what a stop has ended.
    ForgetPlays(record);
    return CAuMultiPlayContainer::ExecuteAction(record);
}

AURESULT CAuSwitchContainer::ExecuteActionExcept(AuActionRecord& record) {
    ForgetPlays(record);
    return CAuMultiPlayContainer::ExecuteActionExcept(record);
}

//===-- bank item ----------------------------------------------------------===//

AURESULT CAuSwitchContainer::SetInitialValues(AuItemCursor& cursor) {
    AuUniqueID id = 0;
    // Read only to move past it; the object was already created with its id.
    if (!cursor.Read(id)) return AU_BankReadShort;
    AURESULT result = SetNodeBaseParams(cursor, false, false, AuLoadingBankHasMotion());
    if (result != AU_Success) return result;
    uint32_t groupType = 0;
    AuUniqueID groupId = 0;
    AuUniqueID defaultValue = 0;
    uint8_t continuous = 0;
    if (!cursor.Read(groupType) || !cursor.Read(groupId) || !cursor.Read(defaultValue) ||
        !cursor.Read(continuous)) {
        return AU_BankReadShort;
    }
    if ((result = SetSwitchGroup(groupType, groupId)) != AU_Success) return result;
    m_defaultValue = defaultValue;
    m_continuous = continuous != 0;
    if ((result = ReadChildren(cursor)) != AU_Success) return result;

    uint32_t listCount = 0;
    if (!cursor.Read(listCount)) return AU_BankReadShort;
    for (uint32_t l = 0; l < listCount; ++l) {
        AuUniqueID value = 0;
        uint32_t count = 0;
        // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32
        // bits and pass the check.
        if (!cursor.Read(value) || !cursor.Read(count) ||
            !cursor.Has(uint64_t{count} * sizeof(AuUniqueID))) {
            return AU_BankReadShort;
        }
        // A value with count 0 never reaches AddToValue and so gets no list; playing it uses the
        // default's.
        for (uint32_t i = 0; i < count; ++i) {
            AuUniqueID child = 0;
            (void)cursor.Read(child);  // the room was checked above
            if ((result = AddToValue(value, child)) != AU_Success) return result;
        }
    }
    uint32_t settingsCount = 0;
    // The size of one stored record: child 4, two flag bytes, switch-away 4, fade-out 4, fade-in
    // 4. It must match the reads below.
    constexpr uint32_t kSettingsBytes = 18;
    // The whole block is checked once here, which is why the reads in the loop ignore their
    // results.
    if (!cursor.Read(settingsCount) || !cursor.Has(uint64_t{settingsCount} * kSettingsBytes)) {
        return AU_BankReadShort;
    }
    for (uint32_t i = 0; i < settingsCount; ++i) {
        AuUniqueID child = 0;
        uint8_t firstOnly = 0;
        uint8_t acrossSwitch = 0;
        uint32_t switchAway = 0;
        ChildSettings settings{};
        (void)cursor.Read(child);
        (void)cursor.Read(firstOnly);
        (void)cursor.Read(acrossSwitch);
        (void)cursor.Read(switchAway);
        (void)cursor.Read(settings.fadeOutMs);
        (void)cursor.Read(settings.fadeInMs);
        settings.childId = child;
        // Three stored fields become one byte: only the bits within kSwitchAwayMask are taken from
        // the mode, and the two bytes set their flag for any nonzero value.
        settings.flags = static_cast<uint8_t>((switchAway & kSwitchAwayMask) |
                                              (firstOnly != 0 ? kPlayFirstOnly : 0) |
                                              (acrossSwitch != 0 ? kContinueAcrossSwitch : 0));
        if ((result = SetChildSettings(settings)) != AU_Success) return result;
    }
    return AU_Success;
}

namespace {

AURESULT ReadSwitchItem(CAuIndexedObject* object, const uint8_t* body, uint32_t size,
                        bool /*existing*/) {
    AuItemCursor cursor(body, size);
    // The cast relies on the object being a switch container, which is what the reader's create
    // function makes.
    return static_cast<CAuSwitchContainer*>(object)->SetInitialValues(cursor);
}

}  // namespace

void AuInstallSwitchContainerReader() {
    // Static, because the bank manager is given its address and uses it after this function has
    // returned.
    static const AuBankItemReader reader{
        AuIdxAudioNode,
        [](AuUniqueID id) -> CAuIndexedObject* { return CAuSwitchContainer::Create(id); },
        ReadSwitchItem, nullptr, false};
    CAuBankMgr::SetItemReader(AuBankItem_SwitchContainer, &reader);
}
