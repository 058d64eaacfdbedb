// The switch container plays the children listed under the current value of
// its switch or state group (or under its default value). In continuous
// mode it remembers each play and follows a change of the value while the
// play lasts: the old value's children stop or play to their end, the new
// value's start with their fade-in, and those marked to continue across a
// switch go on when both values list them.
//
// Thread safety: the audio thread and the bank thread under the engine's
// global lock; value changes arrive from the game-parameter and state
// managers inside the same lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/ContainerBase.h"

class CAuSwitchContainer : public CAuMultiPlayContainer,
                           public IAuSwitchSubscriber,
                           public IAuPrepareListener {
public:
    // Bits of a child's flag byte.
    enum : uint8_t {
        kSwitchAwayMask = 7,  // 1 stop with the fade-out, else play to the end
        kPlayFirstOnly = 1 << 3,
        kContinueAcrossSwitch = 1 << 4,
    };
    struct ChildSettings {
        AuUniqueID childId;
        uint8_t flags;
        uint32_t fadeOutMs;
        uint32_t fadeInMs;
    };

    // With one reference, in the node table; null without memory.
    static CAuSwitchContainer* Create(AuUniqueID id);
    explicit CAuSwitchContainer(AuUniqueID id);
    // Ends the subscriptions; every play still remembered gives back its
    // playing id's pending use and its activity count.
    ~CAuSwitchContainer() override;

    AuNodeType NodeType() const override { return AuNodeSwitchCntr; }
    // The children of the group's value for the request's object; the last
    // child's result, AU_Fail when no child was found. A request asking for
    // one child stops at the first that starts.
    AURESULT Play(const AuActionPlayRequest& request) override;
    // Stop and break forget the remembered plays of the object and playing
    // id, pause and resume mark them; then the children act.
    AURESULT ExecuteAction(AuActionRecord& record) override;
    AURESULT ExecuteActionExcept(AuActionRecord& record) override;
    AURESULT RemoveChild(AuUniqueID childId) override;
    // Without game-sync preparation every child. With it, the first call
    // prepares the children of the values prepared now and follows the
    // values prepared later; the calls after it only count, and the last
    // unpreparation undoes it.
    AURESULT PrepareData() override;
    void UnPrepareData() override;
    // A value of the group became prepared (or not): its children follow.
    AURESULT PrepareGameSyncValue(AuUniqueID value, bool prepare) override;
    // The value of the group changed for an object (AU_INVALID_GAME_OBJECT:
    // a state changed for all); only a continuous container follows it.
    void OnSwitchChange(AuUniqueID value, AuGameObjectID gameObject) override;

    // AU_InvalidParameter for a type other than 0 (switch) and 1 (state).
    AURESULT SetSwitchGroup(uint32_t groupType, AuUniqueID groupId);
    void SetDefaultValue(AuUniqueID value) { m_defaultValue = value; }
    void SetContinuous(bool continuous) { m_continuous = continuous; }
    // AU_InvalidParameter for child 0, AU_DuplicateSwitchValue for a child
    // the value lists already.
    AURESULT AddToValue(AuUniqueID value, AuUniqueID childId);
    AURESULT SetChildSettings(const ChildSettings& settings);
    uint32_t NumActivePlays() const { return m_activePlays.Length(); }

    // The body of an item of type 6 after its id.
    AURESULT SetInitialValues(AuItemCursor& cursor);

private:
    struct ValueList {
        AuUniqueID value;
        AuArray<AuUniqueID>* children;  // owned
    };
    struct ActivePlay {
        AuActionPlayRequest request;  // without history or follow-on list
        bool paused;
    };
    AuArray<AuUniqueID>* FindList(AuUniqueID value) const;
    AuArray<AuUniqueID>* ListOrDefault(AuUniqueID value) const;
    ChildSettings SettingsOf(AuUniqueID childId) const;
    AuUniqueID CurrentValue(AuGameObjectID gameObject) const;
    void Unsubscribe();
    void SwitchTo(AuUniqueID value, AuGameObjectID gameObject);
    void ForgetPlays(const AuActionRecord& record);
    void EndPlay(const ActivePlay& play);
    AURESULT PlayChild(AuUniqueID childId, const AuActionPlayRequest& request, bool branch,
                       int32_t fadeInMs);

    AURESULT PrepareList(const AuArray<AuUniqueID>& list) {
        return PrepareChildrenById(list.begin(), list.Length());
    }
    void UnprepareList(const AuArray<AuUniqueID>& list) {
        UnprepareChildrenById(list.begin(), list.Length());
    }
    bool IsValuePrepared(AuUniqueID value) const {
        return IsGameSyncValuePrepared(m_groupType, m_groupId, value);
    }

    uint32_t m_prepareCount = 0;        // PrepareData calls under game-sync preparation
    bool m_followsPreparation = false;  // registered with the state manager
    uint32_t m_groupType = 0;
    AuUniqueID m_groupId = 0;
    AuUniqueID m_defaultValue = 0;
    bool m_continuous = false;
    AuArray<ValueList> m_values;
    AuArray<ChildSettings> m_settings;
    AuArray<ActivePlay> m_activePlays;
};

// Lets the bank manager read switch-container items.
void AuInstallSwitchContainerReader();
