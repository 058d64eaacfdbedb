// The background service: the board slots, the start-up waits, the built-in
// model's factory and the entity messages.
#include "game/presentation/effects/BackgroundService.h"

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/GameClock.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(TQBackgroundService, tov::ISystemService)

namespace {

// Set by the constructor and cleared by the destructor. CreateBoard is handed out as a plain
// function without an object, so it reaches the service through this pointer.
TQBackgroundService* s_instance = nullptr;

const tov::MessageHandler<tun::EntityChangeMessage, TQBackgroundService> s_boardAdded(
    tun::kEntityAddedMessage, &TQBackgroundService::OnEntityAdded);
const tov::MessageHandler<tun::EntityChangeMessage, TQBackgroundService> s_boardUpdated(
    tun::kEntityUpdatedMessage, &TQBackgroundService::OnEntityUpdated);
const tov::MessageHandler<tun::EntityChangeMessage, TQBackgroundService> s_boardRemoved(
    tun::kEntityRemovedMessage, &TQBackgroundService::OnEntityRemoved);

// Where the entity manager announces its entities.
constexpr tov::Category kEntityChangeCategory = tov::InvalidCategory;

// 0 fails the start-up, 1 waits, 2 goes on.
int32_t WaitFor(const tov::ServiceManager& services, tov::ClassID id) {
    const int32_t state = services.GetSystemServiceState(id);
    // Tested first, since a 0 would otherwise count as not yet initialised and keep the start-up
    // waiting.
    if (state == 0) return tov::kStepFailed;
    return state < tov::kServiceInitialized ? tov::kStepPending : tov::kStepComplete;
}

}  // namespace

TQBackgroundService::TQBackgroundService() {
    m_priority = kPriority;
    s_instance = this;
}

TQBackgroundService::~TQBackgroundService() {
    ReleaseAll();
    // A newer service may already have taken the pointer; then it stays.
    if (s_instance == this) s_instance = nullptr;
}

TQBackgroundService* TQBackgroundService::GetInstance() {
    return s_instance;
}

tov::ServiceManager* TQBackgroundService::GetServiceManager() {
    return s_instance != nullptr ? s_instance->GetManager() : nullptr;
}

//===-- Service steps ----------------------------------------------------===//

int32_t TQBackgroundService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    int32_t step = WaitFor(*services, kMessageServiceClassID);
    if (step != tov::kStepComplete) return step;
    // OnInit starts from the top again after a pending step, so the two flags keep a repeat from
    // subscribing or registering twice. The subscription also comes before the model is
    // registered, so no board is made through the factory before the service listens for its added
    // message.
    if (!m_subscribed) {
        auto* messages = services->GetSystemServiceAs<tov::MessageService>();
        if (messages == nullptr) return tov::kStepFailed;
        messages->Subscribe(this, &kEntityChangeCategory, 0, false);
        m_subscribed = true;
    }
    step = WaitFor(*services, kRenderServiceClassID);
    if (step != tov::kStepComplete) return step;
    step = WaitFor(*services, kFlatModelManagerClassID);
    if (step != tov::kStepComplete) return step;
    if (!m_modelRegistered) {
        auto* models = services->GetSystemServiceAs<tun::FlatModelManager>();
        if (models == nullptr) return tov::kStepFailed;
        models->RegisterBuiltinModel(tov::utf8string(kBackgroundModelName), kBackgroundModelID, &CreateBoard);
        m_modelRegistered = true;
    }
    return tov::kStepComplete;
}

int32_t TQBackgroundService::OnTick() {
    tov::ServiceManager* services = GetManager();
    auto* clock = services != nullptr ? dynamic_cast<tov::GameClock*>(services->GetClock(tov::GameClock::kClassID))
                                      : nullptr;
    // Without a clock the boards still run with a step of 0: scenery is built, but nothing
    // scrolls.
    const float delta = clock != nullptr ? static_cast<float>(clock->GetDelta()) : 0.0f;
    // A board's update may not free slots, but hold each while it runs.
    for (TQBackgroundPtr board : m_boards)
        if (board) board->Update(delta);
    return tov::kStepPending;
}

int32_t TQBackgroundService::OnShutdown() {
    tov::ServiceManager* services = GetManager();
    auto* messages = services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (m_subscribed && messages != nullptr) messages->Unsubscribe(this, &kEntityChangeCategory, false);
    m_subscribed = false;
    ReleaseAll();
    return tov::kStepComplete;
}

//===-- Slots ------------------------------------------------------------===//

int32_t TQBackgroundService::AcquireBackground() {
    // The slots are emptied before the search, so a board held until now leaves the ticks and
    // fades, and the new one gets the first slot. A result of -1 means no slot, which
    // GetBackground turns into null for CreateBoard.
    ReleaseAll();
    if (m_boardCount >= kSlotCount) return -1;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        if (m_boards[slot]) continue;
        m_boards[slot] = new TQBackground(static_cast<int32_t>(slot), GetManager());
        ++m_boardCount;
        return static_cast<int32_t>(slot);
    }
    return -1;
}

void TQBackgroundService::ReleaseAll() {
    // Drops only the service's references: a board that something else still holds lives on but is
    // no longer ticked.
    for (TQBackgroundPtr& board : m_boards) board = nullptr;
    m_boardCount = 0;
}

void TQBackgroundService::Remove(TQBackground* board) {
    for (TQBackgroundPtr& held : m_boards) {
        // Empty slots hold null as well, so without the null test a null board would match them
        // and lower the count for nothing.
        if (board == nullptr || held.Get() != board) continue;
        held = nullptr;
        if (m_boardCount > 0) --m_boardCount;
    }
}

TQBackground* TQBackgroundService::GetBackground(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(kSlotCount) ? m_boards[index].Get() : nullptr;
}

tun::IBuiltinModel* TQBackgroundService::CreateBoard() {
    if (s_instance == nullptr) return nullptr;
    return s_instance->GetBackground(s_instance->AcquireBackground());
}

//===-- Every board ------------------------------------------------------===//

void TQBackgroundService::ResetAll() {
    for (TQBackgroundPtr& board : m_boards)
        if (board) board->SetFade(0.0f, 0.0f);
}

void TQBackgroundService::FadeOutAll() {
    // Alpha restarts at 1 and falls: down to 0.5 the lines close up on the centre, then they
    // shrink to nothing. FadeInAll runs the same shapes backwards from 0. Either call starts from
    // its own end, whatever a running fade had reached.
    for (TQBackgroundPtr& board : m_boards)
        if (board) board->SetFade(1.0f, -1.0f);
}

void TQBackgroundService::FadeInAll() {
    for (TQBackgroundPtr& board : m_boards)
        if (board) board->SetFade(0.0f, 1.0f);
}

void TQBackgroundService::SetVisibleAll(bool visible) {
    for (TQBackgroundPtr& board : m_boards)
        if (board) board->SetVisible(visible);
}

void TQBackgroundService::SetFretPositionsAll(const KyPoint3 (&positions)[TQBackground::kMaxFrets]) {
    // Only the boards held now get the positions. A board made later has no frets and builds
    // nothing until it is given some.
    for (TQBackgroundPtr& board : m_boards)
        if (board) board->SetFretPositions(positions);
}

//===-- Entity messages --------------------------------------------------===//

TQBackground* TQBackgroundService::BoardOf(tun::EntityChangeMessage* message) {
    tun::Entity* entity = message != nullptr ? message->GetEntity() : nullptr;
    if (entity == nullptr) return nullptr;
    // An entity without a board gives null, and the three handlers then do nothing. The local
    // pointer is gone after the return, so the result is good only while the entity or a slot
    // holds the board.
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQBackground::kClassID);
    return static_cast<TQBackground*>(found.Get());
}

void TQBackgroundService::OnEntityAdded(tun::EntityChangeMessage* message, const tov::Category&) {
    if (TQBackground* board = BoardOf(message)) board->Init();
}

void TQBackgroundService::OnEntityUpdated(tun::EntityChangeMessage* message, const tov::Category&) {
    // Any setting may have changed, so the whole scenery is torn down and the properties are read
    // again; it returns once the new lookups are answered.
    if (TQBackground* board = BoardOf(message)) board->Reload();
}

void TQBackgroundService::OnEntityRemoved(tun::EntityChangeMessage* message, const tov::Category&) {
    TQBackground* board = BoardOf(message);
    if (board == nullptr) return;
    // The release comes first: Remove may drop the last reference, after which the board must not
    // be touched. It also takes the scene graphs out at once, even if something else still holds
    // the board.
    board->ReleaseScenery();
    Remove(board);
}
