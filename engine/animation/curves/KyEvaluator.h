// KyEvaluator: one animated quantity of a sequence, with the identity of
// what it drives (its ID tag) and up to three value channels. It does not
// write targets: it fills scratch-pad segment records from which the
// sequence makes its pose buffer. KyKeyBasedEvaluator is the base of those
// driven by key arrays. Main thread.
#pragma once

#include <cfloat>

#include "engine/animation/curves/KyScratchPadSegments.h"
#include "engine/animation/keys/KyAnimationKey.h"
#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyAVObjectPalette;
class KyBSplineBasisData;

class KyEvaluator : public KyObject {
    KY_DECLARE_RTTI
public:
    // Channel type bytes (the posed flag cleared); type t is pose-buffer data
    // type 1 << (t − 1).
    enum ChannelType : uint8_t {
        CHANNEL_INVALID = 0,
        CHANNEL_COLOR = 1,
        CHANNEL_BOOL = 2,
        CHANNEL_FLOAT = 3,
        CHANNEL_POINT3 = 4,
        CHANNEL_ROTATION = 5,
    };
    static constexpr uint8_t CHANNEL_POSED_FLAG = 0x40;
    static constexpr uint8_t CHANNEL_TYPE_MASK = 0x3F;
    // Channel indices of a transform evaluator.
    static constexpr uint32_t POSITION = 0;
    static constexpr uint32_t ROTATION = 1;
    static constexpr uint32_t SCALE = 2;
    static constexpr uint32_t MAXEVALCHANNELS = 3;
    static constexpr uint32_t EVALFLAGINDEX = 3;
    // Flag byte bits.
    static constexpr uint8_t EVAL_FLAG_REFERENCED = 0x01;
    static constexpr uint8_t EVAL_FLAG_TRANSFORM = 0x02;
    static constexpr uint8_t EVAL_FLAG_ALWAYS_UPDATE = 0x04;
    static constexpr uint8_t EVAL_FLAG_SHUTDOWN = 0x08;

    // The identity of the driven quantity and its two bucket hashes, which
    // are recomputed whenever the strings are set or loaded.
    class IDTag {
    public:
        IDTag() = default;
        IDTag(const KyFixedString& avObjectName, const KyFixedString& propertyType,
              const KyFixedString& ctlrType, const KyFixedString& ctlrID,
              const KyFixedString& evaluatorID);
        void SetAll(const KyFixedString& avObjectName, const KyFixedString& propertyType,
                    const KyFixedString& ctlrType, const KyFixedString& ctlrID,
                    const KyFixedString& evaluatorID);
        // h = h·33 + c over the five strings' characters as signed bytes,
        // kept to 16 bits.
        static uint16_t GetHashCode(const IDTag& tag);
        void RecomputeHashes();
        // The five strings by interned identity (the hashes follow them).
        bool IsEqual(const IDTag& other) const;

        const KyFixedString& GetAVObjectName() const { return m_kAVObjectName; }
        const KyFixedString& GetPropertyType() const { return m_kPropertyType; }
        const KyFixedString& GetCtlrType() const { return m_kCtlrType; }
        const KyFixedString& GetCtlrID() const { return m_kCtlrID; }
        const KyFixedString& GetEvaluatorID() const { return m_kEvaluatorID; }
        uint16_t GetHashValue31() const { return m_usHashValue31; }
        uint16_t GetHashValue127() const { return m_usHashValue127; }

        void LoadBinary(KyStream& stream);
        void SaveBinary(KyStream& stream) const;
        void RegisterForSave(KyStream& stream) const;

    private:
        KyFixedString m_kAVObjectName;
        KyFixedString m_kPropertyType;
        KyFixedString m_kCtlrType;
        KyFixedString m_kCtlrID;
        KyFixedString m_kEvaluatorID;
        uint16_t m_usHashValue31 = 0;
        uint16_t m_usHashValue127 = 0;
    };

    ~KyEvaluator() override = default;

    // Reduces constant key data to a posed value and recomputes the channel
    // bytes.
    virtual void Collapse() {}
    virtual bool GetChannelPosedValue(uint32_t channel, void* value) const { return false; }
    virtual bool UpdateChannel(float time, uint32_t channel, KyScratchPad::SegmentHeader* header,
                               void* value) const {
        return false;
    }
    // Whether the channel needs a scratch-pad record, and its fill size,
    // shared-fill flag, segment kind and basis data. A channel of type 0
    // never needs one; a posed channel only when forced or always-update.
    virtual bool GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                          KyAVObjectPalette* palette, uint32_t& fillSize,
                                          bool& sharedFillData,
                                          KyScratchPad::SegmentType& segmentType,
                                          KyBSplineBasisData*& basisData) const = 0;
    virtual bool InitChannelScratchPadData(uint32_t channel, KyScratchPad::SegmentHeader* header,
                                           KyBSplineBasisData* basisData, bool initSharedData,
                                           KyAVObjectPalette* palette,
                                           KyPoseBufferHandle handle) const = 0;
    virtual void ShutdownChannelScratchPadData(uint32_t channel,
                                               KyScratchPad::SegmentHeader* header) const {}
    virtual void GetActiveTimeRange(float& begin, float& end) const;
    virtual void GuaranteeTimeRange(float start, float end) {}
    // A clone; null when it cannot be made.
    virtual KyEvaluator* GetSequenceEvaluator(float start, float end);

    const IDTag& GetIDTag() const { return m_kIDTag; }
    void SetIDTag(const KyFixedString& avObjectName, const KyFixedString& propertyType,
                  const KyFixedString& ctlrType, const KyFixedString& ctlrID,
                  const KyFixedString& evaluatorID);
    // The channel's byte, posed flag included; 0 for a channel above 2.
    uint8_t GetRawEvalChannelType(uint32_t channel) const {
        return channel < MAXEVALCHANNELS ? m_aiEvalChannelTypes[channel] : 0;
    }
    ChannelType GetEvalChannelType(uint32_t channel) const {
        return static_cast<ChannelType>(GetRawEvalChannelType(channel) & ~CHANNEL_POSED_FLAG);
    }
    bool IsEvalChannelInvalid(uint32_t channel) const {
        return GetEvalChannelType(channel) == CHANNEL_INVALID;
    }
    bool IsEvalChannelPosed(uint32_t channel) const {
        return (GetRawEvalChannelType(channel) & CHANNEL_POSED_FLAG) != 0;
    }
    uint8_t GetEvalFlags() const { return m_aiEvalChannelTypes[EVALFLAGINDEX]; }
    bool IsReferencedEvaluator() const { return (GetEvalFlags() & EVAL_FLAG_REFERENCED) != 0; }
    bool IsTransformEvaluator() const { return (GetEvalFlags() & EVAL_FLAG_TRANSFORM) != 0; }
    bool AlwaysUpdate() const { return (GetEvalFlags() & EVAL_FLAG_ALWAYS_UPDATE) != 0; }
    bool IsShutdownRequired() const { return (GetEvalFlags() & EVAL_FLAG_SHUTDOWN) != 0; }
    uint32_t GetMaxEvalChannels() const { return IsTransformEvaluator() ? MAXEVALCHANNELS : 1; }

    // The five tag strings and the four bytes; a channel byte whose type
    // (the posed flag aside) is above 5 reads as 0.
    void LoadBinary(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // Bytes 0 to 2: the channels' types; byte 3: the flag byte.
    uint8_t m_aiEvalChannelTypes[4] = {0, 0, 0, 0};

protected:
    KyEvaluator() = default;
    void CopyMembers(KyEvaluator* clone, KyCloneContext& context);
    // The output index of a segment record: none for referenced evaluators.
    uint16_t OutputIndex(KyPoseBufferHandle handle) const {
        return IsReferencedEvaluator() ? KyScratchPad::kNoOutput : handle.GetIndex();
    }
    // GetChannelScratchPadInfo of a channel that holds one value: a record of
    // the given type without fill data, only for a present channel that is
    // always updated (or forced to be).
    bool ConstantScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                KyScratchPad::SegmentType type, uint32_t& fillSize,
                                bool& sharedFillData, KyScratchPad::SegmentType& segmentType,
                                KyBSplineBasisData*& basisData) const;

    IDTag m_kIDTag;
};

class KyKeyBasedEvaluator : public KyEvaluator {
    KY_DECLARE_RTTI
public:
    virtual uint16_t GetKeyChannelCount() const = 0;
    virtual uint32_t GetKeyCount(uint16_t channel) const = 0;
    virtual KyAnimationKey::KeyType GetKeyType(uint16_t channel) const = 0;
    virtual KyAnimationKey::KeyContent GetKeyContent(uint16_t channel) const = 0;
    virtual KyAnimationKey* GetKeyArray(uint16_t channel) const = 0;
    virtual uint8_t GetKeyStride(uint16_t channel) const = 0;

    void GetActiveTimeRange(float& begin, float& end) const override;
    KyAnimationKey* GetKeyAt(uint32_t index, uint16_t channel) const;

protected:
    KyKeyBasedEvaluator() = default;
    void CopyMembers(KyKeyBasedEvaluator* clone, KyCloneContext& context);
};
