// What the song game drives around it and cannot see from here: the script
// entities and their events, the session's clock, sound and animation freeze,
// the highway, the camera director, the venue, the HUD and the companions a
// game mode brings (action bridge, vocals, section tracker, hint queue,
// presentation steps, late-play watch, replay recorder). Every operation
// does nothing, or answers "done" and "absent", by default, so a game without
// a presentation still runs its states; the program and the tests install
// their own.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/play/PlayerInputPorts.h"
#include "runtime/tun/Ids.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class DataStream;
struct ID128;
}  // namespace tov
class ITQHighwayPort;
class ITQZoneMarkerHost;
class TQArrangementProgress;
struct TQChartBeat;
struct TQChartNote;
struct TQGem;
class TQSongData;
class ITQStringEffectsPort;
class ITQDifficultyPort;
class ITQTunerStringWorld;
class TQGame;

// The script entities the song game reads and writes.
enum class TQScriptEntity : uint8_t {
    kGame,          // the game's own entity
    kMusicManager,  // the session's music manager
    kSecond,        // the entity the music manager names
};

// Script entities, their events and the session around the game.
class ITQSongScripts {
public:
    virtual ~ITQSongScripts() = default;

    virtual bool HasEntity(TQScriptEntity /*entity*/) { return false; }
    // Owner "TQGame".
    virtual void SendGameEvent(const char* /*name*/) {}
    // Owner: the game entity's own model; `hasInt` adds one 32-bit argument,
    // `text` (when not null) one string argument.
    virtual void SendEvent(const char* /*name*/, const int32_t* /*intArgument*/ = nullptr,
                           const char* /*text*/ = nullptr) {}
    // The same with arguments already written (strings as a 32-bit byte
    // length and the bytes); `gameOwner` sends under "TQGame".
    virtual void SendEventWithArguments(const char* /*name*/, const tov::DataStream& /*arguments*/,
                                        bool /*gameOwner*/) {}
    virtual bool HasBehavior(TQScriptEntity /*entity*/, uint32_t /*behaviorId*/) { return false; }

    // Reads answer false, and leave the value alone, without the entity or
    // the property.
    virtual bool ReadBool(TQScriptEntity, uint32_t /*id*/, bool& /*value*/) { return false; }
    virtual bool ReadInt(TQScriptEntity, uint32_t /*id*/, int32_t& /*value*/) { return false; }
    virtual bool ReadFloat(TQScriptEntity, uint32_t /*id*/, float& /*value*/) { return false; }
    virtual bool ReadDouble(TQScriptEntity, uint32_t /*id*/, double& /*value*/) { return false; }
    virtual bool ReadText(TQScriptEntity, uint32_t /*id*/, tov::utf8string& /*value*/) {
        return false;
    }
    virtual void WriteBool(TQScriptEntity, uint32_t /*id*/, bool /*value*/) {}
    virtual void WriteInt(TQScriptEntity, uint32_t /*id*/, int32_t /*value*/) {}
    virtual void WriteFloat(TQScriptEntity, uint32_t /*id*/, float /*value*/) {}
    virtual void WriteDouble(TQScriptEntity, uint32_t /*id*/, double /*value*/) {}
    virtual void WriteText(TQScriptEntity, uint32_t /*id*/, const char* /*value*/) {}
    virtual bool ReadUInt16(TQScriptEntity, uint32_t /*id*/, uint16_t& /*value*/) { return false; }
    virtual void WriteUInt16(TQScriptEntity, uint32_t /*id*/, uint16_t /*value*/) {}
    // Red, green, blue and alpha of a ColorA property.
    virtual bool ReadColour(TQScriptEntity, uint32_t /*id*/, float (&/*rgba*/)[4]) { return false; }
    virtual void RemoveProperty(TQScriptEntity, uint32_t /*id*/) {}
    // The entity an entity-reference property names; false without one.
    virtual bool ReadEntityRef(TQScriptEntity, uint32_t /*id*/, tun::EntityID& /*value*/) {
        return false;
    }
    // A behaviour of the entity run at once with the arguments.
    virtual void RunImmediateBehavior(TQScriptEntity, uint32_t /*behaviorId*/,
                                      const tov::DataStream& /*arguments*/) {}
    // An event to any entity, owner its own model; `text` (when not null)
    // one string argument.
    virtual void SendEntityEvent(tun::EntityID /*entity*/, const char* /*name*/,
                                 const char* /*text*/) {}

    // ---- The session
    // A configuration value; the default when it is not set.
    virtual bool IsConfigTrue(const char* /*path*/, bool defaultValue) { return defaultValue; }
    // The text of a configuration value, empty when it is not set; false
    // only when the session has no configuration at all.
    virtual bool ReadConfigText(const char* /*path*/, tov::utf8string& /*value*/) { return false; }
    // The game the session runs (a split game runs its halves); null: this one.
    virtual TQGame* GetCurrentGame() { return nullptr; }
    virtual double GetMasterTime() { return 0.0; }
    // Wall time of this frame, seconds.
    virtual double GetFrameTime() { return 0.0; }
    virtual void FreezeAnimations() {}
    // Clears both freeze flags and resumes the animations.
    virtual void UnfreezeAnimations() {}
    // The session's copy of the song time.
    virtual void SetSongTime(float /*songTime*/) {}
    // True while the session stops the game or has begun its save.
    virtual bool IsQuitRequested() { return false; }

    // ---- The players' profiles
    // Both players' profile entities are captured now and saved by the
    // session later (nothing when no save would be written).
    virtual void CaptureProfilesForSave() {}
    // The content database binds the player's profile again and refreshes
    // what it derives from it; -1 is the single player.
    virtual void RebindPlayerProfile(int32_t /*playerIndex*/) {}
    // A signed-in player's profile save is busy; false without the profile
    // service.
    virtual bool IsAnyProfileSaveBusy() { return false; }
    // Both players' save records are bound again to their profile entities.
    virtual void RebindProfileEntities() {}
    // The display name of the player (index 0 or 1); empty without one.
    virtual tov::utf8string GetPlayerName(int32_t /*playerIndex*/) { return tov::utf8string(); }
    // A flat model asked of the session's loader, and whether it is in.
    virtual void RequestModel(const char* /*name*/) {}
    virtual bool IsModelLoaded(const char* /*name*/) { return true; }

    // ---- The content database
    // A field of the arrangement's entry; false without the entry or field.
    virtual bool ReadArrangementText(const tov::ID128& /*arrangement*/, const char* /*field*/,
                                     tov::utf8string& /*value*/) {
        return false;
    }
    virtual bool ReadArrangementNumber(const tov::ID128& /*arrangement*/, const char* /*field*/,
                                       double& /*value*/) {
        return false;
    }
    // The player's settings of the arrangement applied to its progress.
    virtual void ApplyPlayerSettings(TQArrangementProgress& /*progress*/,
                                     const tov::ID128& /*arrangement*/) {}
    // A message on a channel ("HUD", "HideSongPopup").
    virtual void SendDatabaseMessage(const char* /*channel*/, const char* /*message*/) {}
    // Transient values of the database; reads answer false when unset.
    virtual bool ReadTransientText(const char* /*name*/, tov::utf8string& /*value*/) {
        return false;
    }
    virtual void WriteTransientText(const char* /*name*/, const char* /*value*/) {}
    // The localisation's current text (rich presence) becomes the text.
    virtual void SetRichPresenceText(const char* /*text*/) {}

    // ---- Progression and online
    // Entries of the player's points timeline for an instrument class.
    virtual int32_t CountStatisticsEntries(int32_t /*playerIndex*/, int32_t /*instrumentClass*/) {
        return 0;
    }
    virtual void Unlock(const char* /*key*/) {}
    // The player's running timeline session of that class is marked, so the
    // next commit keeps it.
    virtual void AskTimelineCommit(int32_t /*playerIndex*/, int32_t /*guitarClass*/) {}
    // The online service's per-player step.
    virtual void StepOnlinePlayer() {}
};

// The sound engine as the song plays through it.
class ITQSongAudio {
public:
    virtual ~ITQSongAudio() = default;
    // The playing id, -1 when the event did not start. `trackPosition`
    // asks the engine to report the play position of the event.
    virtual int32_t PostEvent(const char* /*name*/, bool /*trackPosition*/) { return -1; }
    virtual void SeekEvent(const char* /*name*/, int32_t /*milliseconds*/) {}
    virtual void SetParameter(const char* /*name*/, float /*value*/) {}
    // Effect slot 2 of every audio object that the event plays takes the
    // named effect, or is cleared again; false when nothing was changed (an
    // engine without effect attachment changes nothing).
    virtual bool AttachEventEffect(const char* /*effect*/, const char* /*event*/) { return false; }
    virtual bool DetachEventEffect(const char* /*event*/) { return false; }
    // False while the engine reports no position for the playing id.
    virtual bool GetPlayPosition(int32_t /*playingId*/, int32_t& /*milliseconds*/) { return false; }
    // The session's stored parameters: applied again only when the value
    // changes, unless the entry was reset first.
    virtual void SetStoredParameter(const char* /*name*/, float /*value*/) {}
    virtual void ResetStoredParameter(const char* /*name*/) {}
    // The session's recording of the player's input (its code), at most
    // the song's seconds and a margin; false when nothing records it. The
    // end keeps the recording for a replay.
    virtual bool StartRecording(int32_t /*inputCode*/, float /*songSeconds*/) { return false; }
    virtual void StopRecording() {}
    // The recording so far and its file are dropped, nothing kept for a
    // replay; the next start records afresh.
    virtual void RestartRecording() {}
};

// A string's fret-hand marker as the highway reports it.
struct TQStringMarkerState {
    int32_t number = 0;  // the finger number shown; 0 none
    int32_t mode = 1;
    int32_t kind = 3;
};

// Something the note display of the highway's instrument shows, handed to
// the game on an extra tick; what it holds is between its giver and the
// display.
class ITQNoteDisplayObject {
public:
    virtual ~ITQNoteDisplayObject() = default;
};

// The note highway with its strings, lanes and fret-hand markers.
class ITQHighway {
public:
    virtual ~ITQHighway() = default;
    virtual void Start() {}
    virtual void NeedSetUp() {}
    // Scene loading; true while busy.
    virtual bool StepLoading() { return false; }
    virtual bool IsBusy() { return false; }
    virtual void ShowGameplayParts(uint32_t /*mask*/, float /*time*/, bool /*shown*/) {}
    virtual void ShowLanes() {}
    virtual void StartNoteLayer() {}
    virtual void ResetStrings() {}
    virtual void ResetMarkers() {}
    virtual void FollowSongTime(float /*songTime*/) {}
    virtual void UpdateLayers(float /*songTime*/) {}
    virtual void Unload() {}

    // ---- The player's instrument and the highway's parts that commands reach.
    // The view controller, the visuals and the fret-hand markers set up.
    virtual void Init() {}
    // Without a highway there is no instrument record: `supplied` is false.
    virtual TQInstrumentRecord GetInstrument() {
        TQInstrumentRecord none;
        none.supplied = false;
        return none;
    }
    virtual void SetInstrumentClass(int32_t /*guitarClass*/) {}
    // The instrument is made again from the player's guitar and options.
    virtual void RebuildInstrument() {}
    virtual int32_t GetStringCount() { return 6; }
    virtual bool IsLeftHanded() { return false; }
    virtual bool IsMirrored() { return false; }
    // Where a fret lies on the near or the far side of the highway.
    virtual void GetFretPosition(int32_t /*fret*/, bool /*farSide*/, float (&position)[3]) {
        position[0] = position[1] = position[2] = 0.0f;
    }
    virtual void GetOuterStringPosition(float (&position)[3]) {
        position[0] = position[1] = position[2] = 0.0f;
    }
    virtual void SetStringHighlight(int32_t /*string*/, bool /*on*/) {}
    virtual void PluckString(int32_t /*string*/, uint32_t /*first*/, uint32_t /*second*/) {}
    virtual void PlayPegAction(int32_t /*peg*/, const char* /*action*/) {}
    virtual bool HasPegArrow(int32_t /*peg*/) { return false; }
    // Shows the arrow and plays the action on it.
    virtual void PlayPegArrowAction(int32_t /*peg*/, const char* /*action*/, float /*speed*/) {}
    virtual void HidePegArrow(int32_t /*peg*/) {}
    virtual void SetLanesFlag(bool /*on*/) {}
    // The fret-hand marker the highway keeps for a string (0 to 5): the
    // finger number its entity carries, its mode (1 idle, 2 placed on a
    // hand shape, 3 gliding to the next) and its kind (1 the first string of
    // a barre, 2 a further one, 3 a single finger); false without one.
    virtual bool ReadStringMarker(int32_t /*string*/, TQStringMarkerState& /*state*/) {
        return false;
    }
    // Plays the named animation on the string's marker after stopping the
    // one given (-2: none); the new one's id, -2 when the marker has none
    // of that name.
    virtual int32_t PlayStringMarkerAnimation(int32_t /*string*/, const char* /*name*/,
                                              int32_t /*replacing*/) {
        return -2;
    }

    // The note display of the instrument takes the object; it stays with
    // its giver.
    virtual void ForwardToNoteDisplay(ITQNoteDisplayObject& /*object*/) {}

    // ---- The scene and the presentation.
    // The highway visuals attached to the instrument model of the highway,
    // and the camera director's entity to it as well.
    virtual void AttachToInstrument() {}
    virtual void AttachCameraEntity() {}
    virtual void SetPresentationValues(float /*first*/, float /*second*/, float /*third*/) {}
    // The models the visuals keep loaded with the scene.
    virtual void SetModelSet(const std::vector<tov::utf8string>& /*models*/) {}
    virtual bool HasStrings() { return true; }
    // The string layer made ready at loading, and reset for play.
    virtual void PrepareStringLayer() {}
    virtual void ResetStringLayerForPlay() {}
    // The string visuals' per-frame step while the player tunes.
    virtual void StepStrings() {}
    // The three parts the HUD menu covers (the third through its entity's
    // visibility).
    virtual void ShowHudParts(bool /*shown*/) {}
    // The view's lane list emptied.
    virtual void ClearLanes() {}
    // A beat marker of the model for the beat, placed by the highway; false
    // when no entity came.
    virtual bool SpawnBeatMarker(uint32_t /*modelId*/, const TQChartBeat& /*beat*/) {
        return false;
    }
    // A pooled gem entity of the model whose beat component takes the four
    // values; false without an entity or without the component.
    virtual bool AttachMarkerGem(TQGem& /*gem*/, uint32_t /*modelId*/, int32_t /*value*/,
                                 const TQChartNote* /*record*/, float /*first*/, float /*second*/) {
        return false;
    }
};

// The camera director: behaviours by id and its readiness.
class ITQCameraDirector {
public:
    virtual ~ITQCameraDirector() = default;
    virtual void Update() {}
    virtual void SendBehavior(uint32_t /*behaviorId*/) {}
    virtual void SetShown(bool /*shown*/) {}
    virtual bool IsCameraReady() { return true; }
    virtual void Reset() {}
    // With the music-manager entity and the player number.
    virtual void Init(uint16_t /*playerNumber*/) {}
    virtual void SendBehaviorWithArguments(uint32_t /*behaviorId*/,
                                           const tov::DataStream& /*arguments*/) {}
    // "BotCamera" or "ScriptedCamera"; empty without a camera.
    virtual tov::utf8string GetCameraKind() { return tov::utf8string(); }
    // A new camera of the kind with its camera proxy.
    virtual void SwitchCamera(const char* /*kind*/) {}
    // Initialised again and made the active camera.
    virtual void Activate() {}
    // The clip fade follows the director's camera and the highway's parts.
    virtual void UpdateTarget() {}
    // The director's pause flag: set while its camera is paused.
    virtual bool IsPaused() { return false; }
    // Its three set-up flags cleared before a new song.
    virtual void ClearFlags() {}
    virtual bool HasEntity() { return false; }
    // The current camera's name, and a switch to the camera of a name.
    virtual tov::utf8string GetCameraName() { return tov::utf8string(); }
    virtual void SwitchToCamera(const char* /*name*/) {}
    // The scripted camera of the player number.
    virtual void SwitchToScripted(uint16_t /*playerNumber*/) {}
    // The director frames one half of a split screen.
    virtual void SetSplitScreen(bool /*on*/) {}
};

// Venue: crowd, post effects and the clip fade.
class ITQVenue {
public:
    virtual ~ITQVenue() = default;
    // False without a crowd system; the scene does not wait then.
    virtual bool HasCrowd() { return false; }
    virtual bool IsCrowdReady() { return true; }
    virtual void StartCrowd() {}
    virtual void FadePostEffects(float /*time*/, bool /*in*/) {}
    virtual void RestartClipFade() {}
    virtual void StopClipFade() {}
    // The render service's scene click clears to this colour.
    virtual void SetSceneBackground(const float (&/*rgba*/)[4]) {}
    // The entities the session keeps for the post effects go to the
    // post-effects service unless it holds them already.
    virtual void BindPostEffectEntities() {}
    // The session's split-screen object: whether there is one, and whether
    // it shows two players' views.
    virtual bool HasSplitScreen() { return false; }
    virtual bool IsSplitMode() { return false; }
    // The render service's "Background Step" click "ClickBackground": a
    // request to show it, or its pending list emptied. Nothing without them.
    virtual void RequestBackgroundClick() {}
    virtual void ClearBackgroundClick() {}

    // ---- The venue's reaction and effects.
    // Two entities bound to the post effects.
    virtual void BindReactionEntities(tun::EntityID /*first*/, tun::EntityID /*second*/) {}
    virtual void SetClipFadeActive(bool /*active*/) {}
    // Two values of the venue render state restored.
    virtual void RestoreRenderValues() {}
    virtual void ResetCrowdLights() {}
    virtual void ResetPostEffects() {}
    virtual void ResetClipFade() {}
    virtual bool IsCrowdActive() { return false; }
    virtual void SetCrowdState(int32_t /*state*/, float /*transition*/) {}
    virtual void SetCrowdPlaying(bool /*playing*/) {}
    virtual void SetCrowdPresenting(bool /*presenting*/) {}
    virtual void ReleasePostEffectEntities() {}
    virtual void StopVocalsBanner() {}
    // The background camera's ambient run: begun as the game starts (its
    // behaviours then film the backdrop), ended as the song is unloaded.
    virtual void StartBackgroundCamera() {}
    virtual void StopBackgroundCamera() {}
    // Each judged note as a performance event to the background camera
    // ("NoteHit" or "NoteMiss", after the group "Note"), as the venue's
    // event relay would send it: the camera's behaviours count them.
    virtual void SendBackgroundCameraEvent(const char* /*event*/) {}
};

// The HUD and what the game shows on it.
class ITQHud {
public:
    virtual ~ITQHud() = default;
    virtual void SetHidden(bool /*hidden*/) {}
    virtual void ShowScore(double /*score*/) {}
};

// The presentation steps a game mode may install; the step answers true
// while it runs.
enum class TQPresentation : uint8_t { kIntro, kSongIntro, kOutro };

// The companions of a game mode.
class ITQModeCompanions {
public:
    virtual ~ITQModeCompanions() = default;
    // The action-control bridge: a named notice ("OnGameTick", "OnGameSongStart" ...).
    virtual void NotifyActions(const char* /*name*/) {}
    virtual void UpdateActions(float /*fromTime*/, float /*toTime*/) {}
    // Back: the actions at or after the time are pending again; forward:
    // the earlier ones count as done.
    virtual void SeekActions(float /*songTime*/, bool /*back*/) {}
    virtual void InitVocals() {}
    // ---- The vocals: the arrangement's asset, its load and hand-off.
    virtual void SetVocalsAsset(const char* /*assetId*/) {}
    virtual bool HasVocals() { return false; }
    virtual void StartVocalsLoad() {}
    virtual bool AreVocalsLoaded() { return true; }
    virtual void TakeVocalsData() {}
    virtual void PrepareVocals() {}
    virtual bool IsVocalsActive() { return false; }
    // The muted flag; applied only when asked.
    virtual void SetVocalsMuted(bool /*muted*/) {}
    virtual void ApplyVocalsMute() {}
    virtual void UnloadVocals() {}
    virtual void StoreVocalsResults() {}
    // ---- The feedback queue: its delay, its pending item dropped.
    virtual void ResetFeedback(float /*delay*/) {}
    // ---- The practice-section tracker's sections from the chart.
    virtual void BuildSections(const TQSongData& /*chart*/) {}
    // The mode's statistics-timeline flag.
    virtual bool IsTimelineOn() { return false; }
    virtual void ResetTracker() {}
    virtual void StartVocals() {}
    virtual void StopVocals() {}
    virtual void UpdateVocals(float /*songTime*/) {}
    virtual void StartTracker() {}
    virtual void UpdateTracker(float /*songTime*/) {}
    virtual void ClearHints() {}
    virtual void UpdateHints(bool /*frozen*/) {}
    virtual bool StepPresentation(TQPresentation /*which*/) { return false; }
    // The late-play watch is off in this game; modes that want it enable it.
    virtual bool IsLatePlayWatchOn() { return false; }
    virtual void RecordReplayEvent(float /*songTime*/) {}
};

// The ports of one song game; a null entry is the shared do-nothing port.
struct TQSongGamePorts {
    ITQSongScripts* scripts = nullptr;
    ITQSongAudio* audio = nullptr;
    ITQHighway* highway = nullptr;
    ITQCameraDirector* camera = nullptr;
    ITQVenue* venue = nullptr;
    ITQHud* hud = nullptr;
    ITQModeCompanions* companions = nullptr;
    // The judging road's own: gems and anchors on the highway, its string
    // effects, and the difficulty tables with the player's profile.
    ITQHighwayPort* notes = nullptr;
    ITQStringEffectsPort* strings = nullptr;
    ITQDifficultyPort* difficulty = nullptr;
    // The player's tone and input.
    ITQGameTone* tone = nullptr;
    ITQPlayerInputPort* input = nullptr;
    // The pre-song tuner strings' entities; none: no strings are made.
    ITQTunerStringWorld* tunerStrings = nullptr;
    // The fret-zone markers' entities on the highway; none: no markers.
    ITQZoneMarkerHost* zoneMarkers = nullptr;
};
