// TQCameraBackground: the camera through which the render frame draws the
// venue's background layers, and the registry of behaviour entities that
// take turns driving it. Bound, it becomes the render frame's camera
// background (through the camera service) or, by its settings, the main or
// player 1 camera. While started and in an ambient or presentation run,
// each Update refreshes the registry, chooses the mode (the current one
// while any available behaviour still serves it, "Presentation" during a
// presentation, "Ambient" otherwise) and one behaviour of that mode, and
// steps it. A behaviour that stops may bar its mode for its ModeCooldown.
//
// Every call on a behaviour entity is an immediate behaviour with that
// entity's own flat-model id; entities are found again by id each time, so
// one that went away is simply found missing.
//
// Main thread only.
#pragma once

#include <map>
#include <vector>

#include "game/presentation/cameras/CameraProperties.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Math/Point3.h"

class TQCameraBGBehavior;
class TQCameraService;

class TQCameraBackground : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(TQCameraBackground, 0x07011020)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xF324929D;

    // Own properties.
    static constexpr tun::PropertyID kBindOnSetup = 0xA9E4E8BD;
    static constexpr tun::PropertyID kUseAsCameraBackground = 0x0DC8EFFF;
    static constexpr tun::PropertyID kUseAsMainCamera = 0x1151C530;
    static constexpr tun::PropertyID kUseAsPlayerCamera = 0xEC110497;
    static constexpr tun::PropertyID kPosition = 0x09034631;
    static constexpr tun::PropertyID kRotation = 0xC504E760;
    static constexpr tun::PropertyID kValueOffsetEnabled = 0x48734B4F;
    static constexpr tun::PropertyID kValueOffsetScale = 0x2E161B0E;
    static constexpr tun::PropertyID kValueOffsetChannels = 0x9D072DFC;
    static constexpr tun::PropertyID kStoredFlag = 0xEC28E287;

    // Properties read on behaviour entities.
    static constexpr tun::PropertyID kIsReady = 0x8FE86CF9;
    static constexpr tun::PropertyID kIsAvailable = 0x6FAE6238;
    static constexpr tun::PropertyID kIsRunning = 0xDCCC9A9D;
    static constexpr tun::PropertyID kMode = 0x06482F24;
    static constexpr tun::PropertyID kExclusive = 0xFEE1654C;
    static constexpr tun::PropertyID kModeCooldown = 0x4FDD9F46;

    // Own behaviours.
    static constexpr tun::BehaviorID kRegisterBehavior = 0x157B5FDA;
    static constexpr tun::BehaviorID kUnregisterBehavior = 0x7292E2BC;
    static constexpr tun::BehaviorID kActivate = 0x6B21469B;
    static constexpr tun::BehaviorID kDeactivate = 0xE8589380;
    static constexpr tun::BehaviorID kStart = 0x6CE0D0DF;
    static constexpr tun::BehaviorID kStartPresentation = 0x1F08451F;
    static constexpr tun::BehaviorID kStopPresentation = 0x26C9F494;
    static constexpr tun::BehaviorID kStartAmbient = 0x2DEA9CF6;
    static constexpr tun::BehaviorID kStopAmbient = 0x65962464;
    static constexpr tun::BehaviorID kStop = 0xC2526943;
    static constexpr tun::BehaviorID kUpdate = 0x45A3D847;
    static constexpr tun::BehaviorID kOnGameEvent = 0x21D76A17;
    static constexpr tun::BehaviorID kCapturePlacement = 0x849FD69C;
    static constexpr tun::BehaviorID kApplyPlacement = 0x108CCDA1;
    static constexpr tun::BehaviorID kOffsetByValues = 0x2EA1590E;
    // Behaviours of the behaviour entities.
    static constexpr tun::BehaviorID kPrepare = 0x19C1EF09;
    static constexpr tun::BehaviorID kReset = 0x4BA4B5FF;

    static constexpr const char* kAmbient = "Ambient";
    static constexpr const char* kPresentation = "Presentation";
    static constexpr const char* kPerformanceEvent = "OnPlaySongPerformanceEvent";

    // One registered behaviour entity.
    struct BehaviorEntry {
        bool available = false;     // found, ready and available at the last refresh
        tun::EntityPtr entity;      // held since the last lookup; null when gone
        // Its Mode at the last refresh (for a routed entry, at the last
        // refresh that found it available).
        tov::utf8string mode;
        // The behaviour component the entity's model routes IsReady,
        // IsAvailable, Mode and IsRunning to (null when some of them are
        // the model's own values), found for `routedModel`.
        TQCameraBGBehavior* routed = nullptr;
        const tun::Entity* routedEntity = nullptr;
        const tun::FlatModel* routedModel = nullptr;
        bool routedOwned = false;
        // Where and when `entity` was looked up: kept while the manager's
        // membership stays the same.
        const tun::EntityManager* lookedUpIn = nullptr;
        uint64_t lookedUpAt = 0;
        // The two behaviours called on it every frame, found once.
        tun::BehaviorHandle prepare{kPrepare};
        tun::BehaviorHandle update{kUpdate};
        // `mode` as the background camera's small id for its text (0 the
        // empty text, kAmbientMode, kPresentationMode, then texts in the
        // order first seen), given again only when the text changes.
        uint32_t modeId = 0;
    };
    static constexpr uint32_t kAmbientMode = 1;
    static constexpr uint32_t kPresentationMode = 2;

    TQCameraBackground() = default;
    ~TQCameraBackground() override;
    TQCameraBackground(const TQCameraBackground&) = delete;
    TQCameraBackground& operator=(const TQCameraBackground&) = delete;
    static tun::IBuiltinModel* Create() { return new TQCameraBackground(); }

    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    bool ExecuteBehavior(tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) override;
    void OnLifecycleEnd(int32_t step) override;
    void DetachOwner() override;
    bool InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments);

    void Bind();
    void Unbind();
    void Step();
    // Tests and tools without a service manager.
    void SetCameraService(TQCameraService* service) { m_cameraService = service; }

    // ---- Handlers.
    void OnRegisterBehavior(tov::DataStream* arguments);
    void OnUnregisterBehavior(tov::DataStream* arguments);
    void OnActivate(tov::DataStream*) { Bind(); }
    void OnDeactivate(tov::DataStream*) { Unbind(); }
    void OnStart(tov::DataStream*);
    void OnStartPresentation(tov::DataStream*);
    void OnStopPresentation(tov::DataStream*);
    void OnStartAmbient(tov::DataStream*);
    void OnStopAmbient(tov::DataStream*);
    void OnStop(tov::DataStream*);
    void OnUpdate(tov::DataStream*);
    void OnGameEvent(tov::DataStream* arguments);
    void OnCapturePlacement(tov::DataStream*);
    void OnApplyPlacement(tov::DataStream*);
    void OnOffsetByValues(tov::DataStream* arguments);

    // ---- What it holds (read by tests and the tools).
    const std::map<tun::EntityID, BehaviorEntry>& GetRegistry() const { return m_registry; }
    const tov::utf8string& GetMode() const { return m_mode; }
    bool IsBound() const { return m_bound; }
    bool IsBehaviorActive() const { return m_active; }
    tun::EntityID GetActiveBehavior() const { return m_activeId; }
    float GetCooldown() const { return m_cooldown; }
    const tov::utf8string& GetCooldownMode() const { return m_cooldownMode; }
    bool NeedsChoice() const { return m_needChoice; }

    // Fields bound to the properties.
    bool m_bindOnSetup = false;
    bool m_useAsCameraBackground = false;
    bool m_useAsMainCamera = false;
    bool m_useAsPlayerCamera = false;
    tov::Point3 m_position;
    tov::Point3 m_rotation;  // degrees
    bool m_valueOffsetEnabled = false;
    tov::Point3 m_valueOffsetScale;
    tov::Point3 m_valueOffsetChannels;
    bool m_storedFlag = false;

private:
    // The behaviours other than the one of every frame, through the
    // table (kept out of line: see InvokeBehavior).
    [[gnu::noinline]] bool InvokeFromTable(tun::BehaviorID id, tov::DataStream* arguments);
    tun::Entity* Lookup(tun::EntityID id) const;
    // The entity manager the look-ups go through.
    tun::EntityManager* Entities() const;
    bool Call(tun::Entity* entity, tun::BehaviorID id, tov::DataStream* arguments = nullptr);
    bool Call(tun::Entity* entity, tun::BehaviorHandle& behaviour);
    void ResetAll();
    void RefreshEntries();
    // `lookedUp`: every entry of the table was looked up in `entities` at
    // `membership` (see m_walkLookedUp).
    void RefreshEntry(tun::EntityID id, BehaviorEntry& entry, tun::EntityManager* entities,
                      uint64_t membership, bool lookedUp);
    void RefreshEntryOutOfLine(tun::EntityID id, BehaviorEntry& entry, tun::EntityManager* entities,
                               uint64_t membership);
    // The entry's routed component for its entity as it is now: the one
    // found before while entity, model and ownership are the same, else
    // found again.
    static TQCameraBGBehavior* RoutedBehaviour(BehaviorEntry& entry, tun::Entity* entity);
    static TQCameraBGBehavior* FindRoutedBehaviour(BehaviorEntry& entry, tun::Entity* entity);
    // Remembers the active behaviour's entry (see m_activeEntry).
    void KeepActiveEntry(tun::EntityID id, BehaviorEntry& entry);
    void ChooseMode();
    void ChooseModeNow();
    void ChooseBehavior();
    void TickCooldown();
    void ApplyCooldown(tun::Entity* entity);
    void StopActive(tun::Entity* entity);
    // The small id of a mode text (new texts get the next one).
    uint32_t ModeId(const tov::utf8string& text);
    void SetMode(const tov::utf8string& text, uint32_t id);
    void ClearCooldownMode();
    // The registry as a flat table for the walks of every frame.
    void RebuildEntries();

    tov::Point3 m_savedPosition;
    tov::Point3 m_savedRotation;
    bool m_bound = false;
    bool m_started = false;
    bool m_ambientRunning = false;
    bool m_presentationRunning = false;
    TQCameraService* m_cameraService = nullptr;  // not owned
    std::map<tun::EntityID, BehaviorEntry> m_registry;
    // The registry's entries in its order, rebuilt after it changed (the
    // map's entries stay where they are while they are in it).
    std::vector<std::pair<tun::EntityID, BehaviorEntry*>> m_entries;
    bool m_entriesStale = true;
    // The last whole walk of m_entries looked every entry up in
    // m_walkEntities at m_walkMembership (cleared when the table is
    // rebuilt): while the manager and its membership stay so, the walk
    // skips each entry's own test.
    bool m_walkLookedUp = false;
    const tun::EntityManager* m_walkEntities = nullptr;
    uint64_t m_walkMembership = 0;
    // The mode choice by change: it reads only the table's entries (their
    // order, availability and mode ids), the mode and the cooldown's mode.
    // m_choiceStale says some entry's availability or mode id moved (or the
    // table was rebuilt) since the last choice, which left the mode and the
    // cooldown's mode at m_choiceModeId and m_choiceCooldownModeId; with
    // none of them moved the choice would change nothing (a choice made
    // again from what it made is the same) and is not made.
    bool m_choiceStale = true;
    uint32_t m_choiceModeId = 0;
    uint32_t m_choiceCooldownModeId = 0;
    // The mode texts by id (see BehaviorEntry::modeId).
    std::vector<tov::utf8string> m_modeTexts{tov::utf8string(), tov::utf8string(kAmbient),
                                             tov::utf8string(kPresentation)};
    tov::utf8string m_readMode;  // a non-routed entry's Mode as read this frame
    tov::utf8string m_mode{kAmbient};
    uint32_t m_modeId = kAmbientMode;
    bool m_needChoice = false;
    float m_cooldown = 0.0f;
    tov::utf8string m_cooldownMode;
    uint32_t m_cooldownModeId = 0;
    bool m_active = false;
    tun::EntityID m_activeId = 0;
    tun::EntityPtr m_activeEntity;
    // The active behaviour's entry, found when it was last refreshed or
    // chosen, for the Update of every frame: trusted only for the same id
    // and while the registry has not changed since (m_registryChanges).
    BehaviorEntry* m_activeEntry = nullptr;
    tun::EntityID m_activeEntryId = 0;
    uint64_t m_activeEntryAt = 0;
    uint64_t m_registryChanges = 0;  // counts Register and Unregister
};
