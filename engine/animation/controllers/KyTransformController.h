// KyTransformController: drives its KyAVObject's local translation,
// rotation and uniform scale from one interpolator of KyQuatTransform
// values. Only the valid parts of a value are written; a negative scale
// becomes 0. The world transform follows in the scene-graph update that
// called the controller. Main thread.
#pragma once

#include "engine/animation/controllers/KyInterpController.h"

class KyTransformController : public KySingleInterpController {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTransformController)
public:
    KyTransformController() = default;

    void Update(float time) override;
    bool AnimatesTransform() const override { return true; }
    bool UpdateValue(float time, const KyQuatTransform& value);

    KyEvaluator* CreatePoseEvaluator(uint16_t index) override;
    KyInterpolator* CreatePoseInterpolator(uint16_t index) override;
    void SynchronizePoseInterpolator(KyInterpolator* interpolator, uint16_t index) override;
    KyBlendInterpolator* CreateBlendInterpolator(uint16_t index, bool managerControlled, float weightThreshold,
                                                 uint8_t arraySize) const override;
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t index) const override;
    bool InterpTargetIsCorrectType(KyObjectNET* target) const override;

    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // The target's local transform with all three parts valid.
    bool GetTargetTransform(KyQuatTransform& value) const;
};
