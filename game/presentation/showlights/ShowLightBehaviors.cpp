// The show-light behaviours: the common claim and report, and each class's
// step.
#include "game/presentation/showlights/ShowLightBehaviors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/tun/CoreRuntime/AttachKyfData.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Quaternion.h"
#include "tov/Streams/DataStream.h"

// Advances one show light per update call through small state machines for colour, intensity,
// direction and animation. The common part reads the command, claims the light's record so that
// two behaviours holding the same flag do not drive it together, and runs the class's Step.
// Progress (states, timers, angles) lives in the light's TQShowLightRecord, while the behaviour
// holds only its settings and the list of lights it has claimed. A Step that returns true has
// finished a round: the claim is dropped and the entity named in the command gets kBehaviorDone.
// The record's states survive that, so the next round carries on from them.
TOV_IMPLEMENT_CLASS(TQSLBehaviorColor, ITQSLBehavior)
TOV_IMPLEMENT_CLASS(TQSLBehaviorFading, ITQSLBehavior)
TOV_IMPLEMENT_CLASS(TQSLBehaviorRotation, ITQSLBehavior)
TOV_IMPLEMENT_CLASS(TQSLBehaviorAnimation, ITQSLBehavior)

namespace {
// An entity without a model contains nothing, so the Step methods leave it alone.
bool Contains(tun::Entity& entity, uint32_t model) {
    return entity.GetModel() != nullptr && entity.GetModel()->ContainsModel(model);
}

bool Finite(float value) {
    return std::isfinite(value);
}

bool Finite(const tov::Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
}
}  // namespace

//===-- Common --------------------------------------------------------------===//

bool ITQSLBehavior::ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    // A true answer means the command was known, not that it did anything: the first three IDs are
    // accepted without work, and an update that finds no light also answers true.
    if (descriptor == nullptr) return false;
    switch (descriptor->GetID()) {
        case kResolveReferences:
        case kResolveReferencesAlso:
        case kNothing: return true;
        case kUpdate: Update(arguments); return true;
        case kResetBehavior: ResetBehavior(); return true;
        default: return false;
    }
}

// The arguments must come as time step, light index, behaviour number and sequence entity, in that
// order. A stream that ends early is dropped before any state changes.
void ITQSLBehavior::Update(tov::DataStream* arguments) {
    if (arguments == nullptr) return;
    float dt = 0.0f;
    uint32_t light = 0;
    uint32_t behavior = 0;
    uint64_t sequence = 0;
    if (!arguments->ReadFloat32(dt) || !arguments->ReadUInt32(light) || !arguments->ReadUInt32(behavior) ||
        !arguments->ReadUInt64(sequence)) {
        return;
    }
    Update(dt, light, behavior, sequence);
}

// Runs the claim, step and report for one light. A missing system, record or entity ends the call
// quietly. The claim is taken before the entity is looked up, so it stands even when the entity is
// not found.
void ITQSLBehavior::Update(float dt, uint32_t light, uint32_t behavior, tun::EntityID sequence) {
    m_running = true;
    TQShowLightsSystem* system = TQShowLightsSystem::FindInstance();
    if (system == nullptr) return;
    TQShowLightRecord* record = system->GetRecord(light);
    if (record == nullptr) return;
    // A set flag that is not in this object's own claims belongs to another holder, so the light
    // is skipped. A light this object claimed on an earlier update passes.
    if (ClaimedFlag(*record) && !Claims(light)) return;
    ClaimLight(light, *record);
    tun::Entity* entity = system->LookupEntity(system->GetLight(light));
    if (entity == nullptr) return;
    // A NaN, infinite or negative time step counts as 0. The step still runs, but the timers in
    // the record cannot run backwards or be spoilt for later updates.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    if (!Step(*system, *record, *entity, dt)) return;
    // Released before the report, so that whatever answers kBehaviorDone finds the light free. It
    // is also released when the sequence entity no longer exists.
    ReleaseLight(light, *record);
    tun::Entity* target = system->LookupEntity(sequence);
    if (target == nullptr) return;
    tov::SmartPointer<tov::DataStream> arguments(new tov::DataStream(1024));
    // The receiver has to read the repeat count first and the behaviour number second.
    arguments->WriteInt32(m_repeats.Get());
    arguments->WriteUInt32(behavior);
    arguments->Reset();
    const tun::FlatModelID model = target->GetModel() != nullptr ? target->GetModel()->GetID() : 0;
    target->CallImmediateBehavior(kBehaviorDone, model, arguments.Get(), 0, 0);
}

// Does nothing until an Update has run since the last reset.
void ITQSLBehavior::ResetBehavior() {
    if (!m_running) return;
    m_claims.clear();
    m_running = false;
}

void ITQSLBehavior::ClaimLight(uint32_t light, TQShowLightRecord& record) {
    // The list grows to the highest light index seen: light 5 on an empty list makes six entries,
    // the first five false.
    if (light >= m_claims.size()) m_claims.resize(light + 1, false);
    m_claims[light] = true;
    ClaimedFlag(record) = true;
}

void ITQSLBehavior::ReleaseLight(uint32_t light, TQShowLightRecord& record) {
    // An index past the end was not claimed here, so there is nothing to clear in the list.
    if (light < m_claims.size()) m_claims[light] = false;
    ClaimedFlag(record) = false;
}

//===-- Colour --------------------------------------------------------------===//

const tun::PropertyAccessorMap& TQSLBehaviorColor::GetPropertyAccessors() const {
    // Built on the first call and shared by all objects of the class: the entries hold member
    // pointers, not addresses inside one object.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommon<TQSLBehaviorColor>(*map);
        TQSLAddField(*map, kColorA, &TQSLBehaviorColor::m_colorA);
        TQSLAddField(*map, kColorB, &TQSLBehaviorColor::m_colorB);
        TQSLAddField(*map, kHoldRate, &TQSLBehaviorColor::m_holdRate);
        TQSLAddField(*map, kFadeRate, &TQSLBehaviorColor::m_fadeRate);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

namespace {
// One blend from `from` to `to` after `elapsed` beats of rate; true on arrival.
bool Blend(const tov::Color& from, const tov::Color& to, float f, tov::Color& out) {
    // The three channels are walked as consecutive floats starting at r, so r, g and b must stay
    // adjacent in tov::Color, and in that order.
    const float* a = &from.r;
    const float* b = &to.r;
    float* o = &out.r;
    bool arrived = true;
    for (int i = 0; i < 3; ++i) {
        float v = a[i] + (b[i] - a[i]) * f;
        if (v > 1.0f) v = 1.0f;
        o[i] = v;
        // Arrival is tested in the direction of travel, so overshooting counts. From 0.2 to 0.6
        // with f = 1.5, v is 0.8, which is past 0.6.
        const bool reached = b[i] >= a[i] ? v >= b[i] : v <= b[i];
        arrived = arrived && reached;
    }
    // Taking the target itself removes the overshoot, so the next blend starts from the exact
    // colour.
    if (arrived) out = to;
    return arrived;
}

// The end of a hold: true when the hold is over.
bool HoldOver(float& timer, float dt, float rate, float period) {
    timer += dt;
    // A hold lasts period / rate: with a period of 0.5 and a rate of 0.25 it ends after 2. Rate 0
    // is tested on its own because the quotient would stay 0 and the hold would not end; it means
    // no hold. Time beyond the end is dropped with the timer.
    if (rate == 0.0f || timer * rate / period >= 1.0f) {
        timer = 0.0f;
        return true;
    }
    return false;
}
}  // namespace

// State 0 blends from colour A to B, state 1 from B to A, and state 2 holds. The round is reported
// on arriving back at A, before the hold that follows, so that hold is run by the next round's
// updates.
bool TQSLBehaviorColor::Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) {
    const bool full = Contains(light, kTQFullShowLightModel);
    const bool direct = Contains(light, kTQDirectShowLightModel);
    if (!full && !direct) return false;
    const float period = system.GetBeatPeriod();
    const float fadeRate = m_fadeRate.Get();
    const float holdRate = m_holdRate.Get();
    // Written as a negated comparison so that a NaN period is refused too. Leaving here keeps the
    // record and the light as they were.
    if (!(period > 0.0f) || !Finite(fadeRate) || !Finite(holdRate) || !Finite(m_colorA.Get()) ||
        !Finite(m_colorB.Get())) {
        return false;
    }
    tov::Color out;
    // During a hold nothing else sets this value, so the light's present colour is what gets
    // written back. A full light is read from its base colour, a direct one has only the plain
    // colour to read.
    light.GetPropertyValue(full ? kTQLightBaseColorProperty : kTQLightColorProperty, &out, tun::ColorType::kDataType);
    bool done = false;
    if (record.colorState == 0 || record.colorState == 1) {
        const bool forward = record.colorState == 0;
        record.colorBlendTimer += dt;
        // The fraction comes from the whole time since the blend began, not from the colour now on
        // the light. With rate 1, period 0.5 and 0.25 elapsed it is 0.5, halfway.
        const float f = record.colorBlendTimer * fadeRate / period;
        if (Blend(forward ? m_colorA.Get() : m_colorB.Get(), forward ? m_colorB.Get() : m_colorA.Get(), f, out)) {
            record.colorBlendTimer = 0.0f;
            // Remembered because state 2 alone does not say which blend came before, and the hold
            // needs that to choose the opposite one.
            record.previousColorState = record.colorState;
            done = !forward;
            record.colorState = 2;
        }
    } else if (HoldOver(record.colorHoldTimer, dt, holdRate, period)) {
        if (record.previousColorState == 0) record.colorState = 1;
        if (record.previousColorState == 1) record.colorState = 0;
        record.previousColorState = 2;
    }
    light.SetPropertyValue(kTQLightColorProperty, &out, tun::ColorType::kDataType);
    if (full) light.SetPropertyValue(kTQLightBaseColorProperty, &out, tun::ColorType::kDataType);
    record.color = out;
    return done;
}

//===-- Fading --------------------------------------------------------------===//

const tun::PropertyAccessorMap& TQSLBehaviorFading::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommon<TQSLBehaviorFading>(*map);
        TQSLAddField(*map, kFadeUpRate, &TQSLBehaviorFading::m_fadeUpRate);
        TQSLAddField(*map, kFadeDownRate, &TQSLBehaviorFading::m_fadeDownRate);
        TQSLAddField(*map, kHoldRate, &TQSLBehaviorFading::m_holdRate);
        TQSLAddField(*map, kIntensityRange, &TQSLBehaviorFading::m_intensityRange);
        TQSLAddField(*map, kDoneAtTop, &TQSLBehaviorFading::m_doneAtTop);
        TQSLAddField(*map, kDoneAtBottom, &TQSLBehaviorFading::m_doneAtBottom);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

// State 0 ramps up, state 1 ramps down and state 2 holds. It differs from the colour step in
// working from the intensity read back from the light, so a ramp begins wherever the light stands,
// not at the other end of the range.
bool TQSLBehaviorFading::Step(TQShowLightsSystem& system, TQShowLightRecord& record, tun::Entity& light, float dt) {
    const bool full = Contains(light, kTQFullShowLightModel);
    const bool direct = Contains(light, kTQDirectShowLightModel);
    if (!full && !direct) return false;
    const float period = system.GetBeatPeriod();
    const float low = m_intensityRange.Get().x;
    const float high = m_intensityRange.Get().y;
    const float up = m_fadeUpRate.Get();
    const float down = m_fadeDownRate.Get();
    const float hold = m_holdRate.Get();
    if (!(period > 0.0f) || !Finite(low) || !Finite(high) || !Finite(up) || !Finite(down) || !Finite(hold)) {
        return false;
    }
    // Absolute, so that the sign of each ramp comes from its state and rate alone.
    const float range = std::fabs(high - low);
    float out = 0.0f;
    light.GetPropertyValue(full ? kTQLightBaseIntensityProperty : kTQLightIntensityProperty, &out,
                           tun::Float32Type::kDataType);
    bool done = false;
    if (record.fadingState == 0) {
        record.fadingRampTimer += dt;
        // The whole ramp time so far is added to the value read back, so the ramp gathers speed.
        // With rate, range and period 1 and a step of 0.1, successive steps add 0.1, 0.2, 0.3 and
        // 0.4.
        out += record.fadingRampTimer * up * range / period;
        if (out >= high) {
            out = high;
            record.previousFadingState = 0;
            record.fadingRampTimer = 0.0f;
            record.fadingState = 2;
            // The report is chosen separately for each end, so a round can finish at the top, at
            // the bottom, at both or at neither. The state moves on to the hold in any case.
            done = m_doneAtTop.Get();
        }
    } else if (record.fadingState == 1) {
        record.fadingRampTimer += dt;
        out -= record.fadingRampTimer * down * range / period;
        if (out <= low) {
            out = low;
            record.previousFadingState = 1;
            record.fadingRampTimer = 0.0f;
            record.fadingState = 2;
            done = m_doneAtBottom.Get();
        }
    } else if (HoldOver(record.fadingHoldTimer, dt, hold, period)) {
        if (record.previousFadingState == 0) record.fadingState = 1;
        if (record.previousFadingState == 1) record.fadingState = 0;
        record.previousFadingState = 2;
    }
    light.SetPropertyValue(kTQLightIntensityProperty, &out, tun::Float32Type::kDataType);
    if (full) light.SetPropertyValue(kTQLightBaseIntensityProperty, &out, tun::Float32Type::kDataType);
    record.intensity = out;
    return done;
}

//===-- Rotation ------------------------------------------------------------===//

const tun::PropertyAccessorMap& TQSLBehaviorRotation::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommon<TQSLBehaviorRotation>(*map);
        TQSLAddField(*map, kAxis, &TQSLBehaviorRotation::m_axis);
        TQSLAddField(*map, kNegativeLimit, &TQSLBehaviorRotation::m_negativeLimit);
        TQSLAddField(*map, kPositiveLimit, &TQSLBehaviorRotation::m_positiveLimit);
        TQSLAddField(*map, kSwingRate, &TQSLBehaviorRotation::m_swingRate);
        TQSLAddField(*map, kHoldRate, &TQSLBehaviorRotation::m_holdRate);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

namespace {
// Both factors are negative and must stay a pair: going to radians flips the sense of rotation and
// coming back undoes it. 90 degrees becomes about -1.5708 and returns as 90. Changing one sign
// alone would mirror every direction.
constexpr float kDegreesToRadians = -0.0174532924f;
constexpr float kRadiansToDegrees = -57.2957764f;

tov::Matrix3 RotationOf(const tov::Point3& degrees) {
    tov::Matrix3 m;
    m.FromEulerAnglesXYZ(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians,
                         degrees.z * kDegreesToRadians);
    return m;
}

// Corrects by one turn at most, enough for angles from -360 up to but not including 720. The
// second test must follow the first: a tiny negative angle plus 360 can round to exactly 360 and
// is then brought to 0.
float Wrap(float degrees) {
    if (degrees < 0.0f) degrees += 360.0f;
    if (degrees >= 360.0f) degrees -= 360.0f;
    return degrees;
}

// The inverse of RotationOf as a rotation, though not always number for number, since different
// Euler angles can describe the same turn.
tov::Point3 DirectionOf(const tov::Matrix3& m) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    m.ToEulerAnglesXYZ(x, y, z);
    return tov::Point3{Wrap(x * kRadiansToDegrees), Wrap(y * kRadiansToDegrees), Wrap(z * kRadiansToDegrees)};
}

// Any text other than "Y" or "Z", the empty one included, means the X axis.
tov::Point3 AxisVector(const tov::utf8string& axis) {
    if (axis == "Y") return tov::Point3{0.0f, 1.0f, 0.0f};
    if (axis == "Z") return tov::Point3{0.0f, 0.0f, 1.0f};
    return tov::Point3{1.0f, 0.0f, 0.0f};
}

// Bit for bit, so that -0 and +0 (or two NaNs of other bits) are not taken
// for the same direction.
bool SameBits(const tov::Point3& a, const tov::Point3& b) {
    return std::memcmp(&a, &b, sizeof(tov::Point3)) == 0;
}

// An exact test without tolerance; -0 counts as zero here, unlike in SameBits.
bool IsZero(const tov::Point3& p) {
    return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
}

// Returns a reference so that callers can write a single angle. Any index other than 1 or 2
// selects x.
float& Component(tov::Point3& p, int index) {
    return index == 1 ? p.y : index == 2 ? p.z : p.x;
}

// Any angle into [0, 360).
float WrapAngle(float degrees) {
    // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330,
    // while 750 gives 30 directly. The last line catches a tiny negative that rounds up to 360.
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    return wrapped >= 360.0f ? 0.0f : wrapped;
}

// Turns every attachment whose rotation about the axis is not fixed by the
// swing angle, from the rotation the first attachment had at load.
void TurnAttachments(tun::Entity& light, const tov::utf8string& axis, const TQShowLightRecord& r) {
    const int component = axis == "Y" ? 1 : axis == "Z" ? 2 : 0;
    const uint32_t fixedProperty = component == 1   ? kTQLightFixedRotationYProperty
                                   : component == 2 ? kTQLightFixedRotationZProperty
                                                    : kTQLightFixedRotationXProperty;
    tov::Point3 rest = r.initialAttachmentRotation;
    const float initial = Component(rest, component);
    tov::utf8string key;
    tov::utf8string next;
    while (light.GetNextPropertyKey(kTQLightAttachmentsProperty, key, next) == tun::PropertyResult_Ok &&
           !next.empty()) {
        // Moved on before any of the skips below; a continue that left the key unchanged would
        // fetch the same attachment for ever.
        key = next;
        // Starts as true so that an attachment whose flag cannot be read is left unturned.
        bool fixed = true;
        if (light.GetPropertyValueByKey(fixedProperty, key, &fixed, tun::BooleanType::kDataType) !=
                tun::PropertyResult_Ok ||
            fixed) {
            continue;
        }
        tun::AttachKyfData attachment;
        if (light.GetPropertyValueByKey(kTQLightAttachmentsProperty, key, &attachment,
                                        tun::AttachKyfData::kClassID) != tun::PropertyResult_Ok) {
            continue;
        }
        // Computed from the rotation at load, not from the present one, so repeated steps do not
        // pile up rounding errors. An initial 10 with a swing angle of 30 gives -20, stored as
        // 340. The other fields go back as they were read.
        Component(attachment.rotation, component) = WrapAngle(initial - r.swingAngle);
        light.SetPropertyValueByKey(kTQLightAttachmentsProperty, key, &attachment, tun::AttachKyfData::kClassID);
    }
}
}  // namespace

// A triangular speed profile over the swing angle: 5 at either limit, rising in a straight line to
// the peak at the middle of the range. With limits 30 and 60, rate 10 and period 0.5, the peak is
// 40 at angle 15, and the speed is 22.5 at -7.5 and at 37.5. The 5 at and beyond the limits lets a
// swing leave a limit, where 0 would hold it.
float TQSLBehaviorRotation::Speed(float a, float period) const {
    const float n = static_cast<float>(m_negativeLimit.Get());
    const float pl = static_cast<float>(m_positiveLimit.Get());
    const float s = std::max(m_swingRate.Get(), 0.0f);  // a negative rate counts as 0
    const float total = n + pl;
    const float peak = s > 0.0f && total > 0.0f ? 2.0f * total / (period * (total / s)) : 0.0f;
    const float mid = (pl - n) * 0.5f;
    if (-n < a && a <= mid && mid + n != 0.0f) return (a + n) * (peak - 5.0f) / (mid + n) + 5.0f;
    if (mid < a && a < pl && pl - mid != 0.0f) return peak + (a - mid) * (5.0f - peak) / (pl - mid);
    return 5.0f;
}

// Moves the swing angle by one step and turns it into a direction between the leg's start and
// target; true on arrival. The limit must not be 0, because progress is divided by it; Step tests
// for that before calling.
bool TQSLBehaviorRotation::Advance(TQShowLightRecord& r, float period, float dt, tov::Point3& direction) const {
    const float limit = r.swingLimit;
    // State 0 swings towards positive angles, state 1 towards negative ones, and the return leg
    // towards 0 from whichever side the angle is on.
    float factor = r.rotationState == 0 ? 1.0f : r.rotationState == 1 ? -1.0f : (r.swingAngle > 0.0f ? -1.0f : 1.0f);
    r.swingAngle += factor * Speed(r.swingAngle, period) * dt / period;
    float progress = 0.0f;
    if (r.rotationState == 2) {
        // The clamp at 0 stops a long step from crossing the centre and changing sign. Progress on
        // the return leg is the distance already covered: with limit 40 and angle 10 it is 0.75,
        // whereas on an outward leg the same angle gives 0.25.
        r.swingAngle = factor > 0.0f ? std::clamp(r.swingAngle, -limit, 0.0f) : std::clamp(r.swingAngle, 0.0f, limit);
        progress = (limit - std::fabs(r.swingAngle)) / limit;
    } else {
        progress = std::fabs(r.swingAngle) / limit;
    }
    progress = std::clamp(progress, 0.0f, 1.0f);
    // The end quaternions are kept in the record and remade only when the start or target changes,
    // since both stay the same for a whole leg.
    if (!r.swingEndsMade || !SameBits(r.swingFromOf, r.swingStart) || !SameBits(r.swingToOf, r.swingTarget)) {
        r.swingFrom.FromRotation(RotationOf(r.swingStart));
        r.swingTo.FromRotation(RotationOf(r.swingTarget));
        // A quaternion and its negative are the same rotation; flipping one when the dot product
        // is not positive makes the interpolation take the shorter way round.
        if (!(r.swingFrom.Dot(r.swingTo) > 0.0f)) r.swingFrom = -r.swingFrom;
        r.swingFromOf = r.swingStart;
        r.swingToOf = r.swingTarget;
        r.swingEndsMade = true;
    }
    direction = DirectionOf(tov::Quaternion::Slerp(progress, r.swingFrom, r.swingTo).ToRotation());
    return progress >= 1.0f;
}

// One round runs through states 0 (out to the positive limit), 3 (hold), 2 (back to the centre), 1
// (out to the negative limit), 3, 2 and then 0 again. Each leg fixes its start, target and length
// on its first step, and the round is reported on the return from the negative side.
bool TQSLBehaviorRotation::Step(TQShowLightsSystem& system, TQShowLightRecord& r, tun::Entity& light, float dt) {
    const float period = system.GetBeatPeriod();
    const float hold = m_holdRate.Get();
    const float swing = m_swingRate.Get();
    if (!(period > 0.0f) || !Finite(hold) || !Finite(swing)) return false;
    const tov::utf8string& axis = m_axis.Get();
    // A light with a rotated attachment swings about Y or Z only. For another axis the behaviour
    // reports itself done at once and moves nothing.
    if ((axis != "Y" && axis != "Z") && !IsZero(r.initialAttachmentRotation)) return true;
    const float n = static_cast<float>(m_negativeLimit.Get());
    const float pl = static_cast<float>(m_positiveLimit.Get());
    tov::Point3 d;
    light.GetPropertyValue(kTQLightDirectionProperty, &d, tun::Point3Type::kDataType);
    tov::Point3 out = d;
    // The unset limit marks a new leg, so this block runs once per leg. Taking the start again on
    // later steps would make the interpolation begin from an already moved direction.
    if (r.swingLimit == TQShowLightRecord::kSwingUnset) {
        r.swingStart = d;
        // An angle away from 0 means the light is already displaced, so the leg aims at the
        // initial direction.
        if (r.swingAngle != 0.0f) {
            r.swingTarget = r.initialDirection;
            r.swingLimit = r.rotationState == 2 ? std::fabs(r.swingAngle) : (r.swingAngle <= 0.0f ? n : pl);
        } else {
            // The signed angle of the end this leg heads for. With limits 30 and 60, state 0 gives
            // 60 and state 1 gives -30, whose length of 30 becomes the swing limit.
            const float e = r.rotationState == 0 ? pl : r.rotationState == 1 ? -n : 0.0f;
            r.swingLimit = std::fabs(e);
            tov::Matrix3 turn;
            if (IsZero(r.initialAttachmentRotation)) {
                turn.MakeRotation(kDegreesToRadians * e, AxisVector(axis));
                // The turn stands on the right of the light's rotation because its axis is given
                // in the light's own frame. In the other branch the axis is already carried
                // through both rotations, so the turn stands on the left. Swapping either order
                // would swing about a different axis.
                r.swingTarget = DirectionOf(RotationOf(r.initialDirection) * turn);
            } else {
                const tov::Matrix3 m = RotationOf(r.initialDirection) * RotationOf(r.initialAttachmentRotation);
                // X needs no column here, since that case has returned above.
                const int column = axis == "Y" ? 1 : 2;
                turn.MakeRotation(kDegreesToRadians * e, tov::Point3{m.m[0][column], m.m[1][column], m.m[2][column]});
                r.swingTarget = DirectionOf(turn * RotationOf(r.initialDirection));
            }
        }
    }
    bool done = false;
    if (r.rotationState == 0 || r.rotationState == 1) {
        // A zero limit counts as arrived and skips Advance, which would divide by it.
        if (r.swingLimit == 0.0f || Advance(r, period, dt, out)) {
            r.previousRotationState = r.rotationState;
            // Set to the exact limit, so an overshoot reaches neither the attachments nor the
            // length of the return leg, which is taken from this angle.
            r.swingAngle = r.rotationState == 0 ? r.swingLimit : -r.swingLimit;
            r.rotationState = 3;
        }
    } else if (r.rotationState == 3) {
        if (HoldOver(r.rotationHoldTimer, dt, hold, period)) {
            // Makes the next step set up the return leg from the direction the light has now.
            r.swingLimit = TQShowLightRecord::kSwingUnset;
            r.rotationState = 2;
        }
    } else {
        int32_t next = 0;
        bool arrived = true;
        // With a zero limit the angle has no sign to tell which side the light was on, so the
        // state before the hold decides.
        if (r.swingAngle == 0.0f) {
            next = r.previousRotationState == 0 ? 1 : 0;
        } else {
            next = r.swingAngle > 0.0f ? 1 : 0;
            arrived = r.swingLimit == 0.0f || Advance(r, period, dt, out);
        }
        if (arrived) {
            r.swingAngle = 0.0f;
            r.previousRotationState = 2;
            r.swingLimit = TQShowLightRecord::kSwingUnset;
            r.rotationState = next;
            done = next == 0;
        }
    }
    light.SetPropertyValue(kTQLightDirectionProperty, &out, tun::Point3Type::kDataType);
    // Comes after the state changes, so the attachments follow the final angle of this step,
    // including the limit or 0 set on arrival.
    TurnAttachments(light, axis, r);
    return done;
}

//===-- Animation -----------------------------------------------------------===//

namespace {
// The animation list's accessor: the map's own operations, and every key
// set for the first time joins the order.
class OrderedSequencesAccessor final : public tun::PropertyAccessor {
public:
    // The property is keyed, so the three calls without a key are refused.
    int32_t GetValue(tun::IBuiltinModel*, void*) override { return tun::PropertyResult_NotScalar; }
    int32_t SetValue(tun::IBuiltinModel*, const void*) override { return tun::PropertyResult_NotScalar; }
    int32_t SetValueFromString(tun::IBuiltinModel*, const tov::utf8string&) override {
        return tun::PropertyResult_NotScalar;
    }
    int32_t GetValueByKey(tun::IBuiltinModel* c, const tov::utf8string& key, void* out) override {
        return Of(c).m_sequences.GetValueByKey(0, key, out);
    }
    int32_t SetValueByKey(tun::IBuiltinModel* c, const tov::utf8string& key, const void* value) override {
        // An existing key keeps its value and its place.
        if (Of(c).m_sequences.GetMap().count(key) != 0) return tun::PropertyResult_Ok;
        const int32_t result = Of(c).m_sequences.SetValueByKey(0, key, value);
        // Only a stored value joins the order, so a refused one leaves no name without a duration.
        if (result == tun::PropertyResult_Ok) Join(c, key);
        return result;
    }
    int32_t SetValueFromStringByKey(tun::IBuiltinModel* c, const tov::utf8string& key,
                                    const tov::utf8string& text) override {
        if (Of(c).m_sequences.GetMap().count(key) != 0) return tun::PropertyResult_Ok;
        const int32_t result = Of(c).m_sequences.SetValueFromStringByKey(0, key, text);
        if (result == tun::PropertyResult_Ok) Join(c, key);
        return result;
    }
    // Goes through SetValueByKey, so defaults are added only for missing keys; those already
    // present keep their durations and places, and nothing is removed. A default that is absent or
    // not of floats is a type mismatch.
    int32_t ResetToDefault(tun::IBuiltinModel* c, const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        if (defaults == nullptr || defaults->GetPropertyClassID() != tun::Float32Type::kAssocClassID) {
            return tun::PropertyResult_TypeMismatch;
        }
        tov::utf8string key;
        tov::utf8string next;
        while (defaults->GetNextKey(descriptor.GetID(), key, next) == tun::PropertyResult_Ok && !next.empty()) {
            float value = 0.0f;
            if (defaults->GetValueByKey(descriptor.GetID(), next, &value) == tun::PropertyResult_Ok) {
                SetValueByKey(c, next, &value);
            }
            key = next;
        }
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return tun::Float32Type::kDataType; }
    int32_t GetCount(tun::IBuiltinModel* c, uint32_t& count) override { return Of(c).m_sequences.GetCount(0, count); }
    int32_t GetKeys(tun::IBuiltinModel* c, tun::PropertyKeyList& keys) override {
        return Of(c).m_sequences.GetKeys(0, keys);
    }
    int32_t GetNextKey(tun::IBuiltinModel* c, const tov::utf8string& key, tov::utf8string& next) override {
        return Of(c).m_sequences.GetNextKey(0, key, next);
    }
    int32_t RemoveKey(tun::IBuiltinModel* c, const tov::utf8string& key) override {
        return Of(c).m_sequences.RemoveKey(0, key);
    }
    void Write(tun::IBuiltinModel* c, tov::DataStream& stream) override { Of(c).m_sequences.Write(0, stream); }
    bool Read(tun::IBuiltinModel* c, tov::DataStream& stream) override {
        const bool read = Of(c).m_sequences.Read(0, stream);
        // Keys already in the order keep their places; new ones join in the order the map lists
        // them.
        for (const auto& entry : Of(c).m_sequences.GetMap()) Join(c, entry.first);
        return read;
    }
    bool Skip(tun::IBuiltinModel* c, tov::DataStream& stream) override {
        return Of(c).m_sequences.SkipValue(0, stream);
    }

private:
    // The cast is unchecked; it holds because this accessor is put only into
    // TQSLBehaviorAnimation's own table.
    static TQSLBehaviorAnimation& Of(tun::IBuiltinModel* c) { return *static_cast<TQSLBehaviorAnimation*>(c); }
    static void Join(tun::IBuiltinModel* c, const tov::utf8string& key) {
        std::vector<tov::utf8string>& order = Of(c).m_sequenceOrder;
        if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
    }
};
}  // namespace

const tun::PropertyAccessorMap& TQSLBehaviorAnimation::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        AddCommon<TQSLBehaviorAnimation>(*map);
        // Registered by hand instead of through TQSLAddField, because playing needs the order in
        // which keys were added as well as the map.
        map->emplace(kAnimationSequences, tun::PropertyAccessorPtr(new OrderedSequencesAccessor()));
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

// Plays the list by time, writing the current sequence's ID into the record rather than to the
// light itself. The key is the sequence's name and the value its duration.
bool TQSLBehaviorAnimation::Step(TQShowLightsSystem& system, TQShowLightRecord& r, tun::Entity& light, float dt) {
    // An empty list has no first entry to play.
    if (m_sequenceOrder.empty()) return false;
    ITQShowLightsSession* session = system.GetSession();
    // Without a session the ID is kTQNoAnimationSequence, but the timing goes on and the list
    // still finishes.
    auto idOf = [&](size_t entry) {
        return session != nullptr ? session->GetAnimationSequenceID(light.GetID(), m_sequenceOrder[entry])
                                  : kTQNoAnimationSequence;
    };
    // Covers both a fresh start (-1) and an entry left beyond the end of a shorter list. This
    // step's time is not counted towards the first entry.
    if (r.animationEntry < 0 || static_cast<size_t>(r.animationEntry) >= m_sequenceOrder.size()) {
        r.animationSequence = idOf(0);
        r.animationEntryTime = 0.0f;
        r.animationEntry = 0;
        return false;
    }
    r.animationEntryTime += dt;
    const auto found = m_sequences.GetMap().find(m_sequenceOrder[static_cast<size_t>(r.animationEntry)]);
    // A name that is not in the map, or whose duration is not finite, counts as 0, so the list
    // moves past it on this step instead of stopping there.
    const float duration = found != m_sequences.GetMap().end() && Finite(found->second) ? found->second : 0.0f;
    // Reaching the duration exactly ends the entry: 2 with steps of 0.5 ends on the fourth counted
    // step. Surplus time is not carried into the next entry.
    if (duration > r.animationEntryTime) return false;
    if (static_cast<size_t>(r.animationEntry) + 1 < m_sequenceOrder.size()) {
        ++r.animationEntry;
        r.animationSequence = idOf(static_cast<size_t>(r.animationEntry));
        r.animationEntryTime = 0.0f;
        return false;
    }
    // Makes the next round start from the first entry; the last sequence ID stays in the record
    // until then.
    r.animationEntry = -1;
    return true;
}
