// A small world of entities: a service manager stepped by hand with the
// message service, the flat-model manager, the scheduler and the entity
// manager, initialised and ready for entities; services under test
// register beside them. Models come from XML text; `Property` writes one
// property element.
#pragma once

#include <string>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace testworld {

class SteppedManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

class ServiceWorld {
public:
    ServiceWorld();
    virtual ~ServiceWorld();
    ServiceWorld(const ServiceWorld&) = delete;
    ServiceWorld& operator=(const ServiceWorld&) = delete;

    // A model of that name and id with the given mixin ids and property
    // elements; false when the text does not read or the id is taken.
    bool AddModel(const std::string& name, uint32_t id, const std::string& body);
    // Made and added to the entity manager; null when either fails.
    tun::EntityPtr Spawn(const char* model);
    // Made only: not yet known to the entity manager.
    tun::EntityPtr Make(const char* model);
    void Frame() { m_services->RunOnce(); }

    tov::ServiceManager& Services() { return *m_services; }
    tun::EntityManager& Entities() { return *m_entities; }
    tov::MessageService& Messages() { return *m_messages; }
    tun::FlatModelManager& Models() { return *m_models; }

private:
    tov::SmartPointer<SteppedManager> m_services;
    tov::SmartPointer<tov::MessageService> m_messages;
    tov::SmartPointer<tun::FlatModelManager> m_models;
    tov::SmartPointer<tun::EntityManager> m_entities;
};

// "<mixin id=... name=.../>" of a model id.
std::string Mixin(uint32_t id);
// "<property id=... name=... type=...>" with one value when `value` is not
// empty.
std::string Property(uint32_t id, const char* type, const std::string& value = "");

}  // namespace testworld
