// The small world of entities.
#include "runtime/tiv/testworld/ServiceWorld.h"

#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/Scheduler.h"

namespace testworld {

ServiceWorld::ServiceWorld()
    : m_services(new SteppedManager()),
      m_messages(new tov::MessageService()),
      m_models(new tun::FlatModelManager()),
      m_entities(new tun::EntityManager()) {
    m_services->RegisterSystemServiceDefault(tov::MessageService::kClassID, m_messages);
    m_services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, m_entities);
    // No member keeps the scheduler; it is reached through the service manager.
    tov::SmartPointer<tun::Scheduler> scheduler(new tun::Scheduler());
    m_services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
    m_services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, m_models);
    // All services are registered before the first step, and the constructor returns only after
    // this run, so entities can be added right away.
    m_services->RunUntilInitialized(tun::EntityManager::kClassID);
}

// The destructor's body runs before the members are released, so the services shut down while the
// world still holds them.
ServiceWorld::~ServiceWorld() { m_services->ShutdownAndWait(); }

// Name and body go into the XML unescaped, so they must already be valid there. A text that does
// not read gives a null model, and the check stops it from reaching AddModel.
bool ServiceWorld::AddModel(const std::string& name, uint32_t id, const std::string& body) {
    const std::string xml =
        "<model id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + body + "</model>";
    tun::FlatModelReader reader(m_models);
    tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "test");
    return model != nullptr && m_models->AddModel(model);
}

tun::EntityPtr ServiceWorld::Spawn(const char* model) {
    tun::EntityPtr entity = m_models->FactoryEntity(model, 0, true);
    // An entity the manager does not accept is not handed out, so a non-null result is always a
    // registered one.
    if (entity == nullptr || !m_entities->AddEntity(entity, nullptr)) return nullptr;
    return entity;
}

tun::EntityPtr ServiceWorld::Make(const char* model) { return m_models->FactoryEntity(model, 0, true); }

std::string Mixin(uint32_t id) {
    return "<mixin id=\"" + std::to_string(id) + "\" name=\"Mixin" + std::to_string(id) + "\"/>";
}

// The name comes from the id, so id 5 is named P5. An empty value leaves out the set element
// altogether instead of writing an empty one.
std::string Property(uint32_t id, const char* type, const std::string& value) {
    std::string element = "<property id=\"" + std::to_string(id) + "\" name=\"P" +
                          std::to_string(id) + "\" type=\"" + type + "\">";
    if (!value.empty()) element += "<set value=\"" + value + "\"/>";
    return element + "</property>";
}

}  // namespace testworld
