// Ambient, directional, point and spot lights.
#include "engine/main/effects/KyLight.h"

#include <cmath>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

// Clones, streams, compares, prints and world-updates the four kinds of light. These methods call
// their base class first and then handle their own fields, so file layout and debug output run
// from base to derived. Values are read back by position alone, so a load and its matching save
// must keep the same field order. World directions and cone cosines are derived state:
// UpdateWorldData and UpdateCosines rebuild them, and they are neither saved nor compared.
KY_IMPLEMENT_RTTI(KyLight, KyDynamicEffect)
KY_IMPLEMENT_RTTI(KyAmbientLight, KyLight)
KY_IMPLEMENT_CLONING(KyAmbientLight)
KY_IMPLEMENT_RTTI(KyDirectionalLight, KyLight)
KY_IMPLEMENT_CLONING(KyDirectionalLight)
KY_IMPLEMENT_RTTI(KyPointLight, KyLight)
KY_IMPLEMENT_CLONING(KyPointLight)
KY_IMPLEMENT_RTTI(KySpotLight, KyPointLight)
KY_IMPLEMENT_CLONING(KySpotLight)

namespace {

constexpr float kPi = 3.1415927f;

// The first column is where a rotation takes the x axis (1, 0, 0), which is also the default of
// m_kWorldDir. A quarter turn about z, for example, gives (0, 1, 0).
KyPoint3 FirstColumn(const KyMatrix3& m) {
    return {m.m[0][0], m.m[1][0], m.m[2][0]};
}

}  // namespace

// ---- KyLight

KyLight::~KyLight() {
    // Runs after the destructors of the derived lights, so the renderer gets the pointer while
    // only the KyLight part and its bases still exist.
    KyRenderer::ReleaseEffectData(this);
}

void KyLight::CopyMembers(KyLight* clone, KyCloneContext& context) {
    KyDynamicEffect::CopyMembers(clone, context);
    clone->m_fDimmer = m_fDimmer;
    clone->m_kAmb = m_kAmb;
    clone->m_kDiff = m_kDiff;
    clone->m_kSpec = m_kSpec;
}

void KyLight::LoadBinary(KyStream& stream) {
    KyDynamicEffect::LoadBinary(stream);
    stream.Read(m_fDimmer);
    KyLoad(stream, m_kAmb);
    KyLoad(stream, m_kDiff);
    KyLoad(stream, m_kSpec);
}

void KyLight::SaveBinary(KyStream& stream) {
    KyDynamicEffect::SaveBinary(stream);
    stream.Write(m_fDimmer);
    KySave(stream, m_kAmb);
    KySave(stream, m_kDiff);
    KySave(stream, m_kSpec);
}

bool KyLight::IsEqual(const KyObject* other) const {
    if (!KyDynamicEffect::IsEqual(other)) return false;
    // The cast relies on the base comparison having already turned down null and objects of
    // another type.
    const auto* light = static_cast<const KyLight*>(other);
    return m_fDimmer == light->m_fDimmer && m_kAmb == light->m_kAmb && m_kDiff == light->m_kDiff &&
           m_kSpec == light->m_kSpec;
}

void KyLight::GetDebugStrings(KyDebugStringArray& strings) const {
    KyDynamicEffect::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyLight::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFloat("m_fDimmer", m_fDimmer));
    strings.Add(KyGetDebugStringColor("m_kAmb", m_kAmb));
    strings.Add(KyGetDebugStringColor("m_kDiff", m_kDiff));
    strings.Add(KyGetDebugStringColor("m_kSpec", m_kSpec));
}

// ---- Ambient

KyAmbientLight::KyAmbientLight() {
    // The four constructors set distinct effect types: 0 ambient, 2 point, 3 directional, 4 spot.
    SetEffectType(0);
}

void KyAmbientLight::CopyMembers(KyAmbientLight* clone, KyCloneContext& context) {
    KyLight::CopyMembers(clone, context);
}

void KyAmbientLight::GetDebugStrings(KyDebugStringArray& strings) const {
    KyLight::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyAmbientLight::ms_RTTI.GetName()));
}

// ---- Directional

KyDirectionalLight::KyDirectionalLight() {
    SetEffectType(3);
}

// The world direction is not copied; the clone holds (1, 0, 0) until its own world update.
void KyDirectionalLight::CopyMembers(KyDirectionalLight* clone, KyCloneContext& context) {
    KyLight::CopyMembers(clone, context);
}

void KyDirectionalLight::UpdateWorldData() {
    // Must come first: it brings m_kWorld up to date, and the direction is taken from that.
    KyLight::UpdateWorldData();
    m_kWorldDir = FirstColumn(m_kWorld.rotate);
    IncRevision();
}

void KyDirectionalLight::GetDebugStrings(KyDebugStringArray& strings) const {
    KyLight::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyDirectionalLight::ms_RTTI.GetName()));
}

// ---- Point

KyPointLight::KyPointLight() {
    SetEffectType(2);
}

void KyPointLight::CopyMembers(KyPointLight* clone, KyCloneContext& context) {
    KyLight::CopyMembers(clone, context);
    clone->m_fAtten0 = m_fAtten0;
    clone->m_fAtten1 = m_fAtten1;
    clone->m_fAtten2 = m_fAtten2;
}

void KyPointLight::UpdateWorldData() {
    KyLight::UpdateWorldData();
    // Point lights derive no extra world value, but the revision must still rise for renderers to
    // notice the move.
    IncRevision();
}

void KyPointLight::LoadBinary(KyStream& stream) {
    KyLight::LoadBinary(stream);
    stream.Read(m_fAtten0);
    stream.Read(m_fAtten1);
    stream.Read(m_fAtten2);
}

void KyPointLight::SaveBinary(KyStream& stream) {
    KyLight::SaveBinary(stream);
    stream.Write(m_fAtten0);
    stream.Write(m_fAtten1);
    stream.Write(m_fAtten2);
}

bool KyPointLight::IsEqual(const KyObject* other) const {
    if (!KyLight::IsEqual(other)) return false;
    const auto* light = static_cast<const KyPointLight*>(other);
    return m_fAtten0 == light->m_fAtten0 && m_fAtten1 == light->m_fAtten1 && m_fAtten2 == light->m_fAtten2;
}

void KyPointLight::GetDebugStrings(KyDebugStringArray& strings) const {
    KyLight::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyPointLight::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFloat("m_fAtten0", m_fAtten0));
    strings.Add(KyGetDebugStringFloat("m_fAtten1", m_fAtten1));
    strings.Add(KyGetDebugStringFloat("m_fAtten2", m_fAtten2));
}

// ---- Spot

KySpotLight::KySpotLight() {
    // The KyPointLight constructor has already set type 2; this replaces it.
    SetEffectType(4);
}

// Converts both angles from degrees to radians before taking the cosine; the angles are used as
// they stand, not halved. An outer angle of 60 gives about 0.5, and an angle of 0 gives 1.
// Whatever changes either angle must call this, or the cosine getters return old values.
void KySpotLight::UpdateCosines() {
    m_fOuterCos = std::cos(m_fOuterSpotAngle * kPi / 180.0f);
    m_fInnerCos = std::cos(m_fInnerSpotAngle * kPi / 180.0f);
}

void KySpotLight::SetSpotAngle(float degrees) {
    m_fOuterSpotAngle = degrees;
    UpdateCosines();
}

void KySpotLight::SetInnerSpotAngle(float degrees) {
    m_fInnerSpotAngle = degrees;
    UpdateCosines();
}

void KySpotLight::CopyMembers(KySpotLight* clone, KyCloneContext& context) {
    KyPointLight::CopyMembers(clone, context);
    clone->m_fOuterSpotAngle = m_fOuterSpotAngle;
    clone->m_fInnerSpotAngle = m_fInnerSpotAngle;
    clone->m_fSpotExponent = m_fSpotExponent;
    // Rebuilds the clone's cosines from the angles just copied, so this has to follow those
    // assignments.
    clone->UpdateCosines();
}

void KySpotLight::UpdateWorldData() {
    // This already raises the revision once; it is raised again below, after the new direction is
    // in place.
    KyPointLight::UpdateWorldData();
    m_kWorldDir = FirstColumn(m_kWorld.rotate);
    IncRevision();
}

void KySpotLight::LoadBinary(KyStream& stream) {
    KyPointLight::LoadBinary(stream);
    stream.Read(m_fOuterSpotAngle);
    if (stream.GetFileVersion() >= KyMakeVersion(20, 2, 0, 5)) stream.Read(m_fInnerSpotAngle);
    stream.Read(m_fSpotExponent);
    UpdateCosines();
    IncRevision(2);
}

void KySpotLight::SaveBinary(KyStream& stream) {
    KyPointLight::SaveBinary(stream);
    stream.Write(m_fOuterSpotAngle);
    stream.Write(m_fInnerSpotAngle);
    stream.Write(m_fSpotExponent);
}

bool KySpotLight::IsEqual(const KyObject* other) const {
    if (!KyPointLight::IsEqual(other)) return false;
    const auto* light = static_cast<const KySpotLight*>(other);
    return m_fOuterSpotAngle == light->m_fOuterSpotAngle && m_fSpotExponent == light->m_fSpotExponent &&
           m_fInnerSpotAngle == light->m_fInnerSpotAngle;
}

void KySpotLight::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPointLight::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySpotLight::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPoint3("m_kWorldDir", m_kWorldDir));
    strings.Add(KyGetDebugStringFloat("m_fOuterSpotAngle", m_fOuterSpotAngle));
    strings.Add(KyGetDebugStringFloat("m_fInnerSpotAngle", m_fInnerSpotAngle));
    strings.Add(KyGetDebugStringFloat("m_fSpotExponent", m_fSpotExponent));
}
