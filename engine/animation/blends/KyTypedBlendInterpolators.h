// The six typed blend interpolators: transform, quaternion, point3, float,
// colour and bool. Each answers the Update of its value: with one
// interpolator that interpolator's value, with more the blend of those that
// answered, each weighted by its normalised weight and the total divided by
// the weight of the slots that did. Float, point3 and colour share one
// template (KyBlendValueInterpolator); quaternions blend on one hemisphere,
// bools by a weighted vote. Main thread.
#pragma once

#include "engine/animation/blends/KyBlendInterpolator.h"

class KyTransformInterpolator;

// What the value blend needs of a value kind: its invalid marker, zero,
// the weighted sum and the division by the total.
template <typename Value>
struct KyBlendValueTraits;

template <>
struct KyBlendValueTraits<float> {
    static float Invalid() { return -FLT_MAX; }
    static bool IsInvalid(const float& value) { return value == -FLT_MAX; }
    static void AddScaled(float& sum, const float& value, float weight) { sum += weight * value; }
    static void Scale(float& sum, float scale) { sum *= scale; }
};
template <>
struct KyBlendValueTraits<KyPoint3> {
    static KyPoint3 Invalid() { return {-FLT_MAX, -FLT_MAX, -FLT_MAX}; }
    static bool IsInvalid(const KyPoint3& value) { return value.x == -FLT_MAX; }
    static void AddScaled(KyPoint3& sum, const KyPoint3& value, float weight) {
        sum.x += weight * value.x;
        sum.y += weight * value.y;
        sum.z += weight * value.z;
    }
    static void Scale(KyPoint3& sum, float scale) { sum = sum * scale; }
};
template <>
struct KyBlendValueTraits<KyColorA> {
    static KyColorA Invalid() { return {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}; }
    static bool IsInvalid(const KyColorA& value) { return value.r == -FLT_MAX; }
    static void AddScaled(KyColorA& sum, const KyColorA& value, float weight) {
        sum.r += weight * value.r;
        sum.g += weight * value.g;
        sum.b += weight * value.b;
        sum.a += weight * value.a;
    }
    static void Scale(KyColorA& sum, float scale) {
        sum.r *= scale;
        sum.g *= scale;
        sum.b *= scale;
        sum.a *= scale;
    }
};

// A blend of float, point3 or colour values: the value member remembers the
// last blend, its valid flag whether it is one.
template <typename Value>
class KyBlendValueInterpolator : public KyBlendInterpolator {
public:
    using Traits = KyBlendValueTraits<Value>;

    const Value& GetValue() const { return m_kValue; }
    bool IsValueValid() const { return m_bValid; }

protected:
    KyBlendValueInterpolator() = default;
    KyBlendValueInterpolator(bool managerControlled, float weightThreshold, uint8_t arraySize)
        : KyBlendInterpolator(managerControlled, weightThreshold, arraySize) {}

    bool BlendUpdate(float time, KyObjectNET* target, Value& value) {
        bool answered = false;
        if (m_ucInterpCount == 1) answered = SingleUpdate(time, target, value);
        else if (m_ucInterpCount > 1) answered = BlendedUpdate(time, target, value);
        m_fLastTime = time;
        return answered;
    }

    void CopyValue(KyBlendValueInterpolator* clone) const {
        clone->m_kValue = m_kValue;
        clone->m_bValid = m_bValid;
    }
    void LoadValue(KyStream& stream);
    void SaveValue(KyStream& stream) const;
    bool ValueEqual(const KyBlendValueInterpolator* other) const { return other->m_kValue == m_kValue; }

    Value m_kValue = Traits::Invalid();
    bool m_bValid = false;

private:
    bool SingleUpdate(float time, KyObjectNET* target, Value& value) {
        const float itemTime = SingleTime(time);
        if (itemTime == kInvalidTime || m_pkSingleInterpolator == nullptr) return false;
        Value result{};
        if (!m_pkSingleInterpolator->Update(itemTime, target, result)) {
            m_kValue = Traits::Invalid();
            m_bValid = false;
            value = m_kValue;
            return false;
        }
        m_kValue = result;
        m_bValid = true;
        value = m_kValue;
        return true;
    }

    bool BlendedUpdate(float time, KyObjectNET* target, Value& value) {
        ComputeNormalizedWeights();
        Value sum{};
        float total = 1.0f;
        bool any = false;
        for (uint8_t slot = 0; slot < GetArraySize(); ++slot) {
            const InterpArrayItem& item = m_kInterpArray[slot];
            if (!item.m_spInterpolator || !(item.m_fNormalizedWeight > 0.0f)) continue;
            const float itemTime = ItemTime(slot, time);
            Value result{};
            if (itemTime == kInvalidTime || !item.m_spInterpolator->Update(itemTime, target, result)) {
                total -= item.m_fNormalizedWeight;
                continue;
            }
            Traits::AddScaled(sum, result, item.m_fNormalizedWeight);
            any = true;
        }
        if (!any) {
            m_kValue = Traits::Invalid();
            m_bValid = false;
            value = m_kValue;
            return false;
        }
        Traits::Scale(sum, 1.0f / total);
        m_kValue = sum;
        m_bValid = true;
        value = m_kValue;
        return true;
    }
};

class KyBlendFloatInterpolator : public KyBlendValueInterpolator<float> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBlendFloatInterpolator)
public:
    KyBlendFloatInterpolator() = default;
    KyBlendFloatInterpolator(bool managerControlled, float weightThreshold, uint8_t arraySize)
        : KyBlendValueInterpolator(managerControlled, weightThreshold, arraySize) {}

    bool Update(float time, KyObjectNET* target, float& value) override {
        return BlendUpdate(time, target, value);
    }
    bool IsFloatValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator) const override {
        return interpolator != nullptr && interpolator->IsFloatValueSupported();
    }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyBlendPoint3Interpolator : public KyBlendValueInterpolator<KyPoint3> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBlendPoint3Interpolator)
public:
    KyBlendPoint3Interpolator() = default;
    KyBlendPoint3Interpolator(bool managerControlled, float weightThreshold, uint8_t arraySize)
        : KyBlendValueInterpolator(managerControlled, weightThreshold, arraySize) {}

    bool Update(float time, KyObjectNET* target, KyPoint3& value) override {
        return BlendUpdate(time, target, value);
    }
    bool IsPoint3ValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator) const override {
        return interpolator != nullptr && interpolator->IsPoint3ValueSupported();
    }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyBlendColorInterpolator : public KyBlendValueInterpolator<KyColorA> {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBlendColorInterpolator)
public:
    KyBlendColorInterpolator() = default;
    KyBlendColorInterpolator(bool managerControlled, float weightThreshold, uint8_t arraySize)
        : KyBlendValueInterpolator(managerControlled, weightThreshold, arraySize) {}

    bool Update(float time, KyObjectNET* target, KyColorA& value) override {
        return BlendUpdate(time, target, value);
    }
    bool IsColorAValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator) const override {
        return interpolator != nullptr && interpolator->IsColorAValueSupported();
    }
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

// Bools vote: the weighted share of true answers, true from 0.5 on.
class KyBlendBoolInterpolator : public KyBlendInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBlendBoolInterpolator)
public:
    static constexpr uint8_t kInvalidBool = 2;

    KyBlendBoolInterpolator() = default;
    KyBlendBoolInterpolator(bool managerControlled, float weightThreshold, uint8_t arraySize)
        : KyBlendInterpolator(managerControlled, weightThreshold, arraySize) {}

    bool Update(float time, KyObjectNET* target, bool& value) override;
    bool IsBoolValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator) const override {
        return interpolator != nullptr && interpolator->IsBoolValueSupported();
    }
    // 0 false, 1 true, 2 no value.
    uint8_t GetValue() const { return m_bBoolValue; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint8_t m_bBoolValue = kInvalidBool;
};

// Quaternions blend on the hemisphere of the first: a later one pointing
// away is negated before it is added.
class KyBlendQuaternionInterpolator : public KyBlendInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBlendQuaternionInterpolator)
public:
    KyBlendQuaternionInterpolator() = default;
    KyBlendQuaternionInterpolator(bool managerControlled, float weightThreshold, uint8_t arraySize)
        : KyBlendInterpolator(managerControlled, weightThreshold, arraySize) {}

    bool Update(float time, KyObjectNET* target, tov::Quaternion& value) override;
    bool IsQuaternionValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator) const override {
        return interpolator != nullptr && interpolator->IsQuaternionValueSupported();
    }
    const tov::Quaternion& GetValue() const { return m_kQuaternionValue; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    tov::Quaternion m_kQuaternionValue{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
};

// Translation, rotation and scale blend each on their own, over the slots
// whose part is valid.
class KyBlendTransformInterpolator : public KyBlendInterpolator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBlendTransformInterpolator)
public:
    KyBlendTransformInterpolator() = default;
    KyBlendTransformInterpolator(bool managerControlled, float weightThreshold, uint8_t arraySize)
        : KyBlendInterpolator(managerControlled, weightThreshold, arraySize) {}

    bool Update(float time, KyObjectNET* target, KyQuatTransform& value) override;
    bool IsTransformValueSupported() const override { return true; }
    bool InterpolatorIsCorrectType(KyInterpolator* interpolator) const override {
        return interpolator != nullptr && interpolator->IsTransformValueSupported();
    }
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // Each slot's interpolator when it is a plain KyTransformInterpolator,
    // else null: those slots are evaluated in place, with no virtual call
    // and no copy of their value. Relearnt when the slots or their
    // normalised weights change.
    void LearnPlainSlots();
    // The usual blend (inline in the source): where every slot's value needs
    // no making and has every part, a loop without calls; else the loop that
    // makes them, from the first slot again (the slots already read answer
    // the same at the same time). The update's every other case.
    inline bool BlendPlainSlots(float time, KyQuatTransform& value);
    [[gnu::noinline]] bool BlendPlainSlotsMaking(float time, KyQuatTransform& value);
    [[gnu::noinline]] bool UpdateSlots(float time, KyObjectNET* target, KyQuatTransform& value);

    // A slot the usual blend visits: occupied by a plain interpolator, its
    // normalised weight above 0.
    struct WeightedSlot {
        KyTransformInterpolator* interpolator = nullptr;
        float weight = 0.0f;  // the slot's normalised weight
    };

    std::vector<KyTransformInterpolator*> m_kPlainSlots;
    // The usual blend's slots in slot order, the others left out: what its
    // loop would skip is decided once, not on every update.
    std::vector<WeightedSlot> m_kWeightedSlots;
    bool m_bAllPlain = false;  // every occupied slot's
    uint32_t m_uiPlainRevision = 0xFFFFFFFF;
};
