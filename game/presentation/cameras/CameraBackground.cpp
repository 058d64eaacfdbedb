// TQCameraBackground: binding, the behaviour registry and the choice of
// mode and behaviour.
//
// Index: [properties and behaviours] [lifecycle and binding] [handlers]
// [step: refresh, mode, behaviour, cooldown]
#include "game/presentation/cameras/CameraBackground.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "game/presentation/cameras/CameraBGBehavior.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/cameras/CameraTransforms.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/Services/ServiceManager.h"

// Turns lifecycle steps and behaviour calls into the state of a background camera, and lets one
// registered behaviour entity at a time drive it. A call enters at ExecuteBehavior or
// InvokeBehavior and reaches a handler; most handlers only set flags, and OnUpdate does the work
// through Step while the camera is bound. Step refreshes every entry, then settles the mode, then
// picks a behaviour, since each stage reads what the one before it left. Register and Unregister
// mark the flat table stale and raise a counter, and both must happen before a kept entry pointer
// is used again. Calls on behaviour entities may come back into the handlers, so the flags are set
// with such calls in mind.
TOV_IMPLEMENT_CLASS(TQCameraBackground, tun::IBuiltinModelImpl)

namespace {

// Two texts of the same bytes. A mode is a few bytes, and each entry's mode
// is compared with its behaviour's every frame, where a call of the
// library's compare cost more than the compare: up to 16 bytes are compared
// as two words (overlapping for lengths between).
[[gnu::always_inline]] inline bool SameText(std::string_view a, std::string_view b) {
    // The lengths are settled first, so the loads below read the same span of both texts.
    const size_t size = a.size();
    if (size != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    // Loaded through memcpy because a text may start at any address and a plain 8-byte read needs
    // alignment.
    auto word = [](const char* at) {
        uint64_t value = 0;
        std::memcpy(&value, at, sizeof value);
        return value;
    };
    auto half = [](const char* at) {
        uint32_t value = 0;
        std::memcpy(&value, at, sizeof value);
        return value;
    };
    // For 12 bytes the words cover bytes 0 to 7 and 4 to 11: the middle four are compared twice,
    // and nothing past the end is read.
    if (size >= 8 && size <= 16)
        return ((word(p) ^ word(q)) | (word(p + size - 8) ^ word(q + size - 8))) == 0;
    // The same with 4-byte halves: "Ambient" has 7 bytes, so they cover bytes 0 to 3 and 3 to 6.
    if (size >= 4 && size < 8) return ((half(p) ^ half(q)) | (half(p + size - 4) ^ half(q + size - 4))) == 0;
    // Texts of up to 3 bytes and those above 16 come here.
    return std::memcmp(p, q, size) == 0;
}

}  // namespace

//===--- Properties and behaviours ------------------------------------------===//

const tun::PropertyAccessorMap& TQCameraBackground::GetPropertyAccessors() const {
    // Built on the first call and shared by all cameras: the table holds pointers to members, not
    // to one camera's fields.
    static tun::PropertyAccessorMap* table = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        using C = TQCameraBackground;
        TQAddCameraField<C, bool>(*map, kBindOnSetup, &C::m_bindOnSetup);
        TQAddCameraField<C, bool>(*map, kUseAsCameraBackground, &C::m_useAsCameraBackground);
        TQAddCameraField<C, bool>(*map, kUseAsMainCamera, &C::m_useAsMainCamera);
        TQAddCameraField<C, bool>(*map, kUseAsPlayerCamera, &C::m_useAsPlayerCamera);
        TQAddCameraField<C, tov::Point3>(*map, kPosition, &C::m_position);
        TQAddCameraField<C, tov::Point3>(*map, kRotation, &C::m_rotation);
        TQAddCameraField<C, bool>(*map, kValueOffsetEnabled, &C::m_valueOffsetEnabled);
        TQAddCameraField<C, tov::Point3>(*map, kValueOffsetScale, &C::m_valueOffsetScale);
        TQAddCameraField<C, tov::Point3>(*map, kValueOffsetChannels, &C::m_valueOffsetChannels);
        TQAddCameraField<C, bool>(*map, kStoredFlag, &C::m_storedFlag);
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *table;
}

bool TQCameraBackground::ExecuteBehavior(tun::BehaviorDescriptor* descriptor,
                                         tov::DataStream* arguments) {
    // A null descriptor counts as a behaviour that was not handled.
    return descriptor != nullptr && InvokeBehavior(descriptor->GetID(), arguments);
}

bool TQCameraBackground::InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) {
    // The behaviour of every frame does not go through the table, nor
    // through the table's set-up: its registers and frame are the
    // table's call's alone.
    if (id == kUpdate) {
        OnUpdate(arguments);
        return true;
    }
    return InvokeFromTable(id, arguments);
}

bool TQCameraBackground::InvokeFromTable(tun::BehaviorID id, tov::DataStream* arguments) {
    // Filled again after the shutdown list emptied it.
    static TQCameraBehaviorTable<TQCameraBackground> table;
    if (table.empty()) {
        using C = TQCameraBackground;
        table = {
            {kRegisterBehavior, &C::OnRegisterBehavior},   {kUnregisterBehavior, &C::OnUnregisterBehavior},
            {kActivate, &C::OnActivate},                   {kDeactivate, &C::OnDeactivate},
            {kStart, &C::OnStart},                         {kStartPresentation, &C::OnStartPresentation},
            {kStopPresentation, &C::OnStopPresentation},   {kStartAmbient, &C::OnStartAmbient},
            {kStopAmbient, &C::OnStopAmbient},             {kStop, &C::OnStop},
            {kUpdate, &C::OnUpdate},                       {kOnGameEvent, &C::OnGameEvent},
            {kCapturePlacement, &C::OnCapturePlacement},   {kApplyPlacement, &C::OnApplyPlacement},
            {kOffsetByValues, &C::OnOffsetByValues},
        };
        TQRegisterPropertyTable(table);
    }
    const auto found = table.find(id);
    // False tells the caller that the id is not one of this model's. True says only that a handler
    // was run, not that it changed something.
    if (found == table.end()) return false;
    (this->*(found->second))(arguments);
    return true;
}

//===--- Lifecycle and binding ----------------------------------------------===//

TQCameraBackground::~TQCameraBackground() {
    // Does nothing unless still bound. After DetachOwner has cleared the service, only the binding
    // flag and the cooldown are put back.
    Unbind();
}

void TQCameraBackground::OnLifecycleEnd(int32_t step) {
    // The service has to be found in step 2, because Bind in step 3 returns at once without it.
    if (step == 2) {
        tov::ServiceManager* services = m_owner != nullptr ? m_owner->GetServiceManager() : nullptr;
        m_cameraService = services != nullptr ? services->GetSystemServiceAs<TQCameraService>() : nullptr;
    } else if (step == 3) {
        // The placement the owner has now becomes both the property values and the saved pair that
        // OnStart goes back to.
        OnCapturePlacement(nullptr);
        m_savedPosition = m_position;
        m_savedRotation = m_rotation;
        if (m_bindOnSetup) Bind();
    } else if (step == 4) {
        Unbind();
    }
}

void TQCameraBackground::DetachOwner() {
    // With the service gone, Bind refuses and Unbind makes no outside call.
    m_cameraService = nullptr;
    tun::IBuiltinModelImpl::DetachOwner();
}

void TQCameraBackground::Bind() {
    // Binding twice is harmless: the second call returns here.
    if (m_bound || m_cameraService == nullptr || m_owner == nullptr) return;
    const tun::EntityID self = m_owner->GetID();
    // Background use wins over the other two settings, which are not looked at when it is set.
    if (m_useAsCameraBackground) {
        m_cameraService->SetBackgroundCamera(true, self);
        m_bound = true;
        return;
    }
    // With none of the three settings on, the camera stays unbound and OnUpdate never steps it.
    if (!m_useAsMainCamera && !m_useAsPlayerCamera) return;
    ITQCameraSession* session = TQGetCameraSession();
    if (session != nullptr) {
        if (m_useAsMainCamera) session->SetMainCamera(self);
        if (m_useAsPlayerCamera) session->SetPlayerCamera(1, self);
    }
    // Set with or without a session, so the behaviours are stepped either way.
    m_bound = true;
}

void TQCameraBackground::Unbind() {
    if (!m_bound) return;
    if (m_cameraService != nullptr && m_owner != nullptr) {
        // The settings are tested in the same order as in Bind, so the release matches the way the
        // camera was bound.
        if (m_useAsCameraBackground) {
            m_cameraService->SetBackgroundCamera(false, m_owner->GetID());
        } else if (m_useAsMainCamera || m_useAsPlayerCamera) {
            m_cameraService->ReleaseMainCamera(m_owner);
        }
    }
    m_bound = false;
    // A cooldown does not outlive the binding: the next Bind starts with no mode barred.
    ClearCooldownMode();
    m_cooldown = 0.0f;
}

tun::EntityManager* TQCameraBackground::Entities() const {
    ITQCameraSession* session = TQGetCameraSession();
    tun::EntityManager* entities = session != nullptr ? session->GetEntityManager() : nullptr;
    // The session's manager comes first; the owner's is used only when there is no session or the
    // session has none.
    if (entities == nullptr && m_owner != nullptr) entities = m_owner->GetEntityManager();
    return entities;
}

tun::Entity* TQCameraBackground::Lookup(tun::EntityID id) const {
    tun::EntityManager* entities = Entities();
    // Id 0 stands for no entity and is never looked up.
    return entities != nullptr && id != 0 ? entities->LookupEntity(id) : nullptr;
}

bool TQCameraBackground::Call(tun::Entity* entity, tun::BehaviorID id, tov::DataStream* arguments) {
    if (entity == nullptr) return false;
    // An entity without a model is called with model id 0.
    const tun::FlatModelID model = entity->GetModel() != nullptr ? entity->GetModel()->GetID() : 0;
    return entity->CallImmediateBehavior(id, model, arguments, 0, 0);
}

bool TQCameraBackground::Call(tun::Entity* entity, tun::BehaviorHandle& behaviour) {
    return entity != nullptr && entity->CallImmediateBehavior(behaviour, nullptr, 0, 0);
}

//===--- Handlers ------------------------------------------------------------===//

void TQCameraBackground::OnRegisterBehavior(tov::DataStream* arguments) {
    tun::EntityID id = 0;
    if (arguments == nullptr || !arguments->ReadUInt64(id) || id == 0) return;
    // Registering a known id again starts its entry afresh: unavailable and with mode id 0 until
    // the next refresh.
    m_registry[id] = BehaviorEntry{};
    m_entriesStale = true;
    // Makes Step distrust the kept pointer to the active entry and find it in the registry again.
    ++m_registryChanges;
}

void TQCameraBackground::OnUnregisterBehavior(tov::DataStream* arguments) {
    tun::EntityID id = 0;
    if (arguments == nullptr || !arguments->ReadUInt64(id) || id == 0) return;
    // An unknown id changes nothing, so the table and the kept entry pointer stay good.
    if (m_registry.erase(id) == 0) return;
    // The flat table still points at the erased entry. It must be rebuilt before it is walked
    // again.
    m_entriesStale = true;
    ++m_registryChanges;
    // No choice is asked for here: the next refresh sets m_needChoice because nothing is active.
    if (m_active && m_activeId == id) {
        // The behaviour is going away: no Deactivate.
        m_active = false;
        m_activeEntity = nullptr;
    }
}

void TQCameraBackground::OnCapturePlacement(tov::DataStream*) {
    if (m_owner == nullptr) return;
    m_owner->GetPropertyValue(kTQPositionProperty, &m_position, tun::Point3Type::kDataType);
    // m_rotation takes the owner's direction as it is read; OnApplyPlacement converts it with
    // TQDirectionToRotation.
    m_owner->GetPropertyValue(kTQDirectionProperty, &m_rotation, tun::Point3Type::kDataType);
}

void TQCameraBackground::OnApplyPlacement(tov::DataStream*) {
    TQSetEntityTransform(TQDirectionToRotation(m_rotation), m_owner, m_position);
}

void TQCameraBackground::OnStart(tov::DataStream*) {
    ResetAll();
    // Goes back to the placement saved at set-up and drops values written to the two properties
    // since.
    m_position = m_savedPosition;
    m_rotation = m_savedRotation;
    OnApplyPlacement(nullptr);
    // Not enough by itself to run behaviours: Step also wants an ambient or presentation run.
    m_started = true;
}

void TQCameraBackground::OnStartAmbient(tov::DataStream*) {
    // An ambient start ends a running presentation first, even when the ambient run beneath it is
    // still on and the test below then returns.
    if (m_presentationRunning) {
        ResetAll();
        m_presentationRunning = false;
        SetMode(m_modeTexts[kAmbientMode], kAmbientMode);
    }
    if (m_ambientRunning) return;
    ResetAll();
    OnApplyPlacement(nullptr);
    m_ambientRunning = true;
    SetMode(m_modeTexts[kAmbientMode], kAmbientMode);
    // The mode may be the same as before, so the choice of a behaviour has to be asked for
    // explicitly.
    m_needChoice = true;
}

void TQCameraBackground::OnStopAmbient(tov::DataStream*) {
    // The active behaviour is not stopped here. The next Step of a bound camera finds no run left
    // and stops it, unless a presentation is still on.
    if (!m_ambientRunning) return;
    ResetAll();
    m_ambientRunning = false;
}

void TQCameraBackground::OnStartPresentation(tov::DataStream*) {
    if (m_presentationRunning) return;
    // Set directly, because ChooseMode leaves the mode alone for as long as the presentation runs.
    SetMode(m_modeTexts[kPresentationMode], kPresentationMode);
    m_presentationRunning = true;
    m_needChoice = true;
}

void TQCameraBackground::OnStopPresentation(tov::DataStream*) {
    if (!m_presentationRunning) return;
    ResetAll();
    m_presentationRunning = false;
    // Only a starting point: with an ambient run still on, the next ChooseMode may replace it with
    // an available entry's mode.
    SetMode(m_modeTexts[kAmbientMode], kAmbientMode);
}

void TQCameraBackground::OnStop(tov::DataStream*) {
    if (m_active) {
        // Looked up by id again, so an entity that has gone gets no call.
        tun::Entity* entity = Lookup(m_activeId);
        if (entity != nullptr) {
            Call(entity, kDeactivate);
            ApplyCooldown(entity);
        }
        m_active = false;
        m_activeEntity = nullptr;
    }
    if (m_presentationRunning) {
        ResetAll();
        m_presentationRunning = false;
        SetMode(m_modeTexts[kAmbientMode], kAmbientMode);
    }
    ResetAll();
    m_ambientRunning = false;
    // Stop ends every cooldown, including one that ApplyCooldown took just above.
    ClearCooldownMode();
    m_started = false;
    m_needChoice = false;
    m_cooldown = 0.0f;
}

void TQCameraBackground::OnUpdate(tov::DataStream*) {
    // While unbound nothing moves, not even the cooldown.
    if (m_bound) Step();
}

void TQCameraBackground::OnGameEvent(tov::DataStream* arguments) {
    tov::utf8string name;
    // Reading the name moves the position past it, so the bytes left below are the event's own
    // arguments.
    if (arguments == nullptr || !arguments->ReadString(name) || name != kPerformanceEvent) return;
    for (auto& [id, entry] : m_registry) {
        tun::Entity* entity = Lookup(id);
        if (entity == nullptr || !entity->CanExecuteBehaviorByID(kOnGameEvent)) continue;
        // Each behaviour gets the event's own arguments (after the name),
        // from their start, read-only.
        tov::SmartPointer<tov::DataStream> copy(new tov::DataStream(tqcamera::BytesLeft(*arguments) + 16));
        // The bytes are copied raw, so the copy needs the same byte order or its numbers would be
        // read swapped.
        copy->GetStreamInfo()->SetByteOrder(arguments->GetStreamInfo()->GetByteOrder());
        // Copying from the buffer leaves the position of `arguments` where it is, so the next
        // entity gets the same bytes.
        if (tqcamera::BytesLeft(*arguments) > 0)
            copy->WriteRawBuffer(arguments->GetBuffer() + arguments->GetPosition(), tqcamera::BytesLeft(*arguments));
        copy->Reset();
        copy->SetReadOnly(true);
        Call(entity, kOnGameEvent, copy.Get());
    }
}

void TQCameraBackground::OnOffsetByValues(tov::DataStream* arguments) {
    if (!m_valueOffsetEnabled || arguments == nullptr || m_owner == nullptr) return;
    // A leading text is passed over, then three 4-byte floats must follow: 12 bytes.
    if (!arguments->SkipString() || tqcamera::BytesLeft(*arguments) < 12) return;
    float values[3] = {};
    for (float& value : values) arguments->ReadFloat32(value);
    for (const float value : values) {
        // One value that is not finite drops the whole offset, not just its axis.
        if (!tqcamera::IsFinite(value)) return;
    }
    // A selector outside 1..3 names no value: that axis does not move.
    auto offset = [&values](float channel, float scale) {
        // Clamped before the cast, since converting an out-of-range float to int is undefined. The
        // upper bound is 4, not 3, so that large selectors stay invalid: 3.7 gives 3, 7.5 gives 4
        // and moves nothing, -2 gives 0.
        const int selector = tqcamera::IsFinite(channel) ? static_cast<int>(std::trunc(std::fmax(std::fmin(channel, 4.0f), 0.0f))) : 0;
        // With values 1, 4 and 9, selector 2 and scale 0.5 the axis moves by 4 * 0.5 = 2.
        return selector >= 1 && selector <= 3 ? values[selector - 1] * scale : 0.0f;
    };
    tov::Point3 position;
    // The offset is added to where the owner is now, so repeated calls add up. m_position is not
    // changed.
    m_owner->GetPropertyValue(kTQPositionProperty, &position, tun::Point3Type::kDataType);
    position.x += offset(m_valueOffsetChannels.x, m_valueOffsetScale.x);
    position.y += offset(m_valueOffsetChannels.y, m_valueOffsetScale.y);
    position.z += offset(m_valueOffsetChannels.z, m_valueOffsetScale.z);
    // Finite values can still overflow when scaled or added; the owner then keeps its old
    // position.
    if (tqcamera::IsFinite(position))
        m_owner->SetPropertyValue(kTQPositionProperty, &position, tun::Point3Type::kDataType);
}

//===--- Step ----------------------------------------------------------------===//

void TQCameraBackground::ResetAll() {
    for (auto& [id, entry] : m_registry) {
        // Looked up afresh, because a reset can come before the first refresh has filled in the
        // entry's entity.
        entry.entity = Lookup(id);
        if (entry.entity != nullptr && entry.entity->CanExecuteBehaviorByID(kReset)) Call(entry.entity, kReset);
    }
}

void TQCameraBackground::TickCooldown() {
    // Written as a negation so that a NaN returns here too.
    if (!(m_cooldown > 0.0f)) return;
    ITQCameraSession* session = TQGetCameraSession();
    // Without a session no time passes and the cooldown holds.
    m_cooldown -= session != nullptr ? session->GetClampedFrameTime() : 0.0f;
    if (m_cooldown <= 0.0f) {
        // The barred mode's id goes back to 0. ChooseMode notices the changed id and chooses
        // again.
        ClearCooldownMode();
        m_cooldown = 0.0f;
    }
}

void TQCameraBackground::Step() {
    // Comes before the tests below, so a cooldown also runs down while nothing is registered or
    // running.
    TickCooldown();
    if (m_registry.empty()) return;
    // A behaviour activated by ChooseBehavior gets its first Update in this same Step.
    if (m_started && (m_ambientRunning || m_presentationRunning)) {
        RefreshEntries();
        ChooseMode();
        ChooseBehavior();
        if (m_active) {
            BehaviorEntry* entry = nullptr;
            if (m_activeEntry != nullptr && m_activeEntryId == m_activeId &&
                m_activeEntryAt == m_registryChanges) {
                entry = m_activeEntry;
            } else {
                // Taken, for example, just after ChooseBehavior changed the active id: the kept
                // pointer is then still for the previous one.
                const auto found = m_registry.find(m_activeId);
                if (found != m_registry.end()) KeepActiveEntry(m_activeId, found->second);
                entry = found != m_registry.end() ? &found->second : nullptr;
            }
            if (entry != nullptr) {
                Call(m_activeEntity, entry->update);
            } else {
                // Without an entry there is no kept handle, so the call goes by the behaviour's
                // id.
                Call(m_activeEntity, kUpdate);
            }
        }
        return;
    }
    // The run has ended, or the camera was never started: whatever is still active is shut down
    // once.
    if (m_active) StopActive(m_activeEntity);
}

void TQCameraBackground::StopActive(tun::Entity* entity) {
    // Cleared before the call: an Unregister made inside Deactivate then leaves m_activeEntity
    // alone, and that is the pointer `entity` came from.
    m_active = false;
    if (entity != nullptr) {
        Call(entity, kDeactivate);
        ApplyCooldown(entity);
    }
    m_activeEntity = nullptr;
    // The next run has to choose again, even in the same mode.
    m_needChoice = true;
}

TQCameraBGBehavior* TQCameraBackground::RoutedBehaviour(BehaviorEntry& entry, tun::Entity* entity) {
    // A null entity never matches, so it goes on to FindRoutedBehaviour, which drops the kept
    // component.
    if (entity != nullptr && entity == entry.routedEntity && entity->GetModel() == entry.routedModel &&
        entity->IsOwned() == entry.routedOwned)
        return entry.routed;
    return FindRoutedBehaviour(entry, entity);
}

TQCameraBGBehavior* TQCameraBackground::FindRoutedBehaviour(BehaviorEntry& entry, tun::Entity* entity) {
    const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    // The keys are stored before the early returns below, so the answer "none" is kept too and not
    // searched for every frame.
    entry.routedEntity = entity;
    entry.routedModel = model;
    entry.routedOwned = entity != nullptr && entity->IsOwned();
    entry.routed = nullptr;
    if (model == nullptr) return nullptr;
    // Found once per entity and model: each read through the entity would
    // look the component up by its name again.
    const uint32_t trait = entity->IsOwned() ? tun::PropertyTrait_FromBuiltinModel
                                             : tun::PropertyTrait_FromReplicaBuiltinModel;
    TQCameraBGBehavior* routed = nullptr;
    // All four must lead to one component, because RefreshEntry takes its answers in place of the
    // separate property reads.
    const std::pair<tun::PropertyID, tov::ClassID> state[] = {
        {kIsReady, tun::BooleanType::kDataType},
        {kIsAvailable, tun::BooleanType::kDataType},
        {kIsRunning, tun::BooleanType::kDataType},
        {kMode, tun::StringType::kDataType}};
    for (const auto& [id, type] : state) {
        const tun::PropertyDescriptor* descriptor = model->GetPropertyDescriptor(id);
        // A property that is missing, of another type or not from a built-in model makes the whole
        // entry non-routed.
        if (descriptor == nullptr || descriptor->GetDataType() != type ||
            !descriptor->HasTrait(trait))
            return nullptr;
        auto* component = dynamic_cast<TQCameraBGBehavior*>(
            entity->FindBuiltinModelByModelName(descriptor->GetSource()));
        // Also refuses a component of another class, and properties split between two components.
        if (component == nullptr || (routed != nullptr && component != routed)) return nullptr;
        routed = component;
    }
    entry.routed = routed;
    return routed;
}

void TQCameraBackground::RebuildEntries() {
    m_entries.clear();
    m_entries.reserve(m_registry.size());
    // Ascending id order, which decides between entries in ChooseModeNow.
    for (auto& [id, entry] : m_registry) m_entries.emplace_back(id, &entry);
    m_entriesStale = false;
    // A new entry has not been looked up yet, so the next walk must test each one.
    m_walkLookedUp = false;
    m_choiceStale = true;
}

uint32_t TQCameraBackground::ModeId(const tov::utf8string& text) {
    // A plain search, with ids never reused or moved. The three preset texts hold 0 to 2, so the
    // first new text gets 3.
    for (uint32_t id = 0; id < m_modeTexts.size(); ++id) {
        if (SameText(m_modeTexts[id], text)) return id;
    }
    m_modeTexts.push_back(text);
    return static_cast<uint32_t>(m_modeTexts.size() - 1);
}

void TQCameraBackground::SetMode(const tov::utf8string& text, uint32_t id) {
    // Text and id must change together: the choices compare only the id, while GetMode and the log
    // give the text.
    m_mode = text;
    m_modeId = id;
}

void TQCameraBackground::ClearCooldownMode() {
    m_cooldownMode.clear();
    m_cooldownModeId = 0;
}

// Written into the walk of every frame (the call's set-up and return were
// a fifth of each entry's refresh); the walk after a registry change calls
// it out of line.
[[gnu::always_inline]] inline void TQCameraBackground::RefreshEntry(tun::EntityID id, BehaviorEntry& entry,
                                                                    tun::EntityManager* entities,
                                                                    uint64_t membership, bool lookedUp) {
    // The behaviours' entities rarely come and go: each is looked up by
    // id again only once some entity joined or left the manager.
    if (!lookedUp && (entities == nullptr || entry.lookedUpIn != entities || entry.lookedUpAt != membership)) {
        // Without a manager the entity is null, and the test above passes again every frame until
        // there is one.
        entry.entity = entities != nullptr ? entities->LookupEntity(id) : nullptr;
        entry.lookedUpIn = entities;
        entry.lookedUpAt = membership;
    }
    tun::Entity* entity = entry.entity;
    TQCameraBGBehavior* routed = RoutedBehaviour(entry, entity);
    bool wantRunning = m_active && m_activeId == id;
    // A component the state properties are routed to answers what the
    // reads through the entity would, all three in one call.
    uint32_t state = 0;
    bool ownReady = true;  // a model's own IsReady keeps its last value when a read fails
    auto readState = [&]() {
        if (routed != nullptr) {
            state = routed->ReadState(wantRunning);
            return;
        }
        // Only readiness is read here. For a non-routed entry availability, mode and running are
        // read one by one further down.
        entity->GetPropertyValue(kIsReady, &ownReady, tun::BooleanType::kDataType);
        state = ownReady ? TQCameraBGBehavior::kStateReady : 0;
    };
    // A change of the entry's availability or mode id asks for the mode
    // choice again (see m_choiceStale).
    auto setAvailable = [&](bool available) {
        if (entry.available == available) return;
        entry.available = available;
        m_choiceStale = true;
    };
    bool ready = false;
    if (entity == nullptr) {
        setAvailable(false);
    } else {
        readState();
        // An entry that is not ready is asked to prepare and read once more, so one that becomes
        // ready can be chosen in this same frame.
        ready = (state & TQCameraBGBehavior::kStateReady) != 0;
        if (!ready) {
            // A follower without its actors is never ready and asked to
            // prepare every frame: while its Prepare would change nothing
            // and the call would be only that run, the call is left out,
            // and with nothing run since the first answers they stand.
            if (routed == nullptr || !routed->PrepareChangesNothing() ||
                !entity->CallsImmediateAtOnce(entry.prepare, routed)) {
                Call(entity, entry.prepare);
                // An entity that unregistered itself in Prepare left no entry.
                if (m_entriesStale && m_registry.count(id) == 0) return;
                // Prepare may have changed which behaviour is active, so this is worked out again
                // before the second read.
                wantRunning = m_active && m_activeId == id;
                readState();
                ready = (state & TQCameraBGBehavior::kStateReady) != 0;
            }
            // After a Prepare that worked this gives true for the moment. The block below replaces
            // it, and it stands if a non-routed entry's IsAvailable cannot be read.
            setAvailable(ready);
        }
        if (ready) {
            if (routed != nullptr) {
                setAvailable((state & TQCameraBGBehavior::kStateAvailable) != 0);
            } else {
                // A failed read keeps the last answer.
                bool available = entry.available;
                entity->GetPropertyValue(kIsAvailable, &available, tun::BooleanType::kDataType);
                setAvailable(available);
            }
            // The mode's id is given again only when its text changed. The
            // choices read only an available entry's mode: a component's
            // text, always there to read, is compared only while its entry
            // is available (from the frame it becomes so, before the
            // choice). A mode read through the entity is read each frame:
            // a failed read keeps the last text read.
            if (routed == nullptr) {
                if (entity->GetPropertyValue(kMode, &m_readMode, tun::StringType::kDataType) ==
                        tun::PropertyResult_Ok &&
                    !SameText(m_readMode, entry.mode)) {
                    entry.mode = m_readMode;
                    entry.modeId = ModeId(entry.mode);
                    m_choiceStale = true;
                }
            } else if (entry.available && !SameText(entry.mode, routed->m_mode)) {
                entry.mode = routed->m_mode;
                entry.modeId = ModeId(entry.mode);
                m_choiceStale = true;
            }
        }
    }
    // The rest concerns only the active behaviour: whether it still runs.
    if (!m_active || m_activeId != id) return;
    KeepActiveEntry(id, entry);
    m_activeEntity = entity;
    // Stays false for an entity that is gone or unavailable, so both count as stopped.
    bool running = false;
    if (entity != nullptr && entry.available) {
        if (routed == nullptr) {
            entity->GetPropertyValue(kIsRunning, &running, tun::BooleanType::kDataType);
        } else if (wantRunning && ready) {
            // The state holds the running answer only if that read asked for it; otherwise the
            // component is asked directly.
            running = (state & TQCameraBGBehavior::kStateRunning) != 0;
        } else {
            running = routed->IsRunning();
        }
        // A behaviour that just stopped is made unavailable for this frame's choices, so it is not
        // picked again at once. The next refresh reads its availability anew.
        setAvailable(running);
    }
    if (!running) {
        // Cleared before Deactivate for the same reason as in StopActive.
        m_active = false;
        if (entity != nullptr) {
            Call(entity, kDeactivate);
            ApplyCooldown(entity);
        }
        m_activeEntity = nullptr;
    }
}

void TQCameraBackground::RefreshEntryOutOfLine(tun::EntityID id, BehaviorEntry& entry,
                                               tun::EntityManager* entities, uint64_t membership) {
    // Passes false because an entry added during the walk may never have been looked up.
    RefreshEntry(id, entry, entities, membership, false);
}

void TQCameraBackground::RefreshEntries() {
    tun::EntityManager* entities = Entities();
    // Read once, before the walk: if a call makes an entity join or leave, the next walk sees
    // another version and looks everything up again.
    const uint64_t membership = entities != nullptr ? entities->GetMembershipVersion() : 0;
    if (m_entriesStale) RebuildEntries();
    const bool lookedUp = m_walkLookedUp && entities == m_walkEntities && membership == m_walkMembership;
    // The table is not rebuilt during the walk (a call that changes the
    // registry only marks it stale, and the walk leaves it then).
    const auto* const end = m_entries.data() + m_entries.size();
    for (const auto* at = m_entries.data(); at != end; ++at) {
        const tun::EntityID id = at->first;
        RefreshEntry(id, *at->second, entities, membership, lookedUp);
        if (!m_entriesStale) continue;
        // A call changed the registry: the rest is walked in the registry
        // as it is now, from the entry after this one (the table is
        // rebuilt before the next walk or choice).
        for (auto next = m_registry.upper_bound(id); next != m_registry.end();
             next = m_registry.upper_bound(next->first)) {
            RefreshEntryOutOfLine(next->first, next->second, entities, membership);
        }
        break;
    }
    // Claimed only for a walk that reached the end of the table with the registry unchanged.
    if (!m_entriesStale) {
        m_walkLookedUp = entities != nullptr;
        m_walkEntities = entities;
        m_walkMembership = membership;
    }
    // While nothing is active the choice is asked for every frame, so an entry that becomes
    // available later is picked up.
    if (!m_active) m_needChoice = true;
}

void TQCameraBackground::KeepActiveEntry(tun::EntityID id, BehaviorEntry& entry) {
    m_activeEntry = &entry;
    m_activeEntryId = id;
    m_activeEntryAt = m_registryChanges;
}

void TQCameraBackground::ApplyCooldown(tun::Entity* entity) {
    // A behaviour whose model has no ModeCooldown bars nothing.
    if (entity == nullptr || entity->GetModel() == nullptr ||
        !entity->GetModel()->HasProperty(kModeCooldown)) {
        return;
    }
    float cooldown = 0.0f;
    entity->GetPropertyValue(kModeCooldown, &cooldown, tun::Float32Type::kDataType);
    if (!tqcamera::IsFinite(cooldown)) return;
    // The longer cooldown wins. With 2 left, a new 5 replaces time and mode; with 5 left, a new 2
    // changes neither. Zero or less never starts one.
    if (m_cooldown < cooldown) {
        entity->GetPropertyValue(kMode, &m_cooldownMode, tun::StringType::kDataType);
        m_cooldownModeId = ModeId(m_cooldownMode);
        m_cooldown = cooldown;
    }
}

void TQCameraBackground::ChooseMode() {
    if (m_presentationRunning) return;
    // A call during the refresh may have changed the registry, and the old table could then point
    // at an erased entry.
    if (m_entriesStale) RebuildEntries();
    if (!m_choiceStale && m_modeId == m_choiceModeId && m_cooldownModeId == m_choiceCooldownModeId) return;
    ChooseModeNow();
    m_choiceStale = false;
    // Recorded after the choice, which may have changed m_modeId; the earlier value would make the
    // next frame choose again.
    m_choiceModeId = m_modeId;
    m_choiceCooldownModeId = m_cooldownModeId;
}

void TQCameraBackground::ChooseModeNow() {
    // The candidate is an entry's mode, or "Ambient" while none is taken;
    // the modes are compared by their ids.
    const BehaviorEntry* candidate = nullptr;
    const bool ambientNow = m_modeId == kAmbientMode;
    for (const auto& [id, entry] : m_entries) {
        // (An empty cooldown mode, id 0, bars the entries without a mode.)
        if (!entry->available || entry->modeId == kAmbientMode || entry->modeId == m_cooldownModeId)
            continue;
        candidate = entry;
        // From Ambient the first usable entry wins. Otherwise the walk goes on for one that serves
        // the current mode, and without one the last usable entry stands: in mode 3 with entries
        // of modes 4 and 5 the result is 5.
        if (ambientNow || candidate->modeId == m_modeId) break;
    }
    // With a candidate, the mode changes only if it differs; without one, only if it is not
    // Ambient already.
    if (candidate != nullptr ? candidate->modeId != m_modeId : !ambientNow) {
        if (candidate != nullptr) {
            SetMode(candidate->mode, candidate->modeId);
        } else {
            SetMode(m_modeTexts[kAmbientMode], kAmbientMode);
        }
        m_needChoice = true;
    }
}

void TQCameraBackground::ChooseBehavior() {
    // The request stays up until a behaviour is activated, so a frame without a match is simply
    // tried again.
    if (!m_needChoice) return;
    std::vector<tun::EntityID> candidates;
    for (const auto& [id, entry] : m_registry) {
        if (!entry.available || entry.entity == nullptr || entry.modeId != m_modeId) continue;
        bool exclusive = false;
        entry.entity->GetPropertyValue(kExclusive, &exclusive, tun::BooleanType::kDataType);
        // The first exclusive entry in id order displaces those already gathered: with 10, 20
        // (exclusive) and 30, only 20 is left and no draw is made.
        if (exclusive) {
            candidates.assign(1, id);
            break;
        }
        candidates.push_back(id);
    }
    tun::EntityID chosen = 0;
    if (candidates.size() == 1) {
        chosen = candidates.front();
    } else if (candidates.size() > 1) {
        // The cast makes the remainder unsigned, so the index lies within 0 to size - 1.
        chosen = candidates[static_cast<size_t>(tov::Rand()) % candidates.size()];
    }
    // The old behaviour is shut down before the new one is activated, also when nothing was
    // chosen. Its cooldown counts from the next mode choice on.
    if (m_active && chosen != m_activeId) {
        m_active = false;
        Call(m_activeEntity, kDeactivate);
        ApplyCooldown(m_activeEntity);
        m_activeEntity = nullptr;
    }
    if (!m_active && chosen != 0) {
        m_activeEntity = Lookup(chosen);
        Call(m_activeEntity, kActivate);
        m_needChoice = false;
        const tun::FlatModel* model = m_activeEntity != nullptr ? m_activeEntity->GetModel() : nullptr;
        TOV_LOG(tov::kLogLvl0, "background camera: %s active (mode %s)",
                model != nullptr ? model->GetName().c_str() : "?", m_mode.c_str());
    }
    // Id 0 means none was chosen, so the id and the flag are set together.
    m_activeId = chosen;
    m_active = chosen != 0;
}
