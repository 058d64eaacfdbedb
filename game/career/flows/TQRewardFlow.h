// The reward presentation in the menus: rewards queued by the behaviour
// QueueReward or found in the database's "PendingRewards" are shown one
// after the other. For each the flow loads and spawns the reward's model,
// places it and the camera rig at an anchor, plays camera sequences the
// model names, fades the menu movie in and out and tells a notify entity;
// after 10 s without another reward it hides its menu.
//
// A numbered state machine (1 to 17, no 11) stepped by Update once a frame
// (the music service's entity list). A model that is not there 10 s after
// the flow began waiting for it, or whose entity cannot be made, drops its
// reward with a log line and the flow goes on with the next; the flow's
// entry in the menu registry goes when the flow is destroyed.
//
// A built-in model component (model "TQReward_Flow"); other entities are
// reached through TQFlowWorld. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/career/flows/TQFlowBindings.h"
#include "game/career/flows/TQFlowWorld.h"
#include "runtime/tun/Entities/BuiltinModel.h"

class JSONObject;

// One queued reward.
struct TQPendingReward {
    uint32_t PlayerIndex = 0;    // kept, not used by the flow
    tov::utf8string UnlockKey;   // names the reward for DismissReward
    tov::utf8string ModelName;   // flat model of the reward's 3D model
    tov::utf8string KfmAssetId;  // URN of the model's animation asset
};

class TQReward_Flow : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQReward_Flow, 0x701102C)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr double kLingerSeconds = 10.0;
    static constexpr double kModelWaitSeconds = 10.0;
    static constexpr uint32_t kDefaultSequenceCount = 3;
    static constexpr int32_t kDoneState = 17;

    TQReward_Flow() { ResetReward(); }
    ~TQReward_Flow() override;

    static tun::IBuiltinModel* Create();
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    static const TQFlowBehaviorTable& GetBehaviorTable();
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;
    // Step 3 starts the flow, step 4 stops it.
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;

    // ---- Behaviours.
    // UInt32 player index and three strings; a stream that does not hold
    // them all queues nothing.
    void QueueReward(tov::DataStream* arguments);
    void QueueReward(const TQPendingReward& reward);
    // A string key and a Boolean notify flag.
    void DismissReward(tov::DataStream* arguments);
    void DismissReward(const tov::utf8string& unlockKey, bool notify);
    void PresentationReady() { m_ready = true; }
    void FadeOutDone() { m_fadedOut = true; }
    void FadeInDone() { m_fadedIn = true; }
    void Update();

    // Resolve the entities, state 1, join the music service's entity list.
    void Start();
    // Leave the list; a running flow aborts through to state 17 in this
    // call, then its menu entry goes.
    void Stop();

    bool IsPresenting() const { return m_enabled && (m_state == 9 || m_state == 10); }
    int32_t GetState() const { return m_state; }
    const TQPendingReward& GetCurrentReward() const { return m_current; }
    const std::vector<TQPendingReward>& GetQueue() const { return m_queue; }
    const std::vector<int32_t>& GetPlaylist() const { return m_playlist; }
    uint64_t GetModelEntity() const { return m_model; }
    int32_t GetCurrentSequence() const { return m_currentSequence; }

    // Entity properties.
    bool m_enabled = false;
    uint64_t m_notifyEntityId = 0;
    uint64_t m_cameraEntityId = 0;
    uint64_t m_anchorEntityId = 0;
    tov::utf8string m_menuName;
    uint64_t m_movieEntityId = 0;

    // A "PendingRewards" entry as the flow reads it; false when it is no
    // object. The player index saturates to 0..4294967295.
    static bool ReadPendingEntry(const JSONObject* entry, TQPendingReward& reward);

private:
    void Step();
    void ChangeState(int32_t state);
    void ResetReward();
    // Sub-steps of state 6; true when the playlist is ready.
    bool ModelStage();
    bool PreparePlaylist();
    void DropReward(const char* why);
    void FillQueue();
    void PlayNext();
    bool IsSequencePlaying() const;
    void CopyAnchorTo(uint64_t entity);
    void Fade(const char* function);
    void Notify(tun::BehaviorID behavior, const char* name);
    bool Linger();
    void ReleaseEntities();
    void ReleaseModel();
    uint64_t OwnerId() const;

    uint64_t m_notify = 0;  // resolved entities, held through the world; 0 none
    uint64_t m_camera = 0;
    uint64_t m_anchor = 0;
    bool m_notifyListed = false;
    bool m_abort = false;
    int32_t m_state = 0;
    TQPendingReward m_current;
    bool m_modelRequested = false;
    bool m_modelSpawned = false;
    bool m_modelPlaced = false;
    bool m_sequencesPrepared = false;
    uint64_t m_model = 0;  // the spawned model, 0 none
    int32_t m_currentSequence = kTQNoSequence;
    std::vector<int32_t> m_playlist;
    std::vector<tov::utf8string> m_playlistNames;  // for the log, beside the ids
    uint32_t m_nextIndex = 0;
    bool m_finished = false;
    bool m_silent = false;
    bool m_ready = false;
    bool m_fadePending = false;
    bool m_fadedOut = true;
    bool m_fadedIn = true;
    std::vector<TQPendingReward> m_queue;
    double m_stateEntryTime = 0.0;
    bool m_menuEntryWritten = false;
};
