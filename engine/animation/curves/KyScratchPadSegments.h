// The records a sequence's scratch pad carves out of its block and the
// evaluators fill: segment kinds, the per-channel segment header and the
// segment records of each kind. The pad that owns them comes with the clips
// that play; evaluators and their tests use these types on their own.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "tov/Math/Quaternion.h"

class KyEvaluator;
class KyBSplineBasisData;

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

class KyScratchPad {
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
