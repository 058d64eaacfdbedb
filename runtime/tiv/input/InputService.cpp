// The input service: its life cycle, the action-map file, the frame's
// processing, raw messages and the listener registry.
//
// Index: [Life cycle]; [Action maps]; [Frame]; [Events and listeners].
#include "runtime/tiv/input/InputService.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>

#include "engine/input/di8/KyDI8InputSystem.h"
#include "runtime/tiv/input/InputHandler.h"
#include "runtime/tiv/input/InputMessages.h"
#include "runtime/tiv/input/InputNameTables.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/GenericAssetFactory.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"
#include "tov/System/XmlText.h"

// Turns the state of keyboard, mouse and pads into named events and hands them to the rest of the
// program. OnPreInit collects the window and the message service, OnInit opens the devices and
// requests the action-map file, and the answer arrives later as a message that ends in
// ParseActionMaps. Each OnTick polls the devices and lets the global map and the top map of the
// stack process the frame. Fired events go through SendActionEvent or SendStickEvent to a message
// category, the observers and the listeners. The maps are owned here; the stack merely points at
// them.
TOV_IMPLEMENT_CLASS(InputService, tov::ISystemService)

namespace {

// The answers to the action-map request, on the service's category.
const tov::MessageHandler<tov::AssetLoadResponse, InputService>
    InputServiceHandleAssetLoadResponse(tov::AssetLoadResponse::kClassID,
                                        &InputService::HandleAssetLoadResponse);
// A generic response has a class id of its own and so needs its own record; both handlers end in
// the same code.
const tov::MessageHandler<tov::GenericAssetLoadResponse, InputService>
    InputServiceHandleGenericAssetLoadResponse(tov::GenericAssetLoadResponse::kClassID,
                                               &InputService::HandleGenericAssetLoadResponse);

// Parameters of the action-map factory (passed on as given).
constexpr bool kAppendNul = true;
constexpr uint32_t kActionMapReadSize = 0x4FFFFFF;

// Keys the Tab guard watches.
constexpr int32_t kGuardKeys[] = {KyInputKeyboard::kLeftWindows, KyInputKeyboard::kRightWindows,
                                  KyInputKeyboard::kLeftShift, KyInputKeyboard::kRightShift};

// Posts and releases a message made here.
void PostOnce(tov::MessageService* messages, tov::IMessage* message, const tov::Category& category) {
    // Holds a reference for the length of the call, so a message made with new is released even
    // when there is no message service. A message the caller also holds survives, since the count
    // lives in the message.
    const tov::IMessagePtr held(message);
    if (messages != nullptr) messages->PostNextTick(message, category, false);
}

}  // namespace

//===-- [Life cycle] -----------------------------------------------------===//

InputService::InputService(bool postRawInput, bool sendToEventCategories)
    : m_sendToEventCategories(sendToEventCategories), m_postRawInput(postRawInput) {
    m_priority = kPriority;
}

// ClearActionMaps must run because the vector holds raw pointers and would not delete the maps
// itself. After OnShutdown it finds the vector empty and does no harm.
InputService::~InputService() {
    m_listeners.clear();
    m_inputSystem = nullptr;
    ClearActionMaps();
}

// Called from both OnPreInit and OnInit. The flag makes the second call do nothing, unless the
// message service was not there the first time.
void InputService::Subscribe() {
    if (m_messageService == nullptr || m_subscribed) return;
    const tov::Category own = GetCategory();
    m_messageService->Subscribe(this, &own, 0, false);
    m_subscribed = true;
}

// Succeeds even when a service is not found; OnInit checks what it cannot do without.
int32_t InputService::OnPreInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kPreInitSucceeded;
    // Pre-initialised before us (6500): its window exists.
    if (auto* platform = services->GetSystemServiceAs<tov::Win32PlatformService>()) {
        m_instance = platform->GetInstance();
        m_window = platform->GetWindow();
    }
    m_messageService = services->GetSystemServiceAs<tov::MessageService>();
    Subscribe();
    if (auto* models = services->GetSystemServiceAs<tun::FlatModelManager>()) {
        models->RegisterBuiltinModel("InputHandler", kInputHandlerModelID, &InputHandler::Create);
    }
    return tov::kPreInitSucceeded;
}

int32_t InputService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    m_messageService = services->GetSystemServiceAs<tov::MessageService>();
    if (m_messageService == nullptr || m_instance == win32::ModuleHandle{} ||
        m_window == win32::kNoWindow) {
        return tov::kStepFailed;
    }
    Subscribe();
    // The factory is kept only if its registration succeeds. A set pointer therefore means
    // "registered", which LoadActionMapAsset and OnShutdown both rely on. Without it the service
    // still starts, but loads no maps.
    if (m_actionMapFactory == nullptr &&
        services->GetSystemServiceAs<tov::AssetFactoryManager>() != nullptr) {
        tov::SmartPointer<tov::GenericAssetFactory> factory(
            new tov::GenericAssetFactory(kAppendNul, kActionMapReadSize));
        if (tov::AssetFactoryManager::RegisterAssetFactory(GetCategory(), factory.Get())) {
            m_actionMapFactory = factory;
        }
    }
    {
        KyDI8InputSystem::DI8CreateParams params;
        params.keyboardFlags = KyInputSystem::kNonExclusive | KyInputSystem::kForeground;
        params.mouseFlags = KyInputSystem::kNonExclusive | KyInputSystem::kForeground;
        params.gamePadCount = 4;
        // The range is symmetric, so the middle of an axis is 0.
        params.axisMin = -127;
        params.axisMax = 127;
        params.instance = m_instance;
        params.window = m_window;
        m_inputSystem = KyDI8InputSystem::Create(&params);
    }
    if (m_inputSystem == nullptr) return tov::kStepFailed;
    const KyInputResult enumeration = m_inputSystem->CheckEnumeration();
    // Mouse and keyboard are both required: if either does not open, the step fails. No pad is
    // asked for here.
    if (enumeration == kKyInputNoEnumerationPending || enumeration == kKyInputEnumerationRefused ||
        m_inputSystem->OpenMouse() == nullptr || m_inputSystem->OpenKeyboard() == nullptr) {
        return tov::kStepFailed;
    }
    // Comes last, when the devices are known to work. The step completes without waiting for the
    // file, and without a setting the service runs with no maps from a file.
    if (auto* config = services->GetSystemServiceAs<tov::IConfigManager>()) {
        const tov::utf8string urn = config->GetValueString(kActionMapSetting);
        if (!urn.empty()) LoadActionMapAsset(urn);
    }
    return tov::kStepComplete;
}

// Undoes OnInit and the subscription. Each part is guarded or harmless when empty, so a second
// call does nothing more. With the input system gone, a later OnTick answers kStepFailed.
int32_t InputService::OnShutdown() {
    if (m_actionMapFactory != nullptr) {
        tov::AssetFactoryManager::UnregisterAssetFactory(GetCategory());
        m_actionMapFactory = nullptr;
    }
    m_inputSystem = nullptr;
    ClearActionMaps();
    if (m_subscribed && m_messageService != nullptr) {
        const tov::Category own = GetCategory();
        m_messageService->Unsubscribe(this, &own, false);
    }
    m_subscribed = false;
    return tov::kStepComplete;
}

//===-- [Action maps] ----------------------------------------------------===//

bool InputService::LoadActionMapAsset(const tov::utf8string& urn) {
    // Accepts "urn:" anywhere in the text, not just at its start; a bare "maps.xml" is refused.
    if (std::strstr(urn.c_str(), "urn:") == nullptr || m_actionMapFactory == nullptr) return false;
    // The request carries the service's own category, the one the factory is registered for and
    // the service is subscribed to. True means no more than that the request was made: the outcome
    // comes later as InputActionMapsLoaded.
    tov::SmartPointer<tov::AssetLoadRequest> request(
        new tov::AssetLoadRequest(urn, GetCategory(), tov::utf8string(), true, false, false));
    request->SetContext("InputService");
    PostOnce(m_messageService, request.Get(), tov::AssetFactoryManagerCategory);
    return true;
}

void InputService::HandleAssetLoadResponse(tov::AssetLoadResponse* response,
                                           const tov::Category&) {
    if (response == nullptr) return;
    // Starts out as a success, and each failing path below turns it round. One message is thus
    // posted for every response, whatever its result.
    tov::SmartPointer<InputActionMapsLoaded> loaded(
        new InputActionMapsLoaded(response->GetURN(), true));
    if (response->GetResult() != tov::kAssetLoadLoaded) {
        loaded->SetSuccess(false);
    } else {
        // A response of another class leaves text null, which ParseActionMaps answers with false.
        // The data is read as a C string, so it must end in a nul.
        const auto* generic = tov::QueryInterfaceAs<tov::GenericAssetLoadResponse>(response);
        const char* text =
            generic != nullptr ? reinterpret_cast<const char*>(generic->GetData()) : nullptr;
        if (!ParseActionMaps(response->GetURN().c_str(), text)) loaded->SetSuccess(false);
    }
    PostOnce(m_messageService, loaded.Get(), GetCategory());
}

void InputService::HandleGenericAssetLoadResponse(tov::GenericAssetLoadResponse* response,
                                                  const tov::Category& category) {
    HandleAssetLoadResponse(response, category);
}

void InputService::ClearActionMaps() {
    // Each map is deleted once, through the owning list. The stack holds the same pointers and has
    // to be emptied too, or the next frame would process a deleted map.
    for (InputActionMap* map : m_actionMaps) delete map;
    m_actionMaps.clear();
    m_globalMap.ClearEvents();
    m_mapStack.clear();
}

// Checks the document's outline before touching the present maps, so a file refused up to that
// point leaves them working. Once they are cleared, individual maps that do not load are dropped
// and the rest still count.
bool InputService::ParseActionMaps(const char* documentName, const char* text) {
    // Names are written back as they were read: only text that is UTF-8
    // reads back the same.
    if (text == nullptr || !tov::IsWellFormedUtf8(text)) return false;
    TiXmlDocument document(documentName != nullptr ? documentName : "");
    if (!tov::ParseXmlText(document, text, documentName)) return false;
    // The XML declaration must be the very first node; a comment ahead of it makes the file fail.
    const TiXmlNode* first = document.FirstChild();
    const TiXmlDeclaration* declaration = first != nullptr ? first->ToDeclaration() : nullptr;
    if (declaration == nullptr || std::strcmp(declaration->Version(), "1.0") != 0) return false;
    const TiXmlElement* bindings = document.FirstChildElement("InputServiceBindings");
    const TiXmlElement* list =
        bindings != nullptr ? bindings->FirstChildElement("ActionMapsList") : nullptr;
    const TiXmlElement* global =
        bindings != nullptr ? bindings->FirstChildElement("GlobalActionMap") : nullptr;
    if (list == nullptr || global == nullptr) return false;
    // A global map that cannot be read must not cost the maps that work.
    if (global->Attribute("ActionMapName") == nullptr ||
        global->FirstChildElement("EventsList") == nullptr) {
        return false;
    }
    const InputNameTables tables;
    // From here the old maps are gone. If the global map then fails to load, the list and the
    // stack stay empty.
    ClearActionMaps();
    if (!m_globalMap.Load(*global, tables)) return false;
    // Takes every child element, whatever its tag, and passes over those without a name. If the
    // second of three maps fails, the first and third remain and the result is still true.
    for (const TiXmlElement* element = list->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        const char* name = element->Attribute("ActionMapName");
        if (name == nullptr) continue;
        auto* map = new InputActionMap(name);
        if (map->Load(*element, tables)) {
            m_actionMaps.push_back(map);
            // The last map loaded ends on top of the stack, and ProcessActionMaps runs just that
            // one beside the global map.
            m_mapStack.push_back(map);
        } else {
            delete map;
        }
    }
    return true;
}

//===-- [Frame] ----------------------------------------------------------===//

bool InputService::TabGuard() const {
    // Needs an input system; OnTick has checked for it before the call.
    const KyInputKeyboard* keyboard = m_inputSystem->GetKeyboard();
    if (keyboard == nullptr) return false;
    const int32_t tab = KyInputKeyboard::kTab;
    // True only in a frame in which Tab changes. With Shift held, the frame where Tab goes down
    // and the frame where it comes up are guarded, while those between them, with Tab simply held,
    // are not.
    if (keyboard->IsKeyDown(tab) == keyboard->WasKeyDown(tab)) return false;
    for (int32_t key : kGuardKeys) {
        if (keyboard->IsKeyDown(key)) return true;
    }
    return false;
}

// Answers kStepPending after every frame, a guarded one included; kStepFailed means there is no
// input system.
int32_t InputService::OnTick() {
    if (m_inputSystem == nullptr) return tov::kStepFailed;
    ++m_frame;
    // Polling comes before everything else, since the guard, the maps and the raw messages all
    // read the state it leaves. After a loss the frame carries on rather than ending here.
    if (m_inputSystem->PollDevices() == kKyInputDeviceLost) m_inputSystem->ReacquireDevices();
    // Tab with Shift or Windows switches windows: the frame is not the game's.
    if (TabGuard()) return tov::kStepPending;
    const tov::ServiceManager* services = GetManager();
    const float time =
        services != nullptr ? static_cast<float>(services->GetMasterClock().GetCurrentTime()) : 0.0f;
    ProcessActionMaps(time);
    if (m_postRawInput) PostRawInputMessages();
    return tov::kStepPending;
}

// The global map goes first. Maps lower in the stack do not run at all.
void InputService::ProcessActionMaps(float time) {
    m_globalMap.Process(*this, time);
    if (!m_mapStack.empty() && m_mapStack.back() != nullptr) m_mapStack.back()->Process(*this, time);
}

void InputService::PostRawInputMessages() {
    if (m_inputSystem == nullptr) return;
    const tov::Category destination = tov::InvalidCategory;
    if (const KyInputKeyboard* keyboard = m_inputSystem->GetKeyboard()) {
        // Key codes start at 1, so 0 is never asked for.
        for (int32_t key = 1; key <= KyInputKeyboard::kMaxKeyCode; ++key) {
            if (keyboard->IsKeyPressed(key)) PostOnce(m_messageService, new KeyDownMessage(key), destination);
            if (keyboard->IsKeyReleased(key)) PostOnce(m_messageService, new KeyUpMessage(key), destination);
        }
    }
    const KyInputMouse* mouse = m_inputSystem->GetMouse();
    if (mouse == nullptr) return;
    // One message covers all three axes if any of them moved: turning the wheel alone sends x = 0
    // and y = 0 with the wheel value. A mouse at rest sends nothing.
    if (mouse->GetAxis(0) != 0 || mouse->GetAxis(1) != 0 || mouse->GetAxis(2) != 0) {
        PostOnce(m_messageService,
                 new MouseMoveMessage(mouse->GetAxis(0), mouse->GetAxis(1), mouse->GetAxis(2)),
                 destination);
    }
    for (int32_t button = 0; button < 3; ++button) {
        if (mouse->GetButtonState(button)->WasPressed()) {
            PostOnce(m_messageService, new MouseDownMessage(button), destination);
        }
    }
    // A second pass, so that all presses of a frame are posted before its releases.
    for (int32_t button = 0; button < 3; ++button) {
        if (mouse->GetButtonState(button)->WasReleased()) {
            PostOnce(m_messageService, new MouseUpMessage(button), destination);
        }
    }
}

//===-- [Events and listeners] -------------------------------------------===//

void InputService::AddEventObserver(IInputEventObserver* observer) {
    // An observer added twice is still called once per event, and one removal is enough.
    if (observer != nullptr &&
        std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void InputService::RemoveEventObserver(IInputEventObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

// The category message is posted for the next tick, while observers are called at once, before any
// listener. The message needs both the setting and a valid category; observers and listeners are
// served regardless. The zero coordinates look the same to them as a stick event at the origin.
void InputService::SendActionEvent(const tov::utf8string& eventName, int32_t appData, float value,
                                   const tov::Category& category) {
    if (m_sendToEventCategories && IsValidInputCategory(category.GetValue())) {
        PostOnce(m_messageService, new InputActionMessage(eventName, appData, value, 0), category);
    }
    if (m_observer != nullptr) m_observer->OnInputEvent(eventName, appData, value, 0.0f, 0.0f, 0.0f);
    // Walks the live vector, so an observer must not add or remove observers from inside
    // OnInputEvent.
    for (IInputEventObserver* observer : m_observers)
        observer->OnInputEvent(eventName, appData, value, 0.0f, 0.0f, 0.0f);
    DispatchToListeners(eventName, appData, value, 0.0f, 0.0f, 0.0f);
}

// Follows the same order as SendActionEvent, with real coordinates and a message class that
// carries them.
void InputService::SendStickEvent(const tov::utf8string& eventName, int32_t appData, float value,
                                  const tov::Category& category, float x, float y, float z) {
    if (m_sendToEventCategories && IsValidInputCategory(category.GetValue())) {
        PostOnce(m_messageService, new InputStickMessage(eventName, appData, value, x, y, z, 0),
                 category);
    }
    if (m_observer != nullptr) m_observer->OnInputEvent(eventName, appData, value, x, y, z);
    for (IInputEventObserver* observer : m_observers)
        observer->OnInputEvent(eventName, appData, value, x, y, z);
    DispatchToListeners(eventName, appData, value, x, y, z);
}

// Ids are unique, but the name narrows the search to its own entries. The pointer holds until that
// entry is erased.
const InputEventListener* InputService::FindListener(const tov::utf8string& eventName,
                                                     uint32_t listenerId) const {
    const auto [first, last] = m_listeners.equal_range(eventName);
    for (auto it = first; it != last; ++it) {
        if (it->second.listenerId == listenerId) return &it->second;
    }
    return nullptr;
}

void InputService::DispatchToListeners(const tov::utf8string& eventName, int32_t appData,
                                       float value, float x, float y, float z) {
    const auto [first, last] = m_listeners.equal_range(eventName);
    if (first == last) return;
    tov::ServiceManager* services = GetManager();
    tun::EntityManager* entities =
        services != nullptr ? services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    if (entities == nullptr) return;
    // A behaviour called at once may add or remove listeners: the ids are
    // taken first, and each is looked up again before its call.
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> nested;
    // The outermost dispatch reuses the member vector and its memory. A dispatch started from
    // inside a behaviour takes the local one, because the outer loop is still reading the member.
    auto& ids = m_dispatchDepth == 0 ? m_dispatch : nested;
    ids.clear();
    for (auto it = first; it != last; ++it) ids.push_back(it->second.listenerId);
    ++m_dispatchDepth;
    for (size_t i = 0; i < ids.size(); ++i) {
        // A listener removed by an earlier call is skipped here. One added during the loop is not
        // among the ids and first hears the next event.
        const InputEventListener* listener = FindListener(eventName, ids[i]);
        if (listener == nullptr) continue;
        // Copied because the behaviour called below may erase this listener, leaving the pointer
        // dangling.
        const int32_t kind = listener->kind;
        const tov::utf8string behavior = listener->behavior;
        tun::Entity* entity = entities->LookupEntity(listener->entity);
        // Skips the call but keeps the listener registered. Use continue rather than return inside
        // this loop: a return would leave the depth raised, and the member vector would not be
        // used again.
        if (entity == nullptr) continue;
        // Each listener gets a fresh stream. A behaviour has to read the six values in the order
        // they are written here.
        const tov::DataStreamPtr arguments(new tov::DataStream(1024));
        arguments->WriteString(eventName);
        arguments->WriteInt32(appData);
        arguments->WriteFloat32(value);
        arguments->WriteFloat32(x);
        arguments->WriteFloat32(y);
        arguments->WriteFloat32(z);
        const tov::utf8string model =
            entity->GetModel() != nullptr ? entity->GetModel()->GetName() : tov::utf8string();
        // An immediate behaviour can raise input events itself and so re-enter this function,
        // which is what the depth count is for.
        if (kind == InputEventListener::kImmediate) {
            entity->CallImmediateBehaviorByName(behavior, model, arguments.Get(), 0, 0);
        } else {
            entity->SendEvent(entity->GetID(), model, behavior, arguments.Get(), tov::utf8string(), 0.0);
        }
    }
    --m_dispatchDepth;
}

uint32_t InputService::AddListener(const tov::utf8string& eventName, tun::EntityID entity,
                                   const tov::utf8string& behavior, uint32_t mode) {
    // Refused before an id is drawn, so a refusal uses none up.
    if (entity == 0 || eventName.empty() || behavior.empty()) return 0;
    InputEventListener listener;
    // Any mode other than 1 counts as normal; 7, for instance, does.
    listener.kind = mode == 1 ? InputEventListener::kImmediate : InputEventListener::kNormal;
    // Counts up before use, so the first id is one above the starting value and 0 stays free to
    // mean refusal.
    listener.listenerId = ++m_lastListenerId;
    listener.entity = entity;
    listener.behavior = behavior;
    // After any listener of the same name: multimap insertion keeps that order.
    m_listeners.emplace(eventName, listener);
    return listener.listenerId;
}

void InputService::RemoveListener(uint32_t listenerId) {
    // The map is sorted by event name, not by id, so the whole of it is searched. The loop must
    // end at the erase, which invalidates the iterator; an unknown id changes nothing.
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->second.listenerId == listenerId) {
            m_listeners.erase(it);
            return;
        }
    }
}

void InputService::RemoveListenersForEntity(tun::EntityID entity) {
    // Removes the entity's listeners under every event name in one pass.
    std::erase_if(m_listeners, [entity](const auto& entry) { return entry.second.entity == entity; });
}
