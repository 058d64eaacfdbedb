// The alpha-sorting property: cloning, its stream form and equality.
#include "game/presentation/render/AlphaSortingProperty.h"

#include "engine/main/stream/KyStream.h"

// Carries the sort value through the operations of a property: clone, load, save and compare each
// call the base first, then handle the value.
KY_IMPLEMENT_RTTI(TQAlphaSortingProperty, KyProperty)
KY_IMPLEMENT_CLONING(TQAlphaSortingProperty)

void TQAlphaSortingProperty::CopyMembers(TQAlphaSortingProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->m_sortFlags = m_sortFlags;
}

// Must read in the order SaveBinary writes, or everything after it in the stream shifts.
void TQAlphaSortingProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    stream.Read(m_sortFlags);
}

void TQAlphaSortingProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(m_sortFlags);
}

// The cast is reached only when the base comparison has accepted the other object.
bool TQAlphaSortingProperty::IsEqual(const KyObject* other) const {
    return KyProperty::IsEqual(other) &&
           static_cast<const TQAlphaSortingProperty*>(other)->m_sortFlags == m_sortFlags;
}

// Must run before a stream that holds this property is loaded.
void TQRegisterAlphaSortingPropertyLoader() {
    KyStream::RegisterLoader("TQAlphaSortingProperty", &KyCreateObject<TQAlphaSortingProperty>);
}
