// KySequenceData: the shareable description of one clip — its evaluators
// (sorted by value kind, the order the pose binding and scratch pad walk),
// text keys, duration, cycle type, frequency and accumulation root. A
// manager keeps it by name and plays it through sequences; many sequences
// share one data. Older files' clips (interpolator items with ID records,
// names perhaps in a string palette) are read and converted while the file
// is linked. Main thread (the loading thread while a file loads).
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyStream;
class KyControllerSequence;
class KyControllerManager;

// Told when a playing sequence changes state (a KyControllerSequence
// AnimState); kept, not owned, by clips and sequences.
class KyActivationCallback {
public:
    virtual ~KyActivationCallback() = default;
    virtual void OnActivationChanged(KyControllerSequence* sequence, uint32_t state) = 0;
};

class KySequenceData : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySequenceData)
    // The cycle types of a time controller.
    enum CycleType : uint32_t { LOOP = 0, REVERSE = 1, CLAMP = 2 };
    // The data belongs to a manager only while a sequence plays it.
    static constexpr uint32_t FLAG_TEMPORARY = 0x4000;
    static constexpr uint32_t FLAG_CLEARED_AT_20501 = 0x8000;

    KySequenceData() = default;
    explicit KySequenceData(const KyFixedString& name) : m_kName(name) {}
    ~KySequenceData() override = default;

    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }

    // ---- Evaluators: entries 0 to count − 1 of an array of some capacity.
    uint32_t GetEvaluatorCount() const { return m_uiEvaluatorCount; }
    uint32_t GetEvaluatorCapacity() const { return static_cast<uint32_t>(m_evaluators.size()); }
    KyEvaluator* GetEvaluatorAt(uint32_t index) const {
        return index < m_uiEvaluatorCount ? m_evaluators[index].Get() : nullptr;
    }
    // Reallocates to capacity n keeping the first min(old, n) references.
    void SetEvaluatorArraySize(uint32_t capacity);
    // Appends (growing the array); false for a null evaluator.
    bool AddEvaluator(KyEvaluator* evaluator);
    // Stable bucket sort by value kind: colour, bool, float, point3,
    // rotation, transforms with a channel, referenced and channel-less
    // non-transforms, transforms without channels. Null entries leave.
    void SortEvaluators();

    // ---- Text keys (shared with clones).
    KyTextKeyExtraData* GetTextKeys() const { return m_spTextKeys.Get(); }
    void SetTextKeys(KyTextKeyExtraData* keys) { m_spTextKeys = keys; }
    // The time of the first key the match accepts; −FLT_MAX for none.
    float GetKeyTimeAt(KyTextKeyMatch& match) const;
    float GetKeyTimeAt(const KyFixedString& text) const;

    // ---- Timing. From code a duration must be finite and not negative, a
    // frequency finite: false (nothing changed) otherwise.
    float GetDuration() const { return m_fDuration; }
    bool SetDuration(float duration);
    uint32_t GetCycleType() const { return m_uiCycleType; }
    void SetCycleType(uint32_t cycleType) { m_uiCycleType = cycleType; }
    float GetFrequency() const { return m_fFrequency; }
    bool SetFrequency(float frequency);
    // The clip time of a sequence-local time: scaled by the frequency,
    // wrapped into [0, duration] when looping (the duration itself stays;
    // a clip of duration 0 maps to 0), then clamped.
    float ComputeScaledTime(float time) const;

    // Whether another clip's text keys can sync to this one's: both have
    // keys, every morph key of either has its like in the other, and this
    // one has at least one.
    bool CanSyncTo(const KyTextKeyExtraData* otherKeys) const;
    // The time in this clip that matches `time` of the source clip by
    // their morph keys (after CanSyncTo succeeded). A zero span between
    // the source's keys gives the matching key's own time.
    float FindCorrespondingMorphFrame(const KySequenceData& source, float time) const;
    // The same test against a playing sequence's keys.
    bool CanSyncTo(const KyControllerSequence* other) const;
    // The rule behind FindCorrespondingMorphFrame for any pair of key sets:
    // the own clip time matching the source's clip time `sourceScaled`.
    static float MorphFrame(const KyTextKeyExtraData* sourceKeys, float sourceDuration,
                            float sourceScaled, const KyTextKeyExtraData* ownKeys, float ownDuration);

    // The bytes a scratch pad needs for one sequence of this clip, and the
    // number of distinct B-spline bases it copies (at most 16 are told
    // apart). With `cumulative` the accumulation root's transform asks for
    // records of every channel, as the pad forces it to.
    uint32_t GetScratchPadBufferSize(bool cumulative, KyAVObjectPalette* palette,
                                     uint32_t& uniqueBasisCount) const;

    // ---- Default activation callbacks: every sequence a manager makes of
    // this clip receives the pairs of that manager and those of no manager
    // (null).
    struct DefaultCallback {
        KyActivationCallback* m_pkCallback = nullptr;
        KyControllerManager* m_pkManager = nullptr;
    };
    void AddDefaultActivationCallback(KyActivationCallback* callback, KyControllerManager* manager);
    // Removes the manager's pairs with that callback (every pair of the
    // manager for a null callback), the last pair taking a freed place; a
    // sequence of this clip that the manager plays loses the callback too.
    void RemoveDefaultActivationCallback(KyActivationCallback* callback, KyControllerManager* manager);
    uint32_t GetDefaultActivationCallbackCount() const { return static_cast<uint32_t>(m_defaultCallbacks.size()); }
    const DefaultCallback& GetDefaultActivationCallbackAt(uint32_t index) const { return m_defaultCallbacks[index]; }

    const KyFixedString& GetAccumRootName() const { return m_kAccumRootName; }
    void SetAccumRootName(const KyFixedString& name) { m_kAccumRootName = name; }
    uint32_t GetFlags() const { return m_uiFlags; }
    void SetFlags(uint32_t flags) { m_uiFlags = flags; }
    bool IsTemporary() const { return (m_uiFlags & FLAG_TEMPORARY) != 0; }
    void SetTemporary(bool temporary) {
        m_uiFlags = temporary ? (m_uiFlags | FLAG_TEMPORARY) : (m_uiFlags & ~FLAG_TEMPORARY);
    }

    // ---- Files. LoadSequenceDataFromFile clears the array, then appends
    // every top-level sequence data of the file; false when it cannot be
    // read (the array stays empty).
    static bool LoadSequenceDataFromFile(const char* path, std::vector<KyPointer<KySequenceData>>& datas);
    static KySequenceData* FindSequenceData(const KyStream& stream, const KyFixedString& name);
    static KySequenceData* GetSequenceData(const KyStream& stream, uint32_t index);

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

    // An older file's item while the file links: the interpolator, its
    // five names, or their palette offsets in files up to 20.1.0.0.
    struct LegacyItem {
        KyPointer<KyInterpolator> interpolator;
        KyFixedString names[5];
        uint32_t offsets[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    };

private:
    void LoadNewest(KyStream& stream, uint32_t version);
    void LoadOlder(KyStream& stream, uint32_t version);
    void ConvertLegacyItems();

    KyFixedString m_kName;
    std::vector<KyPointer<KyEvaluator>> m_evaluators;
    uint32_t m_uiEvaluatorCount = 0;
    KyPointer<KyTextKeyExtraData> m_spTextKeys;
    float m_fDuration = 0.0f;
    uint32_t m_uiCycleType = LOOP;
    float m_fFrequency = 1.0f;
    KyFixedString m_kAccumRootName;
    uint32_t m_uiFlags = 0;
    std::vector<DefaultCallback> m_defaultCallbacks;  // not cloned, not saved

    // Only between loading and linking.
    uint32_t m_uiLoadVersion = 0;
    bool m_bEvaluatorLinks = false;
    bool m_bManagerLink = false;
    bool m_bPaletteLink = false;
    std::vector<LegacyItem> m_legacyItems;
    KyPointer<KyStringPalette> m_spPalette;
};
