/*
 * Builds test animation in pairs, an interpolator and the evaluator converted from it, and checks
 * that both give the same values. One array of B-spline control points, in float and compact form,
 * feeds eight interpolators; a path and a look-at follow them. The order in which they are created
 * is a contract: driven names, clip picks and the check all find a pair by its index.
 * BuildMoveClips wraps chosen evaluators in looping sequences. CheckMovePairs loads a file of such
 * pairs, drives each evaluator through scratch-pad records and compares it with its interpolator
 * sample by sample.
 */
#include "tools/animgen/MoveClips.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "engine/animation/conversion/KyInterpolatorConversion.h"
#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyBSplineData.h"
#include "engine/animation/curves/KyBSplineEvaluator.h"
#include "engine/animation/curves/KyBSplineInterpolators.h"
#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyLookAtEvaluator.h"
#include "engine/animation/curves/KyLookAtInterpolator.h"
#include "engine/animation/curves/KyPathEvaluator.h"
#include "engine/animation/curves/KyPathInterpolator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyPosData.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/stream/KyStream.h"
#include "tools/animgen/ClipScene.h"
#include "tov/Memory/Memory.h"

namespace animgen {
namespace moves {

using Key = KyAnimationKey;
const char kMoveController[] = "KyTransformController";

// Eight control points per channel; the channels' handles in both arrays.
constexpr uint32_t kPoints = 8;
// The channels lie end to end, each taking points times components: float 0 to 7, point3 8 to 31,
// colour 32 to 63, translation 64 to 87, rotation 88 to 119, scale 120 to 127. DimensionAt and
// HandleOf rely on this order, so a new or moved channel must be changed there as well.
constexpr uint32_t kFloatHandle = 0;
constexpr uint32_t kPoint3Handle = kFloatHandle + kPoints;
constexpr uint32_t kColorHandle = kPoint3Handle + 3 * kPoints;
constexpr uint32_t kTranslateHandle = kColorHandle + 4 * kPoints;
constexpr uint32_t kRotateHandle = kTranslateHandle + 3 * kPoints;
constexpr uint32_t kScaleHandle = kRotateHandle + 4 * kPoints;
constexpr uint32_t kElements = kScaleHandle + kPoints;
// Compact values decode as offset + s × half range / 32767.
constexpr float kOffset = 0.25f;
// With the offset this covers -1.25 to 1.75, which holds every value Element returns. One compact
// step is about 0.00005, below kMoveTolerance.
constexpr float kHalfRange = 1.5f;
// Shared by the splines, the path's percent keys, the roll keys and the clips, so that they all
// end together.
constexpr float kDuration = 2.0f;

// Element j of point k of the channel at `handle`: a smooth swing, the
// rotation parts a quaternion turning about a tilted axis.
float Element(uint32_t handle, uint32_t k, uint32_t j) {
    // The parts are in w, x, y, z order. The axis (0, 0.6, 0.8) has length 1, so each control
    // point is a unit quaternion; point 0 has angle 0 and is the identity.
    if (handle == kRotateHandle) {
        const float angle = 0.6f * std::sin(0.8f * static_cast<float>(k));
        const float s = std::sin(0.5f * angle);
        const float parts[4] = {std::cos(0.5f * angle), 0.0f, 0.6f * s, 0.8f * s};
        return parts[j];
    }
    // Stays between 0.8 and 1.2, so the scale never reaches zero or turns negative.
    if (handle == kScaleHandle) return 1.0f + 0.2f * std::sin(0.9f * static_cast<float>(k));
    // The transform channels drive arm_bone1 and arm_bone2, which sit one
    // unit along their parent's x: a small sway about that rest place keeps
    // the drawn arm whole.
    if (handle == kTranslateHandle)
        return (j == 0 ? 1.0f : 0.0f) + 0.1f * std::sin(0.7f * static_cast<float>(k) + 1.3f * static_cast<float>(j));
    // Adding the handle to the phase gives the float, point3 and colour channels different curves,
    // so reading the wrong channel shows up as a difference.
    return std::sin(0.7f * static_cast<float>(k) + 1.3f * static_cast<float>(j + handle));
}

// Components per control point for the channel holding this element. The tests depend on the
// layout order: element 10 gives 3 (point3), 40 gives 4 (colour), 125 gives 1 (scale). What falls
// through is colour or rotation.
uint32_t DimensionAt(uint32_t element) {
    if (element < kPoint3Handle || element >= kScaleHandle) return 1;
    if (element < kColorHandle || (element >= kTranslateHandle && element < kRotateHandle))
        return 3;
    return 4;
}
// Tries the handles from the highest down, so the first one not above the element is its channel's
// start: element 70 gives 64, the translation. In another order a lower handle would match too
// early.
uint32_t HandleOf(uint32_t element) {
    for (uint32_t handle :
         {kScaleHandle, kRotateHandle, kTranslateHandle, kColorHandle, kPoint3Handle})
        if (element >= handle) return handle;
    return kFloatHandle;
}

KyPointer<KyBSplineData> SplineData() {
    // Both arrays are handed to the KyBSplineData below and are not freed here. They share one
    // layout, so a handle means the same channel in either.
    auto* points = static_cast<float*>(tov::Malloc(kElements * sizeof(float)));
    auto* compact = static_cast<int16_t*>(tov::Malloc(kElements * sizeof(int16_t)));
    for (uint32_t e = 0; e < kElements; ++e) {
        const uint32_t handle = HandleOf(e);
        const uint32_t d = DimensionAt(e);
        // Turns the flat index back into point and component: element 70 is 6 past handle 64, and
        // with 3 components that is point 2, component 0.
        const float value = Element(handle, (e - handle) / d, (e - handle) % d);
        points[e] = value;
        // The inverse of the compact decoding: 1.0 becomes (1.0 - 0.25) / 1.5 × 32767 = 16383.5,
        // rounded to 16384. The clamp on the next line keeps the cast to 16 bits defined if
        // Element is ever given a wider swing.
        const float scaled = std::round((value - kOffset) / kHalfRange * 32767.0f);
        compact[e] = static_cast<int16_t>(std::fmax(-32767.0f, std::fmin(32767.0f, scaled)));
    }
    KyPointer<KyBSplineData> data = new KyBSplineData();
    data->SetControlPoints(points, kElements);
    data->SetCompactControlPoints(compact, kElements);
    return data;
}

// Fills slot 0 with the driven object and slot 2 with the controller type; the other slots keep
// their defaults.
KyLegacyItemNames Names(const char* object) {
    KyLegacyItemNames names;
    names.names[0] = KyFixedString(object);
    names.names[2] = KyFixedString(kMoveController);
    return names;
}

void Shape(KyBSplineInterpolator& interpolator, KyBSplineData* data, KyBSplineBasisData* basis) {
    interpolator.SetData(data);
    interpolator.SetBasisData(basis);
    interpolator.SetTimeRange(0.0f, kDuration);
}

// The eight B-spline interpolators over one data and one basis.
std::vector<KyPointer<KyInterpolator>> Splines() {
    KyPointer<KyBSplineData> data = SplineData();
    KyPointer<KyBSplineBasisData> basis = new KyBSplineBasisData();
    // Must equal the spacing used for the handles. With a larger count a channel would run on into
    // the control points of the next one.
    basis->GetBasis().m_uiControlPointCount = kPoints;
    std::vector<KyPointer<KyInterpolator>> out;
    // Returns the pointer it was given so that handles can be set in the same statement, while
    // `out` holds the reference. The pointer comes back as the base type, which is why the compact
    // forms keep a typed pointer of their own for SetCompactScalars.
    auto add = [&](KyBSplineInterpolator* interpolator) {
        Shape(*interpolator, data, basis);
        out.emplace_back(interpolator);
        return interpolator;
    };
    // The order of these calls fixes the pair indices: plain float, point3, colour and transform
    // are 0 to 3, the compact forms 4 to 7. DrivenName and BuildMoveClips count on the transforms
    // being 3 and 7.
    add(new KyBSplineFloatInterpolator())->SetControlHandle(kFloatHandle, 0);
    add(new KyBSplinePoint3Interpolator())->SetControlHandle(kPoint3Handle, 0);
    add(new KyBSplineColorInterpolator())->SetControlHandle(kColorHandle, 0);
    auto* transform = add(new KyBSplineTransformInterpolator());
    // The second argument is the channel: 0 translation, 1 rotation, 2 scale. CompareMovePair
    // reads the evaluator's channels in the same order.
    transform->SetControlHandle(kTranslateHandle, 0);
    transform->SetControlHandle(kRotateHandle, 1);
    transform->SetControlHandle(kScaleHandle, 2);
    auto* compactFloat = new KyBSplineCompFloatInterpolator();
    add(compactFloat)->SetControlHandle(kFloatHandle, 0);
    // Offset and half range must be the ones SplineData encoded with, or the compact curves decode
    // to other values than the plain ones.
    compactFloat->SetCompactScalars(0, kOffset, kHalfRange);
    auto* compactPoint = new KyBSplineCompPoint3Interpolator();
    add(compactPoint)->SetControlHandle(kPoint3Handle, 0);
    compactPoint->SetCompactScalars(0, kOffset, kHalfRange);
    auto* compactColor = new KyBSplineCompColorInterpolator();
    add(compactColor)->SetControlHandle(kColorHandle, 0);
    compactColor->SetCompactScalars(0, kOffset, kHalfRange);
    auto* compactTransform = new KyBSplineCompTransformInterpolator();
    add(compactTransform);
    compactTransform->SetControlHandle(kTranslateHandle, 0);
    compactTransform->SetControlHandle(kRotateHandle, 1);
    compactTransform->SetControlHandle(kScaleHandle, 2);
    for (uint16_t c = 0; c < 3; ++c) compactTransform->SetCompactScalars(c, kOffset, kHalfRange);
    return out;
}

// A closed loop in the x-z plane, wider than deep, so the arm turns harder
// at its ends; the last key closes it.
KyPointer<KyPathInterpolator> Path() {
    constexpr uint32_t kKeys = 9;
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(kKeys);
    for (uint32_t i = 0; i < kKeys; ++i) {
        // The stride must be the size of the concrete key type, since the keys lie packed in one
        // block.
        auto* key = static_cast<KyPoint3Key*>(Key::GetKeyAt(keys, i, sizeof(KyPoint3KeyLinear)));
        // The remainder brings key 8 back to angle 0, so it matches key 0 exactly; computing the
        // cosine and sine of a rounded full turn would leave a small gap.
        const float angle = 2.0f * 3.14159265f * static_cast<float>(i % (kKeys - 1)) / (kKeys - 1);
        // Path keys run from 0 to 1, not in seconds. The percent keys below map the clip's time
        // onto that range, so 1 second of 2 reads the path at 0.5.
        key->m_time = static_cast<float>(i) / (kKeys - 1);
        key->m_value = {3.0f * std::cos(angle), 0.0f, 1.5f * std::sin(angle)};
    }
    if (auto fill = Key::GetFillDerivedFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR))
        fill(keys, kKeys, sizeof(KyPoint3KeyLinear));
    KyPointer<KyPosData> path = new KyPosData();
    path->SetKeys(keys, kKeys, Key::KEY_LINEAR);
    KyAnimationKey* percent = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    auto* first = static_cast<KyFloatKey*>(Key::GetKeyAt(percent, 0, sizeof(KyFloatKeyLinear)));
    auto* last = static_cast<KyFloatKey*>(Key::GetKeyAt(percent, 1, sizeof(KyFloatKeyLinear)));
    first->m_time = 0.0f;
    first->m_value = 0.0f;
    last->m_time = kDuration;
    last->m_value = 1.0f;
    KyPointer<KyFloatData> percentData = new KyFloatData();
    percentData->SetKeys(percent, 2, Key::KEY_LINEAR);
    KyPointer<KyPathInterpolator> interpolator = new KyPathInterpolator(path, percentData);
    interpolator->SetFlags(PATH_LENGTHS_DIRTY | PATH_BANK | PATH_CONSTANT_VELOCITY | PATH_FOLLOW);
    interpolator->SetFollowAxis(1);
    interpolator->SetMaxBankAngle(0.6f);
    interpolator->SetBankDirection(1);
    interpolator->SetPathData(path);
    return interpolator;
}

// The hand kept where it is, rolled a little over the clip, turning its x
// axis after the target.
KyPointer<KyLookAtInterpolator> LookAt() {
    // The roll grows linearly from 0 to 0.5 over the clip, so it is 0.25 after one second.
    KyAnimationKey* roll = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    auto* first = static_cast<KyFloatKey*>(Key::GetKeyAt(roll, 0, sizeof(KyFloatKeyLinear)));
    auto* last = static_cast<KyFloatKey*>(Key::GetKeyAt(roll, 1, sizeof(KyFloatKeyLinear)));
    first->m_time = 0.0f;
    first->m_value = 0.0f;
    last->m_time = kDuration;
    last->m_value = 0.5f;
    KyPointer<KyFloatData> rollData = new KyFloatData();
    rollData->SetKeys(roll, 2, Key::KEY_LINEAR);
    KyPointer<KyLookAtInterpolator> interpolator =
        new KyLookAtInterpolator(nullptr, new KyPoint3Interpolator(KyPoint3{1.0f, 0.0f, 0.0f}),
                                 new KyFloatInterpolator(rollData), nullptr);
    // The target is given by name, not as a node; CheckMovePairs resolves the name against its
    // palette before sampling.
    interpolator->SetLookAtName(KyFixedString(kTargetName));
    interpolator->SetFlags(0);
    return interpolator;
}

// The object each pair drives, by its place among the pairs.
const char* DrivenName(uint32_t pair) {
    // Indices follow Splines, then the path (8) and the look-at (9). The two transforms get a bone
    // each so that they can play in one clip without driving the same node.
    if (pair < 8) return pair == 3 ? "arm_bone1" : pair == 7 ? "arm_bone2" : "Arm";
    return pair == 8 ? "Arm" : kHandBone;
}

}  // namespace moves

// An ellipse in the plane z = 1 around (2, 0), reaching 1 along x and 2 along y. It starts at (3,
// 0, 1) and covers 3 radians in the clip's two seconds.
KyPoint3 TargetAt(float time) {
    return {2.0f + std::cos(1.5f * time), 2.0f * std::sin(1.5f * time), 1.0f};
}

std::vector<KyPointer<KyObject>> BuildMovePairs() {
    std::vector<KyPointer<KyInterpolator>> interpolators = moves::Splines();
    interpolators.emplace_back(moves::Path().Get());
    interpolators.emplace_back(moves::LookAt().Get());
    std::vector<KyPointer<KyObject>> objects;
    for (uint32_t i = 0; i < interpolators.size(); ++i) {
        KyPointer<KyEvaluator> evaluator = ConvertInterpolatorToEvaluator(
            interpolators[i], moves::Names(moves::DrivenName(i)), false);
        // One failed conversion drops the whole result, so a caller gets either all pairs or an
        // empty list and the indices never shift.
        if (!evaluator) return {};
        objects.emplace_back(interpolators[i].Get());
        objects.emplace_back(evaluator.Get());
    }
    return objects;
}

std::vector<KyPointer<KySequenceData>> BuildMoveClips(
    std::map<const KyEvaluator*, KyPointer<KyInterpolator>>* sources) {
    const std::vector<KyPointer<KyObject>> pairs = BuildMovePairs();
    std::vector<KyPointer<KySequenceData>> clips;
    // Ten pairs make 20 objects; with another count the picks below would index wrongly, so no
    // clips are returned.
    if (pairs.size() != 20) return clips;
    auto clip = [&](const char* name, std::initializer_list<uint32_t> picks) {
        KyPointer<KySequenceData> data = new KySequenceData(KyFixedString(name));
        data->SetDuration(moves::kDuration);
        data->SetCycleType(KySequenceData::LOOP);
        for (uint32_t pick : picks) {
            // Pair p has its interpolator at 2p and its evaluator at 2p + 1: pick 7 reads objects
            // 14 and 15.
            auto* evaluator = static_cast<KyEvaluator*>(pairs[2 * pick + 1].Get());
            data->AddEvaluator(evaluator);
            if (sources != nullptr)
                (*sources)[evaluator] = static_cast<KyInterpolator*>(pairs[2 * pick].Get());
        }
        data->SortEvaluators();
        clips.push_back(data);
    };
    clip("spline", {3, 7});
    clip("path", {8});
    clip("lookat", {9});
    return clips;
}

namespace moves {

// 201 samples make 200 equal steps with both ends included, 0.01 seconds apart over a two-second
// range.
constexpr int kMoveSamples = 201;
constexpr float kMoveTolerance = 1e-4f;

// A NaN on either side makes the comparison false, so it counts as a difference.
bool NearMove(float a, float b) {
    return std::fabs(a - b) <= kMoveTolerance;
}
bool NearMove(const float* a, const float* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (!NearMove(a[i], b[i])) return false;
    return true;
}
// The same turn: the interpolator normalises its B-spline rotation by the
// fast estimate while a pad's record answers the sum as it stands, so both
// are compared at unit length.
bool SameRotation(const tov::Quaternion& a, const tov::Quaternion& b) {
    const float la = std::sqrt(a.Dot(a));
    const float lb = std::sqrt(b.Dot(b));
    // A zero quaternion has no direction to compare; returning here also avoids dividing by zero
    // below.
    if (la == 0.0f || lb == 0.0f) return false;
    // q and -q are the same turn.
    const float sign = a.Dot(b) < 0.0f ? -1.0f : 1.0f;
    const float ua[4] = {a.w / la, a.x / la, a.y / la, a.z / la};
    const float ub[4] = {sign * b.w / lb, sign * b.x / lb, sign * b.y / lb, sign * b.z / lb};
    return NearMove(ua, ub, 4);
}

// Every channel of one evaluator over records of its own, as a pad lays
// them out: one block for channels that share theirs, one basis copy.
class Driver {
public:
    // Shuts down just the channels whose set-up succeeded. The evaluator is held by a plain
    // pointer and must outlive the driver.
    ~Driver() {
        for (uint32_t c = 0; c < 3; ++c)
            if (m_used[c]) m_evaluator->ShutdownChannelScratchPadData(c, &m_headers[c]);
    }
    bool Init(const KyEvaluator& evaluator, KyAVObjectPalette* palette) {
        m_evaluator = &evaluator;
        bool sharedInit = false;
        // Stops at three because the headers, records and fill blocks are arrays of three.
        // Channels without a type or without scratch-pad data are skipped, not treated as errors;
        // Used then answers false for them.
        for (uint32_t c = 0; c < evaluator.GetMaxEvalChannels() && c < 3; ++c) {
            if (evaluator.GetRawEvalChannelType(c) == 0) continue;
            uint32_t size = 0;
            bool shared = false;
            KyScratchPad::SegmentType type = KyScratchPad::SP_FILL_DATA;
            KyBSplineBasisData* basis = nullptr;
            if (!evaluator.GetChannelScratchPadInfo(c, true, palette, size, shared, type, basis))
                continue;
            // A fill block larger than the 2048 bytes set aside fails the set-up, and
            // CompareMovePair then counts every sample of the pair as different.
            if (size > sizeof(m_fill[0])) return false;
            m_headers[c] = KyScratchPad::SegmentHeader();
            m_headers[c].m_pkEvaluator = const_cast<KyEvaluator*>(&evaluator);
            m_headers[c].m_ucChannel = static_cast<uint8_t>(c);
            m_headers[c].m_pvFillData = size == 0 ? nullptr : shared ? m_fill[0] : m_fill[c];
            m_headers[c].m_pvSegmentData = m_records[c];
            if (basis != nullptr && !m_basis) {
                m_basis = new KyBSplineBasisData();
                m_basis->SetBasis(basis->GetBasis());
            }
            // The shared block is to be initialised once: with three sharing channels the flag is
            // true, false, false. A channel with a block of its own always gets true.
            const bool initShared = !shared || !sharedInit;
            if (shared) sharedInit = true;
            if (!evaluator.InitChannelScratchPadData(c, &m_headers[c],
                                                     basis != nullptr ? m_basis.Get() : nullptr,
                                                     initShared, palette, KyPoseBufferHandle(8, 1)))
                return false;
            m_used[c] = true;
        }
        return true;
    }
    bool Used(uint32_t c) const { return m_used[c]; }
    bool Evaluate(float time, uint32_t c, void* value) {
        KyScratchPad::SegmentHeader& header = m_headers[c];
        const bool atEnd = time == header.m_fWindowEnd &&
                           (header.m_ucFlags & KyScratchPad::kFlagRefillAtWindowEnd);
        // The records hold data for a window of time, so a time outside it needs a refill before
        // the update. The end itself still belongs to the window unless the header's flag asks for
        // a refill there. A failed refill makes the sample fail.
        if (time > header.m_fWindowEnd || atEnd || time < header.m_fWindowStart) {
            if (header.m_pfnFill != nullptr && !header.m_pfnFill(time, &header)) return false;
        }
        return m_evaluator->UpdateChannel(time, c, &header, value);
    }

private:
    const KyEvaluator* m_evaluator = nullptr;
    bool m_used[3] = {false, false, false};
    KyScratchPad::SegmentHeader m_headers[3];
    alignas(16) unsigned char m_records[3][256] = {};
    alignas(16) unsigned char m_fill[3][2048] = {};
    KyPointer<KyBSplineBasisData> m_basis;
};

// The samples of one pair that differ.
uint32_t CompareMovePair(KyInterpolator& interpolator, const KyEvaluator& evaluator, KyNode& target,
                         KyNode& driven, KyAVObjectPalette* palette) {
    Driver driver;
    if (!driver.Init(evaluator, palette)) return kMoveSamples;
    float begin = 0.0f;
    float end = 0.0f;
    interpolator.GetActiveTimeRange(begin, end);
    uint32_t differ = 0;
    for (int s = 0; s < kMoveSamples; ++s) {
        const float time = begin + (end - begin) * static_cast<float>(s) / (kMoveSamples - 1);
        // The target moves before either side is evaluated, and its Update brings the world
        // transform up to date, so interpolator and evaluator look at the same place.
        target.SetTranslate(TargetAt(time));
        target.Update(0.0f);
        bool same = true;
        if (interpolator.IsFloatValueSupported()) {
            float expected = 0.0f, got = 0.0f;
            same = interpolator.Update(time, &driven, expected) && driver.Evaluate(time, 0, &got) &&
                   NearMove(expected, got);
        } else if (interpolator.IsPoint3ValueSupported()) {
            KyPoint3 expected, got;
            same = interpolator.Update(time, &driven, expected) && driver.Evaluate(time, 0, &got) &&
                   NearMove(&expected.x, &got.x, 3);
        } else if (interpolator.IsColorAValueSupported()) {
            KyColorA expected, got;
            same = interpolator.Update(time, &driven, expected) && driver.Evaluate(time, 0, &got) &&
                   NearMove(&expected.r, &got.r, 4);
        } else if (interpolator.IsTransformValueSupported()) {
            KyQuatTransform expected;
            same = interpolator.Update(time, &driven, expected);
            KyPoint3 position;
            tov::Quaternion rotation;
            float scale = 0.0f;
            // Just the parts the interpolator marks valid are compared, each with its own channel.
            // A valid part whose channel the driver does not use counts as a difference.
            if (same && expected.IsTranslateValid())
                same = driver.Used(0) && driver.Evaluate(time, 0, &position) &&
                       NearMove(&position.x, &expected.m_kTranslate.x, 3);
            if (same && expected.IsRotateValid())
                same = driver.Used(1) && driver.Evaluate(time, 1, &rotation) &&
                       SameRotation(rotation, expected.m_kRotate);
            if (same && expected.IsScaleValid())
                same = driver.Used(2) && driver.Evaluate(time, 2, &scale) &&
                       NearMove(scale, expected.m_fScale);
        } else {
            same = false;
        }
        // Counts once per sample, however many parts of a transform differ, so a pair adds at most
        // 201.
        if (!same) ++differ;
    }
    return differ;
}

}  // namespace moves

MoveCheck CheckMovePairs(const std::string& path) {
    MoveCheck result;
    KyStream stream;
    if (!stream.Load(path.c_str())) {
        // A failed load always leaves a reason in `refusal`, even when the stream gives no
        // message.
        result.refusal = stream.GetLastErrorMessage();
        if (result.refusal.empty()) result.refusal = "cannot be read";
        return result;
    }
    result.loaded = true;
    KyPointer<KyNode> target = new KyNode();
    target->SetName(KyFixedString(kTargetName));
    KyPointer<KyNode> driven = new KyNode();
    driven->SetName(KyFixedString(kHandBone));
    KyPointer<KyDefaultAVObjectPalette> palette = new KyDefaultAVObjectPalette();
    // The driven names all lead to one node, enough for the evaluators to find their objects by
    // name.
    palette->SetAVObject(kTargetName, target);
    palette->SetAVObject(kHandBone, driven);
    palette->SetAVObject("Arm", driven);
    palette->SetAVObject("arm_bone1", driven);
    palette->SetAVObject("arm_bone2", driven);
    // Steps by pairs and needs both halves: an empty file runs no pass, and a single object left
    // at the end is ignored.
    for (uint32_t i = 0; i + 1 < stream.GetObjectCount(); i += 2) {
        auto* interpolator = KyDynamicCast<KyInterpolator>(stream.GetObjectAt(i));
        const auto* evaluator = KyDynamicCast<KyEvaluator>(stream.GetObjectAt(i + 1));
        ++result.pairs;
        result.checks += moves::kMoveSamples;
        // An object of the wrong type costs the pair all its samples, so a damaged order cannot
        // pass as a shorter check.
        if (interpolator == nullptr || evaluator == nullptr) {
            result.differ += moves::kMoveSamples;
            continue;
        }
        if (auto* lookAt = KyDynamicCast<KyLookAtInterpolator>(interpolator))
            lookAt->ResolveLookAtObject(palette);
        const uint32_t differ =
            moves::CompareMovePair(*interpolator, *evaluator, *target, *driven, palette);
        // Keeps the type name of the first differing interpolator; later ones add to the count
        // alone.
        if (differ != 0 && result.first.empty()) result.first = interpolator->GetRTTI()->GetName();
        result.differ += differ;
    }
    return result;
}

}  // namespace animgen
