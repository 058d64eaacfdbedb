// The song game bound to its player: initialisation (visual lag, player
// number, tone choice, background), the missing instrument and auto-play,
// the start and stop of the instrument input with its detection host and
// tone, the rebuild after "GuitarSimulated" changed, and the named commands
// that scripts and the UI send to the running game.
//
// [SECTION] initialisation
// [SECTION] input state
// [SECTION] tone and input
// [SECTION] commands
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "game/play/ArrangementProgress.h"
#include "game/play/GameSession.h"
#include "game/play/SongGame.h"
#include "game/play/TunerString.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

namespace {

// The instrument the input is heard as. The highway knows what the player
// holds; without one (a headless run) the arrangement says it, or the
// player's input when that is a bass: a bass part is analysed as a bass,
// as a bass cable is, unless the player plays it on a guitar.
TQInstrumentRecord InstrumentOfInput(ITQHighway& highway, ITQPlayerInputPort& input,
                                     const TQSongData* chart, int32_t playerIndex) {
    TQInstrumentRecord instrument = highway.GetInstrument();
    if (instrument.supplied) return instrument;
    const bool bassPart = chart != nullptr && (chart->arrangementType == "Bass" ||
                                               chart->arrangementType == "ArticulationBass");
    // Class 2 is the bass here and 1 the guitar; the mode handed to the detection follows from
    // this number.
    const bool bassInput = input.GetPlayerGuitarClass(playerIndex) == 2;
    bool simulated = false;
    input.ReadPlayerOptionBool(playerIndex, "GuitarSimulated", simulated);
    // Either sign of a bass is enough: a guitar arrangement played on a bass input gives class 2,
    // as does a bass arrangement played on a guitar.
    instrument.guitarClass = bassPart || bassInput ? 2 : 1;
    // The option counts for class 2 alone. A guitar part on a guitar input stays unsimulated even
    // when "GuitarSimulated" is on.
    instrument.guitarSimulated = instrument.guitarClass == 2 && simulated;
    instrument.supplied = true;
    TOV_LOG(tov::kLogLvl0,
            "song: no highway instrument; the %s arrangement%s is analysed in %s mode",
            bassPart ? "bass" : "guitar", bassInput ? " on a bass input" : "",
            TQInstrumentModeOf(instrument) == 2 ? "bass" : "guitar");
    return instrument;
}

// Game entity: the player number, the model's authentic-tone switch.
constexpr uint32_t kGamePlayerNumber = 0xBCEFD851;
constexpr uint32_t kGameDefaultAuthenticTone = 0x0E979F10;
// Music manager: the background colour of the scene.
constexpr uint32_t kManagerBackground = 0x86C252FB;
// Camera director: look at a target.
constexpr uint32_t kCameraLookAt = 0x8D8035F4;

constexpr uint32_t kAllGameplayParts = 0x3F3;
constexpr const char* kStopMicrophone = "Stop_Microphone";
// Lies outside the 0 to 2 that StartInput activates by slot, so a slot left at this value leads to
// the tone by name.
constexpr int32_t kDefaultToneSlot = 3;
// An input code without a device behind it: UpdateInputState takes it as absent without looking
// for a slot, and StartInput plays no input event for it.
constexpr int32_t kNoInputCode = 5;
// Held by m_tonePlayer while no tone is active; StopInput tells by it whether there is a tone to
// deactivate or an input event to stop.
constexpr int32_t kNoTonePlayer = -2;

// A whole text of digits with an optional base prefix ("0x", "0"); false
// for a sign, trailing characters, an empty text or a value out of range.
bool ParseUnsigned(const tov::utf8string& text, unsigned long& value) {
    const char* begin = text.c_str();
    // Has to come before strtoul, which skips leading spaces and accepts a sign: it would turn
    // "-1" into the largest unsigned long instead of failing.
    if (*begin == '\0' || *begin == '-' || *begin == '+' || *begin == ' ') return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    // Base 0 lets the prefix choose: "10" gives 10, "0x10" gives 16 and "010" gives 8.
    const unsigned long parsed = std::strtoul(begin, &end, 0);
    // The end pointer must have reached the terminator: "12ms" stops at the "m" and is refused.
    // The caller's value is untouched on every failure.
    if (errno != 0 || end == begin || *end != '\0') return false;
    value = parsed;
    return true;
}

// Without a session the answer is false, so the input is then looked at in the normal way.
bool SessionRunsUnitTest() {
    IGameSession* session = GetGameSession();
    return session != nullptr && (session->IsSimpleUnitTest() || session->IsAdvancedUnitTest());
}

}  // namespace

//===--- [SECTION] initialisation ---------------------------------------===//

bool TQGame_PlaySong::Init() {
    m_dynamicDifficultyWanted = Scripts().IsConfigTrue("TQ.Profile.UseNDD", false);

    tov::utf8string lagText;
    // The calibration is nested under this read: when there is no such config text, neither part
    // is applied and m_visualLag keeps the value it had.
    if (Scripts().ReadConfigText("TQ.Profile.VisualLagMs", lagText)) {
        unsigned long milliseconds = 0;
        // Milliseconds become seconds. A text that does not parse counts as 0, and the calibration
        // is still added to it.
        m_visualLag = ParseUnsigned(lagText, milliseconds)
                          ? static_cast<float>(milliseconds) / 1000.0f
                          : 0.0f;
        int32_t calibration = 0;
        Input().ReadPlayerOptionInt(0, "VisualLagCalibration", calibration);
        // The calibration is signed and also in milliseconds: a text of "50" with a calibration of
        // -20 gives 0.03 seconds.
        m_visualLag += static_cast<float>(calibration) / 1000.0f;
    }

    Scripts().SendGameEvent("Init");
    uint16_t number = 0;
    // Written when the property can't be read or differs, so a game entity that already holds the
    // right number is left alone.
    if (!Scripts().ReadUInt16(TQScriptEntity::kGame, kGamePlayerNumber, number) ||
        number != m_playerNumber)
        Scripts().WriteUInt16(TQScriptEntity::kGame, kGamePlayerNumber, m_playerNumber);

    SetupGuitarTone(GetPlayerIndex());
    m_tunerStrings->RequestModel();
    Highway().Init();
    Camera().Init(m_playerNumber);

    bool modelWantsDefault = false;
    bool playerOption = false;
    Scripts().ReadBool(TQScriptEntity::kGame, kGameDefaultAuthenticTone, modelWantsDefault);
    Input().ReadPlayerOptionBool(GetPlayerIndex(), "UseDefaultAuthenthicTone", playerOption);
    // The player's option works against the model's wish: with both on the result is false, and
    // StartInput then takes the arrangement's tone by name without reading a slot.
    m_useDefaultAuthenticTone = modelWantsDefault && !playerOption;

    float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Scripts().ReadColour(TQScriptEntity::kMusicManager, kManagerBackground, background);
    Venue().SetSceneBackground(background);
    Venue().BindPostEffectEntities();
    // A tuning result left on the game entity by earlier play must not be found by this one.
    Scripts().RemoveProperty(TQScriptEntity::kGame, songprops::kTuningFinished);

    ReadPlaybackSettings();
    Scripts().SendGameEvent("OnNoteStreakReset");
    Scripts().SetSongTime(0.0f);
    Companions().InitVocals();
    Companions().NotifyActions("OnActionsGameStart");
    Companions().ResetTracker();
    return true;
}

//===--- [SECTION] input state ------------------------------------------===//

void TQGame_PlaySong::UpdateInputState() {
    // A unit test plays itself, so no device is looked for; m_inputAbsent and
    // m_instrumentPassedOver keep their values.
    if (SessionRunsUnitTest()) {
        m_autoPlay = true;
        return;
    }
    const int32_t code = GetInputCode();
    // The code comes from the settings and the slot from the device list. A code that finds no
    // slot gives a negative number, which counts as no instrument.
    const int32_t slot = code == kNoInputCode ? -1 : Input().FindSlotByCode(code);
    const bool present = slot >= 0 && Input().IsInputDevicePresent(slot);
    // Auto-play asked for plays the song itself, instrument or not: what a
    // plugged-in instrument plays is then not judged, and the results say so.
    if (Scripts().IsConfigTrue("TQ.EnableAutoPlay", false)) {
        m_autoPlay = true;
        m_instrumentPassedOver = present;
    } else {
        // Written in this branch alone; with auto-play asked for, the flag keeps its last value.
        m_inputAbsent = !present;
    }
}

bool TQGame_PlaySong::DoGameSupportInGameMenu() {
    return m_currentState == kPlayStateTuning || m_currentState == kPlayStateSong;
}

// More than a query: in the tuning and song states it looks at the devices again before answering,
// and may switch auto-play on while doing so.
bool TQGame_PlaySong::GameIsAskingInGameMenu() {
    if (!DoGameSupportInGameMenu()) return false;
    UpdateInputState();
    return m_inputAbsent;
}

//===--- [SECTION] tone and input ---------------------------------------===//

tov::utf8string TQGame_PlaySong::GetToneName() {
    // The empty name is a signal to StartInput: it then plays an input event instead of activating
    // a tone.
    if (!m_ownInputEvent) return tov::utf8string();
    return Tone().IsMultiplayerMode() ? m_arrangement.effectChainMultiplayerName
                                      : m_arrangement.effectChainName;
}

tov::utf8string TQGame_PlaySong::GetInputEventName() const {
    // StartInput gets here when GetToneName was empty. The arrangement's own event is therefore
    // played when it names no effect chain, and the plain microphone event when own events are
    // off.
    return m_ownInputEvent ? m_arrangement.inputEvent : tov::utf8string("Play_Microphone");
}

void TQGame_PlaySong::SetupGuitarTone(int32_t playerIndex) {
    // A game with a split parent sets up its own player alone, from that player's real instrument.
    // Without a parent, multiplayer mode gives both players an unsimulated guitar, and single
    // player needs nothing.
    if (m_splitParent != nullptr) {
        if (playerIndex != 0 && playerIndex != 1) return;
        bool simulated = false;
        Input().ReadPlayerOptionBool(playerIndex, "GuitarSimulated", simulated);
        Tone().SetMultiplayerInputEvents(playerIndex, Input().GetPlayerGuitarClass(playerIndex),
                                         simulated);
        return;
    }
    if (!Tone().IsMultiplayerMode()) return;
    Tone().SetMultiplayerInputEvents(0, 1, false);
    Tone().SetMultiplayerInputEvents(1, 1, false);
}

// Starts the detection, then exactly one source of sound: a tone or an input event. What was
// started is noted in m_detectionCode, m_tonePlayer and m_inputEventCode, and StopInput works from
// these notes, so a new step here needs its counterpart there.
void TQGame_PlaySong::StartInput() {
    const TQInstrumentRecord instrument =
        InstrumentOfInput(Highway(), Input(), GetChart(), GetPlayerIndex());
    tov::utf8string toneName = GetToneName();
    // An empty name must stay empty, or a simulated bass would get a tone where the input event
    // was meant to play.
    if (!toneName.empty() && instrument.guitarClass == 2 && instrument.guitarSimulated)
        toneName = "Emulated_Bass";
    // True for player 0 on a bass and player 1 on a guitar, not for the reverse. It is sent on
    // each start, so a value from an earlier start does not linger.
    Tone().SetMixedSplit(m_splitParent != nullptr && Input().GetPlayerGuitarClass(0) == 2 &&
                         Input().GetPlayerGuitarClass(1) == 1);

    const int32_t code = GetInputCode();
    Input().StartDetection(code, TQInstrumentModeOf(instrument),
                           m_chart != nullptr ? m_chart->tuning : 0);
    m_detectionCode = code;
    Input().RefreshInputSlots();

    const int32_t playerIndex = GetPlayerIndex();
    if (toneName.empty()) {
        const tov::utf8string event = GetInputEventName();
        // The code is noted only when the event really started, so StopInput does not stop one
        // that never played. Otherwise the presence of the instrument is checked again.
        if (code != kNoInputCode &&
            Tone().PlayInputEventCalibrated(code, event.c_str(), kStopMicrophone))
            m_inputEventCode = code;
        else
            UpdateInputState();
    } else {
        int32_t slot = kDefaultToneSlot;
        // The player's slot is read only when the default tone is in use. Slots 0 to 2 are then
        // activated directly; any other number falls through to the name.
        if (m_useDefaultAuthenticTone)
            Input().ReadPlayerOptionInt(playerIndex, "AuthenticToneSlot", slot);
        // Slot 3 is the song's own tone, which is the tone by name.
        if (m_useDefaultAuthenticTone && slot >= 0 && slot <= 2)
            m_ownTone = Tone().ActivateBySlot(playerIndex, slot);
        else
            m_ownTone = Tone().ActivateByName(playerIndex, toneName.c_str());
        // Noted whether or not the activation succeeded, so that StopInput deactivates this
        // player's tones in both cases.
        m_tonePlayer = playerIndex;
    }
    Scripts().SendEvent("OnStartMicrophone");
}

void TQGame_PlaySong::StopInput() {
    // What the start did is undone, whatever the playback settings say by
    // now (they are read every frame and may have changed meanwhile).
    Input().StopDetection(m_detectionCode >= 0 ? m_detectionCode : GetInputCode());
    // With the note cleared, another stop without a start in between falls back to the code the
    // settings give at that time.
    m_detectionCode = -1;
    if (m_tonePlayer != kNoTonePlayer) {
        Tone().DeactivateTones(m_tonePlayer);
        m_ownTone = false;
        m_tonePlayer = kNoTonePlayer;
    } else if (m_inputEventCode >= 0) {
        Tone().StopInputEvent(m_inputEventCode);
        m_inputEventCode = -1;
    }
    Input().RefreshInputSlots();
    Scripts().SendEvent("OnStopMicrophone");
}

void TQGame_PlaySong::OnGuitarSimulatedChanged() {
    // The judging objects of a mode hold the old progress until the
    // simulation rebuilds them over the new one.
    std::unique_ptr<TQArrangementProgress> previous;
    // Without a chart there is no progress to rebuild, but the highway's instrument class and the
    // simulation are still brought up to date.
    if (m_chart != nullptr) {
        previous = std::move(m_progress);
        m_progress = std::make_unique<TQArrangementProgress>();
        m_progress->Init(*m_chart);
        // The saved levels go into the new progress, so this has to follow its Init and come
        // before the simulation that builds on it.
        LoadSavedPhraseLevels();
    }
    Highway().SetInstrumentClass(Input().GetPlayerGuitarClass(0));
    RunGuitarSimulation();
}

//===--- [SECTION] commands ---------------------------------------------===//

void TQGame_PlaySong::HandleCommandForCurrentPlayer(tov::DataStream* arguments) {
    HandleCommand(arguments, m_playerNumber);
}

// The stream holds the command's name, then its arguments in a fixed order. A failed read ends the
// command before it has acted. The player argument is not used; commands meant for one player
// carry the index in the stream.
void TQGame_PlaySong::HandleCommand(tov::DataStream* arguments, int32_t) {
    if (arguments == nullptr) return;
    tov::DataStream& in = *arguments;
    tov::utf8string name;
    if (!in.ReadString(name)) return;
    const char* command = name.c_str();

    if (std::strcmp(command, "LaunchNotewayMessage") == 0) {
        // Not used, but it has to be read to bring the stream to the strings behind it.
        uint32_t ignored = 0;
        uint32_t value = 0;
        uint16_t side = 0;
        uint8_t flag = 0;
        tov::utf8string a, b, c;
        if (!in.ReadUInt32(ignored) || !in.ReadString(a) || !in.ReadString(b) ||
            !in.ReadString(c) || !in.ReadUInt16(side) || !in.ReadUInt8(flag) ||
            !in.ReadUInt32(value))
            return;
        int32_t fret = std::max(GetCurrentAnchorFret(), 1);
        const bool leftHanded = Highway().IsLeftHanded();
        // Handedness swaps the sides: side 1 is the far side for a right-handed player and the
        // near side for a left-handed one.
        const bool farSide = (!leftHanded && side != 0) || (leftHanded && side == 0);
        // With the anchor at fret 5 the near side is placed at fret 8 and the far side at fret 5.
        if (!farSide) fret += 3;
        float position[3];
        Highway().GetFretPosition(fret, farSide, position);
        tov::DataStream out;
        out.WriteFloat32(position[0]);
        out.WriteFloat32(position[1]);
        out.WriteFloat32(position[2]);
        out.WriteUInt32(value);
        out.WriteString(c);
        out.WriteString(a);
        out.WriteString(b);
        out.WriteUInt8(flag);
        out.WriteUInt16(side);
        // Writing left the position at the end; the receiver has to read from the first value.
        out.Seek(0);
        Scripts().SendEventWithArguments("DispatchNotewayMessage", out, false);
    } else if (std::strcmp(command, "SetGuitarTone") == 0) {
        tov::utf8string event;
        if (!in.ReadString(event)) return;
        // Stopped before the name is looked at, so an empty name serves to silence the input.
        Tone().StopInputEvent(0);
        if (event.empty()) return;
        float gain = -1e8f;
        float floor = -65.0f;
        Input().ReadPlayerOptionFloat(0, "InputVolumeCalibration", gain);
        Input().ReadPlayerOptionFloat(0, "NoiseFloor", floor);
        if (!Tone().PlayInputEvent(0, event.c_str(), kStopMicrophone, gain, floor))
            TOV_LOG(tov::kLogErr2, "song game: input event %s did not play", event.c_str());
    } else if (std::strcmp(command, "SkipFreeze") == 0) {
        m_skipFreeze = true;
    } else if (std::strcmp(command, "LaunchLaneMessage") == 0) {
        int32_t fret = 0;
        uint32_t ignored = 0;
        tov::utf8string text;
        if (!in.ReadInt32(fret) || !in.ReadUInt32(ignored) || !in.ReadString(text)) return;
        float position[3] = {0.0f, 0.0f, 0.0f};
        // Fret 0 and below have no place on the highway, so the message goes to the origin.
        // Otherwise it sits midway between the fret's two sides: 2 and 4 give 3.
        if (fret > 0) {
            float near[3];
            float far[3];
            Highway().GetFretPosition(fret, false, near);
            Highway().GetFretPosition(fret, true, far);
            for (int i = 0; i < 3; ++i) position[i] = (near[i] + far[i]) * 0.5f;
        }
        tov::DataStream out;
        out.WritePoint3(position[0], position[1], position[2]);
        out.WriteFloat32(10.0f);
        out.WriteString(text);
        out.Seek(0);
        Scripts().SendEventWithArguments("DispatchNotewayMessage", out, false);
    } else if (std::strcmp(command, "SongSeek") == 0) {
        float time = 0.0f;
        if (!in.ReadFloat32(time)) return;
        // The second argument says whether the seek goes back: from 40 to 30 seconds it is true.
        // It is worked out before the position is set, while m_songTime is still the time being
        // left.
        Companions().SeekActions(time, time < m_songTime);
        // The seek goes to the game that is current by now, which need not be this one.
        TQGame* current = Scripts().GetCurrentGame();
        (current != nullptr ? current : this)->SetSongPosition(time);
    } else if (std::strcmp(command, "MoveCameraTo") == 0) {
        tov::utf8string target;
        if (!in.ReadString(target) || target.empty()) return;
        float outer[3];
        Highway().GetOuterStringPosition(outer);
        tov::DataStream out;
        out.WriteString(target);
        out.WriteUInt8(Highway().IsLeftHanded() ? 1 : 0);
        out.WriteUInt8(Highway().IsMirrored() ? 1 : 0);
        out.WritePoint3(outer[0], outer[1], outer[2]);
        out.Seek(0);
        Camera().SendBehaviorWithArguments(kCameraLookAt, out);
    } else if (std::strcmp(command, "PlayStringAction") == 0) {
        uint32_t string = 0;
        tov::utf8string action;
        if (!in.ReadUInt32(string) || !in.ReadString(action)) return;
        // The count is clamped at 0 before the cast, since a negative one would become a huge
        // unsigned limit and let any index through. With six strings, 0 to 5 pass.
        if (string >= static_cast<uint32_t>(std::max(Highway().GetStringCount(), 0))) return;
        const int32_t index = static_cast<int32_t>(string);
        if (action == "Turn_On") {
            Highway().SetStringHighlight(index, true);
        } else if (action == "Turn_Off") {
            Highway().SetStringHighlight(index, false);
        } else if (action == "Pluck") {
            uint32_t first = 0;
            uint32_t second = 0;
            // A pluck without both of its numbers is dropped.
            if (in.ReadUInt32(first) && in.ReadUInt32(second))
                Highway().PluckString(index, first, second);
        }
    } else if (std::strcmp(command, "PlayPegAction") == 0) {
        uint32_t peg = 0;
        tov::utf8string action;
        if (!in.ReadUInt32(peg) || !in.ReadString(action)) return;
        const int32_t count = std::max(Highway().GetStringCount(), 0);
        if (peg >= static_cast<uint32_t>(count)) return;
        int32_t index = static_cast<int32_t>(peg);
        // The pegs run the other way for a left-handed player: of six, peg 0 becomes 5 and peg 2
        // becomes 3.
        if (Highway().IsLeftHanded()) index = count - 1 - index;
        Highway().PlayPegAction(index, action.c_str());
    } else if (std::strcmp(command, "PlayPegArrowAction") == 0) {
        uint32_t peg = 0;
        tov::utf8string action;
        if (!in.ReadUInt32(peg) || !in.ReadString(action)) return;
        if (peg >= static_cast<uint32_t>(std::max(Highway().GetStringCount(), 0))) return;
        if (Highway().HasPegArrow(static_cast<int32_t>(peg)))
            Highway().PlayPegArrowAction(static_cast<int32_t>(peg), action.c_str(), 1.0f);
    } else if (std::strcmp(command, "HidePegArrow") == 0) {
        uint32_t peg = 0;
        if (!in.ReadUInt32(peg)) return;
        if (peg >= static_cast<uint32_t>(std::max(Highway().GetStringCount(), 0))) return;
        Highway().HidePegArrow(static_cast<int32_t>(peg));
    } else if (std::strcmp(command, "SwitchToScriptedCamera") == 0 ||
               std::strcmp(command, "SwitchToBotCamera") == 0) {
        const bool scripted = std::strcmp(command, "SwitchToScriptedCamera") == 0;
        tov::utf8string target;
        if (scripted && !in.ReadString(target)) return;
        // Switches only from the opposite kind, so asking again for the camera in use changes
        // nothing, and a new target sent that way is not applied either.
        if (Camera().GetCameraKind() != (scripted ? "BotCamera" : "ScriptedCamera")) return;
        Venue().RestartClipFade();
        Scripts().WriteUInt16(TQScriptEntity::kGame, kGamePlayerNumber, m_playerNumber);
        Camera().SwitchCamera(scripted ? "ScriptedCamera" : "BotCamera");
        // The bot camera's command carries no target, so it gets no look-at; a scripted one is
        // given its target before it is activated.
        if (!target.empty()) {
            // The whole record: a left-handed player's locators are the
            // mirrored ones ("String1" films from "String6"), in mirrored
            // places.
            const uint8_t mirror = Highway().IsLeftHanded() ? 1 : 0;
            tov::DataStream out;
            out.WriteString(target);
            out.WriteUInt8(mirror);
            out.WriteUInt8(mirror);
            out.WritePoint3(0.0f, 0.0f, 0.0f);
            out.Seek(0);
            Camera().SendBehaviorWithArguments(kCameraLookAt, out);
        }
        Camera().Activate();
        Camera().UpdateTarget();
    } else if (std::strcmp(command, "ShowGameplay") == 0 ||
               std::strcmp(command, "HideGameplay") == 0) {
        const bool show = std::strcmp(command, "ShowGameplay") == 0;
        Highway().ShowGameplayParts(kAllGameplayParts, 1.0f, show);
        Venue().FadePostEffects(1.0f, show);
    } else if (std::strcmp(command, "ShowLanes") == 0) {
        Highway().SetLanesFlag(true);
    } else if (std::strcmp(command, "HideLanes") == 0) {
        Highway().SetLanesFlag(false);
    } else if (std::strcmp(command, "ProfileNameChanged") == 0) {
        uint32_t player = 0;
        // The command names one player; a game bound to another index ignores it.
        if (in.ReadUInt32(player) && static_cast<int32_t>(player) == GetPlayerIndex())
            SetPlayerName();
    } else if (std::strcmp(command, "ToggleSimulatedGuitar") == 0) {
        uint32_t player = 0;
        if (!in.ReadUInt32(player) || static_cast<int32_t>(player) != GetPlayerIndex()) return;
        // The highway comes first because StartInput takes the instrument from it. StopInput must
        // run before the new start overwrites the notes of the old detection and tone.
        Highway().RebuildInstrument();
        PublishGuitarClass();
        StopInput();
        SetupGuitarTone(GetPlayerIndex());
        StartInput();
    }
    // "FreezeSong", "UnFreezeSong", "RequestGameExit", "ChangeGameMode" and
    // unknown names: the game modes act on them, the song game does not.
}
