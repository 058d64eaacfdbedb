// The material property.
#include "engine/main/properties/KyMaterialProperty.h"

#include <atomic>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/stream/KyStream.h"

// Gives each constructed material an index and carries its colours, shininess and alpha through
// cloning, streaming, comparison and debug output. Saving and loading follow one field order,
// after the base class's part. Index, revision and renderer data describe the single object, so
// they are not written, compared or copied.
KY_IMPLEMENT_RTTI(KyMaterialProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyMaterialProperty)

namespace {

// Starts at 1 and is raised before use: the first material gets 2.
std::atomic<uint32_t> s_lastMaterialIndex{1};

}  // namespace

// fetch_add returns the value before the addition, hence the + 1; being atomic, it hands two
// threads different indices.
KyMaterialProperty::KyMaterialProperty() : m_uiIndex(s_lastMaterialIndex.fetch_add(1) + 1) {}

KyMaterialProperty::~KyMaterialProperty() {
    KyRenderer::ReleasePropertyData(this);
}

void KyMaterialProperty::CopyMembers(KyMaterialProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    // The clone keeps its own index, revision and (no) renderer data.
    clone->m_kAmb = m_kAmb;
    // Plain assignments bypass Change(), so copying does not raise the clone's revision.
    clone->m_kDiff = m_kDiff;
    clone->m_kSpec = m_kSpec;
    clone->m_kEmit = m_kEmit;
    clone->m_fShine = m_fShine;
    clone->m_fAlpha = m_fAlpha;
}

void KyMaterialProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    KyLoad(stream, m_kAmb);
    KyLoad(stream, m_kDiff);
    KyLoad(stream, m_kSpec);
    KyLoad(stream, m_kEmit);
    stream.Read(m_fShine);
    stream.Read(m_fAlpha);
    // The reads above write the fields directly, so one raise here stands for all six; without it
    // the renderer could not tell that the values changed.
    ++m_uiRevID;
}

void KyMaterialProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    KySave(stream, m_kAmb);
    KySave(stream, m_kDiff);
    KySave(stream, m_kSpec);
    KySave(stream, m_kEmit);
    stream.Write(m_fShine);
    stream.Write(m_fAlpha);
}

bool KyMaterialProperty::IsEqual(const KyObject* other) const {
    if (!KyProperty::IsEqual(other)) return false;
    const auto* material = static_cast<const KyMaterialProperty*>(other);
    // The floats are compared exactly, without a tolerance.
    return m_kAmb == material->m_kAmb && m_kDiff == material->m_kDiff && m_kSpec == material->m_kSpec &&
           m_kEmit == material->m_kEmit && m_fShine == material->m_fShine && m_fAlpha == material->m_fAlpha;
}

void KyMaterialProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyMaterialProperty::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringColor("m_amb", m_kAmb));
    strings.Add(KyGetDebugStringColor("m_diff", m_kDiff));
    strings.Add(KyGetDebugStringColor("m_spec", m_kSpec));
    strings.Add(KyGetDebugStringColor("m_emit", m_kEmit));
    strings.Add(KyGetDebugStringFloat("m_fShine", m_fShine));
    strings.Add(KyGetDebugStringFloat("m_fAlpha", m_fAlpha));
}
