// The song game's camera director: it binds the game to the stage camera
// entity that films the player, keeps the entities that follow that camera,
// and runs a strategy once per frame. "ScriptedCamera" leaves the framing to
// the camera's script; "BotCamera" works out the part of the fretboard the
// player needs in the next seconds and hands that region to the camera
// script (behaviour 0x9AA64653) and to the render frame's camera framer.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The director holds entities: their whole type first.
#include "runtime/tun/Entities/Entity.h"

#include "game/play/SongGamePorts.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point3.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

class TQSongData;
class TQGame_PlaySong;

namespace cameraprops {
constexpr uint32_t kCameras = 0xAAD2819D;          // keyed EntityRef, game entity
constexpr uint32_t kBoundCamera = 0xD3FB9FD6;      // EntityRef, game entity
constexpr uint32_t kSlot = 0xBCEFD851;             // 16-bit, camera entity
constexpr uint32_t kSplitScreen = 0x38823B4F;      // Boolean, camera entity
constexpr uint32_t kLayoutIndex = 0xA4759CFF;      // unsigned 32-bit, attached entities
constexpr uint32_t kHold = 0xB2DEB2BB;             // Boolean, camera entity
constexpr uint32_t kLookAhead = 0xA26CB968;        // Float32, camera entity
constexpr uint32_t kSessionLookAhead = 0x0B0349D3;  // Float32, session entity
constexpr uint32_t kStartBehavior = 0x011E53E8;
constexpr uint32_t kResetBehavior = 0x532CB36E;
constexpr uint32_t kHeldBehavior = 0xB2237F0F;
constexpr uint32_t kFramingBehavior = 0x9AA64653;
constexpr float kDefaultLookAhead = 10.0f;
// Frets a framing entry may name; slides and anchors outside are passed over.
constexpr int32_t kLowestFret = 1;
constexpr int32_t kHighestFret = 26;
}  // namespace cameraprops

// A camera of the camera service.
class ITQStageCamera {
public:
    virtual ~ITQStageCamera() = default;
    virtual tov::Point3 GetPosition() = 0;
    virtual tov::Matrix3 GetRotation() = 0;
    virtual tov::Point3 GetFocus() = 0;
};

// What the director reaches of the camera service, the render frame with
// its framer, the entity transforms and the session entity. Each does
// nothing and answers "absent" by default.
class ITQCameraWorld {
public:
    virtual ~ITQCameraWorld() = default;
    // The camera of a camera entity; null when it has none. Not owned.
    virtual ITQStageCamera* FindCamera(tun::EntityID /*entity*/) { return nullptr; }
    virtual void SetMainCamera(ITQStageCamera* /*camera*/) {}
    virtual void RegisterSplitCamera(ITQStageCamera* /*camera*/, uint16_t /*playerNumber*/) {}
    virtual bool HasFramer() { return false; }
    virtual void Frame(ITQStageCamera* /*camera*/, const tov::Point3& /*boxMin*/,
                       const tov::Point3& /*boxMax*/, const tov::Point3& /*reference*/,
                       bool /*anchored*/, bool /*tuningOver*/) {}
    virtual void SetEntityTransform(tun::Entity* /*entity*/, const tov::Matrix3& /*rotation*/,
                                    const tov::Point3& /*position*/) {}
    // A float of the session entity; false when it has none.
    virtual bool ReadSessionFloat(uint32_t /*property*/, float& /*value*/) { return false; }
};

// What a strategy reads of its game: the chart and the song's times, the
// played levels, the note highway with its fret positions and the HUD.
class ITQCameraGame {
public:
    virtual ~ITQCameraGame() = default;
    virtual const TQSongData* GetChart() = 0;
    virtual bool IsHighwayShown() = 0;
    virtual int32_t GetHudMode() = 0;
    // The HUD flag the game sets when tuning is over.
    virtual bool IsTuningOver() = 0;
    virtual float GetSongTime() = 0;
    virtual float GetNoteWindowStart() = 0;
    virtual float GetLookAheadTime() = 0;
    virtual float GetSpeed() = 0;
    // -1: the chart's end.
    virtual float GetExplicitEndTime() = 0;
    // The level the iteration plays at; -1 for none.
    virtual int32_t GetIterationLevel(int32_t iteration) = 0;
    virtual int32_t GetCurrentAnchorFret() = 0;
    // The earliest start of a held note still sounding; false for none.
    virtual bool GetEarliestSoundingNote(float& /*start*/) { return false; }
    // The position of the highway's instrument; false when none is shown.
    virtual bool GetInstrumentPosition(tov::Point3& /*position*/) { return false; }
    virtual tov::Point3 GetHighwayOrigin() { return tov::Point3(); }
    virtual tov::Point3 GetHighwayFretPosition(int32_t fret) = 0;
    virtual uint16_t GetPlayerNumber() { return 1; }
    virtual int32_t GetGuitarClass() { return 0; }
};

// The note highway's view as the camera reads it: whether it is shown, the
// HUD's mode, the places of its frets and of its instrument. Absent by
// default: a game without a highway view is never framed.
class ITQHighwayView {
public:
    virtual ~ITQHighwayView() = default;
    virtual bool IsShown() { return false; }
    virtual int32_t GetHudMode() { return 0; }
    virtual tov::Point3 GetFretPosition(int32_t /*fret*/) { return tov::Point3(); }
    virtual bool GetInstrumentPosition(tov::Point3& /*position*/) { return false; }
    virtual tov::Point3 GetOrigin() { return tov::Point3(); }
};

// A song game as its camera sees it, with the highway's view (null: none).
class TQSongCameraGame : public ITQCameraGame {
public:
    TQSongCameraGame(TQGame_PlaySong& game, ITQHighwayView* highway);
    const TQSongData* GetChart() override;
    bool IsHighwayShown() override { return m_highway->IsShown(); }
    int32_t GetHudMode() override { return m_highway->GetHudMode(); }
    bool IsTuningOver() override;
    float GetSongTime() override;
    float GetNoteWindowStart() override;
    float GetLookAheadTime() override;
    float GetSpeed() override;
    float GetExplicitEndTime() override;
    int32_t GetIterationLevel(int32_t iteration) override;
    int32_t GetCurrentAnchorFret() override;
    bool GetInstrumentPosition(tov::Point3& position) override {
        return m_highway->GetInstrumentPosition(position);
    }
    tov::Point3 GetHighwayOrigin() override { return m_highway->GetOrigin(); }
    tov::Point3 GetHighwayFretPosition(int32_t fret) override {
        return m_highway->GetFretPosition(fret);
    }
    uint16_t GetPlayerNumber() override;

private:
    TQGame_PlaySong& m_game;
    ITQHighwayView* m_highway;
};

class TQGameCameraDirector;

// A director strategy: run once per frame by the director.
class TQCameraDirectorStrategy {
public:
    explicit TQCameraDirectorStrategy(ITQCameraGame* game) : m_game(game) {}
    virtual ~TQCameraDirectorStrategy() = default;
    virtual void Execute(TQGameCameraDirector& director) = 0;

protected:
    // The common start: false when there is nothing to frame this frame
    // (held directors send their hold behaviour).
    bool MayFrame(TQGameCameraDirector& director);
    tov::Point3 FramerReference();
    ITQCameraGame* m_game;  // not owned
};

class TQScriptedCameraDirector : public TQCameraDirectorStrategy {
public:
    using TQCameraDirectorStrategy::TQCameraDirectorStrategy;
    void Execute(TQGameCameraDirector& director) override;
};

// One fret the bot wants in view over a span of song time.
struct TQFretEntry {
    int32_t fret = 0;
    bool counting = false;
    float start = 0.0f;
    float end = 0.0f;
};

// The bot's work of one frame.
struct TQBotFrame {
    std::vector<TQFretEntry> entries;
    bool anchored = false;  // an anchor contributed
    float windowStart = 0.0f;
    float windowEnd = 0.0f;  // e1
};

class TQBotCameraDirector : public TQCameraDirectorStrategy {
public:
    using TQCameraDirectorStrategy::TQCameraDirectorStrategy;
    void Execute(TQGameCameraDirector& director) override;
    // The frets of the coming window, with the look-ahead the camera asks for.
    static TQBotFrame Collect(const TQSongData& chart, ITQCameraGame& game, float lookAhead);
};

// "ScriptedCamera" or "BotCamera"; null for any other name.
std::unique_ptr<TQCameraDirectorStrategy> TQCreateCameraDirector(const char* name,
                                                                  ITQCameraGame* game);

class TQGameCameraDirector : public ITQCameraDirector {
public:
    // Both stay with their owner and must outlive the director; a null
    // world is the do-nothing one.
    TQGameCameraDirector(ITQCameraGame* game, ITQCameraWorld* world);
    ~TQGameCameraDirector() override;

    void SetDirector(std::unique_ptr<TQCameraDirectorStrategy> strategy);
    // The camera entity the game entity maps under the name; false (and
    // unbound) when it maps none or that entity has no camera.
    bool BindCamera(tun::Entity* gameEntity, const char* name, uint16_t slot = 0);
    void CollectAttachedEntities(tun::Entity* gameEntity);
    void SetLayoutIndex(uint16_t playerNumber);
    void SetHold(bool on);
    bool IsHeld() const { return m_held; }
    // True when the camera entity may run it and ran it.
    bool SendEvent(uint32_t behavior, const tov::DataStream* arguments = nullptr);
    bool IsSettled();

    bool IsStarted() const { return m_started; }
    bool HasFramed() const { return m_framed; }
    void MarkFramed() { m_framed = true; }
    ITQStageCamera* GetCamera() const { return m_camera; }
    tun::Entity* GetCameraEntity() const;
    ITQCameraWorld& World() const { return *m_world; }

    // ---- ITQCameraDirector
    void Update() override;
    void SendBehavior(uint32_t behaviorId) override { SendEvent(behaviorId); }
    void SendBehaviorWithArguments(uint32_t behaviorId, const tov::DataStream& arguments) override {
        SendEvent(behaviorId, &arguments);
    }
    bool IsCameraReady() override { return IsSettled(); }
    void Reset() override;
    void Init(uint16_t playerNumber) override { SetLayoutIndex(playerNumber); }
    tov::utf8string GetCameraKind() override { return m_kind; }
    // The strategy of the kind; after a camera was bound, also the camera
    // the game entity maps under that name (in the same slot), or still
    // the bound one when it maps none.
    void SwitchCamera(const char* kind) override;
    // Switched as above and made the active camera.
    void SwitchToCamera(const char* name) override;
    void SwitchToScripted(uint16_t playerNumber) override;
    bool IsPaused() override { return m_held; }
    void ClearFlags() override;
    bool HasEntity() override { return m_cameraEntityId != 0; }
    tov::utf8string GetCameraName() override { return m_cameraName; }
    void SetSplitScreen(bool on) override { m_splitScreen = on; }
    // Both write the bound camera's active property (the hold property's
    // id): the camera service then switches the player to it, or away.
    void SetShown(bool shown) override;
    void Activate() override { SetShown(true); }

private:
    void Unbind();

    ITQCameraGame* m_game;
    ITQCameraWorld* m_world;
    bool m_held = false;
    bool m_splitScreen = false;
    bool m_started = false;
    bool m_framed = false;
    uint32_t m_cameraModelId = 0;
    tun::EntityID m_cameraEntityId = 0;
    tun::EntityID m_gameEntityId = 0;  // the game entity of the last binding
    uint16_t m_slot = 0;               // the camera's player number there
    std::vector<tov::SmartPointer<tun::Entity>> m_attached;
    tov::SmartPointer<tun::Entity> m_cameraEntity;
    ITQStageCamera* m_camera = nullptr;
    tov::utf8string m_cameraName;
    tov::utf8string m_kind;  // the strategy's name
    std::unique_ptr<TQCameraDirectorStrategy> m_director;
};
