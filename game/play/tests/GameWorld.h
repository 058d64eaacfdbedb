// A small world for the tests of games and of the session that runs them: a
// service manager stepped by hand on a manual master clock, with the message
// service and the entity framework; models read from XML text; native
// behaviours that record the events the scripts would have answered.
// Header only, so the session's tests share it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

namespace gameworld {

inline double& ManualTime() {
    static double now = 0.0;
    return now;
}

inline double ManualNow() {
    return ManualTime();
}

// "<behaviour>" for every recorded behaviour that ran, with the first string
// argument after a space when the event carried one.
inline std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

inline void Record(tun::Entity*, tov::DataStream* arguments) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    const tun::BehaviorDescriptor* behavior =
        running != nullptr ? running->GetCurrentBehavior() : nullptr;
    std::string line = behavior != nullptr ? behavior->GetName().c_str() : "?";
    tov::utf8string text;
    if (arguments != nullptr && arguments->ReadString(text))
        line += " " + std::string(text.c_str());
    Heard().push_back(line);
}

// A recorded behaviour of the model file syntax.
inline std::string Behavior(const char* name, uint32_t id) {
    tun::RegisterNativeBehavior("GameTest", name, &Record);
    return "<behavior id=\"" + std::to_string(id) + "\" name=\"" + name +
           "\" type=\"C\" source=\"GameTest\"></behavior>";
}

inline std::string Property(uint32_t id, const char* name, const char* type, const char* value) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"><set value=\"" + value + "\"/><trait value=\"Mutable\"/></property>";
}

inline std::string Model(const char* name, uint32_t id, const std::string& body) {
    return "<model id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + body + "</model>";
}

class FrameManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

class World {
public:
    World()
        : services(new FrameManager()),
          messages(new tov::MessageService()),
          entities(new tun::EntityManager()),
          scheduler(new tun::Scheduler()),
          models(new tun::FlatModelManager()) {
        ManualTime() = 0.0;
        tov::RealTimeClock::SetTimeSource(&ManualNow);
        Heard().clear();
        services->SetFlags(tun::kRoleClient, true);
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
    }
    ~World() {
        services->ShutdownAndWait();
        tov::RealTimeClock::SetTimeSource(nullptr);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    void Start() { services->RunUntilAllInitialized(); }

    tun::FlatModel* AddModel(const std::string& xml) {
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "test");
        EXPECT_NE(model, nullptr) << xml;
        if (model == nullptr) return nullptr;
        EXPECT_TRUE(models->AddModel(model)) << xml;
        return model;
    }

    tun::EntityPtr Spawn(const char* modelName) {
        tun::EntityPtr entity = models->FactoryEntity(modelName, 0, true);
        EXPECT_NE(entity, nullptr) << modelName;
        if (entity != nullptr) {
            EXPECT_TRUE(entities->AddEntity(entity, nullptr));
        }
        return entity;
    }

    // Advances the master clock by dt seconds and runs one frame.
    void Frame(double dt = 0.0) {
        ManualTime() += dt;
        services->RunOnce();
    }

    tov::SmartPointer<FrameManager> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::Scheduler> scheduler;
    tov::SmartPointer<tun::FlatModelManager> models;
};

}  // namespace gameworld
