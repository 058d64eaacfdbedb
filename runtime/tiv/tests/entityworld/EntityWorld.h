// A small world of entities for the camera and light tests: a service
// manager stepped by hand with the message service, the flat-model manager,
// the scheduler and the entity manager, initialised and ready for entities;
// services under test register beside them.
// Models come from XML text; `Property` writes one property element.
#pragma once

#include <string>

#include "runtime/tiv/render/RenderService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace entityworld {

class SteppedManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// A render service whose renderer the test gives it (SetRenderer) instead
// of making one at start-up.
class GivenRenderService : public RenderService {
public:
    int32_t OnPreInit() override { return tov::kPreInitSucceeded; }
    int32_t OnInit() override { return tov::kStepComplete; }
};

class EntityWorld {
public:
    EntityWorld();
    ~EntityWorld();
    EntityWorld(const EntityWorld&) = delete;
    EntityWorld& operator=(const EntityWorld&) = delete;

    // A model of that name and id with the given mixin ids and property
    // elements.
    void AddModel(const std::string& name, uint32_t id, const std::string& body);
    // Made and added to the entity manager.
    tun::EntityPtr Spawn(const char* model);
    // Made only: not yet known to the entity manager.
    tun::EntityPtr Make(const char* model);
    void Frame() { m_services->RunOnce(); }

    tov::ServiceManager& Services() { return *m_services; }
    tun::EntityManager& Entities() { return *m_entities; }
    tov::MessageService& Messages() { return *m_messages; }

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

}  // namespace entityworld
