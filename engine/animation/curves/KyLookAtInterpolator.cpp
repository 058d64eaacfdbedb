/*
 * Aims a driven scene object at a counted look-at object, with optional sub-interpolators for
 * translation, roll and scale. An update settles the translation first, because the aim is taken
 * from that position, then the roll, the rotation and the scale. The parts gather in m_kValue,
 * which is copied out only after they succeed. A look-at object kept only as a name has to be
 * resolved through a palette before an update can succeed.
 */
#include "engine/animation/curves/KyLookAtInterpolator.h"

#include <cmath>

#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/nodes/KyAVObjectPalette.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyLookAtInterpolator, KyInterpolator)
KY_IMPLEMENT_CLONING(KyLookAtInterpolator)

tov::Quaternion KyLookAtRotation(const KyAVObject* parent, const KyPoint3& p,
                                 const KyPoint3& target, uint16_t flags, bool hasRoll, float roll) {
    KyMatrix3 parentRotation = KyTransform::Identity();
    KyPoint3 world = p;
    if (parent != nullptr) {
        const KyTransform& transform = parent->GetWorldTransform();
        parentRotation = transform.rotate;
        world = KyAdd(transform.translate, (transform.rotate * p) * transform.scale);
    }
    tov::Quaternion result;
    KyPoint3 d = KySubtract(target, world);
    // The limit is on the squared distance, so points nearer than about 0.032 units count as
    // coinciding and never reach KyUnitize. Update repeats this test; change both together.
    if (KyDot(d, d) < 0.001f) return result;
    KyUnitize(d);
    KyPoint3 up0{0.0f, 0.0f, 1.0f};
    float c = d.z;
    // World z is the up reference unless the direction nearly lies along it, where the projection
    // below would leave almost nothing to normalise. For d = (0, 0, 1), up0 becomes y and c
    // becomes 0.
    if ((0.999f < d.z && d.z < 1.001f) || (-1.001f < d.z && d.z < -0.999f)) {
        up0 = {0.0f, 1.0f, 0.0f};
        c = d.y;
    }
    // c is the dot product of up0 and d, so this leaves up perpendicular to d. It has to come
    // before d is negated, or c would carry the wrong sign.
    KyPoint3 up = KySubtract(up0, d * c);
    KyUnitize(up);
    if ((flags & LOOKAT_FLIP) == 0) d = d * -1.0f;
    const KyPoint3 s = KyPoint3::Cross(up, d);
    KyMatrix3 frame;
    // The negated columns keep the frame right-handed. With d along x and up along z, s is y: case
    // 0 gives x, z, -y and case 1 gives y, x, -z.
    switch (KyLookAtAxis(flags)) {
        case 0:
            frame.SetCols(d, up, s * -1.0f);
            break;
        case 1:
            frame.SetCols(s, d, up * -1.0f);
            break;
        default:
            frame.SetCols(s, up, d);
            break;
    }
    // The frame is in world space; the transposed parent rotation is its inverse and brings the
    // frame into the parent's space.
    KyMatrix3 local = parentRotation.TransposeTimes(frame);
    if (hasRoll) {
        // The negated angle and the signs below cancel out, so a roll of 90 degrees turns local x
        // onto local y. Multiplying on the right makes it a roll about the object's own z.
        KyMatrix3 rz;
        const float cr = std::cos(-roll);
        const float sr = std::sin(-roll);
        rz.m[0][0] = cr;
        rz.m[0][1] = sr;
        rz.m[1][0] = -sr;
        rz.m[1][1] = cr;
        rz.m[2][2] = 1.0f;
        local = local * rz;
    }
    result.FromRotation(local);
    return result;
}

KyLookAtInterpolator::KyLookAtInterpolator(KyAVObject* lookAt, KyInterpolator* translate,
                                           KyInterpolator* roll, KyInterpolator* scale)
    : m_spLookAt(lookAt) {
    m_aspInterpolators[kTranslate] = translate;
    m_aspInterpolators[kRoll] = roll;
    m_aspInterpolators[kScale] = scale;
}

// The clone gets its own sub-interpolators but shares the look-at object until FixUpClone has run.
// The cached m_kValue is not copied.
void KyLookAtInterpolator::CopyMembers(KyLookAtInterpolator* clone, KyCloneContext& context) {
    KyInterpolator::CopyMembers(clone, context);
    clone->m_usFlags = m_usFlags;
    clone->m_spLookAt = m_spLookAt;
    clone->m_kLookAtName = m_kLookAtName;
    for (int i = 0; i < 3; ++i) {
        if (m_aspInterpolators[i])
            clone->m_aspInterpolators[i] =
                static_cast<KyInterpolator*>(m_aspInterpolators[i]->Clone());
    }
}

void KyLookAtInterpolator::FixUpClone(KyCloneContext& context) {
    KyInterpolator::FixUpClone(context);
    KyObject* clone = nullptr;
    // When the look-at object was cloned in the same pass, the clone is pointed at that copy;
    // otherwise it keeps aiming at the original.
    if (!context.m_cloneMap.GetAt(this, clone) || clone == nullptr) return;
    auto* interpolator = static_cast<KyLookAtInterpolator*>(clone);
    KyObject* target = nullptr;
    if (m_spLookAt && context.m_cloneMap.GetAt(m_spLookAt.Get(), target) && target != nullptr)
        interpolator->m_spLookAt = static_cast<KyAVObject*>(target);
}

void KyLookAtInterpolator::InvalidateCache() {
    m_kValue.InvalidateTranslate();
    m_kValue.InvalidateRotate();
    m_kValue.InvalidateScale();
}

bool KyLookAtInterpolator::Update(float time, KyObjectNET* target, KyQuatTransform& value) {
    auto* driven = KyDynamicCast<KyAVObject>(static_cast<KyObject*>(target));
    if (!m_spLookAt || driven == nullptr) {
        InvalidateCache();
        value.InvalidateTranslate();
        value.InvalidateRotate();
        value.InvalidateScale();
        return false;
    }
    // Without a translate interpolator the present local translation serves for aiming only and is
    // not written to the cache.
    KyPoint3 p = driven->GetTranslate();
    if (KyInterpolator* translate = m_aspInterpolators[kTranslate]) {
        KyPoint3 moved;
        if (!translate->Update(time, target, moved)) {
            InvalidateCache();
            return false;
        }
        m_kValue.SetTranslate(moved);
        p = moved;
    }
    const KyPoint3& lookAt = m_spLookAt->GetWorldTransform().translate;
    bool hasRoll = false;
    float roll = 0.0f;
    if (KyInterpolator* rollInterpolator = m_aspInterpolators[kRoll]) {
        // The roll only matters where there is a direction to roll about.
        KyPoint3 world = p;
        if (const KyAVObject* parent = driven->GetParent()) {
            const KyTransform& transform = parent->GetWorldTransform();
            world = KyAdd(transform.translate, (transform.rotate * p) * transform.scale);
        }
        const KyPoint3 d = KySubtract(lookAt, world);
        // When the points coincide the roll interpolator is not evaluated, so it cannot fail the
        // update, and the rotation comes out as the identity.
        if (!(KyDot(d, d) < 0.001f)) {
            if (!rollInterpolator->Update(time, target, roll)) {
                InvalidateCache();
                return false;
            }
            hasRoll = true;
        }
    }
    // p already holds the animated translation, so the aim fits the position this update yields,
    // not the one the object still has.
    m_kValue.SetRotate(KyLookAtRotation(driven->GetParent(), p, lookAt, m_usFlags, hasRoll, roll));
    if (KyInterpolator* scale = m_aspInterpolators[kScale]) {
        float factor = 0.0f;
        if (!scale->Update(time, target, factor)) {
            InvalidateCache();
            return false;
        }
        m_kValue.SetScale(factor);
    }
    if (m_kValue.IsInvalid()) {
        value.InvalidateTranslate();
        value.InvalidateRotate();
        value.InvalidateScale();
        return false;
    }
    value = m_kValue;
    // The failing returns above leave m_fLastTime as it was.
    m_fLastTime = time;
    return true;
}

void KyLookAtInterpolator::Collapse() {
    for (auto& interpolator : m_aspInterpolators)
        if (interpolator) interpolator->Collapse();
}

// Takes the union of the sub-interpolators' ranges and skips those of zero length: 0 to 2, 1 to 5
// and 0 to 0 give 0 to 5. With nothing to join, the answer is 0 to 0.
void KyLookAtInterpolator::GetActiveTimeRange(float& begin, float& end) const {
    begin = FLT_MAX;
    end = -FLT_MAX;
    for (const auto& interpolator : m_aspInterpolators) {
        if (!interpolator) continue;
        float b = 0.0f;
        float e = 0.0f;
        interpolator->GetActiveTimeRange(b, e);
        if (b == e) continue;
        if (b < begin) begin = b;
        if (e > end) end = e;
    }
    if (begin == FLT_MAX) begin = end = 0.0f;
}

void KyLookAtInterpolator::GuaranteeTimeRange(float start, float end) {
    for (auto& interpolator : m_aspInterpolators)
        if (interpolator) interpolator->GuaranteeTimeRange(start, end);
}

KyInterpolator* KyLookAtInterpolator::GetSequenceInterpolator(float start, float end) {
    auto* clone = static_cast<KyLookAtInterpolator*>(Clone());
    if (clone == nullptr) return nullptr;
    // The result holds a named look-at object by name only, so ResolveLookAtObject has to run on
    // it before Update can succeed.
    clone->UnresolveLookAtObject();
    for (int i = 0; i < 3; ++i) {
        if (m_aspInterpolators[i])
            clone->m_aspInterpolators[i] =
                m_aspInterpolators[i]->GetSequenceInterpolator(start, end);
    }
    return clone;
}

bool KyLookAtInterpolator::ResolveLookAtObject(KyAVObjectPalette* palette) {
    // An object already set wins, without a look at the name or the palette. A failed lookup keeps
    // the name, so a later call can try again.
    if (m_spLookAt) return true;
    if (palette == nullptr || !m_kLookAtName.Exists()) return false;
    m_spLookAt = palette->GetAVObject(m_kLookAtName.GetText());
    return m_spLookAt != nullptr;
}

bool KyLookAtInterpolator::UnresolveLookAtObject() {
    if (!m_spLookAt) return false;
    // Without a name the pointer is the only link to the object, so it is kept, and an older name
    // is cleared.
    if (!m_spLookAt->GetName().Exists()) {
        m_kLookAtName = KyFixedString();
        return false;
    }
    // The name is taken before the pointer is dropped, since this may be the last reference to the
    // object.
    m_kLookAtName = m_spLookAt->GetName();
    m_spLookAt = nullptr;
    return true;
}

// Link IDs are read in the order look-at, translate, roll, scale, and ResolveLinks has to take
// them back in that same order.
void KyLookAtInterpolator::LoadBinary(KyStream& stream) {
    KyInterpolator::LoadBinary(stream);
    uint16_t flags = 0;
    stream.Read(flags);
    // Axis bits 3 read as 2; nothing else is a flag.
    if (((flags >> 1) & 3) == 3)
        flags = static_cast<uint16_t>((flags & ~LOOKAT_AXIS_MASK) | (2 << 1));
    // SetFlags drops the bits above the axis. A stored 0x000F becomes 0x000D above and ends as
    // 0x0005, flip with axis 2.
    SetFlags(flags);
    stream.ReadLinkID();
    if (stream.GetFileVersion() < kVersionNameIndex)
        stream.LoadCStringToFixedString(m_kLookAtName);
    else
        stream.LoadFixedString(m_kLookAtName);
    // The old transform is read only to move the stream past it.
    if (stream.GetFileVersion() < kVersionNoOldTransform) {
        KyQuatTransform obsolete;
        obsolete.LoadBinary(stream);
    }
    for (int i = 0; i < 3; ++i) stream.ReadLinkID();
}

void KyLookAtInterpolator::ResolveLinks(KyStream& stream) {
    KyInterpolator::ResolveLinks(stream);
    m_spLookAt = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
    for (auto& interpolator : m_aspInterpolators)
        interpolator = KyDynamicCast<KyInterpolator>(stream.ResolveLinkID());
}

bool KyLookAtInterpolator::RegisterForSave(KyStream& stream) {
    if (!KyInterpolator::RegisterForSave(stream)) return false;
    for (auto& interpolator : m_aspInterpolators)
        if (interpolator) interpolator->RegisterForSave(stream);
    stream.RegisterFixedString(m_kLookAtName);
    return true;
}

// Writes the newest layout only, with no obsolete transform; the order has to match LoadBinary.
void KyLookAtInterpolator::SaveBinary(KyStream& stream) {
    KyInterpolator::SaveBinary(stream);
    stream.Write(m_usFlags);
    stream.SaveLinkID(m_spLookAt);
    stream.SaveFixedString(m_kLookAtName);
    for (auto& interpolator : m_aspInterpolators) stream.SaveLinkID(interpolator);
}

bool KyLookAtInterpolator::IsEqual(const KyObject* other) const {
    if (!KyInterpolator::IsEqual(other)) return false;
    const auto* lookAt = KyDynamicCast<KyLookAtInterpolator>(other);
    if (lookAt == nullptr || lookAt->m_usFlags != m_usFlags) return false;
    // Look-at objects and sub-interpolators are compared through IsEqual, not by address, and a
    // null matches only another null.
    if (!m_spLookAt || !lookAt->m_spLookAt) {
        if (m_spLookAt || lookAt->m_spLookAt) return false;
    } else if (!m_spLookAt->IsEqual(lookAt->m_spLookAt)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const KyInterpolator* a = m_aspInterpolators[i];
        const KyInterpolator* b = lookAt->m_aspInterpolators[i];
        if (a == nullptr || b == nullptr) {
            if (a != b) return false;
        } else if (!a->IsEqual(b)) {
            return false;
        }
    }
    return true;
}

void KyLookAtInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyLookAtInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPointer("m_pkLookAt", m_spLookAt.Get()));
    m_kValue.GetDebugStrings(strings);
    for (const auto& interpolator : m_aspInterpolators)
        if (interpolator) interpolator->GetDebugStrings(strings);
}
