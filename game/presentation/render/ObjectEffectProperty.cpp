// The object-effect property: cloning, its stream form and equality.
#include "game/presentation/render/ObjectEffectProperty.h"

#include "engine/main/stream/KyStream.h"

// Each override runs KyProperty's own version first and then handles the flags, so the base's data
// leads in clones, streams and comparisons.
KY_IMPLEMENT_RTTI(TQObjectEffectProperty, KyProperty)
KY_IMPLEMENT_CLONING(TQObjectEffectProperty)

void TQObjectEffectProperty::CopyMembers(TQObjectEffectProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->flagA = flagA;
    clone->flagB = flagB;
}

void TQObjectEffectProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    // The order must match SaveBinary, flagA before flagB: swapping it on one side alone would
    // exchange the two flags in a stored file.
    stream.Read(flagA);
    stream.Read(flagB);
}

void TQObjectEffectProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(flagA);
    stream.Write(flagB);
}

bool TQObjectEffectProperty::IsEqual(const KyObject* other) const {
    // The cast to this type is reached only after the base has found the objects equal.
    return KyProperty::IsEqual(other) &&
           static_cast<const TQObjectEffectProperty*>(other)->flagA == flagA;
}

void TQRegisterObjectEffectPropertyLoader() {
    KyStream::RegisterLoader("TQObjectEffectProperty", &KyCreateObject<TQObjectEffectProperty>);
}
