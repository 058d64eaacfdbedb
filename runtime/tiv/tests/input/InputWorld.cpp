// The input tests' world.
#include "runtime/tiv/tests/input/InputWorld.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/window/MessageQueue.h"
#include "platform/window/WindowClass.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Streams/DataStream.h"

namespace inputworld {

// Stands for the asset locator and never gets ready: the factory manager
// waits for it, and so stays registered without loading anything.
class WaitingLocator : public tov::ISystemService {
    TOV_DECLARE_CLASS(WaitingLocator, 0xE0F3A002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnInit() override { return tov::kStepPending; }
};

}  // namespace inputworld

TOV_IMPLEMENT_CLASS(inputworld::MessageRecorder, tov::IBase)
TOV_IMPLEMENT_CLASS(inputworld::WaitingLocator, tov::ISystemService)

namespace inputworld {

// Run by OnInputNow after it has recorded its call. The InputWorld constructor sets it back to
// null, so a hook does not carry over into the next world.
void (*g_immediateHook)(tun::Entity* entity) = nullptr;

namespace {

// The time that RealTimeClock reads through WorldNow. It moves only in InputWorld::Frame, so no
// time passes between frames. Being shared by the whole file, it allows for one world at a time.
double g_now = 0.0;
double WorldNow() {
    return g_now;
}

class SteppedManager : public tov::ServiceManager {
protected:
    // Sleeping does nothing, so frames run back to back and a test's length does not depend on
    // real time.
    void SystemSleep(uint32_t) override {}
};

// Appends one entry to Calls(), in the order the behaviours run. The arguments are read by
// position: event name, app data, value, then x, y and z, so the order here must match the one in
// which they were written. With no arguments, only the behaviour and the entity are filled in.
void RecordCall(const char* behavior, tun::Entity* entity, tov::DataStream* arguments) {
    Call call;
    call.behavior = behavior;
    call.entity = entity->GetID();
    if (arguments != nullptr) {
        tov::utf8string event;
        // Back to the start of the stream before the first read.
        arguments->Reset();
        arguments->ReadString(event);
        call.event = event.c_str();
        arguments->ReadInt32(call.appData);
        arguments->ReadFloat32(call.value);
        arguments->ReadFloat32(call.x);
        arguments->ReadFloat32(call.y);
        arguments->ReadFloat32(call.z);
    }
    Calls().push_back(call);
}

void OnInput(tun::Entity* entity, tov::DataStream* arguments) {
    RecordCall("OnInput", entity, arguments);
}
void OnOther(tun::Entity* entity, tov::DataStream* arguments) {
    RecordCall("OnOther", entity, arguments);
}
void OnInputNow(tun::Entity* entity, tov::DataStream* arguments) {
    RecordCall("OnInputNow", entity, arguments);
    // The call is recorded before the hook runs, so whatever the hook sets off comes later in
    // Calls().
    if (g_immediateHook != nullptr) g_immediateHook(entity);
}

// Each of these records pairs one message class with the recorder's Hear for that class. A further
// message type needs a record here and a branch in MessageRecorder::OnMessage, or it is written
// down only as "other" with its class id.
const tov::MessageHandler<InputActionMessage, MessageRecorder> s_recordAction(
    InputActionMessage::kClassID, &MessageRecorder::Hear<InputActionMessage>);
const tov::MessageHandler<InputStickMessage, MessageRecorder> s_recordStick(
    InputStickMessage::kClassID, &MessageRecorder::Hear<InputStickMessage>);
const tov::MessageHandler<KeyDownMessage, MessageRecorder> s_recordKeyDown(
    KeyDownMessage::kClassID, &MessageRecorder::Hear<KeyDownMessage>);
const tov::MessageHandler<KeyUpMessage, MessageRecorder> s_recordKeyUp(
    KeyUpMessage::kClassID, &MessageRecorder::Hear<KeyUpMessage>);
const tov::MessageHandler<MouseMoveMessage, MessageRecorder> s_recordMove(
    MouseMoveMessage::kClassID, &MessageRecorder::Hear<MouseMoveMessage>);
const tov::MessageHandler<MouseDownMessage, MessageRecorder> s_recordMouseDown(
    MouseDownMessage::kClassID, &MessageRecorder::Hear<MouseDownMessage>);
const tov::MessageHandler<MouseUpMessage, MessageRecorder> s_recordMouseUp(
    MouseUpMessage::kClassID, &MessageRecorder::Hear<MouseUpMessage>);
const tov::MessageHandler<InputActionMapsLoaded, MessageRecorder> s_recordLoaded(
    InputActionMapsLoaded::kClassID, &MessageRecorder::Hear<InputActionMapsLoaded>);
const tov::MessageHandler<tov::AssetLoadRequest, MessageRecorder> s_recordRequest(
    tov::AssetLoadRequest::kClassID, &MessageRecorder::Hear<tov::AssetLoadRequest>);

// Given to the platform service by the constructor and used again by the destructor to unregister
// the class; both must use the same name.
constexpr const char* kWindowClass = "InputWorldWindow";

}  // namespace

std::vector<Call>& Calls() {
    // Created at first use and shared by every world in the process; the InputWorld constructor
    // empties it, so a test sees only its own calls.
    static std::vector<Call> calls;
    return calls;
}

// Writes the XML of a model with the handler mixin, its three properties and three behaviours. The
// bindings are pairs of event and behaviour parted by spaces. The behaviours take the three ids
// after the model's own: 5000 uses 5000 to 5003, so models that share a world need ids at least 4
// apart. Nothing is escaped, so the names must hold no quotes or other XML special characters.
std::string HandlerModel(const char* name, uint32_t id, const std::string& bindings, bool enabled) {
    std::string sets;
    size_t start = 0;
    // For "Jump=OnInput Duck=OnOther" the first space is at 12, so the first pair is characters 0
    // to 11 and start moves to 13. No space follows, end becomes the length 25, and start at 26
    // ends the loop. An empty string never enters it.
    while (start < bindings.size()) {
        size_t end = bindings.find(' ', start);
        if (end == std::string::npos) end = bindings.size();
        const std::string pair = bindings.substr(start, end - start);
        const size_t equals = pair.find('=');
        // A piece without an equals sign, such as the empty one between two spaces, is passed
        // over.
        if (equals != std::string::npos) {
            sets += "<set index=\"" + pair.substr(0, equals) + "\" value=\"" + pair.substr(equals + 1) + "\"/>";
        }
        start = end + 1;
    }
    // Of the three behaviours only OnInputNow has the Immediate trait, which is why it alone runs
    // inside the call that sends an event.
    return "<model id=\"" + std::to_string(id) + "\" name=\"" + name + "\">"
           "<mixin id=\"" + std::to_string(InputService::kInputHandlerModelID) +
           "\" name=\"InputHandler\" type=\"BuiltinModel\"/>"
           "<property id=\"" + std::to_string(InputHandler::kNormalBindings) +
           "\" name=\"InputBindings\" type=\"AssocString\" source=\"InputHandler\">" + sets + "</property>"
           "<property id=\"" + std::to_string(InputHandler::kImmediateBindings) +
           "\" name=\"ImmediateInputBindings\" type=\"AssocString\" source=\"InputHandler\"/>"
           "<property id=\"" + std::to_string(InputHandler::kEnabled) +
           "\" name=\"InputEnabled\" type=\"Boolean\" source=\"InputHandler\"><set value=\"" +
           (enabled ? "true" : "false") + "\"/></property>"
           "<behavior id=\"" + std::to_string(id + 1) + "\" name=\"OnInput\" type=\"C\" source=\"Test\"><trait value=\"NoBlock\"/></behavior>"
           "<behavior id=\"" + std::to_string(id + 2) + "\" name=\"OnOther\" type=\"C\" source=\"Test\"><trait value=\"NoBlock\"/></behavior>"
           "<behavior id=\"" + std::to_string(id + 3) + "\" name=\"OnInputNow\" type=\"C\" source=\"Test\"><trait value=\"Immediate\"/><trait value=\"NoBlock\"/></behavior>"
           "</model>";
}

// Turns each message into one line of text, the kind first and then its fields, so that tests can
// compare whole lists. The order of the branches matters: a stick message also answers to the
// action message's id and would be written as an action if that were asked first.
void MessageRecorder::OnMessage(tov::IMessage* message, const tov::Category&) {
    // snprintf cuts longer text to 127 characters, so a very long name or URN would not compare
    // equal in full.
    char text[128];
    const tov::ClassID type = message->GetClassID();
    if (auto* stick = tov::QueryInterfaceAs<InputStickMessage>(message)) {
        std::snprintf(text, sizeof(text), "stick:%s:%d:%g:%g:%g", stick->GetName().c_str(),
                      stick->GetAppData(), stick->x, stick->y, stick->z);
    } else if (auto* action = tov::QueryInterfaceAs<InputActionMessage>(message)) {
        std::snprintf(text, sizeof(text), "action:%s:%d:%g", action->GetName().c_str(),
                      action->GetAppData(), action->GetValue());
    } else if (auto* down = tov::QueryInterfaceAs<KeyDownMessage>(message)) {
        std::snprintf(text, sizeof(text), "keydown:%d", down->GetKeyCode());
    } else if (auto* up = tov::QueryInterfaceAs<KeyUpMessage>(message)) {
        std::snprintf(text, sizeof(text), "keyup:%d", up->GetKeyCode());
    } else if (type == MouseMoveMessage::kClassID) {
        auto* move = static_cast<MouseMoveMessage*>(message);
        std::snprintf(text, sizeof(text), "move:%d:%d:%d", move->x, move->y, move->wheel);
    } else if (auto* press = tov::QueryInterfaceAs<MouseDownMessage>(message)) {
        std::snprintf(text, sizeof(text), "mousedown:%d", press->button);
    } else if (auto* release = tov::QueryInterfaceAs<MouseUpMessage>(message)) {
        std::snprintf(text, sizeof(text), "mouseup:%d", release->button);
    } else if (auto* loaded = tov::QueryInterfaceAs<InputActionMapsLoaded>(message)) {
        // Kept in a list of its own, one entry for each "loaded" line; its indexes do not follow
        // those of heard once other messages arrive.
        loadedSuccess.push_back(loaded->GetSuccess());
        std::snprintf(text, sizeof(text), "loaded:%s", loaded->GetURN().c_str());
    } else if (auto* request = tov::QueryInterfaceAs<tov::AssetLoadRequest>(message)) {
        std::snprintf(text, sizeof(text), "request:%s", request->GetURN().c_str());
    } else {
        std::snprintf(text, sizeof(text), "other:%X", type);
    }
    heard.push_back(text);
}

// Builds a service manager with the platform, message, entity, scheduler, model and input
// services, and runs it just until the input service is initialised. The script stands for the
// machine's input, rawInput is passed on to the input service, and assetFactories decides whether
// an asset factory manager exists at all.
InputWorld::InputWorld(const std::string& script, bool rawInput, bool assetFactories)
    : recorder(new MessageRecorder()),
      m_machine(new inputtest::ScriptedMachine(script, false)),
      m_services(new SteppedManager()),
      m_messages(new tov::MessageService()),
      m_models(new tun::FlatModelManager()),
      m_entities(new tun::EntityManager()),
      m_input(new InputService(rawInput, true)) {
    // The clock, the call list and the hook outlive a world, so each new one resets them before
    // any service runs.
    g_now = 0.0;
    tov::RealTimeClock::SetTimeSource(&WorldNow);
    Calls().clear();
    g_immediateHook = nullptr;
    // The source "Test" and these names are the ones HandlerModel writes into its behaviours; the
    // two must change together.
    tun::RegisterNativeBehavior("Test", "OnInput", &OnInput);
    tun::RegisterNativeBehavior("Test", "OnOther", &OnOther);
    tun::RegisterNativeBehavior("Test", "OnInputNow", &OnInputNow);
    tov::SmartPointer<tov::Win32PlatformService> platform(new tov::Win32PlatformService(
        win32::GetModuleHandleA(nullptr), 0, 0, win32::SW_SHOWNORMAL));
    platform->SetClassName(kWindowClass);
    m_services->RegisterSystemService(tov::Win32PlatformService::kClassID, platform,
                                      platform->GetPriority());
    m_services->RegisterSystemServiceDefault(tov::MessageService::kClassID, m_messages);
    m_services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, m_entities);
    tov::SmartPointer<tun::Scheduler> scheduler(new tun::Scheduler());
    m_services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
    m_services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, m_models);
    if (assetFactories) {
        tov::SmartPointer<WaitingLocator> locator(new WaitingLocator());
        m_services->RegisterSystemService(tov::kAssetLocatorServiceClassID, locator, 2110);
        tov::SmartPointer<tov::AssetFactoryManager> factories(new tov::AssetFactoryManager(16, 0, nullptr));
        m_services->RegisterSystemService(tov::AssetFactoryManager::kClassID, factories,
                                          tov::AssetFactoryManager::kPriority);
    }
    m_services->RegisterSystemService(InputService::kClassID, m_input, m_input->GetPriority());
    // Up to the input service's initialisation and no further: its first
    // tick, and the script's first poll, is the test's first frame.
    m_services->RunUntilInitialized(InputService::kClassID);
    // The world takes the service's one observer slot to fill raised. A test that set its own
    // observer there would leave raised empty, so others go through AddEventObserver.
    m_input->SetEventObserver(this);
    m_messages->Subscribe(recorder, &tov::InvalidCategory, 0, false);
    // The recorder hears only the categories it is subscribed to: the invalid one and the input
    // service's own here, others through Listen.
    const tov::Category own = InputService::GetCategory();
    m_messages->Subscribe(recorder, &own, 0, false);
}

InputWorld::~InputWorld() {
    // The service holds a plain pointer to this world, so it is cleared before the shutdown can
    // raise anything more.
    m_input->SetEventObserver(nullptr);
    m_services->ShutdownAndWait();
    // Only after the shutdown, so that the services still run on the stepped clock while they
    // stop.
    tov::RealTimeClock::SetTimeSource(nullptr);
    // The platform service leaves its window: the thread's windows go.
    win32::ResetCurrentThread();
    // Windows refuses to unregister a class while one of its windows exists, so this has to follow
    // the thread reset.
    win32::UnregisterClassA(kWindowClass, win32::GetModuleHandleA(nullptr));
}

void InputWorld::Listen(const tov::Category& category) {
    m_messages->Subscribe(recorder, &category, 0, false);
}

void InputWorld::Frame(double dt) {
    // The clock moves first, so the services see the new time in this round: two frames with a dt
    // of 0.5 run at 0.5 and 1.0.
    g_now += dt;
    m_services->RunOnce();
}

void InputWorld::Frames(int count, double dt) {
    for (int i = 0; i < count; ++i) Frame(dt);
}

double InputWorld::Now() const {
    return g_now;
}

void InputWorld::AddModel(const std::string& xml) {
    tun::FlatModelReader reader(m_models);
    tun::FlatModelPtr model = reader.LoadText(xml.c_str(), "test");
    // ASSERT_NE leaves only this function; the calling test goes on without the model, and its
    // Make then fails as well.
    ASSERT_NE(model, nullptr) << xml;
    EXPECT_TRUE(m_models->AddModel(model)) << xml;
}

tun::EntityPtr InputWorld::Make(const char* model) {
    // Creates the entity without giving it to the entity manager, so a test can look at it before
    // its set is finished and its listeners exist. On failure the test is marked as failed and
    // null is returned.
    tun::EntityPtr entity = m_models->FactoryEntity(model, 0, true);
    EXPECT_NE(entity, nullptr) << model;
    return entity;
}

void InputWorld::Add(const tun::EntityPtr& entity) {
    // Null is passed over, since Make has already reported it; Spawn can therefore chain the two
    // without a check.
    if (entity != nullptr) {
        EXPECT_TRUE(m_entities->AddEntity(entity, nullptr));
    }
}

tun::EntityPtr InputWorld::Spawn(const char* model) {
    tun::EntityPtr entity = Make(model);
    Add(entity);
    return entity;
}

void InputWorld::OnInputEvent(const tov::utf8string& name, int32_t appData, float value, float x,
                              float y, float z) {
    // Stamps the event with the service's own frame number, which lets a test tell which frames
    // were processed and which were skipped.
    raised.push_back(Raised{m_input->GetFrame(), name.c_str(), appData, value, x, y, z});
}

// Wraps the two texts unchanged into a whole action-map file: globalEvents must be complete Event
// elements and listedMaps complete map elements, the last of which ends up on top of the stack. An
// empty listedMaps leaves only the global map.
std::string MapFile(const std::string& globalEvents, const std::string& listedMaps) {
    return "<?xml version=\"1.0\"?>\n<InputServiceBindings>"
           "<GlobalActionMap ActionMapName=\"Global\"><EventsList>" + globalEvents +
           "</EventsList></GlobalActionMap><ActionMapsList>" + listedMaps +
           "</ActionMapsList></InputServiceBindings>";
}

// The attributes are raw XML text with their own quotes, put in after the name; the actions are
// complete elements such as KeyAction returns, and several can be joined.
std::string Event(const std::string& name, const std::string& attributes, const std::string& actions) {
    return "<Event EventName=\"" + name + "\" " + attributes + "><ActionsList>" + actions +
           "</ActionsList></Event>";
}

}  // namespace inputworld
