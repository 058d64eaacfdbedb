// The platform achievements that follow from a granted unlock (ranks,
// guitars, gear) and from the gear counts.
#include <cstdio>
#include <cstring>

#include "data/modules/TQUnlocks.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQStatsReads.h"

namespace Reads = TQStatsReads;

namespace {

// Adds one part, Count or Total, over the three kinds of gear. The sum is kept in 64 bits and
// clamped, so very large stored counts cannot wrap round to a small number.
uint32_t GearCount(const JSONObject* stats, const char* part) {
    uint64_t sum = 0;
    for (const char* name : {"PedalsWon", "AmpsWon", "CabinetsWon"}) {
        // The longest path built here, CabinetsWon.Count, takes 18 bytes with its terminator.
        char path[48];
        std::snprintf(path, sizeof path, "%s.%s", name, part);
        sum += Reads::UInt32At(stats, path);
    }
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// The number after the prefix, the whole rest of the key being digits.
bool RankNumber(const char* key, const char* prefix, int64_t& out) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(key, prefix, length) != 0) return false;
    const char* digits = key + length;
    if (*digits < '0' || *digits > '9') return false;
    out = 0;
    // The value stops growing once it reaches 1000000, so it never passes 9999999 and a very long
    // run of digits cannot overflow it.
    for (; *digits >= '0' && *digits <= '9'; ++digits)
        if (out < 1000000) out = out * 10 + (*digits - '0');
    return true;
}

}  // namespace

void TQStats::ObtainRankAchievement(ITQCareerWorld& world, int32_t player, int32_t rankStep) {
    // Steps 1 to 10 become achievements 22 to 31; a step outside that range is ignored.
    if (rankStep >= 1 && rankStep <= 10) (void)world.ObtainAchievement(player, 21 + rankStep);
}

void TQStats::CheckGearAchievement(ITQCareerWorld& world, int32_t guitarClass, int32_t player) {
    // The counts are refreshed before the class test, so a call for another class still updates
    // its statistics, and the sum below reads current values.
    UpdateGearWonCounts(world, player, guitarClass);
    if (guitarClass != 1) return;
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    if (GearCount(stats.Get(), "Count") >= 50 && !Reads::IsLocked(world, player, "ToneDesigner"))
        (void)world.ObtainAchievement(player, 46);
}

void TQStats::CheckBassGearAchievement(ITQCareerWorld& world, int32_t guitarClass, int32_t player) {
    UpdateGearWonCounts(world, player, guitarClass);
    if (guitarClass != 2) return;
    const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
    const uint32_t total = GearCount(stats.Get(), "Total");
    // "Every piece of bass gear" needs one piece.
    if (total > 0 && GearCount(stats.Get(), "Count") >= total &&
        !Reads::IsLocked(world, player, "ToneDesigner"))
        (void)world.ObtainAchievement(player, 59);
}

void TQStats::OnUnlockGranted(ITQCareerWorld& world, int32_t guitarClass, int32_t player,
                              const char* key) {
    DatabaseService* database = world.GetDatabase();
    if (database == nullptr || key == nullptr) return;
    const JSONObjectPtr entry = TQUnlocks::GetStaticUnlockEntry(*database, key);
    tov::utf8string type;
    if (!TQUnlockEntry::GetUnlockType(entry.Get(), type)) return;
    if (Reads::Named(type, "Guitar")) {
        UpdateGearWonCounts(world, player, guitarClass);
        const JSONObjectPtr stats = Reads::Stats(world, player, guitarClass);
        const uint32_t total = Reads::UInt32At(stats.Get(), "GuitarsWon.Total");
        // The total is tested first because an empty guitar table would otherwise match its own
        // zero count.
        if (total > 0 && Reads::UInt32At(stats.Get(), "GuitarsWon.Count") == total)
            (void)world.ObtainAchievement(player, guitarClass == 2 ? 57 : 45);
    } else if (Reads::Named(type, "Preset") || Reads::Named(type, "Pedal") ||
               Reads::Named(type, "Amp") || Reads::Named(type, "Cabinet")) {
        if (guitarClass == 2) {
            // Achievement 59 depends on the counts checked in this call, while 58 is asked for on
            // any bass gear unlock.
            CheckBassGearAchievement(world, 2, player);
            (void)world.ObtainAchievement(player, 58);
        } else {
            CheckGearAchievement(world, guitarClass, player);
        }
    } else if (Reads::Named(type, "Rank")) {
        int64_t n = 0;
        // Rank n stands for n - 1 completed steps, so rank 1 earns nothing.
        if (!RankNumber(key, guitarClass == 2 ? "BassRank" : "Rank", n) || n < 2) return;
        if (guitarClass == 2) {
            for (int64_t i = 1; i <= n - 1 && i < 10; ++i)
                ObtainRankAchievement(world, player, static_cast<int32_t>(i));
            // The tenth bass step has its own achievement: BassRank11 asks for 22 to 30 in the
            // loop and for 60 here, not 31.
            if (n - 1 >= 10) (void)world.ObtainAchievement(player, 60);
        } else {
            // Lower steps are asked for again each time, so none is missed when ranks are skipped:
            // Rank4 asks for 22, 23 and 24.
            for (int64_t i = 1; i <= n - 1 && i <= 10; ++i)
                ObtainRankAchievement(world, player, static_cast<int32_t>(i));
        }
    }
}
