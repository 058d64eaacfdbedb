// The services port's batch calls that a port need not override.
#include "game/minigames/framework/MinigameServices.h"

namespace {

// A frame's moves and places gathered on the stack for this many looks;
// a larger batch gathers on the heap (the calls are the same).
constexpr size_t kLooksOnStack = 64;

}  // namespace

void ITQMinigameServices::PlacePlatformLooks(uint32_t property,
                                             std::span<const MinigamePlatformLook> looks,
                                             const std::array<float, 9>& rotation, float scale) {
    std::array<MinigamePointWrite, 2 * kLooksOnStack> stackMoves;
    std::array<MinigameModelPlace, 4 * kLooksOnStack> stackPlaces;
    std::vector<MinigamePointWrite> heapMoves;
    std::vector<MinigameModelPlace> heapPlaces;
    MinigamePointWrite* moves = stackMoves.data();
    MinigameModelPlace* places = stackPlaces.data();
    if (looks.size() > kLooksOnStack) {
        heapMoves.resize(2 * looks.size());
        heapPlaces.resize(4 * looks.size());
        moves = heapMoves.data();
        places = heapPlaces.data();
    }
    size_t moved = 0;
    size_t placed = 0;
    for (const MinigamePlatformLook& look : looks) {
        if (look.box != kNoMinigameEntity) moves[moved++] = {look.box, look.x, look.y, look.z};
        if (look.reflection != kNoMinigameEntity)
            moves[moved++] = {look.reflection, look.x, look.y, look.reflectionZ};
    }
    for (const MinigamePlatformLook& look : looks) {
        for (size_t k = 0; k < 4; ++k) {
            if (look.shown[k] != 0)
                places[placed++] = {look.shown[k], look.cornerX[k % 2], look.cornerY[k % 2],
                                    look.top};
        }
    }
    if (moved > 0) SetPointProperties(property, std::span<const MinigamePointWrite>(moves, moved));
    if (placed > 0)
        PlaceModelNodeSet(std::span<const MinigameModelPlace>(places, placed), rotation, scale);
}
