// The interpolator controllers' bases. A KyInterpController owns one or
// more interpolators and writes their values into its target each update;
// while a controller sequence drives it (manager controlled) it leaves its
// own update alone and takes blended values through UpdateValue instead.
// KySingleInterpController owns exactly one interpolator. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyInterpolator.h"
#include "engine/main/controllers/KyTimeController.h"

class KyBlendInterpolator;
class KyControllerSequence;

class KyInterpController : public KyTimeController {
    KY_DECLARE_RTTI
public:
    static constexpr uint16_t kInvalidIndex = 0xFFFF;

    ~KyInterpController() override = default;

    bool IsManagerControlled() const { return (m_uFlags & kManagerControlled) != 0; }
    // KyTimeController's setter is the same bit.
    using KyTimeController::SetManagerControlled;

    virtual uint16_t GetInterpolatorCount() const = 0;
    virtual const char* GetInterpolatorID(uint16_t index) const = 0;
    virtual uint16_t GetInterpolatorIndex(const char* id) const = 0;
    virtual KyInterpolator* GetInterpolator(uint16_t index) const = 0;
    // An interpolator that fails InterpolatorIsCorrectType is not kept.
    virtual void SetInterpolator(KyInterpolator* interpolator, uint16_t index) = 0;
    // True (and nothing changes) while manager controlled; otherwise the key
    // range becomes the interpolators' active range.
    virtual bool ResetTimeExtrema();
    // Tells several controllers of one class on one target apart; null
    // when one is enough.
    virtual const char* GetCtlrID() { return nullptr; }

    // A referenced evaluator's value for the sequence's time; `headers` are
    // the channels' segment headers of its scratch-pad record.
    virtual bool UpdateValue(float time, KyControllerSequence* sequence, KyEvaluator* evaluator,
                             KyScratchPad::SegmentHeader** headers, uint16_t index);
    virtual bool UpdateValue(float time, const tov::Quaternion& value, uint16_t index);
    virtual bool UpdateValue(float time, const KyPoint3& value, uint16_t index);
    virtual bool UpdateValue(float time, const KyColorA& value, uint16_t index);
    virtual bool UpdateValue(float time, float value, uint16_t index);
    virtual bool UpdateValue(float time, bool value, uint16_t index);

    // The target's current value as a constant evaluator, a pose
    // interpolator, or given to an existing pose interpolator.
    virtual KyEvaluator* CreatePoseEvaluator(uint16_t index) = 0;
    virtual KyInterpolator* CreatePoseInterpolator(uint16_t index) = 0;
    virtual void SynchronizePoseInterpolator(KyInterpolator* interpolator, uint16_t index) = 0;
    virtual KyBlendInterpolator* CreateBlendInterpolator(uint16_t index, bool managerControlled,
                                                         float weightThreshold, uint8_t arraySize) const = 0;
    virtual void GuaranteeTimeRange(float start, float end) = 0;
    virtual bool InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t index) const = 0;

    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    KyInterpController() { SetManagerControlled(false); }
    void CopyMembers(KyInterpController* clone, KyCloneContext& context);
    // ResetTimeExtrema for a controller of many interpolators: the key range
    // spans every present one's active range.
    bool ResetTimeExtremaOver(const std::vector<KyPointer<KyInterpolator>>& interpolators);
};

class KySingleInterpController : public KyInterpController {
    KY_DECLARE_RTTI
public:
    uint16_t GetInterpolatorCount() const override { return 1; }
    const char* GetInterpolatorID(uint16_t) const override { return nullptr; }
    uint16_t GetInterpolatorIndex(const char*) const override { return 0; }
    KyInterpolator* GetInterpolator(uint16_t = 0) const override { return m_spInterpolator; }
    void SetInterpolator(KyInterpolator* interpolator, uint16_t index = 0) override;
    bool ResetTimeExtrema() override;
    void GuaranteeTimeRange(float start, float end) override;
    bool CheckTargetType(KyObjectNET* target) const override { return InterpTargetIsCorrectType(target); }
    virtual bool InterpTargetIsCorrectType(KyObjectNET* target) const = 0;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    KySingleInterpController() = default;
    void CopyMembers(KySingleInterpController* clone, KyCloneContext& context);

    // The first steps of every free-running update: false while manager
    // controlled, without an interpolator, or when no update is due and
    // the interpolator does not ask for every one; else the time to
    // evaluate at.
    bool DueForUpdate(float time, float& scaledTime);

    KyPointer<KyInterpolator> m_spInterpolator;
};
