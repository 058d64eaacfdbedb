// KyPSEmitParticlesCtlr: decides when its emitter emits and how many. Two
// channels: the birth rate (channel 0, "BirthRate", the controller's own
// float interpolator) and the activity (channel 1, "EmitterActive", a bool
// interpolator). Each update turns the controller time since the last one
// into windows in which the emitter was active at one rate; in a window
// particle k is born at the window's origin plus k / rate, so the count
// does not depend on the frame rate and every particle gets its exact age.
// A window never adds more particles than the target has room for.
//
// Sequences drive it through evaluators, one channel at a time; the update
// runs once both channels of one time arrived. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/particles/controllers/KyPSEmitterCtlr.h"
#include "tov/Memory/Memory.h"

class KyAnimationKey;

class KyPSEmitParticlesCtlr : public KyPSEmitterCtlr {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSEmitParticlesCtlr)
public:
    static constexpr float kNone = -3.4028235e38f;

    KyPSEmitParticlesCtlr() = default;
    explicit KyPSEmitParticlesCtlr(const KyFixedString& emitterName) : KyPSEmitterCtlr(emitterName) {}
    ~KyPSEmitParticlesCtlr() override = default;

    KyInterpolator* GetEmitterActiveInterpolator() const { return m_spActiveInterpolator; }
    void SetEmitterActiveInterpolator(KyInterpolator* interpolator);
    float GetLastEmissionTime() const { return m_fLastEmissionTime; }
    bool GetActiveFlag() const { return m_bActive; }

    // ---- Time controller.
    void Update(float time) override;
    void Stop() override;

    // ---- Interpolator controller.
    uint16_t GetInterpolatorCount() const override { return 2; }
    const char* GetInterpolatorID(uint16_t index) const override;
    uint16_t GetInterpolatorIndex(const char* id) const override;
    KyInterpolator* GetInterpolator(uint16_t index = 0) const override;
    void SetInterpolator(KyInterpolator* interpolator, uint16_t index = 0) override;
    bool ResetTimeExtrema() override;
    void GuaranteeTimeRange(float start, float end) override;
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t index) const override;
    KyEvaluator* CreatePoseEvaluator(uint16_t index) override;
    KyInterpolator* CreatePoseInterpolator(uint16_t index) override;
    void SynchronizePoseInterpolator(KyInterpolator* interpolator, uint16_t index) override {}
    KyBlendInterpolator* CreateBlendInterpolator(uint16_t index, bool managerControlled, float weightThreshold,
                                                 uint8_t arraySize) const override;
    using KyInterpController::UpdateValue;
    bool UpdateValue(float time, KyControllerSequence* sequence, KyEvaluator* evaluator,
                     KyScratchPad::SegmentHeader** headers, uint16_t index) override;

    // ---- Object.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // Where the update reads its channels from this time.
    struct Channels {
        // Birth rate: keys (count 0 for none), or a constant.
        const KyAnimationKey* rateKeys = nullptr;
        uint32_t rateCount = 0;
        uint8_t rateStride = 0;
        bool rateConstant = false;
        float rateValue = 0.0f;
        // Activity: keys {time, bool}, or a constant.
        const KyAnimationKey* activeKeys = nullptr;
        uint32_t activeCount = 0;
        uint8_t activeStride = 0;
        uint32_t activeType = 0;
        bool activeConstant = false;
        bool activeValue = false;
        // The sources the rate is sampled from (one of the two).
        KyInterpolator* rateInterpolator = nullptr;
        KyEvaluator* rateEvaluator = nullptr;
        KyScratchPad::SegmentHeader* rateData = nullptr;
        KyEvaluator* activeEvaluator = nullptr;
        KyScratchPad::SegmentHeader* activeData = nullptr;
    };
    bool RateAt(const Channels& channels, float time, float& rate) const;
    bool ActivityAt(const Channels& channels, float time) const;
    void EmissionUpdate(const Channels& channels, float t);
    void EmitConstantActivity(const Channels& channels, float t);
    void EmitKeyedActivity(const Channels& channels, float t);
    void EmitParticlesInWindow(float systemTime, float endA, float doneUntil, float origin, float endB, float rate);
    void SequenceUpdate(float t);
    float KeyTime(const KyAnimationKey* keys, uint8_t stride, uint32_t index) const;
    bool KeyValue(const Channels& channels, uint32_t index) const;

    KyPointer<KyInterpolator> m_spActiveInterpolator;
    float m_fLastEmissionTime = kNone;
    bool m_bActive = false;
    std::vector<float, tov::StdAllocator<float>> m_ages;
    KyEvaluator* m_apkEvaluators[2] = {};
    KyScratchPad::SegmentHeader* m_apkEvaluatorData[2] = {};
    KyEvaluator* m_pkLastBirthRateEvaluator = nullptr;
    const void* m_pkLastSequence = nullptr;
    float m_fPendingTime = kNone;
    int16_t m_sPendingChannel = -1;
};
