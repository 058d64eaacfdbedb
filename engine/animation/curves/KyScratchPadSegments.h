// KyScratchPad: what a playing sequence turns its evaluators into. One
// block holds, per evaluator channel, a segment header and a small record
// with the coefficients of the curve piece valid over a window of sequence
// time; an update refills only the records whose window the time has left,
// then evaluates every record straight into the sequence's pose buffer and
// moves the accumulated root motion along. The segment kinds, header and
// records are also what evaluators fill on their own (and their tests use
// them without a pad). The pad itself is built in pose/KyScratchPad.cpp;
// it asks its owner (the sequence) through KyScratchPad::Owner. Main thread.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/animation/curves/KyQuatTransform.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "tov/Math/Quaternion.h"
#include "tov/Strings/InternedString.h"

class KyEvaluator;
class KyBSplineBasisData;
class KyAVObjectPalette;
class KyPoseBinding;
class KyPoseBuffer;
class KyControllerSequence;

// A pose-buffer item: data type in the low 16 bits, index within the type
// in the high 16 bits.
struct KyPoseBufferHandle {
    uint32_t m_value = 0x7FFF;  // the invalid data type, index 0

    static constexpr uint16_t kInvalidDataType = 0x7FFF;
    KyPoseBufferHandle() = default;
    KyPoseBufferHandle(uint16_t dataType, uint16_t index)
        : m_value(dataType | (uint32_t{index} << 16)) {}
    uint16_t GetDataType() const { return static_cast<uint16_t>(m_value & 0xFFFF); }
    uint16_t GetIndex() const { return static_cast<uint16_t>(m_value >> 16); }
    bool IsValid() const { return GetDataType() != kInvalidDataType; }
};

class KyScratchPad : public KyObject {
    KY_DECLARE_RTTI
public:
    enum SegmentType : uint32_t {
        SP_FILL_DATA = 0,
        SP_SEGMENT_HEADER = 1,
        SP_BSPLINE_BASIS = 2,
        SP_COLOR_LINEAR = 3,
        SP_COLOR_BSPLINE = 4,
        SP_BOOL = 5,
        SP_FLOAT_CUBIC = 6,
        SP_FLOAT_BSPLINE = 7,
        SP_POINT3_CUBIC = 8,
        SP_POINT3_BSPLINE = 9,
        SP_ROTATION_SLERP = 10,
        SP_ROTATION_SQUAD = 11,
        SP_ROTATION_BSPLINE = 12,
        SP_NUM_SEGMENT_TYPES = 13,
    };

    // Flag bits of a header that the pad reads; the others belong to the
    // evaluator that fills the header.
    static constexpr uint8_t kFlagAlwaysUpdate = 0x01;
    static constexpr uint8_t kFlagRefillAtWindowEnd = 0x02;
    static constexpr uint16_t kNoOutput = 0xFFFF;

    class SegmentHeader;
    // Recomputes the header's segment record and window for the time.
    using FillFunction = bool (*)(float time, SegmentHeader* header);

    // One per evaluator channel that has scratch data.
    class SegmentHeader {
    public:
        SegmentHeader() = default;
        virtual ~SegmentHeader() = default;

        KyEvaluator* m_pkEvaluator = nullptr;  // not owned
        int16_t m_sLOD = 0;                    // −2 for referenced channels
        uint8_t m_ucChannel = 0;               // 0, 1 or 2
        uint8_t m_ucFlags = 0;                 // kFlag* bits and the evaluator's own
        float m_fWindowStart = FLT_MAX;        // empty: the first update refills
        float m_fWindowEnd = -FLT_MAX;
        FillFunction m_pfnFill = nullptr;  // set by the evaluator
        void* m_pvFillData = nullptr;      // in the pad's fill area, or null
        void* m_pvSegmentData = nullptr;   // the channel's record
    };

    // The head of every segment record (kinds 3 to 12).
    struct SegmentHead {
        int16_t m_sLOD = 0;
        uint16_t m_usOutputIndex = 0;  // item within the output group; kNoOutput
    };
    struct ColorLinearSegment {
        SegmentHead m_kHead;
        float m_fStartTime = 0.0f;
        float m_fInvDeltaTime = 0.0f;
        KyColorA m_kValue0;
        KyColorA m_kOutTangent;  // the colour delta over the segment
    };
    struct ColorBSplineSegment {
        SegmentHead m_kHead;
        KyBSplineBasisData* m_pkBasisData = nullptr;
        KyColorA m_akControl[4];
    };
    struct BoolSegment {
        SegmentHead m_kHead;
        float m_fValue0 = 0.0f;
    };
    struct FloatCubicSegment {
        SegmentHead m_kHead;
        float m_fStartTime = 0.0f;
        float m_fInvDeltaTime = 0.0f;
        float m_fValue0 = 0.0f;  // a + u·(b + u·(c + u·d))
        float m_fOutTangent0 = 0.0f;
        float m_fA0 = 0.0f;
        float m_fB0 = 0.0f;
    };
    struct FloatBSplineSegment {
        SegmentHead m_kHead;
        KyBSplineBasisData* m_pkBasisData = nullptr;
        float m_afControl[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    struct Point3CubicSegment {
        SegmentHead m_kHead;
        float m_fStartTime = 0.0f;
        float m_fInvDeltaTime = 0.0f;
        KyPoint3 m_kValue0;
        KyPoint3 m_kOutTangent0;
        KyPoint3 m_kA0;
        KyPoint3 m_kB0;
    };
    struct Point3BSplineSegment {
        SegmentHead m_kHead;
        KyBSplineBasisData* m_pkBasisData = nullptr;
        KyPoint3 m_akControl[4];
    };
    struct RotationSlerpSegment {
        SegmentHead m_kHead;
        float m_fStartTime = 0.0f;
        float m_fInvDeltaTime = 0.0f;
        tov::Quaternion m_akQuat[2];
    };
    struct RotationSquadSegment {
        SegmentHead m_kHead;
        float m_fStartTime = 0.0f;
        float m_fInvDeltaTime = 0.0f;
        tov::Quaternion m_kQuat0;
        tov::Quaternion m_kQuat1;
        tov::Quaternion m_kOutQuat0;  // outer control of q0
        tov::Quaternion m_kInQuat1;   // inner control of q1
    };
    struct RotationBSplineSegment {
        SegmentHead m_kHead;
        KyBSplineBasisData* m_pkBasisData = nullptr;
        tov::Quaternion m_akControl[4];
    };

    // The inverse duration of a window: 0 for one without length and for the
    // unbounded window of a single key (both hold a value), so u stays 0
    // instead of becoming infinite or a denormal that moves a slerp.
    static float InverseDuration(float start, float end) {
        const float duration = end - start;
        return duration > 0.0f && duration < FLT_MAX ? 1.0f / duration : 0.0f;
    }

    // What the pad needs of the sequence that owns it (and, through it, of
    // the sequence's manager and its pose handler).
    class Owner {
    public:
        virtual ~Owner() = default;
        // The clip's evaluators in their sorted order.
        virtual uint32_t GetEvaluatorCount() const = 0;
        virtual KyEvaluator* GetEvaluatorAt(uint32_t index) const = 0;
        // The clip time at which the root's loop delta is taken.
        virtual float GetDuration() const = 0;
        // The sequence recorded in referenced channels' items.
        virtual KyControllerSequence* GetSequence() const = 0;
        virtual KyPoseBinding* GetPoseBinding() const = 0;
        virtual KyPoseBuffer* GetPoseBuffer() const = 0;
        virtual KyAVObjectPalette* GetPalette() const = 0;
        // The manager's accumulation root (empty for none).
        virtual const KyFixedString& GetAccumRootName() const = 0;
        // The largest pad over the manager's clips and its distinct bases.
        virtual uint32_t GetLargestScratchPadSize() const = 0;
        virtual uint32_t GetLargestUniqueBasisCount() const = 0;
        // Whether the pose handler already wrote the pose of this manager time.
        virtual bool HasPoseBeenApplied(float managerTime) const = 0;
    };

    // Bytes of one record of a kind; the fill area (kind 0) counts bytes.
    static uint32_t RecordSize(SegmentType type);
    // Bytes of a block with these counts per kind (fill: bytes), each array
    // starting on a 16-byte boundary.
    static uint32_t BlockSize(const uint32_t counts[SP_NUM_SEGMENT_TYPES]);
    // The pose-buffer group (0 colour .. 4 rotation) a kind writes; 5 for
    // the kinds that write nothing.
    static uint32_t OutputGroup(SegmentType type);

    explicit KyScratchPad(Owner* owner);
    ~KyScratchPad() override;
    KyScratchPad(const KyScratchPad&) = delete;
    KyScratchPad& operator=(const KyScratchPad&) = delete;

    // Lays out the block from the owner's evaluators and sets every channel
    // up; the pose buffer must already follow the binding.
    void Init();
    // Starts over: no LOD, no time, no accumulation, then Init.
    void Reinit();
    // Shuts the evaluators' channel data down and destroys the headers and
    // basis copies; the block stays for the next activation.
    void Shutdown();
    // Brings the pose buffer to the sequence time.
    void Update(float managerTime, float sequenceTime, int16_t lod, KyPoseBuffer* poseBuffer);
    // The next Update evaluates again whatever the manager time.
    void InvalidateUpdateTime() { m_fLastUpdateTime = -FLT_MAX; }

    uint16_t GetCount(SegmentType type) const { return m_ausCounts[type]; }
    SegmentHeader* GetHeaders() const {
        return static_cast<SegmentHeader*>(m_apvArrays[SP_SEGMENT_HEADER]);
    }
    const void* GetArray(SegmentType type) const { return m_apvArrays[type]; }
    uint32_t GetBlockCapacity() const { return m_uiBlockCapacity; }
    const KyEvaluator* GetAccumulationEvaluator() const { return m_pkAccumEvaluator; }
    const KyQuatTransform& GetLoopDelta() const { return m_kLoopDelta; }

private:
    void EvaluateSegments(float time, int16_t lod, KyPoseBuffer& poseBuffer) const;
    void UpdateAccumulation(float managerTime, float sequenceTime, int16_t lod,
                            KyPoseBuffer& poseBuffer);
    void ComputeLoopDelta(KyPoseBuffer& poseBuffer);
    // The item a header's record writes, or null.
    void* HeaderItem(const SegmentHeader& header, KyPoseBuffer& poseBuffer) const;
    SegmentType RecordType(const void* record) const;

    Owner* m_pkOwner = nullptr;
    uint8_t* m_pucBlock = nullptr;
    uint32_t m_uiBlockCapacity = 0;
    void* m_apvArrays[SP_NUM_SEGMENT_TYPES] = {};
    uint16_t m_ausCounts[SP_NUM_SEGMENT_TYPES] = {};
    int16_t m_sLastLOD = -2;
    float m_fLastUpdateTime = -FLT_MAX;
    const KyEvaluator* m_pkAccumEvaluator = nullptr;
    SegmentHeader* m_apkAccumHeaders[3] = {};  // position, rotation, scale
    float m_fLastAccumTime = -FLT_MAX;
    KyQuatTransform m_kLastValue;  // V
    KyQuatTransform m_kLoopDelta;  // L
    KyQuatTransform m_kReference;  // F
    KyMatrix3 m_kReferenceRotation;  // M, the rotation of F
};

// The fill data of every key-driven evaluator channel: where its search
// stands in its key array.
struct KyKeyFillData {
    uint32_t m_uiLastIndex = 0;
    uint32_t m_uiNumKeys = 0;
    const void* m_pkKeys = nullptr;  // a KyAnimationKey array, not owned
    uint32_t m_eType = 0;            // its KyAnimationKey::KeyType
    uint8_t m_ucKeySize = 0;         // its stride
};
