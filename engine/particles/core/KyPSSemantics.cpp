// The particle stream semantic table.
#include "engine/particles/core/KyPSSemantics.h"

namespace {

const char* const kNames[KyPSSemantics::kCount] = {
    "",
    "PARTICLEPOSITION",
    "PARTICLEVELOCITY",
    "PARTICLEAGE",
    "PARTICLELIFESPAN",
    "PARTICLELASTUPDATE",
    "PARTICLEFLAGS",
    "PARTICLEINITSIZE",
    "PARTICLESIZE",
    "PARTICLEROTAXIS",
    "PARTICLEROTINITANGLE",
    "PARTICLEROTANGLE",
    "PARTICLEROTSPEED",
    "PARTICLECOLOR",
    "PARTICLEROTATION",
    "PARTICLESCALE",
};

KyFixedString& Entry(uint32_t stream) {
    // Built on first use, after the string table is up; emptied (never
    // destroyed with live handles) at the library's shutdown. The entry
    // past the table is the general step's order.
    static KyFixedString* table = new KyFixedString[KyPSSemantics::kCount + 1];
    return table[stream];
}

}  // namespace

void KyPSSemantics::Initialize() {
    for (uint32_t i = 0; i < kCount; ++i) Entry(i) = KyFixedString(kNames[i]);
    Entry(kCount) = KyFixedString("PARTICLEGENERALPASS");
}

void KyPSSemantics::Shutdown() {
    for (uint32_t i = 0; i <= kCount; ++i) Entry(i) = KyFixedString();
}

const KyFixedString& KyPSSemantics::GetGeneralOrder() {
    return Entry(kCount);
}

const KyFixedString& KyPSSemantics::Get(uint32_t stream) {
    return Entry(stream < kCount ? stream : 0);
}

uint32_t KyPSSemantics::Find(const KyFixedString& semantic) {
    for (uint32_t i = 1; i < kCount; ++i)
        if (Entry(i) == semantic && !(semantic == Entry(0))) return i;
    return kNone;
}

uint32_t KyPSSemantics::GetElementSize(uint32_t stream) {
    switch (stream) {
    case kNone:
        return 0;
    case kPosition:
    case kVelocity:
    case kRotAxis:
        return 12;
    case kRotation:
        return 36;
    default:
        return stream < kCount ? 4 : 0;
    }
}
