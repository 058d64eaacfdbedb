// From a semantic to the control it names.
#include "engine/input/KyInputSemantics.h"

namespace KyInputSemantic {

namespace {

// Axis codes of the pad axes LEFT_H, LEFT_V, RIGHT_H, RIGHT_V, X1_H, X1_V,
// X2_H, X2_V: stick bit and direction (1 horizontal, 2 vertical).
constexpr int32_t kPadAxisCodes[] = {0x10001, 0x10002, 0x20001, 0x20002,
                                     0x40001, 0x40002, 0x80001, 0x80002};

bool Matches(uint32_t semantic, uint32_t mask) {
    return (semantic & mask) == mask;
}

}  // namespace

int32_t SemanticToControl(uint32_t semantic) {
    if (IsPad(semantic)) {
        if (IsPadAxis(semantic)) return kPadAxisCodes[semantic - kPadAxisFirst];
        if (IsPadButton(semantic)) return static_cast<int32_t>(semantic - kPadButtonFirst);
        return -1;
    }
    if (IsMouse(semantic)) {
        if (IsMouseAxis(semantic)) return static_cast<int32_t>(semantic - kMouseAxisFirst);
        if (IsMouseButton(semantic)) return static_cast<int32_t>(semantic - kMouseButtonFirst);
        return -1;
    }
    if (IsKeyboard(semantic) && !Matches(semantic, kKeyAnyBase)) {
        return static_cast<int32_t>(semantic & ~kKeyboardFamily);
    }
    return -1;
}

bool IsAnySemantic(uint32_t semantic) {
    if (IsKeyboard(semantic) && !IsPad(semantic) && !IsMouse(semantic)) {
        return Matches(semantic, kKeyAnyBase);
    }
    if (IsMouse(semantic) && !IsPad(semantic)) {
        for (uint32_t any : {0x40010100u, 0x40010001u, 0x40010002u, 0x40010003u}) {
            if (Matches(semantic, any)) return true;
        }
        return false;
    }
    if (IsPad(semantic)) {
        for (uint32_t any : {0x10010100u, 0x10010000u, 0x10010001u, 0x10010002u, 0x10010003u,
                             0x10001004u, 0x10001005u, 0x10001006u, 0x10001007u}) {
            if (Matches(semantic, any)) return true;
        }
    }
    return false;
}

}  // namespace KyInputSemantic
