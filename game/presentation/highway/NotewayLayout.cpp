/*
 * Keeps the highway's counts within the fixed record arrays, guards the world calls of a model
 * slot against an entity that is not there, finds the phrase under a time and scales a node's
 * rotation.
 */
#include "game/presentation/highway/NotewayLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/main/scene/KyAVObject.h"
#include "game/presentation/highway/HighwayWorld.h"

void TQNotewayLayout::SetFretCounts(uint16_t frets) {
    const uint16_t most = kTQMaxFretPositions;
    fretCount = std::min(frets, most);
    // There is one more bar than frets: 22 frets give 23 bars. The sum is made in 32 bits, so
    // 65535 becomes 65536 and is held to 26 instead of wrapping to 0.
    fretBarCount = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{frets} + 1u, most));
    fretSlotCount = std::min(frets, most);
}

void TQNotewayLayout::SetStringCount(uint16_t strings) {
    stringCount = std::min<uint16_t>(strings, kTQMaxStrings);
}

void TQNotewayModelSlot::SetVisible(ITQHighwayWorld& world, bool visible) {
    if (entity != tun::kInvalidEntityID) world.WriteBool(entity, 0xA0B6B179, visible);
}

void TQNotewayModelSlot::SetSceneGroup(ITQHighwayWorld& world, uint32_t group) {
    // Group 0 means no change, as in the other SetSceneGroup methods of the highway's parts.
    if (group != 0 && entity != tun::kInvalidEntityID) world.SetSceneGroup(entity, group);
}

void TQNotewayModelSlot::Unload(ITQHighwayWorld& world) {
    if (entity != tun::kInvalidEntityID) world.Despawn(entity);
    entity = tun::kInvalidEntityID;
    state = kIdle;
}

const TQHighwayPhrase* TQHighwayChart::FindPhrase(float time) const {
    for (const TQHighwayPhrase& phrase : phrases) {
        if (time >= phrase.start && time < phrase.end) return &phrase;
    }
    // A time in a gap between phrases or past the last one gets null, so callers must check.
    if (!phrases.empty() && time <= phrases.front().start) return &phrases.front();
    return nullptr;
}

void TQScaleNodeRotation(KyAVObject* node, float x, float y, float z) {
    if (node == nullptr) return;
    const float factors[3] = {std::isfinite(x) ? x : 1.0f, std::isfinite(y) ? y : 1.0f,
                              std::isfinite(z) ? z : 1.0f};
    KyMatrix3 rotate = node->GetRotate();
    for (int row = 0; row < 3; ++row) {
        // One factor a row is what makes this a multiplication from the left.
        for (int column = 0; column < 3; ++column) rotate.m[row][column] *= factors[row];
    }
    node->SetRotate(rotate);
    node->SetScale(node->GetScale());
    node->Update(0.0f, true);
}
