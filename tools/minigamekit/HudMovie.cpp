// The minigames' shared HUD movie and its host model.
#include "tools/minigamekit/HudMovie.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tools/minigamekit/MinigameKit.h"
#include "tools/movie/MovieWriter.h"

namespace minigamekit {

namespace {

// The texts the game keeps up stand in one row along the top (score, clock,
// level) and one below it (combo; distance, speed or the strikes; a name or
// the outs), whose slots games that show neither share; a message line under them
// shows a bonus, a new level or a short message for two seconds; the
// count-down number and the score table stand in the middle. Every text
// is cut at 48 characters: they come from the game, and a long one would
// run off the stage.
constexpr const char* kScript = R"LUA(
-- The minigames' HUD: what the game keeps up along the top (score, time,
-- level; below them the combo, the distance, speed or strikes, and a name
-- or the outs: no game shows two texts of one slot), a message line for
-- bonuses and levels, the count-down number and the score table in the
-- middle.
local kColour, kSize, kMost = 0x%06X, 30, 48
local kMessageFrames = 120  -- two seconds at the movie's 60 frames

local hud = _root.createEmptyMovieClip('hud', 1)
local fields = {}
local function Field(name, depth, x, y, width, align, size, lines)
  local field = hud.createTextField(name, depth, x, y, width, (size + 6) * (lines or 1))
  field.size, field.textColor, field.align, field.text = size, kColour, align, ''
  fields[name] = field
end
Field('score', 1, 24, 16, 400, 'left', kSize)
Field('time', 2, 440, 16, 400, 'center', kSize)
Field('level', 3, 856, 16, 400, 'right', kSize)
Field('combo', 4, 24, 64, 400, 'left', kSize)
Field('distance', 5, 440, 64, 400, 'center', kSize)
Field('message', 6, 140, 112, 1000, 'center', kSize)
Field('count', 7, 440, 300, 400, 'center', 96)
Field('table', 8, 140, 260, 1000, 'center', 40, 4)
Field('name', 9, 856, 64, 400, 'right', kSize)
Field('speed', 10, 440, 64, 400, 'center', kSize)
Field('strikes', 11, 440, 64, 400, 'center', kSize)
Field('outs', 12, 856, 64, 400, 'right', kSize)
Field('points', 13, 0, 0, 400, 'center', kSize)

local function Text(value)
  local text = tostring(value == nil and '' or value)
  if #text > kMost then text = string.sub(text, 1, kMost) end
  return text
end
local function Show(name, text) fields[name].text = text end

local messageLeft, pointsLeft = 0, 0
local function Message(text)
  Show('message', text)
  messageLeft = kMessageFrames
end
_root.onEnterFrame = function()
  if messageLeft > 0 then
    messageLeft = messageLeft - 1
    if messageLeft == 0 then Show('message', '') end
  end
  if pointsLeft > 0 then
    pointsLeft = pointsLeft - 1
    if pointsLeft == 0 then Show('points', '') end
  end
end

-- A kill's or a hit's points for a second where it happened: the shares of
-- the stage across and down (kept on it); the size is the HUD's own. A
-- place that is no number shows nothing new.
local kPointsFrames, kStageWidth, kStageHeight = 60, 1280, 720
local function Share(value)
  local share = tonumber(value)
  if share == nil or share ~= share then return nil end
  return math.min(math.max(share, 0), 1)
end
_root.setDynamicInfo = function(self, points, x, y)
  local across, down = Share(x), Share(y)
  if across == nil or down == nil then return end
  local field = fields['points']
  field._x, field._y = across * kStageWidth - 200, down * kStageHeight - 18
  Show('points', Text(points))
  pointsLeft = kPointsFrames
end

-- The score: the base's list (score, player) and the games' own text.
_root.updateScore = function(self, score, player) Show('score', 'SCORE ' .. Text(score)) end
_root.setScore = function(self, score) Show('score', 'SCORE ' .. Text(score)) end
_root.setGameTime = function(self, seconds) Show('time', 'TIME ' .. Text(seconds)) end
_root.setLevelText = function(self, level) Show('level', 'LEVEL ' .. Text(level)) end
_root.setAndPlayLevel = _root.setLevelText
_root.displayStaticLevel = function(self, level) Show('level', Text(level)) end
_root.ShowComboNumber = function(self, combo) Show('combo', 'COMBO ' .. Text(combo)) end
_root.HideComboNumber = function(self) Show('combo', '') end

-- The distance run: shown and hidden; a milepost's distance and the
-- metres between them.
local distanceShown = true
local distance = ''
local function ShowDistance()
  Show('distance', distanceShown and distance ~= '' and (distance .. ' M') or '')
end
_root.setDistanceVisible = function(self, shown)
  distanceShown = shown ~= 'false'
  ShowDistance()
end
_root.setAndPlayDistance = function(self, metres)
  distance = Text(metres)
  ShowDistance()
end
_root.setDistance = _root.setAndPlayDistance

-- "reset" takes the message away; a bonus that comes signed keeps its
-- own sign.
local function Bonus(prefix, suffix)
  return function(self, text)
    if text == 'reset' then Message('') messageLeft = 0 return end
    local shown = Text(text)
    if string.find(shown, '^[+-]') == nil then shown = prefix .. shown end
    Message(shown .. suffix)
  end
end
_root.displayBonusScore = Bonus('+', '')
_root.displayBonusTime = Bonus('+', ' S')
_root.displayLevel = Bonus('', '')
_root.displayBonusLife = Bonus('+', ' LIFE')
_root.PopMsg = function(self, text) Message(Text(text)) end
-- A side message: its text while shown, nothing once the game hides it.
local function SideMessage(self, text, shown)
  if shown == 'false' then Message('') messageLeft = 0 else Message(Text(text)) end
end
_root.playLeftMsg = SideMessage
_root.playRightMsg = SideMessage
-- A pitch's outcome by its kind (a strike's variant aside).
local kOutcomes = {strike = 'STRIKE', strikeout = 'STRIKE OUT', single = 'SINGLE', double = 'DOUBLE',
                   triple = 'TRIPLE', homerun = 'HOME RUN', grand = 'GRAND SLAM'}
_root.playGameMsg = function(self, kind)
  Message(kOutcomes[tostring(kind)] or Text(kind))
end

-- The asked chord's or the chosen scale's name; the chord's is hidden and
-- shown again around a pause.
local name, nameShown = '', true
local function ShowName() Show('name', nameShown and name or '') end
_root.setChordName = function(self, text)
  name = Text(text)
  ShowName()
end
_root.setScaleName = _root.setChordName
_root.setChordNameVisible = function(self, shown)
  nameShown = shown ~= 'false'
  ShowName()
end
_root.setGameSpeed = function(self, level) Show('speed', 'SPEED ' .. Text(level)) end

-- The count lights: "on" with the count lit, "off" with a light put out
-- (the lights above it are out already).
local function CountLights(field, label)
  return function(self, state, light)
    local n = math.floor(tonumber(light) or 0)
    if state ~= 'on' then n = n - 1 end
    if n < 0 then n = 0 end
    Show(field, label .. ' ' .. Text(n))
  end
end
_root.setStrike = CountLights('strikes', 'STRIKES')
_root.setOut = CountLights('outs', 'OUTS')

_root.ShowCountDownNumber = function(self, n) Show('count', Text(n)) end
_root.HideCountDownNumber = function(self) Show('count', '') end

-- The score table: the game's fields between its "|quack|" separators,
-- one a line (the first, the game's name, left out).
_root.showScoreTable = function(self, text)
  local lines, first = {}, true
  for field in (tostring(text or '') .. '|quack|'):gmatch('(.-)|quack|') do
    if not first and field ~= '' and #lines < 4 then lines[#lines + 1] = Text(field) end
    first = false
  end
  Show('table', table.concat(lines, '\n'))
end
_root.hideScoreTable = function(self) Show('table', '') end

-- A new play: the score back to 0, the combo, message, count-down, table
-- and points away; the level and the clock stay until the game sets them.
_root.resetHUD = function(self)
  for _, name in ipairs({'combo', 'message', 'count', 'table', 'points'}) do Show(name, '') end
  Show('score', 'SCORE 0')
  messageLeft, pointsLeft = 0, 0
end
)LUA";

}  // namespace

// Fills in the one "%06X" of the script template with kHudTextRgb, so the movie draws in the
// colour that CountHudPixels looks for. WriteHudMovie takes the finished text from here; the
// template itself is not valid Lua until the marker is gone.
std::string HudMovieScript() {
    std::string script(kScript);
    // Six hex digits and the terminator take seven bytes. The mask below keeps the number to six
    // digits: 0x70FFA0 becomes "70FFA0".
    char colour[8];
    std::snprintf(colour, sizeof(colour), "%06X", kHudTextRgb & 0xFFFFFFu);
    const std::string marker = "%06X";
    // Just the first marker is replaced, the one behind kColour. A template without it would make
    // find return npos and replace throw std::out_of_range, so the marker has to stay when the
    // script is edited.
    script.replace(script.find(marker), marker.size(), colour);
    return script;
}

// The stage size goes into the movie from the header's constants, but the script repeats 1280 and
// 720 as kStageWidth and kStageHeight to place the points text. A new stage size has to be entered
// in both places.
bool WriteHudMovie(const std::string& folder, const std::string& path, std::string& reason) {
    moviegen::MovieDescription description;
    description.width = kHudStageWidth;
    description.height = kHudStageHeight;
    // The script counts its waiting times in frames: 120 for a message and 60 for the points are
    // two seconds and one second only at this rate.
    description.frameRate = 60.0;
    // One frame is enough, because the script creates its text fields itself and changes them from
    // its functions and from onEnterFrame.
    description.frameCount = 1;
    description.gfx = true;
    return moviegen::WriteMovieFiles(folder + "/" + path, description, HudMovieScript(), &reason);
}

// Appends to whatever the model already holds. Apart from "TitleReady" nothing is checked for
// being there already, so a second call on one model would add the mixin and the movie's two
// properties twice.
void GiveHudMovie(worldgen::FlatModelText& hud, const std::string& movieUrn) {
    constexpr uint32_t kMovieModel = 0xB941D185;
    hud.mixins.push_back({"GFxMovie", kMovieModel, "BuiltinModel"});
    // The built-in's own properties by the ids every movie model gives them;
    // "Visible" and "TargetEntity" stay at the built-in's defaults (shown,
    // drawn over the picture), as other models name those ids otherwise.
    worldgen::ModelProperty asset{"MovieAsset", 0x6B6548CF, "AssetID", movieUrn, ""};
    // Both movie properties name the mixin pushed above as their source, which sets them apart
    // from properties the model declares itself.
    asset.source = "GFxMovie";
    // CountHudPixels works out the text band on the assumption of ShowAll. With another scale mode
    // the movie would no longer be centred at one scale for both directions, and the band would be
    // looked for in the wrong rows.
    worldgen::ModelProperty scale{"ScaleMode", 0xA65AB418, "String", "ShowAll", ""};
    scale.source = "GFxMovie";
    hud.properties.push_back(asset);
    hud.properties.push_back(scale);
    constexpr uint32_t kTitleReady = 0x037F273C;
    // A model that brings its own "TitleReady" keeps it with its own default, so the id does not
    // appear twice. The lane dash's "MesaHud" is such a model.
    const bool hasTitle = std::any_of(hud.properties.begin(), hud.properties.end(),
                                      [](const worldgen::ModelProperty& p) { return p.id == kTitleReady; });
    if (!hasTitle) hud.properties.push_back({"TitleReady", kTitleReady, "Boolean", "true", "Mutable"});
}

// Finds the rows that the stage's top band covers in this picture, then counts the pixels there
// whose channels stand in the text colour's proportions. The rows must follow each other without
// padding. A null or empty picture counts 0, which also keeps the divisions below away from empty
// sizes.
size_t CountHudPixels(const unsigned char* pixels, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return 0;
    // ShowAll keeps the stage's shape: a wider picture has bars at the
    // sides, a taller one above and below.
    const double scale = std::min(double(width) / kHudStageWidth, double(height) / kHudStageHeight);
    // Half of the height that the scaled stage leaves free is the upper bar. A picture of 1000 by
    // 1000 has the scale 0.78125, so the stage is 562.5 rows high, top is 218 and the band of 125
    // rows ends before row 343. At 1920 by 1080 the scale is 1.5, top is 0 and the band is 240
    // rows.
    const int top = int((double(height) - kHudStageHeight * scale) / 2.0);
    const int rows = std::min(height, top + int(kHudBandHeight * scale));
    // The reference is divided by its own largest channel, as each pixel is below, so that the two
    // compare as proportions. That channel is green at 1.0 now; the division keeps the test right
    // for a text colour with no full channel.
    const float most = std::max({kHudTextColour[0], kHudTextColour[1], kHudTextColour[2]});
    size_t count = 0;
    for (int y = std::max(top, 0); y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            // The index is worked out in size_t, so a large picture cannot overflow int.
            const unsigned char* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const float brightest = float(std::max({p[0], p[1], p[2]}));
            // Text is drawn bright, so dim pixels, such as edges blended into a dark background,
            // are left out. The limit also keeps a black pixel from dividing by zero in the
            // comparison.
            if (brightest < 200.0f) continue;
            bool near = true;
            // Each channel may differ by less than 0.06 of the brightest one. With green at 255,
            // red passes from 97 to 127 around the exact 112, and blue from 145 to 175 around 160.
            // White fails at red, where its proportion is 1 instead of 0.44, and the loop stops
            // there.
            for (int k = 0; k < 3 && near; ++k)
                near = std::abs(float(p[k]) / brightest - kHudTextColour[k] / most) < 0.06f;
            if (near) ++count;
        }
    }
    return count;
}

// Loads the picture and puts the count from CountHudPixels into one line of text, for example "hud
// 1520". The text is replaced, not appended to, and stays as it was when the picture cannot be
// loaded.
bool CountHudShotColours(const std::string& path, std::string& text, std::string& reason) {
    KitPicture picture;
    if (!picture.Load(path, reason)) return false;
    text = "hud " + std::to_string(CountHudPixels(picture.Pixels(), picture.Width(), picture.Height())) + "\n";
    return true;
}

}  // namespace minigamekit
