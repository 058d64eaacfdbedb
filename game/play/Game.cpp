// The base of every game type: binding, script events and unit-test timing.
#include "game/play/Game.h"

#include "game/play/GameSession.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Streams/DataStream.h"

namespace {

// The one session all games share, held as a plain pointer that nothing here deletes. It is null
// until SetGameSession provides it, so InitWithEntity tests it, and Refresh and Tick use it only
// after RunsUnitTest has found it non-null.
IGameSession* s_gameSession = nullptr;

// The behaviour set that every game entity shares.
constexpr const char* kGameBehaviorOwner = "TQGame";

// Zero from GetPropertyValue means the read succeeded. On any other answer the fallback itself is
// returned rather than the local, so whatever a failed read left in the local never reaches the
// caller.
float ReadFloat(tun::Entity* entity, uint32_t propertyId, float fallback) {
    float value = fallback;
    if (entity == nullptr ||
        entity->GetPropertyValue(propertyId, &value, tun::Float32Type::kDataType) != 0) {
        return fallback;
    }
    return value;
}

}  // namespace

void SetGameSession(IGameSession* session) {
    s_gameSession = session;
}

IGameSession* GetGameSession() {
    return s_gameSession;
}

TQGame::~TQGame() = default;

// The id, input code and entity are set before Init runs, because an override of Init may read
// them. Init runs even when the entity was not found, so an override must expect a null game
// entity; its answer alone decides the initialised flag.
void TQGame::InitWithEntity(tun::EntityID entityId, int32_t inputCode) {
    m_gameEntityId = entityId;
    m_inputCode = inputCode;
    tun::EntityManager* entities =
        s_gameSession != nullptr ? s_gameSession->GetEntityManager() : nullptr;
    // The new reference is taken before the old one goes.
    m_gameEntity = entities != nullptr ? entities->LookupEntity(entityId) : nullptr;
    m_initialized = Init();
}

bool TQGame::RunsUnitTest() const {
    // A split child answers false even in a test session. Its Refresh then reads no timings, its
    // Tick keeps play going and its Stop raises no event.
    if (m_splitChild || s_gameSession == nullptr) return false;
    return s_gameSession->IsSimpleUnitTest() || s_gameSession->IsAdvancedUnitTest();
}

void TQGame::Refresh() {
    if (!RunsUnitTest()) return;
    tun::Entity* entity = m_gameEntity.Get();
    // A property the entity lacks keeps the value the game has.
    m_simplePlayLimit = ReadFloat(entity, kSimplePlayLimitProperty, m_simplePlayLimit);
    m_advancedPlayLimit = ReadFloat(entity, kAdvancedPlayLimitProperty, m_advancedPlayLimit);
    m_startPhase.duration = ReadFloat(entity, kStartPhaseDurationProperty, m_startPhase.duration);
    m_playPhase.duration = ReadFloat(entity, kPlayPhaseDurationProperty, m_playPhase.duration);
    // The limits are handed over only after the entity's values have replaced the old ones, and
    // the start time that Tick passes back to the session is taken last.
    s_gameSession->ArmTestTiming(m_simplePlayLimit, m_advancedPlayLimit);
    m_testStartTime = s_gameSession->GetMasterTime();
}

bool TQGame::Tick() {
    if (!RunsUnitTest()) return true;
    if (s_gameSession->IsUnitTestPlayOver(m_testStartTime)) return false;
    const double now = s_gameSession->GetNow();
    // The comparison is strict: a phase begun at 10.0 with a duration of 3.0 still runs at 13.0
    // and ends play on the first tick after that. An unarmed timer is ignored whatever its
    // duration.
    if (m_startPhase.armed && m_startPhase.startTime + m_startPhase.duration < now) return false;
    if (m_playPhase.armed && m_playPhase.startTime + m_playPhase.duration < now) return false;
    return true;
}

void TQGame::Stop() {
    if (!RunsUnitTest()) return;
    SendEvent("OnUnitTestEnd");
    m_playPhase.armed = false;
}

void TQGame::ArmStartPhaseTimer(double frameTime) {
    m_startPhase.armed = true;
    m_startPhase.startTime = frameTime;
}

void TQGame::ArmPlayPhaseTimer(double frameTime) {
    m_playPhase.armed = true;
    m_playPhase.startTime = frameTime;
}

void TQGame::Send(const tov::utf8string& owner, const char* name,
                  const tov::DataStream* arguments) {
    tun::Entity* entity = m_gameEntity.Get();
    if (entity == nullptr) return;
    // The event keeps its own copy of the arguments.
    tov::DataStreamPtr copy(arguments != nullptr ? new tov::DataStream(*arguments) : nullptr);
    entity->SendEvent(entity->GetID(), owner, name, copy.Get(), tov::utf8string(), 0.0);
}

void TQGame::SendEvent(const char* name) {
    // The model supplies the owner name, so an entity without a model cannot raise this event.
    // SendGameEvent and SendModelEvent name their owner themselves and need only the entity.
    if (m_gameEntity == nullptr || m_gameEntity->GetModel() == nullptr) return;
    Send(m_gameEntity->GetModel()->GetName(), name, nullptr);
}

void TQGame::SendEventWithArgs(const char* name, const tov::DataStream& arguments) {
    if (m_gameEntity == nullptr || m_gameEntity->GetModel() == nullptr) return;
    Send(m_gameEntity->GetModel()->GetName(), name, &arguments);
}

void TQGame::SendGameEvent(const char* name) {
    Send(kGameBehaviorOwner, name, nullptr);
}

void TQGame::SendModelEvent(const char* owner, const char* name) {
    Send(owner, name, nullptr);
}

void TQGame::SendModelEventWithArgs(const char* owner, const char* name,
                                    const tov::DataStream& arguments) {
    Send(owner, name, &arguments);
}
