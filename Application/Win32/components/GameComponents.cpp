// The game's components: their property tables, TQBeat's behaviour table,
// TQComponent's visibility rule and the factories of their built-in models.
#include "Application/Win32/components/GameComponents.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "game/presentation/render/AlphaSortingProperty.h"
#include "Application/Win32/components/ClipFadeComponent.h"
#include "Application/Win32/components/ComponentScenes.h"
#include "Application/Win32/components/ObjectEffect.h"
#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/music/MusicService.h"
#include "game/career/flows/TQRewardFlow.h"
#include "game/career/flows/TQVenueMenuPresentationFlow.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"

// Registers the game's built-in models and carries out the run-time rules of their components. The
// manager gets a factory for each model, and the property and behaviour tables are filled on
// demand under one shared lock. TQComponent combines a flag word, its mask and its own shown state
// into the entity's visibility. TQAlphaSortingComponent waits for two lifecycle steps and then
// writes sort values onto the render objects of its entity, or waits in a pending list while there
// is no scene graph. That list and the components' own state are not covered by the lock.
TOV_IMPLEMENT_CLASS(TQBeat, tun::IBuiltinModelImpl)

namespace {

// The function-local static is built on first use, whichever thread comes first. All tables here
// share this one mutex, which is not recursive, so code that fills a table must not ask for
// another of them while holding it.
std::mutex& ComponentTableLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

TOV_IMPLEMENT_CLASS(TQAlphaSortingComponent, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(TQComponent, tun::IBuiltinModelImpl)

bool TQIsEntityOfModel(const tun::Entity* entity, tun::FlatModelID model) {
    // A null entity, or one without a model, matches nothing.
    const tun::FlatModel* flat = entity != nullptr ? entity->GetModel() : nullptr;
    if (flat == nullptr) return false;
    if (flat->GetID() == model) return true;
    // An entity also counts as of the model when the id is merely among those its model lists, so
    // this test is wider than comparing the model's own id.
    const auto& ids = flat->GetModelIDs();
    return std::find(ids.begin(), ids.end(), model) != ids.end();
}

void TQRegisterGameComponents(tun::FlatModelManager& models) {
    TQRegisterAlphaSortingPropertyLoader();
    // What is handed over is the address of a factory, not an instance.
    models.RegisterBuiltinModel(tov::utf8string("TQBeat"), kTQBeatModelID, &TQBeat::Create);
    models.RegisterBuiltinModel(tov::utf8string("TQComponent"), kTQComponentModelID,
                                &TQComponent::Create);
    models.RegisterBuiltinModel(tov::utf8string("TQAlphaSortingComponent"),
                                kTQAlphaSortingModelID, &TQAlphaSortingComponent::Create);
    TQRegisterObjectEffectPropertyLoader();
    models.RegisterBuiltinModel(tov::utf8string("TQObjectEffectComponent"),
                                kTQObjectEffectModelID, &TQObjectEffectComponent::Create);
    TQRegisterClipFadeComponent(models);
    // The career's two menu flows.
    models.RegisterBuiltinModel(tov::utf8string("TQReward_Flow"), tqflowids::kRewardFlowModel,
                                &TQReward_Flow::Create);
    models.RegisterBuiltinModel(tov::utf8string("TQVenueMenuPresentation_Flow"),
                                tqflowids::kVenueFlowModel, &TQVenueMenuPresentation_Flow::Create);
}

//===-- TQBeat -----------------------------------------------------------===//

namespace {

class BeatRefreshHandler final : public TQBehaviorHandler {
public:
    // The cast is unchecked and holds because this handler sits only in TQBeat's table, whose
    // lookup passes a TQBeat. The handler has no state, so one object serves every beat; the
    // arguments are ignored.
    bool Run(tun::IBuiltinModel* component, tov::DataStream*) override {
        static_cast<TQBeat*>(component)->RefreshNoteObject();
        return true;
    }
};

}  // namespace

tun::IBuiltinModel* TQBeat::Create() {
    return new TQBeat();
}

const tun::PropertyAccessorMap& TQBeat::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    // Built on whichever thread first makes such an entity (the asset
    // loader's among them), and again after the framework emptied it.
    std::lock_guard<std::mutex> hold(ComponentTableLock());
    if (table.empty()) {
        TQAddAccessor(table, kTextProperty, new TQFieldAccessor<TQBeat, tov::utf8string>(&TQBeat::m_text));
        TQAddAccessor(table, kPointProperty, new TQFieldAccessor<TQBeat, tov::Point3>(&TQBeat::m_point));
        TQAddAccessor(table, kPoolableProperty, new TQFieldAccessor<TQBeat, bool>(&TQBeat::m_poolable));
        TQAddAccessor(table, kFlagProperty, new TQFieldAccessor<TQBeat, bool>(&TQBeat::m_flag));
        // Registration comes after the entries, because TQRegisterAccessorTable passes over an
        // empty table.
        TQRegisterAccessorTable(table);
    }
    return table;
}

const TQBehaviorTable& TQBeat::GetBehaviorTable() {
    static TQBehaviorTable table;
    // Built on whichever thread first makes such an entity (the asset
    // loader's among them), and again after the framework emptied it.
    std::lock_guard<std::mutex> hold(ComponentTableLock());
    if (table.empty()) {
        table[kRefreshBehavior] = new BeatRefreshHandler();
        TQRegisterBehaviorTable(&table);
    }
    return table;
}

// The descriptor's id selects the handler. A null descriptor or an id without a handler gives
// false; otherwise the handler's own result is returned.
bool TQBeat::ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    if (descriptor == nullptr) return false;
    const TQBehaviorTable& table = GetBehaviorTable();
    const auto found = table.find(descriptor->GetID());
    return found != table.end() && found->second->Run(this, arguments);
}

//===-- TQComponent ------------------------------------------------------===//

tun::IBuiltinModel* TQComponent::Create() {
    return new TQComponent();
}

const tun::PropertyAccessorMap& TQComponent::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    // Built on whichever thread first makes such an entity (the asset
    // loader's among them), and again after the framework emptied it.
    std::lock_guard<std::mutex> hold(ComponentTableLock());
    if (table.empty()) {
        using C = TQComponent;
        TQAddAccessor(table, kShowMaskProperty, new TQFieldAccessor<C, int32_t>(&C::m_showMask));
        TQAddAccessor(table, kVisibilityFixedProperty,
                      new TQFieldAccessor<C, bool>(&C::m_visibilityFixed));
        TQAddAccessor(table, kFlagAProperty, new TQFieldAccessor<C, bool>(&C::m_flagA));
        TQAddAccessor(table, kSortGroupProperty, new TQFieldAccessor<C, uint32_t>(&C::m_sortGroup));
        TQAddAccessor(table, kValueProperty, new TQFieldAccessor<C, uint32_t>(&C::m_value));
        TQAddAccessor(table, kFlagBProperty, new TQFieldAccessor<C, bool>(&C::m_flagB));
        TQAddAccessor(table, kScaleProperty, new TQFieldAccessor<C, tov::Point3>(&C::m_scale));
        TQAddAccessor(table, kOffsetProperty, new TQFieldAccessor<C, tov::Point3>(&C::m_offset));
        TQAddAccessor(table, kFlagCProperty, new TQFieldAccessor<C, bool>(&C::m_flagC));
        TQAddAccessor(table, kSortTableProperty, new TQSortTableAccessor<C>(&C::m_sortTable));
        TQRegisterAccessorTable(table);
    }
    return table;
}

bool TQComponent::Init(tun::Entity* owner, const tun::PropertyDescriptorList& descriptors) {
    const bool reset = IBuiltinModelImpl::Init(owner, descriptors);
    // The answer is worked out once, from the model the owner has at this moment; a later change
    // of model would not be noticed here.
    m_ofNotedModel = TQIsEntityOfModel(owner, kNotedModel);
    return reset;
}

// Enters the component in the session's marker registry, the counterpart of the removal in
// DetachOwner. Without a session nothing is entered.
void TQComponent::OnAdded() {
    if (TQMusicService* session = TQMusicService::GetSession())
        session->GetRegistries().AddMarker(this);
}

void TQComponent::OnLifecycleEnd(int32_t step) {
    // The shown state is taken from the entity only at this step; the other steps change nothing
    // here.
    if (step == tun::kLifecycleSetFinished) ReadVisible();
}

void TQComponent::DetachOwner() {
    tun::Entity* owner = GetOwner();
    TQMusicService* session = TQMusicService::GetSession();
    // Another component may hold the id's entry (the first one of an id
    // stays); only this one's entry is taken out.
    if (owner != nullptr && session != nullptr &&
        session->GetRegistries().FindMarker(owner->GetID()) == this) {
        session->GetRegistries().RemoveMarker(owner->GetID());
    }
    // The base call comes last because the registry entry is found through the owner's id, which
    // has to be readable until the entry is out.
    IBuiltinModelImpl::DetachOwner();
}

// Without an owner the id is 0.
tun::EntityID TQComponent::GetEntityID() const {
    return GetOwner() != nullptr ? GetOwner()->GetID() : tun::EntityID{0};
}

void TQComponent::ReadVisible() {
    if (GetOwner() == nullptr) return;
    bool visible = false;
    // A result of 0 is success. When the read fails, m_shown keeps its earlier value, and in
    // neither case is the entity's visibility written.
    if (GetOwner()->GetPropertyValue(kEntityVisibleProperty, &visible,
                                     tun::BooleanType::kDataType) == 0) {
        m_shown = visible;
    }
}

// A name already in the table keeps its number, so changing one takes RemoveNamedNumber first.
void TQComponent::SetNamedNumber(const tov::utf8string& name, uint16_t value) {
    tqcomponents::SortTableSet(m_sortTable, name, value);
}

int32_t TQComponent::GetNamedNumber(const tov::utf8string& name, uint16_t& value) const {
    return tqcomponents::SortTableGet(m_sortTable, name, value);
}

int32_t TQComponent::RemoveNamedNumber(const tov::utf8string& name) {
    return tqcomponents::SortTableRemove(m_sortTable, name);
}

void TQComponent::NextNamedNumberName(const tov::utf8string& name, tov::utf8string& next) const {
    // The caller may walk with one text for both names.
    const tov::utf8string from = name;
    // SortTableNextKey leaves the result alone for an absent name. Clearing it first makes such a
    // name end the walk instead of handing back the caller's old text.
    next = tov::utf8string();
    tqcomponents::SortTableNextKey(m_sortTable, from, next);
}

bool TQComponent::FindNamedNumberInList(const std::vector<tov::utf8string>& names,
                                        uint16_t& value) const {
    // The order of the list decides, not that of the table: with a = 1 and b = 2 stored, the list
    // b, a gives 2. If no name is stored, the value is left as it was.
    for (const tov::utf8string& name : names) {
        if (GetNamedNumber(name, value) == tun::PropertyResult_Ok) return true;
    }
    return false;
}

void TQComponent::SetShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    // Runs the last flag word again, so the new shown state reaches the entity without the caller
    // having to supply the flags.
    ApplyShowFlags(m_showFlags);
}

void TQComponent::ApplyShowFlags(int32_t word) {
    // The word is stored before the early return, so flags that arrive without an owner or while
    // the visibility is fixed are still there for a later SetShown.
    m_showFlags = word;
    tun::Entity* owner = GetOwner();
    if (owner == nullptr || m_visibilityFixed) return;
    // One shared bit is enough: with mask 0x6, word 0x2 shows the entity and word 0x1 hides it. A
    // mask of 0 hides it for every word, and a false m_shown overrides the flags.
    const bool visible = (word & m_showMask) != 0 && m_shown;
    // Starts as the opposite of the wanted value, so the write below is skipped only when the
    // entity really reported that value. A failed read leads to a write.
    bool current = !visible;
    if (owner->GetPropertyValue(kEntityVisibleProperty, &current, tun::BooleanType::kDataType) ==
            0 &&
        current == visible) {
        return;
    }
    owner->SetPropertyValue(kEntityVisibleProperty, &visible, tun::BooleanType::kDataType);
}

//===-- TQAlphaSortingComponent ------------------------------------------===//

tun::IBuiltinModel* TQAlphaSortingComponent::Create() {
    return new TQAlphaSortingComponent();
}

const tun::PropertyAccessorMap& TQAlphaSortingComponent::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    // Built on whichever thread first makes such an entity (the asset
    // loader's among them), and again after the framework emptied it.
    std::lock_guard<std::mutex> hold(ComponentTableLock());
    if (table.empty()) {
        using C = TQAlphaSortingComponent;
        TQAddAccessor(table, kSortValueProperty, new TQFieldAccessor<C, uint16_t>(&C::m_sortValue));
        TQAddAccessor(table, kSortTableProperty, new TQSortTableAccessor<C>(&C::m_sortTable));
        TQRegisterAccessorTable(table);
    }
    return table;
}

bool TQAlphaSortingComponent::Init(tun::Entity* owner,
                                   const tun::PropertyDescriptorList& descriptors) {
    // The base Init runs for the actor models as well; only its result is replaced for them.
    const bool reset = IBuiltinModelImpl::Init(owner, descriptors);
    // The animation service keeps no actors yet, so there is no sorting
    // actor to remember for these models; they answer true as they will.
    if (TQIsEntityOfModel(owner, kActorModelA) || TQIsEntityOfModel(owner, kActorModelB)) {
        return true;
    }
    return reset;
}

namespace {

// Each pending component is held by one reference of the list.
std::vector<tov::SmartPointer<TQAlphaSortingComponent>>& PendingSorting() {
    static std::vector<tov::SmartPointer<TQAlphaSortingComponent>> pending;
    return pending;
}

// Erasing drops the list's reference, which can be the last one, so the caller must hold its own.
// Apply does so through self. A component that is not listed is no error.
void RemovePending(TQAlphaSortingComponent* component) {
    auto& pending = PendingSorting();
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [component](const auto& held) { return held.Get() == component; }),
                  pending.end());
}

}  // namespace

void TQAlphaSortingComponent::OnLifecycleEnd(int32_t step) {
    if (step == tun::kLifecycleAssetsLoaded) m_assetsLoaded = true;
    if (step == tun::kLifecycleSetFinished) m_setFinished = true;
    // The two steps may come in either order: the first only sets its flag, the second finds both
    // set and applies. Testing the step as well keeps other, later steps from applying again,
    // while a repeat of one of these two does.
    if ((step == tun::kLifecycleAssetsLoaded || step == tun::kLifecycleSetFinished) &&
        m_assetsLoaded && m_setFinished) {
        Apply(false);
    }
    IBuiltinModelImpl::OnLifecycleEnd(step);
}

// The retry flag says that the call comes from the walk over the pending list. A retry that
// finishes, or finds no owner, takes the component off the list; one that still finds no scene
// graph leaves its entry in place.
void TQAlphaSortingComponent::Apply(bool retry) {
    // The list's reference may be the last one: keep the component alive
    // until this call is done with it.
    tov::SmartPointer<TQAlphaSortingComponent> self(this);
    tun::Entity* owner = GetOwner();
    if (owner == nullptr) {
        // With no owner there is no entity to find a graph through, so further retries would be
        // pointless.
        if (retry) RemovePending(this);
        return;
    }
    KyAVObject* root = TQGetEntitySceneGraph(owner);
    if (root == nullptr) {
        auto& pending = PendingSorting();
        // The step handler can get here again while the component is still waiting; the search
        // keeps it to one entry.
        const bool listed = std::any_of(pending.begin(), pending.end(),
                                        [this](const auto& held) { return held.Get() == this; });
        if (!retry && !listed) pending.push_back(self);
        return;
    }
    std::vector<KyAVObject*> geometry;
    TQCollectSceneObjects(root, true, geometry);
    for (KyAVObject* object : geometry) {
        // Set afresh for each object, because FindSortValue leaves the value alone when no name
        // matches. With m_sortValue 5 and a table entry hat = 9, objects under the node "hat" get
        // 9 and the others get 5, not the 9 of the object before.
        uint16_t value = m_sortValue;
        FindSortValue(object, value);
        // A property of this class already in the slot is reused, so applying again overwrites the
        // value and does not add a second property.
        TQAttachedProperty<TQAlphaSortingProperty>(*object, KyProperty::kAlphaSorting)->m_sortFlags = value;
    }
    if (retry) RemovePending(this);
}

bool TQAlphaSortingComponent::FindSortValue(const KyAVObject* object, uint16_t& value) const {
    return TQFindSortValue(m_sortTable, object, value);
}

void TQAlphaSortingComponent::RetryPending() {
    // A retry changes the list: walk a copy.
    const auto pending = PendingSorting();
    for (const auto& component : pending) component->Apply(true);
}

void TQAlphaSortingComponent::ClearPending() {
    // Gives up the list's references; a component held by nothing else is destroyed here, and the
    // rest are no longer retried.
    PendingSorting().clear();
}

size_t TQAlphaSortingComponent::GetPendingCount() {
    return PendingSorting().size();
}

