// KyBlendInterpolator: an interpolator that answers with the weighted blend
// of the interpolators in its slots. Each slot has a weight, a priority and
// an ease factor; the highest priority level takes its share scaled by its
// largest ease and the next level shares what is left. The typed subclasses
// (KyBlendFloatInterpolator and the others) do the arithmetic of their
// value. Main thread (the scene-graph update or a controller sequence).
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "engine/animation/curves/KyInterpolator.h"

class KyBlendInterpolator : public KyInterpolator {
    KY_DECLARE_RTTI
public:
    // Flag bits.
    static constexpr uint8_t kManagerControlled = 0x01;
    static constexpr uint8_t kOnlyUseHighestWeight = 0x02;
    static constexpr uint8_t kWeightsDirty = 0x04;  // never streamed

    // AddInterpInfo's answer when no slot could be made, and the slot index
    // of "none".
    static constexpr uint8_t kInvalidIndex = 255;
    // An 8-bit size cannot pass this without wrapping: the array stops
    // growing here so that 255 stays free to mean "no slot".
    static constexpr uint8_t kMaxArraySize = 254;
    static constexpr int8_t kNoPriority = -128;
    static constexpr float kInvalidTime = -FLT_MAX;
    static constexpr float kUncomputed = -FLT_MAX;

    // Slots added when the array is full (0: the array never grows).
    static uint8_t ms_ucArrayGrowBy;

    struct InterpArrayItem {
        KyPointer<KyInterpolator> m_spInterpolator;  // null: a free slot
        float m_fWeight = 0.0f;
        float m_fNormalizedWeight = 0.0f;  // written by ComputeNormalizedWeights
        int8_t m_cPriority = 0;
        float m_fEaseSpinner = 0.0f;
        // The time the item is evaluated at while manager controlled.
        float m_fUpdateTime = kInvalidTime;
        void Clear() { *this = InterpArrayItem(); }
    };

    ~KyBlendInterpolator() override = default;

    // The slot it took, or kInvalidIndex when the array is full and cannot
    // grow (nothing changes then).
    virtual uint8_t AddInterpInfo(KyInterpolator* interpolator, float weight, int8_t priority = 0,
                                  float easeSpinner = 1.0f);
    // The slot's interpolator, handed to the caller; the slot becomes free.
    virtual KyPointer<KyInterpolator> RemoveInterpInfo(uint8_t index);
    virtual bool InterpolatorIsCorrectType(KyInterpolator* interpolator) const = 0;
    // Grows by ms_ucArrayGrowBy up to kMaxArraySize; false when it cannot.
    virtual bool ReallocateArrays();

    void Collapse() override;
    void GuaranteeTimeRange(float start, float end) override;

    void ComputeNormalizedWeights();
    // The single slot, else the first slot with the largest normalised
    // weight above 0, else kInvalidIndex.
    uint8_t GetHighestWeightedIndex() const;

    // ---- Members. The setters mark the weights for renormalisation.
    uint8_t GetArraySize() const { return static_cast<uint8_t>(m_kInterpArray.size()); }
    uint8_t GetInterpCount() const { return m_ucInterpCount; }
    uint8_t GetSingleIdx() const { return m_ucSingleIdx; }
    int8_t GetHighPriority() const { return m_cHighPriority; }
    int8_t GetNextHighPriority() const { return m_cNextHighPriority; }
    KyInterpolator* GetInterpolator(uint8_t index) const;
    float GetWeight(uint8_t index) const;
    void SetWeight(float weight, uint8_t index);
    float GetNormalizedWeight(uint8_t index) const;
    int8_t GetPriority(uint8_t index) const;
    void SetPriority(int8_t priority, uint8_t index);
    float GetEaseSpinner(uint8_t index) const;
    void SetEaseSpinner(float ease, uint8_t index);
    float GetTime(uint8_t index) const;
    void SetTime(float time, uint8_t index);
    bool GetManagerControlled() const { return (m_uFlags & kManagerControlled) != 0; }
    bool GetOnlyUseHighestWeight() const { return (m_uFlags & kOnlyUseHighestWeight) != 0; }
    void SetOnlyUseHighestWeight(bool only);
    float GetWeightThreshold() const { return m_fWeightThreshold; }
    void SetWeightThreshold(float threshold);

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

protected:
    KyBlendInterpolator() = default;
    KyBlendInterpolator(bool managerControlled, float weightThreshold, uint8_t arraySize);
    void CopyMembers(KyBlendInterpolator* clone, KyCloneContext& context);

    // The time item `index` is evaluated at for an Update at `time`.
    float ItemTime(uint8_t index, float time) const {
        return GetManagerControlled() ? m_kInterpArray[index].m_fUpdateTime : time;
    }
    float SingleTime(float time) const { return GetManagerControlled() ? m_fSingleTime : time; }
    // Moves whenever a slot may have taken another interpolator or the
    // normalised weights are computed again, so that a subclass can keep
    // what it learnt of the slots' interpolators and weights.
    void SlotsChanged() { ++m_uiSlotRevision; }
    void MarkDirty() {
        m_uFlags |= kWeightsDirty;
        m_fHighSumOfWeights = m_fNextHighSumOfWeights = m_fHighEaseSpinner = kUncomputed;
    }

    uint8_t m_uFlags = 0;
    uint8_t m_ucInterpCount = 0;
    uint8_t m_ucSingleIdx = kInvalidIndex;
    int8_t m_cHighPriority = kNoPriority;
    int8_t m_cNextHighPriority = kNoPriority;
    std::vector<InterpArrayItem> m_kInterpArray;
    KyInterpolator* m_pkSingleInterpolator = nullptr;  // slot m_ucSingleIdx's; not counted
    float m_fWeightThreshold = 0.0f;
    float m_fSingleTime = kInvalidTime;
    float m_fHighSumOfWeights = kUncomputed;
    float m_fNextHighSumOfWeights = kUncomputed;
    float m_fHighEaseSpinner = kUncomputed;
    uint32_t m_uiSlotRevision = 0;

private:
    void ComputeTwo();
    void ComputeMany();
    void ApplyThreshold();
    void KeepOnlyHighest();
    void RecomputePriorities();
    void AddPriority(int8_t priority);
    void SetSingle(uint8_t index);
};
