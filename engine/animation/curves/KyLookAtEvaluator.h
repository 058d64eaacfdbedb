// KyLookAtEvaluator: the look-at animation for a sequence's scratch pad.
// It finds the look-at and the driven object by name in the manager's
// object palette and nests the segment headers and records of its three
// optional sub-evaluators (translation, roll, scale) inside the block its
// channels share (0 position, 1 rotation, 2 scale); the rotation is
// refilled at every update because the look-at object moves on its own.
// Main thread.
#pragma once

#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyLookAtInterpolator.h"

// The block the channels of one look-at evaluator share in a pad; the
// nested records follow it.
struct KyLookAtFillData {
    static constexpr uint16_t kShutDown = 0x0080;

    float m_fLastTime = -FLT_MAX;
    KyPoint3 m_kTranslate;
    float m_fRoll = -FLT_MAX;  // no roll
    float m_fScale = 0.0f;
    uint16_t m_usFlags = 0;
    KyPointer<KyAVObject> m_spLookAt;
    KyPointer<KyAVObject> m_spDriven;
    KyScratchPad::SegmentHeader m_akHeaders[3];
    KyPointer<KyBSplineBasisData> m_aspBases[3];
};

class KyLookAtEvaluator : public KyEvaluator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyLookAtEvaluator)
public:
    KyLookAtEvaluator();

    void Collapse() override;
    bool GetChannelPosedValue(uint32_t channel, void* value) const override;
    bool UpdateChannel(float time, uint32_t channel, KyScratchPad::SegmentHeader* header,
                       void* value) const override;
    bool GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                  KyAVObjectPalette* palette, uint32_t& fillSize,
                                  bool& sharedFillData, KyScratchPad::SegmentType& segmentType,
                                  KyBSplineBasisData*& basisData) const override;
    bool InitChannelScratchPadData(uint32_t channel, KyScratchPad::SegmentHeader* header,
                                   KyBSplineBasisData* basisData, bool initSharedData,
                                   KyAVObjectPalette* palette,
                                   KyPoseBufferHandle handle) const override;
    // The first call for a block releases it; the others do nothing.
    void ShutdownChannelScratchPadData(uint32_t channel,
                                       KyScratchPad::SegmentHeader* header) const override;
    void GetActiveTimeRange(float& begin, float& end) const override;
    void GuaranteeTimeRange(float start, float end) override;
    KyEvaluator* GetSequenceEvaluator(float start, float end) override;

    uint16_t GetFlags() const { return m_usFlags; }
    void SetFlags(uint16_t flags) {
        if (((flags >> 1) & 3) == 3)
            flags = static_cast<uint16_t>((flags & ~LOOKAT_AXIS_MASK) | (2 << 1));
        m_usFlags = flags & (LOOKAT_FLIP | LOOKAT_AXIS_MASK);
    }
    const KyFixedString& GetLookAtObjectName() const { return m_kLookAtObjectName; }
    const KyFixedString& GetDrivenObjectName() const { return m_kDrivenObjectName; }
    void SetLookAtObjectName(const KyFixedString& name) { m_kLookAtObjectName = name; }
    void SetDrivenObjectName(const KyFixedString& name) { m_kDrivenObjectName = name; }
    KyEvaluator* GetTranslateEvaluator() const { return m_aspEvaluators[kTranslate]; }
    KyEvaluator* GetRollEvaluator() const { return m_aspEvaluators[kRoll]; }
    KyEvaluator* GetScaleEvaluator() const { return m_aspEvaluators[kScale]; }
    // The translation and scale setters recompute the channel bytes.
    void SetTranslateEvaluator(KyEvaluator* evaluator);
    void SetRollEvaluator(KyEvaluator* evaluator) { m_aspEvaluators[kRoll] = evaluator; }
    void SetScaleEvaluator(KyEvaluator* evaluator);

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    static bool Fill(float time, KyScratchPad::SegmentHeader* header);

private:
    enum Slot { kTranslate = 0, kRoll = 1, kScale = 2 };
    void SetEvalChannelTypes();
    // The room of sub-evaluator `slot` in the nested area, 0 without one.
    uint32_t NestedSize(uint32_t slot, KyAVObjectPalette* palette) const;
    bool FindObjects(KyAVObjectPalette* palette, KyAVObject*& lookAt, KyAVObject*& driven) const;

    uint16_t m_usFlags = 0;
    KyFixedString m_kLookAtObjectName;
    KyFixedString m_kDrivenObjectName;
    KyPointer<KyEvaluator> m_aspEvaluators[3];
};
