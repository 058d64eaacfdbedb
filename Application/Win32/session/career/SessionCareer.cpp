#include "Application/Win32/session/career/SessionCareer.h"

#include "Application/Win32/session/inputs/SessionPlayerOptions.h"
#include "data/database/DatabaseScriptTable.h"
#include "game/career/TQCareerPort.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQTimeline.h"
#include "tov/System/PreciseTimer.h"

DatabaseService* TQSessionCareerWorld::GetDatabase() { return GetDatabaseService(); }

int32_t TQSessionCareerWorld::GetPlayerGuitarClass(int32_t player) {
    return TQGetPlayerGuitarClass(player);
}

double TQSessionCareerWorld::NowSeconds() { return tov::GetSystemTimeInSec(); }

namespace {

TQSessionCareerWorld g_careerWorld;
TQCareerPort g_careerPort(g_careerWorld);

}  // namespace

ITQCareerWorld& TQGetSessionCareerWorld() { return g_careerWorld; }
void TQInstallSessionCareer() { TQSetCareerPort(&g_careerPort); }
void TQRemoveSessionCareer() { TQSetCareerPort(nullptr); }

void TQSessionAddAwardPoints(int32_t player, const char* key, bool once) {
    if (!TQStats::IsAcceptableAwardKey(key)) return;
    if (once)
        TQStats::AddPointsFromTemplate(g_careerWorld, player, key);
    else
        TQStats::AddRepeatablePointsFromTemplate(g_careerWorld, player, key);
}

void TQSessionCareerProfileReady(int32_t player) {
    for (int32_t guitarClass = 1; guitarClass <= 2; ++guitarClass) {
        TQStats::InitRank(g_careerWorld, player, guitarClass);
        TQTimeline::EnsureSession({g_careerWorld, player, guitarClass});
    }
}
