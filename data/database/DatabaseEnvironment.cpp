// The stand-alone environment of the content database and the profile
// branches of the game's unlock and venue modules.
#include "data/database/DatabaseEnvironment.h"

#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "tov/Services/ServiceManager.h"

void AddModuleProfileBranches(DatabaseService& database) {
    for (int32_t player = 0; player < DatabaseService::kPlayerCount; ++player) {
        JSONObjectPtr profile = database.GetProfile(player);
        if (profile == nullptr) continue;
        JSONObjectPtr unlocks = profile->SetNewObjectMember(JSONKey::Intern("Unlocks"));
        unlocks->SetNewObjectMember(JSONKey::Intern("UnlocksEntries"));
        unlocks->SetNewArrayMember(JSONKey::Intern("PendingEntries"));
        JSONObjectPtr venues = profile->SetNewObjectMember(JSONKey::Intern("Venues"));
        venues->SetNewArrayMember(JSONKey::Intern("Entries"));
    }
    database.AddPersistedProfileMember("Unlocks");
    database.AddPersistedProfileMember("Venues");
}

void StandaloneDatabaseEnvironment::StartProfileModules(DatabaseService& database) {
    AddModuleProfileBranches(database);
}

// The master clock's step since the previous frame, clamped as the session
// clamps its own (at most 1/15 s).
float StandaloneDatabaseEnvironment::GetFrameDelta(tov::ServiceManager* manager) {
    if (manager == nullptr) return 0.0f;
    const double now = manager->GetMasterClock().GetCurrentTime();
    const double previous = m_lastMasterTime;
    m_lastMasterTime = now;
    if (previous < 0.0 || now <= previous) return 0.0f;
    const double delta = now - previous;
    return static_cast<float>(delta < 1.0 / 15.0 ? delta : 1.0 / 15.0);
}
