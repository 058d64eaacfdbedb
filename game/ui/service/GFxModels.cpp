// The movie model and the input-router model.
#include "game/ui/service/GFxModels.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/service/GFxService.h"
#include "game/ui/service/GFxValueHandles.h"
#include "game/ui/service/GFxValueWrapper.h"
#include "platform/window/MessageQueue.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyProperty.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyValueRules.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

// Turns an entity's properties and lifecycle steps into a loaded movie, or into an input router
// with its key mapping. Property accessors store a value and then run a hook on the model. An
// asset's name goes to the locator, and the answer comes back as a message whose category says
// which request it belongs to. For a movie, the answer sets the path and LoadMovie replaces the
// old movie, after which AfterLoad connects the callbacks and pushes the stored settings. Requests
// need the services, so binding is tried at Init and again at lifecycle step 1. Unload takes back
// the movie, the scene changes and the subscriptions.
TOV_IMPLEMENT_CLASS(GFxMovieModel, tun::IBuiltinModelImpl)
TOV_IMPLEMENT_CLASS(GFxInputRouterModel, tun::IBuiltinModelImpl)

namespace {

// The first lookup and the repeated lookup after an asset change answer with this same message
// type, so the handler separates them by category.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, GFxMovieModel> s_movieLookup(
    tov::kAssetLocatorResultType, &GFxMovieModel::HandleAssetLookupResponse);
// A notice carries the same class as a lookup answer but has its own type. It only starts a new
// lookup; the path in it is not used.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, GFxMovieModel> s_movieChange(
    tov::kAssetChangeNoticeType, &GFxMovieModel::HandleAssetChangeNotice);
const tov::AssetMessageHandler<tov::AssetLocatorResponse, GFxInputRouterModel> s_routerLookup(
    tov::kAssetLocatorResultType, &GFxInputRouterModel::HandleAssetLookupResponse);

// A member's accessor that tells the component after each change.
template <typename Component, typename Tag>
class NotifyingAccessor final : public tun::PropertyAccessor {
public:
    using Member = tun::TypedProperty<Tag> Component::*;
    using Hook = void (Component::*)();
    // A null hook means that a change is only stored. Such values, for example the separate-pass
    // flag, are read at the next load.
    NotifyingAccessor(Member member, Hook hook) : m_member(member), m_hook(hook) {}

    // The member pointer already selects the property, so the id passed down to it is 0 in every
    // call here.
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override { return Of(component).GetValue(0, out); }
    int32_t SetValue(tun::IBuiltinModel* component, const void* value) override {
        return Changed(component, Of(component).SetValue(0, value));
    }
    int32_t SetValueFromString(tun::IBuiltinModel* component, const tov::utf8string& text) override {
        return Changed(component, Of(component).SetValueFromString(0, text));
    }
    // A property the model gives no default starts at the type's own.
    int32_t ResetToDefault(tun::IBuiltinModel* component, const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaultValue = descriptor.GetDefaultValue();
        typename Tag::Value value{};
        if (defaultValue != nullptr) {
            // A default of another type fails before anything is written, so the component keeps
            // its current value.
            if (defaultValue->GetDataType(descriptor.GetID()) != Tag::kDataType) return tun::PropertyResult_TypeMismatch;
            defaultValue->GetValue(descriptor.GetID(), &value);
        }
        const int32_t result = Changed(component, Of(component).SetValue(0, &value));
        // Unchanged here means that the property already held the default. The reset has reached
        // its goal, so the caller gets Ok.
        return result == tun::PropertyResult_Unchanged ? tun::PropertyResult_Ok : result;
    }
    tov::ClassID GetDataType() const override { return Tag::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override { Of(component).Write(0, stream); }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        const bool read = Of(component).Read(0, stream);
        // Read tells only success or failure, not whether the value differs, so the hook runs
        // after each successful read, even of an equal value.
        if (read && m_hook != nullptr) (static_cast<Component*>(component)->*m_hook)();
        return read;
    }
    bool Skip(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        return Of(component).SkipValue(0, stream);
    }

private:
    tun::TypedProperty<Tag>& Of(tun::IBuiltinModel* component) {
        // The cast is unchecked: an accessor may be used only with components of the class whose
        // table it was added to.
        return static_cast<Component*>(component)->*m_member;
    }
    // The hook runs on Ok alone. Unchanged and errors pass through without it, so an assignment
    // reported as Unchanged does not, for instance, trigger the movie asset's hook again.
    int32_t Changed(tun::IBuiltinModel* component, int32_t result) {
        if (result == tun::PropertyResult_Ok && m_hook != nullptr) (static_cast<Component*>(component)->*m_hook)();
        return result;
    }
    Member m_member;
    Hook m_hook;
};

// RenderOrder's text: an unsigned number with its base told by its prefix.
class RenderOrderAccessor final : public tun::PropertyAccessor {
public:
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        return Model(component).m_renderOrder.GetValue(0, out);
    }
    int32_t SetValue(tun::IBuiltinModel* component, const void* value) override {
        const int32_t result = Model(component).m_renderOrder.SetValue(0, value);
        // ApplyFlags carries the stored order to the loaded movie. Without a movie it does
        // nothing, and AfterLoad applies the order later.
        if (result == tun::PropertyResult_Ok) Model(component).ApplyFlags();
        return result;
    }
    int32_t SetValueFromString(tun::IBuiltinModel* component, const tov::utf8string& text) override {
        int32_t order = 0;
        // Text that does not parse, such as "-1" or "12a", is reported as a type mismatch and
        // leaves the stored order as it was.
        if (!GFxMovieModel::ParseRenderOrder(text, &order)) return tun::PropertyResult_TypeMismatch;
        return SetValue(component, &order);
    }
    int32_t ResetToDefault(tun::IBuiltinModel* component, const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaultValue = descriptor.GetDefaultValue();
        int32_t value = 0;
        // A default of another type is passed over and the order becomes 0, where
        // NotifyingAccessor would return a mismatch.
        if (defaultValue != nullptr && defaultValue->GetDataType(descriptor.GetID()) == tun::SInt32Type::kDataType)
            defaultValue->GetValue(descriptor.GetID(), &value);
        const int32_t result = SetValue(component, &value);
        return result == tun::PropertyResult_Unchanged ? tun::PropertyResult_Ok : result;
    }
    tov::ClassID GetDataType() const override { return tun::SInt32Type::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        Model(component).m_renderOrder.Write(0, stream);
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        return Model(component).m_renderOrder.Read(0, stream);
    }
    bool Skip(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        return Model(component).m_renderOrder.SkipValue(0, stream);
    }

private:
    static GFxMovieModel& Model(tun::IBuiltinModel* component) { return *static_cast<GFxMovieModel*>(component); }
};

// TextureTargets: the model's associative property, its changes told to the
// model so that the redraw list follows.
class TextureTargetsAccessor final : public tun::PropertyAccessor {
public:
    int32_t GetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key, void* out) override {
        return Model(component).m_textureTargets.GetValueByKey(GFxMovieModel::kTextureTargets, key, out);
    }
    int32_t SetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key, const void* value) override {
        // The value is read through the pointer as an EntityID, so null has to be refused first.
        if (value == nullptr) return tun::PropertyResult_TypeMismatch;
        return Model(component).SetTextureTarget(key, *static_cast<const tun::EntityID*>(value));
    }
    int32_t SetValueFromStringByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                                    const tov::utf8string& text) override {
        tun::EntityID target = 0;
        if (!tun::property_rules::ValueRules<tun::EntityRefType>::FromText(text, target)) return tun::PropertyResult_TypeMismatch;
        return Model(component).SetTextureTarget(key, target);
    }
    int32_t ResetToDefault(tun::IBuiltinModel* component, const tun::PropertyDescriptor& descriptor) override {
        GFxMovieModel& model = Model(component);
        // The map is emptied before the defaults go in, so no key set earlier survives a reset.
        // The defaults go through SetTextureTarget, which keeps the redraw list in step.
        model.ClearTextureTargets();
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        if (defaults == nullptr) return tun::PropertyResult_Ok;
        tun::PropertyKeyList keys;
        // A default that cannot list its keys counts as having none: the map stays empty and the
        // reset still succeeds.
        if (defaults->GetKeys(descriptor.GetID(), keys) != tun::PropertyResult_Ok) return tun::PropertyResult_Ok;
        for (const tov::utf8string& key : keys) {
            tun::EntityID target = 0;
            if (defaults->GetValueByKey(descriptor.GetID(), key, &target) == tun::PropertyResult_Ok)
                model.SetTextureTarget(key, target);
        }
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return tun::EntityRefType::kDataType; }
    int32_t GetCount(tun::IBuiltinModel* component, uint32_t& count) override {
        return Model(component).m_textureTargets.GetCount(GFxMovieModel::kTextureTargets, count);
    }
    int32_t GetKeys(tun::IBuiltinModel* component, tun::PropertyKeyList& keys) override {
        return Model(component).m_textureTargets.GetKeys(GFxMovieModel::kTextureTargets, keys);
    }
    int32_t GetNextKey(tun::IBuiltinModel* component, const tov::utf8string& key, tov::utf8string& next) override {
        return Model(component).m_textureTargets.GetNextKey(GFxMovieModel::kTextureTargets, key, next);
    }
    int32_t RemoveKey(tun::IBuiltinModel* component, const tov::utf8string& key) override {
        return Model(component).RemoveTextureTarget(key);
    }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        Model(component).m_textureTargets.Write(GFxMovieModel::kTextureTargets, stream);
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        const bool read = Model(component).m_textureTargets.Read(GFxMovieModel::kTextureTargets, stream);
        // Called whether or not the read succeeded, so the redraw list follows whatever the map
        // holds afterwards.
        Model(component).OnTextureTargetsChanged();
        return read;
    }
    bool Skip(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        return Model(component).m_textureTargets.SkipValue(GFxMovieModel::kTextureTargets, stream);
    }

private:
    static GFxMovieModel& Model(tun::IBuiltinModel* component) { return *static_cast<GFxMovieModel*>(component); }
};

// Passes a movie's commands to the model through a raw pointer. The handler is reference counted
// and could outlive the model's own reference, so DropMovie and Unload set the pointer to null
// before they let go; a later callback then does nothing.
class ForwardFSCommand final : public uikit::FSCommandHandler {
public:
    explicit ForwardFSCommand(GFxMovieModel* model) : model(model) {}
    void Callback(uikit::MovieView*, const char* command, const char* arguments) override {
        if (model != nullptr) model->OnFSCommand(command, arguments);
    }
    GFxMovieModel* model;
};

// Passes the movie's external calls to the model, with the same rule as ForwardFSCommand: the
// pointer is cleared before the movie is removed, and a null pointer makes the callback do
// nothing.
class ForwardExternal final : public uikit::ExternalInterface {
public:
    explicit ForwardExternal(GFxMovieModel* model) : model(model) {}
    void Callback(uikit::MovieView* view, const char* method, const uikit::Value* arguments,
                  uint32_t count) override {
        if (model != nullptr) model->OnExternalInterface(view, method, arguments, count);
    }
    GFxMovieModel* model;
};

// Only the low 32 bits decide. 0x0000000500000000 counts as no entity although it is not zero,
// while 0x0000000500000001 names one.
bool IsNoEntity(tun::EntityID id) { return (id & 0xFFFFFFFFull) == 0; }

// The first answer's path with '\' separators, as the locator gives it.
bool FirstPath(const tov::AssetLocatorResponse& response, std::string* path, tov::utf8string* urn) {
    const tov::AssetLocationMapType& locations = response.GetLocations();
    // An answer without locations leaves both outputs untouched, and the callers then keep the
    // path they have.
    if (locations.empty()) return false;
    *urn = locations.begin()->first;
    *path = locations.begin()->second.path.c_str();
    // For example, "ui/hud.swf" becomes "ui\hud.swf". SetMoviePath compares paths as plain text,
    // so one form of separator keeps equal paths equal.
    for (char& c : *path)
        if (c == '/') c = '\\';
    return true;
}

}  // namespace

// ---- GFxMovieModel ---------------------------------------------------------------

tun::IBuiltinModel* GFxMovieModel::Create() { return new GFxMovieModel(); }

GFxMovieModel::GFxMovieModel() = default;

// Unload may already have run from step 4 or DetachOwner. Its steps check for a movie, redraw
// objects and a message service, so a second run finds none of these left to take down.
GFxMovieModel::~GFxMovieModel() { Unload(); }

// The table is shared by all models of this class and filled by the first call. That works because
// the accessors hold member pointers and get the component with each call, never an instance.
const tun::PropertyAccessorMap& GFxMovieModel::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    if (table.empty()) {
        using C = GFxMovieModel;
        auto add = [](tun::PropertyID id, tun::PropertyAccessor* accessor) {
            table[id] = tun::PropertyAccessorPtr(accessor);
        };
        // The hook chosen here decides when a change becomes visible. Scale mode, router,
        // visibility, pause and background act on the loaded movie at once; properties with a null
        // hook wait for the next load.
        add(kMovieAsset, new NotifyingAccessor<C, tun::AssetIDType>(&C::m_movieAsset, &C::OnMovieAssetChanged));
        add(kScaleMode, new NotifyingAccessor<C, tun::StringType>(&C::m_scaleMode, &C::ApplyScaleMode));
        add(kInputRouter, new NotifyingAccessor<C, tun::EntityRefType>(&C::m_inputRouter, &C::AttachInputRouter));
        add(kVisible, new NotifyingAccessor<C, tun::BooleanType>(&C::m_visible, &C::ApplyFlags));
        add(kPaused, new NotifyingAccessor<C, tun::BooleanType>(&C::m_paused, &C::ApplyFlags));
        add(kRenderOrder, new RenderOrderAccessor());
        add(kEdgeAA, new NotifyingAccessor<C, tun::BooleanType>(&C::m_edgeAA, &C::ApplyEdgeAA));
        add(kInitFirstFrame, new NotifyingAccessor<C, tun::BooleanType>(&C::m_initFirstFrame, nullptr));
        add(kWireframe, new NotifyingAccessor<C, tun::BooleanType>(&C::m_wireframe, &C::ApplyWireframe));
        add(kTargetEntity, new NotifyingAccessor<C, tun::EntityRefType>(&C::m_targetEntity, nullptr));
        add(kSeparatePass, new NotifyingAccessor<C, tun::BooleanType>(&C::m_separatePass, nullptr));
        add(kTargetObject, new NotifyingAccessor<C, tun::StringType>(&C::m_targetObject, nullptr));
        add(kTextureTargets, new TextureTargetsAccessor());
        add(kOpaqueBackground,
            new NotifyingAccessor<C, tun::BooleanType>(&C::m_opaqueBackground, &C::ApplyBackground));
        // Registered after the last add, so the registered map is complete.
        tun::RegisterBuiltinModelPropertyMap(&table);
    }
    return table;
}

// Base 0 lets the prefix choose the base: "10" gives 10, "0x10" gives 16 and "010" gives 8. A
// leading minus is refused by hand because strtoul would accept "-1" and wrap it to a large
// number. On failure the output is not written.
bool GFxMovieModel::ParseRenderOrder(const tov::utf8string& text, int32_t* out) {
    const char* begin = text.c_str();
    if (*begin == '\0' || *begin == '-' || *begin == '+' || *begin == ' ') return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure.
    errno = 0;
    const unsigned long value = std::strtoul(begin, &end, 0);
    // The whole text must be used up and the number must fit a signed 32-bit value: 2147483647
    // passes, 2147483648 does not.
    if (errno != 0 || end == begin || *end != '\0' || value > 0x7FFFFFFFul) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// The comparison is exact, including case. An empty or unknown text means no scaling.
uikit::ScaleMode GFxMovieModel::ScaleModeOf(const tov::utf8string& text) {
    if (text == "ShowAll") return uikit::kScaleShowAll;
    if (text == "ExactFit") return uikit::kScaleExactFit;
    if (text == "NoBorder") return uikit::kScaleNoBorder;
    return uikit::kScaleNoScale;
}

// Bind reaches the services through the owner, so it follows the base Init. If the owner has no
// service manager yet, Bind returns quietly and step 1 tries again.
bool GFxMovieModel::Init(tun::Entity* owner, const tun::PropertyDescriptorList& descriptors) {
    const bool initialised = IBuiltinModelImpl::Init(owner, descriptors);
    Bind();
    return initialised;
}

// The services, once the entity knows its service manager (not yet while
// its components are made).
void GFxMovieModel::Bind() {
    if (m_pkMessages != nullptr) return;
    tov::ServiceManager* services = GetOwner() != nullptr ? GetOwner()->GetServiceManager() : nullptr;
    if (services == nullptr) return;
    BindServices(services->GetSystemServiceAs<GFxService>(),
                 dynamic_cast<tov::IAssetLocatorService*>(services->GetSystemService(tov::kAssetLocatorServiceClassID)),
                 services->GetSystemServiceAs<tov::MessageService>());
}

// The message service pointer doubles as the mark that the model is bound: while it is set, a
// second call returns and nothing is subscribed twice. A call without a message service leaves the
// mark unset, so a later Bind can try again.
void GFxMovieModel::BindServices(GFxService* service, tov::IAssetLocatorService* locator,
                                 tov::MessageService* messages) {
    if (m_pkMessages != nullptr) return;
    m_pkService = service;
    m_pkLocator = locator;
    m_pkMessages = messages;
    if (m_pkMessages == nullptr) return;
    // Both categories belong to this model alone. Two are needed so that the answer to a lookup
    // can be told from the answer to a reload after a change.
    m_lookupCategory = m_pkMessages->GetGloballyUniqueCategory();
    m_changeCategory = m_pkMessages->GetGloballyUniqueCategory();
    m_pkMessages->Subscribe(this, &m_lookupCategory, 0, false);
    m_pkMessages->Subscribe(this, &m_changeCategory, 0, false);
    // The shared category for change notices. These can concern other models' assets too, so
    // HandleAssetChangeNotice compares the ids.
    m_pkMessages->Subscribe(this, &tov::kAssetChangeCategory, 0, false);
}

// The category given here returns with the answer, and SetMoviePath uses it to decide whether an
// unchanged path is loaded again. Without a locator or with an empty asset name, no request goes
// out.
void GFxMovieModel::IssueLookup(const tov::Category& category) {
    m_bLookupPending = false;
    if (m_pkLocator != nullptr && !m_movieAsset.Get().urn.empty())
        m_pkLocator->Locate(m_movieAsset.Get().urn, category, 0);
}

void GFxMovieModel::OnLifecycleEnd(int32_t step) {
    if (step == 1) {
        Bind();
        // A model that already has its movie and no waiting request is not looked up again.
        if (m_bLookupPending || m_spMovie == nullptr) IssueLookup(m_lookupCategory);
        if (m_pkService != nullptr) m_pkService->OnMovieModelActive(this);
    } else if (step == 3) {
        // Set before the work below, because TargetsLive and LoadMovie read it to decide whether
        // scene objects may be touched.
        m_bInWorld = true;
        // A scene-texture load that waited for the world happens now.
        if (m_bDeferredSceneTexture && m_bSceneTexturePending && !m_spMovie) {
            m_bDeferredSceneTexture = false;
            if (LoadSceneTexture()) {
                AfterLoad();
                SetFocus(m_bHasFocus);
            }
        }
        // Targets set before the world was entered were only noted in the map, because their scene
        // graphs are looked up through entities. They are put on the redraw list now.
        if (m_spMovie && m_bTargetsChanged) ApplyTextureTargets();
        // AfterLoad has already tried this, but the router's entity may not have been found then,
        // which leaves the movie without a router. The second attempt picks it up.
        if (m_spMovie) AttachInputRouter();
    } else if (step == 4) {
        Unload();
    }
}

// Unload comes first because it needs the owner: OwnerKey takes the key of this movie's script
// values from it.
void GFxMovieModel::DetachOwner() {
    Unload();
    IBuiltinModelImpl::DetachOwner();
}

void GFxMovieModel::HandleAssetLookupResponse(tov::AssetLocatorResponse* response, const tov::Category& category) {
    tun::Entity* owner = GetOwner();
    // An answer can arrive after the entity has begun to go away. It must not load a movie for an
    // owner that is being destroyed.
    if (response == nullptr || owner == nullptr || owner->IsDestroyInProgress()) return;
    if (category != m_lookupCategory && category != m_changeCategory) return;
    std::string path;
    tov::utf8string urn;
    if (!FirstPath(*response, &path, &urn)) return;
    // The locator may answer under another id than the one asked for. Keeping it lets a later
    // change notice match by either id.
    m_assetId = urn;
    SetMoviePath(path, category);
}

// One matching id is enough, so the loop ends after the first: a notice that lists both the
// asset's name and the answered id still causes a single lookup. The request uses the change
// category, which forces the reload even when the path stays the same.
void GFxMovieModel::HandleAssetChangeNotice(tov::AssetLocatorResponse* notice, const tov::Category&) {
    tun::Entity* owner = GetOwner();
    if (notice == nullptr || owner == nullptr || owner->IsDestroyInProgress()) return;
    const tov::utf8string& asset = m_movieAsset.Get().urn;
    if (asset.empty()) return;
    for (const auto& [id, location] : notice->GetLocations()) {
        if (id == asset || (!m_assetId.empty() && id == m_assetId)) {
            IssueLookup(m_changeCategory);
            return;
        }
    }
}

// With the lookup category, an equal path returns false and the playing movie goes on undisturbed.
// With the change category, an equal path still loads, because the content behind it is what
// changed.
bool GFxMovieModel::SetMoviePath(const std::string& path, const tov::Category& category) {
    if (path == m_moviePath && category != m_changeCategory) return false;
    m_moviePath = path;
    return LoadMovie();
}

// The behaviour is called immediately, not queued. OnExternalInterface relies on this, since it
// withdraws its argument handles as soon as this call returns.
void GFxMovieModel::CallBehavior(const char* name, tov::DataStream* arguments) {
    tun::Entity* owner = GetOwner();
    if (owner == nullptr) return;
    owner->CallImmediateBehaviorByName(tov::utf8string(name), tov::utf8string(), arguments, 0, 0);
}

// Script values are listed under the low 32 bits of the entity id, or under 0 without an owner.
// AddOwner, ReleaseOwner and Register must all use this same key.
uint32_t GFxMovieModel::OwnerKey() const {
    return GetOwner() != nullptr ? static_cast<uint32_t>(GetOwner()->GetID()) : 0;
}

// Removes the movie for a reload. Unlike Unload, it tells the scripts through OnGFxFileDestroyed
// and leaves the subscriptions and the redraw list in place, so the model goes on receiving
// answers and the next movie can use the same targets.
void GFxMovieModel::DropMovie() {
    if (!m_spMovie) return;
    GFxValues().ReleaseOwner(OwnerKey());
    const tov::DataStreamPtr arguments(new tov::DataStream(1024));
    CallBehavior("OnGFxFileDestroyed", arguments.Get());
    if (m_fsCommand) static_cast<ForwardFSCommand*>(m_fsCommand.Get())->model = nullptr;
    if (m_external) static_cast<ForwardExternal*>(m_external.Get())->model = nullptr;
    m_fsCommand.Reset();
    m_external.Reset();
    // The object gets its own texture back before the movie that owns the current one is removed.
    RestoreSceneTexture();
    if (KyGFxManager* manager = m_spMovie->GetManager()) manager->RemoveMovie(m_spMovie);
    m_spMovie = nullptr;
}

// The old movie goes first, so a load that fails leaves the model without any movie. A target
// entity selects the scene texture path; otherwise the separate-pass flag chooses between a
// separate and an overlay movie. True can also mean that the load is waiting for the world.
bool GFxMovieModel::LoadMovie() {
    if (GetOwner() == nullptr) return false;
    DropMovie();
    KyGFxManager* manager = m_pkService != nullptr ? m_pkService->GetMovieManager() : nullptr;
    if (m_moviePath.empty() || manager == nullptr) return false;
    if (!IsNoEntity(m_targetEntity.Get())) {
        // The target's scene graph is there only once the entity is in the
        // world: until then the load waits.
        if (!m_bInWorld) {
            // OnLifecycleEnd finishes the load at step 3 only if both flags are set and there is
            // still no movie.
            m_bDeferredSceneTexture = true;
            m_bSceneTexturePending = true;
            return true;
        }
        if (!LoadSceneTexture()) return false;
        AfterLoad();
        SetFocus(m_bHasFocus);
        return true;
    }
    KyGFxMovie* movie = m_separatePass.Get()
                            ? manager->AddSeparateMovie(m_moviePath.c_str(), m_initFirstFrame.Get(), true)
                            : manager->AddOverlayMovie(m_moviePath.c_str(), m_initFirstFrame.Get(), true);
    if (movie == nullptr) return false;
    m_spMovie = movie;
    // Target changes noted while no separate movie was loaded are applied now. If the entity is
    // not in the world yet, step 3 does it.
    if (m_separatePass.Get() && m_bTargetsChanged && m_bInWorld) ApplyTextureTargets();
    const uikit::MovieInfo& info = movie->GetInfo();
    // The view gets the movie's own size: a movie of 1280 by 720 gets a viewport of 1280 by 720 at
    // the origin. The background alpha is 1 for opaque and 0 for transparent.
    movie->SetViewport(0, 0, info.width, info.height, m_opaqueBackground.Get() ? 1.0f : 0.0f, 0, info.width,
                       info.height);
    AfterLoad();
    // The focus may have been given while there was no movie. SetFocus remembered it, and the new
    // view is told here.
    SetFocus(m_bHasFocus);
    return true;
}

// Every successful load passes through here. The callbacks, the router and the stored settings are
// in place before OnGFxFileLoad is called last, so a script that reacts to it meets a movie that
// is already set up.
void GFxMovieModel::AfterLoad() {
    KyGFxMovie* movie = m_spMovie;
    if (movie == nullptr) return;
    // The scripts' wrappers of this movie's values are listed from now on.
    GFxValues().AddOwner(OwnerKey());
    m_fsCommand = uikit::Ptr<uikit::FSCommandHandler>::Adopt(new ForwardFSCommand(this));
    m_external = uikit::Ptr<uikit::ExternalInterface>::Adopt(new ForwardExternal(this));
    movie->SetDefaultFSCommandHandler(m_fsCommand.Get());
    movie->SetExternalInterfaceHandler(m_external.Get());
    AttachInputRouter();
    ApplyFlags();
    movie->m_bSeparatePass = m_separatePass.Get();
    movie->m_bPassOrder = m_bPassOrder;
    ApplyScaleMode();
    const tov::DataStreamPtr arguments(new tov::DataStream(1024));
    CallBehavior("OnGFxFileLoad", arguments.Get());
}

// A scene query object set on the model takes precedence. Otherwise the service is looked up on
// each call, and callers must be ready for null.
tun::ISceneGraphQueries* GFxMovieModel::SceneQueries() const {
    if (m_pkScenes != nullptr) return m_pkScenes;
    tov::ServiceManager* services = GetOwner() != nullptr ? GetOwner()->GetServiceManager() : nullptr;
    if (services == nullptr) return nullptr;
    return dynamic_cast<tun::ISceneGraphQueries*>(services->GetSystemService(tun::kSceneGraphServiceClassID));
}

// Finds the named object under the target entity and makes the movie its base texture. Each
// missing link, from manager to texturing property, returns false, and the object itself is not
// altered until the movie has been created.
bool GFxMovieModel::LoadSceneTexture() {
    KyGFxManager* manager = m_pkService != nullptr ? m_pkService->GetMovieManager() : nullptr;
    tun::ISceneGraphQueries* scenes = SceneQueries();
    if (manager == nullptr || scenes == nullptr) return false;
    KyAVObject* root = scenes->GetSceneGraphFromEntity(m_targetEntity.Get());
    KyAVObject* object = root != nullptr ? scenes->GetObjectByName(root, m_targetObject.Get().c_str()) : nullptr;
    if (object == nullptr) return false;
    auto* texturing = KyDynamicCast<KyTexturingProperty>(object->GetProperty(KyProperty::kTexturing));
    if (texturing == nullptr) return false;
    // The object's own texture, kept once: a reload must not keep the
    // movie's texture as the one to put back.
    if (!m_bPreviousTextureKept) {
        m_spPreviousTexture = texturing->GetBaseMap() != nullptr ? texturing->GetBaseMap()->GetTexture() : nullptr;
        m_bPreviousTextureKept = true;
    }
    // The movie takes the size and format of the texture it replaces: a 512 by 256 texture asks
    // for a 512 by 256 movie. Without a previous texture, 0 by 0 and no format are passed.
    KyTexture* previous = m_spPreviousTexture;
    const uint32_t width = previous != nullptr ? previous->GetWidth() : 0;
    const uint32_t height = previous != nullptr ? previous->GetHeight() : 0;
    KyGFxTextureMovie* movie =
        manager->AddTextureMovie(m_moviePath.c_str(), true, width, height, m_opaqueBackground.Get() ? 1.0f : 0.0f,
                                 1.0f, previous != nullptr ? &previous->GetFormatRequest() : nullptr, object);
    if (movie == nullptr) return false;
    m_spMovie = movie;
    m_spTargetObject = object;
    texturing->SetBaseTexture(movie->GetTexture());
    // The movie's picture as it is: the material no longer tints it.
    for (auto* node = object->GetPropertyList().GetHead(); node != nullptr; node = node->next) {
        auto* material = KyDynamicCast<KyMaterialProperty>(node->item);
        if (material == nullptr) continue;
        if (!m_spMaterial) {
            m_spMaterial = material;
            m_kPreviousAmbient = material->GetAmbientColor();
            m_kPreviousDiffuse = material->GetDiffuseColor();
        }
        material->SetAmbientColor(KyColor{1.0f, 1.0f, 1.0f});
        material->SetDiffuseColor(KyColor{1.0f, 1.0f, 1.0f});
    }
    object->UpdateProperties();
    KyGFxTextureStep* step = manager->GetTextureStep();
    if (KyRenderFrame* frame = manager->GetOverlayRenderFrame()) {
        KyTCountedList<KyRenderStep>& steps = frame->GetRenderSteps();
        bool present = false;
        // The texture step is the manager's and may already be in the frame from an earlier movie,
        // so it is searched for first and appended only once.
        for (uint32_t i = 0; i < steps.GetCount() && !present; ++i) present = steps.GetAt(i) == step;
        if (!present) frame->AppendRenderStep(step);
    }
    step->SetModelObject(object);
    m_bSceneTexturePending = false;
    m_bSceneTextureLoaded = true;
    return true;
}

// Scene objects are touched for texture targets only when all three hold. Otherwise a change stays
// in the map with m_bTargetsChanged set, and LoadMovie or step 3 applies it later.
bool GFxMovieModel::TargetsLive() const { return m_bInWorld && m_spMovie && m_separatePass.Get(); }

// A target without a scene graph is passed over without an entry. The list therefore holds only
// objects whose flag was set and which were given to the manager, which is what TakeTargetOff
// undoes.
void GFxMovieModel::PutTargetOn(tun::EntityID target) {
    KyGFxManager* manager = m_pkService != nullptr ? m_pkService->GetMovieManager() : nullptr;
    tun::ISceneGraphQueries* scenes = SceneQueries();
    // An entity without a scene graph would give its animation actor's scene
    // root; no entity has an actor yet.
    KyAVObject* root = scenes != nullptr && !IsNoEntity(target) ? scenes->GetSceneGraphFromEntity(target) : nullptr;
    if (manager == nullptr || root == nullptr) return;
    // Bit 0 is set here and cleared again in TakeTargetOff and Unload; the object's other flags
    // are kept.
    root->SetFlags(static_cast<uint16_t>(root->GetFlags() | 1u));
    manager->AddRedrawObject(root);
    m_redrawObjects.push_back(RedrawObject{target, root});
}

void GFxMovieModel::TakeTargetOff(tun::EntityID target) {
    KyGFxManager* manager = m_pkService != nullptr ? m_pkService->GetMovieManager() : nullptr;
    for (auto it = m_redrawObjects.begin(); it != m_redrawObjects.end(); ++it) {
        if (it->target != target) continue;
        it->object->SetFlags(static_cast<uint16_t>(it->object->GetFlags() & ~1u));
        // Without a manager the flag is still cleared and the entry still dropped, so
        // TakeAllTargetsOff cannot loop forever.
        if (manager != nullptr) manager->RemoveRedrawObject(it->object);
        m_redrawObjects.erase(it);
        // The erase has invalidated the iterator, so the loop must not go on.
        return;
    }
}

void GFxMovieModel::TakeAllTargetsOff() {
    while (!m_redrawObjects.empty()) TakeTargetOff(m_redrawObjects.front().target);
}

// Rebuilds the whole list from the map rather than comparing old and new, which is why everything
// is taken off first.
void GFxMovieModel::ApplyTextureTargets() {
    TakeAllTargetsOff();
    for (const auto& [key, target] : m_textureTargets.GetMap()) PutTargetOn(target);
    m_bTargetsChanged = false;
}

int32_t GFxMovieModel::SetTextureTarget(const tov::utf8string& key, tun::EntityID target) {
    tun::EntityID previous = 0;
    // The old target is read before the write replaces it, because it is needed to take the old
    // object off. When a key moves from entity 5 to entity 7, entity 5 is taken off and then
    // entity 7 put on.
    const bool had = m_textureTargets.GetValueByKey(kTextureTargets, key, &previous) == tun::PropertyResult_Ok;
    const int32_t result = m_textureTargets.SetValueByKey(kTextureTargets, key, &target);
    // Unchanged returns here too, so setting the same target again does not touch the redraw list.
    if (result != tun::PropertyResult_Ok) return result;
    if (!TargetsLive()) {
        m_bTargetsChanged = true;
        return result;
    }
    if (had) TakeTargetOff(previous);
    PutTargetOn(target);
    return result;
}

int32_t GFxMovieModel::RemoveTextureTarget(const tov::utf8string& key) {
    tun::EntityID previous = 0;
    // Once the key is removed, its target can no longer be read, so it is fetched beforehand.
    const bool had = m_textureTargets.GetValueByKey(kTextureTargets, key, &previous) == tun::PropertyResult_Ok;
    const int32_t result = m_textureTargets.RemoveKey(kTextureTargets, key);
    if (result != tun::PropertyResult_Ok || !had) return result;
    if (TargetsLive()) {
        TakeTargetOff(previous);
    } else {
        m_bTargetsChanged = true;
    }
    return result;
}

// The keys are copied into a list first, because the map shrinks during the loop. The redraw list
// is emptied even when the targets are not live; if it is already empty, nothing happens.
void GFxMovieModel::ClearTextureTargets() {
    tun::PropertyKeyList keys;
    m_textureTargets.GetKeys(kTextureTargets, keys);
    for (const tov::utf8string& key : keys) m_textureTargets.RemoveKey(kTextureTargets, key);
    TakeAllTargetsOff();
}

// After a stream read any key may differ, so the whole list is rebuilt instead of one entry.
void GFxMovieModel::OnTextureTargetsChanged() {
    if (TargetsLive()) {
        ApplyTextureTargets();
    } else {
        m_bTargetsChanged = true;
    }
}

// Does nothing unless a scene texture is in place, and clears that mark at the end, so DropMovie
// and Unload can both call it. A null previous texture is put back as null, for an object that had
// none.
void GFxMovieModel::RestoreSceneTexture() {
    if (!m_bSceneTextureLoaded || !m_spTargetObject) return;
    auto* texturing = KyDynamicCast<KyTexturingProperty>(m_spTargetObject->GetProperty(KyProperty::kTexturing));
    if (texturing != nullptr) texturing->SetBaseTexture(m_spPreviousTexture);
    if (m_spMaterial) {
        m_spMaterial->SetAmbientColor(m_kPreviousAmbient);
        m_spMaterial->SetDiffuseColor(m_kPreviousDiffuse);
    }
    m_spTargetObject->UpdateProperties();
    m_spTargetObject = nullptr;
    m_spMaterial = nullptr;
    m_bSceneTextureLoaded = false;
}

// The full teardown, used by step 4, DetachOwner and the destructor. It also cancels a load that
// waits for the world and ends the subscriptions, but does not call OnGFxFileDestroyed as
// DropMovie does.
void GFxMovieModel::Unload() {
    GFxValues().ReleaseOwner(OwnerKey());
    if (m_spMovie) {
        if (m_spMovie->GetView() != nullptr) {
            uikit::Event kill;
            // Sent straight to the view instead of through SetFocus, which would also overwrite
            // the remembered m_bHasFocus.
            kill.kind = uikit::kEventKillFocus;
            m_spMovie->GetView()->HandleEvent(kill);
        }
        if (m_fsCommand) static_cast<ForwardFSCommand*>(m_fsCommand.Get())->model = nullptr;
        if (m_external) static_cast<ForwardExternal*>(m_external.Get())->model = nullptr;
        if (m_separatePass.Get()) TakeAllTargetsOff();
        RestoreSceneTexture();
        if (KyGFxManager* manager = m_spMovie->GetManager()) manager->RemoveMovie(m_spMovie);
        m_spMovie = nullptr;
    }
    // Whatever is left is no longer drawn again for this movie.
    for (RedrawObject& left : m_redrawObjects)
        if (left.object) left.object->SetFlags(static_cast<uint16_t>(left.object->GetFlags() & ~1u));
    m_redrawObjects.clear();
    m_bDeferredSceneTexture = false;
    m_bSceneTexturePending = false;
    if (m_pkMessages != nullptr) {
        m_pkMessages->Unsubscribe(this, &m_lookupCategory, false);
        m_pkMessages->Unsubscribe(this, &m_changeCategory, false);
        m_pkMessages->Unsubscribe(this, &tov::kAssetChangeCategory, false);
        // Null marks the model as unbound, so a second Unload skips the unsubscribing and a later
        // Bind can subscribe again.
        m_pkMessages = nullptr;
    }
}

void GFxMovieModel::SetFocus(bool focused) {
    // Stored before the check for a view, so focus given without a movie is not lost: the next
    // load passes it on.
    m_bHasFocus = focused;
    if (!m_spMovie || m_spMovie->GetView() == nullptr) return;
    uikit::Event event;
    event.kind = focused ? uikit::kEventSetFocus : uikit::kEventKillFocus;
    m_spMovie->GetView()->HandleEvent(event);
}

void GFxMovieModel::ApplyScaleMode() {
    if (!m_spMovie || m_spMovie->GetView() == nullptr) return;
    m_spMovie->GetView()->SetViewScaleMode(ScaleModeOf(m_scaleMode.Get()));
}

// An empty or unknown entity, or one without the router model, clears the movie's router. The
// entity is looked up only at this moment, so the call has to be repeated once a missing router
// entity appears.
void GFxMovieModel::AttachInputRouter() {
    if (!m_spMovie) return;
    tun::Entity* owner = GetOwner();
    tun::EntityManager* entities = owner != nullptr ? owner->GetEntityManager() : nullptr;
    tun::Entity* routing = entities != nullptr ? entities->LookupEntity(m_inputRouter.Get()) : nullptr;
    if (routing == nullptr) {
        m_spMovie->SetInputRouter(nullptr);
        return;
    }
    auto* model = dynamic_cast<GFxInputRouterModel*>(routing->GetBuiltinModel(GFxInputRouterModel::kModelID));
    m_spMovie->SetInputRouter(model != nullptr ? model->GetRouter() : nullptr);
}

void GFxMovieModel::ApplyFlags() {
    if (!m_spMovie) return;
    m_spMovie->m_bVisible = m_visible.Get();
    m_spMovie->m_bPaused = m_paused.Get();
    // ApplyFlags also runs for changes of visibility and pause, so the order is passed on only
    // when it really differs.
    if (m_spMovie->GetRenderOrder() != m_renderOrder.Get()) m_spMovie->SetRenderOrder(m_renderOrder.Get());
}

// The render flags belong to the manager, not to this movie. Models that share the manager write
// the same bit, and the last write stands; the other bits are carried over unchanged.
void GFxMovieModel::ApplyEdgeAA() {
    KyGFxManager* manager = m_pkService != nullptr ? m_pkService->GetMovieManager() : nullptr;
    if (manager == nullptr) return;
    const uint32_t flags = manager->GetRenderFlags();
    manager->SetRenderFlags(m_edgeAA.Get() ? (flags | GFxService::kFlagEdgeAA) : (flags & ~GFxService::kFlagEdgeAA));
}

// Like the edge flag, this is a setting of the shared manager, and it takes effect even when this
// model has no movie.
void GFxMovieModel::ApplyWireframe() {
    KyGFxManager* manager = m_pkService != nullptr ? m_pkService->GetMovieManager() : nullptr;
    if (manager != nullptr) manager->SetWireframe(m_wireframe.Get());
}

void GFxMovieModel::ApplyBackground() {
    if (m_spMovie && m_spMovie->GetView() != nullptr)
        m_spMovie->GetView()->SetBackgroundAlpha(m_opaqueBackground.Get() ? 1.0f : 0.0f);
}

// The result says whether the behaviour belongs to this model, not whether the movie's function
// ran. False leaves other behaviours to the caller.
bool GFxMovieModel::ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    if (descriptor == nullptr || descriptor->GetID() != kInvokeBehavior) return false;
    // A call from another entity: the function's path, then its one text.
    // A stream without both texts calls nothing; the behaviour is still
    // this model's.
    tov::utf8string path;
    tov::utf8string argument;
    // The reads must stay in this order, path first and text second. If the path cannot be read,
    // the text is not attempted.
    if (arguments != nullptr && arguments->ReadString(path) && arguments->ReadString(argument))
        InvokeString(path.c_str(), argument.c_str());
    return true;
}

// The integer travels as a double, which holds every 32-bit value exactly. False comes back
// without a movie or view; otherwise the result is the view's own.
bool GFxMovieModel::InvokeInt(const char* path, int32_t value) {
    if (!m_spMovie || m_spMovie->GetView() == nullptr) return false;
    const uikit::Value argument(static_cast<double>(value));
    return m_spMovie->GetView()->Invoke(path, nullptr, &argument, 1);
}

bool GFxMovieModel::InvokeString(const char* path, const char* value) {
    if (!m_spMovie || m_spMovie->GetView() == nullptr) return false;
    const uikit::Value argument(value);
    return m_spMovie->GetView()->Invoke(path, nullptr, &argument, 1);
}

// The texts become the arguments in the order of the list. An empty list invokes the function with
// a count of 0.
bool GFxMovieModel::InvokeStrings(const char* path, const std::vector<std::string>& values) {
    if (!m_spMovie || m_spMovie->GetView() == nullptr) return false;
    std::vector<uikit::Value> arguments(values.begin(), values.end());
    return m_spMovie->GetView()->Invoke(path, nullptr, arguments.data(), static_cast<uint32_t>(arguments.size()));
}

// The order is remembered in any case, and AfterLoad gives it to the next movie. False means only
// that no separate-pass movie could take it right now.
bool GFxMovieModel::SetPassOrder(bool passOrder) {
    m_bPassOrder = passOrder;
    if (!m_separatePass.Get() || !m_spMovie) return false;
    m_spMovie->m_bPassOrder = passOrder;
    return true;
}

// Three command names are handled here and never reach the scripts. Any other name, including the
// empty one that stands for a null command, goes to the entity's OnFSCommand behaviour.
void GFxMovieModel::OnFSCommand(const char* command, const char* arguments) {
    const std::string name = command != nullptr ? command : "";
    if (name == "ExitApplication") {
        // Only posts the quit message: the call returns at once, and the message loop ends when it
        // takes that message out.
        win32::PostQuitMessage(0);
        return;
    }
    // The languages are the font configuration's: without one loaded both
    // commands change nothing.
    KyGFxManager* manager = m_pkService != nullptr ? m_pkService->GetMovieManager() : nullptr;
    if (name == "GFxApplyLanguage") {
        if (manager != nullptr) manager->ApplyFontConfig(arguments != nullptr ? arguments : "");
        return;
    }
    if (name == "GetCurrentLanguage") {
        if (manager == nullptr || !m_spMovie || m_spMovie->GetView() == nullptr) return;
        const KyGFxFontConfigSet* fonts = manager->GetFontConfigSet();
        if (fonts == nullptr) return;
        m_spMovie->GetView()->SetVariable("_root.CurrentLanguage", uikit::Value(fonts->GetCurrentName()),
                                          uikit::kSetVarSticky);
        return;
    }
    const tov::DataStreamPtr stream(new tov::DataStream(1024));
    stream->WriteString(name);
    // Null arguments are left out of the stream rather than written as an empty text, so the
    // behaviour may find one text or two.
    if (arguments != nullptr) stream->WriteString(arguments);
    CallBehavior("OnFSCommand", stream.Get());
}

// The stream holds the method name, a 32-bit count and then one 64-bit handle per argument, so a
// call with two arguments writes the name, 2 and two handles. A null argument array leaves out the
// count as well.
void GFxMovieModel::OnExternalInterface(uikit::MovieView* view, const char* method, const uikit::Value* arguments,
                                        uint32_t count) {
    const tov::DataStreamPtr stream(new tov::DataStream(1024));
    if (method != nullptr) stream->WriteString(method);
    // Each argument travels as a handle to a copy, valid during the call.
    std::vector<uint64_t> handles;
    if (arguments != nullptr) {
        stream->WriteUInt32(count);
        for (uint32_t i = 0; i < count; ++i) {
            handles.push_back(GFxValueHandles::Register(arguments[i], OwnerKey(), view));
            stream->WriteUInt64(handles.back());
        }
    }
    CallBehavior("OnExternalInterface", stream.Get());
    // The behaviour has returned by now, so the handles end here. A script that wants a value for
    // longer cannot rely on the handle.
    for (uint64_t handle : handles) GFxValueHandles::Unregister(handle);
    tun::Entity* owner = GetOwner();
    if (owner == nullptr || view == nullptr) return;
    tov::utf8string type;
    tov::utf8string value;
    // The script answers by setting two properties on its entity, which are read after the
    // behaviour has run. With the type "String" the movie receives the text; any other type, or a
    // missing property, gives an empty value.
    const tun::PropertyID typeId = owner->GetPropertyIDByName("EIReturnType");
    const tun::PropertyID valueId = owner->GetPropertyIDByName("EIReturnValue");
    if (typeId != 0) owner->GetPropertyValue(typeId, &type, tun::StringType::kDataType);
    if (valueId != 0) owner->GetPropertyValue(valueId, &value, tun::StringType::kDataType);
    view->SetExternalInterfaceRetVal(type == "String" ? uikit::Value(value.c_str()) : uikit::Value());
}

// ---- GFxInputRouterModel ----------------------------------------------------------

tun::IBuiltinModel* GFxInputRouterModel::Create() { return new GFxInputRouterModel(); }

GFxInputRouterModel::GFxInputRouterModel() = default;

// The message service pointer is kept once bound, so this is the one place where the router model
// ends its subscription.
GFxInputRouterModel::~GFxInputRouterModel() {
    if (m_pkMessages != nullptr) m_pkMessages->Unsubscribe(this, &m_lookupCategory, false);
}

// Built like the movie model's table: shared by all router models and filled by the first call.
const tun::PropertyAccessorMap& GFxInputRouterModel::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    if (table.empty()) {
        using C = GFxInputRouterModel;
        auto add = [](tun::PropertyID id, tun::PropertyAccessor* accessor) {
            table[id] = tun::PropertyAccessorPtr(accessor);
        };
        add(kKeyMappingAsset,
            new NotifyingAccessor<C, tun::AssetIDType>(&C::m_keyMappingAsset, &C::OnKeyMappingAssetChanged));
        add(kRouterFlag, new NotifyingAccessor<C, tun::BooleanType>(&C::m_routerFlag, &C::ApplySettings));
        add(kRouterState, new NotifyingAccessor<C, tun::BooleanType>(&C::m_routerState, &C::ApplySettings));
        tun::RegisterBuiltinModelPropertyMap(&table);
    }
    return table;
}

bool GFxInputRouterModel::Init(tun::Entity* owner, const tun::PropertyDescriptorList& descriptors) {
    // Made before the base Init, so that an ApplySettings hook running during it would find a
    // router. ApplySettings below then passes on the stored values in any case.
    m_spRouter = new KyGFxInputRouter();
    const bool initialised = IBuiltinModelImpl::Init(owner, descriptors);
    Bind();
    ApplySettings();
    return initialised;
}

// Runs from Init and again at step 1; the message service pointer marks that it has succeeded. The
// router gets its devices and pad policy here, so it must exist before this call.
void GFxInputRouterModel::Bind() {
    if (m_pkMessages != nullptr) return;
    tov::ServiceManager* services = GetOwner() != nullptr ? GetOwner()->GetServiceManager() : nullptr;
    if (services == nullptr) return;
    m_pkService = services->GetSystemServiceAs<GFxService>();
    m_pkLocator = dynamic_cast<tov::IAssetLocatorService*>(services->GetSystemService(tov::kAssetLocatorServiceClassID));
    m_pkMessages = services->GetSystemServiceAs<tov::MessageService>();
    if (m_spRouter && m_pkService != nullptr) {
        m_spRouter->SetDevices(m_pkService->GetInputDevices());
        m_spRouter->SetPadPolicy(m_pkService->GetPadPolicy());
    }
    if (m_pkMessages == nullptr) return;
    // The category has to exist before the lookup at the end, which asks for its answer on it.
    m_lookupCategory = m_pkMessages->GetGloballyUniqueCategory();
    m_pkMessages->Subscribe(this, &m_lookupCategory, 0, false);
    // The asset set before the services were known is looked up now.
    OnKeyMappingAssetChanged();
}

void GFxInputRouterModel::OnLifecycleEnd(int32_t step) {
    if (step == 1) Bind();
    // After this the model stays usable without a router: ApplySettings and LoadKeyMapping check
    // for null and return.
    if (step == 4) m_spRouter = nullptr;
}

void GFxInputRouterModel::DetachOwner() {
    m_spRouter = nullptr;
    IBuiltinModelImpl::DetachOwner();
}

// Before Bind there is no locator, so a change made then is only stored, and Bind calls this
// again.
void GFxInputRouterModel::OnKeyMappingAssetChanged() {
    if (m_pkLocator != nullptr && !m_keyMappingAsset.Get().urn.empty())
        m_pkLocator->Locate(m_keyMappingAsset.Get().urn, m_lookupCategory, 0);
}

// Both router properties share this hook, and each run passes on both values, so it does not
// matter which one changed.
void GFxInputRouterModel::ApplySettings() {
    if (!m_spRouter) return;
    m_spRouter->SetDefaultKeyboard(m_routerState.Get());
    m_spRouter->SetPointerPass(m_routerFlag.Get());
}

void GFxInputRouterModel::HandleAssetLookupResponse(tov::AssetLocatorResponse* response,
                                                    const tov::Category& category) {
    // Only answers to this model's own request count. One that arrives after the router is gone
    // still stores the path, and LoadKeyMapping then returns at once.
    if (response == nullptr || category != m_lookupCategory) return;
    std::string path;
    tov::utf8string urn;
    if (!FirstPath(*response, &path, &urn)) return;
    m_keyMappingPath = path;
    if (!m_keyMappingPath.empty()) LoadKeyMapping();
}

void GFxInputRouterModel::LoadKeyMapping() {
    if (!m_spRouter || m_pkService == nullptr || m_pkService->GetKeyMappingManager() == nullptr) return;
    // The tables of the previous file are cleared first, so a new mapping replaces the old one
    // instead of adding to it.
    m_spRouter->ClearFileTables();
    // The locator answers absolute paths; others are the movie folder's.
    std::string name = m_keyMappingPath;
    // FirstPath has turned the separators into '\', and this turns them back, so that the check
    // for a leading '/' below works.
    for (char& c : name)
        if (c == '\\') c = '/';
    // For example, "keys/pad.txt" is completed by MakePath, while "/data/keys/pad.txt" is used as
    // it is. Without a movie manager, a relative name is also passed on unchanged.
    if (KyGFxManager* manager = m_pkService->GetMovieManager(); manager != nullptr && !name.empty() && name[0] != '/') {
        char full[256] = {};
        manager->MakePath(name.c_str(), full, sizeof(full));
        name = full;
    }
    LoadKeyMappingFile(name.c_str(), *m_pkService->GetKeyMappingManager(), *m_spRouter);
}
