// The test world: services stepped by hand and recording behaviours.
#include "WorldHarness.h"

#include <gtest/gtest.h>

#include <map>

#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Services/RealTimeClock.h"

TOV_IMPLEMENT_CLASS(worldtest::ChangeListener, tov::IBase)

namespace worldtest {

namespace {

double s_now = 0.0;
double ManualNow() {
    return s_now;
}

std::map<std::string, Hook>& Hooks() {
    static std::map<std::string, Hook> hooks;
    return hooks;
}

void Recorder(tun::Entity* entity, tov::DataStream* arguments) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    const tun::BehaviorDescriptor* behavior =
        running != nullptr ? running->GetCurrentBehavior() : nullptr;
    const char* name = behavior != nullptr ? behavior->GetName().c_str() : "?";
    std::string label = Label(entity, name);
    if (behavior != nullptr && behavior->GetSource() != "Test") {
        label += "@" + std::string(behavior->GetSource().c_str());
    }
    Ran().push_back(label);
    auto hook = Hooks().find(name);
    if (hook != Hooks().end()) hook->second(entity, arguments);
}

class FrameManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

const tov::MessageHandler<tun::EntityChangeMessage, ChangeListener> s_heardAdded(
    tun::kEntityAddedMessage, &ChangeListener::OnChange);
const tov::MessageHandler<tun::EntityChangeMessage, ChangeListener> s_heardUpdated(
    tun::kEntityUpdatedMessage, &ChangeListener::OnChange);
const tov::MessageHandler<tun::EntityChangeMessage, ChangeListener> s_heardRemoved(
    tun::kEntityRemovedMessage, &ChangeListener::OnChange);
const tov::MessageHandler<tun::EntityFactoryResponse, ChangeListener> s_heardFactory(
    tun::EntityFactoryResponse::kClassID, &ChangeListener::OnFactoryResponse);

}  // namespace

std::vector<std::string>& Ran() {
    static std::vector<std::string> ran;
    return ran;
}

std::string Label(const tun::Entity* entity, const char* behavior) {
    return std::to_string(static_cast<uint32_t>(entity->GetID())) + ":" + behavior;
}

void RegisterRecorder(const char* name, const char* source) {
    tun::RegisterNativeBehavior(source, name, &Recorder);
}

void RegisterHook(const char* name, Hook hook) {
    RegisterRecorder(name);
    Hooks()[name] = hook;
}

std::string ModelXml(const char* name, uint32_t id, const std::string& body) {
    return "<model id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + body + "</model>";
}

std::string Behavior(const char* name, uint32_t id, const char* traits) {
    RegisterRecorder(name);
    std::string xml = "<behavior id=\"" + std::to_string(id) + "\" name=\"" + name +
                      "\" type=\"C\" source=\"Test\">";
    std::string list = traits;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) xml += "<trait value=\"" + list.substr(start, end - start) + "\"/>";
        start = end + 1;
    }
    return xml + "</behavior>";
}

std::string Property(const char* name, uint32_t id, const char* type, const char* value,
                     const char* traits) {
    std::string xml = "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" +
                      type + "\"><set value=\"" + value + "\"/>";
    std::string list = traits;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(' ', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) xml += "<trait value=\"" + list.substr(start, end - start) + "\"/>";
        start = end + 1;
    }
    return xml + "</property>";
}

World::World()
    : m_services(new FrameManager()),
      m_messages(new tov::MessageService()),
      m_entities(new tun::EntityManager()),
      m_scheduler(new tun::Scheduler()),
      m_models(new tun::FlatModelManager()) {
    s_now = 0.0;
    tov::RealTimeClock::SetTimeSource(&ManualNow);
    Ran().clear();
    // A hook an earlier test left would run in this one's behaviours.
    Hooks().clear();
    m_services->SetFlags(tun::kRoleClient, true);
    m_services->RegisterSystemServiceDefault(tov::MessageService::kClassID, m_messages);
    m_services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, m_entities);
    m_services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, m_scheduler);
    m_services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, m_models);
    m_services->RunUntilAllInitialized();
}

World::~World() {
    m_services->ShutdownAndWait();
    tov::RealTimeClock::SetTimeSource(nullptr);
}

tun::FlatModel* World::AddModel(const std::string& xml) {
    tun::FlatModelReader reader(m_models);
    tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "test");
    EXPECT_NE(model, nullptr) << xml;
    if (model == nullptr) return nullptr;
    EXPECT_TRUE(m_models->AddModel(model)) << xml;
    return model;
}

tun::EntityPtr World::Spawn(const char* modelName, bool owned) {
    tun::EntityPtr entity = m_models->FactoryEntity(modelName, 0, owned);
    EXPECT_NE(entity, nullptr) << modelName;
    if (entity != nullptr) {
        EXPECT_TRUE(m_entities->AddEntity(entity, nullptr));
    }
    return entity;
}

void World::Frame(double dt) {
    s_now += dt;
    m_services->RunOnce();
}

void World::Frames(int count, double dt) {
    for (int i = 0; i < count; ++i) Frame(dt);
}

double World::Now() const {
    return s_now;
}

ChangeListener::ChangeListener(tov::MessageService& messages) : m_messages(messages) {
    m_messages.Subscribe(this, &tov::InvalidCategory, 0, false);
}

ChangeListener::~ChangeListener() = default;

void ChangeListener::OnChange(tun::EntityChangeMessage* message, const tov::Category&) {
    const char* kind = message->GetClassID() == tun::kEntityAddedMessage     ? "added:"
                       : message->GetClassID() == tun::kEntityUpdatedMessage ? "updated:"
                                                                             : "removed:";
    heard.push_back(kind + std::to_string(static_cast<uint32_t>(message->GetEntity()->GetID())));
    if (onHeard) onHeard(message);
}

void ChangeListener::OnFactoryResponse(tun::EntityFactoryResponse* message, const tov::Category&) {
    factoryResults.push_back(message->GetResult());
}

}  // namespace worldtest
