// The session and game-flow built-ins: the music-manager entity, the current
// game's life, the session clocks and flags, commands and localised texts.

#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptGameKinds.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "game/play/Game.h"
#include "game/ui/service/GFxValueHandles.h"
#include "tov/Streams/DataStream.h"

namespace {
namespace session_builtins {

// Thin handlers that turn script calls into calls on the world's neighbours. A table row ties a
// script name to its argument kinds, result kind and handler. A handler takes its arguments from
// the call by index, reaches the session, the scene services or the current game through the
// world, and puts an answer, if it has one, back on the call. Nothing is cached between calls: the
// game is looked up anew each time and may be null, so handlers that use it check first. Game
// setup depends on order, since GameInit needs both a created game and a music manager entity.
ITQScriptSession& SessionOf(TQScriptWorld& world) {
    return world.Session();
}

TQGame* CurrentGame(TQScriptWorld& world) {
    return world.Session().GetCurrentGame();
}

// The argument is the entity to publish on, not a version number, and the script gets no result
// back.
void Version(TQScriptWorld& w, TQScriptCall& c) {
    SessionOf(w).PublishVersion(c.U64(0));
}
void Init(TQScriptWorld& w, TQScriptCall& c) {
    SessionOf(w).SetMusicManagerEntity(c.U64(0));
}
// Does nothing unless a game exists and the music manager entity is nonzero, so scripts need
// SetGame and Init to have taken effect first. An existing game is restarted before it receives
// the entity, and a repeated call goes through both steps again.
void GameInit(TQScriptWorld& w, TQScriptCall& c) {
    TQGame* game = CurrentGame(w);
    if (game == nullptr || SessionOf(w).GetMusicManagerEntity() == 0) return;
    game->Restart();
    game->InitWithEntity(c.U64(0), 0);
}
void SetGame(TQScriptWorld& w, TQScriptCall& c) {
    SessionOf(w).CreateGame(c.Text(0).c_str());
}
void DestroyGame(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).DestroyGame();
}
void OnTitleScreenEntered(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).RequestTitleStep();
}
void CallEncore(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).StartRandomEncoreDemo();
}
void Start(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).RequestGameStart();
}
void Restart(TQScriptWorld& w, TQScriptCall&) {
    if (TQGame* game = CurrentGame(w)) game->UpdatePresentation();
}
// Answers the game's entity id rather than a plain yes or no; 0 stands for no game, so scripts can
// use the result both as a test and as a handle.
void DoesGameExist(TQScriptWorld& w, TQScriptCall& c) {
    TQGame* game = CurrentGame(w);
    c.ReturnInteger(game != nullptr ? static_cast<int64_t>(game->GetGameEntityID()) : 0);
}
// Half 1 is the first half, any other value the second.
void DoesGameChildExist(TQScriptWorld& w, TQScriptCall& c) {
    // The cast gives null both for a missing game and for a game that is not split, so one check
    // covers the two cases.
    auto* split = dynamic_cast<ITQSplitGame*>(CurrentGame(w));
    // Scripts count halves from 1 and GetHalfGame from 0: argument 1 asks for index 0, argument 2
    // for index 1, and argument 0 also lands on index 1.
    TQGame* half = split != nullptr ? split->GetHalfGame(c.UInt(0) == 1 ? 0 : 1) : nullptr;
    c.ReturnInteger(half != nullptr ? static_cast<int64_t>(half->GetGameEntityID()) : 0);
}
// The question is a template argument, so each instantiation is an ordinary function with the
// handler signature and fits in the table. A new yes/no question to the game needs only a row,
// provided the method takes no arguments and returns bool. Without a game the answer is false and
// the method is not called.
template <bool (TQGame::*Ask)()>
void AskGame(TQScriptWorld& w, TQScriptCall& c) {
    TQGame* game = CurrentGame(w);
    c.ReturnBool(game != nullptr && (game->*Ask)());
}
// Asked of the session instead of through AskGame, because the answer may come from the profile
// service's pause request as well as from the game.
void GameIsAskingInGameMenu(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(SessionOf(w).IsInputMissing());
}
// True means the stop is still busy, not that it succeeded. False is also what a world without a
// session answers.
void Stop(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(SessionOf(w).StopGame());
}
void SwitchPause(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).TogglePause();
}
void Pause(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).Pause();
}
void Resume(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).Resume();
}
void IsPaused(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(SessionOf(w).IsPaused());
}
void Erase(TQScriptWorld& w, TQScriptCall& c) {
    SessionOf(w).ResetPlayerProfile(static_cast<int32_t>(c.UInt(0)));
}
// The session keeps this as its run limit: turning the limit on here is what IsAllLoaded later
// reports.
void AllLoaded(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).EnableRunLimit();
}
void IsAllLoaded(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(SessionOf(w).IsRunLimitEnabled());
}
// Passes a speed in percent, while SetSlowMotion passes a time scale. The two go to different
// setters, neither value is clamped here, and without a game both are dropped.
void SetTimeStretch(TQScriptWorld& w, TQScriptCall& c) {
    if (TQGame* game = CurrentGame(w)) game->SetSpeedPercent(c.Float(0));
}
void SetSlowMotion(TQScriptWorld& w, TQScriptCall& c) {
    if (TQGame* game = CurrentGame(w)) game->SetTimeScale(c.Float(0));
}
void ClearSubtitle(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).ClearSubtitle();
}
// Shared by the two InstrumentNavigation rows, which keeps those names callable from scripts
// without any effect.
void Nothing(TQScriptWorld&, TQScriptCall&) {}
void GetClockTime(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnNumber(SessionOf(w).GetMasterTime());
}
void GetDeltaTime(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnNumber(SessionOf(w).GetFrameDelta());
}
void GetGameTime(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnNumber(SessionOf(w).GetPlayTime());
}
// Phase 0 a key-down, 1 a key-up, anything else nothing.
void DispatchGfxEvent(TQScriptWorld& w, TQScriptCall& c) {
    // Unsigned, so the single test against 1 rejects every other phase before the scene is
    // reached. Phase 0 then sends down as true and phase 1 sends it as false.
    const uint32_t phase = c.UInt(2);
    if (phase > 1) return;
    w.Scene().SendKeyToMovie(c.U64(0), c.UInt(1), phase == 0);
}
// The object is a handle of the Flash UI service's value table, never an
// address; a handle that names nothing attaches nothing.
void AttachDatabaseBridge(TQScriptWorld& w, TQScriptCall& c) {
    // The same handle is looked up twice, once for the value and once for its movie. Only the
    // value must exist; the movie may be null and is passed on as it is.
    if (const uikit::Value* object = GFxValueHandles::Find(c.U64(1)))
        w.Scene().AttachDatabaseBridge(*object, GFxValueHandles::FindMovie(c.U64(1)));
}
void GetMusicManager(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnInteger(static_cast<int64_t>(SessionOf(w).GetMusicManagerEntity()));
}
void ClearMenuIsInitialized(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).SetMenuInitialized(false);
}
// Stores one word for the whole session, which GetVisibility reads back and which is -1 until set.
// Showing or hiding a single entity is SetIsVisible's job.
void SetVisibility(TQScriptWorld& w, TQScriptCall& c) {
    SessionOf(w).SetMarkerStyle(c.Int(0));
}
void GetVisibility(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnInteger(SessionOf(w).GetMarkerStyle());
}
void SetIsVisible(TQScriptWorld& w, TQScriptCall& c) {
    SessionOf(w).SetEntityShown(c.U64(0), c.Bool(1));
}
void Shelve(TQScriptWorld& w, TQScriptCall& c) {
    w.Scene().Shelve(c.U64(0), c.Bool(1));
}
void EndUnitTest(TQScriptWorld& w, TQScriptCall&) {
    SessionOf(w).EndUnitTest();
}
// The game works on its own copy of the stream, which shares the data.
void Command(TQScriptWorld& w, TQScriptCall& c) {
    tov::DataStream* source = c.args[0].stream;
    TQGame* game = CurrentGame(w);
    // Both checks come before the copy, which dereferences the source. The row lets a script omit
    // the stream, so a null one is an ordinary case and the command is dropped.
    if (source == nullptr || game == nullptr) return;
    tov::SmartPointer<tov::DataStream> copy(new tov::DataStream(*source));
    game->HandleCommand(copy.Get(), static_cast<int32_t>(c.args[1].integer));
}
// Localises from a copy, as Command does, so the caller's stream object is not the one handed
// over. A null stream returns early without setting a result.
void GetLocalizedText(TQScriptWorld& w, TQScriptCall& c) {
    tov::DataStream* source = c.args[0].stream;
    if (source == nullptr) return;
    tov::SmartPointer<tov::DataStream> copy(new tov::DataStream(*source));
    c.ReturnString(SessionOf(w).LocalizeFromStream(*copy));
}
void EmptyAssetCache(TQScriptWorld& w, TQScriptCall&) {
    w.Scene().EmptyAnimationCaches();
}
void PreloadModel(TQScriptWorld& w, TQScriptCall& c) {
    SessionOf(w).ResolveFlatModel(c.Text(0).c_str());
}
// True for a simple or an advanced unit test. The binarized kind is not counted here and has its
// own query in IsBinarizationEnabled.
void IsUnitTestEnabled(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(SessionOf(w).IsSimpleUnitTest() || SessionOf(w).IsAdvancedUnitTest());
}
void IsSimpleUnitTestEnabled(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(SessionOf(w).IsSimpleUnitTest());
}
void IsAdvancedUnitTestEnabled(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(SessionOf(w).IsAdvancedUnitTest());
}
void IsBinarizationEnabled(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(SessionOf(w).IsBinarizedUnitTest());
}
void GetPreLoadFinish(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(w.Scene().IsPreloadFinished());
}
// The step object's bit 0 clears when the flag turns on.
void SetPreLoadFinish(TQScriptWorld& w, TQScriptCall& c) {
    ITQScriptSceneServices& scene = w.Scene();
    // Must run before the flag is stored, because it compares the old value with the new one. With
    // the flag false and the argument true, the step bit is cleared; with true and true, or with a
    // false argument, it is left alone. Storing first would make the old value look true already
    // and the bit would never be cleared.
    if (!scene.IsPreloadFinished() && c.Bool(0)) scene.ClearPreloadStepFlag();
    scene.SetPreloadFinished(c.Bool(0));
}

using namespace TQArg;
namespace R = TQResult;
// Used when a script gives Command no player: the handler then passes 65535 on to the game.
constexpr TQArgSpec kPlayerAll = Optional(TQArgKind::kU16, 0xFFFF);
constexpr TQArgSpec kNoStream = Optional(TQArgKind::kStream, 0);

// The columns are script name, least and most arguments, argument kinds, result kind and handler.
// Handlers read arguments by position and trust the row for their kinds, so change a row and its
// handler together. For example, Command's 0 and 2 let both arguments be left out, and its two
// optional specs fill the gaps. The names are what scripts call, so renaming one breaks its
// callers.
const TQBuiltinSpec kSessionRows[] = {
    {"TQMusicService_Version", 1, 1, {U64}, R::None, &Version},
    {"TQMusicService_Init", 1, 1, {U64}, R::None, &Init},
    {"TQMusicService_GameInit", 1, 1, {U64}, R::None, &GameInit},
    {"TQMusicService_SetGame", 1, 1, {String}, R::None, &SetGame},
    {"TQMusicService_DestroyGame", 0, 0, {}, R::None, &DestroyGame},
    {"TQMusicService_OnTitleScreenEntered", 0, 0, {}, R::None, &OnTitleScreenEntered},
    {"TQMusicService_CallEncore", 0, 0, {}, R::None, &CallEncore},
    {"TQMusicService_Start", 0, 0, {}, R::None, &Start},
    {"TQMusicService_Restart", 0, 0, {}, R::None, &Restart},
    {"TQMusicService_DoesGameExist", 0, 0, {}, R::Integer, &DoesGameExist},
    {"TQMusicService_DoesGameChildExist", 1, 1, {UInt}, R::Integer, &DoesGameChildExist},
    {"TQMusicService_DoGameSupportRestart", 0, 0, {}, R::Bool,
     &AskGame<&TQGame::DoGameSupportRestart>},
    {"TQMusicService_DoGameSupportMasteryOption", 0, 0, {}, R::Bool,
     &AskGame<&TQGame::DoGameSupportMasteryOption>},
    {"TQMusicService_DoGameSupportSpeedOption", 0, 0, {}, R::Bool,
     &AskGame<&TQGame::DoGameSupportSpeedOption>},
    {"TQMusicService_DoGameSupportInGameMenu", 0, 0, {}, R::Bool,
     &AskGame<&TQGame::DoGameSupportInGameMenu>},
    {"TQMusicService_GameIsAskingInGameMenu", 0, 0, {}, R::Bool, &GameIsAskingInGameMenu},
    {"TQMusicService_Stop", 0, 0, {}, R::Bool, &Stop},
    {"TQMusicService_SwitchPause", 0, 0, {}, R::None, &SwitchPause},
    {"TQMusicService_Pause", 0, 0, {}, R::None, &Pause},
    {"TQMusicService_Resume", 0, 0, {}, R::None, &Resume},
    {"TQMusicService_IsPaused", 0, 0, {}, R::Bool, &IsPaused},
    {"TQMusicService_Erase", 1, 1, {UInt}, R::None, &Erase},
    {"TQMusicService_AllLoaded", 0, 0, {}, R::None, &AllLoaded},
    {"TQMusicService_IsAllLoaded", 0, 0, {}, R::Bool, &IsAllLoaded},
    {"TQMusicService_SetTimeStretch", 1, 1, {Float}, R::None, &SetTimeStretch},
    {"TQMusicService_SetSlowMotion", 1, 1, {Float}, R::None, &SetSlowMotion},
    {"TQMusicService_ClearSubtitle", 0, 0, {}, R::None, &ClearSubtitle},
    {"TQMusicService_InstrumentNavigation_Start", 0, 0, {}, R::None, &Nothing},
    {"TQMusicService_InstrumentNavigation_Stop", 0, 0, {}, R::None, &Nothing},
    {"TQMusicService_GetClockTime", 0, 0, {}, R::Number, &GetClockTime},
    {"TQMusicService_GetDeltaTime", 0, 0, {}, R::Number, &GetDeltaTime},
    {"TQMusicService_GetGameTime", 0, 0, {}, R::Number, &GetGameTime},
    {"TQMusicService_DispatchGfxEvent", 3, 3, {U64, UInt, UInt}, R::None, &DispatchGfxEvent},
    {"TQMusicService_AttachDatabaseBridge", 2, 2, {U64, U64}, R::None, &AttachDatabaseBridge},
    {"TQMusicService_GetMusicManager", 0, 0, {}, R::Integer, &GetMusicManager},
    {"TQMusicService_ClearMenuIsInitialized", 0, 0, {}, R::None, &ClearMenuIsInitialized},
    {"TQMusicService_SetVisibility", 1, 1, {Int}, R::None, &SetVisibility},
    {"TQMusicService_GetVisibility", 0, 0, {}, R::Integer, &GetVisibility},
    {"TQMusicService_SetIsVisible", 2, 2, {U64, Bool}, R::None, &SetIsVisible},
    {"TQMusicService_Shelve", 2, 2, {U64, Bool}, R::None, &Shelve},
    {"TQMusicService_EndUnitTest", 0, 0, {}, R::None, &EndUnitTest},
    {"TQMusicService_Command", 0, 2, {kNoStream, kPlayerAll}, R::None, &Command},
    {"TQMusicService_GetLocalizedText", 1, 1, {Stream}, R::String, &GetLocalizedText},
    {"TQMusicService_EmptyAssetCache", 0, 0, {}, R::None, &EmptyAssetCache},
    {"TQMusicService_PreloadModel", 1, 1, {String}, R::None, &PreloadModel},
    {"TQMusicService_IsUnitTestEnabled", 0, 0, {}, R::Bool, &IsUnitTestEnabled},
    {"UnitTest_IsSimpleUnitTestEnabled", 0, 0, {}, R::Bool, &IsSimpleUnitTestEnabled},
    {"UnitTest_IsAdvancedUnitTestEnabled", 0, 0, {}, R::Bool, &IsAdvancedUnitTestEnabled},
    {"TQMusicService_IsBinarizationEnabled", 0, 0, {}, R::Bool, &IsBinarizationEnabled},
    {"TQRenderContext_GetPreLoadFinish", 0, 0, {}, R::Bool, &GetPreLoadFinish},
    {"TQRenderContext_SetPreLoadFinish", 1, 1, {StrictBool}, R::None, &SetPreLoadFinish},
};

}  // namespace session_builtins
}  // namespace

// Hands out a pointer to the static table and its length, not a copy. The length is taken from the
// array, so a new row is picked up without touching this function.
TQBuiltinFamily TQSessionBuiltins() {
    return {session_builtins::kSessionRows, std::size(session_builtins::kSessionRows)};
}
