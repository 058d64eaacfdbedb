// KyPoseBlender: one per controller manager. It blends the pose buffers of
// the sequences that matter this frame into one: per channel it decides by
// priority and ease which sequences take part, writes their normalised
// weights (25-bit fixed point) into the sequences' own flag words, then
// forms every channel's weighted value, additive sequences (those with a
// snapshot pose) applied on top relative to their snapshot. Weights are
// computed once per distinct pattern of valid sequences. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/pose/KyPoseBinding.h"
#include "engine/animation/pose/KyPoseBuffer.h"

class KyPoseBlender : public KyObject {
    KY_DECLARE_RTTI
public:
    static constexpr uint32_t kMaxSequences = 32;
    static constexpr uint32_t kMaxPatterns = 16;
    static constexpr uint32_t kOne = 0x1000000;         // 1.0 in the weight bits
    static constexpr uint32_t kWeightMask = 0x1FFFFFF;  // bits 0-24
    static constexpr uint32_t kValid = 0x80000000u;
    static constexpr uint32_t kExcluded = 0xC0000000u;  // valid, no part

    // One sequence as the manager ranked it.
    struct Input {
        KyControllerSequence* m_pkSequence = nullptr;
        KyPoseBuffer* m_pkPoseBuffer = nullptr;
        KyPoseBuffer* m_pkSnapshot = nullptr;  // additive sequences only
        int32_t m_iPriority = 0;
        float m_fEaseSpinner = 1.0f;
        float m_fWeight = 1.0f;  // ease spinner · transition spinner · weight
    };

    explicit KyPoseBlender(KyPoseBinding* binding);
    ~KyPoseBlender() override;

    void Init(KyPoseBinding* binding);
    void Shutdown();

    // Blends the first `count` inputs (at most 32) for the LOD. False with
    // both outputs null when no sequence, or only additive ones, takes
    // part; with one taking part its own pose buffer and the sequence;
    // otherwise the result buffer and a null sequence.
    bool Blend(const Input* inputs, uint32_t count, int16_t lod, KyPoseBuffer*& pose,
               KyControllerSequence*& single);

    KyPoseBuffer* GetResult() const { return m_spResult; }
    uint32_t GetPatternCount() const { return m_uiPatternCount; }

private:
    struct Item {
        Input m_kInput;
        // Per type: the first flag word, the first item and the count of
        // the sequence's buffer (which may not have grown yet).
        uint32_t* m_apuiFlags[KyPoseBinding::kTypeCount] = {};
        uint8_t* m_apucItems[KyPoseBinding::kTypeCount] = {};
        uint16_t m_ausCounts[KyPoseBinding::kTypeCount] = {};
        bool m_bContributes = false;
        bool m_bAdditive = false;
    };
    void RebuildLODTable();
    // The item's flag word of a channel, or null where its buffer lacks it.
    static uint32_t* Word(const Item& item, uint32_t typeIndex, uint32_t index) {
        return index < item.m_ausCounts[typeIndex] ? item.m_apuiFlags[typeIndex] + index : nullptr;
    }
    // The item's value of a channel whose word takes part.
    template <typename Value>
    static const Value* ValueOf(const Item& item, uint32_t typeIndex, uint32_t index) {
        return reinterpret_cast<const Value*>(item.m_apucItems[typeIndex]) + index;
    }
    void ComputeWeights(uint32_t typeIndex, uint32_t index, uint32_t channelMask);
    void BlendValues();

    KyPointer<KyPoseBinding> m_spBinding;
    KyPointer<KyPoseBuffer> m_spResult;
    std::vector<int16_t> m_lods;
    std::vector<Item> m_items;
    uint32_t m_uiItemCount = 0;
    uint32_t m_uiPatternCount = 0;
    uint32_t m_auiConsidered[kMaxPatterns] = {};
    uint32_t m_auiContributors[kMaxPatterns] = {};
    std::vector<uint32_t> m_rows;  // kMaxPatterns rows of the item count
};
