// The minigame kit: the check game's files (configuration with its
// "GameConfig" and "DefaultLeaderboard", a message document), the dump of
// what the readers read from such a file, and the check run that drives
// the check game through every screen on the recording services.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/worldgen/WorldWriter.h"

namespace minigamekit {

// Makes the model a minigame scene's camera: the program's minigame camera
// component, which the camera service steps once the game switches it
// active. Its player-view and active switches ("PlayerView", "Active", added
// when the model lacks them) become the component's.
void GiveMinigameCamera(worldgen::FlatModelText& camera);

// Writes CheckGame_Config.xml and CheckGame_Messages.xml into `folder`;
// the written paths are appended to `written`, one a line.
bool WriteKit(const std::string& folder, std::string& written, std::string& reason);

// The asset id of the geese game's messages document.
constexpr const char* kGeeseMessagesUrn = "urn:uuid:5f000000-0000-4000-8000-000000260001";
// The lake's block (asset name "MinigameGeese", so urn:MinigameGeese loads it).
constexpr const char* kGeeseBlockUrn = "urn:uuid:5f000000-0000-4000-8000-000000260002";
// The font of the lake's world texts (fret numbers, points, messages).
constexpr const char* kGeeseFontUrn = "urn:uuid:5f000000-0000-4000-8000-000000260003";
constexpr const char* kGeeseFontFile = "Minigames/Geese_Font.kff";
// The HUD movie (HudMovie.h).
constexpr const char* kGeeseHudMovieUrn = "urn:uuid:5f000000-0000-4000-8000-000000260004";
constexpr const char* kGeeseHudMovieFile = "UI/Geese_Hud.gfx";

// The colours of the lake's shapes (the geese, the rockets, the water
// behind them) and where the water stands: the highway kit's axes, frets
// side by side along y, heights up z, the flight away from the player
// towards -x; the water rises behind the farthest a rocket flies.
constexpr float kGooseColour[3] = {0.95f, 0.95f, 0.9f};
constexpr float kRocketColour[3] = {0.95f, 0.1f, 0.45f};
constexpr float kLakeColour[3] = {0.1f, 0.3f, 0.6f};
constexpr float kLakeCentre[3] = {-170.0f, 37.0f, 0.0f};

// Writes the geese game's files into `folder`: its messages document (every
// condition, as the asset kGeeseMessagesUrn of the folder's asset web), the
// lake's block urn:MinigameGeese with its models (the game entity, mixing
// in the program's "TQGame" and naming the messages document, the marker,
// 2 + 2 geese, 6 + 6 rockets, ten explosions a size, fifteen score
// explosions, the scoreboard, the HUD movie, the camera and a follower), the
// highway kit's files (the highway, the program's Config.ini unless the
// folder has one, with a view across the lake), the models of the players'
// records (a profile keeps its high scores) and Geese_Config.xml (three
// levels, the music thresholds, ten default ranks) where the game reads it.
bool WriteGeese(const std::string& folder, std::string& written, std::string& reason);

// Writes the chord shooter's files into `folder`: its messages, the
// graveyard's block urn:MinigameChordTapper with its models (the game
// entity, the grid's reference, the gun with its barrel and lid nodes,
// twenty grave stones, the lamps, the HUD movie and the camera, and every
// model the game spawns), the highway kit's files with a view down on the
// graveyard, the players' records' models and ChordTapper_Config.xml (25
// levels over seven chords, eight hit points, ten default ranks).
bool WriteChordShooter(const std::string& folder, std::string& written, std::string& reason);

// The pixels of a picture of the lake (a PNG file) in the colours of its
// shapes, whatever their light: "goose N, rocket N, lake N, fret numbers N".
bool CountShotColours(const std::string& path, std::string& text, std::string& reason);

// The colour of the bomb's clock digits and colon.
constexpr float kBombDigitColour[3] = {0.15f, 0.9f, 0.9f};

// Writes the bomb defuser's files into `folder`: its messages document, the
// block urn:MinigameBombDefuser (the game entity, mixing in "TQGame", the
// bomb with every node the game reaches, its three wires a string in the
// strings' colours, the fret marker, flares and gate, the clock's digit and
// colon models, the five effects the bomb spawns by id, the marker, side,
// HUD movie and camera), each drawn model's scene, the actors' files with
// their sequences, the highway kit's files (Config.ini with a view of the
// bomb's face unless the folder has one), the players' record models and
// both configurations (three bombs under a minute, ten default ranks).
bool WriteBomb(const std::string& folder, std::string& written, std::string& reason);

// Writes the baseball game's files into `folder`: its messages, the
// stadium's block urn:MinigameBaseball (home plate at the origin, the bases
// as the runners run them, seven fielders, the pitch display, spotlights,
// the hit sign, boards, the HUD movie, the camera and its two views) with
// every model the game uses or spawns and their actors' sequences, the game
// music's bank ("Play_BB_music", a marker on every beat of a 120 bpm loop,
// loaded by the game entity's Lua behaviour), the highway kit's files with
// a view down the field, the players' records' models and
// Baseball_Config.xml and Baseball_BassConfig.xml (three ranges, the last
// MaxLevel -1).
bool WriteBaseball(const std::string& folder, std::string& written, std::string& reason);
// The pixels of a picture of the stadium in its colours, whatever their
// light: "grass N, lanes N N N N N N" (one count a string's lane).
bool CountBaseballShotColours(const std::string& path, std::string& text, std::string& reason);

// The pixels of a picture of the bomb in its colours: "body N, digits N,
// wires N N N N N N" (one count a string's colour).
bool CountBombShotColours(const std::string& path, std::string& text, std::string& reason);

// Writes the block slider's files into `folder`: its messages document,
// the block urn:MinigameSuperSlider (the game entity with every reference
// and list its board and effect set read: 40 markers, the landing markers,
// highlights, wall pieces, colour and catch effects by index, the score
// marker, drop guide, board plane and pieces, the sweep, spawn and flare
// entities and six colour-texture holders), the cube model with its
// "Editable Poly" and "ChamferBox01", the effect models the effect set
// spawns, each drawn model's scene, the actors with their sequences, the
// colour textures and both configurations (eight columns over twelve rows,
// two bottom rows, groups of four, six levels, fixed colours from level 4);
// `quick`: a level every explosion and a new bottom row every 4 s.
bool WriteSlider(const std::string& folder, std::string& written, std::string& reason,
                 bool quick = false);

// Runs the block slider's board on the folder's configuration with the
// recording world for the game's time: a beat every 1.5 s, a new cube at
// the middle of the top row when the board is calm, placed by the board's
// automatic placement and dropped on a beat (`wrong`: dropped where it
// comes in), its random numbers from `seed`. Each explosion and level
// change is a line; the last line is "board: score S, level L, explosions
// E, drops D, overflow yes|no, clears C" (C: explosions that left no cube
// in play, each paid the cleared board's bonus).
bool RunSliderBoard(const std::string& folder, bool wrong, std::string& out, std::string& reason,
                    uint32_t seed = 1);
// The pixels of a picture of the block slider in its colours, whatever
// their light: "cubes N N N N N N, plates P" (one count a cube colour, then
// how many of the right hand's numbered plates show).
bool CountSliderShotColours(const std::string& path, std::string& text, std::string& reason);

// The pixels of a picture of the graveyard in its colours: "zombies N,
// stones N, gun N, letters N, lit N, lit stones K..., eyes N N N N N N"
// ("lit": a lit number's pixels in the stones' column; "lit stones": each
// stone holding some, counted from the nut, or "none"; the eyes one count
// a string's colour).
bool CountChordShotColours(const std::string& path, std::string& text, std::string& reason);

// The whole file as bytes; false when it cannot be read.
bool ReadDiskFile(const std::string& path, std::string& text);

// A picture the shot counters read, decoded to 8-bit RGB and freed with the
// object. Load answers why it cannot: "cannot read the file" or "is no
// picture".
class KitPicture {
public:
    KitPicture() = default;
    ~KitPicture();
    KitPicture(const KitPicture&) = delete;
    KitPicture& operator=(const KitPicture&) = delete;
    bool Load(const std::string& path, std::string& reason);
    const unsigned char* Pixels() const { return m_pixels; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    unsigned char* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
};

// A shape's pixels keep its colour's proportions under any light: whether
// each channel of the pixel over `brightest` (its brightest channel) is
// within `tolerance` of the colour's channel over the colour's brightest.
bool HasColourProportions(const unsigned char* pixel, float brightest, const float* colour, float tolerance);

// Writes the highway kit's files into `folder`, and a Config.ini whose
// [Headless] section starts with `headless` unless the folder had one;
// the Config.ini's path goes to `written`.
bool WriteHighwayKitLookingFrom(const std::string& folder, const std::string& headless, std::string& written,
                                std::string& reason);

// What the readers read from a configuration (the geese one too) or
// message file.
bool DumpFile(const std::string& path, std::string& text, std::string& reason);

// Runs the check game from the files of `folder`: loud playing on the
// title (none with `quiet`), scripted hits in play. Each line of the run
// goes to `out`.
bool RunCheck(const std::string& folder, bool quiet, std::string& out, std::string& reason);

// The check game held on its play screen, for measuring a play frame:
// Open reads the kit's files from `folder` and runs the game there (loud
// on the title, as the check run does); each PlayFrame then ticks one play
// frame in which a hit is heard and scored (score, combo, score HUD,
// target bar, noise meter, effect entities). The play screen does not end.
// Installs its recording services as the minigame port while open.
class CheckPlay {
public:
    CheckPlay();
    ~CheckPlay();
    CheckPlay(const CheckPlay&) = delete;
    CheckPlay& operator=(const CheckPlay&) = delete;
    bool Open(const std::string& folder, std::string& reason);
    // False when the game left its play screen or its tick failed.
    bool PlayFrame();
    int32_t GetScore() const;

private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

// Writes the super-geese game's files into `folder`: its messages, the
// block urn:MinigameSuperGeeseEXP (the game entity, mixing in "TQGame",
// with 32 geese whose scene holds "Goose01:1", "Rocket_01" and "Rocket_02",
// 36 bolts, 21 fret markers, shot effects and explosions by string, appear
// effects, 20 fireworks, the final explosion, the HUD movie and the
// camera), the models it spawns (jetpacks and the explosive ring) with
// their actors and sequences, its font and music bank, the highway kit's
// files with a view down the lanes, the players' records' models and both
// configurations (three levels of one wave, the third twenty times as fast).
bool WriteSuperGeese(const std::string& folder, std::string& written, std::string& reason);
// The pixels of a picture of the super geese in their colours, whatever
// their light: "geese N, bolts N" (the geese of the three lowest strings).
bool CountSuperGeeseShotColours(const std::string& path, std::string& text, std::string& reason);

// Writes the scale climber's files into `folder`: its messages, the block
// urn:MinigameNinja (the game entity, mixing in "TQGame", with every
// reference the game reads: the ninja with its spray and trail, the wall
// with its three background layers, the HUD signs, the effects and the HUD
// movie) with every model the game spawns (platforms, reflections, the End
// platform, decorations, combo lights) and the ninja's sequences, the
// highway kit's files, the players' records' models and both
// configurations (two keys, three scales, forty speeds, five platform types).
bool WriteClimber(const std::string& folder, std::string& written, std::string& reason);
// The platforms' boxes in a picture of the scale climber: the pixels of
// each string's colour (in the table's order, low E first) that lie in
// patches of 400 pixels or more, and those of the grey of a box not
// marked: "boxes N N N N N N, grey N". The fret numbers, thin strokes in
// the same colours, make no patch that large.
bool CountClimberShotColours(const std::string& path, std::string& text, std::string& reason);

// The colours of the mesa's shapes (the lanes take the strings' colours).
constexpr float kLaneDashRunnerColour[3] = {0.95f, 0.95f, 0.9f};
constexpr float kLaneDashLowColour[3] = {0.55f, 0.3f, 0.75f};
constexpr float kLaneDashHighColour[3] = {0.3f, 0.95f, 0.85f};
constexpr float kLaneDashTrackColour[3] = {0.25f, 0.2f, 0.18f};
constexpr float kLaneDashEffectColour[3] = {0.6f, 0.45f, 0.3f};  // the runner's dust and flashes
constexpr float kLaneDashLogoColour[3] = {0.95f, 0.5f, 0.6f};

// Writes the lane dash's files into `folder`: its messages document, the
// mesa's block urn:MinigameTrackField (the game entity with every reference
// the game reads, the runner with its twelve parts, the lane unit with the
// track plane "BG_F" and a lane a string, markers, tiles, scenery, effects,
// the HUD movie and the camera, and one hidden entity of every model the
// game spawns), the shapes of the track, runner, obstacles and mileposts,
// the world texts' font, the highway kit's files with a view down the
// track, the players' records' models and MST_Config.xml and
// MST_BassConfig.xml (three levels of two patterns, a 20 s clock, a
// milepost every 50 m).
bool WriteLaneDash(const std::string& folder, std::string& written, std::string& reason);
// The pixels of a picture of the mesa in its shapes' colours: "runner N,
// obstacles N, lanes N".
bool CountLaneDashShotColours(const std::string& path, std::string& text, std::string& reason);

}  // namespace minigamekit
