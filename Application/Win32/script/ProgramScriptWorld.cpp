// The program's neighbours of the built-ins.
#include "Application/Win32/script/ProgramScriptWorld.h"
#include "Application/Win32/script/ProgramPresentation.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Application/Win32/content/DLCService.h"
#include "Application/Win32/content/ReplayFiles.h"
#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/script/ScriptProgression.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/career/SessionPlayNext.h"
#include "game/career/playnext/TQPlayNextPractice.h"
#include "game/career/stats/TQStats.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/SessionAudio.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/inputs/SessionPlayerOptions.h"
#include "data/modules/TQOptions.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "audio/tone/TQToneManager.h"
#include "data/bridge/DatabaseCommandHandler.h"
#include "data/database/DatabaseService.h"
#include "game/minigames/framework/Minigame.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteFrame.h"
#include "game/notedetect/PrecisionTuner.h"
#include "game/online/platform/LeaderboardBridge.h"
#include "game/online/platform/SteamService.h"
#include "game/online/service/OnlineService.h"
#include "game/play/Game.h"
#include "game/play/NoteJudge.h"
#include "game/play/SongGame.h"
#include "game/play/SplitGame.h"
#include "game/presentation/localization/Localization.h"
#include "game/presentation/render/RenderFrame.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

// POSIX leaves this declaration to the program. posix_spawnp below passes it on, so the browser
// starts with this process's environment, including the display variables that TQHasDisplay reads.
extern char** environ;

namespace {

// Asked anew at each call and null while there is no session. The classes below keep no session
// pointer, so they hold none that could go stale between two script calls.
TQMusicService* Session() {
    return TQMusicService::GetSession();
}

// Hands the script's calls to the music session of the moment. Without one, commands do nothing
// and queries give a neutral answer: false, 0, -1 or an empty text, depending on the type. A
// script therefore cannot tell a missing session from a session that answers the same.
class ProgramSession : public ITQScriptSession {
public:
    // Goes through the service's static call and not through Session(), so the service decides
    // what to answer when there is no session.
    TQGame* GetCurrentGame() override { return TQMusicService::GetCurrentGame(); }
    void PublishVersion(uint64_t entityId) override {
        if (TQMusicService* s = Session()) s->PublishVersion(entityId);
    }
    void SetMusicManagerEntity(uint64_t entityId) override {
        if (TQMusicService* s = Session()) s->SetMusicManagerEntity(entityId);
    }
    uint64_t GetMusicManagerEntity() override {
        TQMusicService* s = Session();
        return s != nullptr ? s->GetMusicManagerEntityID() : 0;
    }
    void CreateGame(const char* typeName) override {
        if (TQMusicService* s = Session()) s->CreateGame(typeName);
    }
    void DestroyGame() override {
        if (TQMusicService* s = Session()) s->DestroyGame();
    }
    void RequestTitleStep() override {
        if (TQMusicService* s = Session()) s->RequestTitleStep();
    }
    void StartRandomEncoreDemo() override {
        if (TQMusicService* s = Session()) s->StartRandomEncoreDemo();
    }
    void RequestGameStart() override {
        if (TQMusicService* s = Session()) s->RequestGameStart();
    }
    // False means either that there is no session or that the session's own StopGame said no.
    bool StopGame() override {
        TQMusicService* s = Session();
        return s != nullptr && s->StopGame();
    }
    void TogglePause() override {
        if (TQMusicService* s = Session()) s->TogglePause();
    }
    void Pause() override {
        if (TQMusicService* s = Session()) s->Pause();
    }
    void Resume() override {
        if (TQMusicService* s = Session()) s->Resume();
    }
    bool IsPaused() override {
        TQMusicService* s = Session();
        return s != nullptr && s->IsPaused();
    }
    bool IsGameRunning() override {
        TQMusicService* s = Session();
        return s != nullptr && s->IsGameRunning();
    }
    void ResetPlayerProfile(int32_t player) override {
        if (TQMusicService* s = Session()) s->ResetPlayerProfile(player);
    }
    // The session's call takes a flag; the script's has none and passes a fixed true.
    void EnableRunLimit() override {
        if (TQMusicService* s = Session()) s->EnableRunLimit(true);
    }
    bool IsRunLimitEnabled() override {
        TQMusicService* s = Session();
        return s != nullptr && s->IsRunLimitEnabled();
    }
    void ClearSubtitle() override {
        if (TQMusicService* s = Session()) s->ClearSubtitle();
    }
    double GetMasterTime() override {
        TQMusicService* s = Session();
        return s != nullptr ? s->GetMasterTime() : 0.0;
    }
    float GetFrameDelta() override {
        TQMusicService* s = Session();
        return s != nullptr ? s->GetFrameDelta() : 0.0f;
    }
    float GetPlayTime() override {
        TQMusicService* s = Session();
        return s != nullptr ? s->GetPlayTime() : 0.0f;
    }
    bool IsInputMissing() override {
        TQMusicService* s = Session();
        return s != nullptr && s->IsInputMissing();
    }
    void SetMenuInitialized(bool initialized) override {
        if (TQMusicService* s = Session()) s->SetMenuInitialized(initialized);
    }
    void SetMarkerStyle(int32_t word) override {
        if (TQMusicService* s = Session()) s->GetRegistries().SetMarkerStyle(word);
    }
    // -1 stands for no session, as opposed to a style word read from the registries.
    int32_t GetMarkerStyle() override {
        TQMusicService* s = Session();
        return s != nullptr ? s->GetRegistries().GetMarkerStyle() : -1;
    }
    void SetEntityShown(uint64_t entityId, bool shown) override {
        if (TQMusicService* s = Session()) s->SetEntityShown(entityId, shown);
    }
    void EndUnitTest() override {
        if (TQMusicService* s = Session()) s->EndUnitTest();
    }
    // Without a session nothing is read from the stream, so its position does not move and the
    // caller must not count on the text having been consumed.
    tov::utf8string LocalizeFromStream(tov::DataStream& stream) override {
        TQMusicService* s = Session();
        return s != nullptr ? s->LocalizeFromStream(stream) : tov::utf8string();
    }
    void ResolveFlatModel(const char* name) override {
        TQMusicService* s = Session();
        // Both steps can be missing: the session, and the entity pools within it. The name is then
        // dropped without a message.
        if (s != nullptr && s->GetEntityPools() != nullptr) {
            s->GetEntityPools()->ResolveFlatModel(tov::utf8string(name));
        }
    }
    bool IsSimpleUnitTest() override {
        TQMusicService* s = Session();
        return s != nullptr && s->IsSimpleUnitTest();
    }
    bool IsAdvancedUnitTest() override {
        TQMusicService* s = Session();
        return s != nullptr && s->IsAdvancedUnitTest();
    }
    bool IsBinarizedUnitTest() override {
        TQMusicService* s = Session();
        return s != nullptr && s->IsBinarizedUnitTest();
    }
    // The answer tells whether value may be read. Without a session or a second entity, value is
    // not touched at all.
    bool ReadSecondEntityBool(uint32_t propertyId, bool& value) override {
        TQMusicService* s = Session();
        tun::Entity* entity = s != nullptr ? s->GetSecondEntity() : nullptr;
        // GetPropertyValue returns a status, not a bool: 0 is the success case, hence the
        // comparison. The data type passed along must match the bool that value points to.
        return entity != nullptr &&
               entity->GetPropertyValue(propertyId, &value, tun::BooleanType::kDataType) == 0;
    }
    // The session keeps no such flag yet; the built-ins' own, for the session.
    void SetBackgroundMusicAllowed(bool allowed) override { m_backgroundMusic = allowed; }
    bool IsBackgroundMusicAllowed() override { return m_backgroundMusic; }

    bool ReadJudgeFlags(TQGame* game, bool& inWindow, bool& lastHit) override {
        // The cast sorts out null and games of another kind in one step. A song game may also have
        // no judge yet; in each of these cases the answer is false and both flags stay unwritten.
        auto* song = dynamic_cast<TQGame_PlaySong*>(game);
        const TQNoteJudge* judge = song != nullptr ? song->GetJudge() : nullptr;
        if (judge == nullptr) return false;
        inWindow = judge->IsInWindow();
        lastHit = judge->LastResult();
        return true;
    }
    int32_t GetPlayState(TQGame* game) override {
        auto* song = dynamic_cast<TQGame_PlaySong*>(game);
        // -1 marks a game that is not a song game, or no game; RunTuningStep below uses the same
        // mark.
        return song != nullptr ? song->GetCurrentState() : -1;
    }
    int32_t RunTuningStep(TQGame* game) override {
        auto* song = dynamic_cast<TQGame_PlaySong*>(game);
        // This calls UpdateTuning, so it is a step and not a query: asking twice runs the step
        // twice.
        return song != nullptr ? song->UpdateTuning() : -1;
    }
    // The highway keeps its string count to itself; a song game's highway
    // has six strings unless a game sets another.
    int32_t GetStringCount(TQGame* game) override {
        return dynamic_cast<TQGame_PlaySong*>(game) != nullptr ? 6 : 0;
    }
    tov::utf8string GetSongToneName(TQGame* game) override {
        auto* song = dynamic_cast<TQGame_PlaySong*>(game);
        return song != nullptr ? song->GetToneName() : tov::utf8string();
    }

private:
    // Allowed until a script turns it off. The flag lives in this object and no game call above
    // resets it, so it carries over from one game to the next.
    bool m_backgroundMusic = true;
};

// The way to the system services for the classes below; null is possible, and each caller tests it
// before asking for a service.
tov::ServiceManager* Services() {
    return TQMusicService::GetServiceManager();
}

// The scene's ports: the session's render frame holds the loading indicator
// and its flag (without a frame there is no indicator, and the flag reads
// false); keys and the database bridge reach the movies.
class ProgramScene : public ITQScriptSceneServices {
public:
    void SendKeyToMovie(uint64_t entityId, uint32_t keyCode, bool down) override {
        // The call wants 0 for a key going down and 1 for a key going up, the reverse of the bool,
        // so the order of the two numbers matters.
        TQSendKeyToMovie(entityId, static_cast<int32_t>(keyCode), down ? 0 : 1);
    }
    // The value is the variable path; its movie gets the bridge there.
    void AttachDatabaseBridge(const uikit::Value& flashObject, uikit::MovieView* movie) override {
        tov::ServiceManager* services = Services();
        auto* database = services != nullptr ? services->GetSystemServiceAs<DatabaseService>() : nullptr;
        // These tests come before Attach because GetString is meant for a value that holds a
        // string; a number or an object as the path is dropped without a message. A failed Attach,
        // on the other hand, is logged.
        if (database == nullptr || movie == nullptr || !flashObject.IsString()) return;
        if (!DatabaseCommandHandler::Attach(database, movie, flashObject.GetString()))
            TOV_LOG(tov::kLogErr1, "database bridge: not attached at %s", flashObject.GetString());
    }
    bool IsPreloadFinished() override {
        TQRenderFrame* frame = Frame();
        return frame != nullptr && frame->GetPreLoadFinished();
    }
    bool ClearPreloadStepFlag() override {
        TQRenderFrame* frame = Frame();
        TQPreLoadRenderClick* click = frame != nullptr ? frame->GetPreLoadClick() : nullptr;
        // The answer says whether there was a click to clear, not whether it was active before.
        if (click == nullptr) return false;
        click->SetActive(false);
        return true;
    }
    void SetPreloadFinished(bool finished) override {
        if (TQRenderFrame* frame = Frame()) frame->SetPreLoadFinished(finished);
    }

private:
    // Null without a session and also while the session has no frame, so one test in the callers
    // covers both.
    static TQRenderFrame* Frame() {
        TQMusicService* s = Session();
        return s != nullptr ? s->GetRenderFrame() : nullptr;
    }
};

class ProgramApplication : public ITQScriptApplication {
public:
    void RequestShutdown() override {
        // This asks the service manager to shut down; without one the request is lost and nothing
        // repeats it later.
        if (tov::ServiceManager* services = Services()) services->Shutdown(0);
    }
    void EnableContentScan(bool enabled) override {
        tov::ServiceManager* services = Services();
        auto* dlc = services != nullptr ? services->GetSystemServiceAs<TQDLCService>() : nullptr;
        if (dlc != nullptr) dlc->EnableScan(enabled);
    }
    bool IsDeferredLoadFinished() override {
        tov::ServiceManager* services = Services();
        auto* database =
            services != nullptr ? services->GetSystemServiceAs<DatabaseService>() : nullptr;
        // Finished means that the database service exists and has an empty list of pending loads.
        // A missing service counts as not finished, so a script that waits on this goes on
        // waiting; a service with nothing queued yet counts as finished.
        return database != nullptr && database->GetPendingLoads().empty();
    }
    int32_t GetRegion() override {
        TQMusicService* s = Session();
        TQLocalization* localization = s != nullptr ? s->GetLocalization() : nullptr;
        // 0 is the answer without a session or a localization, so it may not stand for a region
        // that was actually read.
        return localization != nullptr ? static_cast<int32_t>(localization->GetRegion()) : 0;
    }
    tov::utf8string ListBlocks(const tov::utf8string& folder) override {
        return TQListBlocks(folder.c_str());
    }
    tov::utf8string ListReplayCommands() override { return TQListReplayCommands(); }
    tov::utf8string ListReplayPaths() override { return TQListReplayPaths(); }
    void PreloadArrangement(const tov::utf8string& name) override {
        if (TQMusicService* s = Session()) s->PreloadArrangement(name.c_str());
    }
    bool HasDisplay() override { return TQHasDisplay(); }
    bool OpenInBrowser(const char* url) override { return TQSpawnBrowser(url); }
    // The text goes in as an argument and not as the format, so a percent sign in a script's text,
    // as in "50% done", is printed as it stands.
    void Log(const char* text) override { TOV_LOG(tov::kLogLvl1, "%s", text); }
};

// The players' options of the profiles; the option files hold no texts yet,
// so a text option reads as missing.
class ProgramOptions : public ITQScriptOptions {
public:
    bool ReadBool(int32_t player, const char* name, bool& value) override {
        // A negative player stops here, before the options are asked, and leaves value as it was.
        return player >= 0 && TQOptions::GetPlayerOption(player, name, value);
    }
    int32_t GetGuitarClass(int32_t player) override {
        // A negative player gets class 1 instead of a lookup, so callers always have a class to
        // work with.
        return player >= 0 ? TQGetPlayerGuitarClass(player) : 1;
    }
};

// The audio service, held for the call.
class ProgramSound : public ITQScriptSound {
public:
    bool PostEvent(const char* name) override {
        // The smart pointer keeps the service referenced until the call returns, so it cannot go
        // away between the null test and the use.
        tov::SmartPointer<AudioService> audio(TQMusicService::GetAudioService());
        // PostEvent returns a number, and 0 is taken as an event that was not posted.
        return audio != nullptr && audio->PostEvent(name, 0, nullptr, nullptr) != 0;
    }
    void SetParameter(const char* name, float value) override {
        TQMusicService::SetRTPCValue(name, value);
    }
    float GetParameter(const char* name) override {
        tov::SmartPointer<AudioService> audio(TQMusicService::GetAudioService());
        float value = 0.0f;
        // 0 answers for a missing service and an unknown name as well as for a parameter that
        // stands at 0; the script cannot tell these apart.
        return audio != nullptr && audio->GetGlobalRTPC(name, value) ? value : 0.0f;
    }
    // The session's voice-over keeps no reply name of its own yet.
    bool PlayVoiceOver(const char* eventName, const char*, uint64_t entityId) override {
        TQMusicService* s = Session();
        // The second argument, the reply name, stops here; the session gets the event and the
        // entity.
        return s != nullptr && s->PlayVoiceOver(eventName, entityId);
    }
    void SetMasterVolume(float volume) override { TQSetMasterVolume(volume); }
};

// The tone manager the session made.
class ProgramTones : public ITQScriptTones {
public:
    bool ActivateBySlot(uint32_t player, uint32_t slot) override {
        TQToneManager* tones = TQToneSystem::FindManager();
        // The manager answers with a pointer to the tone, and the script needs just whether there
        // was one. ActivateByName below turns its answer into a bool the same way.
        return tones != nullptr && tones->ActivateBySlot(static_cast<int32_t>(player),
                                                         static_cast<int32_t>(slot)) != nullptr;
    }
    bool ActivateByName(uint32_t player, const tov::utf8string& name) override {
        TQToneManager* tones = TQToneSystem::FindManager();
        return tones != nullptr &&
               tones->ActivateByName(static_cast<int32_t>(player), name.c_str()) != nullptr;
    }
    void DeactivateTones(int32_t player) override {
        if (TQToneManager* tones = TQToneSystem::FindManager()) tones->DeactivateTones(player);
    }
    int32_t GetMultiplayerMode() override {
        TQToneManager* tones = TQToneSystem::FindManager();
        // The script sees the mode as a number, but there are two answers: 1 while the manager is
        // in multiplayer mode, 0 otherwise and without a manager.
        return tones != nullptr && tones->IsMultiplayerMode() ? 1 : 0;
    }
    void SetMultiplayerMode(int32_t mode) override {
        TQToneManager* tones = TQToneSystem::FindManager();
        // Mode 1 begins the mode and every other number does nothing. In particular, 0 does not
        // end it: that takes ClearMultiplayerValues.
        if (tones != nullptr && mode == 1) tones->BeginMultiplayerMode();
    }
    // The manager's end of the mode restores the pairs and clears both
    // values in one step.
    void ClearMultiplayerValues() override {
        if (TQToneManager* tones = TQToneSystem::FindManager()) tones->EndMultiplayerMode();
    }
    int32_t GetActiveSlot(int32_t player) override {
        TQToneManager* tones = TQToneSystem::FindManager();
        // -1 stands for no tone manager.
        return tones != nullptr ? tones->GetActiveSlot(player) : -1;
    }
    tov::utf8string LocalizeActivated() override {
        TQMusicService* s = Session();
        if (s == nullptr) return {};
        const tov::utf8string key("$[5237]ACTIVATED");
        // LocalizeFormat takes a list of texts; the span makes a list of one out of the local key
        // without copying it. The key must therefore stay a named variable that outlives the call.
        return s->LocalizeFormat(std::span<const tov::utf8string>(&key, 1));
    }
};

// The players' saves through the session, the play-next items and the
// points awards through the career and the online side through the online
// and platform services; the rest of the statistics keep their null objects.
class ProgramProgression : public ITQScriptProgression {
public:
    void AddNewSongs(uint64_t profileId) override { TQSessionPlayNextAddNewSongsForProfile(profileId); }
    void AddEvent(uint64_t ownerId, uint64_t eventId) override {
        // The play-next operations get their world as an argument, fetched anew for each call, so
        // this class keeps no state of its own between them.
        TQPlayNext::AddEventByIds(TQGetSessionPlayNextWorld(), ownerId, eventId);
    }
    void AddEventUnqualifiedSong(uint64_t ownerId, uint64_t eventId, uint64_t songId) override {
        TQPlayNext::AddEventUnqualifiedSongByIds(TQGetSessionPlayNextWorld(), ownerId, eventId,
                                                 songId);
    }
    void AddEventUntriedSong(uint64_t ownerId, uint64_t eventId, uint64_t songId) override {
        TQPlayNext::AddEventUntriedSongByIds(TQGetSessionPlayNextWorld(), ownerId, eventId, songId);
    }
    void MarkSuccessful(uint64_t profileId, const tov::utf8string& name) override {
        TQPlayNext::MarkSuccessfulForProfileId(TQGetSessionPlayNextWorld(), profileId, name.c_str());
    }
    void ForceClean(uint64_t profileId, const tov::utf8string& name) override {
        TQPlayNext::ForceCleanForProfileId(TQGetSessionPlayNextWorld(), profileId, name.c_str());
    }
    void Clean(uint64_t profileId, const tov::utf8string& name) override {
        TQPlayNext::CleanForProfileId(TQGetSessionPlayNextWorld(), profileId, name.c_str());
    }
    void SelectNextMasterEvent(uint64_t profileId) override {
        (void)TQPlayNext::SelectNextMasterEventForProfileId(TQGetSessionPlayNextWorld(), profileId);
    }
    void SelectMasterEvent(uint64_t profileId, uint32_t eventId) override {
        (void)TQPlayNext::SelectMasterEventForProfileId(TQGetSessionPlayNextWorld(), profileId,
                                                        eventId);
    }
    void CleanDependencies(uint64_t profileId, uint64_t itemId) override {
        TQPlayNext::CleanDependencies(TQGetSessionPlayNextWorld(), profileId, itemId);
    }
    void MarkCurrentPlayNextsNonNew(uint32_t player) override {
        // player is unsigned, so this one test admits exactly 0 and 1: a script's -1 arrives as
        // 4294967295 and is dropped too. It must come before the cast to int32_t, after which that
        // value would be negative and pass.
        if (player <= 1)
            TQPlayNext::MarkCurrentPlayNextsNonNew(TQGetSessionPlayNextWorld(),
                                                   static_cast<int32_t>(player));
    }
    void AddPointsFromTemplate(uint32_t player, const tov::utf8string& key, bool once) override {
        // The same two players as above; for another number no points are added and the script is
        // not told.
        if (player <= 1) TQSessionAddAwardPoints(static_cast<int32_t>(player), key.c_str(), once);
    }
    void UpdateEventCompletedStats(uint32_t player) override {
        if (player <= 1) TQStats::UpdateShowsPlayed(TQGetSessionCareerWorld(), int32_t(player));
    }
    void CheckTonePeddlerAchievement(uint32_t player, int32_t guitarClass) override {
        if (player <= 1)
            TQStats::CheckGearAchievement(TQGetSessionCareerWorld(), guitarClass, int32_t(player));
    }
    // The slots are reached by reference through the session, so having a session is the same as
    // having slots.
    bool HasSaveSlots() override { return Session() != nullptr; }
    void BindProfileEntities() override {
        if (TQMusicService* s = Session()) s->GetProfileSaveSlots().BindBoth();
    }
    void RequestProfileSave() override {
        if (TQMusicService* s = Session()) s->RequestProfileSave();
    }
    bool IsAnyProfileSaveBusy() override {
        TQMusicService* s = Session();
        // Without a session nothing counts as busy, so a script that waits for a save to end is
        // not held up forever.
        return s != nullptr && s->IsAnyProfileSaveBusy();
    }
    void CaptureBoth() override {
        // Asks for a deferred capture, so the call's return does not mean that the capture is
        // done; TakeCaptured is the question to put afterwards.
        if (TQMusicService* s = Session()) s->GetProfileSaveSlots().DeferredCapture();
    }
    bool TakeCaptured() override {
        TQMusicService* s = Session();
        // False covers both no capture to take and no session, so a script that polls this needs
        // another way out of its loop if the session may end.
        return s != nullptr && s->GetProfileSaveSlots().TakeCaptured();
    }
    uint64_t GetProfileEntityID(uint32_t player) override {
        TQMusicService* s = Session();
        // 0 is the answer without a session. EntityExists can check an id before it is used.
        return s != nullptr ? s->GetProfileEntityID(static_cast<int32_t>(player)) : 0;
    }
    tov::utf8string GetProfileName(uint32_t player) override {
        TQMusicService* s = Session();
        // The name is the label that the player inputs keep for the player; it is not read from
        // the profile's entity.
        return s != nullptr ? s->GetPlayerInputs().GetPlayerLabel(static_cast<int32_t>(player))
                            : tov::utf8string();
    }
    bool EntityExists(uint64_t entityId) override {
        TQMusicService* s = Session();
        tun::EntityManager* entities = s != nullptr ? s->GetEntityManager() : nullptr;
        // Needs the session's entity manager as well as the id; without one, every id reads as not
        // existing.
        return entities != nullptr && entities->LookupEntity(entityId) != nullptr;
    }

    bool HasOnlineService() override { return TQOnlineService::GetOnlineService() != nullptr; }
    // Ready and present are two questions: this one asks whether the platform service is active,
    // HasPlatform below just whether its object exists.
    bool IsPlatformReady() override { return TQIsPlatformServiceActive(); }
    bool HasPlatform() override { return TQSteamService::GetInstance() != nullptr; }
    // The script asks for the board's first page.
    void RequestPlatformLeaderboard(const tov::utf8string& id, const char* scope, const char* kind,
                                    bool) override {
        (void)TQRequestPlatformLeaderboard(id.c_str(), scope, kind, 1);
    }
    void RequestLeaderboard(const char* kind, uint32_t requester, const tov::utf8string& id,
                            const char* scope, bool) override {
        // The general online service is asked for here, not the base one that the feeds and
        // achievements use, so HasOnlineService is no promise that this request goes out. The
        // closing 1 is the page, as in the platform request above.
        if (TQOnlineService_General* online = TQOnlineService_General::GetGeneralService()) {
            (void)online->RequestLeaderboardData(kind, requester, id.c_str(), scope, 1);
        }
    }
    tov::utf8string GetMinigameBoardName(TQGame* game) override {
        auto* minigame = dynamic_cast<TQMinigame*>(game);
        // An empty text means that the game is no minigame, or that there is no game.
        return minigame != nullptr ? tov::utf8string(minigame->GetScoreKey()) : tov::utf8string();
    }
    tov::utf8string GetArrangementIdText(TQGame* game) override {
        TQGame_PlaySong* song = TQSongGameOf(game);
        // An empty text means that the game is not a song game.
        return song != nullptr ? song->GetArrangementId().ToString() : tov::utf8string();
    }
    void UnlockAchievement(uint32_t player, int32_t achievement) override {
        // Goes to the platform directly. StackAchievement and ObtainStackedAchievements below go
        // to the online service instead and belong together, so an achievement unlocked here takes
        // no part in that stack.
        if (TQSteamService* platform = TQSteamService::GetInstance()) {
            (void)platform->ObtainAchievement(player, achievement);
        }
    }
    void StackAchievement(uint32_t player, int32_t achievement) override {
        if (TQOnlineService* online = TQOnlineService::GetOnlineService()) {
            (void)online->StackAchievement(player, achievement);
        }
    }
    void ObtainStackedAchievements(uint32_t player) override {
        if (TQOnlineService* online = TQOnlineService::GetOnlineService()) {
            (void)online->ObtainStackedAchievements(player);
        }
    }
    void ReloadActivityFeeds() override {
        // The online service's feeds are separate from the platform's: this reloads the first
        // kind, and ReloadPlatformFeeds below rewinds the second. A script that wants both must
        // call both.
        if (TQOnlineService* online = TQOnlineService::GetOnlineService())
            (void)online->ReloadActivityFeeds();
    }
    void ReloadPlatformFeeds() override {
        if (TQSteamService* platform = TQSteamService::GetInstance())
            platform->RewindActivityFeed();
    }
    void PublishFeed(const tov::utf8string& text) override {
        if (TQOnlineService* online = TQOnlineService::GetOnlineService()) {
            // The text is appended to the pending feeds, so the return of this call does not mean
            // that it has been sent.
            online->AppendPendingFeed(text.c_str());
        }
    }
};

// The five hosts of note detection. Measurements are copied through the
// detector's own locked queries (its properties take the locks they need;
// frames are copied under the frame lock).
class ProgramDetection : public ITQScriptDetection {
public:
    // The precision tuner's window while a script has it on.
    static constexpr int32_t kPrecisionWindow = 8192;

    // Takes a slot and not a host index, and so does not pass through Host() and its range test.
    int32_t GetInputCode(int32_t slot) override { return TQGetInputCode(slot); }
    bool Read(int32_t index, TQDetectorReading& r) override {
        TQNoteDetectionHost* host = Host(index);
        TQNoteDetector* detector = host != nullptr ? host->GetDetector() : nullptr;
        // False comes before the first write to r, so a failed read leaves the reading as the
        // caller made it.
        if (detector == nullptr) return false;
        // One copy serves all the fields taken from the current frame, so volume, pitch and note
        // belong together. The values asked from the detector itself take their own locks and may
        // already belong to a later frame.
        const TQNoteFrame current = detector->CopyCurrentFrame();
        r.volume = current.volume;
        r.volumePercent = current.volPercentAboveFloor;
        r.volPercent = detector->GetProperty("volPercent", "");
        r.highestVolume = detector->GetHighestVolume();
        r.tuningPitch = detector->GetTuningPitch();
        r.quickTuningPitch = current.quickTuningPitch;
        r.maxAutocorrelation = current.maxSalience;
        r.noteId = current.loudestNote;
        r.chord = current.severalStrongPeaks != 0;
        // GetProperty answers with a float for every property; a flag such as this one is true for
        // anything but 0.
        r.onset = detector->GetProperty("onset", "") != 0.0f;
        r.ringingNote = current.sustainNote;
        r.pumpMeterValue = detector->GetPumpMeter().GetPercent();
        r.usesPrecisionTuner = host->IsTunerFed();
        // A host may have no tuner. The tuner's pitch and volume then keep whatever r held on
        // entry, so the caller should start from a fresh reading.
        if (TQPrecisionTuner* tuner = host->GetTuner()) {
            r.tunerPitch = tuner->GetPitch();
            r.tunerVolume = tuner->GetVolume();
        }
        // The newest frame may be copied only when the history holds one; index 0 is the newest.
        // Without a history the frame fields stay unwritten, and hasFrame tells the script so.
        r.hasFrame = detector->GetHistoryCount() > 0;
        if (r.hasFrame) {
            const TQNoteFrame newest = detector->CopyHistoryFrame(0);
            r.framePitch = newest.tuningPitch;
            r.frameVolume = newest.volume;
            // The clamp keeps the loop inside the frame's peak array: a count of -1 gives no
            // peaks, and one above kMaxPeaks gives kMaxPeaks.
            const int32_t count = std::clamp(newest.peakCount, 0, TQNoteFrame::kMaxPeaks);
            for (int32_t i = 0; i < count; ++i) {
                // Peaks are appended, not replaced, so r must come in with an empty list or old
                // peaks stay in front of the new ones.
                r.framePeaks.push_back({newest.peaks[i].note, newest.peaks[i].level});
            }
        }
        r.recordingAllowed = host->IsRecordingAllowed();
        return true;
    }
    void SetRecordingAllowed(int32_t index, bool allowed) override {
        TQNoteDetectionHost* host = Host(index);
        if (host == nullptr) return;
        host->SetRecordingAllowed(allowed);
        // The recorder is ensured when recording is allowed, after the flag is set. Turning
        // recording off changes just the flag and leaves any recorder where it is.
        if (allowed) host->EnsureRecorder();
    }
    void AllowPlayback(int32_t index, bool allowed) override {
        if (TQNoteDetectionHost* host = Host(index)) host->SetPlaybackAllowed(allowed);
    }
    void StartCalibration(int32_t index) override {
        if (TQNoteDetectionHost* host = Host(index)) host->StartCalibration();
    }
    float AverageTuningPitch(int32_t index, int32_t count, int32_t start, bool requireAll,
                             bool requireStable) override {
        TQNoteDetector* detector = Detector(index);
        // Mind the order of the two numbers: the pitch call takes count and then start, the volume
        // call below takes start and then count. Both are int32_t, so the compiler does not catch
        // a swap. Without a detector the answer is -2, not the 0 that the volume gives.
        return detector != nullptr
                   ? detector->GetAverageTuningPitch(count, start, requireAll, requireStable)
                   : -2.0f;
    }
    float AverageVolume(int32_t index, int32_t count, int32_t start) override {
        TQNoteDetector* detector = Detector(index);
        return detector != nullptr ? detector->GetAverageVolume(start, count) : 0.0f;
    }
    bool MatchChord(int32_t index, const int32_t notes[6], int32_t mode) override {
        TQNoteDetector* detector = Detector(index);
        bool anyNote = false;
        // The 6 is the length of the notes array, which the parameter's type does not enforce.
        // MatchChord also reports through anyNote, but the script has no place for it and it is
        // dropped.
        return detector != nullptr && TQNoteDetector::MatchChord(*detector, notes, 6, mode, anyNote);
    }
    bool IsHarmonicPlayed(int32_t index, int32_t a, int32_t b, int32_t flag) override {
        TQNoteDetector* detector = Detector(index);
        // The detector stands third here, after the two numbers, unlike in MatchChord, where it
        // comes first.
        return detector != nullptr && TQNoteDetector::IsHarmonicDetected(a, b, *detector, flag);
    }
    void SetUsePrecisionTuner(int32_t index, bool on) override {
        TQNoteDetectionHost* host = Host(index);
        if (host == nullptr) return;
        // The feed is switched even where the host has no tuner, so IsUsingPrecisionTuner can
        // answer true while there is nothing to size.
        host->SetTunerFeed(on);
        TQPrecisionTuner* tuner = host->GetTuner();
        // The window is 8192 while on and 0 while off, and SetSize is skipped when the tuner
        // already has that size, so a script may repeat the call. The inner parentheses are
        // needed: without them the size would be compared with on, and the comparison would choose
        // the number.
        if (tuner != nullptr && tuner->GetSize() != (on ? kPrecisionWindow : 0)) {
            tuner->SetSize(on ? kPrecisionWindow : 0);
        }
    }
    bool IsUsingPrecisionTuner(int32_t index) override {
        TQNoteDetectionHost* host = Host(index);
        return host != nullptr && host->IsTunerFed();
    }
    float GetProperty(int32_t index, const char* name, const char* value) override {
        TQNoteDetector* detector = Detector(index);
        return detector != nullptr ? detector->GetProperty(name, value) : 0.0f;
    }
    float GetChordProperty(int32_t index, const char* name, const int32_t notes[6]) override {
        TQNoteDetector* detector = Detector(index);
        // Without a detector the answer is -1, while GetProperty above gives 0; a caller that
        // tests for a missing detector must know which of the two it asked.
        return detector != nullptr ? detector->GetChordProperty(name, notes) : -1.0f;
    }
    void InitPumpMeter(int32_t index, float, float, float, float) override {
        // The script's four numbers are not passed on; all that happens is a reset of the
        // detector's own meter.
        if (TQNoteDetector* detector = Detector(index)) detector->GetPumpMeter().Reset();
    }
    int32_t CountConnectedInputs() override { return TQCountConnectedInputs(); }

private:
    static TQNoteDetectionHost* Host(int32_t index) {
        // The sign is tested before the cast, since -1 would turn into 4294967295. GetByIndex is
        // reached only when hosts exist; an index that is too high is left to it, and callers test
        // the result for null.
        return index >= 0 && TQNoteDetectionHost::HostsExist()
                   ? TQNoteDetectionHost::GetByIndex(static_cast<unsigned>(index))
                   : nullptr;
    }
    // For the queries that need the detector alone. Null means no host at the index or a host
    // without a detector, and callers do not tell the two apart.
    static TQNoteDetector* Detector(int32_t index) {
        TQNoteDetectionHost* host = Host(index);
        return host != nullptr ? host->GetDetector() : nullptr;
    }
};

}  // namespace

// Fills every port with the program's own object. These look up the session and the services when
// a script calls them, not here, so the world can be built before a session exists.
TQProgramScriptWorld::TQProgramScriptWorld() {
    m_presentation.reset(new TQProgramPresentation());
    m_detection.reset(new ProgramDetection());
    m_scene.reset(new ProgramScene());
    m_options.reset(new ProgramOptions());
    m_progression.reset(new ProgramProgression());
    m_sound.reset(new ProgramSound());
    m_tones.reset(new ProgramTones());
    m_session.reset(new ProgramSession());
    m_application.reset(new ProgramApplication());
}

bool TQHasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset, and either one is enough: an empty DISPLAY
    // with WAYLAND_DISPLAY at "wayland-0" gives true. This reads the environment and does not try
    // to connect.
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

// True means that the process was started, not that a page opened: the exit status read when the
// child is reaped is dropped. The list of children is static and has no lock, so calls must come
// from one thread at a time.
bool TQSpawnBrowser(const char* url) {
    // xdg-open may wait for the browser; the call returns at once, and the
    // children of earlier calls are reaped as they end, never anyone else's.
    static std::vector<pid_t> running;
    std::erase_if(running, [](pid_t pid) {
        int status = 0;
        // With WNOHANG, 0 means that the child still runs, and it stays in the list. Its pid means
        // that it has ended and is now reaped; -1 means that there is no such child to wait for.
        // Both of these take it off the list.
        return waitpid(pid, &status, WNOHANG) != 0;
    });
    // A writable array, because the argument list takes char* and a string literal is const. The
    // url needs its const_cast for the same reason; posix_spawnp does not change the texts.
    char program[] = "xdg-open";
    char* arguments[] = {program, const_cast<char*>(url), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number itself, so 0 is success. On failure child holds no
    // usable pid and must not enter the list, where waitpid would later be asked about it.
    if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0) return false;
    running.push_back(child);
    return true;
}
