// The minigame port's recording double: entities are property maps, every
// HUD call, sound event, behaviour and parameter is written as one line of
// a log, the detector plays a script of input levels and heard notes, and
// the clock steps by a fixed frame time. Tests and the minigame kit's check
// run games on it.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <memory>

#include "game/minigames/framework/MinigameCamera.h"
#include "game/minigames/framework/MinigameServices.h"

class RecordingMinigameServices : public ITQMinigameServices {
public:
    RecordingMinigameServices();

    // ---- Script and state that tests set and read.
    float frameTime = 1.0f / 60.0f;
    MinigameEntityId sessionEntity = 0;
    MinigameEntityId musicManagerEntity = 0;
    bool automated = false;
    bool hasProfile = false;
    std::string playerName = "Nobody";
    bool online = false;
    bool platformUser = false;
    bool platformAchievements = true;
    bool rewardsModule = true;
    bool notewayLoading = false;
    // The highway's fret positions (none: no highway) and string height.
    std::vector<std::array<float, 3>> highwayFrets;
    float highwayStringZ = 0.0f;
    std::vector<MinigameEntityId> released;
    // The profile data's arrays by dotted key.
    std::map<std::string, std::vector<MinigameDataRow>> data;
    bool keyboard = true;
    std::set<int32_t> keysDown;      // this frame
    std::set<int32_t> keysWereDown;  // the frame before
    std::set<int32_t> padButtons;
    bool padStick = false;
    std::map<std::string, bool> boolSettings;
    std::map<std::string, int32_t> intSettings;
    std::map<std::string, std::string> keptTextures;  // key: texture name
    std::map<std::string, bool> playerOptions;  // player 0's
    std::map<int32_t, bool> inputPresent;  // by channel; absent channels are present
    int32_t connectedInputs = 1;
    // The detector: a level (0..100) and the notes heard, read by the game
    // for the current frame (AdvanceFrame moves on; the last entry stays).
    std::vector<float> levelScript;
    std::vector<std::set<int32_t>> notesScript;
    // The onset note each frame reports (-1: none); the frame's index is its
    // frame id.
    std::vector<int32_t> onsetScript;
    std::set<std::string> loadedModels;
    std::set<std::string> knownTones;
    std::map<std::string, std::string> files;
    bool sessionResumed = false;
    int32_t activeToneCount = 0;
    std::vector<std::string> log;  // one line per call that reaches the program
    // Called for every line as it is logged (the kit prints them).
    std::function<void(const std::string&)> onLog;
    // What the asset locator was asked, and the receivers subscribed.
    std::vector<std::string> locateRequests;
    std::map<uint64_t, std::set<ITQMinigameMessageReceiver*>> subscribers;

    // Entities and their property maps.
    MinigameEntityId AddEntity(const std::string& model);
    struct EntityRecord {
        std::string model;
        bool visible = true;
        std::map<uint32_t, bool> bools;
        std::map<uint32_t, int32_t> ints;
        std::map<uint32_t, uint32_t> uints;
        std::map<uint32_t, float> floats;
        std::map<uint32_t, std::string> strings;
        std::map<uint32_t, MinigameEntityId> refs;
        std::map<uint32_t, std::vector<float>> points;
        std::map<uint32_t, std::vector<MinigameEntityId>> lists;
        int32_t animationRestarts = 0;
        int32_t animationResets = 0;
        std::map<uint32_t, float> sequenceLengths;  // the actor's sequences; none: no actor
        bool animationPaused = false;
        int32_t pauseTimesStored = 0;
        std::vector<std::string> sequencesPlayed;  // by name, in order
        std::map<std::string, float> namedSequenceLengths;
        float lastSequenceSpeed = 0.0f;
        // The scene's nodes by name and their world positions.
        std::map<std::string, std::array<float, 3>> nodes;
        // What SetNodeColor and ApplyNodeMaterial gave each node, by name.
        std::map<std::string, std::array<float, 4>> nodeColours;
        std::map<std::string, std::string> nodeMaterials;
        std::map<std::string, std::map<std::string, float>> nodeFloats;
        std::map<std::string, std::string> nodeTextures;  // node: texture name
        std::map<std::string, bool> nodeBlending;
        std::map<std::string, uint16_t> nodeAlphaSorting;  // node: sort value
        int32_t geometryEffectFlag = -1;  // -1: never set
        // Each node's trail as TrailNode left it (a release is also logged,
        // "trail released <node>").
        struct Trail {
            std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
            bool running = false;
            bool released = false;
            int32_t restarts = 0;
            int32_t steps = 0;  // steps taken while running
        };
        std::map<std::string, Trail> nodeTrails;
        // A geometry's texture coordinates (set 0 and beyond) and each
        // vertex's normal axis (0..2, -1 another direction), as the test
        // gives them; TransformNodeTextures rewrites them from the copy it
        // keeps at its first call.
        struct Uvs {
            std::vector<std::vector<std::array<float, 2>>> sets;
            std::vector<int32_t> normalAxes;
            std::vector<std::vector<std::array<float, 2>>> kept;
            int32_t transforms = 0;
        };
        std::map<std::string, Uvs> nodeUvs;
        // SetNodeParticles: on, rate (the last rate of 0 or more).
        std::map<std::string, std::pair<bool, float>> nodeParticles;
        // SizeSceneRoot: the root's rotation diagonal, and each geometry's
        // own bound radius (given by the test; 1 when not) and its radius.
        std::array<float, 3> rootDiagonal{1.0f, 1.0f, 1.0f};
        std::map<std::string, float> ownRadii;
        std::map<std::string, float> radii;
        // Each node's place as PlaceNode left it or the test gave it ("" the
        // scene root); a node placed moves its world position in `nodes`
        // by the same step (the double's parents are unturned and unscaled).
        std::map<std::string, MinigameNodePlacement> placements;
        int32_t placeCalls = 0;
        // Whether the entity carries a minigame camera component.
        bool cameraComponent = true;
    };
    EntityRecord* Find(MinigameEntityId entity);
    void AdvanceFrame() { ++m_frame; }
    size_t Frame() const { return m_frame; }
    // Delivers located paths to every receiver of the category.
    void Deliver(uint64_t category, const std::vector<tov::utf8string>& paths);
    size_t CountLog(const std::string& line) const;

    // ---- The port.
    float GetFrameTime() override { return frameTime; }
    MinigameEntityId GetSessionEntity() override { return sessionEntity; }
    MinigameEntityId GetMusicManagerEntity() override { return musicManagerEntity; }
    void ResumeSession() override;
    bool IsAutomatedSession() override { return automated; }
    bool GetPlayerName(tov::utf8string& name) override;
    bool IsPlayerOnline() override { return online; }
    void AddPointsFromTemplate(const char* templateName, int32_t player) override;
    tov::utf8string Localize(const tov::utf8string& text) override;
    void SetWorldTextScale(float scale) override;
    // Each font asset given, in order.
    void InitWorldTexts(const char* fontAsset) override;
    std::vector<std::string> worldTextFonts;
    // Texts get slots in turn (64 of them); every one is kept.
    int32_t AddWorldText(const MinigameWorldText& text) override;
    void ExpireWorldText(int32_t slot) override;
    // Logged as "world texts paused" / "world texts running".
    void SetWorldTextsPaused(bool paused) override;
    bool worldTextsPaused = false;
    // Positions by slot; every text is `worldTextWidth` wide; the slots
    // faded out, in order.
    void SetWorldTextPosition(int32_t slot, float x, float y, float z) override;
    float GetWorldTextWidth(int32_t slot) override { return slot >= 0 && slot < 64 ? worldTextWidth : 0.0f; }
    void FadeOutWorldText(int32_t slot) override;
    std::map<int32_t, std::array<float, 3>> worldTextPositions;
    float worldTextWidth = 100.0f;
    std::vector<int32_t> fadedTexts;
    std::vector<MinigameWorldText> worldTexts;
    std::vector<int32_t> expiredTexts;
    bool ReadDataRows(const char* key, const char* nameKey,
                      std::vector<MinigameDataRow>& rows) override;
    void WriteDataRows(const char* key, const std::vector<MinigameDataRow>& rows) override;
    bool HasSignedInPlatformUser() override { return platformUser; }
    // Logged; answers platformAchievements.
    bool UnlockAchievement(int32_t player, int32_t achievement) override;
    void RequestOnlineLeaderboard(const char* boardKind, const char* boardKey, const char* view,
                                  bool force) override;
    void RecordOnlineScore(const char* boardKind, const char* boardKey, int32_t score,
                           int32_t level, int32_t streak) override;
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
    bool GetEntityListProperty(MinigameEntityId entity, uint32_t property,
                               std::vector<MinigameEntityId>& entities) override;
    void ReleaseEntity(MinigameEntityId entity) override;
    bool GetHighwayFrets(std::vector<std::array<float, 3>>& frets, float& stringZ) override;
    MinigameEntityId SpawnEntity(const char* modelName) override;
    void DespawnEntity(MinigameEntityId entity) override;
    // "attach <child model> to <parent model> <node>" when both entities are
    // known and the parent's scene has the node; "detach ..." likewise.
    bool AttachEntityToNode(MinigameEntityId parent, const char* node, MinigameEntityId child) override;
    void DetachEntityFromNode(MinigameEntityId parent, const char* node, MinigameEntityId child) override;
    bool IsModelLoaded(const char* modelName) override;
    void SendBehavior(MinigameEntityId entity, const char* name,
                      const tov::DataStream* arguments) override;
    void ResetAnimation(MinigameEntityId entity) override;
    void RestartAnimation(MinigameEntityId entity) override;
    float GetSequenceLength(MinigameEntityId entity, uint32_t sequence) override;
    // Any name of an entity plays, logged as "sequence <entity> <name>";
    // its length is the record's entry for the name, else sequenceSeconds.
    float PlaySequence(MinigameEntityId entity, const char* sequence, float speed) override;
    float sequenceSeconds = 1.0f;
    bool GetNodePlacement(MinigameEntityId entity, const char* node,
                          MinigameNodePlacement& placement) override;
    bool PlaceNode(MinigameEntityId entity, const char* node,
                   const MinigameNodePlacement& placement) override;
    bool GetNodeWorldPosition(MinigameEntityId entity, const char* node, float& x, float& y,
                              float& z) override;
    void PauseAnimation(MinigameEntityId entity, bool paused) override;
    // Logged ("listen <entity> <sequence>", "... off"); false for an entity
    // the double does not hold.
    bool ListenForSequenceEnd(MinigameEntityId entity, const char* sequence,
                              ITQMinigameSequenceListener* listener) override;
    // The actor reaches the sequence's end: its listener hears it. False
    // when nothing listens.
    bool EndSequence(MinigameEntityId entity, const char* sequence);
    std::map<std::pair<MinigameEntityId, std::string>, ITQMinigameSequenceListener*> sequenceListeners;
    // Logged ("listen <entity> <sequence> <key>", "... off"), as above.
    bool ListenForTextKey(MinigameEntityId entity, const char* sequence, const char* key,
                          ITQMinigameSequenceListener* listener) override;
    // The actor passes the sequence's text key: its listener hears it.
    // False when nothing listens.
    bool PassTextKey(MinigameEntityId entity, const char* sequence, const char* key);
    std::map<std::tuple<MinigameEntityId, std::string, std::string>, ITQMinigameSequenceListener*> textKeyListeners;
    void SetNodeAlphaSorting(MinigameEntityId entity, const char* node, uint16_t value) override;
    void SetNodeColor(MinigameEntityId entity, const char* node, float r, float g, float b,
                      float a) override;
    void ApplyNodeMaterial(MinigameEntityId entity, const char* node,
                           const char* material) override;
    // A camera looking down -z from its position over a screen `screenSpan`
    // world units wide and high at the ground (z 0): x across, y up. None
    // below or level with the point, or an entity without a position.
    bool ProjectToScreen(MinigameEntityId camera, float x, float y, float z, float& screenX,
                         float& screenY) override;
    void SetNodeFloat(MinigameEntityId entity, const char* node, const char* name,
                      float value) override;
    // Keeps texture names: a loaded file's texture is its path, and it
    // loads when `files` holds it.
    bool NodeTexture(MinigameEntityId entity, const char* node,
                     const MinigameTextureCall& call) override;
    // "chord name load <chords>", "chord name bind <name>", "... show",
    // "... fly away", "... finish", "... release" (steps are not logged).
    void ChordName3D(const MinigameChordNameCall& call) override;
    float chordNameSteps = 0.0f;  // the frame times stepped
    // Every entity carries a camera component unless its record says
    // otherwise; the component's camera is made (and initialised from the
    // entity) at the first question, as the program's is at the entity
    // set's end.
    TQMinigameCamera* GetCameraComponent(MinigameEntityId camera) override;
    void SetBackgroundCamera(MinigameEntityId camera) override { backgroundCamera = camera; }
    void SetCurrentCamera(MinigameEntityId camera) override { currentCamera = camera; }
    MinigameEntityId backgroundCamera = kNoMinigameEntity;
    MinigameEntityId currentCamera = kNoMinigameEntity;
    // What the camera service does each frame: one step of every camera
    // component whose entity is switched active (Boolean 0xB2DEB2BB).
    void StepActiveCameras(float frameTime);
    void SetNodeBlending(MinigameEntityId entity, const char* node, bool on) override;
    // "node <model> <node> culled" or "... drawn", for a known entity.
    void SetNodeCulled(MinigameEntityId entity, const char* node, bool culled) override;
    void SetGeometryEffectFlag(MinigameEntityId entity, uint8_t flag) override;
    void TrailNode(MinigameEntityId entity, const char* node,
                   const MinigameTrailCall& call) override;
    float screenSpan = 100.0f;
    bool TransformNodeTextures(MinigameEntityId entity, const char* node,
                               const MinigameTextureTransform& transform) override;
    // A model file loads when `files` holds its path (logged "model file
    // <path>"); a showing records its model, placement and colours.
    uint32_t LoadModelFile(const char* path) override;
    uint32_t ShowModelNodes(uint32_t model) override;
    void PlaceModelNodes(uint32_t shown, const std::array<float, 9>& rotation, float scale, float x,
                         float y, float z) override;
    void ColourModelNodes(uint32_t shown, const char* name, float r, float g, float b,
                          float a) override;
    void RemoveModelNodes(uint32_t shown) override;
    std::vector<std::string> modelFiles;  // by handle - 1
    struct Showing {
        uint32_t model = 0;
        std::array<float, 9> rotation{};
        float scale = 1.0f;
        std::array<float, 3> position{};
        std::map<std::string, std::array<float, 4>> colours;
    };
    std::map<uint32_t, Showing> showings;  // the live ones
    // SetNodeColor and ColourModelNodes calls, whatever they coloured.
    size_t colourCalls = 0;
    uint32_t nextShowing = 1;
    void SetNodeParticles(MinigameEntityId entity, const char* node, bool on, float rate) override;
    void SizeSceneRoot(MinigameEntityId entity, const char* geometry, float sx, float sy, float sz,
                       float radiusFactor) override;
    // The zoom-in blur: a pass-through flag, the drawn strength and spread,
    // their stored values (the test sets the stored ones) and the chain's
    // own spread. Each call but kStrength is logged ("zoom blur ...").
    struct ZoomBlurState {
        bool passThrough = true;
        float strength = 0.0f, storedStrength = 0.8f;
        float blend = 0.0f;  // the last strength write's
        float spread = 0.0f, storedSpread = 0.01f;
        float ownSpread = 0.0f;
        bool ownKept = false;
        int32_t strengthWrites = 0;
    };
    ZoomBlurState zoomBlur;
    float ZoomBlur(const MinigameZoomBlurCall& call) override;
    bool IsNotewayLoading() override { return notewayLoading; }
    void ShowNotewayParts(uint32_t mask) override;
    void HideLoadingEntity() override { Log("loading entity hidden"); }
    void SetNotewayHighwayShown(bool shown) override {
        Log(shown ? "noteway highway shown" : "noteway highway hidden");
    }
    void HideNoteway() override { Log("noteway hidden"); }
    // "string vibrato <string> <mode> <fret>"; "string effects reset".
    void PlayStringVibrato(int32_t string, int32_t mode, int32_t fret) override;
    void ResetStringEffects() override { Log("string effects reset"); }
    void ResetBackgroundBoards() override { Log("background boards reset"); }
    void FadeOutBackgroundBoards() override { Log("background boards fade out"); }
    void StopBackgroundBoardFades() override { Log("background boards fade stopped"); }
    void PulseBackgroundBoards() override { Log("background boards pulse"); }
    void PrepareFadeCurtain(MinigameEntityId curtain) override;
    void ApplyScoreKeyUnlocks(const char* scoreKey, int32_t player) override;
    // Logged; answers rewardsModule.
    bool GrantRewardPreset(const char* preset, int32_t player) override;
    void InvokeHud(MinigameEntityId movie, const char* function, const char* argument) override;
    void InvokeHudInt(MinigameEntityId movie, const char* function, int32_t argument) override;
    void InvokeHudList(MinigameEntityId movie, const char* function,
                       const std::vector<tov::utf8string>& arguments) override;
    void PostSoundEvent(const char* name) override;
    // Logged as "sound <name> with markers"; the callback is kept for the
    // test to call as the sound engine would.
    void PostSoundEventWithMarkers(const char* name, MarkerCallback callback) override;
    MarkerCallback markerCallback = nullptr;
    // Logs "sound <name> with callbacks 0x<kinds>" and keeps the callback
    // in `markerCallback`, for the test to call as the sound engine would.
    void PostSoundEventWithCallbacks(const char* name, uint32_t callbackKinds,
                                     MarkerCallback callback) override;
    void SetRtpc(const char* name, float value) override;
    bool IsInputPresent(int32_t channel) override;
    int32_t CountConnectedInputs() override { return connectedInputs; }
    void RefreshPlayerInputSlots() override {}
    int32_t ChannelOfInputCode(int32_t inputCode) override;
    void StartNoteDetection(int32_t channel, int32_t analysisMode) override;
    void StopNoteDetection(int32_t channel) override;
    float GetInputLevel(int32_t channel) override;
    bool IsNoteHeard(int32_t channel, int32_t midiNote) override;
    // The harmonics heard each frame, as string * 100 + fret (the last
    // entry stays).
    std::vector<std::set<int32_t>> harmonicScript;
    bool IsHarmonicHeard(int32_t channel, int32_t string, int32_t fret) override;
    // The expected bends by slot; a bend's completion is read from the
    // scripted note of the current frame (no note: not tracked).
    int32_t ExpectBend(int32_t channel, int32_t previousSlot, int32_t midiNote, int32_t halfSteps,
                       float seconds) override;
    void ReleaseExpectedNote(int32_t channel, int32_t slot) override;
    float GetBendCompletion(int32_t channel, int32_t slot) override;
    struct ExpectedBend {
        int32_t note = -1;
        int32_t halfSteps = 0;
        float seconds = 0.0f;
    };
    std::map<int32_t, ExpectedBend> expectedBends;
    int32_t nextBendSlot = 0;
    // The expected tremolos by slot (their notes, from the bend slots'
    // numbers); a record's count is the picks the test gave its note in
    // `tremoloPicks` since it was made. The analysis frame is the frame.
    int32_t ExpectTremolo(int32_t channel, int32_t previousSlot, int32_t midiNote,
                          int32_t string) override;
    int32_t GetTremoloCount(int32_t channel, int32_t slot) override;
    int32_t GetAnalysisFrame(int32_t channel) override { return int32_t(m_frame); }
    std::map<int32_t, int32_t> tremoloPicks;  // by MIDI note, all picks so far
    struct ExpectedTremolo {
        int32_t note = -1;
        int32_t picksBefore = 0;
    };
    std::map<int32_t, ExpectedTremolo> expectedTremolos;
    // The light service's lights by entity; a light set is logged.
    std::map<MinigameEntityId, float> lights;
    bool GetLightIntensity(MinigameEntityId entity, float& intensity) override;
    void SetLightIntensity(MinigameEntityId entity, float intensity) override;
    // Logged as "camera filter on r g b a" or "camera filter off".
    void SetCameraFilter(bool on, float r, float g, float b, float a) override;
    int32_t FindRecentMatch(int32_t channel, int32_t& lastFrameId) override;
    // Loud (level 50 or more) with every open note heard.
    bool StrumOpenStrings(int32_t channel, const int32_t openNotes[6],
                          int32_t stringCount) override;
    // Quiet below level 50; a chord when every asked note is heard.
    int32_t JudgeChord(int32_t channel, const int32_t notes[6]) override;
    // The heard notes stand for the rising ones, lowest first.
    int32_t MatchedNoteNear(int32_t channel, int32_t midiNote) override;
    int32_t LastNoteNear(int32_t channel, int32_t midiNote) override;
    bool HasKeyboard() override { return keyboard; }
    bool IsKeyDown(int32_t key) override { return keysDown.count(key) != 0; }
    bool WasKeyDown(int32_t key) override { return keysWereDown.count(key) != 0; }
    bool IsPadButtonPressed(int32_t button) override { return padButtons.count(button) != 0; }
    bool IsPadStickDeflected() override { return padStick; }
    bool GetBoolSetting(const char* name, bool fallback) override;
    bool GetPlayerBoolOption(int32_t player, const char* name, bool fallback) override;
    bool GetIntSetting(const char* name, int32_t& value) override;
    bool ActivateTone(int32_t slot, const char* name) override;
    void DeactivateTones() override;
    bool ReadTextFile(const char* path, tov::utf8string& text) override;
    uint64_t MakeResponseCategory() override { return ++m_lastCategory; }
    void Subscribe(ITQMinigameMessageReceiver* receiver, uint64_t category) override;
    void Unsubscribe(ITQMinigameMessageReceiver* receiver, uint64_t category) override;
    void LocateAsset(const char* name, uint64_t category, bool wait, int32_t value) override;

private:
    void Log(const std::string& line);

    std::map<MinigameEntityId, EntityRecord> m_entities;
    MinigameEntityId m_nextEntity = 1;
    std::map<MinigameEntityId, std::unique_ptr<TQMinigameCamera>> m_cameras;
    uint64_t m_lastCategory = 0;
    size_t m_frame = 0;
};
