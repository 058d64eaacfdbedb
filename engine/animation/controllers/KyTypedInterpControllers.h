// The value-kind bases of single-interpolator controllers: float, point3
// and bool. One template serves the three: the concrete controller says how
// to read its target's value (GetTargetValue) and how to write one
// (UpdateValue); the base makes the pose evaluator, the pose and blend
// interpolators of the kind, and runs the free-running update. Main thread.
#pragma once

#include "engine/animation/blends/KyTypedBlendInterpolators.h"
#include "engine/animation/controllers/KyInterpController.h"
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyColorInterpolator.h"
#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyConstColorEvaluator.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstPoint3Evaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"

// Supplies the virtual functions shared by controllers that drive a single value, with the value
// kind chosen at compile time. Each kind struct names a value type with its interpolator and blend
// classes, and the template calls the struct's two static functions where the kinds differ. In the
// free-running path a due time samples the interpolator and the result goes to UpdateValue. The
// pose path runs the other way: GetTargetValue reads the target, and that value seeds or refreshes
// a pose object.
struct KyFloatControllerKind {
    using Value = float;
    using Interpolator = KyFloatInterpolator;
    using Blend = KyBlendFloatInterpolator;
    static bool Supports(const KyInterpolator* interpolator) { return interpolator->IsFloatValueSupported(); }
    static KyEvaluator* PoseEvaluator(const float& value) { return new (std::nothrow) KyConstFloatEvaluator(value); }
};
struct KyPoint3ControllerKind {
    using Value = KyPoint3;
    using Interpolator = KyPoint3Interpolator;
    using Blend = KyBlendPoint3Interpolator;
    static bool Supports(const KyInterpolator* interpolator) { return interpolator->IsPoint3ValueSupported(); }
    static KyEvaluator* PoseEvaluator(const KyPoint3& value) {
        return new (std::nothrow) KyConstPoint3Evaluator(value);
    }
};
struct KyColorControllerKind {
    using Value = KyColorA;
    using Interpolator = KyColorInterpolator;
    using Blend = KyBlendColorInterpolator;
    static bool Supports(const KyInterpolator* interpolator) { return interpolator->IsColorAValueSupported(); }
    static KyEvaluator* PoseEvaluator(const KyColorA& value) {
        return new (std::nothrow) KyConstColorEvaluator(value);
    }
};
struct KyBoolControllerKind {
    using Value = bool;
    using Interpolator = KyBoolInterpolator;
    using Blend = KyBlendBoolInterpolator;
    static bool Supports(const KyInterpolator* interpolator) { return interpolator->IsBoolValueSupported(); }
    // The evaluator's channel holds a bool as 1.0 or 0.0.
    static KyEvaluator* PoseEvaluator(const bool& value) {
        // The constructor takes a float here, so true is stored as 1.0 and false as 0.0.
        return new (std::nothrow) KyConstBoolEvaluator(value ? 1.0f : 0.0f);
    }
};

// Base can be replaced to put another class under the template, but it must derive from
// KyInterpController, whose UpdateValue overloads are brought in below. Inherited members are
// reached through this-> because they depend on a template parameter.
template <typename Kind, typename Base = KySingleInterpController>
class KyTypedInterpController : public Base {
public:
    using Value = typename Kind::Value;
    using KyInterpController::UpdateValue;

    // The target's value now; false (and nothing written) when there is
    // none to read.
    virtual bool GetTargetValue(Value& value) const = 0;

    void Update(float time) override {
        float scaledTime = time;
        // scaledTime starts as the caller's time and DueForUpdate may replace it, so the code
        // below must sample with scaledTime and not with time.
        if (!this->DueForUpdate(time, scaledTime)) return;
        Value value{};
        // When the interpolator yields no value, the target is left as it is instead of receiving
        // the empty value.
        if (!this->m_spInterpolator->Update(scaledTime, this->m_pkTarget, value)) return;
        this->UpdateValue(scaledTime, value, 0);
    }

    KyEvaluator* CreatePoseEvaluator(uint16_t) override {
        Value value{};
        // The result is ignored on purpose: with nothing to read, value keeps its initial state,
        // which is 0 for a float and false for a bool, and an evaluator is still made.
        GetTargetValue(value);
        return Kind::PoseEvaluator(value);
    }
    KyInterpolator* CreatePoseInterpolator(uint16_t) override {
        Value value{};
        GetTargetValue(value);
        return new (std::nothrow) typename Kind::Interpolator(value);
    }
    void SynchronizePoseInterpolator(KyInterpolator* interpolator, uint16_t) override {
        // Only the kind's own interpolator class has a pose value to set; other interpolators,
        // such as blends, are left untouched.
        auto* pose = KyDynamicCast<typename Kind::Interpolator>(interpolator);
        if (pose == nullptr) return;
        Value value{};
        GetTargetValue(value);
        pose->SetPoseValue(value);
    }
    KyBlendInterpolator* CreateBlendInterpolator(uint16_t, bool managerControlled, float weightThreshold,
                                                 uint8_t arraySize) const override {
        return new (std::nothrow) typename Kind::Blend(managerControlled, weightThreshold, arraySize);
    }
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator, uint16_t) const override {
        // The test asks what value the interpolator can give, not which class it is. Null must be
        // ruled out first because Supports dereferences its argument.
        return interpolator != nullptr && Kind::Supports(interpolator);
    }

protected:
    KyTypedInterpController() = default;
};

class KyFloatInterpController : public KyTypedInterpController<KyFloatControllerKind> {
    KY_DECLARE_RTTI
protected:
    KyFloatInterpController() = default;
};
class KyPoint3InterpController : public KyTypedInterpController<KyPoint3ControllerKind> {
    KY_DECLARE_RTTI
protected:
    KyPoint3InterpController() = default;
};
class KyBoolInterpController : public KyTypedInterpController<KyBoolControllerKind> {
    KY_DECLARE_RTTI
protected:
    KyBoolInterpController() = default;
};
