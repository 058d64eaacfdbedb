// The entity world the career benches play in: quiet services holding an
// entity manager, a scheduler and a flat-model manager, with the career's
// record models loaded.
#pragma once

#include <string>

#include "game/career/playnext/TQCareerRecordModels.h"
#include "game/career/playnext/TQPlayNextItems.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tools/worldgen/WorldWriter.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace careerbench {

class QuietManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

inline bool AddModel(tun::FlatModelManager& models, const std::string& xml) {
    tun::FlatModelReader reader(&models);
    tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "bench");
    return model != nullptr && models.AddModel(model);
}

// Starts the services over the two managers and loads the record models.
inline bool StartCareerWorld(QuietManager& services, tun::EntityManager* entities,
                             tun::FlatModelManager* models) {
    services.SetFlags(tun::kRoleClient, true);
    services.RegisterSystemServiceDefault(tov::MessageService::kClassID, new tov::MessageService());
    services.RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
    services.RegisterSystemServiceDefault(tun::Scheduler::kClassID, new tun::Scheduler());
    services.RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
    services.RunUntilAllInitialized();
    for (const TQCareerRecordModel& model : TQCareerRecordModels()) {
        worldgen::FlatModelText text;
        text.name = model.name;
        text.id = model.id;
        for (const TQCareerRecordProperty& property : model.properties)
            text.properties.push_back({property.name, property.id, property.type, property.value, "Mutable"});
        if (!AddModel(*models, worldgen::WriteFlatModel(text))) return false;
    }
    return true;
}

// The answers both career benches give of the session's side: their entity
// world, one display name, no techniques, unlocks or arcade names, guitar
// class 1 and one signed-in player with the profile entity.
class PlayNextWorldBase : public ITQPlayNextWorld {
public:
    tun::EntityManager* GetEntities() override { return entities; }
    tun::FlatModelManager* GetModels() override { return models; }
    tov::utf8string GetArrangementDisplayText(const tov::ID128&) override {
        return tov::utf8string("Generated Song");
    }
    bool GetTechniqueName(int32_t, tov::utf8string&) override { return false; }
    bool GetUnlockTexts(const char*, tov::utf8string&, tov::utf8string&, tov::utf8string&) override {
        return false;
    }
    tov::utf8string GetStrumfairName(const char*) override { return {}; }
    int32_t GetPlayerGuitarClass(int32_t) override { return 1; }
    int32_t GetPlayerIndexOfProfile(tun::Entity*) override { return 0; }
    int32_t GetGuitarClassOfArrangement(const char*) override { return 1; }
    void AddQualifiedSong(int32_t, int32_t) override {}
    tun::Entity* GetProfileEntity(int32_t player) override { return player == 0 ? profile.Get() : nullptr; }

    tun::EntityManager* entities = nullptr;
    tun::FlatModelManager* models = nullptr;
    tun::EntityPtr profile;
};

}  // namespace careerbench
