// Everything the minigames reach of the program, as one port: entities and
// their properties, the Flash HUD, sound events, the instrument and its note
// detector, keys and pads, settings, tones, the session, files and the asset
// locator. The session's adapter fills it with the real services; tests and
// the minigame kit install a recording double (RecordingMinigameServices).
//
// Entities are named by their 64-bit ids; id 0 is no entity, and every
// operation on it does nothing (reads answer false). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tov/Strings/utf8string.h"

namespace tov {
class DataStream;
}
class TQMinigameCamera;

using MinigameEntityId = uint64_t;
constexpr MinigameEntityId kNoMinigameEntity = 0;

// A receiver of the message service's messages of one category (the asset
// locator's answer carries the located paths).
class ITQMinigameMessageReceiver {
public:
    virtual ~ITQMinigameMessageReceiver() = default;
    virtual void OnLocatedPaths(uint64_t category, const std::vector<tov::utf8string>& paths) = 0;
};

// Told when an entity's actor reaches the end of a sequence it listens to.
class ITQMinigameSequenceListener {
public:
    virtual ~ITQMinigameSequenceListener() = default;
    virtual void OnSequenceEnd(MinigameEntityId entity, const char* sequence) = 0;
    // Told when the actor passes a text key of a sequence it listens to.
    virtual void OnTextKey(MinigameEntityId entity, const char* sequence, const char* key) {}
};

// One element of an array of the profile data as the high-score store
// reads and writes it: an object's local-player mark, its "PlayerName" (or
// the preview cache's "Gamertag") and its string and integer members.
struct MinigameDataRow {
    bool isObject = true;
    bool isLocalPlayer = false;  // "IsLocalPlayer" is true
    bool hasName = false;        // the name member is a string
    tov::utf8string name;
    std::map<std::string, tov::utf8string> strings;
    std::map<std::string, int32_t> integers;  // numbers, saturated to 32 bits
};

// One 3D text of the world-text manager: where and how it faces, its size,
// its colours at the start of the fade-in, while held and at the end of the
// fade-out (r, g, b, opacity bytes), its times, its drift and a flag.
struct MinigameWorldText {
    tov::utf8string text;
    std::array<float, 3> position{};
    std::array<float, 3> direction{0.0f, 0.0f, 1.0f};
    std::array<float, 3> up{-1.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    std::array<std::array<uint8_t, 4>, 3> colours{};
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    float life = 0.0f;
    std::array<float, 3> drift{};
    int32_t flag = 0;
};

// One entity's new place in a batch of moves (SetPointProperties). No
// member initialisers: a game's frame keeps a buffer of them on the stack
// and fills only what it sends.
struct MinigamePointWrite {
    MinigameEntityId entity;
    float x, y, z;
};

// One named float datum of a node in a batch (SetNodeFloats); the name
// outlives the call. No member initialisers, as above.
struct MinigameNodeFloat {
    const char* name;
    float value;
};

// One showing of a model file and its point in a set placed together
// (PlaceModelNodeSet); as bare as MinigamePointWrite, for the same reason.
struct MinigameModelPlace {
    uint32_t shown;
    float x, y, z;
};

// One platform's looks in a frame's batch (PlacePlatformLooks): a box and
// its reflection moved (kNoMinigameEntity: none) and up to four showings
// on the box's top, the first and third at one corner, the second and
// fourth at the other (0: none). Bare, as above.
struct MinigamePlatformLook {
    MinigameEntityId box, reflection;
    float x, y, z, reflectionZ;
    float top;
    float cornerX[2], cornerY[2];
    std::array<uint32_t, 4> shown;
};

// What a node's trail is asked (ITQMinigameServices::TrailNode).
struct MinigameTrailCall {
    enum Kind { kColour, kRestart, kStop, kStep, kRelease };
    Kind kind = kStep;
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;  // kColour
    float frameTime = 0.0f;                         // kStep
    // kRestart: the ribbon's texture, half width and how long a point lasts.
    const char* texture = nullptr;
    float width = 0.0f, duration = 0.0f;
};

// What the chord names in 3D letters are asked (ITQMinigameServices::
// ChordName3D): made for the game entity (which names their owner) and its
// chords, a chord's bound, shown, flown away and finished, the flash
// stepped, and all given back.
struct MinigameChordNameCall {
    enum Kind { kLoad, kBind, kShow, kFlyAway, kFinish, kStep, kRelease };
    Kind kind = kStep;
    MinigameEntityId game = kNoMinigameEntity;             // kLoad
    const std::vector<tov::utf8string>* chords = nullptr;  // kLoad
    const char* name = "";                                 // kBind
    float frameTime = 0.0f;                                // kStep
};

// One step on a node's base texture (ITQMinigameServices::NodeTexture); the
// port keeps the textures by key: kKeep takes the node's base texture
// under the key, kRemove takes it off the node, kPut puts the key's
// texture on it, kLoad reads the image file `path` into the key (no node).
struct MinigameTextureCall {
    enum Kind { kKeep, kRemove, kPut, kLoad };
    Kind kind = kKeep;
    const char* key = "";
    const char* path = "";  // kLoad
};

// A rewrite of one texture set of a named geometry, always from the copy
// of its coordinates the port keeps at the first rewrite (so a geometry
// handed out again is never scaled twice): (u, v) becomes (u * scaleU +
// offsetU, v * scaleV + offsetV). With `byNormal` the scales are taken per
// vertex from the axis its normal lies along (axisScales[axis] = {u, v};
// other normals keep their coordinates) and the offsets are not added.
struct MinigameTextureTransform {
    uint32_t set = 0;
    float scaleU = 1.0f, scaleV = 1.0f;
    float offsetU = 0.0f, offsetV = 0.0f;
    bool byNormal = false;
    std::array<std::array<float, 2>, 3> axisScales{{{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}}};
};

// One step on the post-effects chain's zoom-in blur
// (ITQMinigameServices::ZoomBlur): kDefaults puts the drawn values back to
// the stored ones and answers the stored strength; kPassThrough sets the
// flag that keeps the blur from drawing (`on`); kStrength writes the drawn
// strength (`value`, the game's strength times its `blend` of 0..1, which
// comes along for the record); kSpread sets the stored and drawn spread
// (the chain's own is kept at the first kSpread), kSpreadBack puts the
// chain's own back.
struct MinigameZoomBlurCall {
    enum Kind { kDefaults, kPassThrough, kStrength, kSpread, kSpreadBack };
    Kind kind = kDefaults;
    bool on = false;
    float value = 0.0f;
    float blend = 1.0f;
};

struct MinigameNodePlacement {
    std::array<float, 3> translation{};
    std::array<float, 9> rotation{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float scale = 1.0f;
};

class ITQMinigameServices {
public:
    virtual ~ITQMinigameServices() = default;

    // ---- Session.
    // Seconds of the game clock's last frame.
    virtual float GetFrameTime() = 0;
    virtual MinigameEntityId GetSessionEntity() = 0;
    virtual MinigameEntityId GetMusicManagerEntity() = 0;
    // Resumes a paused session (the session then asks the game to resume).
    virtual void ResumeSession() = 0;
    // An automated session plays without the noise meters.
    virtual bool IsAutomatedSession() = 0;
    // The signed-in profile's name; false without a profile service.
    virtual bool GetPlayerName(tov::utf8string& name) = 0;
    virtual bool IsPlayerOnline() = 0;
    virtual void AddPointsFromTemplate(const char* templateName, int32_t player) = 0;
    // A "$[id]" text through the string table; other texts as they are.
    virtual tov::utf8string Localize(const tov::utf8string& text) = 0;
    virtual void SetWorldTextScale(float scale) = 0;
    // Removes every world text and starts the manager over with the font
    // asset (the urn); an empty urn leaves it without a font, so it draws
    // nothing.
    virtual void InitWorldTexts(const char* fontAsset) = 0;
    // A slot 0..63 of the world-text manager, or -1 when it refuses the text.
    virtual int32_t AddWorldText(const MinigameWorldText& text) = 0;
    virtual void ExpireWorldText(int32_t slot) = 0;
    // While paused the manager ages only the texts marked to update.
    virtual void SetWorldTextsPaused(bool paused) = 0;
    // A live text moved; its width in world units (0 without the slot);
    // a text that fades out from its hold colour and is gone 0.5 s later.
    // Slots outside 0..63 are not touched.
    virtual void SetWorldTextPosition(int32_t slot, float x, float y, float z) = 0;
    virtual float GetWorldTextWidth(int32_t slot) = 0;
    virtual void FadeOutWorldText(int32_t slot) = 0;

    // ---- Profile data (the database's data tree) and the online boards.
    // The array under the dotted key, its names read from `nameKey`; false
    // when the key is missing or holds no array.
    virtual bool ReadDataRows(const char* key, const char* nameKey,
                              std::vector<MinigameDataRow>& rows) = 0;
    // Replaces the value under the key with an array of objects: each holds
    // "IsLocalPlayer" true when marked, else "PlayerName" when it has a
    // name, then its string members and its integers as numbers.
    virtual void WriteDataRows(const char* key, const std::vector<MinigameDataRow>& rows) = 0;
    // A signed-in user of the online platform.
    virtual bool HasSignedInPlatformUser() = 0;
    virtual void RequestOnlineLeaderboard(const char* boardKind, const char* boardKey,
                                          const char* view, bool force) = 0;
    virtual void RecordOnlineScore(const char* boardKind, const char* boardKey, int32_t score,
                                   int32_t level, int32_t streak) = 0;
    // Obtains the platform achievement (1-based) for the player; one the
    // player holds already stays obtained and asks nothing. False when no
    // platform takes it.
    virtual bool UnlockAchievement(int32_t player, int32_t achievement) = 0;

    // ---- Entities and their properties.
    virtual bool GetBoolProperty(MinigameEntityId entity, uint32_t property, bool& value) = 0;
    virtual void SetBoolProperty(MinigameEntityId entity, uint32_t property, bool value) = 0;
    virtual bool GetIntProperty(MinigameEntityId entity, uint32_t property, int32_t& value) = 0;
    virtual void SetIntProperty(MinigameEntityId entity, uint32_t property, int32_t value) = 0;
    // Unsigned 32-bit properties (type 0xF0000008).
    virtual bool GetUIntProperty(MinigameEntityId entity, uint32_t property, uint32_t& value) = 0;
    virtual void SetUIntProperty(MinigameEntityId entity, uint32_t property, uint32_t value) = 0;
    virtual bool GetFloatProperty(MinigameEntityId entity, uint32_t property, float& value) = 0;
    virtual void SetFloatProperty(MinigameEntityId entity, uint32_t property, float value) = 0;
    virtual bool GetStringProperty(MinigameEntityId entity, uint32_t property,
                                   tov::utf8string& value) = 0;
    virtual bool GetEntityRefProperty(MinigameEntityId entity, uint32_t property,
                                      MinigameEntityId& value) = 0;
    virtual bool GetPointProperty(MinigameEntityId entity, uint32_t property, float& x, float& y,
                                  float& z) = 0;
    virtual void SetPointProperty(MinigameEntityId entity, uint32_t property, float x, float y,
                                  float z) = 0;
    // A frame's moves of many entities in one call, each as
    // SetPointProperty would set it, in order. A port that keeps its
    // entities' places in one table can move them in one pass; this one
    // makes one call each.
    virtual void SetPointProperties(uint32_t property, std::span<const MinigamePointWrite> writes) {
        for (const MinigamePointWrite& write : writes)
            SetPointProperty(write.entity, property, write.x, write.y, write.z);
    }
    // A colour with opacity, each channel a float (1 is full).
    virtual bool GetColorProperty(MinigameEntityId entity, uint32_t property, float& r, float& g,
                                  float& b, float& a) = 0;
    // The visibility property together with the scene root's hidden flag.
    virtual void SetEntityVisible(MinigameEntityId entity, bool shown) = 0;
    // Every entity whose model is or contains the named one, in the entity
    // manager's order.
    virtual std::vector<MinigameEntityId> FindEntitiesByModel(const char* modelName) = 0;
    // The entity ids of a keyed list property, in key order; false when the
    // entity has no such list.
    virtual bool GetEntityListProperty(MinigameEntityId entity, uint32_t property,
                                       std::vector<MinigameEntityId>& entities) = 0;
    // Gives a placed entity back to the scene (one the game does not use).
    virtual void ReleaseEntity(MinigameEntityId entity) = 0;
    // The highway's fret objects' positions (wire 1 first) and its first
    // string's height; false without a highway.
    virtual bool GetHighwayFrets(std::vector<std::array<float, 3>>& frets, float& stringZ) = 0;
    // From the per-model pool; kNoMinigameEntity when the model is unknown.
    virtual MinigameEntityId SpawnEntity(const char* modelName) = 0;
    virtual void DespawnEntity(MinigameEntityId entity) = 0;
    // The child's scene hung under the parent scene's node of that name (it
    // then moves with it, its own position read from the node); false when
    // either scene or the node is missing. Detach takes it down again.
    virtual bool AttachEntityToNode(MinigameEntityId parent, const char* node, MinigameEntityId child) = 0;
    virtual void DetachEntityFromNode(MinigameEntityId parent, const char* node, MinigameEntityId child) = 0;
    virtual bool IsModelLoaded(const char* modelName) = 0;
    // Runs a behaviour of the entity's model "TQGame"; arguments may be null.
    virtual void SendBehavior(MinigameEntityId entity, const char* name,
                              const tov::DataStream* arguments) = 0;
    // The entity's actor: reset it, or restart its target sequence 0.
    virtual void ResetAnimation(MinigameEntityId entity) = 0;
    virtual void RestartAnimation(MinigameEntityId entity) = 0;
    // The length in seconds of the actor's sequence; 0 without an actor or
    // that sequence.
    virtual float GetSequenceLength(MinigameEntityId entity, uint32_t sequence) = 0;
    // Pauses or resumes the actor's controllers; pausing a running actor
    // keeps its current time as the pause time.
    virtual void PauseAnimation(MinigameEntityId entity, bool paused) = 0;
    // Makes the actor's named sequence its target, played at `speed` times
    // its own rate (a speed not above 0, or not finite, plays at 1); its
    // length in seconds at its own rate, or -1 without the actor or that
    // sequence.
    virtual float PlaySequence(MinigameEntityId entity, const char* sequence, float speed) = 0;
    // The listener hears each time the actor reaches the end key of its
    // named sequence; a null listener stops listening to it. False without
    // the actor or that sequence. A listener stops listening before it goes.
    virtual bool ListenForSequenceEnd(MinigameEntityId entity, const char* sequence,
                                      ITQMinigameSequenceListener* listener) = 0;
    // As above for the named text key of the named sequence (its
    // OnTextKey hears it).
    virtual bool ListenForTextKey(MinigameEntityId entity, const char* sequence, const char* key,
                                  ITQMinigameSequenceListener* listener) = 0;
    // The world position of the named node below the entity's scene root;
    // false without the entity's scene or that node.
    virtual bool GetNodeWorldPosition(MinigameEntityId entity, const char* node, float& x,
                                      float& y, float& z) = 0;
    // A node's place relative to its parent: translation, rotation rows and
    // uniform scale. The named node below the entity's scene root, or the
    // root itself for an empty name; false without the scene or the node.
    // Placing refreshes the world transforms of the node and all below it;
    // a placement with a value that is not finite is refused (false,
    // nothing changes).
    virtual bool GetNodePlacement(MinigameEntityId entity, const char* node,
                                  MinigameNodePlacement& placement) = 0;
    virtual bool PlaceNode(MinigameEntityId entity, const char* node,
                           const MinigameNodePlacement& placement) = 0;
    // The intensity of the light the light service keeps for the entity;
    // false when it keeps none.
    virtual bool GetLightIntensity(MinigameEntityId entity, float& intensity) = 0;
    virtual void SetLightIntensity(MinigameEntityId entity, float intensity) = 0;
    // The post effects' camera filter in colour mode with the colour, or off.
    virtual void SetCameraFilter(bool on, float r, float g, float b, float a) = 0;
    // 0 but for kDefaults (the stored strength; 0 without the blur).
    virtual float ZoomBlur(const MinigameZoomBlurCall& call) = 0;
    // "SelectedColor" of the named scene node.
    virtual void SetNodeColor(MinigameEntityId entity, const char* node, float r, float g,
                              float b, float a) = 0;
    // The game material library's named material on the named geometry
    // below the entity's scene root, or on every geometry for "NONE";
    // nothing without the material, the scene or the node.
    virtual void ApplyNodeMaterial(MinigameEntityId entity, const char* node,
                                   const char* material) = 0;
    // A float datum of the named node the material's shader reads (added
    // when the node has none), or of every geometry for "NONE".
    virtual void SetNodeFloat(MinigameEntityId entity, const char* node, const char* name,
                              float value) = 0;
    // A frame's float data of one node in one call, each as SetNodeFloat
    // would set it, in order. A port can find the node once for them all;
    // this one makes one call each.
    virtual void SetNodeFloats(MinigameEntityId entity, const char* node,
                               std::span<const MinigameNodeFloat> values) {
        for (const MinigameNodeFloat& value : values)
            SetNodeFloat(entity, node, value.name, value.value);
    }
    // The named node's alpha-sorting property with that sort value (made
    // for a node without one): a higher value is drawn later.
    virtual void SetNodeAlphaSorting(MinigameEntityId entity, const char* node, uint16_t value) = 0;
    // Alpha blending of the named node on or off (an alpha property made
    // for a node without one).
    virtual void SetNodeBlending(MinigameEntityId entity, const char* node, bool on) = 0;
    // The named node of the entity's scene culled (not drawn) or drawn again.
    virtual void SetNodeCulled(MinigameEntityId entity, const char* node, bool culled) = 0;
    // The ribbon trail behind the named node, one per node, made at its
    // first call: coloured, cleared and started over, stopped, stepped by
    // the frame time, or given back (its meshes gone). Nothing without the
    // node.
    virtual void TrailNode(MinigameEntityId entity, const char* node,
                           const MinigameTrailCall& call) = 0;
    // A frame's step of many trails in one call: the named nodes' trails of
    // each entity stepped by the frame time, as TrailNode's kStep would, in
    // order. This one makes one TrailNode call each.
    virtual void StepTrails(std::span<const MinigameEntityId> entities, std::span<const char* const> nodes,
                            float frameTime) {
        MinigameTrailCall step{MinigameTrailCall::kStep};
        step.frameTime = frameTime;
        for (MinigameEntityId entity : entities)
            for (const char* node : nodes) TrailNode(entity, node, step);
    }
    // The world point through the camera entity's view camera onto the
    // screen: x 0..1 from the left, y 0..1 from the bottom (off the screen
    // beyond them); a camera entity with no view of its own projects
    // through the main camera that films the scene. False without a view or
    // for a point not in front of it (a w of at most 0.00001).
    virtual bool ProjectToScreen(MinigameEntityId camera, float x, float y, float z,
                                 float& screenX, float& screenY) = 0;
    // False when the node, its texturing, the key's texture or the file is
    // not there (nothing changes then).
    virtual bool NodeTexture(MinigameEntityId entity, const char* node,
                             const MinigameTextureCall& call) = 0;
    // The chord names in 3D letters; nothing without their files or owner.
    virtual void ChordName3D(const MinigameChordNameCall& call) = 0;
    // The first flag byte of the object-effect property (type 13) on every
    // geometry of the entity's scene, the property made where there is
    // none; nothing without the scene.
    virtual void SetGeometryEffectFlag(MinigameEntityId entity, uint8_t flag) = 0;
    // False without the geometry or that texture set (nothing changes).
    virtual bool TransformNodeTextures(MinigameEntityId entity, const char* node,
                                       const MinigameTextureTransform& transform) = 0;
    // The particle system node below the entity's scene root switched on
    // (drawn and emitting) or off, its emitters' birth rate set when `rate`
    // is 0 or more. Nothing without the node.
    virtual void SetNodeParticles(MinigameEntityId entity, const char* node, bool on,
                                  float rate) = 0;
    // ---- Model files shown outside the entities: a file's scene read once
    // (a handle of 1 or more; 0 when it does not load), the children of its
    // root shown as a scene of their own (the same nodes every time: a new
    // showing takes them from the one before; 0 without them), every node
    // of a shown scene placed (rotation rows, uniform scale, translation),
    // the "SelectedColor" of its geometries named `name` or `name` + ":0",
    // and the showing removed. Calls on a showing that is gone do nothing.
    virtual uint32_t LoadModelFile(const char* path) = 0;
    virtual uint32_t ShowModelNodes(uint32_t model) = 0;
    virtual void PlaceModelNodes(uint32_t shown, const std::array<float, 9>& rotation, float scale,
                                 float x, float y, float z) = 0;
    // Several showings placed with one rotation and scale, each at its own
    // point, as PlaceModelNodes would, in order. This one makes one
    // PlaceModelNodes call each.
    virtual void PlaceModelNodeSet(std::span<const MinigameModelPlace> places,
                                   const std::array<float, 9>& rotation, float scale) {
        for (const MinigameModelPlace& place : places)
            PlaceModelNodes(place.shown, rotation, scale, place.x, place.y, place.z);
    }
    // A frame's platforms in one call: every box and reflection moved, at
    // (x, y, z) and (x, y, reflectionZ), then every showing placed with one
    // rotation and scale, at its corner and the top. This one makes what
    // the two calls above would: one SetPointProperties with the moves and
    // one PlaceModelNodeSet with the places, each in the looks' order (no
    // call for none). A port that keeps its places in its own tables can
    // store each straight from the look.
    virtual void PlacePlatformLooks(uint32_t property, std::span<const MinigamePlatformLook> looks,
                                    const std::array<float, 9>& rotation, float scale);
    virtual void ColourModelNodes(uint32_t shown, const char* name, float r, float g, float b,
                                  float a) = 0;
    virtual void RemoveModelNodes(uint32_t shown) = 0;
    // The scene root's rotation part becomes diag(sx, sy, sz) (translation
    // and scale kept); the named geometry's bound radius becomes its own
    // radius, kept at the first call, times `radiusFactor`. Nothing without
    // the scene; the radius is left without the geometry.
    virtual void SizeSceneRoot(MinigameEntityId entity, const char* geometry, float sx, float sy,
                               float sz, float radiusFactor) = 0;

    // ---- The scene's camera: a component of the camera entity that the
    // camera service steps while it is active. The motion of the entity's
    // minigame camera component; null when the entity has none. The
    // component keeps it: ask again rather than hold it past a frame.
    virtual TQMinigameCamera* GetCameraComponent(MinigameEntityId camera) = 0;
    // The render frame's background camera, and its current camera.
    virtual void SetBackgroundCamera(MinigameEntityId camera) = 0;
    virtual void SetCurrentCamera(MinigameEntityId camera) = 0;

    // ---- Presentation around the game: the noteway's parts, the background
    // boards, the shared loading entity, the fade curtain's node.
    virtual bool IsNotewayLoading() = 0;
    virtual void ShowNotewayParts(uint32_t mask) = 0;
    // The noteway's highway entity alone shown or hidden (its visibility).
    virtual void SetNotewayHighwayShown(bool shown) = 0;
    // The noteway hidden whole: its fret set, instrument part and highway.
    virtual void HideNoteway() = 0;
    // The noteway string's vibrato (string 0..5): `mode` is its switch (0
    // the open string's), `fret` the fret it shakes at (1..26).
    virtual void PlayStringVibrato(int32_t string, int32_t mode, int32_t fret) = 0;
    // Every noteway string's sustain effect ended and its bend let go back
    // to rest (value 0 at rate 5).
    virtual void ResetStringEffects() = 0;
    virtual void HideLoadingEntity() = 0;
    // Every board of the background service collapsed, without a fade.
    virtual void ResetBackgroundBoards() = 0;
    // Every shown board of the background service fades out over a second.
    virtual void FadeOutBackgroundBoards() = 0;
    // Every board's fade stopped where it ends: faded out, not moving.
    virtual void StopBackgroundBoardFades() = 0;
    // The board's fret-line texture moves on along the lines by one step
    // (one texture repeat), wrapping past 1: the board's pulse on a beat.
    virtual void PulseBackgroundBoards() = 0;
    // The curtain's "Plane01" drawn blended over everything: depth test and
    // write off, alpha blending on (its root too when it has no alpha).
    virtual void PrepareFadeCurtain(MinigameEntityId curtain) = 0;
    // The unlocks that playing the game (its score key) gives the player.
    virtual void ApplyScoreKeyUnlocks(const char* scoreKey, int32_t player) = 0;
    // The tone and pedal unlocks of a reward preset (a name such as
    // "Preset_MiniGame_Geese") for the player; false when no rewards module
    // takes them.
    virtual bool GrantRewardPreset(const char* preset, int32_t player) = 0;

    // ---- Flash HUD (ActionScript on the UI movie entity).
    virtual void InvokeHud(MinigameEntityId movie, const char* function,
                           const char* argument) = 0;
    virtual void InvokeHudInt(MinigameEntityId movie, const char* function, int32_t argument) = 0;
    virtual void InvokeHudList(MinigameEntityId movie, const char* function,
                               const std::vector<tov::utf8string>& arguments) = 0;

    // ---- Sound.
    virtual void PostSoundEvent(const char* name) = 0;
    // Posts the event with a callback that the sound engine calls from its
    // own thread with the callback kind (4 for each marker of the music).
    // A port without a sound engine's callbacks posts the event alone.
    using MarkerCallback = void (*)(int32_t kind);
    virtual void PostSoundEventWithMarkers(const char* name, MarkerCallback callback) {
        PostSoundEvent(name);
    }
    // Posts the event asking for the callback kinds in `callbackKinds` (the
    // sound engine's bits: 0x100 for each beat of the music's tempo grid);
    // the callback hears the kind of each. A port without the sound engine's
    // callbacks posts the event alone.
    virtual void PostSoundEventWithCallbacks(const char* name, uint32_t callbackKinds,
                                             MarkerCallback callback) {
        PostSoundEvent(name);
    }
    virtual void SetRtpc(const char* name, float value) = 0;

    // ---- Instrument (channel -1: none; 4 the default host).
    virtual bool IsInputPresent(int32_t channel) = 0;
    virtual int32_t CountConnectedInputs() = 0;
    virtual void RefreshPlayerInputSlots() = 0;
    // The channel whose player slot holds the input code; -1 when none.
    virtual int32_t ChannelOfInputCode(int32_t inputCode) = 0;
    virtual void StartNoteDetection(int32_t channel, int32_t analysisMode) = 0;
    virtual void StopNoteDetection(int32_t channel) = 0;
    // The detector's input level, 0..100.
    virtual float GetInputLevel(int32_t channel) = 0;
    // The note is heard in the detector's current analysis frame.
    virtual bool IsNoteHeard(int32_t channel, int32_t midiNote) = 0;
    // The onset note of the newest analysis frame, or of the few frames
    // before it that came after the caller's frame id; -1 when none. The
    // caller's frame id moves to the newest frame.
    virtual int32_t FindRecentMatch(int32_t channel, int32_t& lastFrameId) = 0;
    // The instrument's open strings strummed together (a quiet input: false).
    virtual bool StrumOpenStrings(int32_t channel, const int32_t openNotes[6],
                                  int32_t stringCount) = 0;
    // The chord test of the chord games over the current frame: -1 while it
    // is quiet (loudest reading below -55 dB or its volume below 50 %), 1
    // when the six notes (-1: a string not asked) sound as a chord, else 0.
    virtual int32_t JudgeChord(int32_t channel, const int32_t notes[6]) = 0;
    // The first current rising note (of at most two) within three semitones
    // of the note, else -1.
    virtual int32_t MatchedNoteNear(int32_t channel, int32_t midiNote) = 0;
    // The newest onset note when it lies within a semitone of the note, else
    // -1.
    virtual int32_t LastNoteNear(int32_t channel, int32_t midiNote) = 0;
    // The natural harmonic of the string (0 = the lowest) at the fret has
    // led the detector's peaks over its last analysis frames.
    virtual bool IsHarmonicHeard(int32_t channel, int32_t string, int32_t fret) = 0;
    // An expected bend on the channel's note matcher: `midiNote` bent up by
    // `halfSteps`, expected from now for `seconds`, the record
    // `previousSlot` (-1 none) released first. The new record's slot; -1
    // without a matcher or a free slot.
    virtual int32_t ExpectBend(int32_t channel, int32_t previousSlot, int32_t midiNote,
                               int32_t halfSteps, float seconds) = 0;
    virtual void ReleaseExpectedNote(int32_t channel, int32_t slot) = 0;
    // How far the record's bend has come (1 at its target, 0 or more) while
    // the matcher tracks it and the detector hears a signal (at least
    // -55 dB and a strength of 50); -1 otherwise.
    virtual float GetBendCompletion(int32_t channel, int32_t slot) = 0;
    // An open-string tremolo expected on the channel's note matcher (the
    // lane dash's picking measure): the string's note picked again and
    // again, each onset of it counted for as long as the record lives, the
    // record `previousSlot` (-1 none) released first. The new record's
    // slot; -1 without a matcher or a free slot. A port without a matcher
    // expects nothing.
    virtual int32_t ExpectTremolo(int32_t channel, int32_t previousSlot, int32_t midiNote,
                                  int32_t string) {
        return -1;
    }
    // The picks counted by an active tremolo record; 0 otherwise.
    virtual int32_t GetTremoloCount(int32_t channel, int32_t slot) { return 0; }
    // The number of the detector's newest analysis frame; -1 without one.
    virtual int32_t GetAnalysisFrame(int32_t channel) { return -1; }

    // ---- Keys and pads (the current player's pad).
    virtual bool HasKeyboard() = 0;
    virtual bool IsKeyDown(int32_t key) = 0;
    virtual bool WasKeyDown(int32_t key) = 0;
    virtual bool IsPadButtonPressed(int32_t button) = 0;
    virtual bool IsPadStickDeflected() = 0;

    // ---- Settings, tones, files, assets.
    virtual bool GetBoolSetting(const char* name, bool fallback) = 0;
    // A yes-or-no option of the player's profile ("LeftHandGuitar",
    // "InvertGuitarStrings"); the fallback without the profile or option.
    virtual bool GetPlayerBoolOption(int32_t player, const char* name, bool fallback) = 0;
    virtual bool GetIntSetting(const char* name, int32_t& value) = 0;
    // By slot when slot >= 1, else by name; false when none was activated.
    virtual bool ActivateTone(int32_t slot, const char* name) = 0;
    virtual void DeactivateTones() = 0;
    virtual bool ReadTextFile(const char* path, tov::utf8string& text) = 0;
    virtual uint64_t MakeResponseCategory() = 0;
    virtual void Subscribe(ITQMinigameMessageReceiver* receiver, uint64_t category) = 0;
    virtual void Unsubscribe(ITQMinigameMessageReceiver* receiver, uint64_t category) = 0;
    virtual void LocateAsset(const char* name, uint64_t category, bool wait, int32_t value) = 0;
};

// The process-wide port; null until a session or a test installs one. The
// minigames do nothing through a null port.
void SetMinigameServices(ITQMinigameServices* services);
ITQMinigameServices* GetMinigameServices();
