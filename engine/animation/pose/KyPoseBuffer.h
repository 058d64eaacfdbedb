// KyPoseBuffer: one value and one flag word per channel of a binding, the
// values in one block grouped by type. Each sequence owns one (its scratch
// pad fills it); the blender blends them into the manager's; the handler
// writes that to the targets. Bit 31 of a flag word marks a valid value;
// the blender adds a weight in bits 0-24. Main thread.
#pragma once

#include <cstdint>

#include "engine/animation/pose/KyPoseBinding.h"

class KyControllerSequence;

class KyPoseBuffer : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPoseBuffer)
    enum DataType : uint16_t {
        PB_COLOR = 1,
        PB_BOOL = 2,
        PB_FLOAT = 4,
        PB_POINT3 = 8,
        PB_ROTATION = 16,
        PB_REFERENCED = 32,
        PB_INVALID = 0x7FFF,
    };
    static constexpr uint32_t kValidFlag = 0x80000000u;

    // A referenced channel's item: who evaluates it, and the headers of
    // the evaluator's channels (null where a channel has no scratch data).
    struct ReferencedItem {
        KyControllerSequence* m_pkSequence = nullptr;
        KyEvaluator* m_pkEvaluator = nullptr;
        KyScratchPad::SegmentHeader* m_apkHeaders[3] = {};
    };

    KyPoseBuffer() = default;
    explicit KyPoseBuffer(KyPoseBinding* binding);
    ~KyPoseBuffer() override;

    // Follows a binding that gained channels; true when the layout changed.
    bool Grow(bool keepFlags, bool keepValues);
    // The item of a valid channel, else null.
    void* GetValue(KyPoseBufferHandle handle) const;
    bool IsValid(KyPoseBufferHandle handle) const;
    void SetValid(KyPoseBufferHandle handle, bool valid);
    void InvalidateAll();
    // Channel 1 of the float, point3 and rotation groups follows channel 0.
    void ValidateAccumulationPairs();
    void CopyTo(KyPoseBuffer& other) const;

    KyPoseBinding* GetBinding() const { return m_spBinding; }
    uint16_t GetChannelCount() const { return m_usChannelCount; }
    uint16_t GetValidChannelCount() const { return m_usValidCount; }
    uint32_t GetAccumChannelCount() const { return m_uiAccumChannels; }
    uint32_t* GetFlags() const { return m_puiFlags; }
    uint16_t GetCount(uint32_t typeIndex) const {
        return typeIndex < KyPoseBinding::kTypeCount ? m_ausCounts[typeIndex] : 0;
    }
    uint16_t GetStart(uint32_t typeIndex) const {
        return typeIndex < KyPoseBinding::kTypeCount ? m_ausStarts[typeIndex] : 0;
    }
    // The group's first item (items of the group follow one another).
    void* GetItems(uint32_t typeIndex) const {
        return typeIndex < KyPoseBinding::kTypeCount ? m_apvItems[typeIndex] : nullptr;
    }
    // Bytes of one item of a type.
    static uint32_t ItemSize(uint32_t typeIndex);

    // Nothing is streamed.
    void SaveBinary(KyStream& stream) override {}

private:
    void Layout(uint8_t*& block, uint32_t*& flags);
    void Free();

    KyPointer<KyPoseBinding> m_spBinding;
    uint16_t m_usChannelCount = 0;
    uint16_t m_usValidCount = 0;
    uint32_t m_uiAccumChannels = 0;
    uint32_t* m_puiFlags = nullptr;
    uint8_t* m_pucBlock = nullptr;
    uint32_t m_uiBlockSize = 0;
    uint16_t m_ausCounts[KyPoseBinding::kTypeCount] = {};
    uint16_t m_ausStarts[KyPoseBinding::kTypeCount] = {};
    void* m_apvItems[KyPoseBinding::kTypeCount] = {};
};
