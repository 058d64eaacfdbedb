// The menu movies' Lua sides and the menu entities' behaviours.
#include "tools/menukit/MenuMovies.h"

namespace menukit {

namespace {

// Every screen's frame: shown and hidden by its entity's behaviours (the
// behaviour "show" and "hide" calls), keys only while shown and not behind
// a dialog. A show takes effect on the next frame, so the key that asked
// for it does not reach the new screen too. `Screen` is the movie's table:
// name, OnShow(), OnKey(code, char), Draw().
constexpr const char* kScreenFrame = R"LUA(
local shown, active, pending, activating = false, false, nil, false

function Bridge()
  if _global.DatabaseBridge == nil then
    ExternalInterface.call('AttachBridge', '_global.DatabaseBridge')
  end
  return _global.DatabaseBridge
end

function Go(screen) fscommand('Show', screen) end

-- The argument of "show" is for the screen (the results: the game's score).
local showArgument = nil
_root.show = function(self, argument)
  pending, showArgument = 'show', argument
end
_root.hide = function(self, argument) pending = 'hide' end
-- Behind a dialog a screen stays drawn but hears no key; it hears keys
-- again from the next frame, so the key that answered the dialog is not
-- heard twice.
_root.setActive = function(self, argument)
  if argument == 'yes' then activating = true else active, activating = false, false end
end

local keys = {}
function keys.onKeyDown(self, code)
  if not (shown and active) then return end
  Screen.OnKey(code, Key.getAscii())
  Redraw()
end
Key.addListener(keys)

local started = false
_root.onEnterFrame = function()
  if not started then
    started = true
    if Screen.OnStart then Screen.OnStart() end
  end
  if activating then
    active, activating = shown, false
  end
  if shown and Screen.OnFrame then Screen.OnFrame() end
  if pending == 'show' then
    shown, active = true, true
    Screen.OnShow(showArgument)
    trace('screen ' .. Screen.name .. ' shown')
  elseif pending == 'hide' and shown then
    shown, active = false, false
    if Screen.OnHide then Screen.OnHide() end
  end
  if pending ~= nil or dirty then
    _root._visible = shown
    if shown then Screen.Draw() end
    pending, dirty = nil, false
  end
end

-- The screen's panel on the display list: a backdrop, a title bar, the
-- lines with the cursor's bar behind its line, and a hint at the foot.
-- Texts in the menus' font alias (the font configuration maps it).
local kFont, kMost = '$MenuFont', 12
local panel, fields = nil, {}
local function Field(name, depth, x, y, width, height, size, colour, align)
  local field = fields[name]
  if field == nil then
    field = panel.createTextField(name, depth, x, y, width, height)
    if field == nil then return nil end
    field.font, field.size, field.textColor, field.align = kFont, size, colour, align or 'left'
    fields[name] = field
  end
  return field
end
function DrawPanel(title, lines, cursor, hint)
  if panel == nil then panel = _root.createEmptyMovieClip('panel', 1) end
  if panel == nil then return end
  panel.clear()
  panel.drawRect(0, 0, 1280, 720, 0x0C1420, 85)
  panel.drawRect(80, 60, 1120, 84, 0x23406A)
  if cursor ~= nil and lines[cursor] ~= nil then
    panel.drawRect(100, 176 + (cursor - 1) * 40, 1080, 36, 0x3C78B4)
  end
  local heading = Field('title', 10, 100, 72, 1080, 64, 48, 0xFFFFFF, 'center')
  if heading ~= nil then heading.text = title end
  for i = 1, kMost do
    local line = Field('line' .. i, 10 + i, 120, 178 + (i - 1) * 40, 1040, 32, 28, 0xE8E8E8)
    if line ~= nil then
      line.text = lines[i] or ''
      line._visible = lines[i] ~= nil
    end
  end
  local foot = Field('hint', 30, 100, 650, 1080, 32, 22, 0xA0A8B0, 'center')
  if foot ~= nil then foot.text = hint or '' end
end

dirty = false
function Redraw() dirty = true end

kEnter, kEscape, kUp, kDown = 13, 27, 38, 40
)LUA";

// OnStart runs on the movie's first frame: it reports to the bridge, then asks the router for this
// screen, so the menus open here. OnShow puts the cursor back on item 1, and the key scripts count
// from there: one Down reaches Options, two reach Quit, so reordering the items changes what those
// steps choose. Quit is the else branch of Enter, so a new item needs its own test before it. The
// cursor stops at both ends and does not wrap. Sign-in tests the character, not the key code: 112
// is ASCII lower-case p, so a capital P (80) does nothing.
constexpr const char* kMainMenu = R"LUA(
-- The main menu: Play, Options, Quit; P signs a player in.
local items = {'Play', 'Options', 'Quit'}
local cursor = 1
Screen = {name = 'MainMenu'}

function Screen.Draw() DrawPanel('Fretvault', items, cursor, 'Up, Down, Enter   P: sign in') end

function Screen.OnStart()
  local bridge = Bridge()
  if bridge ~= nil then bridge.NotifyMenuIsInitialized() end
  Go('MainMenu')
end

function Screen.OnShow()
  cursor = 1
  trace('main menu: ' .. table.concat(items, ', '))
end

function Screen.OnKey(code, char)
  if code == kUp and cursor > 1 then
    cursor = cursor - 1
    trace('main menu at ' .. items[cursor])
  elseif code == kDown and cursor < #items then
    cursor = cursor + 1
    trace('main menu at ' .. items[cursor])
  elseif code == kEnter then
    local item = items[cursor]
    trace('main menu chose ' .. item)
    if item == 'Play' then Go('SongList')
    elseif item == 'Options' then Go('Options')
    else fscommand('ExitApplication', '') end
  elseif char == 112 then
    -- The first player's pad is the keyboard's: the sign-in flow opens
    -- the profile list.
    trace('main menu: sign in')
    local bridge = Bridge()
    if bridge ~= nil then bridge.OnPlayerPadSelect(0, 0) end
  end
end
)LUA";

// OnShow rebuilds the list at each visit. Each GetItem call steps the query forward, so the loop
// must call it once per counted entry, even for one it drops. Entries lacking a name or an id are
// skipped: 5 entries with one incomplete give 4 songs, and the cursor counts those 4, not the
// query's positions. With no bridge or no query the count is 0; then songs[1] is nil, no cursor
// bar is drawn and Enter does nothing. Enter posts the command before it hides the menus, and the
// ArrangementID key must match what the command handler reads.
constexpr const char* kSongList = R"LUA(
-- The song list: the songs of an iterable query; Up and Down, Enter plays,
-- Escape goes back.
local songs = {}
local cursor = 1
Screen = {name = 'SongList'}

function Screen.Draw()
  local names = {}
  for i, song in ipairs(songs) do names[i] = song.name end
  DrawPanel('Songs', names, cursor, 'Up, Down, Enter plays, Escape: back')
end

function Screen.OnShow()
  songs, cursor = {}, 1
  local bridge = Bridge()
  local query = bridge and bridge.CreateIterableQuery({get = 'Static.Songs.Entries'})
  local count = query and query.GetCount() or 0
  -- The query's cursor steps forward (its first argument: backward) under
  -- no filter.
  for i = 1, count do
    local attributes = query.GetItem(false, '', 'Attributes')
    if attributes ~= nil and attributes.DisplayName ~= nil and attributes.PersistentID ~= nil then
      songs[#songs + 1] = {name = attributes.DisplayName, id = attributes.PersistentID}
    end
  end
  local names = {}
  for i, song in ipairs(songs) do names[i] = song.name end
  trace('song list: ' .. #songs .. ' songs: ' .. table.concat(names, ', '))
end

function Screen.OnKey(code, char)
  if code == kUp and cursor > 1 then
    cursor = cursor - 1
    trace('song list at ' .. songs[cursor].name)
  elseif code == kDown and cursor < #songs then
    cursor = cursor + 1
    trace('song list at ' .. songs[cursor].name)
  elseif code == kEnter and songs[cursor] ~= nil then
    local song = songs[cursor]
    trace('song list plays ' .. song.name .. ' (' .. song.id .. ')')
    Bridge().PostCommand({Command = 'PlaySong', ArrangementID = song.id})
    fscommand('HideMenus', '')
  elseif code == kEscape then
    Go('MainMenu')
  end
end
)LUA";

// Two sources feed this page. Read looks for the results data and returns false while UIInfo is
// missing; until it is there, OnShow puts up the score passed with "show", and Read's lines
// replace it later. The 300 in waiting counts frames, about 5 seconds at 60 a second, after which
// the page stays as it is. An empty score means none was handed over, which is what the router
// sends on a plain Show. Read calls Redraw because OnFrame has no redraw of its own; the frame
// code tests dirty after OnFrame, so the new lines appear in the same frame.
constexpr const char* kResults = R"LUA(
-- The results of the song just played, from the results screen's data;
-- Enter or Escape goes back to the main menu.
Screen = {name = 'Results'}
local shownLines = {}

function Screen.Draw() DrawPanel('Results', shownLines, nil, 'Enter: the main menu') end

-- The results screen's data may come a few frames after the song's save:
-- it is read each frame until it is there (a few seconds at most); a song
-- stopped before its results step leaves none, and the game's own score
-- (what the entity behaviour hands over) is shown.
local waiting = 0
local gameScore = nil

local function Read()
  local plays = Bridge().GetValue('Transient.SongPostPlays')
  local play = plays and plays[0]
  local info = play and play.UIInfo
  if info == nil then return false end
  local bar = info.ScoreBar
  trace('results: ' .. tostring(info.SongName) .. ', score ' .. tostring(bar and bar.LabelValue) ..
        ', accuracy ' .. tostring(info.Accuracy))
  shownLines = {tostring(info.SongName), 'Score ' .. tostring(bar and bar.LabelValue),
                'Accuracy ' .. tostring(info.Accuracy)}
  Redraw()
  return true
end

function Screen.OnShow(score)
  waiting, gameScore = 300, score
  shownLines = {}
  if not Read() and gameScore ~= nil and gameScore ~= '' then
    trace('results: score ' .. gameScore .. ' (the game\'s)')
    shownLines = {'Score ' .. gameScore}
  end
end

function Screen.OnFrame()
  if waiting <= 0 then return end
  waiting = waiting - 1
  if Read() then
    waiting = 0
  end
end

function Screen.OnKey(code, char)
  if code == kEnter or code == kEscape then Go('MainMenu') end
end
)LUA";

// The movie keeps no copy of the settings: Values reads them from the bridge at each draw, so the
// page shows what the bridge reports. The cursor indexes both rows and the lines of Values, so the
// two must keep the same order. Change uses its step only for the volume, 10 a press and clamped
// to 0..100: 95 goes up to 100, 5 goes down to 0. The hand and the screen mode flip in either
// direction, mode 0 to 1 and 1 to 0. A hand option that is not exactly true counts as
// right-handed.
constexpr const char* kOptions = R"LUA(
-- The options: the guitar hand (a UI command), the music volume (an
-- option) and the screen mode; Left and Right change, Escape goes back.
local rows = {'SelectGuitarHand', 'MusicVolume', 'ScreenMode'}
local cursor = 1
local kLeft, kRight = 37, 39
Screen = {name = 'Options'}

local function Values()
  local bridge = Bridge()
  local left = bridge and bridge.GetOption(0, 'LeftHandGuitar')
  return {'Guitar hand: ' .. (left == true and 'Left' or 'Right'),
          'Music volume: ' .. tostring(bridge and bridge.GetOption(0, 'MusicVolume') or '-'),
          'Screen mode: ' .. tostring(bridge and bridge.GetScreenMode() or '-')}
end

function Screen.Draw() DrawPanel('Options', Values(), cursor, 'Up, Down, Left, Right   Escape: back') end

local function Describe()
  local bridge = Bridge()
  if bridge == nil then return 'no bridge' end
  local left = bridge.GetOption(0, 'LeftHandGuitar')
  local volume = bridge.GetOption(0, 'MusicVolume')
  local mode = bridge.GetScreenMode()
  return 'hand ' .. (left == true and 'Left' or 'Right') .. ', music volume ' .. tostring(volume) ..
         ', screen mode ' .. tostring(mode)
end

function Screen.OnShow()
  cursor = 1
  trace('options: ' .. Describe())
end

local function Change(step)
  local bridge = Bridge()
  local row = rows[cursor]
  if row == 'SelectGuitarHand' then
    local left = bridge.GetOption(0, 'LeftHandGuitar') == true
    bridge.PostCommand({Command = 'SelectGuitarHand', Hand = left and 'Right' or 'Left'})
  elseif row == 'MusicVolume' then
    local volume = tonumber(bridge.GetOption(0, 'MusicVolume')) or 0
    volume = math.max(0, math.min(100, volume + 10 * step))
    bridge.SetOption(0, 'MusicVolume', volume)
  else
    local mode = tonumber(bridge.GetScreenMode()) or 0
    bridge.SetScreenMode((mode + 1) % 2)
  end
  trace('options changed ' .. row)
end

function Screen.OnKey(code, char)
  if code == kUp and cursor > 1 then
    cursor = cursor - 1
    trace('options at ' .. rows[cursor])
  elseif code == kDown and cursor < #rows then
    cursor = cursor + 1
    trace('options at ' .. rows[cursor])
  elseif code == kLeft then Change(-1)
  elseif code == kRight or code == kEnter then Change(1)
  elseif code == kEscape then Go('MainMenu') end
end
)LUA";

// The router leaves this movie out, so the frame's shown flag stays false and its key handler and
// drawing never act here. The script therefore sets _visible itself and has its own key listener.
// Calling Redraw here would make the next frame hide the dialog, since the frame code copies shown
// into _visible. With YesNo, Enter posts OnDialogYes and Escape OnDialogNo; with one button both
// keys post the same command, and an unknown button set counts as OK. An answer clears current
// before posting, so a HideDialog that arrives for the same dialog afterwards is ignored.
constexpr const char* kDialog = R"LUA(
-- The game's dialogs ("ShowDialog" messages): a dialog with buttons is
-- answered by Enter (its first button) or Escape (its last), each answer
-- posted as its "OnDialog<button>" command; a progress note has none and
-- goes at "HideDialog".
local kButtons = {YesNo = {'Yes', 'No'}, OK = {'OK'}, OKCancel = {'OK', 'Cancel'},
                  Cancel = {'Cancel'}, None = {}}
local current = nil  -- the dialog shown: id and buttons
Screen = {name = 'Dialog'}

function Screen.Draw() end

local function DrawDialog(entry)
  _root._visible = entry ~= nil
  if entry == nil then return end
  local buttons = current.buttons
  local hint = #buttons == 0 and '' or ('Enter: ' .. buttons[1] .. '   Escape: ' .. buttons[#buttons])
  DrawPanel(tostring(entry.Title or entry.ID), {tostring(entry.Text)}, nil, hint)
end

local function Post(command, id)
  local bridge = Bridge()
  if bridge ~= nil then bridge.PostCommand({Command = command, ID = id}) end
end

_root.receiver = {}
function _root.receiver.ShowDialog(self, entry)
  if entry == nil or entry.ID == nil then return end
  current = {id = entry.ID, buttons = kButtons[tostring(entry.Buttons)] or {'OK'}}
  trace('dialog ' .. current.id .. ' shown: ' .. tostring(entry.Text))
  DrawDialog(entry)
  Post('OnDialogShow', current.id)
  fscommand('Modal', 'on')
end
function _root.receiver.HideDialog(self, entry)
  local id = entry and entry.ID
  if current == nil or id ~= current.id then return end
  trace('dialog ' .. id .. ' hidden')
  DrawDialog(nil)
  Post('OnDialogHide', id)
  current = nil
  fscommand('Modal', 'off')
end

function Screen.OnStart()
  _root._visible = false
  local bridge = Bridge()
  if bridge ~= nil then bridge.RegisterMessageHandler('UI', _root.receiver) end
end

function Screen.OnShow() end

-- A dialog's keys come to this movie whichever screen is shown.
local keys = {}
function keys.onKeyDown(self, code)
  if current == nil or #current.buttons == 0 then return end
  local button = nil
  if code == kEnter then button = current.buttons[1]
  elseif code == kEscape then button = current.buttons[#current.buttons] end
  if button == nil then return end
  local id = current.id
  trace('dialog ' .. id .. ' answered ' .. button)
  DrawDialog(nil)
  current = nil
  Post('OnDialog' .. button, id)
  fscommand('Modal', 'off')
end
Key.addListener(keys)

function Screen.OnKey(code, char) end
)LUA";

// ShowProfileSelector stores the player index that the later selection needs, then asks the router
// for this page. Enter compares the typed name exactly, case included; when two profiles share it,
// the later one in the list wins. Without a match a profile is made first, and if that gives no id
// the page stays open with the text kept. Only ASCII digits and letters are taken, up to 32 of
// them, and Enter on an empty name does nothing. After a selection or a cancel all screens are
// hidden, and the complete or error message brings the main menu back.
constexpr const char* kProfiles = R"LUA(
-- The local profiles when the sign-in asks for one ("ShowProfileSelector"):
-- the list, a name typed to make or pick one, Enter selects it (made when
-- missing), Escape cancels; the menu comes back once the sign-in ends.
local player = 0
local typed = ''
Screen = {name = 'Profiles'}

local function Profiles()
  local list = Bridge().GetLocalProfileList(false)
  local profiles = list and list.Profiles
  local found = {}
  local count = profiles and profiles.length or 0
  for i = 0, count - 1 do
    local entry = profiles[i]
    found[#found + 1] = {name = tostring(entry.PlayerName), id = tostring(entry.UniqueID)}
  end
  return found
end

_root.receiver = {}
function _root.receiver.ShowProfileSelector(self, message)
  player = message and tonumber(message.PlayerIndex) or 0
  Go('Profiles')
end
local function SignInEnded(how)
  trace('sign-in ' .. how)
  Go('MainMenu')
end
function _root.receiver.OnSignInFlowComplete(self, message) SignInEnded('complete') end
function _root.receiver.OnSignInFlowError(self, message) SignInEnded('failed') end

function Screen.OnStart()
  Bridge().RegisterMessageHandler('UI', _root.receiver)
end

function Screen.Draw()
  local lines = {}
  for i, profile in ipairs(Profiles()) do lines[i] = profile.name end
  lines[#lines + 1] = 'Name: ' .. typed .. '_'
  DrawPanel('Profiles', lines, #lines, 'Type a name, Enter: select or make it   Escape: cancel')
end

function Screen.OnShow()
  typed = ''
  local names = {}
  for i, profile in ipairs(Profiles()) do names[i] = profile.name end
  trace('profiles: ' .. #names .. ' profiles: ' .. table.concat(names, ', '))
end

function Screen.OnKey(code, char)
  if code == kEnter and typed ~= '' then
    local id = nil
    for _, profile in ipairs(Profiles()) do
      if profile.name == typed then id = profile.id end
    end
    if id == nil then
      local made = Bridge().CreateNewLocalProfile(typed)
      id = made and made.UniqueID
      if id == nil then
        trace('profile ' .. typed .. ' could not be made')
        return
      end
      trace('profile ' .. typed .. ' made')
    end
    trace('profile ' .. typed .. ' selected for player ' .. player)
    Bridge().SelectLocalProfile(player, tostring(id))
    fscommand('HideMenus', '')
  elseif code == kEscape then
    trace('profiles cancelled')
    Bridge().CancelLocalProfileSelection()
    fscommand('HideMenus', '')
  elseif char ~= nil and ((char >= 48 and char <= 57) or (char >= 65 and char <= 90) or
                          (char >= 97 and char <= 122)) and #typed < 32 then
    typed = typed .. string.char(char)
  end
end
)LUA";

// The fonts movie: the menus' font, an engine font file beside it.
constexpr const char* kFonts = R"LUA(
declareFont('MenuFont', 'MenuFont.kff')
)LUA";

}  // namespace

// Builds each movie's script by putting the shared frame in front of the screen's own part. The
// two form one Lua chunk, so the order matters: OnShow, OnKey and the rest use Bridge, Go,
// DrawPanel and the key codes that the frame defines. The frame in turn needs a global table
// Screen, which it looks up only when a frame or a key event arrives, so it may be assigned
// further down. OnStart, OnFrame and OnHide are optional, while OnShow, OnKey and Draw are called
// without a test and must exist.
std::vector<MovieScript> MenuMovies() {
    // A std::string is needed here because two const char pointers cannot be joined with +. The
    // frame's text ends with a line break, so the screen's part starts on a line of its own.
    const std::string frame = kScreenFrame;
    // The names repeat the Screen.name that each script sets, the words given to Go, and the
    // 'Dialog' and 'Results' that the behaviours below compare with. Renaming a screen means
    // changing all of these together.
    return {{"MainMenu", frame + kMainMenu},  {"SongList", frame + kSongList},
            {"Results", frame + kResults},    {"Options", frame + kOptions},
            {"Dialog", frame + kDialog},      {"Profiles", frame + kProfiles}};
}

// The pointer is to a string literal, so it stays valid for the whole run and must not be freed.
// The script declares the font as MenuFont while the panels ask for the alias $MenuFont, so a
// rename here also touches the font configuration.
const char* FontsMovieScript() { return kFonts; }

// The movies' entity behaviours: the screens' routing (one screen shown at
// a time, a dialog over it), the bridge attached where a movie asks.
const char* MenuMovieBehaviours() {
    // A movie's fscommand arrives in OnFSCommand as two strings, read in order: the command, then
    // its argument. Show 'Options' sets Shown and calls "show" on that movie and "hide" on the
    // others; HideMenus passes nil, which matches no screen. The Dialog movie is skipped so that a
    // change of screen leaves an open dialog alone. SetModal finds the screen behind the dialog by
    // its Shown property, so whatever shows or hides a screen must keep that property in step. In
    // AttachBridge the count is read only to get past it to the path.
    return R"LUA(module('EseMenuMovie', package.seeall)

local function Log(text) BehaviorAPI.LogMessage(0, 'menus: ' .. text, true) end

local function Movies()
  local movies = {}
  local count, ids = BehaviorAPI.FindEntitiesByModel('MenuMovie')
  for _, id in ipairs(ids) do
    movies[#movies + 1] = {id = id, screen = BehaviorAPI.GetProperty(id, 'Screen')}
  end
  return movies
end

-- Shows `screen` and hides the other screens; nil hides them all (a song
-- plays, a sign-in works).
function ShowScreen(screen)
  for _, movie in ipairs(Movies()) do
    if movie.screen ~= 'Dialog' then
      local shown = movie.screen == screen
      BehaviorAPI.SetProperty(movie.id, 'Shown', shown)
      toskGFx.InvokeActionscript(movie.id, shown and 'show' or 'hide', '')
    end
  end
end

local function SetModal(on)
  for _, movie in ipairs(Movies()) do
    if movie.screen ~= 'Dialog' and BehaviorAPI.GetProperty(movie.id, 'Shown') then
      toskGFx.InvokeActionscript(movie.id, 'setActive', on and 'no' or 'yes')
    end
  end
end

function OnGFxFileLoad(id, args) end
function OnGFxFileDestroyed(id, args) end

function OnFSCommand(id, args)
  local command = args:GetString()
  local argument = args:GetString()
  if command == 'Show' then
    ShowScreen(argument)
  elseif command == 'HideMenus' then
    ShowScreen(nil)
  elseif command == 'Modal' then
    SetModal(argument == 'on')
  elseif command == 'ExitApplication' then
    Log('quit')
  end
end

function OnExternalInterface(id, args)
  local method = args:GetString()
  if method == 'AttachBridge' then
    local count = args:GetUInt32()
    local path = args:GetUInt64()
    TourStage.TQMusicService_AttachDatabaseBridge(0, path)
  end
end
)LUA";
}

// The command handler: the song list's "PlaySong" starts that arrangement
// with the session's built-ins, as the flow scripts start a song.
const char* CommandHandlerBehaviour() {
    // The command is taken from the json call, not from args, and everything but a PlaySong with
    // an id is passed over, since the menus post other commands too, such as SelectGuitarHand and
    // the dialogs' answers. The manager and its game are reached through entity properties,
    // MusicManager on this entity and Game on the manager. ArrangementID and SongAsked are set
    // before the song starts, so both are in place for whatever the start sets off; SongAsked is
    // what later lets the manager's OnGameSaveEnd show the results.
    return R"LUA(module('EseDatabaseCommandHandler', package.seeall)
function HandleDatabaseCommand(id, args)
  local command = json.GetCurrentDatabaseCommand()
  if command == nil or command.Command ~= 'PlaySong' or command.ArrangementID == nil then return end
  local manager = BehaviorAPI.GetProperty(id, 'MusicManager')
  local game = BehaviorAPI.GetProperty(manager, 'Game')
  BehaviorAPI.SetProperty(manager, 'ArrangementID', tostring(command.ArrangementID))
  BehaviorAPI.SetProperty(manager, 'SongAsked', true)
  TourStage.TQMusicService_SetGame('TQGame_PlaySong_Flow')
  TourStage.TQMusicService_GameInit(game)
  TourStage.TQMusicService_Start()
  TourStage.TQRenderContext_SetPreLoadFinish(true)
  BehaviorAPI.LogMessage(0, 'menus: song started for arrangement ' .. tostring(command.ArrangementID), true)
end
)LUA";
}

// The menus' music manager: it makes itself the session's, and once the
// save of a song the menus started has ended, the results screen shows.
const char* MenuManagerBehaviour() {
    // OnGameSaveEnd acts only when SongAsked is set, and clears it first, so a save that no menu
    // song caused, or a second one, does not bring up the results. It routes the screens as
    // ShowScreen does but hands the score over, and it sets Shown as well because SetModal relies
    // on it. The score goes as text without decimals: 48210.0 becomes '48210'. A missing score
    // becomes '0', not an empty string, so the results page still has a line to show. The hidden
    // movies get the text too, but their "hide" ignores it. The empty handlers accept their events
    // and do nothing.
    return R"LUA(module('EseTQMusicManager', package.seeall)

function AddSong(id, args) end
function SelectShippingProfile(id, args) end
function PauseGame(id, args) end
function ResumeGame(id, args) end
function OnGameSaveBegin(id, args) end
-- After every song, the crowd's minimum density (the player index).
function UpdateCrowdMinimumDensity(id, args)
  BehaviorAPI.LogMessage(0, 'menus: UpdateCrowdMinimumDensity ' .. tostring(args:GetSInt32()), true)
end

function OnGameSaveEnd(id, args)
  if not BehaviorAPI.GetProperty(id, 'SongAsked') then return end
  BehaviorAPI.SetProperty(id, 'SongAsked', false)
  local score = BehaviorAPI.GetProperty(BehaviorAPI.GetProperty(id, 'Game'), 'TotalScore')
  BehaviorAPI.LogMessage(0, 'menus: the song is saved: its results', true)
  local count, movies = BehaviorAPI.FindEntitiesByModel('MenuMovie')
  for _, movie in ipairs(movies) do
    local screen = BehaviorAPI.GetProperty(movie, 'Screen')
    if screen ~= 'Dialog' then
      BehaviorAPI.SetProperty(movie, 'Shown', screen == 'Results')
      toskGFx.InvokeActionscript(movie, screen == 'Results' and 'show' or 'hide',
                                 string.format('%.0f', tonumber(score) or 0))
    end
  end
end

function OnCreate(id, args) TourStage.TQMusicService_Init(id) end
)LUA";
}

}  // namespace menukit
