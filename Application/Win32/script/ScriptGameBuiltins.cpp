// The current-game and guitar-option built-ins: the song game's judge
// flags, tuning and string count, the players' guitar set-up, and the
// practice games' forced speed and difficulty. A built-in that needs a kind
// of game finds it by dynamic cast; any other game is left untouched.
#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptGameKinds.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "game/play/Game.h"

namespace {
namespace game_builtins {

// Answers script questions about the running game and the players' guitar options, and passes a
// few commands to the game. Bodies fetch the current game anew on each call and accept that there
// may be none: queries then answer false or 0, and commands do nothing. Option queries go to the
// options store by player index and setting name. How a player or a half is numbered differs
// between the built-ins, so check the conversion in each body before reusing its argument.
constexpr int32_t kBassClass = 2;
constexpr uint32_t kMultiplayerProperty = 0x237130B1;  // Boolean, second entity

TQGame* CurrentGame(TQScriptWorld& w) {
    return w.Session().GetCurrentGame();
}

// The split game's half: `first` picks the first half, else the second;
// any other game is itself.
TQGame* GameOrHalf(TQGame* game, bool first) {
    // A dynamic cast of null gives null, so a missing game passes through as null. The chosen half
    // can be missing as well, which is why callers test the result and not the game they passed
    // in.
    auto* split = dynamic_cast<ITQSplitGame*>(game);
    return split != nullptr ? split->GetHalfGame(first ? 0 : 1) : game;
}

// 1 and 2 name the two players; every other number no player (-1).
int32_t PlayerOfNumber(uint32_t number) {
    return number == 1 ? 0 : number == 2 ? 1 : -1;
}

bool ReadOption(TQScriptWorld& w, int32_t player, const char* name) {
    bool value = false;
    // An option that cannot be read counts as false. The read must stay on the left, as it fills
    // the value tested on the right.
    return w.Options().ReadBool(player, name, value) && value;
}

void IsNoteInPlayableRange(TQScriptWorld& w, TQScriptCall& c) {
    bool inWindow = false, lastHit = false;
    TQGame* game = CurrentGame(w);
    // The flags are filled by the call in the middle, so the order of the conditions matters. No
    // game, or a failed read, gives false.
    c.ReturnBool(game != nullptr && w.Session().ReadJudgeFlags(game, inWindow, lastHit) && inWindow);
}
void WasLastNoteHit(TQScriptWorld& w, TQScriptCall& c) {
    bool inWindow = false, lastHit = false;
    TQGame* game = CurrentGame(w);
    c.ReturnBool(game != nullptr && w.Session().ReadJudgeFlags(game, inWindow, lastHit) && lastHit);
}
// The row reads the number as 16 bits, so 65537 also names player 1. Numbers other than 1 and 2
// reach the options as player -1.
void IsPlayerLeftHanded(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(ReadOption(w, PlayerOfNumber(c.UInt(0)), "LeftHandGuitar"));
}
void AreStringsInverted(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(ReadOption(w, PlayerOfNumber(c.UInt(0)), "InvertGuitarStrings"));
}
void GetGuitarStringsCount(TQScriptWorld& w, TQScriptCall& c) {
    // Here 1 picks the first half and every other number, 0 included, the second.
    TQGame* game = GameOrHalf(CurrentGame(w), c.UInt(0) == 1);
    // A game whose entity id is 0 reports no strings, and the session is not asked.
    c.ReturnInteger(game != nullptr && game->GetGameEntityID() != 0
                        ? w.Session().GetStringCount(game)
                        : 0);
}
void ArePlayersUsingBass(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(w.Options().GetGuitarClass(0) == kBassClass ||
                 w.Options().GetGuitarClass(1) == kBassClass);
}
void AreGuitarPegsStyleAlligned(TQScriptWorld& w, TQScriptCall& c) {
    // The number is used as the index itself, without PlayerOfNumber: 0 and 1 are the two players,
    // as in ArePlayersUsingBass.
    const auto player = static_cast<int32_t>(c.UInt(0));
    const bool bass = w.Options().GetGuitarClass(player) == kBassClass;
    tov::utf8string style;
    // The guitar class picks both the setting read here and the text it must equal below. An
    // unreadable setting leaves the result false.
    if (!w.Options().ReadString(player, bass ? "BassStyle" : "GuitarTypeMP", style)) return;
    c.ReturnBool(style == (bass ? "4-IN-LINE" : "6-IN-LINE"));
}
void IsGuitarSimulated(TQScriptWorld& w, TQScriptCall& c) {
    const auto player = static_cast<int32_t>(c.UInt(0));
    // For any class other than bass the answer is false and the option is not read.
    c.ReturnBool(w.Options().GetGuitarClass(player) == kBassClass &&
                 ReadOption(w, player, "GuitarSimulated"));
}
void ForceSetDifficulty(TQScriptWorld& w, TQScriptCall& c) {
    // With no current game the cast also gives null, so one test covers both a missing game and
    // one of another kind.
    if (auto* riff = dynamic_cast<ITQRiffPracticeGame*>(CurrentGame(w))) {
        riff->ForceSetDifficulty(c.UInt(0));
    }
}
void ForceSetSpeed(TQScriptWorld& w, TQScriptCall& c) {
    if (auto* accelerator = dynamic_cast<ITQAcceleratorGame*>(CurrentGame(w))) {
        accelerator->ForceSetSpeed(c.Float(0));
    }
}
void ResumeAcceleration(TQScriptWorld& w, TQScriptCall&) {
    if (auto* accelerator = dynamic_cast<ITQAcceleratorGame*>(CurrentGame(w))) {
        accelerator->ResumeAcceleration();
    }
}
void IsMultiplayerGame(TQScriptWorld& w, TQScriptCall& c) {
    bool multiplayer = false;
    c.ReturnBool(w.Session().ReadSecondEntityBool(kMultiplayerProperty, multiplayer) && multiplayer);
}
// Half 0 is the first half here, unlike the string count's 1.
void IsTuningComplete(TQScriptWorld& w, TQScriptCall& c) {
    TQGame* game = GameOrHalf(CurrentGame(w), c.UInt(0) == 0);
    // The step runs only for a game with an entity, and each such query runs it once. Only a step
    // result of 0 counts as complete.
    c.ReturnBool(game != nullptr && game->GetGameEntityID() != 0 &&
                 w.Session().RunTuningStep(game) == 0);
}
void SongSeek(TQScriptWorld& w, TQScriptCall& c) {
    // The row turns a number that is not finite into 0, so such a call seeks to position 0.
    if (TQGame* game = CurrentGame(w)) game->SetSongPosition(c.Float(0));
}

using namespace TQArg;
namespace R = TQResult;

// The kind in a row is part of the behaviour: U16 cuts the player number to 16 bits, while UInt
// keeps 32. The rows must outlive the Lua state, because the closures point at them.
const TQBuiltinSpec kGameRows[] = {
    {"TQGame_IsNoteInPlayableRange", 0, 0, {}, R::Bool, &IsNoteInPlayableRange},
    {"TQGame_WasLastNoteHit", 0, 0, {}, R::Bool, &WasLastNoteHit},
    {"TQGame_IsPlayerLeftHanded", 1, 1, {U16}, R::Bool, &IsPlayerLeftHanded},
    {"TQGame_AreStringsInverted", 1, 1, {U16}, R::Bool, &AreStringsInverted},
    {"TQGame_GetGuitarStringsCount", 1, 1, {UInt}, R::Integer, &GetGuitarStringsCount},
    {"TQGame_ArePlayersUsingBass", 0, 0, {}, R::Bool, &ArePlayersUsingBass},
    {"TQGame_AreGuitarPegsStyleAlligned", 1, 1, {UInt}, R::Bool, &AreGuitarPegsStyleAlligned},
    {"TQGame_IsGuitarSimulated", 1, 1, {UInt}, R::Bool, &IsGuitarSimulated},
    {"TQGame_ForceSetDifficulty", 1, 1, {UInt}, R::None, &ForceSetDifficulty},
    {"TQGame_ForceSetSpeed", 1, 1, {Float}, R::None, &ForceSetSpeed},
    {"TQGame_ResumeAcceleration", 0, 0, {}, R::None, &ResumeAcceleration},
    {"TQGame_IsMultiplayerGame", 0, 0, {}, R::Bool, &IsMultiplayerGame},
    {"TQGame_IsTuningComplete", 1, 1, {UInt}, R::Bool, &IsTuningComplete},
    {"TQGame_SongSeek", 1, 1, {Float}, R::None, &SongSeek},
};

}  // namespace game_builtins
}  // namespace

TQBuiltinFamily TQGameBuiltins() {
    return {game_builtins::kGameRows, std::size(game_builtins::kGameRows)};
}
