// The note highway in a headless run: the world its parts reach the game
// through, over the session's pools and entities, the scene-graph service's
// scenes, the animation service's actors, the configuration and the
// content database.
//
// - Entities come from the session's pools (or the flat-model manager's
//   factory) and are held until they go back; the scene-graph service builds
//   their scenes from their asset property.
// - An entity of the Actor model gets its actor from the animation service,
//   which loads its actor file and attaches the model it names; once the
//   actor is bound to that model the entity's "Operational" flag goes up, as
//   the content's scripts raise it when they hear the actor announced. A new
//   actor file lowers the flag until the service has bound the new actor.
// - The player's options are "Headless.Option.<name>=" settings, then what
//   the highway wrote; the "Guitars" record is the database's.
// - The camera's marker behaviour, sent to the camera stand-in, places the
//   render driver's camera above and behind the first marker, facing their
//   centre (unless "Headless.Camera" placed it).
// - The venue has no clip-fade effect yet: fades answer false.
//
// Main thread only.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Application/Win32/run/HighwayEffects.h"
#include "game/play/AnchorZoneMarkers.h"
#include "game/play/SongGamePorts.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/SongHighway.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Entities/Entity.h"

class AnimationService;
class DatabaseService;
class KyActorManager;
class HeadlessRenderDriver;
class SceneGraphService;
class TQGame_PlaySong;
class TQMinigameNotewayHost;
class TQMusicService;
class TQNotewayVisuals;
namespace tov {
class IConfigManager;
class ServiceManager;
}  // namespace tov

// The highway's clip fades through the session's effect: a part's slot is
// its group. Each group fade is logged with the nodes it reaches ("clip
// fade: group 4 fades out over 0.00 s, 12 nodes").
class HeadlessClipFade : public ITQClipFadeEffect {
public:
    void FadeInEntity(tun::EntityID entity, float seconds) override;
    void FadeOutEntity(tun::EntityID entity, float seconds) override;
    void CancelEntityFadeIn(tun::EntityID entity) override;
    void CancelEntityFadeOut(tun::EntityID entity) override;
    void FadeInSlot(uint32_t slot, float seconds) override;
    void FadeOutSlot(uint32_t slot, float seconds) override;
    void CancelSlotFadeIn(uint32_t slot) override;
    void CancelSlotFadeOut(uint32_t slot) override;
};

class HeadlessHighwayWorld : public ITQHighwayWorld {
public:
    static constexpr const char* kOptionPrefix = "Headless.Option.";
    static constexpr uint32_t kActorModel = 0x48CCC02D;
    static constexpr uint32_t kActorFileProperty = 0x12383CEA;
    static constexpr uint32_t kLoadedProperty = 0x17AEBA8E;
    static constexpr uint32_t kSceneAssetProperty = 0x770E5FC6;

    // The session outlives the world; the services may be null. A world
    // that builds no highway (the presentation steps') asks for none of the
    // highway's models.
    HeadlessHighwayWorld(TQMusicService& session, tov::ServiceManager* services,
                         bool requestHighwayModels = true);
    ~HeadlessHighwayWorld() override;
    // Gives every entity still spawned back, while the session lives.
    void ReleaseAll();
    // The arrangement whose type ("Bass" or another) answers the player's
    // "GuitarClass" option unless "Headless.Option.GuitarClass" is set.
    void SetArrangement(const std::string& arrangementId);

    // ---- ITQHighwayWorld.
    bool Exists(tun::EntityID entity) override;
    bool ContainsModel(tun::EntityID entity, uint32_t model) override;
    uint32_t GetModelID(tun::EntityID entity) override;
    bool DefinesProperty(tun::EntityID entity, uint32_t property) override;
    bool ReadBool(tun::EntityID entity, uint32_t property, bool& value) override;
    bool ReadUInt16(tun::EntityID entity, uint32_t property, uint16_t& value) override;
    bool ReadUInt32(tun::EntityID entity, uint32_t property, uint32_t& value) override;
    bool ReadText(tun::EntityID entity, uint32_t property, std::string& value) override;
    bool ReadAsset(tun::EntityID entity, uint32_t property, std::string& urn) override;
    bool ReadPoint3(tun::EntityID entity, uint32_t property, tov::Point3& value) override;
    TQBeatItem* GetBeatItem(tun::EntityID entity) override;
    bool ReadEntityRef(tun::EntityID entity, uint32_t property, tun::EntityID& value) override;
    bool ReadKeyedEntityRef(tun::EntityID entity, uint32_t property, const std::string& key,
                            tun::EntityID& value) override;
    bool ReadKeyedColor(tun::EntityID entity, uint32_t property, const std::string& key,
                        tov::Point3& value) override;
    void WriteBool(tun::EntityID entity, uint32_t property, bool value) override;
    void WritePoint3(tun::EntityID entity, uint32_t property, const tov::Point3& value) override;
    void WriteAsset(tun::EntityID entity, uint32_t property, const std::string& urn) override;
    bool ReadFloat32(tun::EntityID entity, uint32_t property, float& value) override;
    bool ReadInt32(tun::EntityID entity, uint32_t property, int32_t& value) override;
    void WriteFloat32(tun::EntityID entity, uint32_t property, float value) override;
    void WriteInt32(tun::EntityID entity, uint32_t property, int32_t value) override;
    void WriteText(tun::EntityID entity, uint32_t property, const std::string& value) override;
    void ResetProperty(tun::EntityID entity, uint32_t property) override;
    void SetUpdatesSuspended(tun::EntityID entity, bool suspended) override;
    tun::EntityID SpawnFromPool(uint32_t model) override;
    tun::EntityID SpawnByModelName(const std::string& name) override;
    tun::EntityID CreateEntity(uint32_t model) override;
    void Despawn(tun::EntityID entity) override;
    void SetShown(tun::EntityID entity, bool shown) override;
    void AttachToScene(tun::EntityID entity, bool attached) override;
    // Through the entity's presentation component: the split halves' groups
    // put each half's highway in its half's view.
    void SetSceneGroup(tun::EntityID entity, uint32_t group) override;
    uint32_t GetDefaultHighwayGroup() override;
    void AssignPlayerSceneGroup(tun::EntityID entity) override;
    void CallImmediateBehavior(tun::EntityID entity, uint32_t behavior,
                               const std::vector<uint8_t>& arguments) override;
    bool HasMessageService() override;
    void DeliverEntityChange(tun::EntityID entity) override;
    tun::EntityID GetRootEntity() override;
    // The entity's Flash movie takes the call through the UI service.
    bool InvokeActionscript(tun::EntityID entity, const char* function,
                            const char* argument) override;
    KyNode* GetActorRoot(tun::EntityID entity) override;
    tun::IAnimationService* GetAnimation() override;
    bool GetSequenceEnd(tun::EntityID entity, uint32_t sequence, double& endTime,
                        double& actorTime) override;
    bool ReadOptionBool(int32_t player, const char* name, bool& value) override;
    bool ReadOptionText(int32_t player, const char* name, std::string& value) override;
    void WriteOptionBool(int32_t player, const char* name, bool value) override;
    void WriteOptionText(int32_t player, const char* name, const std::string& value) override;
    bool IsHighVisualQuality() override { return true; }
    bool IsLocked(int32_t, const std::string&) override { return false; }
    bool GetGuitarEntries(std::vector<TQGuitarEntry>& entries) override;
    bool HasFlatModel(const std::string& name) override;
    void RequestModel(const std::string& name) override;
    ITQClipFadeEffect* GetClipFade() override { return &m_clipFade; }
    // The instrument's meshes readied for the instrument fade.
    void PrepareClipFade(tun::EntityID entity) override;
    void PrepareFadeMeshes(tun::EntityID entity) override;
    float GetClampedFrameDelta() override;
    float GetFrameDelta() override;
    double GetMasterTime() override { return Now(); }
    double GetRealTime() override { return Now(); }
    float Random() override;

    // The service announced the entity's actor: a held entity's flag goes
    // up and its model is drawn.
    void OnActorAnnounced(tun::EntityID entity);
    // The entity held since it was spawned; null for one not held.
    tun::EntityPtr GetHeld(tun::EntityID entity) const;
    SceneGraphService* Scenes() const;
    // Once a frame: the parts whose scenes came in take the fade mask.
    void RetryFadeMeshes() { m_fadeParts.Retry(Scenes()); }

private:
    tun::Entity* Find(tun::EntityID entity) const;
    tun::EntityID Hold(const tov::SmartPointer<tun::Entity>& entity);
    AnimationService* Animation() const;
    // The entity's actor once the service has bound it to its model; null
    // before.
    KyActorManager* BoundActor(tun::EntityID entity) const;
    void RaiseReadyFlag(tun::EntityID entity);
    double Now() const;

    TQMusicService& m_session;
    tov::ServiceManager* m_services;
    tov::IConfigManager* m_config = nullptr;
    std::map<tun::EntityID, tov::SmartPointer<tun::Entity>> m_spawned;
    std::map<std::string, std::string> m_options;
    std::string m_arrangementClass;  // "Standard", "Bass" or empty
    uint32_t m_random = 0x2545F491u;
    HeadlessClipFade m_clipFade;
    TQHighwayFadeParts m_fadeParts;
    tov::IBasePtr m_actorNews;  // subscribed while the world lives
};

// The song game's highway in a headless run over the world above; each
// build stage, and the built layout and lane points of frets 1, 12 and 22,
// go to the log, and the render driver takes its picture once it is built;
// the strings dim by the phrases of the current song game's chart.
class HeadlessSongHighway : public TQSongHighway, public ITQZoneMarkerHost {
public:
    HeadlessSongHighway(HeadlessHighwayWorld& world, tun::EntityID game)
        : TQSongHighway(world, game), m_headlessWorld(world) {}
    // The anchors' fret zones as span shapes on pooled marker entities, each
    // logged when it reaches the highway.
    tun::EntityPtr SpawnMarker(uint32_t model) override;
    void SetBeat(tun::Entity* marker, const TQAnchorZone& zone) override;
    void AddToHighway(tun::Entity* marker) override;
    void FinishBeat(tun::Entity* marker) override;
    bool StepLoading() override;
    void Start() override;
    // The fret-hand markers' readiness and each anchor the hand moves to go
    // to the log.
    void UpdateLayers(float songTime) override;
    void OnAnchorChanged(int32_t previous, int32_t current) override;
    // Each verdict goes to the log with the result looks its item shows.
    void OnGemJudged(TQGem& gem, bool hit) override;
    // Asked for a picture once the highway is built; may be null.
    void SetRenderDriver(HeadlessRenderDriver* driver) { m_driver = driver; }
    // The song game whose chart the strings dim by; null: the session's
    // current song game.
    void SetSongGame(TQGame_PlaySong* song) { m_song = song; }
    void EndEffects() { m_effects.Stop(); }

private:
    void LogBuilt();
    HeadlessHighwayWorld& m_headlessWorld;
    TQAnchorZone m_lastZone;  // the zone given to the marker set last
    HeadlessRenderDriver* m_driver = nullptr;
    TQGame_PlaySong* m_song = nullptr;
    const TQSongData* m_chart = nullptr;  // the chart whose phrases were taken
    uint32_t m_loggedStage = 0;
    bool m_loggedBuilt = false;
    bool m_loggedMarkers = false;
    // The frame's glow and fades of this highway, once it is built.
    TQHighwayEffectsFeed m_effects;
};

// The log line of a fret-zone marker that reached the highway.
void LogZoneMarker(const TQAnchorZone& zone);

// The world and the highway of one song game.
class HeadlessHighway {
public:
    HeadlessHighway(TQMusicService& session, tov::ServiceManager* services, tun::EntityID game,
                    const std::string& arrangementId);
    ~HeadlessHighway();
    // The content names the highway's models in its asset web (under
    // "AssetWeb.Path"): without them a highway would wait for ever, so the
    // song plays without one.
    static bool ContentHasHighway(tov::ServiceManager* services);
    // The highway, string-effect and zone-marker ports.
    void AddTo(TQSongGamePorts& ports);
    // The song game that plays this highway (a split game's half); it
    // outlives the highway's use.
    void SetSongGame(TQGame_PlaySong* song) { m_highway.SetSongGame(song); }
    // The highway's entities go back to the session, while it lives.
    void Release();
    // The song is over: the frame's glow and fades and the venue's
    // correction end with it.
    void EndSong() { m_highway.EndEffects(); }
    TQSongHighway& GetSongHighway() { return m_highway; }

private:
    HeadlessHighwayWorld m_world;
    HeadlessSongHighway m_highway;
};

// The noteway of a minigame's entity in a headless run, over a world of its
// own: built over the frames it is asked whether it is loading, its parts
// shown at once, its frets read once it is built (the first reading goes to
// the log). Destroyed with it, while the session lives.
class HeadlessMinigameNoteway {
public:
    HeadlessMinigameNoteway(TQMusicService& session, tov::ServiceManager* services, tun::EntityID game);
    ~HeadlessMinigameNoteway();
    HeadlessMinigameNoteway(const HeadlessMinigameNoteway&) = delete;
    HeadlessMinigameNoteway& operator=(const HeadlessMinigameNoteway&) = delete;

    // Takes one build step while not built; true while it is not.
    bool IsLoading();
    void ShowParts(uint32_t mask);
    // The highway entity alone shown or hidden; the whole noteway hidden.
    void SetHighwayShown(bool shown);
    void Hide();
    // The strings' vibrato and the end of their sustains and bends; nothing
    // (false) until built.
    bool PlayStringVibrato(int32_t string, int32_t mode, int32_t fret);
    bool ResetStringEffects();
    // The fret wires' positions (each midway along its bar), wire 1 first,
    // and the first string's height; false until built or without them.
    bool GetFrets(std::vector<std::array<float, 3>>& frets, float& stringZ);

private:
    HeadlessHighwayWorld m_world;
    std::unique_ptr<TQNotewayVisuals> m_visuals;
    std::unique_ptr<TQMinigameNotewayHost> m_host;
    bool m_built = false;
    bool m_loggedFrets = false;
};
