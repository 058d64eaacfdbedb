// Curves and the curve emitter.
#include "engine/particles/core/KyPSCurveEmitter.h"

#include "engine/main/stream/KyStream.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "tov/Log/Log.h"

// Evaluates a curve at a parameter and emits particles from random points along it. The emitter
// draws a speed, a direction and a curve parameter, asks the curve for a point, and carries that
// point through the curve parent's local transform and the emission's transform. The curve has no
// link of its own in the file: the emitter writes it inline, between its base data and the two
// link ids. Cloning takes two steps, since the emitter's pointers are filled only in FixUpClone.
KY_IMPLEMENT_RTTI(KyCurve3, KyObject)
KY_IMPLEMENT_CLONING(KyCurve3)
KY_IMPLEMENT_RTTI(KyPSCurveEmitter, KyPSEmitter)
KY_IMPLEMENT_CLONING(KyPSCurveEmitter)

// ---- The curve

void KyCurve3::CopyMembers(KyCurve3* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->m_uiPacked = m_uiPacked;
    clone->m_points = m_points;
    clone->m_knots = m_knots;
}

bool KyCurve3::Set(uint32_t degree, const KyPoint3* points, uint32_t pointCount, const float* knots,
                   uint32_t knotCount) {
    if (degree > 15 || pointCount > kMaxCount || knotCount > kMaxCount) return false;
    // Degree in bits 0 to 3, point count in bits 4 to 17, knot count in bits 18 to 31. Degree 3
    // with 4 points and 8 knots packs as 3 + 64 + 2097152 = 2097219. The counts must match the two
    // arrays, because Evaluate takes its limits from them.
    m_uiPacked = degree | pointCount << 4 | knotCount << 18;
    m_points.assign(points, points + pointCount);
    m_knots.assign(knots, knots + knotCount);
    return true;
}

// The Cox-de Boor recursion, where k is the order (degree + 1) and h the parameter in knot units.
// It reads knots i to i + k, which the caller must have checked.
float KyCurve3::Basis(uint32_t i, uint32_t k, float h) const {
    const float* t = m_knots.data();
    // The interval is open on the right, so at the very last knot every weight would be 0;
    // Evaluate keeps u below 1 for that reason.
    if (k == 1) return t[i] <= h && h < t[i + 1] ? 1.0f : 0.0f;
    float value = 0.0f;
    const float a = t[i + k - 1] - t[i];
    const float b = t[i + k] - t[i + 1];
    // Repeated knots make a divisor 0; such a term counts as 0 instead of dividing.
    if (a != 0.0f) value += (h - t[i]) / a * Basis(i, k - 1, h);
    if (b != 0.0f) value += (t[i + k] - h) / b * Basis(i + 1, k - 1, h);
    return value;
}

bool KyCurve3::Evaluate(float u, KyPoint3& point) const {
    // Written as a negated test so that a NaN also becomes 0.
    if (!(u > 0.0f)) u = 0.0f;
    if (!(u < 1.0f)) u = 1.0f;
    if (u == 1.0f) u = 0.9999f;
    const uint32_t g = GetDegree();
    const int64_t n = GetControlPointCount();
    const int64_t m = GetKnotCount();
    const KyPoint3* p = m_points.data();
    if (g == 1) {
        if (n < 2) return false;
        // A polyline ignores its knots. With 5 points, u = 0.6 gives e = 2.4: segment 2, 0.4 of
        // the way from point 2 to point 3.
        const float e = u * static_cast<float>(n - 1);
        int64_t i = static_cast<int64_t>(e);
        if (i > n - 2) i = n - 2;
        const float f = e - static_cast<float>(i);
        point = KyAdd(p[i], KySubtract(p[i + 1], p[i]) * f);
        return true;
    }
    // A span and its basis read knots k − g to k + g + 1 and points k − g
    // to k: a curve whose arrays do not hold them answers no point.
    const int64_t last = m - g - 2;
    if (last < 0 || n < static_cast<int64_t>(g) + 1) return false;
    // The parameter is scaled to 0 up to n - g, so the knots are expected to span that range.
    // Degree 3 with 4 points and knots 0,0,0,0,1,1,1,1 gives h = u and last = 3.
    const float h = u * static_cast<float>(n - static_cast<int64_t>(g));
    int64_t k = last;
    // When no earlier span holds h, the last one is taken without a test. In the example above
    // spans 0 to 2 are empty, so k stays 3.
    for (int64_t i = 0; i < last; ++i)
        if (m_knots[i] <= h && h < m_knots[i + 1]) {
            k = i;
            break;
        }
    const int64_t b = k - g;
    // Knots not repeated at the start can give a span with too few points on its left: knots 0, 1,
    // 2... at degree 3 and h = 0.5 find k = 0, so b = -3.
    if (b < 0 || k > n - 1 || k + g + 1 > m - 1) return false;
    KyPoint3 sum;
    for (uint32_t j = 0; j <= g; ++j) {
        const float weight = Basis(static_cast<uint32_t>(b + j), g + 1, h);
        if (weight != 0.0f) sum = KyAdd(sum, p[b + j] * weight);
    }
    point = sum;
    return true;
}

bool KyCurve3::Load(KyStream& stream) {
    uint32_t degree = 0;
    stream.Read(degree);
    const uint32_t points = stream.ReadCount(12);
    bool fits = degree <= 15 && points <= kMaxCount;
    std::vector<KyPoint3, tov::StdAllocator<KyPoint3>> read(points);
    for (KyPoint3& point : read) KyLoad(stream, point);
    const uint32_t knots = stream.ReadCount(4);
    fits = fits && knots <= kMaxCount;
    std::vector<float, tov::StdAllocator<float>> values(knots);
    for (float& knot : values) stream.Read(knot);
    // Refused only after all the data is read, so the stream stands at what follows the curve. The
    // members are still untouched here.
    if (!fits) return false;
    m_uiPacked = degree | points << 4 | knots << 18;
    m_points.swap(read);
    m_knots.swap(values);
    return true;
}

void KyCurve3::Save(KyStream& stream) const {
    stream.Write(GetDegree());
    stream.Write(GetControlPointCount());
    for (const KyPoint3& point : m_points) KySave(stream, point);
    stream.Write(GetKnotCount());
    for (float knot : m_knots) stream.Write(knot);
}

bool KyCurve3::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* c = static_cast<const KyCurve3*>(other);
    return m_uiPacked == c->m_uiPacked && m_points == c->m_points && m_knots == c->m_knots;
}

void KyCurve3::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyCurve3"));
    strings.Add(KyGetDebugStringUInt("Degree", GetDegree()));
    strings.Add(KyGetDebugStringUInt("Control Points", GetControlPointCount()));
    strings.Add(KyGetDebugStringUInt("Knots", GetKnotCount()));
}

// ---- The emitter

void KyPSCurveEmitter::CopyMembers(KyPSCurveEmitter* clone, KyCloneContext& context) {
    // The curve, its parent and the emitter object are left unset here; FixUpClone supplies them.
    KyPSEmitter::CopyMembers(clone, context);
}

bool KyPSCurveEmitter::ComputePositionAndVelocity(KyPSParticleSystem* system,
                                                  const KyQuatTransform& transform,
                                                  KyPoint3& position, KyPoint3& velocity) {
    if (!m_spCurve) return false;
    // The variation is the full width of the range: speed 10 with variation 4 gives 8 to 12.
    const float speed = CentredDraw() * m_fSpeedVar + m_fSpeed;
    // The velocity takes the rotation only; the transform's scale changes positions, not speeds.
    velocity = transform.m_kRotate.Rotate(ComputeDirection(system->GetLegacyEmission())) * speed;
    KyPoint3 point;
    if (!m_spCurve->Evaluate(UnitDraw(), point)) return false;
    if (m_spCurveParent) {
        // The parent's local transform, not its world one: its ancestors have no effect here.
        const KyTransform& local = m_spCurveParent->GetLocalTransform();
        point = KyAdd((local.rotate * point) * local.scale, local.translate);
    }
    // The whole of the emission's transform, with or without a parent.
    position =
        KyAdd(transform.m_kTranslate, transform.m_kRotate.Rotate(point) * transform.m_fScale);
    return true;
}

void KyPSCurveEmitter::LoadBinary(KyStream& stream) {
    KyPSEmitter::LoadBinary(stream);
    bool hasCurve = false;
    stream.Read(hasCurve);
    m_spCurve = nullptr;
    if (hasCurve) {
        KyPointer<KyCurve3> curve = new (std::nothrow) KyCurve3();
        if (curve && curve->Load(stream))
            m_spCurve = curve;
        else
            TOV_LOG(tov::kLogErr2,
                    "curve emitter: a curve past 16383 points or knots, or of degree past 15, is "
                    "dropped");
    }
    // The ids come as curve parent, then emitter object; ResolveLinks and SaveBinary must keep
    // that order.
    stream.ReadLinkID();
    stream.ReadLinkID();
}

void KyPSCurveEmitter::ResolveLinks(KyStream& stream) {
    KyPSEmitter::ResolveLinks(stream);
    m_spCurveParent = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
    m_pkEmitterObject = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

bool KyPSCurveEmitter::RegisterForSave(KyStream& stream) {
    return KyPSEmitter::RegisterForSave(stream);
}

void KyPSCurveEmitter::SaveBinary(KyStream& stream) {
    KyPSEmitter::SaveBinary(stream);
    stream.Write(static_cast<bool>(m_spCurve));
    if (m_spCurve) m_spCurve->Save(stream);
    stream.SaveLinkID(m_spCurveParent);
    stream.SaveLinkID(m_pkEmitterObject);
}

bool KyPSCurveEmitter::IsEqual(const KyObject* other) const {
    if (!KyPSEmitter::IsEqual(other)) return false;
    const auto* e = static_cast<const KyPSCurveEmitter*>(other);
    // The two scene objects are compared only by presence, the curve by its contents.
    return (m_spCurveParent == nullptr) == (e->m_spCurveParent == nullptr) &&
           (m_pkEmitterObject == nullptr) == (e->m_pkEmitterObject == nullptr) &&
           KyBothAbsentOrEqual<KyObject>(m_spCurve.Get(), e->m_spCurve.Get());
}

void KyPSCurveEmitter::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSEmitter::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSCurveEmitter"));
    if (m_spCurveParent) m_spCurveParent->GetDebugStrings(strings);
    if (m_pkEmitterObject != nullptr) m_pkEmitterObject->GetDebugStrings(strings);
    if (m_spCurve) m_spCurve->GetDebugStrings(strings);
}

void KyPSCurveEmitter::FixUpClone(KyCloneContext& context) {
    KyPSEmitter::FixUpClone(context);
    auto* clone = static_cast<KyPSCurveEmitter*>(FindClone(context));
    if (clone == nullptr) return;
    // An object cloned in the same operation is replaced by its copy; any other stays shared with
    // the original, the curve included.
    const auto mapped = [&context](KyObject* object) { return MapToClone(context, object); };
    clone->m_pkEmitterObject = static_cast<KyAVObject*>(mapped(m_pkEmitterObject));
    clone->m_spCurveParent = static_cast<KyAVObject*>(mapped(m_spCurveParent));
    clone->m_spCurve = static_cast<KyCurve3*>(mapped(m_spCurve));
}
