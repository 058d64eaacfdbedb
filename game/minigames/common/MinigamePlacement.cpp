// The bomb-defusing game's helpers.
#include "game/minigames/common/MinigamePlacement.h"

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero into the signed 32-bit range; high levels and
// combos would otherwise wrap the shown score.
int32_t SaturatedInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

void TQBombDefuserResetLightFade(TQBombDefuserState& game) {
    game.lightLevel = 0.0f;
    game.lightTarget = 0.0f;
    game.lightFade = 0;
    if (game.light != nullptr) game.light->SetDimmer(0.0f);
}

void TQBombDefuserStoreCameraHome(TQBombDefuserState& game, const TQMinigameCamera& camera) {
    game.cameraHome = camera.GetPosition();
    game.cameraPosition = camera.GetPosition();
    game.cameraTarget = camera.GetPosition();
    game.cameraMove = 0;
}

void TQBombDefuserNextWire(TQBombDefuserState& game) {
    ++game.wireIndex;
    if (game.wireIndex >= 0 && static_cast<size_t>(game.wireIndex) < game.wires.size()) {
        game.wire = game.wires[static_cast<size_t>(game.wireIndex)];
    }
    game.noiseTime = 0.0f;
    game.noiseFlag = false;
}

void TQBombDefuserScoreDefusedBomb(TQBombDefuserState& game, int32_t level, int32_t combo) {
    game.shownTime = game.remainingTime;
    int32_t multiplier = (level / 10) * 10;
    if (multiplier == 0) multiplier = 1;
    game.timeScore = SaturatedInt32(static_cast<double>(game.remainingTime) * 100.0 * level * multiplier);
    game.perfectScore = 0;
    if (game.perfect) {
        const int32_t product = SaturatedInt32(static_cast<double>(combo) * level * 100.0);
        game.perfectScore = SaturatedInt32(static_cast<double>(product) * game.perfectBonus);
    }
}
