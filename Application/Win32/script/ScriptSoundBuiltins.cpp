// The sound and tone built-ins: events and parameters on the audio service,
// the master volume, the session's background music, and the tone manager's
// activations (with their pop-up) and two-player mode.
#include <cmath>

#include "Application/Win32/script/ScriptFamilies.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "game/play/Game.h"

namespace {

constexpr int32_t kBassClass = 2;
constexpr int32_t kSongToneSlot = 3;

// A pop-up may show while a game that is no minigame runs; asked before the
// activation, which may change what runs.
bool MayShowPopup(TQScriptWorld& w) {
    TQGame* game = w.Session().GetCurrentGame();
    return game != nullptr && w.Session().IsGameRunning() && !game->IsMinigame();
}

void ShowActivated(TQScriptWorld& w, int32_t slot, const tov::utf8string& name) {
    w.Tones().ShowPopup(w.Tones().LocalizeActivated(), slot, name);
}

}  // namespace

// A bass player whose guitar simulates a bass plays the emulated bass tone
// whatever was asked; the popup names the preset of that key (no name for a
// key no preset has).
void TQActivateToneByNameWithPopup(TQScriptWorld& w, uint32_t player, tov::utf8string tone) {
    const bool popup = MayShowPopup(w);
    bool simulated = false;
    if (w.Options().GetGuitarClass(static_cast<int32_t>(player)) == kBassClass &&
        w.Options().ReadBool(static_cast<int32_t>(player), "GuitarSimulated", simulated) &&
        simulated) {
        tone = "Emulated_Bass";
    }
    if (!w.Tones().ActivateByName(player, tone) || !popup) return;
    tov::utf8string name;
    if (!w.Tones().FindPresetName(tone, name)) name.clear();
    ShowActivated(w, kSongToneSlot, name);
}

// The popup names the active slot's tone (the song's own tone in its slot);
// a tone without a display name shows none.
void TQActivateToneSlotWithPopup(TQScriptWorld& w, uint32_t player, uint32_t slot) {
    const bool popup = MayShowPopup(w);
    if (!w.Tones().ActivateBySlot(player, slot) || !popup) return;
    const int32_t active = w.Tones().GetActiveSlot(static_cast<int32_t>(player));
    if (active < 0) return;
    const tov::utf8string name =
        active == kSongToneSlot ? w.Session().GetSongToneName(w.Session().GetCurrentGame())
                                : w.Tones().GetSlotDisplayName(player, active);
    if (!name.empty()) ShowActivated(w, active, name);
}

namespace {
namespace sound_builtins {

// A song game's states in which the player picks no tone: the intro
// presentation, tuning and the outro presentation.
bool StateForbidsToneSelection(int32_t state) {
    return state == 5 || state == 7 || state == 10;
}


void OverrideBackgroundMusic(TQScriptWorld& w, TQScriptCall&) {
    w.Session().SetBackgroundMusicAllowed(false);
}
void RestoreBackgroundMusic(TQScriptWorld& w, TQScriptCall&) {
    w.Session().SetBackgroundMusicAllowed(true);
}
// A game that is no song game has no tone selection of the player's.
void IsUserToneSelectionAllowed(TQScriptWorld& w, TQScriptCall& c) {
    TQGame* game = w.Session().GetCurrentGame();
    if (game == nullptr || !w.Session().IsGameRunning() || game->IsMinigame()) return;
    const int32_t state = w.Session().GetPlayState(game);
    c.ReturnBool(state >= 0 && !StateForbidsToneSelection(state));
}
void ActivateBySlot(TQScriptWorld& w, TQScriptCall& c) {
    TQActivateToneSlotWithPopup(w, c.UInt(0), c.UInt(1));
}
void ActivateByName(TQScriptWorld& w, TQScriptCall& c) {
    TQActivateToneByNameWithPopup(w, c.UInt(0), c.Text(1));
}
void DeactivateAllTones(TQScriptWorld& w, TQScriptCall&) {
    w.Tones().DeactivateTones(-1);
}
void BeginMultiplayerMode(TQScriptWorld& w, TQScriptCall&) {
    w.Tones().SetMultiplayerMode(1);
}
void EndMultiplayerMode(TQScriptWorld& w, TQScriptCall&) {
    if (w.Tones().GetMultiplayerMode() == 1) w.Tones().ResetMultiplayerPairs();
    w.Tones().ClearMultiplayerValues();
}
void IsMultiplayerMode(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(w.Tones().GetMultiplayerMode() == 1);
}
void GetCurrentlyActiveSlot(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnInteger(w.Tones().GetActiveSlot(0));
}
// Stopping is the event's own matter ("Stop_..."): both post.
void PlaySound(TQScriptWorld& w, TQScriptCall& c) {
    w.Sound().PostEvent(c.Text(0).c_str());
}
void PlaySoundRTPC(TQScriptWorld& w, TQScriptCall& c) {
    w.Sound().SetParameter(c.Text(0).c_str(), c.Float(1));
}
void GetRTPCValue(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnNumber(w.Sound().GetParameter(c.Text(0).c_str()));
}
void PlaySoundAndWaitForReply(TQScriptWorld& w, TQScriptCall& c) {
    c.ReturnBool(w.Sound().PlayVoiceOver(c.Text(1).c_str(), c.Text(2).c_str(), c.U64(0)));
}
void SelectMasterVolume(TQScriptWorld& w, TQScriptCall& c) {
    w.Sound().SetMasterVolume(std::fmin(std::fmax(c.Float(0), 0.0f), 100.0f));
}

using namespace TQArg;
namespace R = TQResult;

const TQBuiltinSpec kSoundRows[] = {
    {"OverrideBackgroundMusic", 0, 0, {}, R::None, &OverrideBackgroundMusic},
    {"RestoreBackgroundMusic", 0, 0, {}, R::None, &RestoreBackgroundMusic},
    {"TQToneManager_IsUserToneSelectionAllowed", 0, 0, {}, R::Bool, &IsUserToneSelectionAllowed},
    {"TQToneManager_ActivateBySlot", 2, 2, {UInt, UInt}, R::None, &ActivateBySlot},
    {"TQToneManager_ActivateByName", 2, 2, {UInt, String}, R::None, &ActivateByName},
    {"TQToneManager_DeactivateAllTones", 0, 0, {}, R::None, &DeactivateAllTones},
    {"TQToneManager_BeginMultiplayerMode", 0, 0, {}, R::None, &BeginMultiplayerMode},
    {"TQToneManager_EndMultiplayerMode", 0, 0, {}, R::None, &EndMultiplayerMode},
    {"TQToneManager_IsMultiplayerMode", 0, 0, {}, R::Bool, &IsMultiplayerMode},
    {"TQToneManager_GetCurrentlyActiveSlot", 0, 0, {}, R::Integer, &GetCurrentlyActiveSlot},
    {"TQMusicService_PlaySound", 1, 1, {String}, R::None, &PlaySound},
    {"TQMusicService_StopSound", 1, 1, {String}, R::None, &PlaySound},
    {"TQMusicService_PlaySoundRTPC", 2, 2, {String, Float}, R::None, &PlaySoundRTPC},
    {"TQMusicService_GetRTPCValue", 1, 1, {String}, R::Number, &GetRTPCValue},
    {"TQMusicService_PlaySoundAndWaitForReply", 3, 3, {U64, String, String}, R::Bool,
     &PlaySoundAndWaitForReply},
    {"TQMusicService_SelectMasterVolume", 1, 1, {Float}, R::None, &SelectMasterVolume},
};

}  // namespace sound_builtins
}  // namespace

TQBuiltinFamily TQSoundBuiltins() {
    return {sound_builtins::kSoundRows, std::size(sound_builtins::kSoundRows)};
}
