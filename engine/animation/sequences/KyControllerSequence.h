// KyControllerSequence: one playing instance of a clip for one manager. It
// keeps what changes while the clip plays: state (easing in or out, fading
// as the source or destination of a transition, morphing), weight and
// priority, the map from manager time to clip time, the scratch pad that
// brings its pose buffer to that clip time, and the callbacks told about
// state changes and passed text keys. Managers create, pool and reuse
// sequences; the sequence asks its manager through Host. Main thread.
#pragma once

#include <cfloat>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/animation/curves/KyScratchPadSegments.h"
#include "engine/animation/pose/KyPoseBuffer.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/main/object/KyObject.h"

class KyControllerSequence : public KyObject, private KyScratchPad::Owner {
    KY_DECLARE_RTTI
public:
    static constexpr float INV = -FLT_MAX;
    enum AnimState : uint32_t {
        INACTIVE = 0,
        ANIMATING = 1,
        EASEIN = 2,
        EASEOUT = 3,
        TRANSSOURCE = 4,
        TRANSDEST = 5,
        MORPHSOURCE = 6,
    };

    // What a sequence needs of the manager that plays it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual KyPoseBinding* GetPoseBinding() const = 0;
        virtual KyAVObjectPalette* GetPalette() const = 0;
        virtual const KyFixedString& GetAccumRootName() const = 0;
        virtual uint32_t GetLargestScratchPadSize() const = 0;
        virtual uint32_t GetLargestUniqueBasisCount() const = 0;
        // Whether the pose of this manager time has already been written.
        virtual bool HasPoseBeenApplied(float managerTime) const = 0;
        // Starts another sequence of the host for a blend or morph; a host
        // that plays nothing else answers null.
        virtual KyControllerSequence* ActivateSequence(KySequenceData* data, int32_t priority, float weight,
                                                       float easeInTime, KyControllerSequence* timeSync,
                                                       float frequency, float destinationFrame, bool transition,
                                                       bool hold, bool captureSnapshot, float snapshotTime) {
            return nullptr;
        }
    };

    using ActivationCallback = KyActivationCallback;
    class TextKeyCallback {
    public:
        virtual ~TextKeyCallback() = default;
        virtual void OnTextKey(KyControllerSequence* sequence, KyTextKeyMatch* match,
                               const KyFixedString& text, float managerTime) = 0;
    };

    KyControllerSequence();
    ~KyControllerSequence() override;

    // The manager's activation of this sequence for a clip: the fields a
    // new or pooled sequence starts with, the state from the ease, the pose
    // buffer following the binding and the scratch pad laid out; with a
    // snapshot the pose at `snapshotTime` becomes the additive reference.
    // A frequency of −1 takes the clip's; false (nothing started) for a
    // frequency or weight that is not finite, or without clip or host.
    bool Start(Host* host, KySequenceData* data, uint32_t serial, int32_t priority, float weight,
               float easeInTime, KyControllerSequence* timeSync, float frequency,
               float destinationFrame, bool transition, bool hold, bool captureSnapshot,
               float snapshotTime);

    bool Activate(int32_t priority, float weight, float easeInTime, KyControllerSequence* timeSync,
                  float destinationFrame, bool transition, bool fireCallbacks);
    bool Deactivate(float easeOutTime, bool transition, bool hold, bool fireCallbacks);
    void Update(float managerTime, int16_t lod, bool updatePose, bool fireCallbacks);
    void UpdateTimeAndPose(float managerTime, int16_t lod, bool updatePose, bool fireCallbacks);
    float ComputeScaledTime(float localTime, bool store);

    float GetKeyTimeAt(KyTextKeyMatch& match) const;
    // The manager time at which the next key the match accepts is reached;
    // INV when never.
    float GetTimeAt(KyTextKeyMatch& match, float managerTime);
    float GetTimeAt(const KyFixedString& text, float managerTime);
    bool CanSyncTo(const KyControllerSequence* other) const;
    // The clip time of this sequence matching the source's local time by
    // their morph keys.
    float FindCorrespondingMorphFrame(KyControllerSequence& source, float sourceLocalTime);

    // A timed blend into another clip of the host: both hold their frame
    // (the destination its destination frame) while this one fades out,
    // then the destination plays on. Null when this sequence is inactive
    // or either cannot be (re)started; a started destination is stopped.
    KyControllerSequence* StartBlend(KySequenceData* destination, float duration, float destinationFrame,
                                     int32_t priority, float sourceWeight, float destinationWeight,
                                     KyControllerSequence* timeSync, float destinationFrequency);
    // The same with the destination frame at the clip's key of that text
    // (0 when it has none).
    KyControllerSequence* StartBlend(KySequenceData* destination, float duration, const KyFixedString& text,
                                     int32_t priority, float sourceWeight, float destinationWeight,
                                     KyControllerSequence* timeSync, float destinationFrequency);
    // A morph: this sequence follows the destination's clip time by their
    // morph keys while it fades out.
    KyControllerSequence* StartMorph(KySequenceData* destination, float duration, int32_t priority,
                                     float sourceWeight, float destinationWeight, float destinationFrequency);

    void AdjustTimeForPause(float managerTime);

    void AddActivationCallback(ActivationCallback* callback);
    void RemoveActivationCallback(ActivationCallback* callback);
    uint32_t GetActivationCallbackCount() const { return static_cast<uint32_t>(m_activationCallbacks.size()); }
    void AddTextKeyCallback(TextKeyCallback* callback, KyTextKeyMatch* match);
    void RemoveTextKeyCallback(TextKeyCallback* callback, const KyFixedString& text);
    void RemoveTextKeyCallback(TextKeyCallback* callback, KyTextKeyMatch* match);
    void RemoveAllTextKeyCallbacks() { m_textKeyCallbacks.clear(); }
    // Every pair of that callback, whatever its match (a listener that leaves).
    void RemoveTextKeyCallbacks(TextKeyCallback* callback);
    uint32_t GetTextKeyCallbackCount() const { return static_cast<uint32_t>(m_textKeyCallbacks.size()); }

    // Before the sequence returns to its manager's pool.
    void Reset();
    bool HasHigherRankThan(const KyControllerSequence& other) const;

    AnimState GetState() const { return m_eState; }
    uint32_t GetSerial() const { return m_uiSerial; }
    int32_t GetPriority() const { return m_iPriority; }
    float GetWeight() const { return m_fWeight; }
    // False (nothing changed) for a weight that is not finite; negative is 0.
    bool SetWeight(float weight);
    float GetEaseSpinner() const { return m_fEaseSpinner; }
    float GetTransitionSpinner() const { return m_fTransSpinner; }
    float GetEffectiveWeight() const { return m_fWeight * m_fEaseSpinner * m_fTransSpinner; }
    float GetDuration() const override { return m_fDuration; }
    uint32_t GetCycleType() const { return m_uiCycleType; }
    float GetFrequency() const { return m_fFrequency; }
    // False (nothing changed) for a frequency that is not finite.
    bool SetFrequency(float frequency);
    float GetOffset() const { return m_fOffset; }
    float GetLastScaledTime() const { return m_fLastScaledTime; }
    float GetLastUpdateTime() const { return m_fLastUpdateTime; }
    float GetEaseStartTime() const { return m_fEaseStart; }
    float GetEaseEndTime() const { return m_fEaseEnd; }
    float GetDestinationFrame() const { return m_fDestFrame; }
    bool IsHolding() const { return m_bHold; }
    bool IsAdditive() const { return m_spSnapshot != nullptr; }
    KySequenceData* GetSequenceData() const { return m_spData; }
    KyTextKeyExtraData* GetTextKeys() const { return m_spTextKeys; }
    KyPoseBuffer* GetPoseBuffer() const override { return m_spPoseBuffer; }
    KyPoseBuffer* GetSnapshotPoseBuffer() const { return m_spSnapshot; }
    KyScratchPad* GetScratchPad() const { return m_spScratchPad; }
    KyControllerSequence* GetTimeSyncSequence() const { return m_spTimeSync; }
    Host* GetHost() const { return m_pkHost; }
    void SetHost(Host* host) { m_pkHost = host; }

    // Left for the sequence's users; nothing here reads them.
    uint16_t m_usUser = 0;
    int16_t m_sUser = -2;
    float m_fUser = INV;

    // Tells every activation callback the state, first to last or last to
    // first; callbacks may remove callbacks meanwhile.
    void Notify(bool firstToLast);
    // Leaves the manager: no clip, no host.
    void Detach() {
        m_spData = nullptr;
        m_pkHost = nullptr;
    }

private:
    void ResetTimes();
    void ProcessTextKeys(float previousTime, float now, float previousScaled, float scaled,
                         float previousUnwrapped, float unwrapped);
    void Fire(float a, float b, float s0, float s1, float scaledSpan, bool inclusive);

    // KyScratchPad::Owner.
    uint32_t GetEvaluatorCount() const override;
    KyEvaluator* GetEvaluatorAt(uint32_t index) const override;
    KyControllerSequence* GetSequence() const override { return const_cast<KyControllerSequence*>(this); }
    KyPoseBinding* GetPoseBinding() const override;
    KyAVObjectPalette* GetPalette() const override;
    const KyFixedString& GetAccumRootName() const override;
    uint32_t GetLargestScratchPadSize() const override;
    uint32_t GetLargestUniqueBasisCount() const override;
    bool HasPoseBeenApplied(float managerTime) const override;

    uint32_t m_uiSerial = 0;
    Host* m_pkHost = nullptr;
    KyPointer<KyPoseBuffer> m_spPoseBuffer;
    KyPointer<KyScratchPad> m_spScratchPad;
    KyPointer<KySequenceData> m_spData;
    KyPointer<KyTextKeyExtraData> m_spTextKeys;
    int32_t m_iPriority = 0;
    float m_fWeight = 1.0f;
    float m_fTransSpinner = 0.0f;
    float m_fEaseSpinner = 0.0f;
    float m_fDuration = 0.0f;
    uint32_t m_uiCycleType = KySequenceData::LOOP;
    float m_fFrequency = 1.0f;
    float m_fLastLocalTime = INV;
    float m_fLastUpdateTime = INV;
    float m_fUnwrappedTime = INV;
    float m_fLastScaledTime = INV;
    AnimState m_eState = INACTIVE;
    float m_fOffset = INV;
    float m_fEaseStart = INV;
    float m_fEaseEnd = INV;
    float m_fDestFrame = INV;
    bool m_bHold = false;
    bool m_bFirstUpdate = true;
    KyPointer<KyPoseBuffer> m_spSnapshot;
    KyPointer<KyControllerSequence> m_spTimeSync;
    std::vector<ActivationCallback*> m_activationCallbacks;
    std::vector<std::pair<TextKeyCallback*, KyPointer<KyTextKeyMatch>>> m_textKeyCallbacks;
};
