// The platform-number model pools.
#include "game/minigames/climber/ScaleClimberNumbers.h"

#include <string>

#include "game/minigames/common/MinigameConfig.h"
#include "tov/Log/Log.h"

namespace {

// Fills fixed pools of model handles and deals them out in rotation, so that platforms showing the
// same number draw different copies. Load has to run first, because until then the Next calls
// yield 0. A handle of 0 marks an empty slot, which a later Load tries again.
template <size_t N>
void Fill(ITQMinigameServices& services, const char* name, std::array<uint32_t, N>& slots) {
    bool empty = false;
    for (uint32_t slot : slots) empty = empty || slot == 0;
    // With no empty slot left the file is not touched, so a repeated Load costs just this scan.
    if (!empty) return;
    const tov::utf8string path = ScaleClimberNumberPools::Path(name);
    bool said = false;
    for (uint32_t& slot : slots) {
        if (slot != 0) continue;
        slot = services.LoadModelFile(path.c_str());
        if (slot == 0 && !said) {
            TOV_LOG(tov::kLogErr2, "climber: the number model %s does not load; its platforms show no number",
                    path.c_str());
            said = true;
        }
    }
}

// An empty slot is handed out as 0 and still takes its turn. With five copies the index goes 3, 4,
// 0.
template <size_t N>
uint32_t Next(const std::array<uint32_t, N>& slots, size_t& next) {
    const uint32_t copy = slots[next];
    next = (next + 1) % N;
    return copy;
}

}  // namespace

tov::utf8string ScaleClimberNumberPools::Path(const char* name) {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/Ninjia/PlatformNumber_Temp/",
                                 (std::string(name) + ".kyf").c_str());
}

void ScaleClimberNumberPools::Load(ITQMinigameServices& services) {
    // Zero has a negative pool too, read from "-0".
    for (int32_t n = 0; n <= kHighest; ++n) {
        Fill(services, std::to_string(n).c_str(), numbers[size_t(n)]);
        Fill(services, ("-" + std::to_string(n)).c_str(), negatives[size_t(n)]);
    }
    Fill(services, "positive", positives);
    Fill(services, "negative", minuses);
}

uint32_t ScaleClimberNumberPools::NextNumber(int32_t number, bool negative) {
    // Keeps the index inside the arrays, which hold kHighest + 1 pools.
    if (number < 0 || number > kHighest) return 0;
    const size_t n = size_t(number);
    return negative ? Next(negatives[n], nextNegative[n]) : Next(numbers[n], nextNumber[n]);
}

uint32_t ScaleClimberNumberPools::NextSign(bool positive) {
    return positive ? Next(positives, nextPositive) : Next(minuses, nextMinus);
}

ScaleClimberNumberPools& GetNumberPools() {
    static ScaleClimberNumberPools pools;
    return pools;
}
