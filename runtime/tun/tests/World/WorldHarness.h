// A small world for the entity framework's tests: a service manager stepped by
// hand with the message service, the entity manager, the scheduler and the
// flat-model manager, models read from XML text, and native behaviours that
// record what ran.
#pragma once

#include <functional>

#include <string>
#include <vector>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace worldtest {

// The native behaviours of the tests record "<entity low word>:<behaviour>"
// here, with "@<source>" for a source other than "Test".
std::vector<std::string>& Ran();
std::string Label(const tun::Entity* entity, const char* behavior);
// Registers the recording native under "<source>!<name>".
void RegisterRecorder(const char* name, const char* source = "Test");
// The recorder plus a hook that runs after it, until the next World is made.
using Hook = void (*)(tun::Entity* entity, tov::DataStream* arguments);
void RegisterHook(const char* name, Hook hook);

// A model in the flat-model file syntax: "<model ...> body </model>".
std::string ModelXml(const char* name, uint32_t id, const std::string& body);
// A C behaviour of source "Test".
std::string Behavior(const char* name, uint32_t id, const char* traits = "");
std::string Property(const char* name, uint32_t id, const char* type, const char* value,
                     const char* traits = "");

class World {
public:
    // Client role, time 0, every service initialised.
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Reads and publishes a model; fails the test when it does not.
    tun::FlatModel* AddModel(const std::string& xml);
    // Creates, adds and returns an entity of the model (owned unless said).
    tun::EntityPtr Spawn(const char* modelName, bool owned = true);
    // Advances the master time by dt and runs one frame.
    void Frame(double dt = 0.0);
    void Frames(int count, double dt = 0.0);
    double Now() const;

    tov::ServiceManager& Services() { return *m_services; }
    tov::MessageService& Messages() { return *m_messages; }
    tun::EntityManager& Entities() { return *m_entities; }
    tun::Scheduler& Scheduler() { return *m_scheduler; }
    tun::FlatModelManager& Models() { return *m_models; }

private:
    tov::SmartPointer<tov::ServiceManager> m_services;
    tov::SmartPointer<tov::MessageService> m_messages;
    tov::SmartPointer<tun::EntityManager> m_entities;
    tov::SmartPointer<tun::Scheduler> m_scheduler;
    tov::SmartPointer<tun::FlatModelManager> m_models;
};

// Records the entity change messages it hears on the invalid category.
class ChangeListener : public tov::IBase {
    TOV_DECLARE_CLASS(ChangeListener, 0xE0F31001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit ChangeListener(tov::MessageService& messages);
    ~ChangeListener() override;
    void OnChange(tun::EntityChangeMessage* message, const tov::Category& category);
    void OnFactoryResponse(tun::EntityFactoryResponse* message, const tov::Category& category);
    // "added:<low word>", "updated:<low word>", "removed:<low word>"
    std::vector<std::string> heard;
    std::vector<int32_t> factoryResults;
    // Called after each change is heard (a listener that acts on what it hears).
    std::function<void(tun::EntityChangeMessage*)> onHeard;

private:
    tov::MessageService& m_messages;
};

}  // namespace worldtest
