// Stand-in of the menu flows until the flow components are built.
// The headless run's flow.
#include "Application/Win32/standins/HeadlessFlowService.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Application/Win32/content/SongManifestRecords.h"
#include "Application/Win32/headless/HeadlessInput.h"
#include "Application/Win32/headless/HeadlessMinigamePlayer.h"
#include "Application/Win32/session/songs/SessionResults.h"
#include "Application/Win32/headless/WholeFile.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/run/HeadlessHighway.h"
#include "Application/Win32/run/HeadlessSongPorts.h"
#include "Application/Win32/run/HeadlessVenue.h"
#include "Application/Win32/run/HeadlessVocals.h"
#include "Application/Win32/script/ScriptBuiltin.h"
#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/SessionSongTone.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/career/SessionEvents.h"
#include "Application/Win32/session/career/SessionPlayNext.h"
#include "game/career/playnext/TQCareerRecordModels.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/inputs/SessionCalibration.h"
#include "Application/Win32/session/inputs/SessionPlayerOptions.h"
#include "Application/Win32/session/inputs/SessionSongInput.h"
#include "Application/Win32/session/music/MinigameServices.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionShowLights.h"
#include "game/presentation/cameras/Camera.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/highway/HighwayPresentationWorld.h"
#include "game/presentation/render/RenderFrame.h"
#include "game/ui/service/GFxActionscript.h"
#include "game/ui/service/GFxModels.h"
#include "Application/Win32/run/HeadlessCameraRig.h"
#include "Application/Win32/startup/NativePaths.h"
#include "audio/input/SoundCapture.h"
#include "Application/Win32/profiles/ProfileEntities.h"
#include "Application/Win32/run/BlockCommandService.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "data/modules/TQModulePorts.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/baseball/BaseballGame.h"
#include "game/minigames/bomb/BombDefuserGame.h"
#include "game/minigames/chordshooter/ChordTapperGame.h"
#include "game/minigames/climber/ScaleClimberGame.h"
#include "game/minigames/slider/SuperSliderGame.h"
#include "game/minigames/geese/GeeseGame.h"
#include "game/minigames/supergeese/SuperGeeseGame.h"
#include "game/minigames/lanedash/TrackFieldGame.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/NoteDetector.h"
#include "game/online/platform/LeaderboardBridge.h"
#include "game/online/service/OnlineService.h"
#include "game/play/ChordTeacherGame.h"
#include "game/play/FirstExperienceGame.h"
#include "game/play/Game.h"
#include "game/play/IntroGame.h"
#include "game/play/PlaySongTunerGame.h"
#include "game/play/ReplayGame.h"
#include "game/play/RiffAcceleratorGame.h"
#include "game/play/RiffFreeSpeedGame.h"
#include "game/play/RiffGame.h"
#include "game/play/RiffLevellerGame.h"
#include "game/play/SongData.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongFlowGame.h"
#include "game/play/SplitGame.h"
#include "game/play/TechniquesGame.h"
#include "game/play/TunerGame.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/World/EntityLoaderService.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(HeadlessFlowService, tov::ISystemService)

namespace {

constexpr const char* kBehaviorSource = "HeadlessFlow";
// Frames the end of a run waits for the autosave of its song.
constexpr uint32_t kMaxQuitWait = 600;
// The wait for the leaderboards' answers: past the platform's 10 s download
// time-out, in master seconds and in frames (a stepped clock may crawl).
constexpr double kMaxLeaderboardWait = 12.0;
constexpr uint32_t kMaxLeaderboardFrames = 20000;
// Seconds of the master clock a run waits for the command's block and the
// menus' sign-in.
constexpr double kMaxSignInWait = 60.0;
// Music manager: the game plays the arrangement's own input event and tone.
constexpr uint32_t kArrangementToneSetting = 0xC94146B3;

// The models of the players' records the content brings, in Data\Models.
constexpr const char* kRecordModelNames[] = {"TQProfileContainer", "TQProfile", "TQSongSaves",
                                             "TQSongSave", "TQPhraseSave"};

// The scripts' models. Every property the session reads has its id here; the
// behaviours are the events the session and the games raise, answered by
// writing them to the log.
constexpr const char* kModels[] = {
    R"(<model id="0x7E5A0001" name="TQGame">
         <behavior id="0x7E5A1001" name="OnUnitTestEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1009" name="OnTunerTick" type="C" source="HeadlessFlow"/>
       </model>)",
    R"(<model id="0x7E5A0002" name="TQMusicManager">
         <property id="0x69FF6F94" name="SessionHold" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x89C35E60" name="ShowAllSongs" type="Boolean"><set value="false"/></property>
         <property id="0xD54B3969" name="ArrangementID" type="String">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x26F63969" name="ArrangementIDIndexOne" type="String">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x8E7B2F2B" name="ArrangementKey" type="String">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x80E53ECC" name="ChordEarly" type="Float32"><set value="-0.15"/></property>
         <property id="0x789B7336" name="ChordLate" type="Float32"><set value="0.15"/></property>
         <property id="0x78F1843C" name="SingleEarly" type="Float32"><set value="-0.15"/></property>
         <property id="0x84D6B564" name="SingleLate" type="Float32"><set value="0.15"/></property>
         <property id="0xE0632F8B" name="AnchorLead" type="Float32"><set value="0.5"/></property>
         <property id="0xEC1544F0" name="AnchorBlend" type="Float32"><set value="0.5"/></property>
         <property id="0x466EFB43" name="AnchorHighlight" type="Boolean"><set value="true"/></property>
         <property id="0xEDF53E7A" name="DynamicDifficulty" type="Boolean"><set value="true"/></property>
         <property id="0xC94146B3" name="ArrangementTone" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0x667F1257" name="LevelUpAccuracy" type="Float32"><set value="1.0"/></property>
         <property id="0x44EE60C3" name="FailAccuracy" type="Float32"><set value="0.5"/></property>
         <property id="0xAD1DD6B6" name="HardFailAccuracy" type="Float32"><set value="0.25"/></property>
         <property id="0x9128EC69" name="ProfileContainer" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0xDD9FFE91" name="Preloader" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <!-- The career event being played, or none. -->
         <property id="0xA610BA18" name="CurrentEvent" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <behavior id="0x7E5A1002" name="SelectShippingProfile" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1003" name="OnGameSaveBegin" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1004" name="OnGameSaveEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1005" name="PauseGame" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1006" name="ResumeGame" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1007" name="RefreshUIProfileInfo" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1008" name="AddSong" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A10F0" name="UpdateCrowdMinimumDensity" type="C" source="HeadlessFlow"/>
       </model>)",
    R"(<model id="0x7E5A0003" name="HeadlessSessionHold">
         <property id="0xBC996E25" name="HoldFrame" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0x09D1FC6D" name="AdvancedUnitTest" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0x1E47D483" name="PauseReasons" type="SInt32"><set value="0"/></property>
         <property id="0x237130B1" name="TwoPlayerGame" type="Boolean"><set value="false"/></property>
         <!-- A minigame leaves its loading screen once its world is in;
              nothing of a headless run is still loading. -->
         <property id="0x825139D5" name="StillLoading" type="Boolean"><set value="false"/></property>
         <!-- The game a game hands the session over to at its end. -->
         <property id="0x1DDD12C2" name="NextGame" type="String">
           <set value=""/><trait value="Mutable"/></property>
         <!-- A minigame waits for its world: this service starts one only
              once the block has added its entities. -->
         <property id="0x825139D5" name="StillLoading" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
       </model>)",
    // The preloader tells the profiles they may load and save (the profile
    // container, the profile and the song records are the content's models).
    R"(<model id="0x7E5A0005" name="HeadlessPreloader">
         <property id="0xA6669130" name="ProfilesReady" type="Boolean"><set value="true"/></property>
       </model>)",
    // The behaviours the song flow's action control raises (its per-frame
    // ticks left out of the log).
    R"(<model id="0x7E5A0006" name="TQGameActionControl">
         <behavior id="0x7E5A1010" name="OnActionsGameStart" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1011" name="OnGameSongStart" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1012" name="PreprocessControlActions" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1013" name="DoControlAction" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1014" name="OnGamePause" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1015" name="OnGameResume" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1016" name="OnActionsGameEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1017" name="OnActionsGameStop" type="C" source="HeadlessFlow"/>
       </model>)",
    // The highway's marker of a fret zone the hand must reach (a content's
    // own model of the id comes first).
    R"(<model id="0xFAFBBCBF" name="HeadlessZoneMarker"/>)",
    R"(<model id="0x7E5A0004" name="HeadlessGame">
         <mixin id="0x7E5A0001" name="TQGame"/>
         <mixin id="0x7E5A0006" name="TQGameActionControl"/>
         <property id="0xAAD2819D" name="Cameras" type="AssocEntityRef"><trait value="Mutable"/></property>
         <property id="0x9C49D247" name="PhraseBarShown" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0xFAF6BA58" name="PhraseBarFollowsTime" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0xD3FB9FD6" name="BoundCamera" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0xA572A883" name="PlayerOne" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0xA571A883" name="PlayerTwo" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0xDE93D2AC" name="SimplePlayLimit" type="Float32">
           <set value="0"/><trait value="Mutable"/></property>
         <property id="0x44A57441" name="AdvancedPlayLimit" type="Float32">
           <set value="0"/><trait value="Mutable"/></property>
         <property id="0x0D39E47F" name="StartPhaseDuration" type="Float32">
           <set value="0"/><trait value="Mutable"/></property>
         <property id="0x1834973E" name="PlayPhaseDuration" type="Float32">
           <set value="0"/><trait value="Mutable"/></property>
         <property id="0xF089B3FE" name="TuningFinished" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0xE3DD653A" name="TuningNeeded" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0x5A1FC3F7" name="TotalScore" type="Float64">
           <set value="0"/><trait value="Mutable"/></property>
         <!-- The song the calibration play measures over, by display name. -->
         <property id="0x4DFF0FDE" name="CalibrationSong" type="String">
           <set value=""/><trait value="Mutable"/></property>
         <!-- The note highway spawns its fret markers for a named noteway. -->
         <property id="0x816838A8" name="NotewayName" type="String">
           <set value="Noteway"/></property>
         <behavior id="0x7E5A1001" name="OnUnitTestEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1009" name="OnTunerTick" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1018" name="OnEndOfSong" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1019" name="OnLoadingCompletedEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A101A" name="OnFreeze" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A101B" name="OnUnfreeze" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A101C" name="OnCountDownEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A101D" name="OnVocalsGameStart" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A101E" name="OnVocalsMessage" type="C" source="HeadlessFlow"/>
         <!-- The riff games' progress (not their per-frame updates). -->
         <behavior id="0x7E5A1040" name="OnLevellerIntro" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1041" name="OnLevellerPerformanceTooManyError" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1042" name="OnLevellerPerformanceMaxed" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1043" name="OnLevellerPerformanceSuccess" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1044" name="OnLevellerPerformanceIncomplete" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1045" name="OnFreeSpeedPerformanceFailed" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1046" name="OnMasteryLevelChanged" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1047" name="OnAcceleratorPerformanceFirst" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1048" name="OnAcceleratorPerformanceTooManyError" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1049" name="OnAcceleratorPerformanceFirstEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A104A" name="OnAcceleratorPerformanceSuccess" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A104B" name="OnAcceleratorPerformanceFailed" type="C" source="HeadlessFlow"/>
         <!-- A mixin lends its name as a behaviour owner, not its behaviours. -->
         <behavior id="0x7E5A1010" name="OnActionsGameStart" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1011" name="OnGameSongStart" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1012" name="PreprocessControlActions" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1013" name="DoControlAction" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1014" name="OnGamePause" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1015" name="OnGameResume" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1016" name="OnActionsGameEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1017" name="OnActionsGameStop" type="C" source="HeadlessFlow"/>
       </model>)",
};

constexpr const char* kEventNames[] = {"OnUnitTestEnd",      "SelectShippingProfile", "OnGameSaveBegin",
                                       "OnGameSaveEnd",      "AddSong",               "OnTunerTick",
                                       "OnEndOfSong",        "OnActionsGameStart",    "OnGameSongStart",
                                       "OnGamePause",        "OnGameResume",          "OnActionsGameEnd",
                                       "OnActionsGameStop",  "OnLoadingCompletedEnd", "OnFreeze",
                                       "OnUnfreeze",         "OnCountDownEnd",
                                       "OnVocalsGameStart"};
// The riff games' progress (not their per-frame updates).
constexpr const char* kRiffEventNames[] = {
    "OnLevellerIntro",
    "OnLevellerPerformanceTooManyError",
    "OnLevellerPerformanceMaxed",
    "OnLevellerPerformanceSuccess",
    "OnLevellerPerformanceIncomplete",
    "OnFreeSpeedPerformanceFailed",
    "OnMasteryLevelChanged",
    "OnAcceleratorPerformanceFirst",
    "OnAcceleratorPerformanceTooManyError",
    "OnAcceleratorPerformanceFirstEnd",
    "OnAcceleratorPerformanceSuccess",
    "OnAcceleratorPerformanceFailed"};
// Behaviours whose argument names a chart action; the log says which.
constexpr const char* kActionEventNames[] = {"PreprocessControlActions", "DoControlAction"};

}  // namespace

// The scene of a game without a highway: entities shown and hidden through
// the session; no renderer clears a background in a headless build.
class HeadlessGameScene : public ITQGameScene {
public:
    void SetEntityShown(tun::EntityID entity, bool shown) override {
        if (TQMusicService* session = TQMusicService::GetSession())
            session->SetEntityShown(entity, shown);
    }
};

namespace {

// A split game's player entities, which its halves play on.
tun::EntityID g_playerEntities[2] = {0, 0};

// " of player N" for a split game's player entity; empty for others.
tov::utf8string PlayerOf(tun::Entity* entity) {
    for (int32_t i = 0; i < 2; ++i) {
        if (entity != nullptr && g_playerEntities[i] != 0 && entity->GetID() == g_playerEntities[i])
            return tov::utf8string(tov::utf8string::kFormatted, " of player %d", i + 1);
    }
    return tov::utf8string();
}

void LogEvent(tun::Entity* entity, tov::DataStream*) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    const tun::BehaviorDescriptor* behavior =
        running != nullptr ? running->GetCurrentBehavior() : nullptr;
    TOV_LOG(tov::kLogLvl0, "headless: %s%s heard %s",
            entity != nullptr && entity->GetModel() != nullptr
                ? entity->GetModel()->GetName().c_str()
                : "?",
            PlayerOf(entity).c_str(), behavior != nullptr ? behavior->GetName().c_str() : "?");
    // The scripts answer the end of a test run with its result file.
    if (behavior != nullptr && behavior->GetName() == "OnUnitTestEnd") {
        if (TQMusicService* session = TQMusicService::GetSession()) session->EndUnitTest();
    }
}

// A test run's play limit, as the scripts would give it to the game entity:
// "UnitTest.PlayLimit" seconds for the play limits of both kinds and for
// each of the two phases (from the start to the song, and of the song).
// False when the setting is no finite number of seconds from 0 to 1e6.
bool WriteTestPlayLimit(tov::ServiceManager* services, tun::Entity* game) {
    auto* config =
        services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    const tov::utf8string text =
        config != nullptr ? config->GetValueString("UnitTest.PlayLimit") : tov::utf8string();
    if (text.empty() || game == nullptr) return true;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0 ||
        seconds > 1.0e6) {
        return false;
    }
    const float limit = float(seconds);
    for (uint32_t id : {kSimplePlayLimitProperty, kAdvancedPlayLimitProperty,
                        kStartPhaseDurationProperty, kPlayPhaseDurationProperty})
        game->SetPropertyValue(id, &limit, tun::Float32Type::kDataType);
    return true;
}

// A chart action's behaviour: its name (after the time, for the preprocessing).
void LogActionEvent(tun::Entity* entity, tov::DataStream* arguments) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    const tun::BehaviorDescriptor* behavior =
        running != nullptr ? running->GetCurrentBehavior() : nullptr;
    const bool timed = behavior != nullptr && behavior->GetName() == "PreprocessControlActions";
    uint32_t pattern = 0;
    float time = 0.0f;
    tov::utf8string name;
    if (arguments != nullptr) {
        if (timed && arguments->ReadUInt32(pattern)) std::memcpy(&time, &pattern, sizeof(time));
        arguments->ReadString(name);
    }
    TOV_LOG(tov::kLogLvl0, "headless: %s%s heard %s %s%s",
            entity != nullptr && entity->GetModel() != nullptr
                ? entity->GetModel()->GetName().c_str()
                : "?",
            PlayerOf(entity).c_str(), behavior != nullptr ? behavior->GetName().c_str() : "?",
            name.c_str(),
            timed ? tov::utf8string(tov::utf8string::kFormatted, " at %.3f", double(time)).c_str()
                  : "");
}

// The crowd's minimum density after a song, with its one 32-bit value.
void LogCrowdDensity(tun::Entity*, tov::DataStream* arguments) {
    int32_t value = 0;
    const bool read = arguments != nullptr && arguments->ReadInt32(value);
    TOV_LOG(tov::kLogLvl0, "headless: TQMusicManager heard UpdateCrowdMinimumDensity %s",
            read ? tov::utf8string(tov::utf8string::kFormatted, "%d", value).c_str() : "(no value)");
}

// The vocals' summary: the notes since the last one and how much of them
// was sung.
void LogVocalsMessage(tun::Entity* entity, tov::DataStream* arguments) {
    int32_t notes = 0, percent = 0;
    if (arguments == nullptr || !arguments->ReadInt32(notes) || !arguments->ReadInt32(percent))
        return;
    TOV_LOG(tov::kLogLvl0, "headless: %s%s heard OnVocalsMessage: %d notes, %d %% sung",
            entity != nullptr && entity->GetModel() != nullptr
                ? entity->GetModel()->GetName().c_str()
                : "?",
            PlayerOf(entity).c_str(), notes, percent);
}

tun::EntityPtr Spawn(tun::FlatModelManager& models, tun::EntityManager& entities,
                     const char* modelName) {
    tun::EntityPtr entity = models.FactoryEntity(modelName, 0, true);
    if (entity == nullptr || !entities.AddEntity(entity, nullptr)) return nullptr;
    return entity;
}

}  // namespace

HeadlessFlowService::HeadlessFlowService(const tov::utf8string& gameTypes)
    : m_follows(gameTypes.empty()) {
    m_priority = kPriority;
    if (m_follows) m_step = Step::kFollow;
    // "A,B": the first now, the rest in order. An empty name between commas
    // stays in the chain, so that the run fails naming no game of type "".
    const std::string text = gameTypes.c_str();
    size_t begin = 0;
    while (!m_follows) {
        const size_t comma = text.find(',', begin);
        const std::string name = text.substr(begin, comma - begin);
        if (begin == 0)
            m_gameType = name.c_str();
        else
            m_chain.emplace_back(name.c_str());
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
}

void HeadlessFlowService::FollowHandOver() {
    TQMusicService* session = TQMusicService::GetSession();
    tun::Entity* hold = session != nullptr ? session->GetSecondEntity() : nullptr;
    tov::utf8string next;
    if (hold == nullptr ||
        hold->GetPropertyValue(TQGame_PlaySong_Techniques::kNextGameProperty, &next,
                               tun::StringType::kDataType) != 0 ||
        next.empty())
        return;
    const tov::utf8string none;
    hold->SetPropertyValue(TQGame_PlaySong_Techniques::kNextGameProperty, &none,
                           tun::StringType::kDataType);
    // A chain named on the command line goes first: the hand-over follows it.
    TOV_LOG(tov::kLogLvl0, "headless: game %s hands over to %s", m_gameType.c_str(), next.c_str());
    std::printf("%s hands over to %s\n", m_gameType.c_str(), next.c_str());
    std::fflush(stdout);
    m_chain.push_back(next);
}

void HeadlessFlowService::ResetForNextGame() {
    m_gameType = m_chain.front();
    m_chain.erase(m_chain.begin());
    m_tuningFrames = 0;
    m_playStart = -1.0f;
    m_load.reset();
    m_lastSongTime = 0.0f;
    m_inputGameStart = -1.0;
    m_nextReport = 0.0;
    m_heldNote = -1;
    m_stableNote = -1;
    m_songTimeStarted = false;
    m_stopping = false;
    m_quitWait = 0;
    m_minigamePlayed = false;
    m_roundsDone = 0;
    m_minigameState = 0;
    m_minigameStart = -1.0;
    m_lastRoundAt = 0.0;
    m_minigameExited = false;
}

bool HeadlessFlowService::MenusEndTheRun() {
    TQMusicService* session = TQMusicService::GetSession();
    tun::Entity* manager = session != nullptr ? session->GetMusicManagerEntity() : nullptr;
    bool menus = false;
    return manager != nullptr &&
           manager->GetPropertyValue(kMenusEndTheRunProperty, &menus, tun::BooleanType::kDataType) == 0 &&
           menus;
}

void HeadlessFlowService::ResetForMenus() {
    TOV_LOG(tov::kLogLvl0, "headless: the menus are back; the run ends by their Quit");
    m_step = Step::kFollow;
    m_gameSeen = false;
    m_tuningFrames = 0;
    m_playStart = -1.0f;
    m_load.reset();
    m_lastSongTime = 0.0f;
    m_songTimeStarted = false;
    m_stopping = false;
    m_quitWait = 0;
    m_boardsStart = -1.0;
}

HeadlessFlowService::~HeadlessFlowService() {
    TQMusicService* session = TQMusicService::GetSession();
    if (session != nullptr) session->SetCurrentGameObserver(nullptr);
    if (auto* port = dynamic_cast<TQSessionMinigameServices*>(GetMinigameServices());
        port != nullptr && m_hudLog != nullptr)
        port->SetHudListener(nullptr);
    if (m_hudLog != nullptr) std::fclose(m_hudLog);
}

int32_t HeadlessFlowService::OnShutdown() {
    if (GetManager() != nullptr) GetManager()->HoldInterrupt(false);
    if (m_listening) {
        if (DatabaseService* database = DatabaseService::Find(GetManager())) {
            database->UnregisterMessageHandler("UI", this);
            database->UnregisterMessageHandler("Leaderboard", this);
        }
        m_listening = false;
    }
    // The session shuts down after this service and still replaces games;
    // its objects that the ports made go back while it lives, since this
    // service's destructor comes after the session's.
    if (TQMusicService* session = TQMusicService::GetSession())
        session->SetCurrentGameObserver(nullptr);
    for (SongPortSet& set : m_ports)
        if (set.song != nullptr) set.song->ReleaseSessionObjects();
    for (std::unique_ptr<HeadlessHighway>& highway : m_highways)
        if (highway != nullptr) highway->Release();
    return tov::kStepComplete;
}

namespace {

// The chord's name, or its frets from the lowest string ("x" unplayed).
std::string ChordText(const TQSongData& chart, int32_t chordTemplate) {
    if (chordTemplate < 0 || size_t(chordTemplate) >= chart.chordTemplates.size()) return "";
    const TQChordTemplate& chord = chart.chordTemplates[size_t(chordTemplate)];
    if (chord.name[0] != '\0')
        return std::string(chord.name, strnlen(chord.name, sizeof(chord.name)));
    std::string frets;
    for (int32_t fret : chord.frets) frets += fret < 0 ? std::string("x") : std::to_string(fret);
    return frets;
}

// A text value inside double quotes, for CSV and JSON alike: quotes and
// backslashes escaped, control characters dropped.
std::string Quoted(const std::string& text, bool json) {
    std::string quoted = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '"') {
            quoted += json ? "\\\"" : "\"\"";
        } else if (c == '\\' && json) {
            quoted += "\\\\";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// One line (CSV) or object (JSON) per booked note: its time, string and
// fret (a chord: its name), whether it was hit, when the judge heard it and,
// for a miss the late window heard after all, how late it came.
// Written whole or not at all.
bool WriteNoteReport(const std::string& path, const TQSongData& chart,
                     const std::vector<TQNoteOutcome>& outcomes, std::string& error) {
    const bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
    std::string text = json ? "[\n" : "time,string,fret,chord,judged,heard,late\n";
    char line[512];
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const TQNoteOutcome& note = outcomes[i];
        const std::string chord = Quoted(ChordText(chart, note.chordTemplate), json);
        char heard[32] = "";
        if (note.heardAt >= 0.0f) std::snprintf(heard, sizeof(heard), "%.3f", double(note.heardAt));
        char late[32] = "";
        if (note.lateBy >= 0.0f) std::snprintf(late, sizeof(late), "%.3f", double(note.lateBy));
        if (json) {
            std::snprintf(line, sizeof(line),
                          "  {\"time\": %.3f, \"string\": %d, \"fret\": %d, \"chord\": %s, "
                          "\"judged\": \"%s\", \"heard\": %s, \"late\": %s}%s\n",
                          double(note.noteTime), note.string, note.fret, chord.c_str(),
                          note.hit ? "hit" : "miss", note.heardAt >= 0.0f ? heard : "null",
                          note.lateBy >= 0.0f ? late : "null", i + 1 < outcomes.size() ? "," : "");
        } else {
            std::snprintf(line, sizeof(line), "%.3f,%d,%d,%s,%s,%s,%s\n", double(note.noteTime),
                          note.string, note.fret, chord.c_str(), note.hit ? "hit" : "miss", heard,
                          late);
        }
        text += line;
    }
    if (json) text += "]\n";
    return TQWriteWholeFile(path, text, error);
}

}  // namespace

void HeadlessFlowService::Fail(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    TOV_LOG(tov::kLogErr0, "headless: %s", text);
    std::fprintf(stderr, "fretvault: %s\n", text);
    m_failed = true;
}

int32_t HeadlessFlowService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    for (tov::ClassID id : {TQMusicService::kClassID, tun::EntityManager::kClassID,
                            tun::FlatModelManager::kClassID}) {
        const int32_t state = services->GetSystemServiceState(id);
        if (state == 0 && m_follows) return tov::kStepComplete;  // no game can come
        if (state == 0) {
            TOV_LOG(tov::kLogErr0, "headless: service 0x%08X is missing", id);
            return tov::kStepFailed;
        }
        if (state < tov::kServiceInitialized) return tov::kStepPending;
    }
    if (auto* config = services->GetSystemServiceAs<tov::IConfigManager>()) {
        m_arrangement = config->GetValueString("Headless.Arrangement");
        m_arrangementGiven = !m_arrangement.empty();
        // The first experience plays its own song (the guitar's: a headless
        // run has no instrument's class to choose the bass's by).
        if (!m_arrangementGiven && (m_gameType == "TQGame_PlaySong_FirstExperience" ||
                                    m_gameType == "PlaySong_FirstExperience"))
            m_arrangement = TQGame_PlaySong_FirstExperience::kGuitarSong;
        // A take is heard; so is a live cable, which a run without takes
        // listens to unless the song plays itself.
        const bool takes = !config->GetValueString("Headless.Input").empty() ||
                           !config->GetValueString("Headless.Input2").empty() ||
                           !config->GetValueString("Headless.Mic").empty();
        m_instrumentHeard = !config->GetValueString("Headless.Input").empty() ||
                            (!takes && !config->IsTrue("TQ.EnableAutoPlay", false));
        m_report = config->GetValueString("Headless.Report");
        m_results = config->GetValueString("Headless.Results");
        const tov::utf8string command = config->GetValueString("Headless.StartCommand");
        if (!command.empty() && !ReadStartCommand(command.c_str())) return tov::kStepFailed;
        const tov::utf8string tuner = config->GetValueString("Headless.Tuner");
        if (!tuner.empty() && tuner != "pass" && tuner != "wait") {
            std::fprintf(stderr, "fretvault: Headless.Tuner takes pass or wait, not \"%s\"\n",
                         tuner.c_str());
            return tov::kStepFailed;
        }
        m_tunerPasses = tuner != "wait";
        const tov::utf8string tunerSeconds = config->GetValueString("Headless.TunerSeconds");
        if (!tunerSeconds.empty()) {
            char* end = nullptr;
            const double seconds = std::strtod(tunerSeconds.c_str(), &end);
            if (end == tunerSeconds.c_str() || *end != '\0' || !std::isfinite(seconds) ||
                seconds <= 0.0 || seconds > 1.0e6) {
                std::fprintf(stderr,
                             "fretvault: Headless.TunerSeconds takes a number of seconds above 0 "
                             "up to 1e6, not \"%s\"\n",
                             tunerSeconds.c_str());
                return tov::kStepFailed;
            }
            m_tunerSeconds = seconds;
        }
        if (!ReadMinigameSettings(*config)) return tov::kStepFailed;
    }
    TQMusicService::GetSession()->SetCurrentGameObserver(this);
    // The scripts hear the songs (AddSong) once they announce their music
    // manager, which is after this frame at the soonest.
    if (m_follows) ListSongs();
    return tov::kStepComplete;
}

void HeadlessFlowService::OnCurrentGameCreated(TQGame& game, const char* typeName) {
    const bool song = dynamic_cast<TQGame_PlaySong*>(&game) != nullptr ||
                      dynamic_cast<TQGame_Split*>(&game) != nullptr;
    if (m_follows) {
        // The scripts' game, followed from its start to its save.
        m_gameType = typeName != nullptr ? typeName : "";
        m_gameSeen = true;
        m_playStart = -1.0f;
        m_load.reset();
        m_lastSongTime = 0.0f;
        m_stopping = false;
        if (song && !ChooseScriptsArrangement()) return;
    } else if (song && !CheckArrangement()) {
        return;
    }
    // Two takes are two players who went through the two-player input
    // selection: both instruments keep their codes.
    if (HeadlessInputsInstalled(2)) {
        TQSetInputOverride(true);
        TQRefreshPlayerInputSlots();
    }
    InstallPorts(game);
}

bool HeadlessFlowService::IsCurrentGameStartAllowed(TQGame&) {
    const bool allowed = !m_waitForSongBank || m_songBankDone.load();
    // The game starts now: the loading indicator goes, as the flow scripts
    // say once their song game runs.
    if (allowed)
        if (TQMusicService* session = TQMusicService::GetSession())
            if (TQRenderFrame* frame = session->GetRenderFrame()) frame->SetPreLoadFinished(true);
    return allowed;
}

bool HeadlessFlowService::ChooseScriptsArrangement() {
    TQMusicService* session = TQMusicService::GetSession();
    tun::Entity* manager = session != nullptr ? session->GetMusicManagerEntity() : nullptr;
    if (!m_arrangementGiven) {
        // What the scripts chose, as the menus would, on their music manager.
        m_arrangement.clear();
        if (manager != nullptr)
            manager->GetPropertyValue(songprops::kArrangementIdOthers, &m_arrangement,
                                      tun::StringType::kDataType);
    }
    if (!CheckArrangement()) return false;
    TOV_LOG(tov::kLogLvl0, "headless: the scripts' game %s plays arrangement %s (%s)",
            m_gameType.c_str(), m_arrangement.c_str(),
            m_arrangementGiven ? "Headless.Arrangement" : "named by their music manager");
    NameArrangement();
    return true;
}

void HeadlessFlowService::ListSongs() {
    TQMusicService* session = TQMusicService::GetSession();
    DatabaseService* database = DatabaseService::Find(GetManager());
    TQSongDirectory* directory = session != nullptr ? session->GetSongDirectory() : nullptr;
    if (database != nullptr && directory != nullptr) {
        JSONObjectPtr songs = database->GetSongs();
        const size_t added = songs != nullptr ? TQAddSongManifestRecords(*directory, *songs) : 0;
        TOV_LOG(tov::kLogLvl0, "headless: %zu song records from the songs manifest", added);
    }
}

void HeadlessFlowService::NameArrangement() {
    TQMusicService* session = TQMusicService::GetSession();
    if (m_arrangement.empty() || session == nullptr) return;
    LoadSongBank(DatabaseService::Find(GetManager()));
    if (tun::Entity* manager = session->GetMusicManagerEntity()) {
        // A single player reads the arrangement of player index 0; a split
        // game's second player that of index 1, the same song.
        manager->SetPropertyValue(songprops::kArrangementIdOthers, &m_arrangement,
                                  tun::StringType::kDataType);
        manager->SetPropertyValue(songprops::kArrangementIdIndexOne, &m_arrangement,
                                  tun::StringType::kDataType);
        // An instrument that is heard plays through the arrangement's own
        // tone; without one (auto-play) there is nothing to hear.
        manager->SetPropertyValue(kArrangementToneSetting, &m_instrumentHeard,
                                  tun::BooleanType::kDataType);
    }
    // The calibration play names its song by display name on the game entity.
    tov::ID128 id;
    TQSongDirectory* directory = session->GetSongDirectory();
    const TQArrangementInfo* record =
        directory != nullptr && id.FromGUIDString(m_arrangement) ? directory->FindArrangement(id)
                                                                 : nullptr;
    auto* entities = GetManager()->GetSystemServiceAs<tun::EntityManager>();
    tun::Entity* game =
        entities != nullptr && m_gameEntityId != 0 ? entities->LookupEntity(m_gameEntityId) : nullptr;
    if (record != nullptr && game != nullptr)
        game->SetPropertyValue(TQGame_PlaySong_Tuner::kArrangementKeySource, &record->displayName,
                               tun::StringType::kDataType);
}

void HeadlessFlowService::LoadSongBank(DatabaseService* database) {
    // As the scripts do before a song starts: its bank, by the key the
    // songs manifest gives it.
    JSONObjectPtr songs = database != nullptr ? database->GetSongs() : JSONObjectPtr();
    tov::utf8string key;
    AudioService* audio = TQMusicService::GetAudioService();
    if (songs == nullptr || audio == nullptr ||
        !TQFindSongKey(*songs, m_arrangement.c_str(), key)) {
        return;
    }
    const tov::utf8string bank(tov::utf8string::kFormatted, "Song_%s.bnk", key.c_str());
    m_songBankDone.store(false);
    const int32_t answer = audio->LoadBank(bank.c_str(), &OnSongBankLoaded, this);
    if (answer == kBankLoadStarted) {
        m_waitForSongBank = true;
    } else if (answer != kBankAlreadyLoaded) {
        TOV_LOG(tov::kLogErr0, "headless: no sound bank %s: the song plays silent", bank.c_str());
    }
}

// The engine's bank thread.
void HeadlessFlowService::OnSongBankLoaded(const char*, int32_t, void* cookie) {
    static_cast<HeadlessFlowService*>(cookie)->m_songBankDone.store(true);
}

bool HeadlessFlowService::FollowSongGame() {
    TQMusicService* session = TQMusicService::GetSession();
    const std::vector<TQGame_PlaySong*> songs = CurrentSongGames();
    if (session == nullptr || songs.empty()) return true;
    FollowInterrupt(songs);
    FollowSplitStates();
    BindCameras();
    // A take played from outside (into a live cable) starts on this line.
    const float songTime = songs.front()->GetSongTime();
    if (!m_songTimeStarted && songTime > 0.0f) {
        m_songTimeStarted = true;
        TOV_LOG(tov::kLogLvl0, "headless: the song's time passes 0 (song time %.3f s)",
                double(songTime));
    }
    // A game that plays its section again (a practice game's attempts)
    // takes its song back: each attempt has the song's length to end in.
    if (songTime + kSongTakenAgainSeconds < m_lastSongTime) m_playStart = -1.0f;
    m_lastSongTime = songTime;
    bool over = true;
    float length = 0.0f;
    for (TQGame_PlaySong* song : songs) {
        tun::Entity* entity = song->GetGameEntity();
        if (song->GetCurrentState() == kPlayStateTuning && entity != nullptr) {
            bool needed = true;
            entity->GetPropertyValue(songprops::kTuningNeeded, &needed,
                                     tun::BooleanType::kDataType);
            const bool finished = true;
            // Nobody plays a tuner in a headless run: the step passes, or
            // the wait for it ends the run instead of lasting for ever.
            if (!needed || m_tunerPasses) {
                entity->SetPropertyValue(songprops::kTuningFinished, &finished,
                                         tun::BooleanType::kDataType);
            } else if (++m_tuningFrames > kTunerWaitFrames) {
                Fail("the pre-song tuner waits for a tuned instrument, which a headless run "
                     "cannot give (Headless.Tuner=pass lets the tuning step pass)");
                return false;
            }
        }
        const TQSongData* chart = song->GetChart();
        length = std::max(length, chart != nullptr ? chart->songLength : 0.0f);
        if (song == songs.front() && chart != nullptr)
            m_title.Show(GetManager(), chart->textA.c_str(), session->IsPaused());
        over = over && song->GetCurrentState() == kPlayStateFeatureIntro;
    }
    // The allowance for a song's end starts once it has loaded: its loads
    // wait on other threads, and a clock stepped with the frames would pass
    // the whole allowance in the empty frames of a slow load. The load gets
    // its own wait, in the machine's time, and its frames on the stepped
    // clock last a display's frame each, so that a run's frame cap does not
    // pass in them either.
    if (IsLoading(songs)) {
        HeadlessPaceWhileLoading();
        const auto now = std::chrono::steady_clock::now();
        if (!m_load) m_load = LoadWait{now};
        ++m_load->frames;
        if (now - m_load->seen > std::chrono::duration<double>(kSongLoadWaitSeconds) &&
            !m_stopping) {
            Fail("the song game did not load in %.0f s; it stands in state %d",
                 kSongLoadWaitSeconds, int(songs.front()->GetCurrentState()));
            return false;
        }
    } else {
        if (m_load) {
            const std::chrono::duration<double> took =
                std::chrono::steady_clock::now() - m_load->seen;
            TOV_LOG(tov::kLogLvl0, "headless: the song game loaded in %.3f s over %d frames",
                    took.count(), int(m_load->frames));
        }
        m_load.reset();
        // A song whose time never passes its end (no audio position) would
        // play for ever.
        if (m_playStart < 0.0f) m_playStart = session->GetNow();
        if (session->GetNow() - m_playStart > length + kSongOverrunSeconds && !m_stopping) {
            Fail("the song did not end %.0f s after its length (%.1f s); it stands in state %d",
                 double(kSongOverrunSeconds), double(length),
                 int(songs.front()->GetCurrentState()));
            return false;
        }
    }
    if (over && !m_stopping) {
        m_stopping = true;
        CountSongInProfile();
    }
    if (m_stopping && session->IsGameRunning()) session->StopGame();
    return true;
}

bool HeadlessFlowService::IsLoading(const std::vector<TQGame_PlaySong*>& songs) {
    return std::any_of(songs.begin(), songs.end(), [](TQGame_PlaySong* song) {
        const uint16_t state = song->GetCurrentState();
        return state == kPlayStateLoadingGame || state == kPlayStateGame ||
               state == kPlayStateScene;
    });
}

void HeadlessFlowService::FollowInterrupt(const std::vector<TQGame_PlaySong*>& songs) {
    if (m_interrupted || !tov::ServiceManager::IsInterruptRequested()) return;
    // As a player who quits: the session stops the game and saves what it
    // played (its replay too); the results are then printed and written,
    // marked as cut short, and no further game starts.
    m_interrupted = true;
    m_stopping = true;
    m_chain.clear();
    m_cutShortAt = songs.front()->GetSongTime();
    for (TQGame_PlaySong* song : songs) song->TakeResultsSoFar();
    TOV_LOG(tov::kLogLvl0, "headless: interrupted at song time %.2f s: the song ends as a quit",
            double(m_cutShortAt));
}

void HeadlessFlowService::FollowInputGame() {
    TQMusicService* session = TQMusicService::GetSession();
    TQGame* game = TQMusicService::GetCurrentGame();
    auto* intro = dynamic_cast<TQGame_Intro*>(game);
    auto* tuner = dynamic_cast<TQGame_Tuner*>(game);
    if (session == nullptr || (intro == nullptr && tuner == nullptr)) return;
    const double now = session->GetMasterTime();
    if (m_inputGameStart < 0.0) m_inputGameStart = now;
    if (now >= m_nextReport) {
        m_nextReport = now + 1.0;
        if (intro != nullptr) {
            for (const TQGame_Intro::InputEntry& entry : intro->GetEntries())
                TOV_LOG(tov::kLogLvl0, "headless: %s %.1f (input %d, slot %d)",
                        entry.volumeParameter.c_str(), double(entry.level), entry.inputCode,
                        entry.captureSlot);
        } else if (TQNoteDetectionHost::HostsExist()) {
            for (int32_t code : {0, 2}) {
                // The second instrument only when a slot holds it.
                TQNoteDetector* detector = TQNoteDetector::FromInputID(code);
                if (detector != nullptr && (code == 0 || TQFindInputSlotByCode(code) >= 0))
                    TOV_LOG(tov::kLogLvl0, "headless: tuner pitch %.2f on input %d",
                            double(detector->GetTuningPitch()), code);
            }
        }
    }
    const bool takes = HeadlessInputsInstalled(1);
    if (tuner != nullptr && !takes) FollowStablePitch(now);
    // The takes' games end when the takes are over; the live tuner when it
    // is told to (an interrupt, or its seconds); an intro without takes after
    // a while.
    bool over = false;
    if (takes) {
        over = HeadlessInputsFinished() || now - m_inputGameStart > kInputGameLimitSeconds;
    } else if (tuner != nullptr) {
        over = tov::ServiceManager::IsInterruptRequested() ||
               (m_tunerSeconds > 0.0 && now - m_inputGameStart >= m_tunerSeconds);
    } else {
        over = now - m_inputGameStart > kInputGameIdleSeconds;
    }
    if (!m_stopping && over) {
        TOV_LOG(tov::kLogLvl0, "headless: %s ends after %.1f s", m_gameType.c_str(),
                now - m_inputGameStart);
        m_stopping = true;
    }
    if (m_stopping && session->IsGameRunning()) session->StopGame();
}

void HeadlessFlowService::FollowStablePitch(double now) {
    TQNoteDetector* detector =
        TQNoteDetectionHost::HostsExist() ? TQNoteDetector::FromInputID(0) : nullptr;
    if (detector == nullptr) return;
    const float pitch = detector->GetTuningPitch();
    const int32_t nearest = pitch > 0.0f ? int32_t(std::lround(pitch)) : -1;
    if (nearest < 0 || std::fabs(pitch - float(nearest)) > kStablePitchSemitones) {
        m_heldNote = -1;
        return;
    }
    if (nearest != m_heldNote) {
        m_heldNote = nearest;
        m_heldSince = now;
        return;
    }
    if (nearest == m_stableNote || now - m_heldSince < kStablePitchSeconds) return;
    m_stableNote = nearest;
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F",
                                         "F#", "G", "G#", "A", "A#", "B"};
    TOV_LOG(tov::kLogLvl0, "headless: tuner hears a stable %s%d (pitch %.2f, %+.0f cents) on input 0",
            kNames[nearest % 12], nearest / 12 - 1, double(pitch),
            double(pitch - float(nearest)) * 100.0);
}

bool HeadlessFlowService::PrintSongResults() {
    // A split game's halves each print their own line.
    const std::vector<TQGame_PlaySong*> songs = CurrentSongGames();
    for (TQGame_PlaySong* song : songs)
        if (!PrintSongResults(*song, songs.size() > 1)) return false;
    return true;
}

bool HeadlessFlowService::PrintSongResults(TQGame_PlaySong& gameRef, bool split) {
    TQGame_PlaySong* song = &gameRef;
    // The chord lesson's chart was the game's own, let go at its end.
    if (auto* lesson = dynamic_cast<TQGame_PlaySong_ChordTeacher*>(song)) {
        if (lesson->HasLesson())
            std::printf("chord teacher: the lesson of chord %s (%d) played to its end\n",
                        lesson->GetChordName().c_str(), lesson->GetChordId());
        else
            std::printf("chord teacher: no lesson was played (see the log)\n");
        std::fflush(stdout);
        return true;
    }
    if (auto* tuner = dynamic_cast<TQGame_PlaySong_Tuner*>(song)) PrintCalibration(*tuner);
    const TQSongData* chart = song->GetChart();
    if (chart == nullptr) {
        TQSongDirectory* directory = TQMusicService::GetSession() != nullptr
                                         ? TQMusicService::GetSession()->GetSongDirectory()
                                         : nullptr;
        const TQArrangementInfo* record =
            directory != nullptr ? directory->FindArrangement(song->GetArrangementId()) : nullptr;
        Fail("the chart of arrangement %s could not be read%s%s", m_arrangement.c_str(),
             record != nullptr ? ": " : "", record != nullptr ? record->songAssetPath.c_str() : "");
        return false;
    }
    const TQSongResults& results = song->GetResults();
    // The guided first song books nothing: there is no score to give.
    if (dynamic_cast<TQGame_PlaySong_FirstExperience*>(song) != nullptr) {
        std::printf("%s (%s): the first experience played its %d notes to the end%s\n",
                    chart->textA.c_str(), chart->arrangementType.c_str(), results.playedNotes,
                    results.autoPlayed ? " (auto-play: the song played itself)" : "");
        std::fflush(stdout);
        return true;
    }
    TOV_LOG(tov::kLogLvl0,
            "headless: %d notes at the played levels, %d booked, %d booked more than once, "
            "%.0f hits, %.0f misses, accuracy %.2f, score %.0f%s",
            results.playedNotes, results.bookedNotes, results.doubleBooked,
            static_cast<double>(results.hits), static_cast<double>(results.misses),
            static_cast<double>(results.accuracy), results.score,
            results.playedNotes > 0 && results.bookedNotes == results.playedNotes &&
                    results.doubleBooked == 0
                ? " (every note booked once)"
                : "");
    // Both numbers count the same notes: the judged ones that count toward
    // the accuracy (an uncounted note is in neither).
    const double judged = static_cast<double>(results.hits) + static_cast<double>(results.misses);
    TOV_LOG(tov::kLogLvl0, "headless: %.0f/%.0f notes hit, accuracy %.2f, score %.0f",
            static_cast<double>(results.hits), judged, static_cast<double>(results.accuracy),
            results.score);
    // What the player came for, whatever the log settings: on standard
    // output, saying how the notes were played.
    const char* how = "";
    if (results.autoPlayed && results.instrumentPassedOver)
        how = " (auto-play: the song played itself; the instrument plugged in was not judged)";
    else if (results.autoPlayed)
        how = " (auto-play: the song played itself)";
    else if (results.inputAbsent)
        how = " (no instrument: every note is a miss; Headless.Input=<wav> plays a take, "
              "TQ.EnableAutoPlay=true lets the song play itself)";
    else if (results.hits == 0.0f && results.playedNotes > 0 && IsHeadlessInputSilent())
        how = " (no note was heard from the instrument)";
    // A split game's halves say whose line it is.
    std::printf("%s%s (%s): %.0f of %.0f notes hit, %.0f missed, accuracy %.0f %%, score %.0f%s\n",
                split ? tov::utf8string(tov::utf8string::kFormatted, "Player %d: ",
                                        int(song->GetPlayerNumber())).c_str()
                      : "",
                chart->textA.c_str(), chart->arrangementType.c_str(),
                static_cast<double>(results.hits), judged,
                static_cast<double>(results.misses), static_cast<double>(results.accuracy) * 100.0,
                results.score, how);
    // A take that ends before the song does explains the misses after it.
    const double takeSeconds =
        m_instrumentHeard ? GetHeadlessInputSeconds(song->IsSecondHalf() ? 1 : 0) : -1.0;
    if (takeSeconds >= 0.0) {
        int32_t after = 0;
        for (const TQNoteOutcome& note : song->GetOutcomes())
            after += double(note.noteTime) > takeSeconds ? 1 : 0;
        if (after > 0)
            std::printf("The take ends at %.1f s, before %d of the notes: they are misses\n",
                        takeSeconds, after);
    }
    if (m_interrupted && chart->songLength > 0.0f)
        std::printf("Interrupted at %.1f s of the song's %.1f s: the notes until then are "
                    "counted\n",
                    double(std::max(0.0f, m_cutShortAt)), double(chart->songLength));
    std::fflush(stdout);
    if (m_report.empty()) return true;
    std::string error;
    if (!WriteNoteReport(m_report.c_str(), *chart, song->GetOutcomes(), error)) {
        Fail("Headless.Report: %s cannot be written (%s)", m_report.c_str(), error.c_str());
        return false;
    }
    return true;
}

void HeadlessFlowService::PrintCalibration(const TQGame_PlaySong_Tuner& tuner) {
    DatabaseService* database = DatabaseService::Find(GetManager());
    JSONObjectPtr profile = database != nullptr ? database->GetProfile(0) : nullptr;
    for (const char* option : {"InputVolumeCalibration", "NoiseFloor"}) {
        const JSONValue* value =
            profile != nullptr
                ? profile->FindPathConst(tov::utf8string(tov::utf8string::kFormatted, "Options.%s",
                                                         option)
                                             .c_str())
                : nullptr;
        const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
        if (number != nullptr)
            std::printf("calibration: %s %.1f stored\n", option, number->GetValue());
        else
            std::printf("calibration: no %s stored\n", option);
    }
    std::printf("calibration: ended in state %d%s\n", tuner.GetCalibrationState(),
                tuner.HasCalibrationError() ? " with the player leaving" : "");
    std::fflush(stdout);
}

bool HeadlessFlowService::WriteResults() {
    auto* song = dynamic_cast<TQGame_PlaySong*>(TQMusicService::GetCurrentGame());
    if (m_ports[0].results != nullptr && song != nullptr)
        TQLogProfilePhraseLevels(*m_ports[0].results, song->GetPlayerIndex(),
                                 song->GetArrangementId());
    if (song != nullptr) {
        // As the post-play screen does, the running timeline session is read
        // and cleared: a session worth keeping becomes the timeline's entry.
        // The results step's clean-up after a successful song played
        // without an item.
        if (!m_interrupted && song->GetResults().score > 0.0)
            TQSessionPlayNextAfterSong(0, song->GetArrangementId());
        TQSessionPublishPlayNextSaveData(0);
        TQSessionPublishEventsSave(0);
        TQSessionPublishSongPlayNext(0, song->GetArrangementId());
        if (TQCareer().TakeCurrentTimeline(0, TQGetPlayerGuitarClass(0)) != nullptr)
            TOV_LOG(tov::kLogLvl0, "headless: player 0's timeline session committed");
        const tov::utf8string career =
            TQDescribeSessionCareer(TQGetSessionCareerWorld(), 0, m_careerPointsBefore);
        std::printf("%s\n", career.c_str());
        const tov::utf8string records = TQDescribeSessionRecords(TQGetSessionCareerWorld(), 0);
        std::printf("%s\n", records.c_str());
        std::fflush(stdout);
        TOV_LOG(tov::kLogLvl0, "headless: %s", career.c_str());
    }
    if (m_results.empty()) return true;
    std::string error;
    if (!TQWriteHeadlessResults(DatabaseService::Find(GetManager()), m_results.c_str(),
                                m_interrupted ? double(std::max(0.0f, m_cutShortAt)) : -1.0,
                                error)) {
        Fail("Headless.Results: %s cannot be written (%s)", m_results.c_str(), error.c_str());
        return false;
    }
    TOV_LOG(tov::kLogLvl0, "headless: results written to %s", m_results.c_str());
    return true;
}

bool HeadlessFlowService::MakeEntities() {
    tov::ServiceManager* services = GetManager();
    auto* models = services->GetSystemServiceAs<tun::FlatModelManager>();
    auto* entities = services->GetSystemServiceAs<tun::EntityManager>();
    if (models == nullptr || entities == nullptr) return false;
    for (const char* name : kEventNames)
        tun::RegisterNativeBehavior(kBehaviorSource, name, &LogEvent);
    for (const char* name : kRiffEventNames)
        tun::RegisterNativeBehavior(kBehaviorSource, name, &LogEvent);
    for (const char* name : kActionEventNames)
        tun::RegisterNativeBehavior(kBehaviorSource, name, &LogActionEvent);
    tun::RegisterNativeBehavior(kBehaviorSource, "OnVocalsMessage", &LogVocalsMessage);
    tun::RegisterNativeBehavior(kBehaviorSource, "UpdateCrowdMinimumDensity", &LogCrowdDensity);
    LoadRecordModels();
    for (const char* text : kModels) {
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr model = reader.LoadText(text, "HeadlessFlow");
        // Content may bring its own model of a name or an id; that one is used.
        if (model == nullptr) return false;
        if (models->FindModel(model->GetName()) == nullptr &&
            models->FindModelByID(model->GetID()) == nullptr && !models->AddModel(model)) {
            TOV_LOG(tov::kLogErr1, "headless: model %s refused", model->GetName().c_str());
            return false;
        }
    }
    tun::EntityPtr manager = Spawn(*models, *entities, "TQMusicManager");
    tun::EntityPtr hold = Spawn(*models, *entities, "HeadlessSessionHold");
    tun::EntityPtr game = Spawn(*models, *entities, "HeadlessGame");
    tun::EntityPtr preloader = Spawn(*models, *entities, "HeadlessPreloader");
    if (manager == nullptr || hold == nullptr || game == nullptr || preloader == nullptr)
        return false;
    const tun::EntityID holdId = hold->GetID();
    const tun::EntityID preloaderId = preloader->GetID();
    if (manager->SetPropertyValue(TQMusicService::kSecondEntityProperty, &holdId,
                                  tun::kEntityRefDataType) != 0) {
        return false;
    }
    // A music manager of the content's own may not name a preloader: then
    // the profiles wait for the content's scripts.
    manager->SetPropertyValue(TQSessionProfiles::kPreloaderProperty, &preloaderId,
                              tun::kEntityRefDataType);
    m_musicManagerId = manager->GetID();
    m_gameEntityId = game->GetID();
    return true;
}

bool HeadlessFlowService::ReadStartCommand(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    std::string text;
    if (file != nullptr) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    const char* cursor = text.c_str();
    JSONValuePtr value = file != nullptr ? JSONParseText(&cursor, nullptr) : JSONValuePtr();
    JSONObject* object = value != nullptr ? value->AsObject() : nullptr;
    if (object == nullptr) {
        std::fprintf(stderr, "fretvault: Headless.StartCommand: %s is %s\n", path,
                     file == nullptr ? "not readable" : "no JSON object");
        return false;
    }
    m_startCommand = object;
    return true;
}

void HeadlessFlowService::StartGame() {
    TQMusicService* session = TQMusicService::GetSession();
    m_step = Step::kDone;
    if (m_startCommand != nullptr) {
        DatabaseService* database = DatabaseService::Find(GetManager());
        if (JSONObjectPtr command = database != nullptr ? database->GetGameStartCommand()
                                                        : JSONObjectPtr()) {
            command->Clear();
            command->Merge(m_startCommand.Get(), true);
            TOV_LOG(tov::kLogLvl0, "headless: the game-start command has %u values",
                    command->GetMemberCount());
        }
    }
    // The session hands the new game to this service's observer first.
    session->CreateGame(m_gameType.c_str());
    TQGame* game = TQMusicService::GetCurrentGame();
    if (game == nullptr) {
        Fail("Headless.Game: no game of type %s", m_gameType.c_str());
        return;
    }
    if (m_failed) return;
    if (dynamic_cast<TQMinigame*>(game) != nullptr) {
        // Its world comes first: the game is bound to the entity its block
        // brings.
        if (!RequestMinigameBlock()) return;
        m_blockAsked = std::chrono::steady_clock::now();
        m_step = Step::kWaitForMinigameBlock;
        return;
    }
    if (m_player != nullptr) {
        Fail("Headless.Player plays minigames; %s is none", m_gameType.c_str());
        return;
    }
    game->InitWithEntity(m_gameEntityId, 0);
    if (!WriteTestPlayLimit(GetManager(), game->GetGameEntity())) {
        Fail("UnitTest.PlayLimit is no number of seconds (0 to 1e6)");
        return;
    }
    // The song flow shows the phrase banner, as its scripts ask.
    if (tun::Entity* entity = game->GetGameEntity(); entity != nullptr && m_gameType == tov::utf8string("TQGame_PlaySong_Flow")) {
        // Shown, and its playhead follows the song time.
        const bool wanted = true;
        for (const uint32_t id : {0x9C49D247u, 0xFAF6BA58u})
            entity->SetPropertyValue(id, &wanted, tun::BooleanType::kDataType);
    }
    session->RequestGameStart();
    m_step = Step::kWaitForStart;
}

void HeadlessFlowService::MakeSessionPorts(SongPortSet& set, TQGame* own) {
    tov::ServiceManager* services = GetManager();
    set.song = std::make_unique<HeadlessSongPorts>(
        *TQMusicService::GetSession(),
        services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr,
        DatabaseService::Find(services));
    set.song->SetOwnGame(own);
    set.input = std::make_unique<TQSessionSongInput>();
    set.tone = std::make_unique<TQSessionSongTone>();
}

void HeadlessFlowService::InstallSongPorts(TQGame_PlaySong& song, SongPortSet& set, TQGame* own) {
    TQMusicService* session = TQMusicService::GetSession();
    tov::ServiceManager* services = GetManager();
    MakeSessionPorts(set, own);
    set.botCameraWaits = 0;
    set.camera = std::make_unique<HeadlessCameraRig>(
        song, services != nullptr
                  ? dynamic_cast<TQCameraService*>(services->GetSystemService(TQCameraService::kClassID))
                  : nullptr);
    TQSongGamePorts ports = set.song->Ports();
    ports.input = set.input.get();
    ports.tone = set.tone.get();
    ports.camera = set.camera->Director();
    set.venue = std::make_unique<HeadlessVenue>(services);
    set.venue->SetEntitySource([&song] {
        return song.GetGameEntity() != nullptr ? song.GetGameEntity()->GetID() : tun::kInvalidEntityID;
    });
    ports.venue = set.venue.get();
    // The single game's highway, or a split game's half's: each half plays
    // its own on its player's entity, filmed by its player's bot.
    const size_t slot = own == nullptr ? 0 : &set - &m_ports[0];
    m_highways[slot].reset();
    const tun::EntityID highwayGame =
        own == nullptr ? (m_gameEntityId != 0 ? m_gameEntityId
                                              : (song.GetGameEntity() != nullptr ? song.GetGameEntity()->GetID() : 0))
                       : m_playerEntityIds[slot - 1];
    if (HeadlessHighway::ContentHasHighway(services)) {
        m_highways[slot] = std::make_unique<HeadlessHighway>(*session, services, highwayGame, m_arrangement.c_str());
        m_highways[slot]->SetSongGame(&song);
        m_highways[slot]->AddTo(ports);
        set.camera->SetHighway(&m_highways[slot]->GetSongHighway());
    } else {
        TOV_LOG(tov::kLogLvl0, "headless: the content has no note highway models; the song "
                               "plays without a highway");
    }
    song.SetPorts(ports);
    // The results ports of a flow or practice game, whose presentation
    // steps reach the game root's entities, the actors, movies and clip
    // fades through a world of their own over the session.
    auto makeResults = [&] {
        set.results.reset();
        set.steps.reset();
        set.stepWorld = std::make_unique<HeadlessHighwayWorld>(*session, services, false);
        set.steps = std::make_unique<TQHighwayPresentationWorld>(*set.stepWorld, [&song] {
            return song.GetGameEntity() != nullptr ? song.GetGameEntity()->GetID()
                                                   : tun::kInvalidEntityID;
        });
        set.results = std::make_unique<TQSessionResultsPorts>(*session, services,
                                                             DatabaseService::Find(services));
        set.results->SetEntityWorld(set.steps.get());
    };
    if (auto* flow = dynamic_cast<TQGame_PlaySong_Flow*>(&song)) {
        makeResults();
        flow->SetFlowPorts(set.results->Ports());
        set.song->SetResultsData(set.results.get());
        set.vocals = std::make_unique<HeadlessVocalsHost>(song);
        flow->SetVocalsHost(set.vocals.get());
    }
    if (auto* replay = dynamic_cast<TQGame_PlaySong_Replay*>(&song))
        replay->SetReplaySound(set.song.get());
    if (auto* tuner = dynamic_cast<TQGame_PlaySong_Tuner*>(&song)) {
        set.calibration = std::make_unique<TQSessionCalibration>(*session);
        tuner->SetCalibrationPort(set.calibration.get());
    }
    // The practice games read the flow's results ports (the start command,
    // the transient records, texts).
    auto* riff = dynamic_cast<TQGame_PlaySong_Riff*>(&song);
    auto* techniques = dynamic_cast<TQGame_PlaySong_Techniques*>(&song);
    auto* chords = dynamic_cast<TQGame_PlaySong_ChordTeacher*>(&song);
    if (riff != nullptr || techniques != nullptr || chords != nullptr) {
        makeResults();
        if (riff != nullptr) riff->SetFlowPorts(set.results->Ports());
        if (techniques != nullptr) techniques->SetFlowPorts(set.results->Ports());
        if (chords != nullptr) chords->SetFlowPorts(set.results->Ports());
    }
    // The lessons' hand and records, and the riff games' career.
    if (techniques != nullptr || chords != nullptr) {
        set.lesson = std::make_unique<TQSessionLessonPort>(session->GetEntityManager());
        if (techniques != nullptr) techniques->SetLessonPort(set.lesson.get());
        if (chords != nullptr) chords->SetLessonPort(set.lesson.get());
        set.lesson->SetCareer(&TQGetSessionPlayNextWorld(),
                              [&song] { return song.GetArrangementId(); });
    }
    if (riff != nullptr) {
        const TQPlayNext::RiffKind kind =
            dynamic_cast<TQGame_PlaySong_Riff_Accelerator*>(riff) != nullptr
                ? TQPlayNext::RiffKind::Accelerator
            : dynamic_cast<TQGame_PlaySong_Riff_FreeSpeed*>(riff) != nullptr
                ? TQPlayNext::RiffKind::FreeSpeed
                : TQPlayNext::RiffKind::Leveller;
        set.riffCareer = std::make_unique<TQSessionRiffCareer>(
            TQGetSessionPlayNextWorld(), kind, [riff] { return riff->GetArrangementId(); });
        riff->SetRiffCareer(set.riffCareer.get());
    }
}

void HeadlessFlowService::InstallSplitPorts(TQGame_Split& split) {
    m_splitStates[0] = m_splitStates[1] = 0;
    // The players' entities, as the scripts would give them: games of their
    // own that hear their half's events.
    tov::ServiceManager* services = GetManager();
    auto* models = services->GetSystemServiceAs<tun::FlatModelManager>();
    auto* entities = services->GetSystemServiceAs<tun::EntityManager>();
    for (tun::EntityID& id : m_playerEntityIds) {
        if (id != 0 || models == nullptr || entities == nullptr) continue;
        if (tun::EntityPtr player = Spawn(*models, *entities, "HeadlessGame")) id = player->GetID();
    }
    g_playerEntities[0] = m_playerEntityIds[0];
    g_playerEntities[1] = m_playerEntityIds[1];
    if (tun::Entity* entity =
            entities != nullptr ? entities->LookupEntity(m_gameEntityId) : nullptr) {
        entity->SetPropertyValue(splitprops::kPlayerOneEntity, &m_playerEntityIds[0],
                                 tun::kEntityRefDataType);
        entity->SetPropertyValue(splitprops::kPlayerTwoEntity, &m_playerEntityIds[1],
                                 tun::kEntityRefDataType);
    }
    split.SetChildFactory([this](bool replay, uint16_t playerNumber) {
        TQGame_PlaySong* half = TQGame_Split::MakeDefaultChild(replay, playerNumber);
        if (half != nullptr && (playerNumber == 1 || playerNumber == 2))
            InstallSongPorts(*half, m_ports[playerNumber], half);
        return half;
    });
}

void HeadlessFlowService::InstallPorts(TQGame& gameRef) {
    TQGame* game = &gameRef;
    // Ports made for an earlier game are replaced: the session deleted that
    // game before it made this one.
    if (auto* song = dynamic_cast<TQGame_PlaySong*>(game)) {
        InstallSongPorts(*song, m_ports[0], nullptr);
    } else if (auto* split = dynamic_cast<TQGame_Split*>(game)) {
        InstallSplitPorts(*split);
    } else if (dynamic_cast<TQGame_Tuner*>(game) != nullptr ||
               dynamic_cast<TQGame_Intro*>(game) != nullptr) {
        SongPortSet& set = m_ports[0];
        MakeSessionPorts(set, nullptr);
        m_scene = std::make_unique<HeadlessGameScene>();
        const TQInputGamePorts ports{set.tone.get(), set.input.get(), set.song.get(),
                                     m_scene.get()};
        if (auto* tuner = dynamic_cast<TQGame_Tuner*>(game)) tuner->SetPorts(ports);
        if (auto* intro = dynamic_cast<TQGame_Intro*>(game)) intro->SetPorts(ports);
    }
}

namespace {

constexpr const char* kBotCameraModel = "BotCamera";
constexpr const char* kScriptedCameraModel = "ScriptedCamera";

// The content's camera entity of the model that films the player; null for
// none.
tun::EntityPtr FindStageCamera(const tun::EntityManager& entities, const char* model, uint16_t player) {
    for (tun::Entity* entity = entities.GetFirstEntity(); entity != nullptr;
         entity = entities.GetNextEntity(entity)) {
        if (entity->GetModel() == nullptr || entity->GetModel()->GetName() != model) continue;
        uint16_t number = 0;
        if (entity->GetPropertyValue(ITQCameraImpl::kPlayerProperty, &number, tun::UInt16Type::kDataType) == 0 &&
            number == player)
            return tun::EntityPtr(entity);
    }
    return nullptr;
}

}  // namespace

void HeadlessFlowService::BindCameras() {
    TQMusicService* session = TQMusicService::GetSession();
    tov::ServiceManager* services = GetManager();
    auto* models = services->GetSystemServiceAs<tun::FlatModelManager>();
    auto* entities = services->GetSystemServiceAs<tun::EntityManager>();
    if (models == nullptr || entities == nullptr) return;
    for (TQGame_PlaySong* song : CurrentSongGames()) {
        for (SongPortSet& set : m_ports) {
            if (set.camera == nullptr || &set.camera->GetGame() != song ||
                set.camera->WasTried() || song->GetGameEntity() == nullptr) {
                continue;
            }
            // The venue's bot camera of the player, else one of the
            // content's bot model, spawned once (a later game of the run
            // takes it over). The model is asked for and comes a few frames
            // later; the camera component comes with the entity's set-up,
            // a few frames after the entity.
            tun::EntityPtr camera = FindStageCamera(*entities, kBotCameraModel, song->GetPlayerNumber());
            if (camera == nullptr && set.spawnedBot != 0)
                camera = tun::EntityPtr(entities->LookupEntity(set.spawnedBot));
            const auto now = std::chrono::steady_clock::now();
            if (++set.botCameraWaits == 1) set.botCameraAsked = now;
            const tov::utf8string name(kBotCameraModel);
            bool waited =
                (camera == nullptr && models->FindModel(name) == nullptr &&
                 models->IsModelUnavailable(name)) ||
                (set.botCameraWaits >= kBotCameraWaits &&
                 now - set.botCameraAsked >= std::chrono::seconds(kBotCameraWaitSeconds));
            if (camera == nullptr) {
                TQEntityPools* pools = session != nullptr ? session->GetEntityPools() : nullptr;
                if (set.botCameraWaits == 1 && pools != nullptr) pools->ResolveFlatModel(name);
                if (models->FindModel(name) != nullptr) {
                    camera = Spawn(*models, *entities, kBotCameraModel);
                    set.spawnedBot = camera != nullptr ? camera->GetID() : 0;
                    // Its camera component gets a wait of its own: the game
                    // entity may have stood in the menus long before.
                    set.botCameraWaits = 1;
                    set.botCameraAsked = now;
                    waited = false;
                    // Its player's at once: another player's search passes
                    // it by while its component comes.
                    const uint16_t player = song->GetPlayerNumber();
                    if (camera != nullptr)
                        camera->SetPropertyValue(ITQCameraImpl::kPlayerProperty, &player, tun::UInt16Type::kDataType);
                } else if (!waited) {
                    continue;
                } else {
                    TOV_LOG(tov::kLogLvl0, "headless: the content has no %s model", kBotCameraModel);
                }
            }
            if (camera != nullptr && camera->FindBuiltinModel(ITQCameraImpl::kClassID) == nullptr && !waited)
                continue;
            // A game entity of the content's own may keep no cameras, and
            // content without a bot model has none: that game plays without
            // one.
            // The venue's scripted camera of the player is the one the
            // game's camera commands switch to; the bot films until then.
            if (tun::EntityPtr scripted = FindStageCamera(*entities, kScriptedCameraModel, song->GetPlayerNumber());
                scripted != nullptr && set.camera->Map(kScriptedCameraModel, scripted->GetID())) {
                TOV_LOG(tov::kLogLvl0, "headless: scripted camera 0x%016llX mapped for player %d",
                        static_cast<unsigned long long>(scripted->GetID()), int(song->GetPlayerNumber()));
            }
            if (!set.camera->Bind(camera != nullptr ? camera->GetID() : 0))
                TOV_LOG(tov::kLogLvl0, "headless: player %d plays without a camera",
                        int(song->GetPlayerNumber()));
            else
                TOV_LOG(tov::kLogLvl0, "headless: bot camera 0x%016llX films player %d",
                        static_cast<unsigned long long>(camera->GetID()),
                        int(song->GetPlayerNumber()));
        }
    }
}

std::vector<TQGame_PlaySong*> HeadlessFlowService::CurrentSongGames() {
    TQGame* game = TQMusicService::GetCurrentGame();
    if (auto* song = dynamic_cast<TQGame_PlaySong*>(game)) return {song};
    std::vector<TQGame_PlaySong*> halves;
    if (auto* split = dynamic_cast<TQGame_Split*>(game)) {
        for (TQGame_PlaySong* half : {split->GetFirstChild(), split->GetSecondChild()})
            if (half != nullptr) halves.push_back(half);
    }
    return halves;
}

void HeadlessFlowService::FollowSplitStates() {
    auto* split = dynamic_cast<TQGame_Split*>(TQMusicService::GetCurrentGame());
    // The split view of the game is the render frame's split screen: each
    // player's camera films its half; it ends with the split game.
    TQRenderFrame* frame =
        TQMusicService::GetSession() != nullptr ? TQMusicService::GetSession()->GetRenderFrame() : nullptr;
    const bool splitView = split != nullptr && split->IsSplitViewOn();
    if (frame != nullptr && frame->IsSplitScreen() != splitView) {
        if (splitView)
            frame->EnterSplitScreen();
        else
            frame->LeaveSplitScreen();
        TOV_LOG(tov::kLogLvl0, "headless: split screen %s", splitView ? "on" : "off");
    }
    if (split == nullptr || split->GetFirstChild() == nullptr || split->GetSecondChild() == nullptr)
        return;
    const uint16_t states[2] = {split->GetFirstChild()->GetCurrentState(),
                                split->GetSecondChild()->GetCurrentState()};
    if (states[0] == m_splitStates[0] && states[1] == m_splitStates[1]) return;
    if (states[0] == states[1])
        TOV_LOG(tov::kLogLvl0, "headless: both halves enter play state %d", int(states[0]));
    else
        TOV_LOG(tov::kLogLvl0, "headless: the halves stand apart: play states %d and %d",
                int(states[0]), int(states[1]));
    m_splitStates[0] = states[0];
    m_splitStates[1] = states[1];
}

void HeadlessFlowService::CountSongInProfile() {
    TQMusicService* session = TQMusicService::GetSession();
    tun::Entity* profile =
        session != nullptr && session->GetEntityManager() != nullptr
            ? session->GetEntityManager()->LookupEntity(session->GetProfileEntityID(0))
            : nullptr;
    if (profile == nullptr) return;
    const tun::PropertyID songs = profile->GetPropertyIDByName("SongsPlayed");
    int32_t played = 0;
    if (songs == 0 ||
        profile->GetPropertyValue(songs, &played, tun::SInt32Type::kDataType) != 0) {
        return;
    }
    ++played;
    profile->SetPropertyValue(songs, &played, tun::SInt32Type::kDataType);
    if (const tun::PropertyID last = profile->GetPropertyIDByName("LastArrangement"))
        profile->SetPropertyValue(last, &m_arrangement, tun::StringType::kDataType);
    TOV_LOG(tov::kLogLvl0, "headless: song %d of the first player's profile", played);
}

void HeadlessFlowService::LoadRecordModels() {
    auto* models = GetManager()->GetSystemServiceAs<tun::FlatModelManager>();
    if (m_recordModelsLoaded || models == nullptr) return;
    m_recordModelsLoaded = true;
    // The players' records are the content's models (fv_songgen folder
    // writes them); without them a profile has nothing to be made from.
    for (const char* name : kRecordModelNames) {
        if (models->FindModel(tov::utf8string(name)) != nullptr) continue;
        const tov::utf8string path(tov::utf8string::kFormatted, "Data\\Models\\%s.flat", name);
        tun::FlatModelPtr model;
        if (models->LoadModelFile(path, model) != tun::ModelLoad_Loaded || !models->AddModel(model)) {
            TOV_LOG(tov::kLogErr2, "headless: the content has no usable %s; records of that model are not kept",
                    path.c_str());
        }
    }
    // The career's records, when the content brings them (fv_contentgen
    // --career writes them).
    for (const TQCareerRecordModel& record : TQCareerRecordModels()) {
        if (models->FindModel(tov::utf8string(record.name)) != nullptr) continue;
        const tov::utf8string path(tov::utf8string::kFormatted, "Data\\Models\\%s.flat", record.name);
        tun::FlatModelPtr model;
        if (models->LoadModelFile(path, model) == tun::ModelLoad_Loaded) models->AddModel(model);
    }
}

void HeadlessFlowService::HideMenus() {
    // The run's own game plays where the menus are drawn: each movie is
    // told to hide, as the menus tell their screens for a song chosen in
    // them (a movie without that function does nothing).
    auto* entities = GetManager()->GetSystemServiceAs<tun::EntityManager>();
    if (entities == nullptr) return;
    for (tun::Entity* entity = entities->GetFirstEntity(); entity != nullptr;
         entity = entities->GetNextEntity(entity)) {
        const tun::FlatModel* model = entity->GetModel();
        if (model != nullptr && model->ContainsModelByName(GFxMovieModel::kModelName))
            toskGFx::InvokeActionscript(entity->GetID(), "hide", "");
    }
}

void HeadlessFlowService::KeepSignedInProfiles(TQMusicService& session) {
    // The profiles the menus signed in hang off their music manager; the
    // run's own manager takes them over with the session.
    tun::EntityManager* entities = session.GetEntityManager();
    tun::Entity* before = session.GetMusicManagerEntity();
    tun::Entity* manager = entities != nullptr ? entities->LookupEntity(m_musicManagerId) : nullptr;
    tun::EntityID container = tun::kInvalidEntityID;
    if (before == nullptr || manager == nullptr || before == manager ||
        before->GetPropertyValue(profileprops::kProfileContainer, &container, tun::kEntityRefDataType) != 0)
        return;
    manager->SetPropertyValue(profileprops::kProfileContainer, &container, tun::kEntityRefDataType);
}

void HeadlessFlowService::Listen() {
    tov::ServiceManager* services = GetManager();
    DatabaseService* database = DatabaseService::Find(services);
    if (m_listening || database == nullptr ||
        services->GetSystemServiceState(DatabaseService::kClassID) < tov::kServiceInitialized)
        return;
    database->RegisterMessageHandler("UI", this);
    database->RegisterMessageHandler("Leaderboard", this);
    m_listening = true;
}

void HeadlessFlowService::HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                                                JSONValue* payload) {
    if (channel != nullptr && std::strcmp(channel, "Leaderboard") == 0) {
        ShowLeaderboard(message, payload);
        return;
    }
    if (message == "OnSignInFlowComplete" || message == "OnSignInFlowError") {
        m_signInEnded = true;
        m_signInSucceeded = message == "OnSignInFlowComplete";
        TOV_LOG(tov::kLogLvl0, "headless: heard %s", message.c_str());
    }
}

void HeadlessFlowService::ShowLeaderboard(const tov::utf8string& message, JSONValue* payload) {
    if (message != "OnRequestLeaderboardDataCompleted") return;
    ++m_leaderboardAnswers;
    // What the leaderboard screen reads once told.
    DatabaseService* database = DatabaseService::Find(GetManager());
    JSONObjectPtr transient = database != nullptr ? database->GetTransientRoot() : JSONObjectPtr();
    JSONValue* current = transient != nullptr
                             ? transient->FindPath("Online.Leaderboard.CurrentLeaderboardData")
                             : nullptr;
    const JSONObject* board = current != nullptr ? current->AsObject() : nullptr;
    tov::utf8string filter;
    if (board != nullptr) board->GetStringMember(JSONKey::Intern("Filter"), filter);
    const JSONObject* answer = payload != nullptr ? payload->AsObject() : nullptr;
    bool wasError = false;
    if (answer != nullptr) answer->GetBoolMember(JSONKey::Intern("WasError"), wasError);
    if (wasError) {
        tov::utf8string text;
        answer->GetStringMember(JSONKey::Intern("ErrorMessage"), text);
        TOV_LOG(tov::kLogLvl0, "ui: leaderboard %s: error %s", filter.c_str(), text.c_str());
        return;
    }
    JSONValuePtr entries = board != nullptr ? board->GetMember(JSONKey::Intern("Entries")) : nullptr;
    const uint32_t rows =
        entries != nullptr && entries->AsArray() != nullptr ? entries->AsArray()->GetCount() : 0;
    TOV_LOG(tov::kLogLvl0, "ui: leaderboard %s: %u rows", filter.c_str(), rows);
}

int32_t HeadlessFlowService::OnTick() {
    Listen();
    TQMusicService* session = TQMusicService::GetSession();
    if (session == nullptr) return tov::kStepPending;
    switch (m_step) {
        case Step::kFollow:
            // A profile made through the menus is made of the records' models.
            if (MenusEndTheRun()) LoadRecordModels();
            // The scripts may make the game and ask for its start in
            // different frames; their start is what is waited for.
            if (m_gameSeen && (session->IsStartPending() || session->IsGameRunning()))
                m_step = Step::kWaitForStart;
            break;
        case Step::kWaitForMenus: {
            // The command's block first: when it brings the menus, a person
            // signs in through them before the game is played.
            const double now = GetManager()->GetMasterClock().GetCurrentTime();
            // A profile signed in through the menus is made of them.
            LoadRecordModels();
            if (m_signInStart < 0.0) m_signInStart = now;
            const bool waited = now - m_signInStart >= kMaxSignInWait;
            const BlockCommandService* block = BlockCommandService::Find(GetManager());
            if (block != nullptr && block->IsLoading() && !waited) break;
            if (!m_awaitSignIn && MenusEndTheRun()) {
                m_awaitSignIn = true;
                TOV_LOG(tov::kLogLvl0, "headless: the menus are in; %s waits for their sign-in",
                        m_gameType.c_str());
            }
            if (m_awaitSignIn && !m_signInEnded && !waited) break;
            if (m_awaitSignIn && !m_signInSucceeded)
                TOV_LOG(tov::kLogErr0, "headless: the profile's sign-in failed; playing unsaved");
            if (m_awaitSignIn) HideMenus();
            m_step = Step::kAnnounce;
            [[fallthrough]];
        }
        case Step::kAnnounce: {
            m_step = Step::kDone;
            if (!MakeEntities()) {
                // Without them nothing hears the game: the run cannot do what
                // it was asked, and says so.
                Fail("the headless game's entities could not be made");
                break;
            }
            KeepSignedInProfiles(*session);
            session->SetMusicManagerEntity(m_musicManagerId);
            ListSongs();
            NameArrangement();
            // Standing in for the career scripts after a sign-in, through
            // the scripts' own built-in.
            CallAddNewSongs(session->GetProfileEntityID(0));
            m_step = Step::kWaitForCareerEvents;
            [[fallthrough]];
        }
        case Step::kWaitForCareerEvents:
            if (!GenerateMissingEvent()) break;
            m_step = Step::kWaitForSongBank;
            [[fallthrough]];
        case Step::kWaitForSongBank:
            // The song starts once its bank is in (or refused: then silent).
            if (m_waitForSongBank && !m_songBankDone.load()) break;
            StartGame();
            break;
        case Step::kWaitForMinigameBlock: {
            bool blockIn = false;
            const tun::EntityID entity = FindMinigameEntity(blockIn);
            if (entity != 0) {
                StartMinigame(entity);
            } else if (blockIn) {
                Fail("block urn:%s holds no entity deriving from TQGame", m_gameType.c_str());
                m_step = Step::kDone;
            } else if (std::chrono::steady_clock::now() - m_blockAsked >
                       std::chrono::duration<double>(kMinigameBlockWaitSeconds)) {
                Fail("block urn:%s was not loaded in %.0f s",
                     m_gameType.c_str(), kMinigameBlockWaitSeconds);
                m_step = Step::kDone;
            } else {
                // The block loads on worker threads in wall-clock time: on
                // the stepped clock with nothing drawn a frame takes tens of
                // microseconds, and a run's frame cap could pass before a
                // starved loader is done.
                HeadlessPaceWhileLoading();
            }
            break;
        }
        case Step::kWaitForStart:
            if (session->IsGameRunning()) {
                TOV_LOG(tov::kLogLvl0, "headless: game %s started", m_gameType.c_str());
                // In place of the venue script: the song's show starts.
                if (dynamic_cast<TQGame_PlaySong*>(TQMusicService::GetCurrentGame()) != nullptr)
                    TQStartSessionShowLights(GetManager(), session->GetEntityManager());
                m_careerPointsBefore = TQSessionCareerPoints(TQGetSessionCareerWorld(), 0);
                m_step = Step::kPlaying;
            } else if (!session->IsStartPending()) {
                // The session took the start but the game did not begin.
                Fail("game %s did not start", m_gameType.c_str());
                m_step = Step::kDone;
            }
            break;
        case Step::kPlaying:
            if (auto* minigame = dynamic_cast<TQMinigame*>(TQMusicService::GetCurrentGame())) {
                FollowMinigame(*minigame);
                if (m_failed) {
                    m_step = Step::kDone;
                    break;
                }
            }
            FollowInputGame();
            if (!FollowSongGame()) {
                m_step = Step::kDone;
                break;
            }
            // The session clears its running flag only after the save.
            if (!session->IsGameRunning()) {
                TOV_LOG(tov::kLogLvl0, "headless: game %s stopped and saved", m_gameType.c_str());
                TQClearSessionShowLights();
                for (std::unique_ptr<HeadlessHighway>& highway : m_highways)
                    if (highway != nullptr) highway->EndSong();
                FollowHandOver();
                const bool next = !m_chain.empty();
                m_step = PrintSongResults() && PrintMinigameResult() && WriteResults()
                             ? (next ? Step::kNextGame : Step::kLeaderboards)
                             : Step::kDone;
            }
            break;
        case Step::kNextGame:
            // As before the quit: the song's autosave is written first, so
            // the next game starts from what the last one saved.
            if (session->GetSaveCountdown() > 0 && ++m_quitWait < kMaxQuitWait) break;
            ResetForNextGame();
            TOV_LOG(tov::kLogLvl0, "headless: next game %s", m_gameType.c_str());
            StartGame();
            break;
        case Step::kLeaderboards:
            if (!AwaitLeaderboards()) break;
            // The content's menus end the run themselves (their Quit): the
            // run follows the next game they start.
            if (m_follows && MenusEndTheRun()) {
                ResetForMenus();
                break;
            }
            m_step = Step::kQuit;
            [[fallthrough]];
        case Step::kQuit:
            // At least one frame later: the save's end event, sent in the
            // frame that ended the save, has been delivered and answered by
            // now. The autosave the song asked for is waited for, a while.
            if (session->GetSaveCountdown() > 0 && ++m_quitWait < kMaxQuitWait) break;
            session->RequestQuit();
            m_step = Step::kDone;
            break;
        case Step::kDone:
            break;
    }
    // While a song plays, and while its results are written and saved, an
    // interrupt is this service's to act on: it ends the song as a quit.
    const bool songPlays = m_step == Step::kPlaying && !CurrentSongGames().empty();
    // So is the live tuner's: the interrupt is how it is told to stop.
    const bool liveTuner = m_step == Step::kPlaying && !HeadlessInputsInstalled(1) &&
                           dynamic_cast<TQGame_Tuner*>(TQMusicService::GetCurrentGame()) != nullptr;
    GetManager()->HoldInterrupt(!m_failed && (songPlays || liveTuner ||
                                              (m_interrupted && m_step == Step::kQuit)));
    return m_failed ? tov::kStepFailed : tov::kStepPending;
}

bool HeadlessFlowService::CheckArrangement() {
    if (m_arrangement.empty() && m_follows) {
        Fail(
            "the scripts' song game %s names no arrangement: their music manager's "
            "ArrangementID is empty (Headless.Arrangement=<id> names one)",
            m_gameType.c_str());
        return false;
    }
    if (m_arrangement.empty()) {
        Fail("Headless.Game=%s plays a song: name its arrangement with "
             "Headless.Arrangement=<id> (fv_songgen folder prints the id)",
             m_gameType.c_str());
        return false;
    }
    tov::ID128 id;
    TQMusicService* session = TQMusicService::GetSession();
    TQSongDirectory* directory = session != nullptr ? session->GetSongDirectory() : nullptr;
    if (!id.FromGUIDString(m_arrangement)) {
        Fail("Headless.Arrangement: \"%s\" is no arrangement id (32 hexadecimal digits)",
             m_arrangement.c_str());
        return false;
    }
    if ((directory == nullptr || directory->FindArrangement(id) == nullptr) &&
        !m_arrangementGiven && !m_follows) {
        Fail("%s plays arrangement %s, which the songs manifest of %s lacks (fv_songgen folder "
             "<folder> --id %s adds it)",
             m_gameType.c_str(), m_arrangement.c_str(), GetContentFolder(), m_arrangement.c_str());
        return false;
    }
    if (directory == nullptr || directory->FindArrangement(id) == nullptr) {
        Fail("Headless.Arrangement: no arrangement %s in the songs manifest of %s",
             m_arrangement.c_str(), GetContentFolder());
        return false;
    }
    return true;
}

bool HeadlessFlowService::GenerateMissingEvent() {
    // Only a signed-in player's profile holds events; its models may come a
    // few frames later, so the wait is bounded.
    constexpr double kMaxEventModelWait = 2.0;
    const double now = GetManager()->GetMasterClock().GetCurrentTime();
    if (m_eventWaitStart < 0.0) m_eventWaitStart = now;
    const bool profile = TQGetSessionPlayNextWorld().GetProfileEntity(0) != nullptr;
    if (profile && !TQSessionCanCreateEvents(0) && now - m_eventWaitStart < kMaxEventModelWait)
        return false;
    const tov::utf8string line = TQSessionGenerateMissingEvent(0);
    // A run without a signed-in player keeps its output to its game.
    if (profile) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    TOV_LOG(tov::kLogLvl0, "%s", line.c_str());
    if (profile) {
        // As the profile binding's refresh after the scripts' event work:
        // the options of the saved items as they stand.
        const tov::utf8string options = TQSessionBuildPlayNextOptions(0);
        std::printf("%s\n", options.c_str());
        std::fflush(stdout);
    }
    return true;
}

void HeadlessFlowService::CallAddNewSongs(uint64_t profile) {
    const TQBuiltinFamily family = TQProgressionBuiltins();
    for (size_t i = 0; i < family.count; ++i) {
        const TQBuiltinSpec& row = family.rows[i];
        if (std::strcmp(row.name, "SaveGame_PlayNext_AddNewSongs") != 0) continue;
        TQScriptCall call;
        call.count = 1;
        call.args[0].integer = static_cast<int64_t>(profile);
        TQApplyBuiltinDefaults(row, call);
        row.body(TQGetScriptWorld(), call);
    }
}

bool HeadlessFlowService::AwaitLeaderboards() {
    if (!m_listening || TQOnlineService::GetOnlineService() == nullptr) return true;
    const double now = GetManager()->GetMasterClock().GetCurrentTime();
    if (m_boardsStart < 0.0) {
        m_boardsStart = now;
        m_boardsAnswersBefore = m_leaderboardAnswers;
        m_boardsFrames = 0;
        const TQBuiltinFamily family = TQProgressionBuiltins();
        for (size_t i = 0; i < family.count; ++i) {
            const TQBuiltinSpec& row = family.rows[i];
            if (std::strcmp(row.name, "TQOnlineService_RequestLeaderboardData") != 0) continue;
            TQScriptCall call;
            call.count = 1;
            call.args[0].integer = 0;
            TQApplyBuiltinDefaults(row, call);
            row.body(TQGetScriptWorld(), call);
        }
    }
    ++m_boardsFrames;
    // Three views; a download the platform never answers ends after its own
    // time-out, so the wait is bounded in master time and in frames.
    const bool answered = m_leaderboardAnswers - m_boardsAnswersBefore >= 3;
    // A request the platform refused, or one never made, sends nothing: once
    // nothing is left on its way the wait is over.
    const TQOnlineService* online = TQOnlineService::GetOnlineService();
    const bool nothingLeft =
        m_boardsFrames > 1 && TQGetPendingPlatformLeaderboardCount() == 0 &&
        !online->IsLeaderboardCompletionPending() &&
        !const_cast<TQOnlineService*>(online)->GetScheduler().HasPendingTasks();
    return answered || nothingLeft || now - m_boardsStart > kMaxLeaderboardWait ||
           m_boardsFrames > kMaxLeaderboardFrames;
}

//===-- [Minigames] ------------------------------------------------------===//

bool HeadlessFlowService::ReadMinigameSettings(tov::IConfigManager& config) {
    const tov::utf8string rounds = config.GetValueString("Headless.MinigameRounds");
    if (!rounds.empty()) {
        char* end = nullptr;
        const long count = std::strtol(rounds.c_str(), &end, 10);
        if (end == rounds.c_str() || *end != '\0' || count < 1 || count > 1000) {
            std::fprintf(stderr,
                         "fretvault: Headless.MinigameRounds takes a count of rounds from 1 to "
                         "1000, not \"%s\"\n",
                         rounds.c_str());
            return false;
        }
        m_minigameRounds = int32_t(count);
    }
    const tov::utf8string choice = config.GetValueString("Headless.MinigameChoice");
    if (!choice.empty()) {
        int a = -1;
        int b = -1;
        char tail = 0;
        if (std::sscanf(choice.c_str(), "%d,%d%c", &a, &b, &tail) != 2 || a < 0 || b < 0 ||
            a > 999 || b > 999) {
            std::fprintf(stderr,
                         "fretvault: Headless.MinigameChoice takes two choices from 0 to 999, "
                         "\"<a>,<b>\", not \"%s\"\n",
                         choice.c_str());
            return false;
        }
        m_minigameChoice[0] = a;
        m_minigameChoice[1] = b;
    }
    const tov::utf8string player = config.GetValueString("Headless.Player");
    const tov::utf8string seconds = config.GetValueString("Headless.PlayerSeconds");
    m_playerTake = config.GetValueString("Headless.PlayerTake");
    if (player.empty()) {
        // Without a player these keys would do nothing: the run says so
        // rather than play as if they had been heard.
        if (!seconds.empty() || !m_playerTake.empty()) {
            std::fprintf(stderr,
                         "fretvault: Headless.PlayerSeconds and Headless.PlayerTake need "
                         "Headless.Player\n");
            return false;
        }
    } else {
        HeadlessPlayerKind kind = HeadlessPlayerKind::kGood;
        if (!ParseHeadlessPlayerKind(player.c_str(), kind)) {
            std::fprintf(stderr,
                         "fretvault: Headless.Player takes good, late, wrong or silent, not "
                         "\"%s\"\n",
                         player.c_str());
            return false;
        }
        // The block slider's play ends only when its board overflows, which
        // a good player never lets happen: its player plays the game's clock
        // out instead (the play hint says when), then lets the board fill.
        double playerSeconds = m_gameType == "MinigameSuperSlider"
                                   ? kMinigameRoundLimitSeconds
                                   : HeadlessMinigamePlayer::kDefaultPlayerSeconds;
        if (!seconds.empty()) {
            char* end = nullptr;
            playerSeconds = std::strtod(seconds.c_str(), &end);
            if (end == seconds.c_str() || *end != '\0' || !std::isfinite(playerSeconds) ||
                playerSeconds < 0.0 || playerSeconds > 1.0e6) {
                std::fprintf(stderr,
                             "fretvault: Headless.PlayerSeconds takes a number of seconds from 0 "
                             "to 1e6, not \"%s\"\n",
                             seconds.c_str());
                return false;
            }
        }
        if (!config.GetValueString("Headless.Input").empty()) {
            std::fprintf(stderr,
                         "fretvault: Headless.Player and Headless.Input are both the first "
                         "instrument; name one\n");
            return false;
        }
        m_player = std::make_unique<HeadlessMinigamePlayer>(kind, playerSeconds,
                                                            SoundCapture::kSampleRate);
    }
    const tov::utf8string hudLog = config.GetValueString("Headless.HudLog");
    if (!hudLog.empty()) {
        auto* port = dynamic_cast<TQSessionMinigameServices*>(GetMinigameServices());
        m_hudLog = std::fopen(hudLog.c_str(), "wb");
        if (m_hudLog == nullptr || port == nullptr) {
            std::fprintf(stderr, "fretvault: Headless.HudLog: %s cannot be written\n",
                         hudLog.c_str());
            return false;
        }
        std::FILE* file = m_hudLog;
        port->SetHudListener([file](const char* function, const std::vector<std::string>& arguments) {
            std::string line = function != nullptr ? function : "";
            line += '\t';
            for (size_t i = 0; i < arguments.size(); ++i)
                line += (i > 0 ? "|" : "") + arguments[i];
            line += '\n';
            // Whole lines: a run cut short still leaves what it called.
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
        });
    }
    return true;
}

bool HeadlessFlowService::RequestMinigameBlock() {
    auto* loader = GetManager()->GetSystemServiceAs<tun::EntityLoaderService>();
    tov::utf8string urn;
    urn.sprintf_append("urn:%s", m_gameType.c_str());
    tun::BlockLoadParameters parameters;
    if (loader == nullptr || loader->LoadBlock(tun::EntitySetKey(urn, 0), parameters) != 1) {
        Fail("the minigame's block %s was refused", urn.c_str());
        return false;
    }
    TOV_LOG(tov::kLogLvl0, "headless: block %s requested for %s", urn.c_str(), m_gameType.c_str());
    return true;
}

tun::EntityID HeadlessFlowService::FindMinigameEntity(bool& blockIn) const {
    auto* entities = GetManager()->GetSystemServiceAs<tun::EntityManager>();
    auto* loader = GetManager()->GetSystemServiceAs<tun::EntityLoaderService>();
    tov::utf8string urn;
    urn.sprintf_append("urn:%s", m_gameType.c_str());
    // The whole block: the game reads the entities it names at its Init,
    // and the loader adds a block's entities over several frames.
    const tun::EntityIDSet* loaded =
        loader != nullptr ? loader->GetLoadedEntities(tun::EntitySetKey(urn, 0)) : nullptr;
    blockIn = loaded != nullptr;
    if (entities == nullptr || loaded == nullptr) return 0;
    tun::EntityID found = 0;
    for (tun::EntityID id : *loaded) {
        const tun::Entity* entity = entities->LookupEntity(id);
        // Made but not yet added: the block is not in yet.
        if (entity == nullptr) {
            blockIn = false;
            return 0;
        }
        const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
        // The lowest id of several: the same entity in every run.
        if (model != nullptr && model->ContainsModelByName("TQGame") && (found == 0 || id < found))
            found = id;
    }
    return found;
}

void HeadlessFlowService::StartMinigame(tun::EntityID entity) {
    TQMusicService* session = TQMusicService::GetSession();
    TQGame* game = TQMusicService::GetCurrentGame();
    m_step = Step::kDone;
    if (game == nullptr) {
        Fail("the minigame %s went before its block was in", m_gameType.c_str());
        return;
    }
    TOV_LOG(tov::kLogLvl0, "headless: %s plays on entity 0x%016llX", m_gameType.c_str(),
            static_cast<unsigned long long>(entity));
    game->InitWithEntity(entity, 0);
    if (!WriteTestPlayLimit(GetManager(), game->GetGameEntity())) {
        Fail("UnitTest.PlayLimit is no number of seconds (0 to 1e6)");
        return;
    }
    m_minigamePlayed = true;
    session->RequestGameStart();
    m_step = Step::kWaitForStart;
}

void HeadlessFlowService::FollowMinigame(TQMinigame& game) {
    TQMusicService* session = TQMusicService::GetSession();
    const double now = session->GetMasterTime();
    if (m_minigameStart < 0.0) m_minigameStart = now;
    const double gameTime = now - m_minigameStart;
    const uint16_t state = game.GetState();
    // A round ends when its leaderboards follow its results; the fade
    // between them is no state of its own here.
    if (state == kMinigameLeaderboards && m_minigameState == kMinigameResults) {
        ++m_roundsDone;
        m_lastRoundAt = gameTime;
        m_resultScore = game.GetScore();
        m_resultLevel = game.GetLevel();
        m_resultStreak = game.GetBestStreak();
        m_resultRank = game.GetLocalRank();
        TOV_LOG(tov::kLogLvl0, "headless: %s round %d of %d ended at %.2f s: score %d",
                m_gameType.c_str(), m_roundsDone, m_minigameRounds, gameTime, m_resultScore);
        if (m_roundsDone >= m_minigameRounds && !m_minigameExited) {
            game.HandleNamedCommand("ExitGameConfirmed", 0);
            m_minigameExited = true;
            m_stopping = true;
        }
    }
    if (state != kMinigameTransition && state != m_minigameState)
        TOV_LOG(tov::kLogLvl0, "headless: %s state %d at %.2f s%s", m_gameType.c_str(), int(state),
                gameTime, game.IsAttractPlay() ? " (attract play)" : "");
    if (state != kMinigameTransition) m_minigameState = state;
    if (now >= m_nextReport) {
        m_nextReport = now + 5.0;
        const TQNoteDetector* detector = TQNoteDetector::FromInputID(0);
        if (auto* bomb = dynamic_cast<TQMinigame_BombDefuser*>(&game)) {
            TOV_LOG(tov::kLogLvl0, "headless: the bomb in state %d, clock %.2f s, wire %d of %d",
                    bomb->GetBomb().GetState(), double(bomb->GetClock()),
                    bomb->GetBomb().GetChallengeIndex(), bomb->GetBomb().GetChallengeCount());
        }
        TOV_LOG(tov::kLogLvl0,
                "headless: %s at %.0f s: state %d, score %d, level %d, input %.1f dB, player "
                "%d notes",
                m_gameType.c_str(), gameTime, int(state), game.GetScore(), game.GetLevel(),
                detector != nullptr ? double(detector->GetHighestVolume()) : -96.0,
                m_player != nullptr ? m_player->GetStrikeCount() : 0);
    }
    if (!m_minigameExited && gameTime - m_lastRoundAt > kMinigameRoundLimitSeconds) {
        Fail("%s played %.0f s of game time without ending a round", m_gameType.c_str(),
             kMinigameRoundLimitSeconds);
        return;
    }
    if (state == kMinigameTitle) {
        // The stand-in of the HUD movie: its title screen is up at once, so
        // its noise meter runs (the movie would say so once it has shown).
        tun::Entity* gameEntity = game.GetGameEntity();
        tun::EntityID movie = 0;
        auto* entities = GetManager()->GetSystemServiceAs<tun::EntityManager>();
        if (gameEntity != nullptr && entities != nullptr &&
            gameEntity->GetPropertyValue(minigame_property::kUiMovie, &movie,
                                         tun::kEntityRefDataType) == 0) {
            const bool ready = true;
            if (tun::Entity* hud = entities->LookupEntity(movie))
                hud->SetPropertyValue(minigame_property::kTitleReady, &ready,
                                      tun::BooleanType::kDataType);
        }
    }
    if (m_player != nullptr && !m_minigameExited) {
        // The title and the noise pause ask for noise; the play, for the
        // note the game would have struck.
        HeadlessPlayHint hint;
        if (state == kMinigameTitle || state == kMinigameNoisePause) {
            hint.noise = true;
        } else if (auto* geese = dynamic_cast<TQMinigame_Geese*>(&game)) {
            const int32_t note = geese->GetPlayHint();
            if (note >= 0) hint.notes.push_back(note);
        } else if (auto* superGeese = dynamic_cast<TQMinigame_SuperGeeseEXP*>(&game)) {
            // The note of the goose nearest the player.
            const int32_t note = superGeese->GetPlayHint();
            if (note >= 0) hint.notes.push_back(note);
        } else if (auto* mesa = dynamic_cast<TQMinigame_TrackField*>(&game)) {
            // A tremolo on the string of the lane the cover's steering would
            // run on; the wrong player's is the next string up.
            const int32_t string = mesa->GetPlayHintString();
            if (string >= 0) {
                hint.notes.push_back(mesa->GetOpenNote(string));
                hint.tremolo = true;
                const int32_t up = mesa->GetOpenNote(string + 1);
                hint.tremoloWrongNote = up >= 0 ? up : mesa->GetOpenNote(string - 1);
            }
        } else if (auto* bomb = dynamic_cast<TQMinigame_BombDefuser*>(&game)) {
            // The current wire's string, touched at its fret for the harmonic.
            const BombDefuser_Challenge wire = bomb->GetPlayHint();
            const int32_t open = MidiOf(bomb->IsBass() ? kInstrumentBass : kInstrumentGuitar,
                                        wire.string, 0, 0);
            if (open >= 0) {
                hint.notes.push_back(open);
                hint.harmonicFret = wire.fret;
            }
        } else if (auto* chords = dynamic_cast<TQMinigame_ChordTapper*>(&game)) {
            hint.notes = chords->GetPlayHint();
        } else if (auto* slider = dynamic_cast<TQMinigame_SuperSlider*>(&game)) {
            // The held cube's note, slid to its column; then the strum;
            // nothing once the game's clock has run out.
            const TQMinigame_SuperSlider::PlayHint cube =
                slider->IsTimeUp() ? TQMinigame_SuperSlider::PlayHint{} : slider->GetPlayHint();
            if (cube.note >= 0) {
                hint.notes.push_back(cube.note);
                hint.slideTo = cube.slideTo;
            }
            hint.strum = cube.strum;
        } else if (auto* climber = dynamic_cast<ScaleClimber*>(&game)) {
            // The selector's choice goes in as the movie's command; in play
            // the note of the platform to jump to.
            const std::string pick =
                climber->GetSelectorHint(m_minigameChoice[0], m_minigameChoice[1]);
            if (!pick.empty()) game.HandleNamedCommand(pick.c_str(), 0);
            const int32_t note = climber->GetPlayHint();
            if (note >= 0) hint.notes.push_back(note);
        } else if (auto* baseball = dynamic_cast<TQMinigame_Baseball*>(&game)) {
            // The pitch a quarter second before its expected moment: the
            // detector hears a struck note some 0.16 to 0.2 s after the
            // strike, so the swing lands a little early, as a good batter's
            // does. A curve ball's note is picked and bent up 0.06 s
            // earlier: the bend is followed as nine tenths of the way some
            // 0.06 s after a plain note would have been heard.
            float toGo = 0.0f;
            int32_t bend = 0;
            const int32_t note = baseball->GetPlayHint(toGo, bend);
            if (note >= 0 && toGo <= (bend > 0 ? 0.31f : 0.25f)) {
                hint.notes.push_back(note);
                hint.bend = bend;
            }
        }
        std::vector<float> frame;
        m_player->Step(gameTime, double(HeadlessInputService::kFrameMs) / 1000.0, hint, frame);
        if (!frame.empty() && !AppendHeadlessInput(0, frame.data(), frame.size()) &&
            !m_playerFeedFailed) {
            TOV_LOG(tov::kLogErr1, "headless: the player's samples found no take to join");
            m_playerFeedFailed = true;
        }
    }
    if (m_stopping && session->IsGameRunning()) session->StopGame();
}

bool HeadlessFlowService::PrintMinigameResult() {
    if (!m_minigamePlayed) return true;
    std::printf("%s: score %d, level %d, streak %d, local rank %d\n", m_gameType.c_str(),
                m_resultScore, m_resultLevel, m_resultStreak, m_resultRank);
    std::fflush(stdout);
    if (m_hudLog != nullptr) std::fflush(m_hudLog);
    if (m_player != nullptr && !m_playerTake.empty()) {
        if (!m_player->WriteTake(m_playerTake.c_str())) {
            Fail("Headless.PlayerTake: %s could not be written", m_playerTake.c_str());
            return false;
        }
        TOV_LOG(tov::kLogLvl0, "headless: the player's take (%d notes) is in %s",
                m_player->GetStrikeCount(), m_playerTake.c_str());
    }
    return true;
}
