// The scale climber's platform-number models: five copies of each fret
// number 0..20 and of its negative, twenty of the plus and of the minus
// sign, read once per program run from the model files and handed out in
// turn to the platforms (a copy comes back round after its pool's size).
// Process-wide; tests clear it. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "game/minigames/framework/MinigameServices.h"

class ScaleClimberNumberPools {
public:
    static constexpr int32_t kHighest = 20;
    static constexpr size_t kCopies = 5;
    static constexpr size_t kSignCopies = 20;

    // Reads every file whose slots are empty; a file that does not load
    // leaves its slots empty with one log line.
    void Load(ITQMinigameServices& services);
    // The next copy of the number's model (negative: "-n"); 0 above 20, for
    // a negative number or an empty slot.
    uint32_t NextNumber(int32_t number, bool negative);
    // The next copy of "positive.kyf" or "negative.kyf"; 0 when empty.
    uint32_t NextSign(bool positive);
    void Clear() { *this = ScaleClimberNumberPools(); }
    // The file of a model name ("7", "-7", "positive"): under the game's
    // data folder, native separators.
    static tov::utf8string Path(const char* name);

    std::array<std::array<uint32_t, kCopies>, kHighest + 1> numbers{};
    std::array<std::array<uint32_t, kCopies>, kHighest + 1> negatives{};
    std::array<uint32_t, kSignCopies> positives{};
    std::array<uint32_t, kSignCopies> minuses{};
    std::array<size_t, kHighest + 1> nextNumber{};
    std::array<size_t, kHighest + 1> nextNegative{};
    size_t nextPositive = 0;
    size_t nextMinus = 0;
};

ScaleClimberNumberPools& GetNumberPools();
