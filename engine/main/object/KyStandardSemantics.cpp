// The table of vertex-stream semantic names.
#include "engine/main/object/KyStandardSemantics.h"

namespace {

// Interns a fixed table of names at Initialize, hands the handles out by index through Get, and
// empties them at Shutdown. A name's position is its index, so reordering the table changes what
// callers get.
const char* const kNames[KyStandardSemantics::kCount] = {
    nullptr, "POSITION", "NORMAL", "BINORMAL", "TANGENT", "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES", "COLOR",
    "PSIZE", "TESSFACTOR", "DEPTH", "FOG", "POSITIONT", "SAMPLE", "DATASTREAM", "INDEX", "BONEMATRICES",
    "BONE_PALETTE", nullptr, "POSITION_BP", "NORMAL_BP", "BINORMAL_BP", "TANGENT_BP", "MORPHWEIGHTS",
    "NORMALSHAREINDEX", "NORMALSHAREGROUP", "TRANSFORMS", "INSTANCETRANSFORMS", "DISPLAYLIST",
};

}  // namespace

KyFixedString KyStandardSemantics::ms_names[KyStandardSemantics::kCount];

void KyStandardSemantics::Initialize() {
    for (uint32_t i = 0; i < kCount; ++i) ms_names[i] = KyFixedString(kNames[i]);
}

void KyStandardSemantics::Shutdown() {
    for (KyFixedString& name : ms_names) name = KyFixedString();
}

const KyFixedString& KyStandardSemantics::Get(uint32_t index) {
    static const KyFixedString kEmpty;
    // The result is a reference, so an index past the table needs a lasting empty handle to refer
    // to.
    return index < kCount ? ms_names[index] : kEmpty;
}
