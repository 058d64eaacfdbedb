// The box render object.
#include "tools/kyf/FVBox.h"

#include <algorithm>
#include <cmath>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/stream/KyStream.h"

// Implements a box whose one own value is its half extents; the rest is left to the KyRenderObject
// base. The constructor, the loader and outside callers all set that value through SetHalfExtents,
// so one clamp serves them all. Saving, cloning and comparing run the base part first and the
// extents after it. For drawing, the culler is given the box itself, and the renderer later gets
// it back through RenderImmediate.
KY_IMPLEMENT_RTTI(FVBox, KyRenderObject)
KY_IMPLEMENT_CLONING(FVBox)

namespace {

// Sizes from files: not negative, and small enough that a bound of them
// stays finite.
float ClampExtent(float value) {
    // -2 becomes 0 and 3e6 becomes 1e6; three squares of 1e6 sum to 3e12, far inside a float's
    // range.
    return std::clamp(value, 0.0f, 1.0e6f);
}

}  // namespace

FVBox::FVBox(const KyPoint3& halfExtents) {
    SetHalfExtents(halfExtents);
}

void FVBox::SetHalfExtents(const KyPoint3& halfExtents) {
    m_kHalfExtents = {ClampExtent(halfExtents.x), ClampExtent(halfExtents.y), ClampExtent(halfExtents.z)};
}

void FVBox::RenderImmediate(KyRenderer& renderer) {
    renderer.RenderMesh(this);
}

void FVBox::OnVisible(KyCullingProcess& culler) {
    culler.Append(this);
}

// Needs m_kWorld brought up to date first. Half extents (3, 4, 12) with scale 2 give a radius of
// 13 * 2 = 26; rotation is left out because it cannot change a sphere about the box's centre.
void FVBox::UpdateWorldBound() {
    const float radius = std::sqrt(KyDot(m_kHalfExtents, m_kHalfExtents));
    m_kWorldBound.center = m_kWorld.translate;
    m_kWorldBound.radius = radius * m_kWorld.scale;
}

void FVBox::PushPropertiesDown(KyPropertyState* state) {
    SetPropertyState(PushLocalProperties(state, true));
}

void FVBox::PushEffectsDown(KyDynamicEffectState* state) {
    SetEffectState(state);
}

void FVBox::CopyMembers(FVBox* clone, KyCloneContext& context) {
    KyRenderObject::CopyMembers(clone, context);
    clone->m_kHalfExtents = m_kHalfExtents;
}

void FVBox::LoadBinary(KyStream& stream) {
    KyRenderObject::LoadBinary(stream);
    KyPoint3 halfExtents;
    // The read order mirrors SaveBinary: base part first, then the three extents.
    KyLoad(stream, halfExtents);
    SetHalfExtents(halfExtents);
}

void FVBox::SaveBinary(KyStream& stream) {
    KyRenderObject::SaveBinary(stream);
    KySave(stream, m_kHalfExtents);
}

bool FVBox::IsEqual(const KyObject* other) const {
    // The cast is reached only once the base comparison has passed, so the order of the two tests
    // matters.
    return KyRenderObject::IsEqual(other) && static_cast<const FVBox*>(other)->m_kHalfExtents == m_kHalfExtents;
}

void FVBox::GetDebugStrings(KyDebugStringArray& strings) const {
    KyRenderObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(FVBox::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPoint3("m_kHalfExtents", m_kHalfExtents));
}

namespace kyf {

void RegisterBoxLoader() {
    KyStream::RegisterLoader("FVBox", &KyCreateObject<FVBox>);
}

void UnregisterBoxLoader() {
    KyStream::UnregisterLoader("FVBox");
}

}  // namespace kyf
