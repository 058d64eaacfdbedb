// The entity world of the camera and light tests.
#include "runtime/tiv/tests/entityworld/EntityWorld.h"

#include <gtest/gtest.h>

#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/Scheduler.h"

namespace entityworld {

EntityWorld::EntityWorld()
    : m_services(new SteppedManager()),
      m_messages(new tov::MessageService()),
      m_models(new tun::FlatModelManager()),
      m_entities(new tun::EntityManager()) {
    m_services->RegisterSystemServiceDefault(tov::MessageService::kClassID, m_messages);
    m_services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, m_entities);
    tov::SmartPointer<tun::Scheduler> scheduler(new tun::Scheduler());
    m_services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
    m_services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, m_models);
    m_services->RunUntilInitialized(tun::EntityManager::kClassID);
}

EntityWorld::~EntityWorld() { m_services->ShutdownAndWait(); }

void EntityWorld::AddModel(const std::string& name, uint32_t id, const std::string& body) {
    const std::string xml =
        "<model id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + body + "</model>";
    tun::FlatModelReader reader(m_models);
    tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "test");
    ASSERT_NE(model, nullptr) << xml;
    EXPECT_TRUE(m_models->AddModel(model)) << xml;
}

tun::EntityPtr EntityWorld::Spawn(const char* model) {
    tun::EntityPtr entity = m_models->FactoryEntity(model, 0, true);
    EXPECT_NE(entity, nullptr) << model;
    if (entity != nullptr) {
        EXPECT_TRUE(m_entities->AddEntity(entity, nullptr));
    }
    return entity;
}

tun::EntityPtr EntityWorld::Make(const char* model) {
    tun::EntityPtr entity = m_models->FactoryEntity(model, 0, true);
    EXPECT_NE(entity, nullptr) << model;
    return entity;
}

std::string Mixin(uint32_t id) {
    return "<mixin id=\"" + std::to_string(id) + "\" name=\"Mixin" + std::to_string(id) + "\"/>";
}

std::string Property(uint32_t id, const char* type, const std::string& value) {
    std::string element = "<property id=\"" + std::to_string(id) + "\" name=\"P" +
                          std::to_string(id) + "\" type=\"" + type + "\">";
    if (!value.empty()) element += "<set value=\"" + value + "\"/>";
    return element + "</property>";
}

}  // namespace entityworld
