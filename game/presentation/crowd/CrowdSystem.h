// The venue crowd: up to 2,048 animated billboards (the fans) standing in
// the venue's crowd boxes. TQCrowdSystem owns the fan records and their
// sprites, the animation sets, the clip textures with their cache and the
// streaming thread, the boxes and the handler's settings, and the
// excitement, density and mode state.
//
// Roads: the game's scripts (through the crowd built-ins) and the song game
// call in on the main thread; Update runs once a frame from the music
// service's tick; texture loads go to the "CrowdTexStream" thread and come
// back through StreamingTick; the mesh's kernel reads the sprites on the
// task workers between the modifier's submit and its completion, which
// happens before any draw, reset, delete or destroy (TQCrowdMesh).
//
// Index: [Life] [Handler and boxes] [Fans] [Residency] [Modes] [Fields]
//
// Main thread only, except the streamer (CrowdStreamer.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/presentation/crowd/CrowdAnimations.h"
#include "game/presentation/crowd/CrowdStreamer.h"

constexpr int32_t kCrowdMaxFans = 2048;
constexpr int32_t kCrowdResidentBudget = 26;
constexpr double kCrowdAgingSeconds = 20.0;

struct TQCrowdPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Orientation (w, x, y, z) of the focus entity; the kernel turns the fans'
// quads with it.
struct TQCrowdQuaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Sprite flag bits.
constexpr uint32_t kSpriteActive = 1u << 24;
constexpr uint32_t kSpriteBlending = 1u << 26;
constexpr uint32_t kSpriteMirrored = 1u << 27;
constexpr uint32_t kSpriteFree = 0xF4110000u;  // type 15, blending, both steps +1

struct TQCrowdMember;

// One fan's draw record, in draw order; the kernel reads these.
struct TQCrowdSprite {
    TQCrowdPoint position;        // the fan's feet, world space
    TQCrowdClip* clip = nullptr;  // clip whose frame is shown
    TQCrowdMember* member = nullptr;
    float frameTime = 0.0f;        // time toward the next frame
    float blend = 0.0f;            // weight of the current frame, 0..1
    uint32_t flags = kSpriteFree;  // see the accessors below

    int32_t Frame() const { return static_cast<int8_t>(flags & 0xFF); }
    int32_t PreviousFrame() const { return static_cast<int8_t>((flags >> 8) & 0xFF); }
    int32_t Step() const { return (static_cast<int32_t>(flags << 12)) >> 28; }
    int32_t PreviousStep() const { return (static_cast<int32_t>(flags << 8)) >> 28; }
    uint32_t Type() const { return flags >> 28; }
    bool IsActive() const { return (flags & kSpriteActive) != 0; }
    bool IsBlending() const { return (flags & kSpriteBlending) != 0; }
    bool IsMirrored() const { return (flags & kSpriteMirrored) != 0; }
    void SetFrame(int32_t frame) {
        flags = (flags & ~0xFFu) | (static_cast<uint32_t>(frame) & 0xFF);
    }
    void SetPreviousFrame(int32_t frame) {
        flags = (flags & ~0xFF00u) | ((static_cast<uint32_t>(frame) & 0xFF) << 8);
    }
    void SetStep(int32_t step) {
        flags = (flags & ~0xF0000u) | ((static_cast<uint32_t>(step) & 0xF) << 16);
    }
    void SetPreviousStep(int32_t step) {
        flags = (flags & ~0xF00000u) | ((static_cast<uint32_t>(step) & 0xF) << 20);
    }
    void SetType(uint32_t type) { flags = (flags & 0x0FFFFFFFu) | (type << 28); }
    void SetBit(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    void Free();
};

struct TQCrowdMember {
    TQCrowdSprite* sprite = nullptr;
    TQCrowdAnimSet* animSet = nullptr;  // the fan's character
    float distanceSq = 0.0f;            // from the focus point
    float excitement = 0.0f;
    int32_t level = -1;       // excitement level heading for; -1 not spawned
    int32_t shownLevel = -1;  // level of the clip shown
    bool active = false;
    TQCrowdClip* currentClip = nullptr;
    TQCrowdClip* previousClip = nullptr;  // crossfading out
    TQCrowdClip* pendingClip = nullptr;   // waiting for its textures
    bool switchImmediately = false;
};

// A crowd box as the venue places it: size x width, y depth, z height.
struct TQCrowdBox {
    TQCrowdPoint size;
    TQCrowdPoint position;   // the box's centre
    TQCrowdPoint direction;  // Euler angles in degrees
};

// The handler entity's settings, as RegisterCrowdHandler read them.
struct TQCrowdHandlerValues {
    // Animation names by excitement level ("0", "1", ... of the level map).
    std::vector<std::vector<std::string>> levels;
    float gridDensity = 0.0f;    // fans per 40 units of box edge, 0..40
    float lateralJitter = 0.0f;  // 0 and up
    float spriteSize = 0.0f;     // 0..4096
    bool hasFocus = false;
    TQCrowdPoint focusPoint;
    TQCrowdPoint focusDirection;  // Euler angles in degrees
    // The fans' material: shininess and the specular colour's grey level.
    float shininess = 10.0f;
    float specularLevel = 1.0f;
};

// What the crowd asks of the program around it; the default answers stand
// for "no audio service", "never paused", "time stands at 0".
class ITQCrowdWorld {
public:
    virtual ~ITQCrowdWorld() = default;
    virtual bool IsGamePaused() { return false; }
    // The service manager's master time, seconds.
    virtual double MasterTime() { return 0.0; }
    // A sound event on the audio service's own object.
    virtual void PostCrowdSound(const char* /*event*/) {}
    // "Crowd_Size", globally and on the service's object.
    virtual void SetCrowdSize(float /*value*/) {}
    // The whole crowd asks for its lights to be sorted again.
    virtual void RequestRelight() {}
};

// One texture-pair run of the sprites as drawn, for the mesh.
struct TQCrowdBatch {
    TQCrowdTexture* texture1 = nullptr;
    TQCrowdTexture* texture2 = nullptr;
    TQCrowdTexture* blendTexture = nullptr;  // blend source's first texture
    const TQCrowdClip* clip = nullptr;
    const TQCrowdClip* blendClip = nullptr;  // null without a blend source
    int32_t start = 0;
    int32_t count = 0;
};

// Whoever runs work over the sprites on other threads: it is completed
// before the sprites or their clips change under it.
class ITQCrowdTaskFence {
public:
    virtual ~ITQCrowdTaskFence() = default;
    virtual void CompleteTasks() = 0;
};

class TQCrowdSystem {
public:
    //===-- [Life] --------------------------------------------------------===//
    // The world outlives the system; the loader runs on the streaming thread
    // and outlives it too. Null world: the defaults above.
    TQCrowdSystem(ITQCrowdWorld* world, ITQCrowdTextureLoader* loader);
    // Stops the streaming thread (waiting for it) before anything it might
    // still name goes.
    ~TQCrowdSystem();
    TQCrowdSystem(const TQCrowdSystem&) = delete;
    TQCrowdSystem& operator=(const TQCrowdSystem&) = delete;

    // Once a frame: the mesh's time step, the streaming tick and the
    // clapping timer. Paused: fans frozen, no tick.
    void Update(float dt);
    // The time step the mesh modifier takes (0 when none is due).
    float TakeTimeStep();
    // The mesh modifier; null none. Completed before deletes and resets.
    void SetTaskFence(ITQCrowdTaskFence* fence) { m_fence = fence; }

    //===-- [Handler and boxes] -------------------------------------------===//
    // The handler's settings; numbers not finite or negative count as 0,
    // the grid density at most 40 and the sprite size at most 4,096. A
    // shininess or specular level that is not finite or is negative keeps
    // the one before.
    void SetHandler(const TQCrowdHandlerValues& values);
    bool HasHandler() const { return m_hasHandler; }
    // Empties the boxes and fan slots and resets the crowd.
    void UnRegisterCrowdHandler();
    // The box's owner keeps it; a box gone is skipped.
    void AddBox(const std::shared_ptr<TQCrowdBox>& box);
    size_t BoxCount() const { return m_boxes.size(); }

    //===-- [Fans] --------------------------------------------------------===//
    // The animation file's bytes: read whole or refused with one log line
    // (the crowd then stays without fans); when sets come, the fans are
    // created. False for a refused file.
    bool OnAnimationsLoaded(const uint8_t* data, size_t size, const std::string& path);
    // The sets as they stand (tests and the kit's run give them directly).
    void SetAnimationSets(std::vector<TQCrowdAnimSetRef> sets);
    // With sets: fills every box, builds the fan slots, spawns the first
    // fans and logs the crowd line.
    void PopulateCrowd(int32_t mode);
    // The built-in's tempo index, kept for the next fill (0..5 only).
    void StoreMode(int32_t mode) {
        if (mode >= kTempoIntro && mode <= kTempoAny) m_mode = mode;
    }
    // The game asks for its crowd: not ready until the fans' textures are in.
    void OnCreateCrowd() {
        if (m_hasHandler) m_ready = false;
    }
    void DeleteFans();
    void ResetCrowd();
    void RestartFans();
    void UpdateCrowdExcitement(float delta);
    void SetDensityCap(float cap);
    std::string AnimationName(int32_t level) const;

    // Run by the mesh modifier before it builds the batches.
    void AdvanceFans(float dt);
    void UpdateMembers(float dt);
    void SortFans(bool limited);
    // Runs of equal clip and blend source with a drawable clip; nothing
    // changes while the crowd is not ready.
    void BuildBatches(std::vector<TQCrowdBatch>& batches) const;

    //===-- [Residency] ---------------------------------------------------===//
    TQCrowdClip* ChooseClip(TQCrowdAnimSet* set, const std::string& name, int32_t mode);
    TQCrowdClip* ChooseFallbackClip(TQCrowdAnimSet* set);
    void RequestTextures(TQCrowdClip* clip);
    void Unload(TQCrowdClip* clip);
    void ReleaseUser(TQCrowdClip* clip);
    void RequestUnload(TQCrowdClip* clip);
    void SetKind(TQCrowdAnimSet* set, int32_t kind);
    void ResetStreaming();
    void FlushQueue();
    void StreamingTick();
    void SetStreamingStopped(bool stopped) { m_streamingStopped = stopped; }

    //===-- [Modes] -------------------------------------------------------===//
    void SetCrowdMode(int32_t mode, float spread);
    void RequestClapping(float duration, float spread, float restoreSpread);
    void PlaySongEventReaction(const char* name);

    //===-- Reading the state ---------------------------------------------===//
    bool IsReady() const { return m_ready; }
    bool IsPopulated() const { return m_populated; }
    int32_t Mode() const { return m_mode; }
    int32_t PreviousMode() const { return m_previousMode; }
    float ClapTimer() const { return m_clapTimer; }
    float SpreadInterval() const { return m_spreadInterval; }
    int32_t SpreadRemaining() const { return m_spreadRemaining; }
    int32_t SpawnedCount() const { return m_spawnedCount; }
    int32_t ResidentCount() const { return m_residentCount; }
    int32_t NextMember() const { return m_nextMember; }
    float MinDistanceSq() const { return m_minDistanceSq; }
    float DensityCap() const { return m_densityCap; }
    uint32_t SpriteSize() const { return m_spriteSize; }
    float Shininess() const { return m_shininess; }
    float SpecularLevel() const { return m_specularLevel; }
    const uint32_t& SpriteSizeField() const { return m_spriteSize; }
    const TQCrowdQuaternion& FocusOrientation() const { return m_focusOrientation; }
    const std::vector<TQCrowdAnimSetRef>& ActiveSets() const { return m_activeSets; }
    const std::vector<TQCrowdMember*>& FanSlots() const { return m_fanSlots; }
    const std::vector<TQCrowdClip*>& LoadQueue() const { return m_loadQueue; }
    bool HasRequestInFlight() const { return m_request != nullptr; }
    int32_t CacheUseCount(const std::string& path) const;
    TQCrowdMember& Member(int32_t index) { return m_members[static_cast<size_t>(index)]; }
    TQCrowdSprite* Sprites() { return m_sprites; }
    const TQCrowdSprite* Sprites() const { return m_sprites; }
    // Waits for the load in flight to come back (tests; the program polls).
    bool WaitForLoad();

private:
    TQCrowdMember* AllocateMember();
    void FillCrowdBox(const TQCrowdBox& box);
    void BuildFanSlots();
    void SpawnInitialFans();
    void Spawn(TQCrowdMember& member);
    void MakePending(TQCrowdMember& member, TQCrowdClip* clip);
    void ChangeLevel(TQCrowdMember& member, bool up);
    void ApplyPendingClip(TQCrowdMember& member, TQCrowdClip* clip);
    bool FrameAdvance(TQCrowdSprite& sprite, const TQCrowdClip* clip, float dt, bool current);
    void SetResident(TQCrowdClip* clip, TQCrowdTextureRef t1, TQCrowdTextureRef t2);
    void TakeCompletedLoad(const std::shared_ptr<TQCrowdLoadRequest>& done);
    void IssueNextLoad();
    void AgeOneEntry();
    void RefreshMemberSprites();
    bool SetHasClip(const TQCrowdClip* clip) const;
    void LogCrowdLine() const;
    void CompleteTasks() {
        if (m_fence != nullptr) m_fence->CompleteTasks();
    }

    //===-- [Fields] ------------------------------------------------------===//
    ITQCrowdWorld m_defaultWorld;
    ITQCrowdWorld* m_world;
    ITQCrowdTaskFence* m_fence = nullptr;
    bool m_ready = true;
    bool m_populated = false;
    bool m_hasHandler = false;
    float m_minDistanceSq;
    int32_t m_spawnedCount = 0;
    TQCrowdPoint m_focusPoint;
    uint32_t m_levelCount = 0;
    std::vector<std::vector<std::string>> m_levels;
    float m_densityCap = 0.0f;
    int32_t m_mode = kTempoMedium;
    int32_t m_previousMode = kTempoMedium;
    float m_clapTimer = -1.0f;
    float m_clapRestoreSpread = 0.0f;
    float m_gridDensity = 0.0f;
    float m_lateralJitter = 0.0f;
    uint32_t m_spriteSize = 0;
    float m_shininess = 10.0f;
    float m_specularLevel = 1.0f;
    std::vector<TQCrowdAnimSetRef> m_activeSets;
    std::array<TQCrowdMember, kCrowdMaxFans> m_members{};
    TQCrowdSprite* m_sprites = nullptr;  // kCrowdMaxFans, aligned to 128 bytes
    std::vector<TQCrowdMember*> m_fanSlots;
    int32_t m_nextMember = 0;
    struct CachedTexture {
        TQCrowdTextureRef texture;
        int32_t useCount = 0;
    };
    std::map<std::string, CachedTexture> m_textureCache;
    std::vector<TQCrowdClip*> m_loadQueue;
    std::vector<std::weak_ptr<TQCrowdBox>> m_boxes;
    TQCrowdQuaternion m_focusOrientation;
    float m_timeStep = 0.0f;  // handed to the mesh modifier
    bool m_relightRequested = false;
    bool m_needsRelight = true;
    int32_t m_residentCount = 0;
    int32_t m_roundRobinSet = 0;
    float m_spreadInterval = 0.0f;
    int32_t m_spreadRemaining = 0;
    float m_spreadCountdown = 0.0f;
    bool m_streamingStopped = false;
    // The load in flight: null, or the request the streamer works on. A
    // dropped request stays here until it comes back, so at most one load
    // is ever out.
    std::shared_ptr<TQCrowdLoadRequest> m_request;
    TQCrowdTextureStreamer m_streamer;
};
