// The session test rig.
#include "Application/Win32/tests/SessionTestSupport.h"

#include "data/json/JSONLibrary.h"
#include "engine/dx9/shaders/KyD3DShaderFactory.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "platform/time/MultimediaTime.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Messages/MessageService.h"
#include "tov/Strings/InternedString.h"

// Stands up a world around the music service and lets a test step it by hand. The fixture's
// members bring up the JSON library and the shader factory before the world and go down in
// reverse; SetUp then registers the services, adds the models, starts the world and spawns the two
// entities. Script events reach RecordRaw, which appends them to one list shared by the whole
// process, so SetUp empties it first. Asset queries take another path: Locate queues them and
// OnTick answers them through the message service.
TOV_IMPLEMENT_CLASS(sessiontest::Present, tov::ISystemService)
TOV_IMPLEMENT_CLASS(sessiontest::Locator, tov::IAssetLocatorService)
TOV_IMPLEMENT_CLASS(sessiontest::Render, tov::ISystemService)
TOV_IMPLEMENT_CLASS(sessiontest::Animation, tov::ISystemService)

namespace sessiontest {
namespace {

constexpr tov::ClassID kAssetLocatorID = 0x0700000E;
constexpr tov::ClassID kEntityLoaderID = 0x07001004;

// One callback serves all the names RawBehavior registers, so it learns which behaviour it stands
// for from the scheduler's running one; with none running the event is named "?".
void RecordRaw(tun::Entity*, tov::DataStream* arguments) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    const tun::BehaviorDescriptor* behavior =
        running != nullptr ? running->GetCurrentBehavior() : nullptr;
    HeardEvent event;
    event.name = behavior != nullptr ? behavior->GetName().c_str() : "?";
    // The bytes are copied because the list outlives this call; without a stream or buffer the
    // event is still recorded, with empty arguments.
    if (arguments != nullptr && arguments->GetBuffer() != nullptr)
        event.arguments.assign(arguments->GetBuffer(),
                               arguments->GetBuffer() + arguments->GetSize());
    HeardEvents().push_back(event);
}

// Registration and model text share the name and the source SessionTest, which ties the model's
// behaviour to RecordRaw. The name goes in unescaped, so it must be fit for an XML attribute.
std::string RawBehavior(const char* name, uint32_t id) {
    tun::RegisterNativeBehavior("SessionTest", name, &RecordRaw);
    return "<behavior id=\"" + std::to_string(id) + "\" name=\"" + name +
           "\" type=\"C\" source=\"SessionTest\"></behavior>";
}

}  // namespace

std::vector<HeardEvent>& HeardEvents() {
    static std::vector<HeardEvent> events;
    return events;
}

std::vector<std::string> HeardNames() {
    std::vector<std::string> names;
    for (const HeardEvent& event : HeardEvents()) names.push_back(event.name);
    return names;
}

JsonLibrary::JsonLibrary() {
    JSONLibraryStartup();
}

JsonLibrary::~JsonLibrary() {
    JSONLibraryShutdown();
}

// Never refuses: a URI absent from files is queued too and shows up later as a response with no
// location.
bool Locator::Locate(tov::utf8string uri, tov::Category reply, int32_t) {
    queries.push_back(uri.c_str());
    m_waiting.push_back({uri, reply});
    return true;
}

int32_t Locator::OnTick() {
    while (!m_waiting.empty()) {
        // Copied and removed before delivery, since a subscriber that calls Locate from its
        // handler changes the queue; such a query is answered in this same loop.
        const Waiting answer = m_waiting.front();
        m_waiting.pop_front();
        tov::SmartPointer<tov::AssetLocatorResponse> response(
            new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
        response->SetURI(answer.uri);
        auto file = files.find(answer.uri.c_str());
        if (file != files.end()) {
            response->AddLocation(answer.uri, answer.uri, "", "", file->second.c_str(), "");
        }
        if (m_messages != nullptr) m_messages->DeliverToSubscribers(response, answer.reply, false);
    }
    return tov::kStepPending;
}

ShaderFactoryHold::ShaderFactoryHold() {
    if (KyShaderFactory::GetInstance() != nullptr) return;
    // The engine's start-up first: the factory's library registries are
    // made there.
    madeStrings = tov::InternedStringTable::Get() == nullptr && tov::InternedStringTable::Init();
    KyMainInit();
    made = KyD3DShaderFactory::CreateShaderFactory() != nullptr;
}

ShaderFactoryHold::~ShaderFactoryHold() {
    // A factory that existed beforehand stays up. Otherwise the constructor's steps are undone
    // backwards, the string table last and only if it was made there.
    if (!made) return;
    KyD3DShaderFactory::DestroyShaderFactory();
    KyMainShutdown();
    if (madeStrings) tov::InternedStringTable::Shutdown();
}

SessionWorld::SessionWorld(std::string extras) : managerExtras(std::move(extras)) {}

void SessionWorld::SetUp() {
    HeardEvents().clear();
    win32::UseManualMultimediaTime(1000);
    tov::ServiceManager& services = *world.services;
    services.RegisterSystemService(kAssetLocatorID, locator, 2110);
    services.RegisterSystemService(kEntityLoaderID, new Present(), 2200);
    // The database asks for the asset factory manager; nothing here loads.
    services.RegisterSystemService(tov::AssetFactoryManager::kClassID, new Present(), 900);
    services.RegisterSystemService(TQMusicService::kLightServiceClassID, new Present(), 1480);
    services.RegisterSystemService(tun::kAnimationServiceClassID, new Animation(), 1800);
    services.RegisterSystemService(TQMusicService::kRenderServiceClassID, render, 1000);
    services.RegisterSystemService(DatabaseService::kClassID, database, 2000);
    services.RegisterSystemService(AudioService::kClassID, audio, audio->GetPriority());
    services.RegisterSystemService(TQMusicService::kClassID, music, music->GetPriority());
    world.AddModel(gameworld::Model(
        "TQMusicManager", 900,
        gameworld::Property(TQMusicService::kSecondEntityProperty, "SessionHold", "EntityRef", "") +
            RawBehavior("SelectShippingProfile", 920) + RawBehavior("SetSubtitle", 921) +
            RawBehavior("ClearSubtitle", 922) + RawBehavior("SetVersion", 923) +
            RawBehavior("SetupMemoryOverlay", 924) + RawBehavior("RefreshOverlay", 925) +
            managerExtras));
    world.AddModel(gameworld::Model(
        "SessionHold", 901,
        gameworld::Property(TQMusicService::kHoldFrameProperty, "HoldFrame", "Boolean", "false")));
    world.Start();
    manager = world.Spawn("TQMusicManager");
    hold = world.Spawn("SessionHold");
    // The property refers to the second entity by ID, so that entity has to be spawned before the
    // manager can point at it.
    const tun::EntityID holdId = hold->GetID();
    ASSERT_EQ(manager->SetPropertyValue(TQMusicService::kSecondEntityProperty, &holdId,
                                        tun::kEntityRefDataType),
              0);
    ASSERT_TRUE(music->IsInitDone());
}

void SessionWorld::TearDown() {
    win32::UseSystemMultimediaTime();
}

void SessionWorld::Frame(uint32_t ms) {
    win32::StepMultimediaTime(ms);
    // Dividing by 1000.0 keeps the fraction: 16 ms becomes 0.016 s, where whole-number division
    // would give 0. The timer is stepped first, so code run by the frame reads the new time.
    world.Frame(ms / 1000.0);
}

}  // namespace sessiontest
