// KyActorManager: plays one actor as its actor file (KyKFMTool) describes
// it. It owns the controller manager on the actor's model root and the
// clips by sequence id, and drives one target animation at a time: when the
// target changes it moves there through the file's transition (a blend at
// text keys, a morph, a cross-fade, or a chain of other clips). Any clip can
// also play layered on top. A listener hears activations, deactivations,
// completions, text keys and "end" keys of the ids it registered for, and
// GetNextEventTime predicts when they will come. Main thread; the owner
// calls Update once a frame before the scene's controller pass.
//
// The target line's states: idle (nothing current) → playing → (target
// changes) blend pending / blending / morphing / cross-fading → playing the
// destination; a chain is a row of such transitions, one hop at a time. A
// transition always completes before the next one starts.
#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/animation/actors/KyKFMTool.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/sequences/KyControllerSequence.h"
#include "engine/main/object/KySharedObject.h"

class KyAVObject;
class KyStream;

class KyActorManager : public KySharedObject,
                       private KyActivationCallback,
                       private KyControllerSequence::TextKeyCallback {
public:
    static constexpr uint32_t INVALID_SEQUENCE_ID = 0xFFFFFFFE;  // −2: none
    static constexpr uint32_t ANY_SEQUENCE_ID = 0xFFFFFFFF;      // −1: every id, in registrations
    static constexpr float INV = -FLT_MAX;

    enum EventType : uint32_t {
        ANIM_ACTIVATED = 0,
        ANIM_DEACTIVATED = 1,
        ANIM_COMPLETED = 2,
        TEXT_KEY_EVENT = 3,   // needs a match object
        END_OF_SEQUENCE = 4,  // the library's "end" match
    };
    enum TransitionState : uint32_t { NO_TRANSITION = 0, BLENDING = 1, MORPHING = 2, CROSSFADING = 3 };

    // Told about the events of the ids it registered for; not owned.
    class CallbackObject {
    public:
        virtual ~CallbackObject() = default;
        virtual void AnimActivated(KyActorManager* manager, uint32_t id, KyControllerSequence* sequence,
                                   float time) = 0;
        virtual void AnimDeactivated(KyActorManager* manager, uint32_t id, KyControllerSequence* sequence,
                                     float time) = 0;
        virtual void AnimCompleted(KyActorManager* manager, uint32_t id, KyControllerSequence* sequence,
                                   float time) = 0;
        virtual void TextKeyEvent(KyActorManager* manager, uint32_t id, const KyFixedString& textKey,
                                  KyTextKeyMatch* match, KyControllerSequence* sequence, float time) = 0;
        virtual void EndOfSequence(KyActorManager* manager, uint32_t id, KyControllerSequence* sequence,
                                   float time) = 0;
    };

    // One registration; shared by clones.
    struct CallbackRecord : KySharedObject {
        uint32_t m_uiEventType = ANIM_ACTIVATED;
        uint32_t m_uiSequenceID = ANY_SEQUENCE_ID;  // −1: every sequence
        KyPointer<KyTextKeyMatch> m_spMatch;        // kinds 3 and 4 only
    };

    // ---- Creation. With `loadFiles` the model and every clip load (through
    // `stream`, or one of its own when null); any failure gives null.
    static KyActorManager* Create(KyKFMTool* tool, const char* kfmPath, bool cumulative, bool loadFiles,
                                  KyStream* stream = nullptr);
    KyActorManager(KyKFMTool* tool, bool cumulative);
    ~KyActorManager() override;

    bool LoadModelFile(KyStream* stream);
    bool ChangeModelRoot(KyAVObject* root);
    bool LoadSequences(KyStream* stream);
    bool LoadSequence(uint32_t id, KyStream* stream, bool loadFile);
    bool AddSequencesFromFile(const char* filename);
    bool ChangeSequence(uint32_t id, KySequenceData* data);
    void UnloadSequence(uint32_t id);
    // A manager on the same tool and listener for a cloned model, sharing
    // the registrations and playing the same clips.
    KyActorManager* Clone(KyAVObject* clonedRoot, bool cumulative);

    // ---- The target line.
    bool SetTargetAnimation(uint32_t id);
    uint32_t GetTargetAnimation() const { return m_uiTargetID; }
    void Update(float time);
    void Reset();
    void SetPaused(bool paused);
    bool IsPaused() const { return m_spManager != nullptr && m_spManager->IsPaused(); }

    // ---- Layered sequences. `captureSnapshot` and `snapshotTime` pass to
    // the controller manager (an additive layer).
    KyControllerSequence* ActivateSequence(uint32_t id, int32_t priority, float weight, float easeInTime,
                                           uint32_t syncID, float frequency, float startFrame,
                                           bool captureSnapshot = false, float snapshotTime = 0.0f);
    bool DeactivateSequence(uint32_t id, float easeOutTime);
    KyControllerSequence* GetActiveSequence(uint32_t id, bool layered, bool transition) const;

    // ---- Events.
    bool RegisterCallback(uint32_t eventType, uint32_t id, KyTextKeyMatch* match = nullptr);
    bool RegisterCallbackByText(uint32_t eventType, uint32_t id, const KyFixedString& text);
    void UnregisterCallback(uint32_t eventType, uint32_t id, KyTextKeyMatch* match = nullptr);
    void UnregisterCallbackByText(uint32_t eventType, uint32_t id, const KyFixedString& text);
    // Adds the other's registrations to this actor's.
    void CopyCallbacks(const KyActorManager& other);
    // Removes every registration (text keys, end keys, all kinds).
    void ClearCallbacks() { m_callbacks.clear(); }
    void SetCallbackObject(CallbackObject* listener) { m_pkListener = listener; }
    CallbackObject* GetCallbackObject() const { return m_pkListener; }
    uint32_t GetCallbackRecordCount() const { return static_cast<uint32_t>(m_callbacks.size()); }

    // ---- Lookups (−2 / null when absent).
    KySequenceData* GetSequence(uint32_t id) const;
    uint32_t GetSequenceID(const KyFixedString& name) const;
    uint32_t FindSequenceID(const KyControllerSequence* sequence, bool layeredOnly) const;
    KyControllerSequence* GetLayeredSequence(uint32_t id) const;

    // ---- Prediction: the actor time of the next event of that kind for
    // the id, or INV when none is predicted.
    float GetNextEventTime(uint32_t eventType, uint32_t id, KyTextKeyMatch* match = nullptr);
    float GetNextActivationTime(uint32_t id);
    float GetNextDeactivationTime(uint32_t id);
    float GetNextTextKeyTime(uint32_t id, KyTextKeyMatch& match);

    // What a transition takes, computed from the file's data alone.
    struct TransitionTiming {
        float m_fDestinationStart = 0.0f;   // the destination's clip time when it completes
        float m_fTimeToCompletion = 0.0f;   // actor time from the source's start time A
        float m_fSourceKeyTime = 0.0f;      // the source's clip time where it starts
        float m_fChainTotal = 0.0f;
        const KyKFMTool::BlendPair* m_pkBlendPair = nullptr;
        // False when nothing can be told: an unknown clip, a frequency or
        // duration of 0 to divide or wrap by, a chain inside the chain.
        bool m_bValid = false;
    };
    TransitionTiming ComputeTransitionTiming(uint32_t sourceID, uint32_t destinationID,
                                             const KyKFMTool::Transition* transition, float sourceStartTime,
                                             float sourceTime) const;
    // The pair whose start key comes soonest after `time` (clip time of the
    // source), and that key's time; null without one.
    const KyKFMTool::BlendPair* FindBlendPair(uint32_t sourceID, const KyKFMTool::Transition* transition,
                                              float time, float& keyTime) const;

    // ---- State.
    KyKFMTool* GetKFMTool() const { return m_spTool; }
    KyControllerManager* GetControllerManager() const { return m_spManager; }
    KyAVObject* GetModelRoot() const { return m_spRoot; }
    uint32_t GetCurrentSequenceID() const { return m_uiCurrentID; }
    KyControllerSequence* GetCurrentSequence() const { return m_spCurrentSequence; }
    uint32_t GetNextSequenceID() const { return m_uiNextID; }
    KyControllerSequence* GetNextSequence() const { return m_spNextSequence; }
    uint32_t GetTransitionState() const { return m_uiTransitionState; }
    bool IsBlendStartPending() const { return m_bStartBlend; }
    float GetTransitionStartTime() const { return m_fTransStartTime; }
    float GetTransitionEndTime() const { return m_fTransEndTime; }
    bool IsChainActive() const { return m_bChainActive; }
    float GetCurrentTime() const { return m_fTime; }

private:
    // KyActivationCallback, KyControllerSequence::TextKeyCallback.
    void OnActivationChanged(KyControllerSequence* sequence, uint32_t state) override;
    void OnTextKey(KyControllerSequence* sequence, KyTextKeyMatch* match, const KyFixedString& text,
                   float managerTime) override;

    void NotifyActivated(uint32_t id, KyControllerSequence* sequence, float time);
    void NotifyDeactivated(uint32_t id, KyControllerSequence* sequence, float time);
    void NotifyCompleted(uint32_t id, KyControllerSequence* sequence, float time);
    void NotifyEaseInsDone(float time);
    void AttachSequenceCallbacks(uint32_t id, KyControllerSequence* sequence);
    void AddCallbackRecord(uint32_t eventType, uint32_t id, KyTextKeyMatch* match, bool& dataFound);
    bool HasCompletionRegistration(uint32_t id) const;
    // Leaves the transition, keeping whatever still plays as current.
    void ClearTransition();
    void CancelChain();
    KyControllerSequence* StartBlendToNext(float duration);
    void UpdateSequence(KyControllerSequence* sequence, float time);
    float SequenceDuration(uint32_t id) const;
    float SequenceFrequency(uint32_t id) const;
    float SequenceKeyTime(uint32_t id, const KyFixedString& key) const;
    // The chain walk of the prediction: the asked event of `id` down the
    // chain lists.
    float PredictThroughChain(uint32_t eventType, uint32_t id, KyTextKeyMatch* match);

    KyPointer<KyKFMTool> m_spTool;
    KyPointer<KyAVObject> m_spRoot;
    KyPointer<KyControllerManager> m_spManager;
    CallbackObject* m_pkListener = nullptr;
    uint32_t m_uiTargetID = INVALID_SEQUENCE_ID;
    float m_fTime = INV;                // the last Update's time
    float m_fResumeReference = INV;     // the time at which SetPaused paused
    bool m_bStartBlend = false;         // a blend waits for its start key
    uint32_t m_uiTransitionState = NO_TRANSITION;
    float m_fTransStartTime = FLT_MAX;
    float m_fTransEndTime = INV;
    float m_fSourceTimeBase = INV;      // the source's own time at the transition's start
    KyFixedString m_kBlendTargetKey;
    uint32_t m_uiCurrentID = INVALID_SEQUENCE_ID;
    KyPointer<KyControllerSequence> m_spCurrentSequence;
    uint32_t m_uiNextID = INVALID_SEQUENCE_ID;
    KyPointer<KySequenceData> m_spNextData;
    KyPointer<KyControllerSequence> m_spNextSequence;
    float m_fChainHopTime = INV;        // INV: not yet known
    std::vector<uint32_t> m_chainIDs;   // the chain's remaining ids...
    std::vector<float> m_chainDurations;  // ...and their durations (−1.0: until "end")
    bool m_bChainActive = false;
    bool m_bCumulative = false;
    std::map<uint32_t, KyPointer<KySequenceData>> m_sequenceMap;
    std::vector<KyPointer<CallbackRecord>> m_callbacks;
    std::map<uint32_t, KyPointer<KyControllerSequence>> m_layeredMap;
};
