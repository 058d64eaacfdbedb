// The minigame port filled by the session: entities and properties through
// the session's entity manager and pools, sound events and parameters
// through the music service, the frame time of the game clock, settings
// from the configuration manager, files through the foundation's file
// system, the players' inputs and note detectors.
//
// Tones go to the tone manager (player 0) and the actor calls to the
// animation service, when they exist; the detector's questions to the note
// detector of the player's channel.
//
// High-score rows live in the first player's profile of the database
// service; the background boards are reset on the background service.
//
// A minigame's asset requests (its messages document) go to the asset
// locator; its answers come back through the message service to the
// receivers subscribed on the request's category.
//
// HUD calls go to the movie of the HUD entity's "GFxMovie" model in the
// program's Flash UI service (toskGFx::InvokeActionscript), which draws it
// over the game's picture; each is also recorded (GetHudCalls) and heard by
// the HUD listener. Calls made while the movie loads are held and made once
// it has loaded; a function the movie does not perform is logged once, and
// an entity without a movie takes none (one log line).
//
// Keys come from the input service's keyboard, pad buttons and the stick
// from its game pad of the current player (the profile service's pad of the
// first player, the first pad while that player has none). The online
// boards are not in this build. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Application/Win32/session/animation/SequenceEndCallback.h"
#include "engine/animation/actors/KyActorManager.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/render/KyTexture.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/minigames/framework/MinigameServices.h"
#include "game/presentation/effects/TrailEffect.h"
#include "game/presentation/render/ChordName3D.h"
#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"

class KyInputGamePad;
class KyInputKeyboard;
class TQMusicService;
class TQMinigameAssetRelay;
class HeadlessMinigameNoteway;

class TQSessionMinigameServices : public ITQMinigameServices {
public:
    explicit TQSessionMinigameServices(TQMusicService& music);
    // Unsubscribes from the message service, so no answer reaches a
    // receiver after the port has gone.
    ~TQSessionMinigameServices() override;
    TQSessionMinigameServices(const TQSessionMinigameServices&) = delete;
    TQSessionMinigameServices& operator=(const TQSessionMinigameServices&) = delete;

    // The HUD calls made so far, one line each ("updateScore [...]").
    const std::vector<std::string>& GetHudCalls() const { return m_hudCalls; }
    // Hears each HUD call as it is made: the function and its arguments
    // (one for a text or a number, several for a list); empty: nobody.
    using HudListener =
        std::function<void(const char* function, const std::vector<std::string>& arguments)>;
    void SetHudListener(HudListener listener) { m_hudListener = std::move(listener); }

    float GetFrameTime() override;
    MinigameEntityId GetSessionEntity() override;
    MinigameEntityId GetMusicManagerEntity() override;
    void ResumeSession() override;
    bool IsAutomatedSession() override;
    // The first player's profile name while a profile service runs; false
    // (the games say "Nobody") without one.
    bool GetPlayerName(tov::utf8string& name) override;
    bool IsPlayerOnline() override { return false; }
    void AddPointsFromTemplate(const char* templateName, int32_t player) override {}
    tov::utf8string Localize(const tov::utf8string& text) override { return text; }
    // The music service's world-text manager (none: texts are refused). A
    // text's flag keeps it ageing while the game is paused.
    void SetWorldTextScale(float scale) override;
    void InitWorldTexts(const char* fontAsset) override;
    int32_t AddWorldText(const MinigameWorldText& text) override;
    void ExpireWorldText(int32_t slot) override;
    void SetWorldTextsPaused(bool paused) override;
    void SetWorldTextPosition(int32_t slot, float x, float y, float z) override;
    float GetWorldTextWidth(int32_t slot) override;
    void FadeOutWorldText(int32_t slot) override;
    // The arrays of the first player's profile in the database service.
    bool ReadDataRows(const char* key, const char* nameKey,
                      std::vector<MinigameDataRow>& rows) override;
    void WriteDataRows(const char* key, const std::vector<MinigameDataRow>& rows) override;
    // The online platform and its boards are not in this build: nobody is
    // signed in, and requests and records are logged and dropped.
    bool HasSignedInPlatformUser() override { return false; }
    void RequestOnlineLeaderboard(const char* boardKind, const char* boardKey, const char* view,
                                  bool force) override;
    void RecordOnlineScore(const char* boardKind, const char* boardKey, int32_t score,
                           int32_t level, int32_t streak) override;
    // Through the platform service (the stand-in's store in this build).
    bool UnlockAchievement(int32_t player, int32_t achievement) override;
    bool GetBoolProperty(MinigameEntityId entity, uint32_t property, bool& value) override;
    void SetBoolProperty(MinigameEntityId entity, uint32_t property, bool value) override;
    bool GetUIntProperty(MinigameEntityId entity, uint32_t property, uint32_t& value) override;
    void SetUIntProperty(MinigameEntityId entity, uint32_t property, uint32_t value) override;
    bool GetIntProperty(MinigameEntityId entity, uint32_t property, int32_t& value) override;
    void SetIntProperty(MinigameEntityId entity, uint32_t property, int32_t value) override;
    bool GetFloatProperty(MinigameEntityId entity, uint32_t property, float& value) override;
    void SetFloatProperty(MinigameEntityId entity, uint32_t property, float value) override;
    bool GetStringProperty(MinigameEntityId entity, uint32_t property,
                           tov::utf8string& value) override;
    bool GetEntityRefProperty(MinigameEntityId entity, uint32_t property,
                              MinigameEntityId& value) override;
    bool GetPointProperty(MinigameEntityId entity, uint32_t property, float& x, float& y,
                          float& z) override;
    void SetPointProperty(MinigameEntityId entity, uint32_t property, float x, float y,
                          float z) override;
    bool GetColorProperty(MinigameEntityId entity, uint32_t property, float& r, float& g,
                          float& b, float& a) override;
    void SetEntityVisible(MinigameEntityId entity, bool shown) override;
    std::vector<MinigameEntityId> FindEntitiesByModel(const char* modelName) override;
    // A keyed entity-reference property's entities in key order (an unset
    // reference is no entity); false when the property is no such list.
    bool GetEntityListProperty(MinigameEntityId entity, uint32_t property,
                               std::vector<MinigameEntityId>& entities) override;
    // The entity's scene objects leave the scene-graph service (one the
    // caller built itself stays: it is not the scene's to give back).
    void ReleaseEntity(MinigameEntityId entity) override;
    // The built noteway's fret wires (wire 1 first) and the height of its
    // first string; false while there is none built.
    bool GetHighwayFrets(std::vector<std::array<float, 3>>& frets, float& stringZ) override;
    MinigameEntityId SpawnEntity(const char* modelName) override;
    void DespawnEntity(MinigameEntityId entity) override;
    bool AttachEntityToNode(MinigameEntityId parent, const char* node, MinigameEntityId child) override;
    void DetachEntityFromNode(MinigameEntityId parent, const char* node, MinigameEntityId child) override;
    bool IsModelLoaded(const char* modelName) override;
    void SendBehavior(MinigameEntityId entity, const char* name,
                      const tov::DataStream* arguments) override;
    void ResetAnimation(MinigameEntityId entity) override;
    void RestartAnimation(MinigameEntityId entity) override;
    float GetSequenceLength(MinigameEntityId entity, uint32_t sequence) override;
    float PlaySequence(MinigameEntityId entity, const char* sequence, float speed) override;
    bool GetNodePlacement(MinigameEntityId entity, const char* node,
                          MinigameNodePlacement& placement) override;
    bool PlaceNode(MinigameEntityId entity, const char* node,
                   const MinigameNodePlacement& placement) override;
    bool GetNodeWorldPosition(MinigameEntityId entity, const char* node, float& x, float& y,
                              float& z) override;
    void PauseAnimation(MinigameEntityId entity, bool paused) override;
    // Through the entity's actor manager: its end key of the sequence calls
    // back on the main thread while the animation service updates it.
    bool ListenForSequenceEnd(MinigameEntityId entity, const char* sequence,
                              ITQMinigameSequenceListener* listener) override;
    bool ListenForTextKey(MinigameEntityId entity, const char* sequence, const char* key,
                          ITQMinigameSequenceListener* listener) override;
    // The node's "SelectedColor" datum, added when it has none; no scene
    // graph or no such node changes nothing.
    void SetNodeColor(MinigameEntityId entity, const char* node, float r, float g, float b,
                      float a) override;
    void ApplyNodeMaterial(MinigameEntityId entity, const char* node,
                           const char* material) override;
    void SetNodeFloat(MinigameEntityId entity, const char* node, const char* name,
                      float value) override;
    void SetNodeAlphaSorting(MinigameEntityId entity, const char* node, uint16_t value) override;
    void SetNodeBlending(MinigameEntityId entity, const char* node, bool on) override;
    void SetNodeCulled(MinigameEntityId entity, const char* node, bool culled) override;
    void SetGeometryEffectFlag(MinigameEntityId entity, uint8_t flag) override;
    void TrailNode(MinigameEntityId entity, const char* node,
                   const MinigameTrailCall& call) override;
    // On the base map of the node's texturing property; loaded textures
    // come from the file system with the default format.
    bool NodeTexture(MinigameEntityId entity, const char* node,
                     const MinigameTextureCall& call) override;
    // TQChordName3DUI over the session (SessionChordNames.cpp).
    void ChordName3D(const MinigameChordNameCall& call) override;
    // On the mesh's texture stream; the first coordinates are kept per
    // mesh and set (held while the port lives).
    bool TransformNodeTextures(MinigameEntityId entity, const char* node,
                               const MinigameTextureTransform& transform) override;
    // The node's not-drawn bit, and a constant birth rate on each of its
    // emitters' emission controllers.
    void SetNodeParticles(MinigameEntityId entity, const char* node, bool on, float rate) override;
    void SizeSceneRoot(MinigameEntityId entity, const char* geometry, float sx, float sy, float sz,
                       float radiusFactor) override;
    // Files through the foundation's file system; showings are scene
    // graphs of the scene-graph service, drawn and not culled.
    uint32_t LoadModelFile(const char* path) override;
    uint32_t ShowModelNodes(uint32_t model) override;
    void PlaceModelNodes(uint32_t shown, const std::array<float, 9>& rotation, float scale, float x,
                         float y, float z) override;
    void ColourModelNodes(uint32_t shown, const char* name, float r, float g, float b,
                          float a) override;
    void RemoveModelNodes(uint32_t shown) override;
    // The held camera of the entity's TQMinigameCamera component, made now
    // when the component has not made it yet; null without the component.
    TQMinigameCamera* GetCameraComponent(MinigameEntityId camera) override;
    // Onto the camera port's render frame (nothing without one).
    void SetBackgroundCamera(MinigameEntityId camera) override;
    void SetCurrentCamera(MinigameEntityId camera) override;
    // Through the core camera service's view camera of the entity.
    bool ProjectToScreen(MinigameEntityId camera, float x, float y, float z, float& screenX,
                         float& screenY) override;
    // The noteway of the current game's entity, over a headless highway
    // world: started on the first question about it, loading until its
    // build answers done, rebuilt when the current game's entity changes.
    // Content without the highway's models has none (one log line): it is
    // never loading and showing its parts changes nothing. The score key's
    // unlocks have no service here; the background boards are the
    // background service's.
    bool IsNotewayLoading() override;
    // Shown at once, without a fade.
    void ShowNotewayParts(uint32_t mask) override;
    void SetNotewayHighwayShown(bool shown) override;
    void HideNoteway() override;
    void PlayStringVibrato(int32_t string, int32_t mode, int32_t fret) override;
    void ResetStringEffects() override;
    // The shared loading entity: one a run, of model kSharedLoadingModel,
    // taken from the session's pools the first time and kept; hidden.
    void HideLoadingEntity() override;
    void ResetBackgroundBoards() override;
    void FadeOutBackgroundBoards() override;
    void StopBackgroundBoardFades() override;
    // The background service's board (slot 0: it holds one at a time).
    void PulseBackgroundBoards() override;
    // On the curtain's scene graph from the scene-graph service (none:
    // nothing changes).
    void PrepareFadeCurtain(MinigameEntityId curtain) override;
    void ApplyScoreKeyUnlocks(const char* scoreKey, int32_t player) override {}
    // No rewards module in this build: the preset is logged once a name and
    // not granted.
    bool GrantRewardPreset(const char* preset, int32_t player) override;
    void InvokeHud(MinigameEntityId movie, const char* function, const char* argument) override;
    void InvokeHudInt(MinigameEntityId movie, const char* function, int32_t argument) override;
    void InvokeHudList(MinigameEntityId movie, const char* function,
                       const std::vector<tov::utf8string>& arguments) override;
    void PostSoundEvent(const char* name) override;
    // Through the audio service with its marker callbacks; the game's
    // callback runs on the sound engine's thread.
    void PostSoundEventWithMarkers(const char* name, MarkerCallback callback) override;
    void PostSoundEventWithCallbacks(const char* name, uint32_t callbackKinds,
                                     MarkerCallback callback) override;
    void SetRtpc(const char* name, float value) override;
    bool IsInputPresent(int32_t channel) override;
    int32_t CountConnectedInputs() override;
    void RefreshPlayerInputSlots() override;
    int32_t ChannelOfInputCode(int32_t inputCode) override;
    void StartNoteDetection(int32_t channel, int32_t analysisMode) override;
    void StopNoteDetection(int32_t channel) override;
    float GetInputLevel(int32_t channel) override;
    bool IsNoteHeard(int32_t channel, int32_t midiNote) override;
    int32_t FindRecentMatch(int32_t channel, int32_t& lastFrameId) override;
    bool StrumOpenStrings(int32_t channel, const int32_t openNotes[6],
                          int32_t stringCount) override;
    int32_t JudgeChord(int32_t channel, const int32_t notes[6]) override;
    int32_t MatchedNoteNear(int32_t channel, int32_t midiNote) override;
    int32_t LastNoteNear(int32_t channel, int32_t midiNote) override;
    bool IsHarmonicHeard(int32_t channel, int32_t string, int32_t fret) override;
    // On the matcher of the channel's host, the bend registered as the
    // judge registers a note, from the detector's game time now.
    int32_t ExpectBend(int32_t channel, int32_t previousSlot, int32_t midiNote, int32_t halfSteps,
                       float seconds) override;
    void ReleaseExpectedNote(int32_t channel, int32_t slot) override;
    float GetBendCompletion(int32_t channel, int32_t slot) override;
    // A tremolo record on the channel's own matcher
    // (TQNoteMatcher::MakeTremoloRecord), its count and the detector's
    // newest frame number.
    int32_t ExpectTremolo(int32_t channel, int32_t previousSlot, int32_t midiNote,
                          int32_t string) override;
    int32_t GetTremoloCount(int32_t channel, int32_t slot) override;
    int32_t GetAnalysisFrame(int32_t channel) override;
    // The light service's light of the entity: its dimmer.
    bool GetLightIntensity(MinigameEntityId entity, float& intensity) override;
    void SetLightIntensity(MinigameEntityId entity, float intensity) override;
    // The post effects' camera filter; without them, said once.
    void SetCameraFilter(bool on, float r, float g, float b, float a) override;
    // On the post-effects manager's zoom-in blur; nothing without it.
    float ZoomBlur(const MinigameZoomBlurCall& call) override;
    // The input service's keyboard (the window's, or a run's key script),
    // by the engine's key codes: down this frame and the frame before.
    bool HasKeyboard() override;
    bool IsKeyDown(int32_t key) override;
    bool WasKeyDown(int32_t key) override;
    // The current player's pad: a button down this poll and not the one
    // before (the engine's button numbers), and its first stick off centre.
    bool IsPadButtonPressed(int32_t button) override;
    bool IsPadStickDeflected() override;
    bool GetBoolSetting(const char* name, bool fallback) override;
    // TQOptions' option of the player's profile.
    bool GetPlayerBoolOption(int32_t player, const char* name, bool fallback) override;
    bool GetIntSetting(const char* name, int32_t& value) override;
    bool ActivateTone(int32_t slot, const char* name) override;
    void DeactivateTones() override;
    bool ReadTextFile(const char* path, tov::utf8string& text) override;
    // The asset locator's response categories.
    uint64_t MakeResponseCategory() override;
    void Subscribe(ITQMinigameMessageReceiver* receiver, uint64_t category) override;
    void Unsubscribe(ITQMinigameMessageReceiver* receiver, uint64_t category) override;
    // Asks the asset locator; its answer reaches the category's receivers
    // with the located paths (none when nothing was found). Without a
    // locator, or one not ready, nothing is asked (one log line).
    void LocateAsset(const char* name, uint64_t category, bool wait, int32_t value) override;

    // The answer of the locator on a category: its receivers hear the paths.
    void DeliverLocatedPaths(uint64_t category, const std::vector<tov::utf8string>& paths);

    static constexpr uint32_t kSharedLoadingModel = 0x6D19FE0D;

private:
    // The actors' end keys the games listen to, by actor: its entity and
    // the listener of each sequence id.
    class SequenceEnds : public TQSequenceEndCallback {
    public:
        ~SequenceEnds() override;
        // A null key listens for the end key.
        bool Listen(MinigameEntityId entity, const char* sequence, const char* key,
                    ITQMinigameSequenceListener* listener);

    private:
        void EndOfSequence(KyActorManager* manager, uint32_t id, KyControllerSequence* sequence,
                           float time) override;
        void TextKeyEvent(KyActorManager* manager, uint32_t id, const KyFixedString& textKey,
                          KyTextKeyMatch* match, KyControllerSequence* sequence, float time) override;

        struct Listened {
            MinigameEntityId entity = kNoMinigameEntity;
            std::map<uint32_t, ITQMinigameSequenceListener*> listeners;
            std::map<std::pair<uint32_t, std::string>, ITQMinigameSequenceListener*> keys;
        };
        std::map<KyActorManager*, Listened> m_actors;
    };

    // The noteway of the current game, started when that game is new; null
    // without a current game or without a highway in the content.
    HeadlessMinigameNoteway* CurrentNoteway();

    // The input service's keyboard; null without the service or its devices.
    const KyInputKeyboard* Keyboard() const;
    // The input service's pad of the current player; null without the
    // service, its devices or a pad in that slot.
    const KyInputGamePad* Pad() const;

    TQMusicService& m_music;
    MinigameEntityId m_loadingEntity =
        kNoMinigameEntity;  // the shared loading entity, once spawned
    std::vector<std::string> m_hudCalls;
    HudListener m_hudListener;
    // A HUD call on its way to the movie: one text, one number or a list.
    struct HudCall {
        MinigameEntityId movie = kNoMinigameEntity;
        std::string function;
        enum Form { kText, kNumber, kList } form = kText;
        int32_t number = 0;
        std::vector<std::string> texts;
    };
    // Makes the held calls whose movie has loaded, then this one (or holds
    // it while its movie loads).
    void PlayHud(HudCall call);
    // Made (whatever the movie did with it), or not: the movie is loading,
    // or the entity has no movie.
    enum HudOutcome { kHudMade, kHudLoading, kHudNoMovie };
    HudOutcome MakeHudCall(const HudCall& call);
    static constexpr size_t kMostHeldHudCalls = 256;  // then the oldest goes
    std::deque<HudCall> m_heldHud;
    std::set<std::string> m_hudNotPerformed;  // the functions logged
    bool m_hudNoMovieSaid = false;
    bool m_hudDroppedSaid = false;
    // The receivers of each subscribed category; the relay is the message
    // service's subscriber on their behalf.
    std::map<uint64_t, std::set<ITQMinigameMessageReceiver*>> m_receivers;
    tov::SmartPointer<TQMinigameAssetRelay> m_relay;
    std::unique_ptr<HeadlessMinigameNoteway> m_noteway;
    tun::EntityID m_notewayGame = tun::kInvalidEntityID;  // the game it was asked for
    bool m_saidNoHighway = false;
    // The port calls whose first real effect (a node found, a scene hung or
    // taken down, a built noteway's strings moved, a board reached, a post
    // with callbacks) has gone to the log, one bit each (PortEffect).
    uint32_t m_effectsSaid = 0;
    // True the first time only: that effect's line is then written.
    bool FirstEffect(uint32_t effect);
    // The node trails by entity and node, each with the colour it was given
    // (a restart makes its meshes anew).
    struct NodeTrail {
        tov::SmartPointer<TQTrailEffect> trail;
        KyColorA colour{1.0f, 1.0f, 1.0f, 1.0f};
    };
    std::map<std::pair<MinigameEntityId, std::string>, NodeTrail> m_trails;
    std::map<std::string, KyPointer<KyTexture>> m_textures;  // NodeTexture's, by key
    // The chord names' world and display while a game holds them.
    std::unique_ptr<ITQChordNameWorld> m_chordWorld;
    KyPointer<TQChordName3DUI> m_chordNames;
    // TransformNodeTextures' first coordinates of each geometry data, and
    // SizeSceneRoot's first radius of each geometry.
    struct KeptUvs {
        KyPointer<KyMesh> mesh;
        std::vector<std::array<float, 2>> uvs;
    };
    std::map<std::pair<const KyMesh*, uint32_t>, KeptUvs> m_keptUvs;
    std::map<const KyMesh*, std::pair<KyPointer<KyMesh>, float>> m_ownRadii;
    std::vector<KyPointer<KyAVObject>> m_modelFiles;  // by handle - 1
    struct Showing {
        uint32_t model = 0;
        uint32_t sceneHandle = 0;
        std::vector<KyPointer<KyAVObject>> nodes;
    };
    std::map<uint32_t, Showing> m_showings;  // the live ones
    uint32_t m_nextShowing = 1;
    float m_ownBlurSpread = 0.0f;
    bool m_ownBlurSpreadKept = false;
    std::set<std::string> m_presetsSaid;  // the reward presets logged
    bool m_cameraFilterSaid = false;
    SequenceEnds m_sequenceEnds;
};
