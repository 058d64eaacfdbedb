// The entity world the career benches play in: quiet services holding an
// entity manager, a scheduler and a flat-model manager, with the career's
// record models loaded.
#pragma once

#include <string>

#include "game/career/playnext/TQCareerRecordModels.h"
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

}  // namespace careerbench
