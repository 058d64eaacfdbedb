// The two built-in models of the Flash UI service. "GFxMovie"
// (`GFxMovieModel`) keeps a movie entity's settings as properties, finds
// its movie file through the asset locator, loads it into the movie
// manager and hands the movie's ExternalInterface calls and FSCommands to
// the entity's behaviours ("OnExternalInterface", "OnFSCommand"; the
// loads and unloads as "OnGFxFileLoad" and "OnGFxFileDestroyed").
// "GFxInputRouter" (`GFxInputRouterModel`) owns an input router whose file
// tables come from its key-mapping asset.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/ui/manager/KyGFxInputRouter.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/scene/KyAVObject.h"
#include "game/ui/manager/KyGFxMovie.h"
#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Properties/AssocProperty.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetID.h"
#include "tov/Messages/Category.h"

class GFxService;
namespace tun {
class ISceneGraphQueries;
}
namespace tov {
class AssetLocatorResponse;
class IAssetLocatorService;
class MessageService;
}  // namespace tov

class GFxMovieModel : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(GFxMovieModel, 0x00A13101)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xB941D185;
    static constexpr const char* kModelName = "GFxMovie";
    static constexpr tun::PropertyID kMovieAsset = 0x6B6548CF;
    static constexpr tun::PropertyID kScaleMode = 0xA65AB418;
    static constexpr tun::PropertyID kInputRouter = 0xFF05700A;
    static constexpr tun::PropertyID kVisible = 0x2683E9EC;
    static constexpr tun::PropertyID kPaused = 0x74CE3682;
    static constexpr tun::PropertyID kRenderOrder = 0x077EBDC9;
    static constexpr tun::PropertyID kEdgeAA = 0x013E7F51;
    static constexpr tun::PropertyID kInitFirstFrame = 0x97A17B79;
    static constexpr tun::PropertyID kWireframe = 0xDB135395;
    static constexpr tun::PropertyID kTargetEntity = 0xABE96ABA;
    static constexpr tun::PropertyID kSeparatePass = 0x98D07355;
    static constexpr tun::PropertyID kTargetObject = 0xF040DFD1;
    static constexpr tun::PropertyID kOpaqueBackground = 0x7380F812;
    static constexpr tun::PropertyID kTextureTargets = 0x522D8F61;
    // The built-in behaviour that calls an ActionScript function of the
    // movie with one text: its stream holds the function's path, then the
    // text.
    static constexpr tun::BehaviorID kInvokeBehavior = 0x6BAE245B;

    static tun::IBuiltinModel* Create();
    GFxMovieModel();
    ~GFxMovieModel() override;

    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    bool Init(tun::Entity* owner, const tun::PropertyDescriptorList& descriptors) override;
    // 1: the asset lookup; 3: in the world; 4: unloaded.
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;
    // kInvokeBehavior, answered true whatever the movie did with it; false
    // for any other behaviour.
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;

    // The services the model works with: those of the entity's service
    // manager (Bind); tests and tools without an entity manager give theirs.
    // The model subscribes to its two answer categories and to the asset
    // changes.
    void BindServices(GFxService* service, tov::IAssetLocatorService* locator, tov::MessageService* messages);
    // The scene graphs a scene-texture movie is shown in: the scene-graph
    // service of the entity's service manager unless one is given here.
    void BindSceneQueries(tun::ISceneGraphQueries* scenes) { m_pkScenes = scenes; }
    void HandleAssetLookupResponse(tov::AssetLocatorResponse* response, const tov::Category& category);
    // A changed asset that is this movie's is looked up again, answered on
    // the change category (which loads it even at the same path).
    void HandleAssetChangeNotice(tov::AssetLocatorResponse* notice, const tov::Category& category);
    const tov::Category& GetLookupCategory() const { return m_lookupCategory; }
    const tov::Category& GetChangeCategory() const { return m_changeCategory; }
    // False for the same path answered on the first category (a repeated
    // answer); otherwise stores the path and loads.
    bool SetMoviePath(const std::string& path, const tov::Category& category);
    // The movie again (the old one destroyed first); false without a path
    // or when the file does not load.
    virtual bool LoadMovie();
    void Unload();
    void SetFocus(bool focused);

    bool InvokeInt(const char* path, int32_t value);
    bool InvokeString(const char* path, const char* value);
    // Each text one string argument, in list order.
    bool InvokeStrings(const char* path, const std::vector<std::string>& values);
    // Whether a separate-pass movie draws before the redraw step; kept for
    // every later load, and copied into a loaded separate-pass movie at
    // once (true then).
    bool SetPassOrder(bool passOrder);
    bool GetPassOrder() const { return m_bPassOrder; }
    GFxService* GetService() const { return m_pkService; }

    KyGFxMovie* GetMovie() const { return m_spMovie; }
    // A scene-texture movie waits for its entity to enter the world.
    bool IsSceneTexturePending() const { return m_bSceneTexturePending; }
    bool IsSceneTextureLoaded() const { return m_bSceneTextureLoaded; }
    const std::string& GetMoviePath() const { return m_moviePath; }

    // ---- The kit's calls (the handlers forward them here).
    void OnFSCommand(const char* command, const char* arguments);
    void OnExternalInterface(uikit::MovieView* view, const char* method, const uikit::Value* arguments,
                             uint32_t count);

    // ---- Property changes.
    void OnMovieAssetChanged() { m_bLookupPending = true; }
    void ApplyScaleMode();
    void AttachInputRouter();
    void ApplyFlags();
    void ApplyEdgeAA();
    void ApplyWireframe();
    void ApplyBackground();
    // "0x10" is 16, "010" is 8; refused with characters after the number.
    static bool ParseRenderOrder(const tov::utf8string& text, int32_t* out);
    static uikit::ScaleMode ScaleModeOf(const tov::utf8string& text);

    // Properties.
    tun::TypedProperty<tun::AssetIDType> m_movieAsset;
    tun::TypedProperty<tun::StringType> m_scaleMode;
    tun::TypedProperty<tun::EntityRefType> m_inputRouter;
    tun::TypedProperty<tun::BooleanType> m_visible{true};
    tun::TypedProperty<tun::BooleanType> m_paused;
    tun::TypedProperty<tun::SInt32Type> m_renderOrder;
    tun::TypedProperty<tun::BooleanType> m_edgeAA;
    tun::TypedProperty<tun::BooleanType> m_initFirstFrame;
    tun::TypedProperty<tun::BooleanType> m_wireframe;
    tun::TypedProperty<tun::EntityRefType> m_targetEntity;
    tun::TypedProperty<tun::BooleanType> m_separatePass;
    tun::TypedProperty<tun::StringType> m_targetObject;
    tun::TypedProperty<tun::BooleanType> m_opaqueBackground;
    // Key -> entity whose scene graph is redrawn with a separate-pass movie.
    tun::AssocProperty<tun::EntityRefType> m_textureTargets;

    // ---- TextureTargets (the accessor's calls). Setting a key takes the
    // target it held off the redraw list and puts the new one on; while the
    // movie cannot use them (not in the world, no separate-pass movie) the
    // change is only noted and applied later.
    int32_t SetTextureTarget(const tov::utf8string& key, tun::EntityID target);
    int32_t RemoveTextureTarget(const tov::utf8string& key);
    void ClearTextureTargets();
    // After the targets changed wholesale (read from a stream).
    void OnTextureTargetsChanged();
    // The scene objects on the redraw list for this movie.
    size_t GetRedrawObjectCount() const { return m_redrawObjects.size(); }

protected:
    // The entity's immediate behaviour of that name.
    virtual void CallBehavior(const char* name, tov::DataStream* arguments);

private:
    void Bind();
    // The key the scripts' wrappers of this movie's values are listed under.
    uint32_t OwnerKey() const;
    void IssueLookup(const tov::Category& category);
    void DropMovie();
    // The handlers, the router, the flags and the scale mode given to the
    // loaded movie, then "OnGFxFileLoad".
    void AfterLoad();
    // TargetEntity's object TargetObject shows the movie as its base
    // texture; false (nothing loaded) without the scene graph, the object
    // or its texturing property.
    bool LoadSceneTexture();
    // The object's own texture and colours back.
    void RestoreSceneTexture();
    tun::ISceneGraphQueries* SceneQueries() const;
    bool TargetsLive() const;
    void PutTargetOn(tun::EntityID target);
    void TakeTargetOff(tun::EntityID target);
    void TakeAllTargetsOff();
    // Every target off, then every target of the map on.
    void ApplyTextureTargets();

    GFxService* m_pkService = nullptr;
    tov::IAssetLocatorService* m_pkLocator = nullptr;
    tov::MessageService* m_pkMessages = nullptr;
    KyPointer<KyGFxMovie> m_spMovie;
    uikit::Ptr<uikit::FSCommandHandler> m_fsCommand;
    uikit::Ptr<uikit::ExternalInterface> m_external;
    std::string m_moviePath;
    tov::utf8string m_assetId;  // of the last answer
    tov::Category m_lookupCategory;
    tov::Category m_changeCategory;
    bool m_bLookupPending = false;
    bool m_bInWorld = false;
    bool m_bHasFocus = false;
    bool m_bPassOrder = false;  // the movie's pass order at its next load
    // Scene-texture mode.
    tun::ISceneGraphQueries* m_pkScenes = nullptr;
    bool m_bDeferredSceneTexture = false;
    bool m_bSceneTexturePending = false;
    bool m_bSceneTextureLoaded = false;
    KyPointer<KyAVObject> m_spTargetObject;
    KyPointer<KyTexture> m_spPreviousTexture;
    bool m_bPreviousTextureKept = false;
    KyPointer<KyMaterialProperty> m_spMaterial;
    KyColor m_kPreviousAmbient;
    KyColor m_kPreviousDiffuse;
    // TextureTargets.
    bool m_bTargetsChanged = false;
    struct RedrawObject {
        tun::EntityID target;
        KyPointer<KyAVObject> object;
    };
    std::vector<RedrawObject> m_redrawObjects;
};

class GFxInputRouterModel : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(GFxInputRouterModel, 0x00A13102)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x4F673B35;
    static constexpr const char* kModelName = "GFxInputRouter";
    static constexpr tun::PropertyID kKeyMappingAsset = 0x2E9C5E70;
    static constexpr tun::PropertyID kRouterFlag = 0x09FE65BB;
    static constexpr tun::PropertyID kRouterState = 0x3CBEA86B;

    static tun::IBuiltinModel* Create();
    GFxInputRouterModel();
    ~GFxInputRouterModel() override;

    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    bool Init(tun::Entity* owner, const tun::PropertyDescriptorList& descriptors) override;
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;
    void HandleAssetLookupResponse(tov::AssetLocatorResponse* response, const tov::Category& category);

    KyGFxInputRouter* GetRouter() const { return m_spRouter; }
    const std::string& GetKeyMappingPath() const { return m_keyMappingPath; }

    void OnKeyMappingAssetChanged();
    void ApplySettings();
    // The file tables cleared, then the key-mapping file read into them.
    void LoadKeyMapping();

    tun::TypedProperty<tun::AssetIDType> m_keyMappingAsset;
    tun::TypedProperty<tun::BooleanType> m_routerFlag;
    tun::TypedProperty<tun::BooleanType> m_routerState;

private:
    void Bind();

    GFxService* m_pkService = nullptr;
    tov::IAssetLocatorService* m_pkLocator = nullptr;
    tov::MessageService* m_pkMessages = nullptr;
    KyPointer<KyGFxInputRouter> m_spRouter;
    std::string m_keyMappingPath;
    tov::Category m_lookupCategory;
};
