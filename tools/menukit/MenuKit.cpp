/*
 * Builds a playable set of menus in a content folder and the key scripts that drive them.
 * WriteMenus collects movies, models, one block and Lua behaviours into a list of assets, writes
 * them, and then merges back the metadata lines other writers had left there. Key scripts come
 * from BuildKeyScript, which turns named steps into timed key lines through one ScriptWriter and
 * notes the polls at which pictures are due. Their waiting times follow the longest song found in
 * the folder's manifest, so the songs should be in the folder before the script is written.
 * CountMenuColours is the check at the other end: it counts the menus' colours in a picture.
 */
#include "tools/menukit/MenuKit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <stb/stb_image.h>

#include "tools/common/ContentFiles.h"
#include "tools/common/ToolCli.h"
#include "tools/font/FontWriter.h"
#include "tools/menukit/MenuMovies.h"
#include "tools/movie/MovieWriter.h"
#include "tools/worldgen/WorldWriter.h"

namespace menukit {

namespace {

using worldgen::BlockEntity;
using worldgen::FlatModelText;
using worldgen::ModelBehavior;
using worldgen::ModelProperty;

// ---- Key scripts.

// DirectInput scan codes.
constexpr uint32_t kEnterKey = 0x1C;
constexpr uint32_t kEscapeKey = 0x01;
// The arrow lies outside the rows ScanCodeOf knows, in DirectInput's extended range with the high
// bit set, so it needs its own constant.
constexpr uint32_t kDownKey = 0xD0;
constexpr uint32_t kShiftKey = 0x2A;
constexpr uint32_t kProfilesKey = 0x19;  // P

// Polls: the block and its movies are in and the main menu shown by the
// first; a key is held for kHold; a screen is settled kSettle after the
// key that showed it, and its shot taken then.
constexpr uint32_t kFirstPoll = 240;
// Press leaves two more polls after the release, so two presses in a row start four polls apart
// and the same key is seen to go up in between.
constexpr uint32_t kHold = 2;
constexpr uint32_t kSettle = 30;
constexpr uint32_t kShotGap = 10;  // the shot's frame drawn before the next key
// A sign-in's dialogs: the loading at least 3 s and the new save data
// another 3 s, with room for the saves' thread.
constexpr uint32_t kSignInFrames = 720;

// Letters and digits of one keyboard row have consecutive scan codes, so a code is the row's start
// plus the place in the row: 'e' is third in the second row, 0x10 + 2 = 0x12. Capitals give the
// same code as small letters, the shift being the caller's business; a character outside the rows
// gives 0.
uint32_t ScanCodeOf(char c) {
    static const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint32_t kRowStarts[] = {0x02, 0x10, 0x1E, 0x2C};
    // The cast to unsigned char comes first because tolower is undefined for negative values,
    // which a plain char may hold.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int row = 0; row < 4; ++row) {
        const char* at = std::strchr(kRows[row], lower);
        // strchr also finds the terminating zero of a row, so a zero character would otherwise
        // pass as the key one past the row's end.
        if (at != nullptr && lower != '\0') return kRowStarts[row] + static_cast<uint32_t>(at - kRows[row]);
    }
    return 0;
}

// Writes a script along a time line: m_poll is the poll at which the next key goes down, and keys,
// waits and shots move it on. Shots are kept apart from the text, as poll numbers in the order
// they were asked for.
class ScriptWriter {
public:
    // Shift goes down before the key and up after it, at the same polls, so the key is held
    // entirely under it. Pressed at poll 240, a key is down at 240 and up at 242, and the next one
    // may start at 244.
    void Press(uint32_t scanCode, bool shift = false) {
        if (shift) Line(m_poll, kShiftKey, true);
        Line(m_poll, scanCode, true);
        Line(m_poll + kHold, scanCode, false);
        if (shift) Line(m_poll + kHold, kShiftKey, false);
        m_poll += kHold + 2;
    }
    void Wait(uint32_t polls) { m_poll += polls; }
    // Writes the wait at the present poll without moving the time line; the caller adds whatever
    // time must pass afterwards.
    void Hold() {
        char line[32];
        std::snprintf(line, sizeof(line), "%u wait\n", m_poll);
        m_text += line;
    }
    // The screen the last key showed, settled.
    void Shot() {
        // After a press that began at poll 240 the time line stands at 244, so the shot is due at
        // 274 and the next key at 284.
        m_poll += kSettle;
        m_shots.push_back(m_poll);
        m_poll += kShotGap;
    }
    // Leaves the time line where it is, so a shot can be placed before the present poll or in the
    // middle of a wait still to be added.
    void ShotAt(uint32_t poll) { m_shots.push_back(poll); }
    uint32_t Poll() const { return m_poll; }
    void Start(uint32_t poll) { m_poll = poll; }
    KeyScript Done() const { return {m_text, m_shots}; }

private:
    void Line(uint32_t poll, uint32_t scanCode, bool down) {
        char line[64];
        std::snprintf(line, sizeof(line), "%u key 0x%02X %s\n", poll, scanCode, down ? "down" : "up");
        m_text += line;
    }
    uint32_t m_poll = 0;
    std::string m_text;
    std::vector<uint32_t> m_shots;
};

// Takes plain decimal digits only: no sign, blank or empty text, though leading zeros pass. Nine
// digits at most keep the value within 32 bits, so strtoul cannot overflow. Both limits are
// allowed values, and on failure the output is left untouched.
bool WholeNumber(const std::string& text, uint32_t least, uint32_t most, uint32_t* out) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < least || value > most) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

// A sign-in name is typed key by key, so it may hold only characters ScanCodeOf has a key for. The
// empty text needs its own test, since all_of is true for it.
bool PlainName(const std::string& text) {
    return !text.empty() && text.size() <= 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// ---- Content.

constexpr const char* kUrnPrefix = "urn:uuid:5f000000-0000-4000-8000-0000000400";

// The prefix stops two digits short of a whole UUID and the number fills them in hexadecimal: 10
// gives an ending of 0a. Numbers must stay at 255 or below, or the last group grows too long.
std::string Urn(uint32_t n) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s%02x", kUrnPrefix, n);
    return text;
}

// Marks a property as coming from the named model rather than from the one that lists it. The
// property is a copy, so the calls can wrap a temporary.
ModelProperty Sourced(ModelProperty property, const char* source) {
    property.source = source;
    return property;
}

ModelBehavior Behaviour(const char* name, uint32_t id, const char* source, const char* traits = "") {
    ModelBehavior behaviour;
    behaviour.name = name;
    behaviour.id = id;
    behaviour.source = source;
    behaviour.traits = traits;
    return behaviour;
}

// A movie entity's model: the built-in "GFxMovie", the screen it shows.
FlatModelText MovieModel() {
    constexpr uint32_t kMovieModel = 0xB941D185;
    // Serves twice: as the base model "MenuMovie" itself, and as the template that WriteMenus
    // copies for each screen before giving the copy its own name, id and values.
    FlatModelText movie{"MenuMovie", 0x4D4E5501, {{"GFxMovie", kMovieModel, "BuiltinModel"}}, {}, {}};
    // Property names are one table for every model: the built-in's
    // "Visible" and "TargetEntity" ids are other names in the song's models
    // (a model naming them otherwise is refused), so the menus leave them
    // at the built-in's defaults (shown, no scene texture).
    movie.properties = {
        Sourced({"MovieAsset", 0x6B6548CF, "AssetID", "", ""}, "GFxMovie"),
        Sourced({"ScaleMode", 0xA65AB418, "String", "ShowAll", ""}, "GFxMovie"),
        Sourced({"InputRouter", 0xFF05700A, "EntityRef", "", ""}, "GFxMovie"),
        Sourced({"Paused", 0x74CE3682, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"RenderOrder", 0x077EBDC9, "SInt32", "0", ""}, "GFxMovie"),
        Sourced({"EdgeAA", 0x013E7F51, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"InitFirstFrame", 0x97A17B79, "Boolean", "true", ""}, "GFxMovie"),
        Sourced({"Wireframe", 0xDB135395, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"SeparatePass", 0x98D07355, "Boolean", "false", ""}, "GFxMovie"),
        Sourced({"TargetObject", 0xF040DFD1, "String", "", ""}, "GFxMovie"),
        Sourced({"OpaqueBackground", 0x7380F812, "Boolean", "false", ""}, "GFxMovie"),
        {"EIReturnType", worldgen::kEIReturnTypeId, "String", "", ""},
        {"EIReturnValue", worldgen::kEIReturnValueId, "String", "", ""},
        {"Screen", 0x4D4E5512, "String", "", ""},
        {"Shown", 0x4D4E5513, "Boolean", "false", "Mutable"},
    };
    // The ids count up in the order of the names, from 0x4D4E5520 to 0x4D4E5523. Putting a name in
    // the middle of the list shifts the ids after it.
    uint32_t id = 0x4D4E5520;
    for (const char* name : {"OnGFxFileLoad", "OnGFxFileDestroyed", "OnFSCommand", "OnExternalInterface"})
        movie.behaviors.push_back(Behaviour(name, id++, "MenuMovie", "Immediate"));
    return movie;
}

// The menus' input router: the default keyboard, the pointer pass, and the
// key map that gives the pads the menus' keys.
FlatModelText RouterModel(const std::string& keyMap) {
    constexpr uint32_t kRouterModel = 0x4F673B35;
    FlatModelText router{"MenuRouter", 0x4D4E5502, {{"GFxInputRouter", kRouterModel, "BuiltinModel"}}, {}, {}};
    router.properties = {
        Sourced({"KeyMappingAsset", 0x2E9C5E70, "AssetID", keyMap, ""}, "GFxInputRouter"),
        Sourced({"RouterFlag", 0x09FE65BB, "Boolean", "true", ""}, "GFxInputRouter"),
        Sourced({"RouterState", 0x3CBEA86B, "Boolean", "true", ""}, "GFxInputRouter"),
    };
    return router;
}

// The music manager as the session and the song game read it (the flow
// demo's property ids), and what the menus add: the song asked for.
FlatModelText ManagerModel() {
    FlatModelText manager{"TQMusicManager", 0x4D4E5503, {}, {}, {}};
    manager.properties = {{"SessionHold", 0x69FF6F94, "EntityRef", "", "Mutable"},
                          {"Game", 0x4D4E5530, "EntityRef", "", "Mutable"},
                          // The Play Next item whose game is being played.
                          {"CurrentPlayNext", 0xD74E0C49, "EntityRef", "", "Mutable"},
                          {"ShowAllSongs", 0x89C35E60, "Boolean", "false", ""},
                          {"ArrangementID", 0xD54B3969, "String", "", "Mutable"},
                          {"SongAsked", 0x4D4E5531, "Boolean", "false", "Mutable"},
                          // The run goes on after a song: the menus' Quit ends it.
                          {"MenusEndTheRun", 0x4D4E5532, "Boolean", "true", ""},
                          {"ChordEarly", 0x80E53ECC, "Float32", "-0.15", ""},
                          {"ChordLate", 0x789B7336, "Float32", "0.15", ""},
                          {"SingleEarly", 0x78F1843C, "Float32", "-0.15", ""},
                          {"SingleLate", 0x84D6B564, "Float32", "0.15", ""},
                          {"AnchorLead", 0xE0632F8B, "Float32", "0.5", ""},
                          {"AnchorBlend", 0xEC1544F0, "Float32", "0.5", ""},
                          {"AnchorHighlight", 0x466EFB43, "Boolean", "true", ""},
                          {"DynamicDifficulty", 0xEDF53E7A, "Boolean", "true", ""},
                          {"ArrangementTone", 0xC94146B3, "Boolean", "false", "Mutable"},
                          {"LevelUpAccuracy", 0x667F1257, "Float32", "1.0", ""},
                          {"FailAccuracy", 0x44EE60C3, "Float32", "0.5", ""},
                          {"HardFailAccuracy", 0xAD1DD6B6, "Float32", "0.25", ""},
                          // Its preloader tells the profiles they may load and save.
                          {"Preloader", 0xDD9FFE91, "EntityRef", "", ""},
                          // The signed-in players' profile records hang off it.
                          {"ProfileContainer", 0x9128EC69, "EntityRef", "", "Mutable"},
                          // The career event being played, or none.
                          {"CurrentEvent", 0xA610BA18, "EntityRef", "", "Mutable"}};
    // Eight names take 0x4D4E5540 to 0x4D4E5547. The handler's MusicManager property sits at
    // 0x4D4E5550 and the screens' models start at 0x4D4E5560, so a longer list has to stay below
    // those.
    uint32_t id = 0x4D4E5540;
    for (const char* name : {"OnCreate", "AddSong", "SelectShippingProfile", "PauseGame", "ResumeGame",
                             "OnGameSaveBegin", "OnGameSaveEnd", "UpdateCrowdMinimumDensity"})
        manager.behaviors.push_back(Behaviour(name, id++, "TQMusicManager"));
    return manager;
}

// A file that is missing or cannot be opened gives an empty text, just as an empty file does. The
// callers count on this: a folder without settings, metadata or a manifest is an ordinary case for
// them.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (file) bytes << file.rdbuf();
    return bytes.str();
}

// The metadata files as they were, by name.
std::map<std::string, std::string> ReadMetadata(const std::string& folder) {
    std::map<std::string, std::string> files;
    // With an error code given, a folder that cannot be opened yields an iterator already at its
    // end, so a first run gets an empty map instead of an exception.
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/asset-web-metadata", failed)) {
        if (entry.path().extension() == ".nt")
            files[entry.path().filename().string()] = ReadText(entry.path().string());
    }
    return files;
}

// Every earlier line of another writer that the new file lacks stays in
// front of it; the kit's own earlier lines go.
bool MergeMetadata(const std::string& folder, const std::map<std::string, std::string>& earlier) {
    // The kit's lines are known by their start, the opening bracket and the prefix shared by its
    // URNs. Changing the prefix would make lines from earlier runs look like another writer's, and
    // they would be kept.
    const std::string own = std::string("<") + kUrnPrefix;
    for (const auto& [name, old] : earlier) {
        const std::string path = folder + "/asset-web-metadata/" + name;
        const std::string now = ReadText(path);
        std::string merged;
        std::istringstream lines(old);
        for (std::string line; std::getline(lines, line);) {
            // If the old file held another writer's line A and the kit's line B, and the new file
            // holds C, the result is A and then C. A line the new file already has is not added
            // again, so repeated runs do not pile up copies.
            if (!line.empty() && line.rfind(own, 0) != 0 && now.find(line + "\n") == std::string::npos)
                merged += line + "\n";
        }
        // With nothing to bring back the file is left as it stands. The reason for a failed write
        // is dropped here, and the caller gives a general one.
        if (!merged.empty() && !toolcli::WriteFile(path, merged + now, nullptr)) return false;
    }
    return true;
}

// The menus' settings in the folder's Config.ini: the font configuration,
// and the folder's asset web as the program's (the menus' block is in it)
// unless an earlier writer named one.
bool AddSettings(const std::string& folder, std::string& error) {
    const std::string path = folder + "/Config.ini";
    std::string text = ReadText(path);
    const std::string before = text;
    // An earlier writer's last line may lack its line end; without this the new section header
    // would be glued to that line.
    if (!text.empty() && text.back() != '\n') text += "\n";
    // The search is for plain text anywhere in the file. An existing section is left whole, with
    // whatever path it names.
    if (text.find("[AssetWeb]") == std::string::npos) text += "[AssetWeb]\nPath=.\n";
    if (text.find("LocalizationConfig=") == std::string::npos) text += "[GFx]\nLocalizationConfig=UI/FontConfig.txt\n";
    // An unchanged text is not written again: the first run on an empty folder adds both sections,
    // the second finds them and returns true without touching the file.
    return text == before || toolcli::WriteFile(path, text, &error);
}

// The options the Options screen shows and changes, as a new profile has
// them (a player who has not signed in plays on a new profile, and a
// sign-in starts from it).
bool AddOptionDefaults(const std::string& folder, std::string& error) {
    const std::string data = folder + "/Data";
    std::error_code made;
    // The error code only keeps this from throwing; a folder that could not be made shows itself
    // when the write below fails and fills in the error.
    std::filesystem::create_directories(data + "/Database", made);
    return toolcli::WriteFile(data + "/Database/menus.profile.json",
                              "{\n\t\"Options\" : { \"MusicVolume\" : 100, \"LeftHandGuitar\" : false }\n}\n",
                              &error) &&
           toolcli::WriteLoadList(data + "/JSONLoadList.txt", "Database\\menus.profile.json\n", &error);
}

}  // namespace

// Walks the steps once, each adding its keys and waits to the writer. The steps are not checked
// against the screen they start from, so the caller must give them in an order the menus can
// follow. The main menu's presses count from its first entry: none for songs, one down for
// options, two for quit. On an error the script given in is left unchanged.
bool BuildKeyScript(const std::vector<std::string>& steps, double songSeconds, KeyScript& script,
                    std::string& error) {
    // The longest song may come from outside, so an infinite, undefined, zero or negative length
    // is replaced by the default. The cap below then keeps the frame count in a range the
    // conversion to a whole number can hold.
    if (!std::isfinite(songSeconds) || songSeconds <= 0.0) songSeconds = kDefaultSongSeconds;
    songSeconds = std::min(songSeconds, kLongestSongSeconds);
    const uint32_t songFrames = static_cast<uint32_t>(std::ceil(songSeconds * kFramesPerSecond));
    ScriptWriter writer;
    writer.Start(kFirstPoll);
    // The first shot falls at poll 210, that is 240 - 30, ahead of the first key, so it shows the
    // menu before anything is pressed.
    writer.ShotAt(kFirstPoll - kSettle);  // the main menu
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string& step = steps[i];
        if (step == "songs") {
            writer.Press(kEnterKey);
            writer.Shot();
        } else if (step == "play") {
            uint32_t number = 0;
            // The end of the list is tested first, so a "play" that comes last does not read past
            // it. The message spells out the limit, so a change to kMostSongs has to be made there
            // too.
            if (i + 1 >= steps.size() || !WholeNumber(steps[i + 1], 1, kMostSongs, &number)) {
                error = "play needs a song number from 1 to 100";
                return false;
            }
            // Steps over the number, which the loop would otherwise take for a step of its own.
            ++i;
            // The list starts on its first song, so song n takes n - 1 presses: none for song 1,
            // two for song 3.
            for (uint32_t down = 1; down < number; ++down) writer.Press(kDownKey);
            writer.Press(kEnterKey);
            const uint32_t start = writer.Poll();
            // The middle of loading and song taken together. With 600 frames of loading and 6000
            // of song it lies 3300 polls after the key, well inside the song; a song shorter than
            // the loading would put it before the song starts.
            writer.ShotAt(start + kSongLoadFrames / 2 + songFrames / 2);  // the highway
            // Nothing reports the song's end to the script, so it waits out the longest song
            // whichever one was chosen, with the loading before it and the saving after it. One
            // poll is counted as one frame.
            writer.Wait(kSongLoadFrames + songFrames + kSongSaveFrames);
            writer.ShotAt(writer.Poll());  // the results
            // Leaves the results, and the wait lets the next screen settle before another step
            // presses a key.
            writer.Press(kEnterKey);
            writer.Wait(kSettle);
        } else if (step == "options") {
            writer.Press(kDownKey);
            writer.Press(kEnterKey);
            writer.Shot();
        } else if (step == "back") {
            writer.Press(kEscapeKey);
            writer.Shot();
        } else if (step == "answer") {
            writer.Press(kEnterKey);
            writer.Shot();
        } else if (step == "profiles") {
            writer.Press(kProfilesKey);
            writer.Shot();
        } else if (step == "sign-in") {
            if (i + 1 >= steps.size() || !PlainName(steps[i + 1])) {
                error = "sign-in needs a name of letters and digits (at most 32)";
                return false;
            }
            // The index moves on to the name, so the loop does not read it as a step. A reference
            // is enough because the list does not change here.
            const std::string& name = steps[++i];
            writer.Press(kProfilesKey);
            // Besides the picture, this gives the profiles screen time to appear; letters typed at
            // once could come before it takes them.
            writer.Shot();
            // "Bob" becomes shift and B, then O, then B, four polls each. PlainName has let only
            // letters and digits through, so a code is found for each character.
            for (char c : name) writer.Press(ScanCodeOf(c), std::isupper(static_cast<unsigned char>(c)) != 0);
            writer.Press(kEnterKey);
            writer.Wait(kSignInFrames);
            writer.ShotAt(writer.Poll());  // the main menu again
        } else if (step == "wait") {
            // The script stands still until the game's menus are in (a
            // headless game lets it go on then), and the main menu settles.
            writer.Hold();
            writer.Wait(kSettle);
        } else if (step == "quit") {
            writer.Press(kDownKey);
            writer.Press(kDownKey);
            writer.Press(kEnterKey);
        } else {
            error = "no step \"" + step + "\" (songs, play <n>, options, back, answer, profiles, "
                    "sign-in <name>, wait, quit)";
            return false;
        }
    }
    // The one place the result is handed over, reached only when each step was understood.
    script = writer.Done();
    return true;
}

// Searches the manifest as text instead of parsing it, taking the largest "EndTime" it finds. With
// 95.5 and 212.0 in the file the answer is 212; with no file or no usable value it is the default
// length.
double LongestSongSeconds(const std::string& folder) {
    const std::string text = ReadText(folder + "/Data/Manifests/songs.manifest.json");
    double longest = 0.0;
    // The quotation marks are part of the search, so a longer key that merely ends in the same
    // word does not match.
    const std::string key = "\"EndTime\"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
        size_t colon = text.find(':', at + key.size());
        if (colon == std::string::npos) break;
        // strtod skips blanks after the colon and gives 0 where no number follows, which the
        // comparison below then passes over.
        const double end = std::strtod(text.c_str() + colon + 1, nullptr);
        // A length above the limit is ignored, not cut down to it, so one absurd value does not
        // stretch the waits of the whole script.
        if (std::isfinite(end) && end > longest && end <= kLongestSongSeconds) longest = end;
    }
    return longest > 0.0 ? longest : kDefaultSongSeconds;
}

// For the single step "songs" this gives "shots 210,274": the main menu, then the screen shown by
// the key pressed at 240.
std::string ShotsLine(const KeyScript& script) {
    std::string line = "shots ";
    for (size_t i = 0; i < script.shots.size(); ++i)
        line += (i == 0 ? "" : ",") + std::to_string(script.shots[i]);
    return line;
}

bool WriteKeyScript(const std::string& folder, const std::string& name,
                    const std::vector<std::string>& steps, KeyScript& script, std::string& error) {
    // The steps are turned into a script before anything is created, so a wrong step leaves the
    // folder as it was.
    if (!BuildKeyScript(steps, LongestSongSeconds(folder), script, error)) return false;
    if (!worldgen::MakeFolders(folder, {"Input"})) {
        error = "cannot make its Input folder";
        return false;
    }
    // The shots go into the file's first line behind a comment sign, so the polls stay with the
    // script they belong to.
    return toolcli::WriteFile(folder + "/Input/" + name + ".script",
                              "# " + ShotsLine(script) + "\n" + script.text, &error);
}

bool WriteMenus(const std::string& folder, KeyScript& play, std::string& error) {
    if (!worldgen::MakeFolders(folder, {"asset-web-metadata", "Models", "Scripts", "Blocks", "Input", "UI"})) {
        error = "cannot make its folders";
        return false;
    }
    // Kept alive (and in place) until the metadata is written.
    std::deque<std::string> texts;
    // The assets hold bare pointers to these texts. A deque does not move its elements when it
    // grows at the end, whereas a vector would, and the pointers to short strings stored inside
    // the elements would then dangle.
    auto keep = [&texts](std::string text) { return texts.emplace_back(std::move(text)).c_str(); };
    std::vector<worldgen::WorldAsset> assets;

    moviegen::MovieDescription description;
    description.width = 1280;
    description.height = 720;
    description.frameRate = 60.0;
    description.frameCount = 1;
    description.gfx = true;
    std::vector<BlockEntity> entities;
    // One counter numbers both the URNs and the screens' entities. The entity takes the value
    // after its URN's, so the first screen has URN 1 and entity 2.
    uint32_t next = 1;
    // The fixed entities are numbered from 100 so that they can name each other before they are
    // built. The screens' ids count up from 2 and must stay below 100.
    const uint32_t router = 100;
    const uint32_t handler = 101;
    const uint32_t manager = 102;
    const uint32_t hold = 103;
    const uint32_t game = 104;
    const uint32_t preloader = 105;
    // One model a screen, each counting as "MenuMovie" (whose behaviours
    // route the screens): the movie and the screen are the model's own.
    std::vector<FlatModelText> screenModels;
    uint32_t modelId = 0x4D4E5560;
    for (const MovieScript& movie : MenuMovies()) {
        const std::string path = "UI/" + movie.name + ".gfx";
        // The movie file is written here at once, which is why its asset below carries a null
        // pointer where others carry their text.
        if (!moviegen::WriteMovieFiles(folder + "/" + path, description, movie.script, &error)) return false;
        const std::string urn = Urn(next++);
        assets.push_back({keep(urn), keep(movie.name), keep(path), "scaleform-gfx", nullptr});
        FlatModelText model = MovieModel();
        model.name = "Menu" + movie.name;
        model.id = modelId++;
        // Added to the built-in movie the copy already has, so the screen's model counts as both
        // and finds the behaviours kept under "MenuMovie".
        model.mixins.push_back({"MenuMovie", MovieModel().id});
        for (ModelProperty& property : model.properties) {
            // The values are set as the model's own defaults, so the entity made below needs to
            // name nothing but its input router.
            if (property.name == "MovieAsset") property.value = urn;
            if (property.name == "Screen") property.value = movie.name;
            // The dialog over every screen.
            if (property.name == "RenderOrder" && movie.name == "Dialog") property.value = "10";
        }
        screenModels.push_back(model);
        BlockEntity entity;
        entity.model = model.name;
        entity.id = worldgen::DataIdText(next);
        entity.values = {{"InputRouter", worldgen::DataIdText(router), ""}};
        entities.push_back(entity);
    }
    // The fonts: the built-in glyph set as an engine font file, its movie
    // and the configuration that maps the menus' alias to it.
    fontgen::FontFiles font;
    // The same names must agree in four places: the font file, the movie, the configuration's map
    // line and the path AddSettings puts in Config.ini.
    if (!fontgen::BuildFont(fontgen::FontOptions(), font, error) ||
        !toolcli::WriteFile(folder + "/UI/MenuFont.kff", font.font, &error))
        return false;
    if (!moviegen::WriteMovieFiles(folder + "/UI/Fonts.gfx", description, FontsMovieScript(), &error))
        return false;
    if (!toolcli::WriteFile(folder + "/UI/FontConfig.txt",
                            "[FontConfig \"English\"]\nfontlib \"Fonts.gfx\"\nmap \"$MenuFont\" = \"MenuFont\" Normal\n",
                            &error))
        return false;
    // The pads' keys: A enters, B goes back, the d-pad moves.
    const std::string keyMapUrn = Urn(next++);
    assets.push_back({keep(keyMapUrn), "MenuKeyMap", "Input/MenuKeyMap.xml", "xml",
                      "<KeyMap>\n"
                      "  <Entry KyInputKey=\"KYGP_A\" GFxKey=\"Return\"/>\n"
                      "  <Entry KyInputKey=\"KYGP_B\" GFxKey=\"Escape\"/>\n"
                      "  <Entry KyInputKey=\"KYGP_LUP\" GFxKey=\"Up\"/>\n"
                      "  <Entry KyInputKey=\"KYGP_LDOWN\" GFxKey=\"Down\"/>\n"
                      "  <Entry KyInputKey=\"KYGP_LLEFT\" GFxKey=\"Left\"/>\n"
                      "  <Entry KyInputKey=\"KYGP_LRIGHT\" GFxKey=\"Right\"/>\n"
                      "</KeyMap>\n"});

    BlockEntity routerEntity{"MenuRouter", worldgen::DataIdText(router), "1", {}};
    // The command handler hears every command; it knows the manager.
    FlatModelText handlerModel{"DatabaseCommandHandler", 0x5E34E34B, {}, {}, {}};
    handlerModel.properties = {{"MusicManager", 0x4D4E5550, "EntityRef", "", ""}};
    handlerModel.behaviors = {Behaviour("HandleDatabaseCommand", 0x8AF489D5, "DatabaseCommandHandler", "Immediate")};
    BlockEntity handlerEntity{"DatabaseCommandHandler",
                              worldgen::DataIdText(handler),
                              "1",
                              {{"MusicManager", worldgen::DataIdText(manager), ""}}};
    FlatModelText holdModel{"MenuSessionHold", 0x4D4E5504, {}, {}, {}};
    holdModel.properties = {{"HoldFrame", 0xBC996E25, "Boolean", "false", "Mutable"},
                            {"AdvancedUnitTest", 0x09D1FC6D, "Boolean", "false", "Mutable"},
                            {"PauseReasons", 0x1E47D483, "SInt32", "0", ""},
                            {"TwoPlayerGame", 0x237130B1, "Boolean", "false", ""}};
    FlatModelText gameModel{"MenuGame", 0x4D4E5505, {}, {}, {}};
    gameModel.properties = {{"SimplePlayLimit", 0xDE93D2AC, "Float32", "0", ""},
                            {"AdvancedPlayLimit", 0x44A57441, "Float32", "0", ""},
                            {"StartPhaseDuration", 0x0D39E47F, "Float32", "0", ""},
                            {"PlayPhaseDuration", 0x1834973E, "Float32", "0", ""},
                            {"TuningFinished", 0xF089B3FE, "Boolean", "false", "Mutable"},
                            {"TuningNeeded", 0xE3DD653A, "Boolean", "false", "Mutable"},
                            {"TotalScore", 0x5A1FC3F7, "Float64", "0", "Mutable"},
                            // The note highway spawns its fret markers for a named noteway.
                            {"NotewayName", 0x816838A8, "String", "Noteway", ""},
                            // The song's director keeps its cameras by name here:
                            // without them the game is filmed by no camera.
                            {"Cameras", 0xAAD2819D, "AssocEntityRef", "", "Mutable"},
                            {"BoundCamera", 0xD3FB9FD6, "EntityRef", "", "Mutable"}};
    FlatModelText preloaderModel{"MenuPreloader", 0x4D4E5506, {}, {}, {}};
    // True from the start: the menus have no preloading to wait for, and the profiles may load and
    // save as soon as they ask.
    preloaderModel.properties = {{"ProfilesReady", 0xA6669130, "Boolean", "true", ""}};
    BlockEntity managerEntity{"TQMusicManager",
                              worldgen::DataIdText(manager),
                              "1",
                              {{"SessionHold", worldgen::DataIdText(hold), ""},
                               {"Game", worldgen::DataIdText(game), ""},
                               {"Preloader", worldgen::DataIdText(preloader), ""}}};
    BlockEntity preloaderEntity{"MenuPreloader", worldgen::DataIdText(preloader), "1", {}};
    BlockEntity holdEntity{"MenuSessionHold", worldgen::DataIdText(hold), "1", {}};
    BlockEntity gameEntity{"MenuGame", worldgen::DataIdText(game), "1", {}};
    // The router goes in front of the screens that refer to it, and the others follow them in such
    // an order that the manager comes after the three entities it names and the handler after the
    // manager.
    entities.insert(entities.begin(), routerEntity);
    for (const BlockEntity& entity : {holdEntity, gameEntity, preloaderEntity, managerEntity, handlerEntity})
        entities.push_back(entity);

    assets.push_back({keep(Urn(next++)), "Menus", "Blocks/Menus.xblock", "", keep(worldgen::WriteBlock(entities))});
    // The base movie model is written as well as the screens' models, since each of those names it
    // as a mixin.
    const FlatModelText models[] = {MovieModel(), RouterModel(keyMapUrn), ManagerModel(), holdModel, gameModel,
                                    preloaderModel, handlerModel};
    for (const FlatModelText& model : screenModels) {
        assets.push_back({keep(Urn(next++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    for (const FlatModelText& model : models) {
        assets.push_back({keep(Urn(next++)), keep(model.name), keep("Models/" + model.name + ".flat"),
                          "corvanta-flat-model", keep(worldgen::WriteFlatModel(model))});
    }
    assets.push_back({keep(Urn(next++)), "EseMenuMovie", "Scripts/EseMenuMovie.lua", "lua-behavior",
                      MenuMovieBehaviours()});
    assets.push_back({keep(Urn(next++)), "EseTQMusicManager", "Scripts/EseTQMusicManager.lua", "lua-behavior",
                      MenuManagerBehaviour()});
    assets.push_back({keep(Urn(next++)), "EseDatabaseCommandHandler", "Scripts/EseDatabaseCommandHandler.lua",
                      "lua-behavior", CommandHandlerBehaviour()});
    if (!AddSettings(folder, error) || !AddOptionDefaults(folder, error)) return false;
    // Must be read before the assets are written, because that step writes the metadata files and
    // the merge needs the lines they held before.
    const std::map<std::string, std::string> earlier = ReadMetadata(folder);
    if (!worldgen::WriteWorldAssets(folder, assets) || !MergeMetadata(folder, earlier)) {
        error = "cannot write its files";
        return false;
    }
    // A tour through the menus with the first song played, timed by the manifest in the folder at
    // this moment. Without one the default length is used.
    return WriteKeyScript(folder, "play", {"songs", "play", "1", "options", "back", "quit"}, play, error);
}

// Returns true for any picture that can be decoded, even when all three counts are zero; whether
// the menu is really shown is for the reader of the text to judge.
bool CountMenuColours(const std::string& path, std::string& text, std::string& reason) {
    std::string bytes;
    if (!toolcli::ReadWholeFile(path, &bytes) || bytes.empty()) {
        reason = "cannot read the file";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // The last argument asks for three bytes a pixel whatever the file holds, so the step of three
    // below is right for pictures with alpha or in grey too. The variable for channels receives
    // the file's own number and is not used.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                            &width, &height, &channels, 3);
    if (pixels == nullptr) {
        reason = "is no picture";
        return false;
    }
    // The panels' colours (MenuMovies.cpp), drawn opaque over the backdrop.
    const uint32_t colours[2] = {0x23406A, 0x3C78B4};
    // The third count is for near-white pixels and has no entry among the colours.
    size_t counts[3] = {0, 0, 0};
    for (size_t at = 0; at < size_t(width) * size_t(height); ++at) {
        const stbi_uc* p = pixels + at * 3;
        for (int kind = 0; kind < 2; ++kind) {
            bool near = true;
            for (int k = 0; k < 3; ++k) {
                // Takes red, green and blue in turn from the top byte down: 0x23406A gives 0x23,
                // 0x40 and 0x6A.
                const int wanted = int((colours[kind] >> (16 - 8 * k)) & 0xFF);
                // Three steps either way are allowed in each channel, so a red of 0x20 to 0x26
                // passes for 0x23. The two colours and the white lie much further apart than that,
                // so a pixel is counted once at most.
                near = near && std::abs(int(p[k]) - wanted) <= 3;
            }
            if (near) ++counts[kind];
        }
        if (p[0] >= 0xF0 && p[1] >= 0xF0 && p[2] >= 0xF0) ++counts[2];
    }
    // Freed as soon as the counting is done; the loop above has no early way out that would skip
    // it.
    stbi_image_free(pixels);
    text = "title bar " + std::to_string(counts[0]) + ", cursor bar " + std::to_string(counts[1]) + ", white " +
           std::to_string(counts[2]);
    return true;
}

}  // namespace menukit
